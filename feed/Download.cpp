#include "feed/Download.h"

#include "feed/SafeFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <zlib.h>

#include <exception>

namespace {

const QByteArray UserAgent =
    QByteArrayLiteral("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");

// How much of the body the network layer holds before it waits for us to take it, and how
// much we take and inflate at a time.
constexpr qint64 ReadBufferBytes = 256 * 1024;
constexpr qint64 PieceBytes = 64 * 1024;

// The system's proxy settings, asked anew for every connection.
class TSystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &Query) override
    {
        return systemProxyForQuery(Query);
    }
};

// "host:port" (or "http://host:port") as an HTTP proxy used for every address; port 80
// when none is given.
bool ParseProxy(const QString &Proxy, QNetworkProxy &Result)
{
    const QUrl Url(Proxy.contains(QStringLiteral("://")) ? Proxy
                                                         : QStringLiteral("http://") + Proxy);
    if (!Url.isValid() || Url.host().isEmpty()) {
        return false;
    }
    Result = QNetworkProxy(QNetworkProxy::HttpProxy, Url.host(), static_cast<quint16>(Url.port(80)),
                           Url.userName(), Url.password());
    return true;
}

int StatusOf(const QNetworkReply &Reply)
{
    return Reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool AcceptedStatus(const QNetworkReply &Reply)
{
    const int Status = StatusOf(Reply);
    return Status == 200 || Status == 401;
}

QNetworkRequest FeedRequest(const QUrl &Url, int MaxRedirects)
{
    QNetworkRequest Request(Url);
    Request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    // Naming the codings ourselves keeps the network layer from inflating the body: it would
    // then take a compressed body cut short by a closed connection for a whole one.
    Request.setRawHeader("Accept-Encoding", "gzip, deflate");
    // A fresh copy from the server: neither our side nor a proxy on the way may answer
    // from a cache.
    Request.setRawHeader("Cache-Control", "no-cache");
    Request.setRawHeader("Pragma", "no-cache");
    Request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    Request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed, but never from https to http.
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    Request.setMaximumRedirectsAllowed(MaxRedirects);
    return Request;
}

// Undoes the body's content coding as the pieces arrive: none, gzip (one or more members)
// or deflate (zlib-wrapped, or bare as some servers send it). Every stream must end where
// its format says, so a compressed body that was cut short is told from a whole one.
class TBodyDecoder
{
public:
    TBodyDecoder() = default;
    TBodyDecoder(const TBodyDecoder &) = delete;
    TBodyDecoder &operator=(const TBodyDecoder &) = delete;
    ~TBodyDecoder()
    {
        if (FInflating) {
            inflateEnd(&FStream);
        }
    }

    // False for a coding we cannot undo.
    bool Start(const QByteArray &ContentEncoding)
    {
        const QByteArray Coding = ContentEncoding.trimmed().toLower();
        if (Coding.isEmpty() || Coding == "identity") {
            FKind = Plain;
        } else if (Coding == "gzip" || Coding == "x-gzip") {
            FKind = Gzip;
        } else if (Coding == "deflate") {
            FKind = Deflate;
        } else {
            return false;
        }
        return true;
    }

    // Decodes Input and hands the plain bytes to Sink(const QByteArray &), which returns
    // false to stop. False when Input breaks the coding or Sink stopped.
    template <typename S> bool Feed(const QByteArray &Input, S &&Sink)
    {
        if (FKind == Plain) {
            return Input.isEmpty() || Sink(Input);
        }
        FPending += Input;
        if (!FInflating && !Begin()) {
            return !FFailed;
        }
        FStream.next_in = reinterpret_cast<Bytef *>(FPending.data());
        FStream.avail_in = static_cast<uInt>(FPending.size());
        QByteArray Out(PieceBytes, Qt::Uninitialized);
        for (;;) {
            if (FEnded) {
                if (FStream.avail_in == 0) {
                    break;
                }
                // Another gzip member follows; anything after a deflate stream is wrong.
                if (FKind != Gzip || inflateReset(&FStream) != Z_OK) {
                    return Fail();
                }
                FEnded = false;
            }
            FStream.next_out = reinterpret_cast<Bytef *>(Out.data());
            FStream.avail_out = static_cast<uInt>(Out.size());
            const int Result = inflate(&FStream, Z_NO_FLUSH);
            if (Result == Z_STREAM_END) {
                FEnded = true;
            } else if (Result != Z_OK && Result != Z_BUF_ERROR) {
                return Fail();
            }
            const qsizetype Produced = Out.size() - static_cast<qsizetype>(FStream.avail_out);
            if (Produced > 0 && !Sink(Out.left(Produced))) {
                return false;
            }
            // Done once the input is used up and the inflater has nothing more to give.
            if (Result == Z_BUF_ERROR || (FStream.avail_in == 0 && FStream.avail_out > 0)) {
                break;
            }
        }
        FPending.clear();
        return true;
    }

    // Whether the body so far is a complete one. A body without a single byte counts as
    // empty, whatever its coding says.
    bool Complete() const
    {
        return FKind == Plain || (!FInflating && FPending.isEmpty()) ||
               (FEnded && FPending.isEmpty());
    }

private:
    enum TKind
    {
        Plain,
        Gzip,
        Deflate
    };

    // Sets up the inflater once the first bytes tell the format; false while they don't.
    bool Begin()
    {
        int WindowBits = MAX_WBITS + 16;
        if (FKind == Deflate) {
            if (FPending.size() < 2) {
                return false;
            }
            const auto Cmf = static_cast<quint8>(FPending[0]);
            const auto Flg = static_cast<quint8>(FPending[1]);
            const bool ZlibHead = (Cmf & 0x0F) == Z_DEFLATED && (Cmf * 256 + Flg) % 31 == 0;
            WindowBits = ZlibHead ? MAX_WBITS : -MAX_WBITS;
        }
        if (inflateInit2(&FStream, WindowBits) != Z_OK) {
            return Fail();
        }
        FInflating = true;
        return true;
    }

    bool Fail()
    {
        FFailed = true;
        return false;
    }

    TKind FKind = Plain;
    z_stream FStream{};
    bool FInflating = false;
    bool FEnded = false;
    bool FFailed = false;
    // Input the inflater has not taken yet: the first bytes of a deflate body, until they
    // tell its format.
    QByteArray FPending;
};

// One download into a file, run by a nested event loop.
class TDownload
{
public:
    TDownload(const QString &FileName, const TDownloadLimits &Limits)
        : FFile(FileName), FLimits(Limits)
    {}

    bool Run(QNetworkAccessManager &Manager, const QUrl &Url)
    {
        FReply = Manager.get(FeedRequest(Url, FLimits.MaxRedirects));
        FReply->setReadBufferSize(ReadBufferBytes);
        FIdle.setSingleShot(true);
        FIdle.setInterval(FLimits.ReceiveTimeoutMs);

        const auto Alive = [this] { FIdle.start(); };
        QObject::connect(FReply, &QNetworkReply::metaDataChanged, &FLoop, Alive);
        QObject::connect(FReply, &QNetworkReply::redirected, &FLoop, Alive);
        QObject::connect(FReply, &QNetworkReply::downloadProgress, &FLoop, Alive);
        QObject::connect(FReply, &QNetworkReply::readyRead, &FLoop, [this] {
            FIdle.start();
            Take();
        });
        QObject::connect(FReply, &QNetworkReply::finished, &FLoop, [this] {
            FFinished = true;
            FIdle.stop();
            FLoop.quit();
        });
        QObject::connect(&FIdle, &QTimer::timeout, &FLoop, [this] { Stop(); });

        FIdle.start();
        if (!FFinished) {
            // Ends when the reply finishes, or early when the application quits, which
            // ends every running event loop.
            FLoop.exec();
        }
        if (!FFinished) {
            Stop();
        }
        Take();
        if (FError) {
            std::rethrow_exception(FError);
        }
        const QNetworkReply::NetworkError Error = FReply->error();
        // A 401 without credentials to offer ends as "authentication required", body and all.
        const bool Whole =
            Error == QNetworkReply::NoError ||
            (Error == QNetworkReply::AuthenticationRequiredError && StatusOf(*FReply) == 401);
        if (FStopped || !Whole || !AcceptedStatus(*FReply) || !FDecoder.Complete() ||
            !LengthMatches()) {
            return false;
        }
        return FFile.Commit();
    }

private:
    void Stop()
    {
        FStopped = true;
        // A reply that already failed finishes by itself.
        if (FReply->error() == QNetworkReply::NoError) {
            FReply->abort();
        }
    }

    // The network layer can take a connection that broke off mid-body for the end of the
    // body; a body shorter than its stated length is not the whole one.
    bool LengthMatches() const
    {
        if (!FReply->hasRawHeader("Content-Length")) {
            return true;
        }
        bool Number = false;
        const qint64 Length = FReply->rawHeader("Content-Length").trimmed().toLongLong(&Number);
        return Number && Length == FReceived;
    }

    // Moves what the reply holds into the file. Runs inside the event loop, so it throws
    // nothing: a body that cannot be stored ends the transfer as a failed one, and any other
    // error is kept for the caller.
    void Take()
    {
        if (FStopped) {
            return;
        }
        try {
            if (!AcceptedStatus(*FReply)) {
                Stop();
                return;
            }
            if (!FOpened) {
                if (!FDecoder.Start(FReply->rawHeader("Content-Encoding"))) {
                    Stop();
                    return;
                }
                FOpened = true;
                if (!FFile.Open()) {
                    Stop();
                    return;
                }
            }
            const auto Write = [this](const QByteArray &Plain) {
                FWritten += Plain.size();
                if (FWritten > FLimits.MaxBodyBytes) {
                    return false;
                }
                return FFile.Write(Plain);
            };
            while (FReply->bytesAvailable() > 0) {
                const QByteArray Piece = FReply->read(PieceBytes);
                FReceived += Piece.size();
                if (!FDecoder.Feed(Piece, Write)) {
                    Stop();
                    return;
                }
            }
        } catch (...) {
            FError = std::current_exception();
            Stop();
        }
    }

    TSafeFile FFile;
    const TDownloadLimits FLimits;
    QPointer<QNetworkReply> FReply;
    TBodyDecoder FDecoder;
    QEventLoop FLoop;
    QTimer FIdle;
    bool FOpened = false;
    bool FStopped = false;
    bool FFinished = false;
    // Bytes of the body as sent, and as written after decoding.
    qint64 FReceived = 0;
    qint64 FWritten = 0;
    std::exception_ptr FError;
};

} // namespace

bool DownloadFile(const QString &URL, const QString &FileName, const QString &Proxy,
                  const TDownloadLimits &Limits)
{
    // Own copies: whatever the caller's arguments live in may be gone once the events that
    // run while we wait have been handled.
    const QUrl Url(URL);
    const QString Target = FileName;
    const TDownloadLimits Bounds = Limits;

    QDir().mkpath(QFileInfo(Target).absolutePath());

    const QString Scheme = Url.scheme().toLower();
    if (!Url.isValid() || Url.host().isEmpty() ||
        (Scheme != QLatin1String("http") && Scheme != QLatin1String("https"))) {
        return false;
    }

    QNetworkAccessManager Manager;
    if (Proxy.isEmpty()) {
        Manager.setProxyFactory(new TSystemProxyFactory);
    } else {
        QNetworkProxy Named;
        if (!ParseProxy(Proxy, Named)) {
            return false;
        }
        Manager.setProxy(Named);
    }
    TDownload Download(Target, Bounds);
    return Download.Run(Manager, Url);
}
