/*
 * Turns kernel routing notifications into Changed(). SetListening opens or closes a netlink
 * socket, and a notifier on it has the event loop call Drain, which empties the socket and reports
 * once.
 */
#include "feed/RouteWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

TRouteWatch::TRouteWatch(QObject *Parent) : QObject(Parent) {}

TRouteWatch::~TRouteWatch()
{
    Close();
}

void TRouteWatch::SetListening(bool Listening)
{
    if (Listening == FListening) {
        return;
    }
    // Set before Open and kept even if Open fails, so the first report below still goes out.
    FListening = Listening;
    if (!Listening) {
        Close();
        return;
    }
    Open();
    // Queued, so Changed() comes after this call has returned; the flag is checked again because
    // listening may have stopped meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (FListening) {
            Q_EMIT Changed();
        }
    });
}

void TRouteWatch::Open()
{
    // Non-blocking, as Drain reads until nothing is left and would otherwise hang the event loop.
    FSocket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (FSocket < 0) {
        return;
    }
    sockaddr_nl Address = {};
    Address.nl_family = AF_NETLINK;
    Address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                        RTMGRP_IPV6_ROUTE;
    if (::bind(FSocket, reinterpret_cast<const sockaddr *>(&Address), sizeof Address) != 0) {
        Close();
        return;
    }
    FNotifier = new QSocketNotifier(FSocket, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TRouteWatch::Drain);
}

void TRouteWatch::Close()
{
    // The notifier goes before the descriptor it watches is closed; both fields are reset, so
    // closing twice does no harm.
    delete FNotifier;
    FNotifier = nullptr;
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
}

void TRouteWatch::Drain()
{
    // What the messages say does not matter: the connection test reads the tables anew. A
    // burst of them is one change; messages lost to a full buffer are one too.
    char Buffer[8192];
    bool Any = false;
    for (;;) {
        const ssize_t Read = ::recv(FSocket, Buffer, sizeof Buffer, 0);
        if (Read > 0 || (Read < 0 && errno == ENOBUFS)) {
            Any = true;
            continue;
        }
        // An interrupted read is retried; an empty queue ends the loop.
        if (Read < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    if (Any) {
        Q_EMIT Changed();
    }
}
