#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server for tests. It listens on 127.0.0.1 at a port the system picks and
// answers each request with the canned reply registered for the request's path (query
// ignored); unknown paths get 404. Every answer closes its connection. Requests in proxy
// form ("GET http://host/path HTTP/1.1") are answered by their path too, so the server
// also stands in for a proxy. It runs on the caller's thread: the client under test must
// let the event loop run (a nested QEventLoop, QTRY_VERIFY, QSignalSpy::wait).
//
//     THttpServer Server;
//     QVERIFY(Server.Listen());
//     Server.Serve("/rss", THttpServer::TReply::Ok("<rss/>"));
//     Server.Serve("/old", THttpServer::TReply::Redirect("/rss"));
//     THttpServer::TReply Slow = THttpServer::TReply::Ok(Body);
//     Slow.PieceBytes = 1024;   // send the body in 1 KiB pieces ...
//     Slow.PieceDelayMs = 50;   // ... 50 ms apart
//     Server.Serve("/slow", Slow);
//     ... fetch Server.Url("/rss") ...
//     QCOMPARE(Server.Requests().first().Header("user-agent"), "...");
class THttpServer : public QObject
{
    Q_OBJECT
public:
    struct TReply
    {
        int Status = 200;
        // Reason phrase of the status line; a standard one when empty.
        QByteArray Reason;
        // Extra response headers, sent as given after the generated ones.
        QList<QPair<QByteArray, QByteArray>> Headers;
        void AddHeader(const QByteArray &Name, const QByteArray &Value)
        {
            Headers.append(qMakePair(Name, Value));
        }
        QByteArray Body;
        // Compress Body with gzip and say so in "Content-Encoding". To serve a body that is
        // already compressed, put it in Body and add the header yourself.
        bool Gzip = false;
        // "Transfer-Encoding: chunked" instead of "Content-Length"; each piece is one chunk.
        bool Chunked = false;
        // Neither "Content-Length" nor chunks: the end of the body is the end of the
        // connection, as in HTTP/1.0.
        bool UntilClose = false;
        // Wait this long before the status line; negative: never answer.
        int HeadDelayMs = 0;
        // Send the body (as it goes on the wire, after compression) in pieces of this many
        // bytes, PieceDelayMs apart. 0: in one piece.
        int PieceBytes = 0;
        int PieceDelayMs = 0;
        // After this many body bytes stop sending and keep the connection open, so the
        // client waits for data that never comes. Negative: send it all.
        qint64 StallAfterBytes = -1;
        // After this many body bytes close the connection, so the transfer breaks mid-way.
        // Negative: send it all.
        qint64 CloseAfterBytes = -1;
        // Close it with a reset (RST) instead of an orderly end (FIN). A reset may take with
        // it bytes the client has not read yet.
        bool Reset = false;

        static TReply Ok(const QByteArray &Body);
        static TReply WithStatus(int Status, const QByteArray &Body = QByteArray());
        // A redirect to Location, which may be relative ("/next") or absolute.
        static TReply Redirect(const QByteArray &Location, int Status = 302);
    };

    // One request as the server read it.
    struct TRequest
    {
        QByteArray Method;
        // The request target as sent: "/path?query", or "http://host/path" from a proxy
        // client.
        QByteArray Target;
        // The path of the target, decoded, without query.
        QByteArray Path;
        // Header names in lower case; a header sent twice keeps its last value.
        QHash<QByteArray, QByteArray> Headers;

        QByteArray Header(const QByteArray &Name) const { return Headers.value(Name.toLower()); }
    };

    explicit THttpServer(QObject *Parent = nullptr);
    ~THttpServer() override;

    // Starts listening on 127.0.0.1, port 0. False when the socket cannot be opened.
    bool Listen();
    // The same over TLS with this certificate and key: Url() then gives "https" addresses.
    bool ListenTls(const QSslCertificate &Certificate, const QSslKey &Key);

    quint16 Port() const;
    // "http://127.0.0.1:<port>" followed by Path ("https" under TLS).
    QUrl Url(const QString &Path) const;

    // Registers (or replaces) the reply for Path.
    void Serve(const QByteArray &Path, const TReply &Reply);
    // The same with a reply chosen for each request, e.g. by its headers.
    using TAnswerFn = std::function<TReply(const TRequest &Request)>;
    void Serve(const QByteArray &Path, TAnswerFn Answer);

    const QList<TRequest> &Requests() const { return FRequests; }
    // How many requests asked for Path.
    int Hits(const QByteArray &Path) const;
    // Connections that are still open (stalled replies keep theirs).
    int OpenConnections() const;

    // gzip-encodes Data (one member, as "Content-Encoding: gzip" expects).
    static QByteArray GzipEncode(const QByteArray &Data);
    // A port on 127.0.0.1 where nothing listens.
    static quint16 ClosedPort();

Q_SIGNALS:
    void RequestReceived(const QByteArray &Path);

private:
    class TConnection;
    void Accept(QTcpSocket *Socket);
    void Answer(TConnection *Connection, const TRequest &Request);

    std::unique_ptr<QTcpServer> FServer;
    bool FTls = false;
    QHash<QByteArray, TAnswerFn> FReplies;
    QList<TRequest> FRequests;
    QList<QPointer<TConnection>> FConnections;
};
