/*
 * Runs a small HTTP/1.1 server on the loopback interface that answers by path and can delay, cut
 * short, stall or reset its replies on request. Listening hands each accepted socket to a
 * connection object, which collects the request head and passes it back to the server. The server
 * records the request, picks the reply registered for its path, or a 404, and has the connection
 * send it in pieces. Sending is driven by timers and socket signals, so the thread's event loop
 * must run. Each connection serves one request, and the list of connections holds weak pointers
 * that turn null when one deletes itself.
 */
#include "tests/support/HttpServer.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <array>

namespace {

// Used when a reply brings no reason of its own; the fallback word keeps the status line complete
// for any other code.
QByteArray StandardReason(int Status)
{
    switch (Status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The CRC-32 that a gzip trailer needs. The table is built once, on the first call. The register
// starts as all ones and is inverted at the end, so empty data gives 0.
quint32 Crc32(const QByteArray &Data)
{
    static const std::array<quint32, 256> Table = [] {
        std::array<quint32, 256> T{};
        for (quint32 N = 0; N < 256; ++N) {
            quint32 C = N;
            for (int K = 0; K < 8; ++K) {
                C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
            }
            T[N] = C;
        }
        return T;
    }();
    quint32 Crc = 0xFFFFFFFFu;
    for (const char Byte : Data) {
        Crc = Table[(Crc ^ static_cast<quint8>(Byte)) & 0xFF] ^ (Crc >> 8);
    }
    return Crc ^ 0xFFFFFFFFu;
}

// Lowest byte first, whatever the machine's own order: 0x01020304 is appended as 04 03 02 01.
void AppendLittleEndian32(QByteArray &Out, quint32 Value)
{
    for (int Shift = 0; Shift < 32; Shift += 8) {
        Out.append(static_cast<char>((Value >> Shift) & 0xFF));
    }
}

// Drops the connection with a reset instead of an orderly end.
void ResetConnection(QTcpSocket *Socket)
{
    // Lingering switched on with a time of zero makes the close send a reset and drop unsent data,
    // so callers must first let the socket's buffer drain.
    const linger Linger{1, 0};
    setsockopt(static_cast<int>(Socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &Linger,
               sizeof Linger);
    Socket->abort();
}

} // namespace

THttpServer::TReply THttpServer::TReply::Ok(const QByteArray &Body)
{
    TReply Reply;
    Reply.Body = Body;
    return Reply;
}

THttpServer::TReply THttpServer::TReply::WithStatus(int Status, const QByteArray &Body)
{
    TReply Reply;
    Reply.Status = Status;
    Reply.Body = Body;
    return Reply;
}

THttpServer::TReply THttpServer::TReply::Redirect(const QByteArray &Location, int Status)
{
    TReply Reply;
    Reply.Status = Status;
    Reply.AddHeader("Location", Location);
    return Reply;
}

// One accepted connection: reads one request, then sends its reply piece by piece.
class THttpServer::TConnection : public QObject
{
public:
    TConnection(THttpServer *Server, QTcpSocket *Socket) : QObject(Server), FSocket(Socket)
    {
        // The socket starts as a child of the listening server; taking it over ties its life to
        // this connection, which deletes itself on a disconnect or an error.
        FSocket->setParent(this);
        connect(FSocket, &QTcpSocket::readyRead, this, [this, Server] { Read(Server); });
        connect(FSocket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        connect(FSocket, &QTcpSocket::errorOccurred, this, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them.
        Read(Server);
    }

    // Prepares the whole reply, then leaves the writing to a timer. With a 10-byte body,
    // PieceBytes 4 and CloseAfterBytes 6, the pieces hold 4 and 2 bytes and FComplete is false,
    // while Content-Length still says 10, so the client can tell that the body was cut. With Gzip,
    // the limits and the length count compressed bytes.
    void Send(const TReply &Reply)
    {
        FReply = Reply;
        const QByteArray Payload = Reply.Gzip ? GzipEncode(Reply.Body) : Reply.Body;
        qint64 Limit = Payload.size();
        // A negative limit means none. When both are set the smaller one cuts the body, and the
        // connection is then closed rather than left stalled.
        if (Reply.StallAfterBytes >= 0) {
            Limit = qMin(Limit, Reply.StallAfterBytes);
        }
        if (Reply.CloseAfterBytes >= 0) {
            Limit = qMin(Limit, Reply.CloseAfterBytes);
        }
        FComplete = Limit == Payload.size();
        const qint64 Step = Reply.PieceBytes > 0 ? Reply.PieceBytes : qMax<qint64>(Limit, 1);
        for (qint64 At = 0; At < Limit; At += Step) {
            FPieces.append(Payload.mid(At, qMin(Step, Limit - At)));
        }

        FHead = "HTTP/1.1 " + QByteArray::number(Reply.Status) + ' ' +
                (Reply.Reason.isEmpty() ? StandardReason(Reply.Status) : Reply.Reason) +
                "\r\nConnection: close\r\n";
        if (Reply.Gzip) {
            FHead += "Content-Encoding: gzip\r\n";
        }
        if (Reply.Chunked) {
            FHead += "Transfer-Encoding: chunked\r\n";
        } else if (!Reply.UntilClose) {
            // With UntilClose and no chunking, neither header is sent, and the client must take
            // the end of the connection as the end of the body.
            FHead += "Content-Length: " + QByteArray::number(Payload.size()) + "\r\n";
        }
        for (const auto &[Name, Value] : Reply.Headers) {
            FHead += Name + ": " + Value + "\r\n";
        }
        FHead += "\r\n";

        // A negative delay never answers: the connection stays open and silent until the client
        // leaves.
        if (Reply.HeadDelayMs < 0) {
            return;
        }
        // Even a delay of 0 passes through the event loop, so the head goes out after Answer has
        // emitted RequestReceived. The timer is bound to this object and dies with it.
        QTimer::singleShot(Reply.HeadDelayMs, this, [this] {
            FSocket->write(FHead);
            SendPieces();
        });
    }

private:
    void Read(THttpServer *Server)
    {
        // Input after the first request head, such as a request body, is drained and ignored.
        if (FAnswered) {
            FSocket->readAll();
            return;
        }
        FInput += FSocket->readAll();
        const qsizetype End = FInput.indexOf("\r\n\r\n");
        // The head may come in several parts; FInput keeps them until the blank line arrives.
        if (End < 0) {
            return;
        }
        FAnswered = true;
        const QList<QByteArray> Lines = FInput.left(End).split('\n');
        TRequest Request;
        const QList<QByteArray> Parts = Lines.value(0).trimmed().split(' ');
        Request.Method = Parts.value(0);
        Request.Target = Parts.value(1);
        // Replies are looked up without the query: the target "/feed?x=1" gives the path "/feed".
        Request.Path = QUrl::fromEncoded(Request.Target).path().toUtf8();
        for (qsizetype I = 1; I < Lines.size(); ++I) {
            const qsizetype Colon = Lines[I].indexOf(':');
            if (Colon > 0) {
                // Names are stored in lower case, so look them up that way; trimming also removes
                // the carriage return left by the split.
                Request.Headers.insert(Lines[I].left(Colon).trimmed().toLower(),
                                       Lines[I].mid(Colon + 1).trimmed());
            }
        }
        Server->Answer(this, Request);
    }

    // FNext keeps the position between timer calls. With a delay, one piece goes out per call, and
    // the call after the last piece decides how to end. An incomplete reply without
    // CloseAfterBytes just stops here with the connection open, which is the stall.
    void SendPieces()
    {
        while (FNext < FPieces.size()) {
            const QByteArray &Piece = FPieces[FNext++];
            if (FReply.Chunked) {
                // Chunk sizes are hexadecimal, so 26 bytes are announced as "1a". Pieces are never
                // empty, since a chunk of size 0 would end the body early.
                FSocket->write(QByteArray::number(Piece.size(), 16) + "\r\n" + Piece + "\r\n");
            } else {
                FSocket->write(Piece);
            }
            if (FReply.PieceDelayMs > 0) {
                QTimer::singleShot(FReply.PieceDelayMs, this, [this] { SendPieces(); });
                return;
            }
        }
        if (FComplete) {
            if (FReply.Chunked) {
                FSocket->write("0\r\n\r\n");
            }
            // Pending bytes are still written before the socket disconnects.
            FSocket->disconnectFromHost();
        } else if (FReply.CloseAfterBytes >= 0) {
            CloseWhenWritten();
        }
    }

    // Lets the bytes sent so far reach the client, then ends the connection.
    void CloseWhenWritten()
    {
        if (!FReply.Reset) {
            FSocket->disconnectFromHost();
            return;
        }
        if (FSocket->bytesToWrite() > 0) {
            connect(FSocket, &QTcpSocket::bytesWritten, this, [this] {
                if (FSocket->bytesToWrite() == 0) {
                    ResetConnection(FSocket);
                }
            });
            return;
        }
        ResetConnection(FSocket);
    }

    QTcpSocket *FSocket;
    QByteArray FInput;
    bool FAnswered = false;
    TReply FReply;
    QByteArray FHead;
    QList<QByteArray> FPieces;
    qsizetype FNext = 0;
    bool FComplete = true;
};

THttpServer::THttpServer(QObject *Parent) : QObject(Parent) {}

THttpServer::~THttpServer() = default;

// Lets the system pick a free port, then releases it, so that connecting there is refused as long
// as nothing else takes the port.
quint16 THttpServer::ClosedPort()
{
    QTcpServer Probe;
    Probe.listen(QHostAddress::LocalHost, 0);
    const quint16 Port = Probe.serverPort();
    Probe.close();
    return Port;
}

bool THttpServer::Listen()
{
    FServer = std::make_unique<QTcpServer>();
    FTls = false;
    connect(FServer.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *Socket = FServer->nextPendingConnection()) {
            Accept(Socket);
        }
    });
    return FServer->listen(QHostAddress::LocalHost, 0);
}

bool THttpServer::ListenTls(const QSslCertificate &Certificate, const QSslKey &Key)
{
    auto Server = std::make_unique<QSslServer>();
    QSslConfiguration Configuration = QSslConfiguration::defaultConfiguration();
    Configuration.setLocalCertificate(Certificate);
    Configuration.setPrivateKey(Key);
    // Clients are not asked for a certificate.
    Configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    Server->setSslConfiguration(Configuration);
    FServer = std::move(Server);
    FTls = true;
    connect(FServer.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *Socket = FServer->nextPendingConnection()) {
            Accept(Socket);
        }
    });
    return FServer->listen(QHostAddress::LocalHost, 0);
}

quint16 THttpServer::Port() const
{
    return FServer ? FServer->serverPort() : 0;
}

QUrl THttpServer::Url(const QString &Path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(FTls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(Port())
                    .arg(Path));
}

// The reply is copied into the function, so later changes to the caller's object have no effect.
void THttpServer::Serve(const QByteArray &Path, const TReply &Reply)
{
    FReplies.insert(Path, [Reply](const TRequest &) { return Reply; });
}

void THttpServer::Serve(const QByteArray &Path, TAnswerFn Answer)
{
    FReplies.insert(Path, std::move(Answer));
}

// Counts by path without the query, including requests that were answered with 404.
int THttpServer::Hits(const QByteArray &Path) const
{
    return static_cast<int>(std::count_if(FRequests.cbegin(), FRequests.cend(),
                                          [&](const TRequest &R) { return R.Path == Path; }));
}

int THttpServer::OpenConnections() const
{
    return static_cast<int>(
        std::count_if(FConnections.cbegin(), FConnections.cend(),
                      [](const QPointer<TConnection> &C) { return !C.isNull(); }));
}

void THttpServer::Accept(QTcpSocket *Socket)
{
    // Forgets connections that have since deleted themselves, so the list does not grow with every
    // request.
    FConnections.removeIf([](const QPointer<TConnection> &C) { return C.isNull(); });
    FConnections.append(new TConnection(this, Socket));
}

void THttpServer::Answer(TConnection *Connection, const TRequest &Request)
{
    // Recorded before the answer function runs, so a function that calls Hits already counts the
    // current request.
    FRequests.append(Request);
    const auto Found = FReplies.constFind(Request.Path);
    Connection->Send(Found != FReplies.cend() ? (*Found)(Request)
                                              : TReply::WithStatus(404, "Not found"));
    Q_EMIT RequestReceived(Request.Path);
}

QByteArray THttpServer::GzipEncode(const QByteArray &Data)
{
    // The length is given because the head contains zero bytes, at which a plain string would end.
    QByteArray Out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    if (Data.isEmpty()) {
        // One final block of fixed codes holding only the end-of-block code.
        Out.append("\x03\x00", 2);
    } else {
        // qCompress gives a 4-byte length, then a zlib stream: a 2-byte head, the deflate
        // data and a 4-byte checksum.
        const QByteArray Zlib = qCompress(Data, 9);
        // Skips 4 + 2 bytes in front and leaves off 4 at the end: of a 30-byte result, the 20
        // bytes from offset 6 remain.
        Out.append(Zlib.mid(6, Zlib.size() - 10));
    }
    // The gzip trailer is the checksum and then the length of the uncompressed data, in this
    // order.
    AppendLittleEndian32(Out, Crc32(Data));
    AppendLittleEndian32(Out, static_cast<quint32>(Data.size()));
    return Out;
}
