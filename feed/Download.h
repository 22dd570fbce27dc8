#pragma once

#include <QByteArray>
#include <QString>

// Bounds of one download. The receive time-out bounds each wait for data (it restarts
// whenever data arrives); tests shorten it.
struct TDownloadLimits
{
    int ReceiveTimeoutMs = 300000;
    int MaxRedirects = 10;
    qint64 MaxBodyBytes = 16 * 1024 * 1024;
};

// Whether the system reports a network connection: a default route that is up on an
// interface other than the loopback. True where the system cannot tell.
bool IsOnline();

// Whether the kernel's routing tables, as /proc/net/route and /proc/net/ipv6_route list
// them, hold such a route.
bool HasDefaultRoute(const QByteArray &Ipv4Routes, const QByteArray &Ipv6Routes);

// Fetches URL by HTTP(S) GET into FileName, creating its folder when missing. Returns true
// when the server answered 200 or 401 and the whole body is in FileName; false for any other
// status, a failed connection or transfer, a body over the limit, or a body that cannot be
// stored (a full disk, a folder that cannot be written), and then leaves FileName as it was.
// Proxy is "host:port" or empty for the system's proxy settings. While it waits it keeps
// handling the user interface's events.
bool DownloadFile(const QString &URL, const QString &FileName, const QString &Proxy = QString(),
                  const TDownloadLimits &Limits = TDownloadLimits());
