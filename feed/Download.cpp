#include "feed/Download.h"

#include "base/SafeFile.h"
#include "feed/FeedText.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace {

const QByteArray UserAgent =
    QByteArrayLiteral("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)");

// How much of the body the network layer holds before it waits for us to take it, and how
// much we take and inflate at a time.
constexpr qint64 ReadBufferBytes = 256 * 1024;
constexpr qint64 PieceBytes = 64 * 1024;

// A validator longer than this is not sent back: it would make every request longer than the
// answer it saves.
constexpr qsizetype MaxValidatorBytes = 1024;

// The system's proxy settings, asked anew for every connection.
class TSystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &Query) override
    {
        return systemProxyForQuery(Query);
    }
};

int StatusOf(const QNetworkReply &Reply)
{
    return Reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool AcceptedStatus(const QNetworkReply &Reply)
{
    const int Status = StatusOf(Reply);
    return Status == 200 || Status == 401;
}

// A validator as the server sent it, when it is fit to go back into a request: short, and
// without control characters, which could end the header line early.
QByteArray Fit(const QByteArray &Value)
{
    const bool Control = std::any_of(Value.cbegin(), Value.cend(), [](char C) {
        const auto Byte = static_cast<quint8>(C);
        return Byte < 0x20 || Byte == 0x7F;
    });
    return Value.size() <= MaxValidatorBytes && !Control ? Value : QByteArray();
}

QNetworkRequest FeedRequest(const QUrl &Url, int MaxRedirects, const TValidators &Validators)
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
    // The answer still comes from the server; it is only short when nothing changed.
    if (!Validators.ETag.isEmpty()) {
        Request.setRawHeader("If-None-Match", Validators.ETag);
    }
    if (!Validators.LastModified.isEmpty()) {
        Request.setRawHeader("If-Modified-Since", Validators.LastModified);
    }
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
    TDownload(const QString &FileName, const TDownloadLimits &Limits, const TValidators &Validators)
        : FFile(FileName), FInMemory(FileName.isEmpty()),
          FLimits(Limits), FValidators{Fit(Validators.ETag), Fit(Validators.LastModified)}
    {}

    TDownloadAnswer Run(QNetworkAccessManager &Manager, const QUrl &Url)
    {
        FReply = Manager.get(FeedRequest(Url, FLimits.MaxRedirects, FValidators));
        Running().push_back(this);
        const auto Unlist = qScopeGuard([this] { std::erase(Running(), this); });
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
            FDeadline.stop();
            FLoop.quit();
        });
        QObject::connect(&FIdle, &QTimer::timeout, &FLoop, [this] { Stop(); });
        FDeadline.setSingleShot(true);
        QObject::connect(&FDeadline, &QTimer::timeout, &FLoop, [this] { Stop(); });

        FIdle.start();
        FDeadline.start(FLimits.DeadlineMs);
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
        TDownloadAnswer Answer;
        Answer.Status = StatusOf(*FReply);
        if (Answer.Status == 429 || Answer.Status == 503) {
            Answer.RetryAfter = FReply->rawHeader("Retry-After");
        }
        const QNetworkReply::NetworkError Error = FReply->error();
        if (Answer.Status == 304) {
            // Only an answer to a question we asked, and only one that announces no body.
            if (!FStopped && Error == QNetworkReply::NoError && !FValidators.IsEmpty() &&
                !AnnouncesBody()) {
                Answer.Result = TDownloadResult::NotModified;
            }
            return Answer;
        }
        // A 401 without credentials to offer ends as "authentication required", body and all.
        const bool Whole =
            Error == QNetworkReply::NoError ||
            (Error == QNetworkReply::AuthenticationRequiredError && Answer.Status == 401);
        if (FStopped || !Whole || !AcceptedStatus(*FReply) || !FDecoder.Complete() ||
            !LengthMatches() || !(FInMemory || FFile.Commit())) {
            return Answer;
        }
        Answer.Result = TDownloadResult::Downloaded;
        Answer.Body = std::move(FBody);
        Answer.Validators = {Fit(FReply->rawHeader("ETag")),
                             Fit(FReply->rawHeader("Last-Modified"))};
        return Answer;
    }

    // The downloads that run now, innermost last.
    static std::vector<TDownload *> &Running()
    {
        static std::vector<TDownload *> Downloads;
        return Downloads;
    }

    // Ends the transfer as a failed one.
    void Stop()
    {
        FStopped = true;
        // A reply that already failed finishes by itself.
        if (FReply->error() == QNetworkReply::NoError) {
            FReply->abort();
        }
    }

private:
    // A length other than 0 or chunks: the answer says a body follows.
    bool AnnouncesBody() const
    {
        return FReply->hasRawHeader("Transfer-Encoding") ||
               (FReply->hasRawHeader("Content-Length") &&
                FReply->rawHeader("Content-Length").trimmed() != "0");
    }

    // The network layer can take a connection that broke off mid-body for the end of the
    // body; a body shorter than its stated length is not the whole one. A chunked body states
    // no length: cut off after a whole chunk it passes for whole unless its content coding
    // shows the cut (the decoder checks that), and a feed so cut then reads as broken.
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
            // A 304 ends with its headers: the network layer reads nothing after them.
            if (StatusOf(*FReply) == 304) {
                return;
            }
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
                if (!FInMemory && !FFile.Open()) {
                    Stop();
                    return;
                }
            }
            const auto Write = [this](const QByteArray &Plain) {
                FWritten += Plain.size();
                if (FWritten > FLimits.MaxBodyBytes) {
                    return false;
                }
                if (FInMemory) {
                    FBody += Plain;
                    return true;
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
    // No file: the body goes to FBody.
    const bool FInMemory;
    QByteArray FBody;
    const TDownloadLimits FLimits;
    // The validators the request carries.
    const TValidators FValidators;
    QPointer<QNetworkReply> FReply;
    TBodyDecoder FDecoder;
    QEventLoop FLoop;
    QTimer FIdle;
    QTimer FDeadline;
    bool FOpened = false;
    bool FStopped = false;
    bool FFinished = false;
    // Bytes of the body as sent, and as written after decoding.
    qint64 FReceived = 0;
    qint64 FWritten = 0;
    std::exception_ptr FError;
};

} // namespace

