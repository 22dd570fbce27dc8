#include "desktop/SleepWatch.h"

#include "desktop/BusSocket.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <dbus/dbus.h>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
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
    while (FSocket >= 0 && !FOut.isEmpty()) {
        const ssize_t Sent =
            ::send(FSocket, FOut.constData(), std::size_t(FOut.size()), MSG_NOSIGNAL);
        if (Sent < 0 && errno == EINTR) {
            continue;
        }
        if (Sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            FWritable->setEnabled(true);
            return;
        }
        if (Sent < 0) {
            Close();
            return;
        }
        FOut.remove(0, Sent);
    }
    if (FWritable != nullptr) {
        FWritable->setEnabled(false);
    }
}

void TSleepWatch::Receive()
{
    char Buffer[4096];
    for (;;) {
        const ssize_t Got = ::read(FSocket, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR) {
            continue;
        }
        if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (Got <= 0) {
            // The bus has gone, or the socket failed: nothing more will come.
            Close();
            return;
        }
        if (!FInput.Take(Buffer, Got, [this](DBusMessage *Message) { return Take(Message); })) {
            Close();
            return;
        }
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
