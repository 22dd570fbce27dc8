#include "desktop/SleepWatch.h"

#include "desktop/BusSocket.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <dbus/dbus.h>

#include <cstring>

#include <unistd.h>

namespace {

constexpr const char *LoginService = "org.freedesktop.login1";
constexpr const char *LoginPath = "/org/freedesktop/login1";
constexpr const char *LoginManager = "org.freedesktop.login1.Manager";
constexpr const char *SleepSignal = "PrepareForSleep";
// Where the system bus listens when the environment names none, as the bus library has it.
constexpr const char *SystemBusAddress = "unix:path=/var/run/dbus/system_bus_socket";
// The serial of the watch's request for the signal, after the greeting.
constexpr dbus_uint32_t MatchSerial = HelloSerial + 1;

bool Same(const char *Text, const char *Wanted)
{
    return Text != nullptr && std::strcmp(Text, Wanted) == 0;
}

} // namespace

TSleepWatch::TSleepWatch(const QString &BusAddress, QObject *Parent) : QObject(Parent)
{
    QByteArray Address = BusAddress.toUtf8();
    if (Address.isEmpty()) {
        Address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    if (Address.isEmpty()) {
        Address = SystemBusAddress;
    }
    if (!Connect(Address)) {
        return;
    }
    // The credentials, the greeting and the request for the signal go out at once, without
    // waiting for the answers: the bus reads them in this order. Only a signal that the login
    // manager sends to everyone matches the request; the bus applies it for whoever owns the
    // name.
    const QByteArray Rule = QByteArray("type='signal',sender='") + LoginService + "',interface='" +
                            LoginManager + "',member='" + SleepSignal + "',path='" + LoginPath +
                            "'";
    const QByteArray Opening = BusOpening();
    const QByteArray Match = BusCall("AddMatch", MatchSerial, Rule.constData());
    if (Opening.isEmpty() || Match.isEmpty()) {
        Close();
        return;
    }
    Send(Opening + Match);
}

TSleepWatch::~TSleepWatch()
{
    Close();
}

bool TSleepWatch::Connect(const QByteArray &Address)
{
    FSocket = ConnectToBus(Address);
    if (FSocket < 0) {
        return false;
    }
    FReadable = new QSocketNotifier(FSocket, QSocketNotifier::Read, this);
    connect(FReadable, &QSocketNotifier::activated, this, &TSleepWatch::Receive);
    FWritable = new QSocketNotifier(FSocket, QSocketNotifier::Write, this);
    FWritable->setEnabled(false);
    connect(FWritable, &QSocketNotifier::activated, this, &TSleepWatch::Flush);
    return true;
}

void TSleepWatch::Send(const QByteArray &Bytes)
{
    FOut += Bytes;
    Flush();
}

void TSleepWatch::Flush()
{
    if (FSocket < 0) {
        return;
    }
    switch (SendSome(FSocket, FOut)) {
    case TSocketStep::Done:
        FWritable->setEnabled(false);
        break;
    case TSocketStep::Blocked:
        FWritable->setEnabled(true);
        break;
    case TSocketStep::Failed:
        Close();
        break;
    }
}

void TSleepWatch::Receive()
{
    // The bus has gone, the socket failed, or what came is of no use: nothing more will come.
    if (ReadSome(FSocket, FInput, [this](DBusMessage *Message) { return Take(Message); }) ==
        TSocketStep::Failed) {
        Close();
    }
}

bool TSleepWatch::Take(DBusMessage *Message)
{
    const int Type = dbus_message_get_type(Message);
    const dbus_uint32_t ReplyTo = dbus_message_get_reply_serial(Message);
    dbus_bool_t Sleeping = TRUE;
    if (Type == DBUS_MESSAGE_TYPE_METHOD_RETURN && ReplyTo == MatchSerial) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT Watching(); }, Qt::QueuedConnection);
    } else if (Type == DBUS_MESSAGE_TYPE_ERROR &&
               (ReplyTo == HelloSerial || ReplyTo == MatchSerial)) {
        return false;
    } else if (Type == DBUS_MESSAGE_TYPE_SIGNAL &&
               dbus_message_get_destination(Message) == nullptr &&
               Same(dbus_message_get_path(Message), LoginPath) &&
               Same(dbus_message_get_interface(Message), LoginManager) &&
               Same(dbus_message_get_member(Message), SleepSignal) &&
               dbus_message_has_signature(Message, "b") &&
               dbus_message_get_args(Message, nullptr, DBUS_TYPE_BOOLEAN, &Sleeping,
                                     DBUS_TYPE_INVALID) &&
               !Sleeping) {
        // Only a signal sent to everyone reaches the watch through its request, which the bus
        // applies for the login manager's name: one sent to this connection alone could come
        // from anyone.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT Woke(); }, Qt::QueuedConnection);
    }
    return true;
}

void TSleepWatch::Close()
{
    // The notifiers may be the ones whose signal runs now: they go once it has returned.
    for (QSocketNotifier **Notifier : {&FReadable, &FWritable}) {
        if (*Notifier != nullptr) {
            (*Notifier)->setEnabled(false);
            (*Notifier)->deleteLater();
            *Notifier = nullptr;
        }
    }
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
    FOut.clear();
    FInput = {};
}