TDownloadAnswer DownloadFeed(const QString &URL, const QString &FileName,
                             const TValidators &Validators, const TDownloadLimits &Limits)
{
    // Own copies: whatever the caller's arguments live in may be gone once the events that
    // run while we wait have been handled.
    const QUrl Url(URL);
    const QString Target = FileName;
    const TValidators Asked = Validators;
    const TDownloadLimits Bounds = Limits;

    if (!Target.isEmpty()) {
        QDir().mkpath(QFileInfo(Target).absolutePath());
    }

    const QString Scheme = Url.scheme().toLower();
    if (!Url.isValid() || Url.host().isEmpty() ||
        (Scheme != QLatin1String("http") && Scheme != QLatin1String("https"))) {
        return {};
    }

    QNetworkAccessManager Manager;
    Manager.setProxyFactory(new TSystemProxyFactory);
    TDownload Download(Target, Bounds, Asked);
    return Download.Run(Manager, Url);
}

void AbortDownloads()
{
    // A copy: stopping a download can end it, which takes it off the list.
    const std::vector<TDownload *> Downloads = TDownload::Running();
    for (TDownload *Download : Downloads) {
        Download->Stop();
    }
}

namespace {

// An HTTP date in the form servers send ("Sun, 06 Nov 1994 08:49:37 GMT") or one of the two
// older forms that HTTP still asks clients to read ("Sunday, 06-Nov-94 08:49:37 GMT",
// "Sun Nov  6 08:49:37 1994"). Invalid when it is none of them.
QDateTime HttpDate(const QString &Text, qint64 NowMs)
{
    static const QRegularExpression Forms[] = {
        QRegularExpression(
            QStringLiteral("^[A-Z][a-z]{2}, (?<day>\\d{2}) (?<month>[A-Z][a-z]{2}) (?<year>\\d{4}) "
                           "(?<hour>\\d{2}):(?<minute>\\d{2}):(?<second>\\d{2}) GMT$")),
        QRegularExpression(QStringLiteral(
            "^[A-Z][a-z]{5,8}, (?<day>\\d{2})-(?<month>[A-Z][a-z]{2})-(?<year>\\d{2}) "
            "(?<hour>\\d{2}):(?<minute>\\d{2}):(?<second>\\d{2}) GMT$")),
        QRegularExpression(QStringLiteral(
            "^[A-Z][a-z]{2} (?<month>[A-Z][a-z]{2}) (?<day>[ \\d]\\d) (?<hour>\\d{2}):"
            "(?<minute>\\d{2}):(?<second>\\d{2}) (?<year>\\d{4})$")),
    };
    for (const QRegularExpression &Form : Forms) {
        const QRegularExpressionMatch Match = Form.match(Text);
        if (!Match.hasMatch()) {
            continue;
        }
        const auto Number = [&Match](const char *Name) {
            return Match.captured(QLatin1String(Name)).trimmed().toInt();
        };
        int Year = Number("year");
        if (Match.capturedLength(QStringLiteral("year")) == 2) {
            // A two-digit year more than 50 years ahead lies in the century before.
            const int Now = QDateTime::fromMSecsSinceEpoch(NowMs, Qt::UTC).date().year();
            Year += Now - Now % 100;
            if (Year > Now + 50) {
                Year -= 100;
            }
        }
        const QDate Day(Year, MonthByName(Match.captured(QStringLiteral("month"))), Number("day"));
        const QTime Time(Number("hour"), Number("minute"), Number("second"));
        if (!Day.isValid() || !Time.isValid()) {
            return QDateTime();
        }
        return QDateTime(Day, Time, Qt::UTC);
    }
    return QDateTime();
}

} // namespace

std::optional<qint64> RetryAfterMs(const QByteArray &Value, qint64 NowMs)
{
    const QByteArray Text = Value.trimmed();
    const bool Digits = !Text.isEmpty() && std::all_of(Text.cbegin(), Text.cend(),
                                                       [](char C) { return C >= '0' && C <= '9'; });
    if (Digits) {
        constexpr qint64 Most = std::numeric_limits<qint64>::max();
        bool Ok = false;
        const qint64 Seconds = Text.toLongLong(&Ok);
        if (!Ok || Seconds > Most / 1000) {
            return Most;
        }
        if (Seconds == 0) {
            return std::nullopt;
        }
        return Seconds * 1000;
    }
    const QDateTime At = HttpDate(QString::fromLatin1(Text), NowMs);
    if (!At.isValid() || At.toMSecsSinceEpoch() <= NowMs) {
        return std::nullopt;
    }
    return At.toMSecsSinceEpoch() - NowMs;
}
