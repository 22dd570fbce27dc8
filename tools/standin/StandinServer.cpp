#include "StandinServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <array>
#include <memory>
#include <utility>

namespace {

const std::array<std::pair<TFeedFault, const char *>, 9> FaultNames{{
    {TFeedFault::None, "none"},
    {TFeedFault::NotFound, "404"},
    {TFeedFault::ServerError, "500"},
    {TFeedFault::Unauthorized, "401"},
    {TFeedFault::HtmlPage, "html"},
    {TFeedFault::Truncated, "truncated"},
    {TFeedFault::Slow, "slow"},
    {TFeedFault::Redirect, "redirect"},
    {TFeedFault::Empty, "empty"},
}};

const QString FeedPath = QStringLiteral("/rss/projects.rss");
const QString MovedFeedPath = QStringLiteral("/rss/moved/projects.rss");
const QByteArray RssType = "application/rss+xml; charset=windows-1251";
const QByteArray HtmlType = "text/html; charset=utf-8";
const QByteArray JsonType = "application/json";
const QByteArray TextType = "text/plain; charset=utf-8";

QByteArray ReasonPhrase(int Status)
{
    switch (Status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Internal Server Error";
    }
}

QString Escaped(const QString &Text)
{
    return Text.toHtmlEscaped();
}

} // namespace

QString FaultName(TFeedFault Fault)
{
    for (const auto &[Value, Name] : FaultNames) {
        if (Value == Fault)
            return QString::fromLatin1(Name);
    }
    return QStringLiteral("none");
}

bool FaultFromName(const QString &Name, TFeedFault &Fault)
{
    for (const auto &[Value, Text] : FaultNames) {
        if (Name == QLatin1String(Text)) {
            Fault = Value;
            return true;
        }
    }
    return false;
}

TStandinServer::TStandinServer(TStandinFeed &Feed, QObject *Parent) : QObject(Parent), FFeed(Feed)
{
    FClock.start();
    connect(&FServer, &QTcpServer::newConnection, this, &TStandinServer::NewConnection);
    connect(&FAddTimer, &QTimer::timeout, this, [this] { FFeed.AddNew(); });
}

bool TStandinServer::Listen(quint16 Port)
{
    if (!FServer.listen(QHostAddress::LocalHost, Port))
        return false;
    FFeed.SetSite(Site());
    return true;
}

QString TStandinServer::Site() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

void TStandinServer::SetAddEvery(int Seconds)
{
    FAddTimer.stop();
    if (Seconds > 0)
        FAddTimer.start(Seconds * 1000);
}

void TStandinServer::NewConnection()
{
    while (QTcpSocket *Socket = FServer.nextPendingConnection()) {
        FBuffers.insert(Socket, {});
        connect(Socket, &QTcpSocket::readyRead, this, [this, Socket] { ReadRequest(Socket); });
        connect(Socket, &QTcpSocket::disconnected, this, [this, Socket] {
            FBuffers.remove(Socket);
            Socket->deleteLater();
        });
    }
}

