/*
 * Runs an HTTP server over a TStandinFeed that can answer the feed address wrongly on purpose.
 * Each connection gets a buffer in FBuffers; ReadRequest fills it until the request is complete
 * and parses it, then Handle logs it and picks a page, the feed or a control command. ServeFeed
 * answers as FFault says, which SetFault or a /control/fault request changes, and records the
 * answer for StateJson to report. Listen has to succeed before Site() gives a usable address, and
 * nothing is served without a running event loop, since sockets and timers work through signals.
 */
#include "StandinServer.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <array>
#include <memory>
#include <utility>

namespace {

// Read in both directions, by FaultName and FaultFromName. A new fault needs an entry here and a
// larger array size; without an entry its name is reported as "none" and cannot be selected.
const std::array<std::pair<TFeedFault, const char *>, 12> FaultNames{{
    {TFeedFault::None, "none"},
    {TFeedFault::NotFound, "404"},
    {TFeedFault::ServerError, "500"},
    {TFeedFault::Unauthorized, "401"},
    {TFeedFault::HtmlPage, "html"},
    {TFeedFault::Truncated, "truncated"},
    {TFeedFault::Slow, "slow"},
    {TFeedFault::Trickle, "trickle"},
    {TFeedFault::Redirect, "redirect"},
    {TFeedFault::Empty, "empty"},
    {TFeedFault::TooBusy, "429"},
    {TFeedFault::Unavailable, "503"},
}};

const QString FeedPath = QStringLiteral("/rss/projects.rss");
// Target of the redirect fault. Handle serves it apart from FeedPath, so the client that follows
// the redirect does get the feed.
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
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 503:
        return "Service Unavailable";
    // Covers 500 as well as any status without a case of its own.
    default:
        return "Internal Server Error";
    }
}

QString Escaped(const QString &Text)
{
    return Text.toHtmlEscaped();
}

// Used both to print Last-Modified and to parse If-Modified-Since, so a change must suit both. The
// quoted 'GMT' is literal text: it prints as is and tells the parser nothing about the time zone.
const QString HttpDateFormat = QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'");

QByteArray HttpDate(const QDateTime &Value)
{
    // The C locale keeps day and month names English whatever the system language. The conversion
    // to UTC must come first because the GMT suffix is fixed: 09:30 at UTC+3 is written as
    // 06:30:00 GMT.
    return QLocale::c().toString(Value.toUTC(), HttpDateFormat).toLatin1();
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

// The match is exact and case-sensitive. Fault is written only on success, so a caller keeps its
// old value when the name is unknown.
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

// Keeps a reference to Feed, so the feed must outlive the server. The clock starts here, not in
// Listen, and the times in the log and in the feed answers count from this point.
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
    // Done after listen() because port 0 is replaced by a real one only then, and Site() reads the
    // port from the listening socket.
    FFeed.SetSite(Site());
    return true;
}

QString TStandinServer::Site() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

void TStandinServer::SetAddEvery(int Seconds)
{
    // Stopping first makes 0 or a negative number switch the additions off. Otherwise the timer
    // repeats, with the first project added one full interval from now.
    FAddTimer.stop();
    if (Seconds > 0)
        FAddTimer.start(Seconds * 1000);
}

void TStandinServer::NewConnection()
{
    // Several connections may be waiting by the time the signal is handled, so the loop takes them
    // all.
    while (QTcpSocket *Socket = FServer.nextPendingConnection()) {
        FBuffers.insert(Socket, {});
        connect(Socket, &QTcpSocket::readyRead, this, [this, Socket] { ReadRequest(Socket); });
        // The buffer goes with the socket so that no dead pointer stays as a key. deleteLater is
        // needed because the socket is still emitting this signal; deleting it also deletes a
        // Trickle timer, which is its child.
        connect(Socket, &QTcpSocket::disconnected, this, [this, Socket] {
            FBuffers.remove(Socket);
            Socket->deleteLater();
        });
    }
}

