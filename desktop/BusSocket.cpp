/*
 * Speaks to a D-Bus bus over a raw unix socket that never blocks; libdbus is used only to turn
 * messages into bytes and back. ConnectToBus yields the descriptor, which the caller then owns,
 * BusOpening the bytes to send first through SendSome, and ReadSome passes what arrives to a
 * TBusInput, which consumes the answer to the credentials and then cuts the stream into messages.
 * Progress between calls lives in the caller's Out buffer and in TBusInput, so both have to stay
 * with the same connection until it ends.
 */
#include "desktop/BusSocket.h"

#include <QByteArrayList>

#include <dbus/dbus.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The bus's answer to the credentials is one short line; the messages such a connection gets
// are a few dozen bytes. Anything much larger is no bus the program can use.
constexpr qsizetype MaxAuthLine = 512;
constexpr int MaxMessageBytes = 64 * 1024;
constexpr qsizetype MaxPending = 4 * MaxMessageBytes;

// A connected socket that never blocks to the unix socket that Entry of a D-Bus address names;
// -1 for any other entry or a socket that refuses.
int ConnectTo(const QByteArray &Entry)
{
    if (!Entry.startsWith("unix:")) {
        return -1;
    }
    QByteArray Path;
    bool Abstract = false;
    // "unix:path=/run/bus,guid=12" gives the pairs path and guid; keys other than path and
    // abstract are passed over. A pair without "=" has Equals -1 and is skipped too.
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
    // An abstract name begins with a zero byte, which the zeroed Where already holds, so the name
    // is copied one byte further in.
    const std::size_t Start = Abstract ? 1 : 0;
    if (Path.isEmpty() || Start + std::size_t(Path.size()) >= sizeof Where.sun_path) {
        return -1;
    }
    std::memcpy(Where.sun_path + Start, Path.constData(), std::size_t(Path.size()));
    // The kernel counts every byte of an abstract name, so a closing zero would change the name; a
    // path is counted with its zero.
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

int ConnectToBus(const QByteArray &Address)
{
    for (const QByteArray &Entry : Address.split(';')) {
        const int Socket = ConnectTo(Entry.trimmed());
        if (Socket >= 0) {
            return Socket;
        }
    }
    return -1;
}

QByteArray BusOpening()
{
    const QByteArray Hello = BusCall("Hello", HelloSerial);
    if (Hello.isEmpty()) {
        return {};
    }
    // The user id goes as the hex of its decimal digits: 1000 becomes "31303030".
    const QByteArray Uid = QByteArray::number(::geteuid()).toHex();
    // The protocol wants a zero byte first. BEGIN and Hello follow without waiting for the bus's
    // OK, which saves a round trip.
    return QByteArray(1, '\0') + "AUTH EXTERNAL " + Uid + "\r\nBEGIN\r\n" + Hello;
}

QByteArray BusCall(const char *Method, unsigned Serial, const char *Argument)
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

TSocketStep SendSome(int Socket, QByteArray &Out)
{
    while (!Out.isEmpty()) {
        // MSG_NOSIGNAL turns a hung-up bus into an error here; otherwise SIGPIPE would by default
        // end the program.
        const ssize_t Sent = ::send(Socket, Out.constData(), std::size_t(Out.size()), MSG_NOSIGNAL);
        if (Sent < 0 && errno == EINTR) {
            continue;
        }
        if (Sent < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK ? TSocketStep::Blocked
                                                           : TSocketStep::Failed;
        }
        Out.remove(0, Sent);
    }
    return TSocketStep::Done;
}

TSocketStep ReadSome(int Socket, TBusInput &Input, const std::function<bool(DBusMessage *)> &Each)
{
    char Buffer[4096];
    for (;;) {
        const ssize_t Got = ::read(Socket, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR) {
            continue;
        }
        if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return TSocketStep::Blocked;
        }
        // A read of 0 bytes means that the bus closed the connection.
        if (Got <= 0 || !Input.Take(Buffer, Got, Each)) {
            return TSocketStep::Failed;
        }
    }
}

bool TBusInput::Take(const char *Bytes, qsizetype Size,
                     const std::function<bool(DBusMessage *)> &Each)
{
    FIn.append(Bytes, Size);
    if (!FAuthenticated) {
        const qsizetype End = FIn.indexOf("\r\n");
        if (End < 0) {
            return FIn.size() <= MaxAuthLine;
        }
        if (!FIn.startsWith("OK ")) {
            return false;
        }
        FAuthenticated = true;
        // Messages may arrive in the same read as the OK line, so the rest of FIn goes straight on
        // to the loop below.
        FIn.remove(0, End + 2);
    }
    while (FIn.size() >= DBUS_MINIMUM_HEADER_SIZE) {
        // The fixed header tells the whole message's length. Clamping the size keeps the
        // conversion to int in range.
        const int Needed = dbus_message_demarshal_bytes_needed(
            FIn.constData(), int(std::min<qsizetype>(FIn.size(), MaxMessageBytes)));
        if (Needed <= 0 || Needed > MaxMessageBytes) {
            return false;
        }
        if (FIn.size() < Needed) {
            return true;
        }
        DBusError Error;
        dbus_error_init(&Error);
        DBusMessage *Message = dbus_message_demarshal(FIn.constData(), Needed, &Error);
        dbus_error_free(&Error);
        FIn.remove(0, Needed);
        if (Message == nullptr) {
            return false;
        }
        // Each only borrows Message: a handler that wants it for longer has to take its own
        // reference.
        const bool Usable = Each(Message);
        dbus_message_unref(Message);
        if (!Usable) {
            return false;
        }
    }
    return FIn.size() <= MaxPending;
}
