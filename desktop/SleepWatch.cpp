#include "desktop/SleepWatch.h"

#include <QByteArrayList>
#include <QMetaObject>
#include <QSocketNotifier>

#include <dbus/dbus.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char *LoginService = "org.freedesktop.login1";
constexpr const char *LoginPath = "/org/freedesktop/login1";
constexpr const char *LoginManager = "org.freedesktop.login1.Manager";
constexpr const char *SleepSignal = "PrepareForSleep";
// Where the system bus listens when the environment names none, as the bus library has it.
constexpr const char *SystemBusAddress = "unix:path=/var/run/dbus/system_bus_socket";
// The serials of the watch's two calls: the greeting every connection starts with, and the
// request for the signal.
constexpr dbus_uint32_t HelloSerial = 1;
constexpr dbus_uint32_t MatchSerial = 2;
// The bus's answer to the credentials is one short line; the messages the watch gets are a
// few dozen bytes. Anything much larger is no bus the watch can use.
constexpr qsizetype MaxAuthLine = 512;
constexpr int MaxMessageBytes = 64 * 1024;
constexpr qsizetype MaxPending = 4 * MaxMessageBytes;

bool Same(const char *Text, const char *Wanted)
{
    return Text != nullptr && std::strcmp(Text, Wanted) == 0;
}

// A call to the bus itself, as the bytes that go over the socket.
QByteArray BusCall(const char *Method, dbus_uint32_t Serial, const char *Argument = nullptr)
{
    DBusMessage *Call = dbus_message_new_method_call(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", Method);
    if (Call == nullptr) {
        return {};
    }
    QByteArray Bytes;
    char *Marshalled = nullptr;
    int Size = 0;
    dbus_message_set_serial(Call, Serial);
    if ((Argument == nullptr ||
         dbus_message_append_args(Call, DBUS_TYPE_STRING, &Argument, DBUS_TYPE_INVALID)) &&
        dbus_message_marshal(Call, &Marshalled, &Size)) {
        Bytes = QByteArray(Marshalled, Size);
        dbus_free(Marshalled);
    }
    dbus_message_unref(Call);
    return Bytes;
}

// A connected socket that never blocks to the unix socket that Entry of a D-Bus address names
// ("unix:path=..." or "unix:abstract=..."); -1 for any other entry or a socket that refuses.
int ConnectTo(const QByteArray &Entry)
{
    if (!Entry.startsWith("unix:")) {
        return -1;
    }
    QByteArray Path;
    bool Abstract = false;
    for (const QByteArray &Pair : Entry.mid(5).split(',')) {
        const qsizetype Equals = Pair.indexOf('=');
        const QByteArray Key = Pair.left(Equals);
        if (Equals > 0 && (Key == "path" || Key == "abstract")) {
            Path = QByteArray::fromPercentEncoding(Pair.mid(Equals + 1));
            Abstract = Key == "abstract";
        }
    }
    sockaddr_un Where = {};
    Where.sun_family = AF_UNIX;
    const std::size_t Start = Abstract ? 1 : 0;
    if (Path.isEmpty() || Start + std::size_t(Path.size()) >= sizeof Where.sun_path) {
        return -1;
    }
    std::memcpy(Where.sun_path + Start, Path.constData(), std::size_t(Path.size()));
    const auto Length = socklen_t(offsetof(sockaddr_un, sun_path) + Start +
                                  std::size_t(Path.size()) + (Abstract ? 0 : 1));
    const int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Socket < 0) {
        return -1;
    }
    // A local socket connects at once or not at all; one whose queue is full (EAGAIN) counts as
    // a bus that cannot be had.
    if (::connect(Socket, reinterpret_cast<const sockaddr *>(&Where), Length) != 0) {
        ::close(Socket);
        return -1;
    }
    return Socket;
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
    // The credentials (the bus takes the user from the socket itself), the start of the
    // messages, the greeting and the request for the signal go out at once, without waiting for
    // the answers: the bus reads them in this order. Only a signal that the login manager sends
    // to everyone matches the request; the bus applies it for whoever owns the name.
    const QByteArray Uid = QByteArray::number(::geteuid()).toHex();
    const QByteArray Rule = QByteArray("type='signal',sender='") + LoginService + "',interface='" +
                            LoginManager + "',member='" + SleepSignal + "',path='" + LoginPath +
                            "'";
    const QByteArray Hello = BusCall("Hello", HelloSerial);
    const QByteArray Match = BusCall("AddMatch", MatchSerial, Rule.constData());
    if (Hello.isEmpty() || Match.isEmpty()) {
        Close();
        return;
    }
    Send(QByteArray(1, '\0') + "AUTH EXTERNAL " + Uid + "\r\nBEGIN\r\n" + Hello + Match);
}

