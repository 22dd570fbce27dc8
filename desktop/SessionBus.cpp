#include "desktop/SessionBus.h"

#include "desktop/BusSocket.h"

#include <QDBusConnection>
#include <QDeadlineTimer>

#include <dbus/dbus.h>

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

enum class TAnswer
{
    Answered,
    Silent,
    Unknown,
};

// Sends Bytes over Socket, waiting for room at most until Deadline: Answered when they all
// went, Silent when the bus took none of them in time, Unknown when it hung up.
TAnswer SendAll(int Socket, QByteArray Bytes, const QDeadlineTimer &Deadline)
{
    while (!Bytes.isEmpty()) {
        const ssize_t Sent =
            ::send(Socket, Bytes.constData(), std::size_t(Bytes.size()), MSG_NOSIGNAL);
        if (Sent > 0) {
            Bytes.remove(0, Sent);
            continue;
        }
        if (Sent < 0 && errno == EINTR) {
            continue;
        }
        if (Sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return TAnswer::Unknown;
        }
        pollfd Ready{Socket, POLLOUT, 0};
        const int Polled = ::poll(&Ready, 1, int(Deadline.remainingTime()));
        if (Polled == 0) {
            return TAnswer::Silent;
        }
        if (Polled < 0 && errno != EINTR) {
            return TAnswer::Unknown;
        }
    }
    return TAnswer::Answered;
}

// Waits until Deadline for the bus's answer to the greeting on Socket.
TAnswer AwaitGreeting(int Socket, const QDeadlineTimer &Deadline)
{
    TBusInput Input;
    bool Greeted = false;
    const auto Take = [&Greeted](DBusMessage *Message) {
        Greeted = dbus_message_get_reply_serial(Message) == HelloSerial;
        return !Greeted;
    };
    for (;;) {
        pollfd Ready{Socket, POLLIN, 0};
        const int Polled = ::poll(&Ready, 1, int(Deadline.remainingTime()));
        if (Polled < 0 && errno == EINTR) {
            continue;
        }
        if (Polled <= 0) {
            return Polled == 0 ? TAnswer::Silent : TAnswer::Unknown;
        }
        char Buffer[4096];
        const ssize_t Got = ::read(Socket, Buffer, sizeof Buffer);
        if (Got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (Got <= 0) {
            // The bus hung up: Qt's connection fails at once too.
            return TAnswer::Unknown;
        }
        if (!Input.Take(Buffer, Got, Take) || Greeted) {
            // Answered, or refused in words: either way no connection waits.
            return TAnswer::Answered;
        }
    }
}

} // namespace

bool BusAnswers(const QByteArray &Address, int DeadlineMs)
{
    const int Socket = ConnectToBus(Address);
    if (Socket < 0) {
        return true;
    }
    const QDeadlineTimer Deadline(DeadlineMs);
    const QByteArray Opening = BusOpening();
    TAnswer Answer = Opening.isEmpty() ? TAnswer::Unknown : SendAll(Socket, Opening, Deadline);
    if (Answer == TAnswer::Answered) {
        Answer = AwaitGreeting(Socket, Deadline);
    }
    ::close(Socket);
    return Answer != TAnswer::Silent;
}

QString LeaveSilentSessionBus(int DeadlineMs)
{
    const QByteArray Address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (Address.isEmpty() || BusAnswers(Address, DeadlineMs)) {
        return {};
    }
    // An address of no kind the bus library knows makes the connection fail at once; Qt keeps
    // that connection as its session bus, and the bus library the address it read.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    const bool Connected = QDBusConnection::sessionBus().isConnected();
    qputenv("DBUS_SESSION_BUS_ADDRESS", Address);
    if (Connected) {
        return {};
    }
    return QStringLiteral("The session bus (%1) takes connections but gave no answer within %2 s: "
                          "the program goes on without it, without a tray of the "
                          "StatusNotifierItem kind, the desktop's do-not-disturb and its "
                          "notification service.")
        .arg(QString::fromUtf8(Address))
        .arg(DeadlineMs / 1000.0);
}
