#include "desktop/SessionBus.h"

#include "desktop/BusSocket.h"

#include <QDBusConnection>
#include <QDeadlineTimer>

#include <dbus/dbus.h>

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace {

// Whether the bus said nothing to the greeting on Socket until Deadline: not when it answered,
// refused in words or hung up, since Qt's own connection then does not wait either.
bool SilentUntil(int Socket, QByteArray Opening, const QDeadlineTimer &Deadline)
{
    TBusInput Input;
    bool Greeted = false;
    const auto Take = [&Greeted](DBusMessage *Message) {
        Greeted = dbus_message_get_reply_serial(Message) == HelloSerial;
        return !Greeted;
    };
    for (;;) {
        const bool Sending = !Opening.isEmpty();
        const TSocketStep Step =
            Sending ? SendSome(Socket, Opening) : ReadSome(Socket, Input, Take);
        if (Step == TSocketStep::Failed) {
            return false;
        }
        if (Step == TSocketStep::Done) {
            continue;
        }
        pollfd Ready{Socket, short(Sending ? POLLOUT : POLLIN), 0};
        const int Polled = ::poll(&Ready, 1, int(Deadline.remainingTime()));
        if (Polled == 0) {
            return true;
        }
        if (Polled < 0 && errno != EINTR) {
            return false;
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
    const QByteArray Opening = BusOpening();
    const bool Silent =
        !Opening.isEmpty() && SilentUntil(Socket, Opening, QDeadlineTimer(DeadlineMs));
    ::close(Socket);
    return !Silent;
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