void TStandinServer::ReadRequest(QTcpSocket *Socket)
{
    auto It = FBuffers.find(Socket);
    if (It == FBuffers.end()) {
        Socket->readAll();
        return;
    }
    It->append(Socket->readAll());
    const qsizetype HeaderEnd = It->indexOf("\r\n\r\n");
    if (HeaderEnd < 0) {
        if (It->size() > 64 * 1024)
            Socket->abort();
        return;
    }
    const QByteArray Head = It->left(HeaderEnd);
    static const QRegularExpression LengthHeader(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const auto Length = LengthHeader.match(QString::fromLatin1(Head));
    const qsizetype BodyLength = Length.hasMatch() ? Length.captured(1).toLongLong() : 0;
    if (It->size() < HeaderEnd + 4 + BodyLength)
        return;
    // One request per connection: the server answers and closes.
    FBuffers.erase(It);

    const QList<QByteArray> RequestLine = Head.left(Head.indexOf("\r\n")).split(' ');
    if (RequestLine.size() < 3) {
        Reply(Socket, 400, TextType, "bad request\n");
        return;
    }
    const QUrl Target(QString::fromLatin1(RequestLine.at(1)));
    TRequest Request{RequestLine.at(0), Target.path(), QUrlQuery(Target)};
    Handle(Socket, Request);
}

void TStandinServer::Handle(QTcpSocket *Socket, const TRequest &Request)
{
    const bool IsControl = Request.Path.startsWith(QStringLiteral("/control/"));
    if (!IsControl || Request.Path == QStringLiteral("/control/add") ||
        Request.Path == QStringLiteral("/control/fault") ||
        Request.Path == QStringLiteral("/control/clear")) {
        const QString Query = Request.Query.isEmpty()
                                  ? QString()
                                  : QLatin1Char('?') + Request.Query.toString(QUrl::FullyEncoded);
        FLog.append(QStringLiteral("%1 %2 %3%4")
                        .arg(FClock.elapsed())
                        .arg(QString::fromLatin1(Request.Method), Request.Path, Query));
    }
    if (IsControl) {
        Control(Socket, Request);
        return;
    }
    if (Request.Path == FeedPath) {
        ++FFeedRequests;
        ServeFeed(Socket);
        return;
    }
    if (Request.Path == MovedFeedPath) {
        Reply(Socket, 200, RssType, FFeed.Rss());
        return;
    }
    if (Request.Path == QStringLiteral("/")) {
        QString Body = QStringLiteral("<h1>Tarvolink</h1><p>Биржа удалённой работы. "
                                      "Свежие проекты:</p><ul>");
        for (const TStandinProject &Project : FFeed.Projects()) {
            Body += QStringLiteral("<li><a href=\"/projects/%1/\">%2</a></li>")
                        .arg(Project.Number)
                        .arg(Escaped(Project.Title));
        }
        Body += QStringLiteral("</ul>");
        Reply(Socket, 200, HtmlType, HtmlPage(QStringLiteral("Tarvolink"), Body));
        return;
    }
    static const QRegularExpression ProjectPage(QStringLiteral("^/projects/(\\d+)/?$"));
    if (const auto Match = ProjectPage.match(Request.Path); Match.hasMatch()) {
        const int Number = Match.captured(1).toInt();
        for (const TStandinProject &Project : FFeed.Projects()) {
            if (Project.Number == Number) {
                Reply(Socket, 200, HtmlType,
                      HtmlPage(Project.Title,
                               QStringLiteral("<h1>%1</h1><p>%2</p><p>%3</p>")
                                   .arg(Escaped(Project.Title), Escaped(Project.Budget),
                                        Escaped(Project.Text))));
                return;
            }
        }
    }
    if (Request.Path == QStringLiteral("/projects/") &&
        Request.Query.hasQueryItem(QStringLiteral("category_id"))) {
        const int Id = Request.Query.queryItemValue(QStringLiteral("category_id")).toInt();
        const QString Name = FFeed.CategoryName(Id);
        Reply(Socket, 200, HtmlType,
              HtmlPage(Name,
                       QStringLiteral("<h1>%1</h1><p>Проекты категории.</p>").arg(Escaped(Name))));
        return;
    }
    Reply(Socket, 404, HtmlType,
          HtmlPage(QStringLiteral("404"), QStringLiteral("<h1>Страница не найдена</h1>")));
}

void TStandinServer::ServeFeed(QTcpSocket *Socket)
{
    switch (FFault) {
    case TFeedFault::None:
        Reply(Socket, 200, RssType, FFeed.Rss());
        return;
    case TFeedFault::NotFound:
        Reply(Socket, 404, HtmlType,
              HtmlPage(QStringLiteral("404"), QStringLiteral("<h1>Страница не найдена</h1>")));
        return;
    case TFeedFault::ServerError:
        Reply(Socket, 500, HtmlType,
              HtmlPage(QStringLiteral("500"), QStringLiteral("<h1>Ошибка сервера</h1>")));
        return;
    case TFeedFault::Unauthorized:
        // Served as a careless site would: not even well-formed.
        Reply(Socket, 401, HtmlType,
              "<html><head><title>401</title></head><body><p>Вход не выполнен<br>"
              "Авторизуйтесь на сайте</body></html>\n",
              "WWW-Authenticate: Basic realm=\"Tarvolink\"\r\n");
        return;
    case TFeedFault::HtmlPage:
        Reply(Socket, 200, HtmlType,
              "<html><head><title>Tarvolink</title></head><body><p>Сайт на обслуживании<br>"
              "Зайдите позже</body></html>\n");
        return;
    case TFeedFault::Truncated: {
        const QByteArray Body = FFeed.Rss();
        Socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + RssType + "\r\nContent-Length: " +
                      QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n");
        Socket->write(Body.left(Body.size() / 2));
        Socket->disconnectFromHost();
        return;
    }
    case TFeedFault::Slow:
        Trickle(Socket, FFeed.Rss());
        return;
    case TFeedFault::Redirect:
        Reply(Socket, 302, HtmlType, HtmlPage(QStringLiteral("302"), QStringLiteral("Moved")),
              "Location: " + (Site() + MovedFeedPath).toLatin1() + "\r\n");
        return;
    case TFeedFault::Empty:
        Reply(Socket, 200, RssType, {});
        return;
    }
}

void TStandinServer::Trickle(QTcpSocket *Socket, const QByteArray &Body)
{
    Socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + RssType + "\r\nContent-Length: " +
                  QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n");
    constexpr int Pieces = 10;
    const qsizetype PieceSize = Body.size() / Pieces + 1;
    auto *Timer = new QTimer(Socket);
    Timer->setInterval(FSlowMs / Pieces);
    auto Sent = std::make_shared<qsizetype>(0);
    const QPointer<QTcpSocket> Guard(Socket);
    connect(Timer, &QTimer::timeout, Socket, [Guard, Timer, Body, PieceSize, Sent] {
        if (!Guard)
            return;
        Guard->write(Body.mid(*Sent, PieceSize));
        *Sent += PieceSize;
        if (*Sent >= Body.size()) {
            Timer->stop();
            Guard->disconnectFromHost();
        }
    });
    Timer->start();
}

void TStandinServer::Control(QTcpSocket *Socket, const TRequest &Request)
{
    const QUrlQuery &Query = Request.Query;
    const auto Value = [&Query](const char *Key) {
        return Query.queryItemValue(QString::fromLatin1(Key), QUrl::FullyDecoded);
    };
    if (Request.Path == QStringLiteral("/control/fault")) {
        TFeedFault Fault = TFeedFault::None;
        if (!FaultFromName(Value("mode"), Fault)) {
            Reply(Socket, 400, TextType, "unknown mode\n");
            return;
        }
        FFault = Fault;
        if (Query.hasQueryItem(QStringLiteral("slow-ms")))
            FSlowMs = qMax(10, Value("slow-ms").toInt());
        Reply(Socket, 200, JsonType, StateJson());
        return;
    }
    if (Request.Path == QStringLiteral("/control/add")) {
        TStandinProjectRequest Project;
        const auto Id = [&](const char *Key, std::optional<int> &Target) {
            if (Query.hasQueryItem(QString::fromLatin1(Key)))
                Target = Value(Key).toInt();
        };
        Id("category", Project.CategoryId);
        Id("sub", Project.SubCategoryId);
        Project.Title = Value("title");
        Project.Link = Value("link");
        Project.Budget = Value("budget");
        Project.Text = Value("text");
        Project.PubDate = Value("date");
        const int Count = Query.hasQueryItem(QStringLiteral("n")) ? Value("n").toInt() : 1;
        QJsonArray Added;
        for (int I = 0; I < Count; ++I) {
            const TStandinProject &New = FFeed.AddNew(Project);
            Added.append(QJsonObject{{QStringLiteral("number"), New.Number},
                                     {QStringLiteral("title"), New.Title},
                                     {QStringLiteral("link"), New.Link},
                                     {QStringLiteral("category"), New.CategoryId},
                                     {QStringLiteral("sub"), New.SubCategoryId},
                                     {QStringLiteral("budget"), New.Budget},
                                     {QStringLiteral("pubDate"), New.PubDate}});
        }
        Reply(Socket, 200, JsonType, QJsonDocument(Added).toJson(QJsonDocument::Compact));
        return;
    }
    if (Request.Path == QStringLiteral("/control/clear")) {
        FFeed.Clear();
        Reply(Socket, 200, JsonType, StateJson());
        return;
    }
    if (Request.Path == QStringLiteral("/control/state")) {
        Reply(Socket, 200, JsonType, StateJson());
        return;
    }
    if (Request.Path == QStringLiteral("/control/log")) {
        Reply(Socket, 200, TextType, FLog.join(QLatin1Char('\n')).toUtf8() + '\n');
        return;
    }
    Reply(Socket, 404, TextType, "unknown control\n");
}

QByteArray TStandinServer::StateJson() const
{
    QJsonArray Projects;
    for (const TStandinProject &Project : FFeed.Projects()) {
        Projects.append(QJsonObject{{QStringLiteral("number"), Project.Number},
                                    {QStringLiteral("title"), Project.Title},
                                    {QStringLiteral("link"), Project.Link},
                                    {QStringLiteral("category"), Project.CategoryId},
                                    {QStringLiteral("sub"), Project.SubCategoryId},
                                    {QStringLiteral("budget"), Project.Budget},
                                    {QStringLiteral("pubDate"), Project.PubDate}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("port"), Port()},
                                     {QStringLiteral("fault"), FaultName(FFault)},
                                     {QStringLiteral("feedRequests"), FFeedRequests},
                                     {QStringLiteral("projects"), Projects}})
        .toJson(QJsonDocument::Compact);
}

void TStandinServer::Reply(QTcpSocket *Socket, int Status, const QByteArray &ContentType,
                           const QByteArray &Body, const QByteArray &ExtraHeaders)
{
    Socket->write("HTTP/1.1 " + QByteArray::number(Status) + ' ' + ReasonPhrase(Status) +
                  "\r\nContent-Type: " + ContentType +
                  "\r\nContent-Length: " + QByteArray::number(Body.size()) + "\r\n" + ExtraHeaders +
                  "Connection: close\r\n\r\n" + Body);
    Socket->disconnectFromHost();
}

QByteArray TStandinServer::HtmlPage(const QString &Title, const QString &Body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                          "<title>%1</title></head><body>%2</body></html>\n")
        .arg(Escaped(Title), Body)
        .toUtf8();
}
