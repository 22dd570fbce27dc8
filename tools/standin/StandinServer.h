#pragma once

#include "StandinFeed.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

class QTcpSocket;

// How the feed address answers: as the exchange does, or with one of the faults the program
// meets on the real network.
enum class TFeedFault
{
    None,
    NotFound,     // 404 with an HTML page
    ServerError,  // 500 with an HTML page
    Unauthorized, // 401 with an HTML page (the program reads such a body)
    HtmlPage,     // 200 with an HTML page instead of the feed
    Truncated,    // 200, the connection closes halfway through the announced body
    Slow,         // 200, the feed trickles in over a few seconds
    Trickle,      // 200, the feed one byte at a time, seconds apart: it never quite stalls
    Redirect,     // 302 to another address that serves the feed
    Empty,        // 200 with an empty body
    TooBusy,      // 429 with a Retry-After
    Unavailable,  // 503 with a Retry-After
};

// The fault's name on the command line and in the control requests.
QString FaultName(TFeedFault Fault);
bool FaultFromName(const QString &Name, TFeedFault &Fault);

// A small HTTP/1.1 server on 127.0.0.1 that speaks as the exchange does: the feed at
// "/rss/projects.rss" with its ETag and Last-Modified, answered 304 to a request whose
// If-None-Match or If-Modified-Since says it is unchanged; the home page, project and category
// pages. Requests under "/control/" steer it (faults, new projects) and report what it saw.
class TStandinServer : public QObject
{
    Q_OBJECT
public:
    explicit TStandinServer(TStandinFeed &Feed, QObject *Parent = nullptr);

    // Listens on 127.0.0.1:Port (0 picks a free port). Returns false when it cannot.
    bool Listen(quint16 Port);
    quint16 Port() const { return FServer.serverPort(); }
    QString Site() const;

    void SetFault(TFeedFault Fault) { FFault = Fault; }
    // How long the slow fault takes to deliver the whole feed.
    void SetSlowMs(int Ms) { FSlowMs = Ms; }
    // How long the trickle fault waits between two bytes.
    void SetTrickleMs(int Ms) { FTrickleMs = Ms; }
    // The Retry-After of the 429 and 503 faults, as sent (seconds or an HTTP date); none when
    // empty.
    void SetRetryAfter(const QByteArray &Value) { FRetryAfter = Value; }

    // One answer to a request for the feed.
    struct TFeedAnswer
    {
        qint64 Ms = 0; // since the server started
        int Status = 0;
        // What went on the wire: the status line, the headers and the body; and the request's
        // line and headers.
        qint64 Bytes = 0;
        qint64 RequestBytes = 0;
        // The request's validators, as sent.
        QByteArray IfNoneMatch;
        QByteArray IfModifiedSince;
    };
    const QList<TFeedAnswer> &FeedAnswers() const { return FFeedAnswers; }
    // Adds one new project every Seconds (0 stops it).
    void SetAddEvery(int Seconds);

private:
    struct TRequest
    {
        QByteArray Method;
        QString Path;
        QUrlQuery Query;
        // Header names in lower case.
        QHash<QByteArray, QByteArray> Headers;
        // The request line and the headers as sent, with the blank line after them.
        qint64 Bytes = 0;
    };

    void NewConnection();
    void ReadRequest(QTcpSocket *Socket);
    void Handle(QTcpSocket *Socket, const TRequest &Request);
    void ServeFeed(QTcpSocket *Socket, const TRequest &Request);
    // The feed as it is now, or 304 when the request's validators match it.
    qint64 ServeCurrentFeed(QTcpSocket *Socket, const TRequest &Request, int &Status);
    bool Unchanged(const TRequest &Request) const;
    void Control(QTcpSocket *Socket, const TRequest &Request);
    // Sends the head of a 200 answer with the feed, then the body in pieces of PieceSize
    // bytes, IntervalMs apart.
    qint64 Trickle(QTcpSocket *Socket, const QByteArray &Body, qsizetype PieceSize, int IntervalMs);

    // Each returns the bytes it puts on the wire.
    static qint64 Reply(QTcpSocket *Socket, int Status, const QByteArray &ContentType,
                        const QByteArray &Body, const QByteArray &ExtraHeaders = {});
    static QByteArray HtmlPage(const QString &Title, const QString &Body);
    QByteArray StateJson() const;

    TStandinFeed &FFeed;
    QTcpServer FServer;
    QHash<QTcpSocket *, QByteArray> FBuffers;
    TFeedFault FFault = TFeedFault::None;
    int FSlowMs = 3000;
    int FTrickleMs = 5000;
    QByteArray FRetryAfter = "120";
    QTimer FAddTimer;
    int FFeedRequests = 0;
    QList<TFeedAnswer> FFeedAnswers;
    QStringList FLog;
    QElapsedTimer FClock;
};