TSleepWatch::~TSleepWatch()
{
    Close();
}

bool TSleepWatch::Connect(const QByteArray &Address)
{
    for (const QByteArray &Entry : Address.split(';')) {
        FSocket = ConnectTo(Entry.trimmed());
        if (FSocket >= 0) {
            break;
        }
    }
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
            TakeMessages();
            Close();
            return;
        }
        FIn.append(Buffer, Got);
        if (!TakeMessages() || FIn.size() > MaxPending) {
            Close();
            return;
        }
    }
}

bool TSleepWatch::TakeMessages()
{
    if (!FAuthenticated) {
        const qsizetype End = FIn.indexOf("\r\n");
        if (End < 0) {
            return FIn.size() <= MaxAuthLine;
        }
        if (!FIn.startsWith("OK ")) {
            return false;
        }
        FAuthenticated = true;
        FIn.remove(0, End + 2);
    }
    while (FIn.size() >= DBUS_MINIMUM_HEADER_SIZE) {
        const int Size = dbus_message_demarshal_bytes_needed(
            FIn.constData(), int(std::min<qsizetype>(FIn.size(), MaxMessageBytes)));
        if (Size <= 0 || Size > MaxMessageBytes) {
            return false;
        }
        if (FIn.size() < Size) {
            return true;
        }
        DBusError Error;
        dbus_error_init(&Error);
        DBusMessage *Message = dbus_message_demarshal(FIn.constData(), Size, &Error);
        dbus_error_free(&Error);
        FIn.remove(0, Size);
        if (Message == nullptr) {
            return false;
        }
        const int Type = dbus_message_get_type(Message);
        const dbus_uint32_t ReplyTo = dbus_message_get_reply_serial(Message);
        bool Usable = true;
        dbus_bool_t Sleeping = TRUE;
        if (Type == DBUS_MESSAGE_TYPE_METHOD_RETURN && ReplyTo == MatchSerial) {
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT Watching(); }, Qt::QueuedConnection);
        } else if (Type == DBUS_MESSAGE_TYPE_ERROR &&
                   (ReplyTo == HelloSerial || ReplyTo == MatchSerial)) {
            Usable = false;
        } else if (Type == DBUS_MESSAGE_TYPE_SIGNAL &&
                   dbus_message_get_destination(Message) == nullptr &&
                   Same(dbus_message_get_path(Message), LoginPath) &&
                   Same(dbus_message_get_interface(Message), LoginManager) &&
                   Same(dbus_message_get_member(Message), SleepSignal) &&
                   dbus_message_has_signature(Message, "b") &&
                   dbus_message_get_args(Message, nullptr, DBUS_TYPE_BOOLEAN, &Sleeping,
                                         DBUS_TYPE_INVALID) &&
                   !Sleeping) {
            // Only a signal sent to everyone reaches the watch through its request, which the
            // bus applies for the login manager's name: one sent to this connection alone could
            // come from anyone.
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT Woke(); }, Qt::QueuedConnection);
        }
        dbus_message_unref(Message);
        if (!Usable) {
            return false;
        }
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
    FIn.clear();
}
