#pragma once

#include "base/Services.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Whether the system reports a network connection: a default route that is up on an
// interface other than the loopback. True where the system cannot tell.
bool IsOnline();

// Whether the kernel's routing tables, as /proc/net/route and /proc/net/ipv6_route list
// them, hold such a route.
bool HasDefaultRoute(const QByteArray &Ipv4Routes, const QByteArray &Ipv6Routes);

// What the server said about the feed it sent, so that the next request can ask "only if it
// changed": its entity tag and its date of last change, each as sent. Empty when it sent
// none (or one unfit to send back).
struct TValidators
{
    QByteArray ETag;
    QByteArray LastModified;

    bool IsEmpty() const { return ETag.isEmpty() && LastModified.isEmpty(); }
};

enum class TDownloadResult
{
    // The body is in the file.
    Downloaded,
    // The server answered that the feed has not changed since the validators sent: nothing
    // was written.
    NotModified,
    // Anything else; nothing was written.
    Failed,
};

struct TDownloadAnswer
{
    TDownloadResult Result = TDownloadResult::Failed;
    // The HTTP status of the last answer (after redirects); 0 when none came.
    int Status = 0;
    // The validators of the answer, each kept only when it is at most 1 KiB long and holds no
    // control characters.
    TValidators Validators;
    // The "Retry-After" header of a 429 or 503 answer, as sent; empty otherwise.
    QByteArray RetryAfter;
    // The body, for a download into memory (no file name given).
    QByteArray Body;
};

// Fetches URL by HTTP(S) GET into FileName, creating its folder when missing. Downloaded when
// the server answered 200 or 401 and the whole body is in FileName. With validators the request
// asks for the body only if the feed changed since: a 304 answer without a body is then
// NotModified. Failed for any other status, a 304 to a request without validators or with a
// body, a failed connection or transfer, a body over the limit, or a body that cannot be
// stored (a full disk, a folder that cannot be written); FileName is then left as it was.
// With an empty FileName the body is kept in memory, in the answer's Body, under the same
// limits.
// The connection follows the system's proxy settings. While it waits it keeps handling the
// user interface's events.
TDownloadAnswer DownloadFeed(const QString &URL, const QString &FileName,
                             const TValidators &Validators,
                             const TDownloadLimits &Limits = TDownloadLimits());

// Ends every download that runs now at once as a failed one, its file left as it was: the
// program is ending.
void AbortDownloads();

// How long a "Retry-After" value asks to wait from NowMs (milliseconds since 1970): whole
// seconds, or an HTTP date in any of its three forms. Nothing for a value that does not parse
// or does not lie in the future. Seconds beyond any sensible wait give the largest value.
std::optional<qint64> RetryAfterMs(const QByteArray &Value, qint64 NowMs);