void TStandinServer::ReadRequest(QTcpSocket *Socket)
{
    auto It = FBuffers.find(Socket);
    // The buffer is removed once a request has been taken, so a missing entry means this
    // connection already has its answer. Whatever else arrives is read and dropped.
    if (It == FBuffers.end()) {
        Socket->readAll();
        return;
    }
    It->append(Socket->readAll());
    // A request may come in several chunks; each call appends its chunk and looks again for the
    // blank line that ends the headers. Without one, more than 64 KiB drops the connection with no
    // reply.
    const qsizetype HeaderEnd = It->indexOf("\r\n\r\n");
    if (HeaderEnd < 0) {
        if (It->size() > 64 * 1024)
            Socket->abort();
        return;
    }
    const QByteArray Head = It->left(HeaderEnd);
    // The leading line break ties the match to the start of a header line, so "X-Content-Length:
    // 5" does not count. Without the header the body length is taken as 0.
    static const QRegularExpression LengthHeader(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const auto Length = LengthHeader.match(QString::fromLatin1(Head));
    const qsizetype BodyLength = Length.hasMatch() ? Length.captured(1).toLongLong() : 0;
    // The body is waited for but not kept: control parameters come from the query string alone,
    // for POST as for GET.
    if (It->size() < HeaderEnd + 4 + BodyLength)
        return;
    // One request per connection: the server answers and closes.
    FBuffers.erase(It);

    const QList<QByteArray> RequestLine = Head.left(Head.indexOf("\r\n")).split(' ');
    // Method, target and version are required. This 400 is sent before Handle, so such a request
    // does not show up in the log.
    if (RequestLine.size() < 3) {
        Reply(Socket, 400, TextType, "bad request\n");
        return;
    }
    const QUrl Target(QString::fromLatin1(RequestLine.at(1)));
    // The 4 is the blank line's "\r\n\r\n". For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" HeaderEnd is
    // 23 and Bytes is 27.
    TRequest Request{RequestLine.at(0), Target.path(), QUrlQuery(Target), {}, HeaderEnd + 4};
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes. Only the first colon
    // separates, so the time in a date header stays whole. Names are lowered because the lookups
    // use lower case, and a repeated header keeps its last value.
    const QList<QByteArray> Lines = Head.split('\n');
    for (qsizetype I = 1; I < Lines.size(); ++I) {
        const qsizetype Colon = Lines.at(I).indexOf(':');
        if (Colon > 0)
            Request.Headers.insert(Lines.at(I).left(Colon).trimmed().toLower(),
                                   Lines.at(I).mid(Colon + 1).trimmed());
    }
    Handle(Socket, Request);
}

void TStandinServer::Handle(QTcpSocket *Socket, const TRequest &Request)
{
    const bool IsControl = Request.Path.startsWith(QStringLiteral("/control/"));
    // Control requests that change something are logged; /control/state, /control/log and unknown
    // control paths are not, so polling the server does not fill its own log.
    if (!IsControl || Request.Path == QStringLiteral("/control/add") ||
        Request.Path == QStringLiteral("/control/fault") ||
        Request.Path == QStringLiteral("/control/clear")) {
        const QString Query = Request.Query.isEmpty()
                                  ? QString()
                                  : QLatin1Char('?') + Request.Query.toString(QUrl::FullyEncoded);
        // The three strings go into one arg() call because it substitutes them in a single pass.
        // Chained calls would take a percent escape in the query, such as %20, for a place marker.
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
        ServeFeed(Socket, Request);
        return;
    }
    // Bypasses FFault, the request counter and the recorded answers. Going through ServeFeed would
    // answer the redirect fault's target with another redirect to itself. The status is required
    // by the signature and is dropped here.
    if (Request.Path == MovedFeedPath) {
        int Status = 0;
        ServeCurrentFeed(Socket, Request, Status);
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
    // Accepts the address with or without the final slash. A number that no project in the feed
    // has falls through to the 404 at the end.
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

// Counts on each case to send exactly one answer and to set Bytes, and Status where it is not 200.
// Only the case without a fault looks at the request's validators; the faults answer the same way
// whatever the client already holds.
void TStandinServer::ServeFeed(QTcpSocket *Socket, const TRequest &Request)
{
    TFeedAnswer Answer;
    Answer.Ms = FClock.elapsed();
    Answer.RequestBytes = Request.Bytes;
    Answer.IfNoneMatch = Request.Headers.value("if-none-match");
    Answer.IfModifiedSince = Request.Headers.value("if-modified-since");
    Answer.Status = 200;
    // Carries its own line end because Reply inserts extra headers verbatim. An empty FRetryAfter
    // leaves the header out altogether.
    const QByteArray Later =
        FRetryAfter.isEmpty() ? QByteArray() : "Retry-After: " + FRetryAfter + "\r\n";
    switch (FFault) {
    case TFeedFault::None:
        Answer.Bytes = ServeCurrentFeed(Socket, Request, Answer.Status);
        break;
    case TFeedFault::NotFound:
        Answer.Status = 404;
        Answer.Bytes =
            Reply(Socket, 404, HtmlType,
                  HtmlPage(QStringLiteral("404"), QStringLiteral("<h1>Страница не найдена</h1>")));
        break;
    case TFeedFault::ServerError:
        Answer.Status = 500;
        Answer.Bytes =
            Reply(Socket, 500, HtmlType,
                  HtmlPage(QStringLiteral("500"), QStringLiteral("<h1>Ошибка сервера</h1>")));
        break;
    case TFeedFault::Unauthorized:
        Answer.Status = 401;
        // Served as a careless site would: not even well-formed.
        Answer.Bytes = Reply(Socket, 401, HtmlType,
                             "<html><head><title>401</title></head><body><p>Вход не выполнен<br>"
                             "Авторизуйтесь на сайте</body></html>\n",
                             "WWW-Authenticate: Basic realm=\"Tarvolink\"\r\n");
        break;
    case TFeedFault::HtmlPage:
        Answer.Bytes =
            Reply(Socket, 200, HtmlType,
                  "<html><head><title>Tarvolink</title></head><body><p>Сайт на обслуживании<br>"
                  "Зайдите позже</body></html>\n");
        break;
    case TFeedFault::Truncated: {
        // Written by hand because Reply would announce the length it really sends. A body of 1001
        // bytes is announced as 1001, but 500 are sent before the close, and Bytes counts those
        // 500.
        const QByteArray Body = FFeed.Rss();
        const QByteArray Head = "HTTP/1.1 200 OK\r\nContent-Type: " + RssType +
                                "\r\nContent-Length: " + QByteArray::number(Body.size()) +
                                "\r\nConnection: close\r\n\r\n";
        Socket->write(Head);
        Socket->write(Body.left(Body.size() / 2));
        Socket->disconnectFromHost();
        Answer.Bytes = Head.size() + Body.size() / 2;
        break;
    }
    case TFeedFault::Slow: {
        constexpr int Pieces = 10;
        const QByteArray Body = FFeed.Rss();
        // The + 1 rounds the piece up, so ten pieces are enough and a tiny feed does not give a
        // piece of 0 bytes, which would never finish. A body of 1000 bytes goes out as nine pieces
        // of 101 and one of 91; with FSlowMs at 3000 they are 300 ms apart.
        Answer.Bytes = Trickle(Socket, Body, Body.size() / Pieces + 1, FSlowMs / Pieces);
        break;
    }
    case TFeedFault::Trickle:
        Answer.Bytes = Trickle(Socket, FFeed.Rss(), 1, FTrickleMs);
        break;
    case TFeedFault::Redirect:
        Answer.Status = 302;
        Answer.Bytes =
            Reply(Socket, 302, HtmlType, HtmlPage(QStringLiteral("302"), QStringLiteral("Moved")),
                  "Location: " + (Site() + MovedFeedPath).toLatin1() + "\r\n");
        break;
    case TFeedFault::Empty:
        Answer.Bytes = Reply(Socket, 200, RssType, {});
        break;
    case TFeedFault::TooBusy:
        Answer.Status = 429;
        Answer.Bytes =
            Reply(Socket, 429, HtmlType,
                  HtmlPage(QStringLiteral("429"), QStringLiteral("<h1>Зайдите позже</h1>")), Later);
        break;
    case TFeedFault::Unavailable:
        Answer.Status = 503;
        Answer.Bytes =
            Reply(Socket, 503, HtmlType,
                  HtmlPage(QStringLiteral("503"), QStringLiteral("<h1>Сайт на обслуживании</h1>")),
                  Later);
        break;
    }
    FFeedAnswers.append(Answer);
}

// If-Modified-Since is looked at only when there is no If-None-Match, even if none of its tags
// match. A request with neither header counts as changed and gets the whole feed.
bool TStandinServer::Unchanged(const TRequest &Request) const
{
    // With If-None-Match the entity tag alone decides; weak tags compare like strong ones.
    if (Request.Headers.contains("if-none-match")) {
        const QByteArray Current = FFeed.ETag();
        // The header may list several tags. W/"a", "b" is compared as "a" and then "b", quotes
        // included, and a lone * matches whatever the feed holds.
        for (QByteArray Tag : Request.Headers.value("if-none-match").split(',')) {
            Tag = Tag.trimmed();
            if (Tag.startsWith("W/"))
                Tag = Tag.mid(2);
            if (Tag == "*" || Tag == Current)
                return true;
        }
        return false;
    }
    if (Request.Headers.contains("if-modified-since")) {
        QDateTime Since = QLocale::c().toDateTime(
            QString::fromLatin1(Request.Headers.value("if-modified-since")), HttpDateFormat);
        // The parsed value is in local time since GMT was only literal text. This relabels it as
        // UTC without shifting the clock time. A date in another format is invalid and leads to a
        // full answer.
        Since.setTimeSpec(Qt::UTC);
        return Since.isValid() && FFeed.ChangedAt() <= Since;
    }
    return false;
}

qint64 TStandinServer::ServeCurrentFeed(QTcpSocket *Socket, const TRequest &Request, int &Status)
{
    // Sent with both the 200 and the 304, so the client can ask with them next time.
    const QByteArray Validators =
        "ETag: " + FFeed.ETag() + "\r\nLast-Modified: " + HttpDate(FFeed.ChangedAt()) + "\r\n";
    if (!Unchanged(Request)) {
        Status = 200;
        return Reply(Socket, 200, RssType, FFeed.Rss(), Validators);
    }
    // No body, and no length: a 304's length would be that of the feed it stands for.
    Status = 304;
    const QByteArray Head =
        "HTTP/1.1 304 Not Modified\r\n" + Validators + "Connection: close\r\n\r\n";
    Socket->write(Head);
    Socket->disconnectFromHost();
    return Head.size();
}

// Returns at once with the full size of head and body, though the body is still to be sent by the
// timer. The recorded Bytes is therefore the planned amount, even if the client leaves early.
qint64 TStandinServer::Trickle(QTcpSocket *Socket, const QByteArray &Body, qsizetype PieceSize,
                               int IntervalMs)
{
    const QByteArray Head = "HTTP/1.1 200 OK\r\nContent-Type: " + RssType +
                            "\r\nContent-Length: " + QByteArray::number(Body.size()) +
                            "\r\nConnection: close\r\n\r\n";
    Socket->write(Head);
    // The socket owns the timer, so the sending ends when the connection does. The first piece
    // goes out one interval after the head.
    auto *Timer = new QTimer(Socket);
    Timer->setInterval(IntervalMs);
    // The lambda's own copies are constant, so the position is kept behind a shared pointer. Body
    // is captured by value, which keeps this answer intact if the feed changes while it is being
    // sent.
    auto Sent = std::make_shared<qsizetype>(0);
    const QPointer<QTcpSocket> Guard(Socket);
    connect(Timer, &QTimer::timeout, Socket, [Guard, Timer, Body, PieceSize, Sent] {
        if (!Guard)
            return;
        // mid() stops at the end of the body, so the last piece may be short and Sent may pass the
        // size; hence the >= below.
        Guard->write(Body.mid(*Sent, PieceSize));
        *Sent += PieceSize;
        if (*Sent >= Body.size()) {
            Timer->stop();
            Guard->disconnectFromHost();
        }
    });
    Timer->start();
    return Head.size() + Body.size();
}

void TStandinServer::Control(QTcpSocket *Socket, const TRequest &Request)
{
    const QUrlQuery &Query = Request.Query;
    const auto Value = [&Query](const char *Key) {
        return Query.queryItemValue(QString::fromLatin1(Key), QUrl::FullyDecoded);
    };
    if (Request.Path == QStringLiteral("/control/fault")) {
        TFeedFault Fault = TFeedFault::None;
        // Checked before anything is stored, so an unknown or absent mode leaves the current fault
        // and its settings alone.
        if (!FaultFromName(Value("mode"), Fault)) {
            Reply(Socket, 400, TextType, "unknown mode\n");
            return;
        }
        FFault = Fault;
        // Settings not named in the request keep their values. The minimum of 10 keeps the
        // interval for ten pieces at 1 ms or more; text that is not a number reads as 0 and is
        // raised too.
        if (Query.hasQueryItem(QStringLiteral("slow-ms")))
            FSlowMs = qMax(10, Value("slow-ms").toInt());
        if (Query.hasQueryItem(QStringLiteral("trickle-ms")))
            FTrickleMs = qMax(1, Value("trickle-ms").toInt());
        if (Query.hasQueryItem(QStringLiteral("retry-after")))
            FRetryAfter = Value("retry-after").toLatin1();
        Reply(Socket, 200, JsonType, StateJson());
        return;
    }
    if (Request.Path == QStringLiteral("/control/add")) {
        TStandinProjectRequest Project;
        // Leaves the optional unset when the key is absent, so AddNew can tell "not given" from an
        // id of 0.
        const auto Id = [&](const char *Key, std::optional<int> &Target) {
            if (Query.hasQueryItem(QString::fromLatin1(Key)))
                Target = Value(Key).toInt();
        };
        Id("category", Project.CategoryId);
        Id("sub", Project.SubCategoryId);
        Project.Title = Value("title");
        Project.Link = Value("link");
        Project.Budget = Value("budget");
        // A long text (a description of megabytes) is the given one repeated.
        const int Repeat =
            Query.hasQueryItem(QStringLiteral("repeat")) ? qMax(1, Value("repeat").toInt()) : 1;
        Project.Text = Value("text").repeated(Repeat);
        Project.PubDate = Value("date");
        // One project by default. Zero, a negative number or text that is not a number adds
        // nothing and returns an empty array.
        const int Count = Query.hasQueryItem(QStringLiteral("n")) ? Value("n").toInt() : 1;
        QJsonArray Added;
        for (int I = 0; I < Count; ++I) {
            // The reply is built from what AddNew returns, not from the request, so it shows the
            // project as the feed holds it.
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
    QJsonArray Answers;
    for (const TFeedAnswer &Answer : FFeedAnswers) {
        Answers.append(QJsonObject{
            {QStringLiteral("ms"), Answer.Ms},
            {QStringLiteral("status"), Answer.Status},
            {QStringLiteral("bytes"), Answer.Bytes},
            {QStringLiteral("requestBytes"), Answer.RequestBytes},
            {QStringLiteral("ifNoneMatch"), QString::fromLatin1(Answer.IfNoneMatch)},
            {QStringLiteral("ifModifiedSince"), QString::fromLatin1(Answer.IfModifiedSince)}});
    }
    // The fault is given under the name that /control/fault accepts, so a client can save it and
    // set it again later.
    return QJsonDocument(
               QJsonObject{{QStringLiteral("port"), Port()},
                           {QStringLiteral("fault"), FaultName(FFault)},
                           {QStringLiteral("retryAfter"), QString::fromLatin1(FRetryAfter)},
                           {QStringLiteral("feedRequests"), FFeedRequests},
                           {QStringLiteral("etag"), QString::fromLatin1(FFeed.ETag())},
                           {QStringLiteral("lastModified"),
                            QString::fromLatin1(HttpDate(FFeed.ChangedAt()))},
                           {QStringLiteral("feedAnswers"), Answers},
                           {QStringLiteral("projects"), Projects}})
        .toJson(QJsonDocument::Compact);
}

// ExtraHeaders must be whole lines, each with its "\r\n". Body must already be encoded, since its
// size in bytes becomes the Content-Length.
qint64 TStandinServer::Reply(QTcpSocket *Socket, int Status, const QByteArray &ContentType,
                             const QByteArray &Body, const QByteArray &ExtraHeaders)
{
    const QByteArray Answer = "HTTP/1.1 " + QByteArray::number(Status) + ' ' +
                              ReasonPhrase(Status) + "\r\nContent-Type: " + ContentType +
                              "\r\nContent-Length: " + QByteArray::number(Body.size()) + "\r\n" +
                              ExtraHeaders + "Connection: close\r\n\r\n" + Body;
    Socket->write(Answer);
    // Closes only after the queued bytes are written, so the answer is not cut short.
    Socket->disconnectFromHost();
    return Answer.size();
}

// Escapes Title but inserts Body as markup, so callers pass project text through Escaped first.
// The single arg() call keeps a "%2" inside a title from being replaced by the body.
QByteArray TStandinServer::HtmlPage(const QString &Title, const QString &Body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                          "<title>%1</title></head><body>%2</body></html>\n")
        .arg(Escaped(Title), Body)
        .toUtf8();
}
