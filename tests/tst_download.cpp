/*
 * Runs DownloadFeed() against an HTTP server inside the test process and checks the answer, the
 * files on disk and the request that arrived. A test describes a reply, well-behaved or broken,
 * registers it under a path with Serve(), and then downloads that path, through Downloaded() where
 * success alone matters or through DownloadFeed() where status, validators or the in-memory body
 * do. The _data functions fill the rows that the test of the same name reads with QFETCH. One
 * server lives for the whole run, while init() gives a fresh folder to each row, so a failed
 * download can be checked by finding that folder empty. RetryAfterMs() is tested without the
 * network, and AbortDownloads() while downloads are waiting.
 */
#include "base/Error.h"
#include "feed/Download.h"
#include "tests/support/HttpServer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <limits>
#include <memory>
#include <optional>

using TReply = THttpServer::TReply;

// The data tables carry these types as columns, and addColumn() and QFETCH reach a column's type
// through Qt's meta-type system.
Q_DECLARE_METATYPE(THttpServer::TReply)
Q_DECLARE_METATYPE(TValidators)
Q_DECLARE_METATYPE(TDownloadResult)

namespace {

// A file that cannot be opened gives the same empty array as an empty file. A test that has to
// tell the two apart must check for existence as well, as emptyBody() does.
QByteArray ReadAll(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// A missing fixture ends the whole run through qFatal(), so it can't pass for an empty body and
// let a test that expects a failure succeed for the wrong reason.
QByteArray Fixture(const QString &Name)
{
    QFile File(QStringLiteral(TN_FIXTURES "/") + Name);
    if (!File.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(Name));
    }
    return File.readAll();
}

// The fixed seed makes each call yield the same sequence, so a failure can be repeated and a
// shorter result is a prefix of a longer one. Bytes like these hardly shrink under gzip, which the
// rows that cut a compressed body at a given offset rely on.
QByteArray RandomBytes(qsizetype Size)
{
    QByteArray Data(Size, Qt::Uninitialized);
    QRandomGenerator Generator(20100508);
    for (char &Byte : Data) {
        Byte = static_cast<char>(Generator.bounded(256));
    }
    return Data;
}

// A download without validators, as the first poll makes it: true when the body is in FileName.
bool Downloaded(const QString &URL, const QString &FileName,
                const TDownloadLimits &Limits = TDownloadLimits())
{
    // NotModified and Failed both become false here, so a test that has to tell them apart calls
    // DownloadFeed() itself.
    return DownloadFeed(URL, FileName, TValidators(), Limits).Result == TDownloadResult::Downloaded;
}

// Shortens only the wait for data; the deadline, the size cap and the number of redirects keep
// their defaults.
TDownloadLimits ShortTimeout(int Ms)
{
    TDownloadLimits Limits;
    Limits.ReceiveTimeoutMs = Ms;
    return Limits;
}

// A reply whose body goes on the wire as Wire, in the content coding Coding.
THttpServer::TReply Encoded(const QByteArray &Coding, const QByteArray &Wire)
{
    // The header is added by hand and the reply's Gzip flag stays off, so Wire goes out as given.
    // That is what lets tests send damaged streams or label plain text as compressed.
    THttpServer::TReply Reply = THttpServer::TReply::Ok(Wire);
    Reply.AddHeader("Content-Encoding", Coding);
    return Reply;
}

const QByteArray FeedBody = QByteArrayLiteral("<?xml version=\"1.0\"?><rss><channel/></rss>\n");

// The double quotes belong to the entity tag itself and must come back with it in If-None-Match.
const QByteArray Tag = QByteArrayLiteral("\"v1\"");
// The same instant as Now in retryAfterValue(). It serves both as a Last-Modified value and as a
// Retry-After date.
const QByteArray Date = QByteArrayLiteral("Sat, 08 May 2010 12:00:00 GMT");

// Null means that the header is left out, whereas an empty value that is not null would be sent as
// a header without content. Reply is taken by value, so the caller's reply stays unchanged.
TReply WithValidators(TReply Reply, const QByteArray &ETag, const QByteArray &LastModified)
{
    if (!LastModified.isNull()) {
        Reply.AddHeader("Last-Modified", LastModified);
    }
    if (!ETag.isNull()) {
        Reply.AddHeader("ETag", ETag);
    }
    return Reply;
}

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase(), init() and the _data
// functions, which it calls around them. QVERIFY and QCOMPARE return from the function at the
// first failure, so whatever must be undone needs a scope guard or has to happen before the first
// check.
class TstDownload : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests, so its record of requests grows over the run. Tests look at the last
    // request, or compare hit counts with one taken earlier or on a path no other test asks for.
    THttpServer Server;
    // Replaced by init(). Dropping the old QTemporaryDir deletes its folder with all that a test
    // left there.
    std::unique_ptr<QTemporaryDir> Dir;

    QString Target(const QString &Name = QStringLiteral("feed.dat")) const
    {
        return Dir->filePath(Name);
    }
    // Hidden entries are included so that a leftover temporary file shows up even if its name
    // starts with a dot. QDir sorts by name unless told otherwise, so the lists tests compare with
    // must be in that order.
    QStringList FolderEntries() const
    {
        return QDir(Dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QString Url(const QByteArray &Path) const
    {
        return Server.Url(QString::fromLatin1(Path)).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The proxy test sets these itself; a proxy from the surroundings would
        // otherwise stand between the tests and their local server.
        for (const char *Name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            qunsetenv(Name);
        }
        QVERIFY(Server.Listen());
    }

    // Qt Test calls this before each row of a data-driven test, not just once per function, so a
    // file from one row can't satisfy the checks of the next.
    void init()
    {
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
    }

    void statuses_data()
    {
        QTest::addColumn<TReply>("Reply");
        QTest::addColumn<bool>("Accepted");
        QTest::newRow("200") << TReply::WithStatus(200, "body of 200") << true;
        // Of the statuses in this table, 200 and 401 are the two whose body is stored. The others
        // are refused even when they belong to the 2xx class, as 204 and 206 do.
        QTest::newRow("401 counts like 200") << TReply::WithStatus(401, "body of 401") << true;
        QTest::newRow("404") << TReply::WithStatus(404, "not here") << false;
        QTest::newRow("500") << TReply::WithStatus(500, "failed") << false;
        QTest::newRow("403") << TReply::WithStatus(403, "forbidden") << false;
        QTest::newRow("503") << TReply::WithStatus(503, "later") << false;
        QTest::newRow("204") << TReply::WithStatus(204) << false;
        QTest::newRow("206") << TReply::WithStatus(206, "part") << false;
        // With no Location there is nowhere to go, so the 302 is judged as the final answer and
        // its body is refused.
        QTest::newRow("302 without Location") << TReply::WithStatus(302, "moved") << false;
    }
    void statuses()
    {
        QFETCH(TReply, Reply);
        QFETCH(bool, Accepted);
        Server.Serve("/status", Reply);

        QCOMPARE(Downloaded(Url("/status"), Target()), Accepted);
        if (Accepted) {
            QCOMPARE(ReadAll(Target()), Reply.Body);
        } else {
            // An empty list also rules out an empty target and a temporary file, not just a stored
            // body.
            QCOMPARE(FolderEntries(), QStringList());
        }
    }

    // Writing straight into the target would destroy the earlier feed before the status is judged,
    // so the old content has to survive a refused answer.
    void refusedStatusLeavesExistingFileAlone()
    {
        QFile Old(Target());
        QVERIFY(Old.open(QIODevice::WriteOnly));
        Old.write("earlier feed");
        Old.close();
        Server.Serve("/missing", TReply::WithStatus(404, "not here"));

        QVERIFY(!Downloaded(Url("/missing"), Target()));
        QCOMPARE(ReadAll(Target()), QByteArray("earlier feed"));
    }

    void acceptedStatusReplacesExistingFile()
    {
        QFile Old(Target());
        QVERIFY(Old.open(QIODevice::WriteOnly));
        // The old content is longer than the new on purpose: if the target were overwritten in
        // place without being cut, the tail of the old feed would remain after "new".
        Old.write("an earlier and much longer feed than the new one");
        Old.close();
        Server.Serve("/feed", TReply::Ok("new"));

        QVERIFY(Downloaded(Url("/feed"), Target()));
        QCOMPARE(ReadAll(Target()), QByteArray("new"));
    }

    void requestAsksForAFreshCopy()
    {
        Server.Serve("/rss/projects.rss", TReply::Ok(FeedBody));
        // The reply is registered without the query and asked for with one: the server finds it by
        // its path, while the recorded Target shows that the query was sent along.
        QVERIFY(Downloaded(Url("/rss/projects.rss?x=1"), Target()));

        const THttpServer::TRequest &Request = Server.Requests().last();
        QCOMPARE(Request.Method, QByteArray("GET"));
        QCOMPARE(Request.Target, QByteArray("/rss/projects.rss?x=1"));
        QCOMPARE(Request.Header("User-Agent"),
                 QByteArray("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)"));
        QCOMPARE(Request.Header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(Request.Header("Pragma"), QByteArray("no-cache"));
        // Other codings may be offered beside gzip, so this looks for a part of the value. On
        // failure the message shows the header that was sent.
        QVERIFY2(Request.Header("Accept-Encoding").contains("gzip"),
                 Request.Header("Accept-Encoding").constData());
    }

    void conditionalRequest()
    {
        Server.Serve("/conditional", WithValidators(TReply::Ok(FeedBody), Tag, Date));
        const TDownloadAnswer First = DownloadFeed(Url("/conditional"), Target(), TValidators());
        QCOMPARE(First.Result, TDownloadResult::Downloaded);
        QCOMPARE(First.Status, 200);
        QCOMPARE(First.Validators.ETag, Tag);
        QCOMPARE(First.Validators.LastModified, Date);
        // Looking into Headers tells an absent header from an empty one, which Header() would not.
        // The names are given in lower case here, unlike those passed to Header().
        QVERIFY(!Server.Requests().last().Headers.contains("if-none-match"));
        QVERIFY(!Server.Requests().last().Headers.contains("if-modified-since"));

        // Asked again with what the answer said, the unchanged feed comes back as a 304, and
        // the file of the first answer stays as it was.
        Server.Serve("/conditional", WithValidators(TReply::WithStatus(304), Tag, Date));
        // First.Validators goes in unchanged, as a caller would do between two polls, with the
        // same target file.
        const TDownloadAnswer Second =
            DownloadFeed(Url("/conditional"), Target(), First.Validators);
        QCOMPARE(Second.Result, TDownloadResult::NotModified);
        QCOMPARE(Second.Status, 304);
        const THttpServer::TRequest &Request = Server.Requests().last();
        QCOMPARE(Request.Header("If-None-Match"), Tag);
        QCOMPARE(Request.Header("If-Modified-Since"), Date);
        // Still a request for the server itself, not for a cache.
        QCOMPARE(Request.Header("Cache-Control"), QByteArray("no-cache"));
        QCOMPARE(Request.Header("Pragma"), QByteArray("no-cache"));
        QCOMPARE(Request.Header("User-Agent"),
                 QByteArray("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)"));
        // The 304 brought no body, so this is still what the first download wrote. The list after
        // it shows that no second file was begun and left behind.
        QCOMPARE(ReadAll(Target()), FeedBody);
        QCOMPARE(FolderEntries(), QStringList{QStringLiteral("feed.dat")});
    }

    // A 304 counts as NotModified if the request really carried a validator and the reply has no
    // body of its own. The rows vary one of these two conditions at a time.
    void notModified_data()
    {
        QTest::addColumn<TReply>("Reply");
        QTest::addColumn<TValidators>("Validators");
        QTest::addColumn<TDownloadResult>("Result");
        const TReply NotModified = TReply::WithStatus(304);
        QTest::newRow("to an entity tag")
            << NotModified << TValidators{Tag, QByteArray()} << TDownloadResult::NotModified;
        QTest::newRow("to a date")
            << NotModified << TValidators{QByteArray(), Date} << TDownloadResult::NotModified;
        // Sent without a length and ended by closing the connection. A 304 has no body by
        // definition, so the missing length must not count as a broken transfer.
        TReply NoLength = NotModified;
        NoLength.UntilClose = true;
        QTest::newRow("without a length")
            << NoLength << TValidators{Tag, Date} << TDownloadResult::NotModified;
        // The path /not-modified is served by notModified() itself. The question asked with the
        // validators still stands after the redirect, so the 304 found there is a proper answer.
        QTest::newRow("at the end of a redirect")
            << TReply::Redirect("/not-modified") << TValidators{Tag, Date}
            << TDownloadResult::NotModified;
        // A 304 is only an answer to the question whether the feed changed.
        QTest::newRow("to a request without validators")
            << NotModified << TValidators() << TDownloadResult::Failed;
        // The tag is 102402 bytes long, far above the 1 KiB limit that
        // validatorsOfTheAnswer_data() pins down, and there is no date beside it. Nothing
        // conditional is sent, so the 304 answers a question nobody asked.
        QTest::newRow("to validators unfit to send")
            << NotModified << TValidators{'"' + QByteArray(100 * 1024, 'a') + '"', QByteArray()}
            << TDownloadResult::Failed;
        QTest::newRow("with a body") << TReply::WithStatus(304, FeedBody) << TValidators{Tag, Date}
                                     << TDownloadResult::Failed;
        TReply Chunked = TReply::WithStatus(304, FeedBody);
        Chunked.Chunked = true;
        QTest::newRow("with a chunked body")
            << Chunked << TValidators{Tag, Date} << TDownloadResult::Failed;
        // Without a length a 304 ends with its headers, so what follows belongs to no answer:
        // it is never read, and the answer is the 304 it says.
        TReply UntilClose = TReply::WithStatus(304, FeedBody);
        UntilClose.UntilClose = true;
        QTest::newRow("with bytes after it until the connection closes")
            << UntilClose << TValidators{Tag, Date} << TDownloadResult::NotModified;
    }
    void notModified()
    {
        QFETCH(TReply, Reply);
        QFETCH(TValidators, Validators);
        QFETCH(TDownloadResult, Result);
        Server.Serve("/not-modified", TReply::WithStatus(304));
        Server.Serve("/answer", Reply);
        // The earlier feed is there in each row, since neither a 304 nor a failure may touch it.
        QFile Old(Target());
        QVERIFY(Old.open(QIODevice::WriteOnly));
        Old.write("earlier feed");
        Old.close();

        QCOMPARE(DownloadFeed(Url("/answer"), Target(), Validators).Result, Result);
        QCOMPARE(ReadAll(Target()), QByteArray("earlier feed"));
        QCOMPARE(FolderEntries(), QStringList{QStringLiteral("feed.dat")});
    }

    // What the server sends goes back into the next request only when it is fit to: short,
    // and without control characters that could end the header line early.
    void validatorsOfTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("ETag");
        QTest::addColumn<QByteArray>("LastModified");
        QTest::addColumn<TValidators>("Kept");
        QTest::newRow("both") << Tag << Date << TValidators{Tag, Date};
        QTest::newRow("none") << QByteArray() << QByteArray() << TValidators();
        QTest::newRow("weak tag") << QByteArray("W/\"v1\"") << QByteArray()
                                  << TValidators{"W/\"v1\"", QByteArray()};
        // 1022 letters and two quotes make exactly 1024 bytes, the longest tag that is kept. The
        // next row has 1025 bytes and loses its tag but keeps its date: the two validators are
        // judged separately.
        const QByteArray KiB = '"' + QByteArray(1022, 'a') + '"';
        QTest::newRow("tag of 1 KiB") << KiB << Date << TValidators{KiB, Date};
        QTest::newRow("tag one byte longer")
            << '"' + QByteArray(1023, 'a') + '"' << Date << TValidators{QByteArray(), Date};
        QTest::newRow("tag of 50 KiB")
            << '"' + QByteArray(50 * 1024, 'a') + '"' << Date << TValidators{QByteArray(), Date};
        // Headers beyond its limit make the network layer drop every header of the answer.
        QTest::newRow("tag of 100 KiB")
            << '"' + QByteArray(100 * 1024, 'a') + '"' << Date << TValidators();
        QTest::newRow("tag with CR")
            << QByteArray("\"a\rb\"") << Date << TValidators{QByteArray(), Date};
        QTest::newRow("tag with a tab")
            << QByteArray("\"a\tb\"") << Date << TValidators{QByteArray(), Date};
        // DEL, 0x7f, lies above the printable characters, so a check for codes below the blank
        // alone would let it through. The escaped quote after it also ends the hex escape; a hex
        // digit in that place would be read as part of it.
        QTest::newRow("tag with DEL")
            << QByteArray("\"a\x7f\"") << Date << TValidators{QByteArray(), Date};
        // The length of 17 is needed because the text contains a NUL byte: without it the array
        // would end after "May", and the row would test a short but harmless date.
        QTest::newRow("date with a NUL byte")
            << Tag << QByteArray("Sat, 08 May\0 2010", 17) << TValidators{Tag, QByteArray()};
        // Line ends in a header's value: the server's header ends there, and what follows
        // must not turn into a header of the next request.
        QTest::newRow("tag with CR/LF")
            << QByteArray("\"a\r\nX-Injected: 1\"") << Date << TValidators{"\"a", Date};
        // A folded value comes joined into one line.
        QTest::newRow("tag folded onto a second line")
            << QByteArray("\"a\"\r\n X-Injected: 1") << Date
            << TValidators{"\"a\" X-Injected: 1", Date};
    }
    void validatorsOfTheAnswer()
    {
        QFETCH(QByteArray, ETag);
        QFETCH(QByteArray, LastModified);
        QFETCH(TValidators, Kept);
        // In the table an empty value stands for no header at all. WithValidators() recognises
        // that by null, so empty values are turned into null ones first.
        Server.Serve("/validators",
                     WithValidators(TReply::Ok(FeedBody), ETag.isEmpty() ? QByteArray() : ETag,
                                    LastModified.isEmpty() ? QByteArray() : LastModified));

        const TDownloadAnswer Answer = DownloadFeed(Url("/validators"), Target(), TValidators());
        QCOMPARE(Answer.Result, TDownloadResult::Downloaded);
        QCOMPARE(Answer.Validators.ETag, Kept.ETag);
        QCOMPARE(Answer.Validators.LastModified, Kept.LastModified);

        // Sent back, they make no header of their own.
        QVERIFY(DownloadFeed(Url("/validators"), Target(), Answer.Validators).Result ==
                TDownloadResult::Downloaded);
        const THttpServer::TRequest &Request = Server.Requests().last();
        QVERIFY(!Request.Headers.contains("x-injected"));
        // Header() gives an empty value for a header that was not sent, which matches the empty
        // Kept value of a validator that was dropped.
        QCOMPARE(Request.Header("If-None-Match"), Kept.ETag);
        QCOMPARE(Request.Header("If-Modified-Since"), Kept.LastModified);
    }

    // The header is reported for 429 and 503, where it says when to come back. The rows for 500
    // and 200 send it too and expect it to be ignored.
    void retryAfterOfTheAnswer_data()
    {
        QTest::addColumn<TReply>("Reply");
        QTest::addColumn<int>("Status");
        QTest::addColumn<QByteArray>("RetryAfter");
        TReply Busy = TReply::WithStatus(429, "later");
        Busy.AddHeader("Retry-After", "120");
        QTest::newRow("429") << Busy << 429 << QByteArray("120");
        TReply Unavailable = TReply::WithStatus(503, "later");
        // The value is passed on as the server wrote it, number or date; turning it into
        // milliseconds is left to RetryAfterMs().
        Unavailable.AddHeader("Retry-After", Date);
        QTest::newRow("503") << Unavailable << 503 << Date;
        QTest::newRow("503 without it") << TReply::WithStatus(503, "later") << 503 << QByteArray();
        TReply Failed = TReply::WithStatus(500, "failed");
        Failed.AddHeader("Retry-After", "120");
        QTest::newRow("500") << Failed << 500 << QByteArray();
        TReply Fine = TReply::Ok(FeedBody);
        Fine.AddHeader("Retry-After", "120");
        QTest::newRow("200") << Fine << 200 << QByteArray();
    }
    void retryAfterOfTheAnswer()
    {
        QFETCH(TReply, Reply);
        QFETCH(int, Status);
        QFETCH(QByteArray, RetryAfter);
        Server.Serve("/busy", Reply);

        const TDownloadAnswer Answer = DownloadFeed(Url("/busy"), Target(), TValidators());
        // The body of the row with status 200 is stored as usual; a Retry-After header does not
        // turn a good answer into a failure.
        QCOMPARE(Answer.Result,
                 Status == 200 ? TDownloadResult::Downloaded : TDownloadResult::Failed);
        QCOMPARE(Answer.Status, Status);
        QCOMPARE(Answer.RetryAfter, RetryAfter);
    }

    void retryAfterValue_data()
    {
        QTest::addColumn<QByteArray>("Value");
        // Milliseconds to wait; -1 for none.
        QTest::addColumn<qint64>("Wait");
        QTest::newRow("seconds") << QByteArray("120") << qint64(120000);
        QTest::newRow("seconds between blanks") << QByteArray(" 120 ") << qint64(120000);
        QTest::newRow("one second") << QByteArray("1") << qint64(1000);
        // A wait of nothing is reported as no wait at all, just as for a date that equals the
        // present or has passed.
        QTest::newRow("zero") << QByteArray("0") << qint64(-1);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
        QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
        // 99999999999 seconds times 1000 still fits into 64 bits, so the result is exact and not
        // yet the maximum.
        QTest::newRow("huge") << QByteArray("99999999999") << qint64(99999999999000);
        // Thirty nines exceed a 64-bit integer. The result stops at the maximum instead of
        // wrapping round to a small or negative wait, or being dropped as unreadable.
        QTest::newRow("beyond any number")
            << QByteArray(30, '9') << std::numeric_limits<qint64>::max();
        // 12:01:30 is 90 seconds after Now, hence 90000 ms.
        QTest::newRow("date ahead") << QByteArray("Sat, 08 May 2010 12:01:30 GMT") << qint64(90000);
        QTest::newRow("date now") << QByteArray("Sat, 08 May 2010 12:00:00 GMT") << qint64(-1);
        QTest::newRow("date past") << QByteArray("Sat, 08 May 2010 11:59:00 GMT") << qint64(-1);
        // HTTP also allows this form with a two-digit year, and 10 must be read as 2010: ten
        // seconds after Now. Read as 1910 it would lie in the past and give no wait.
        QTest::newRow("date in the older form")
            << QByteArray("Saturday, 08-May-10 12:00:10 GMT") << qint64(10000);
        // The form that C's asctime() writes: no zone, the year last, and a day below ten padded
        // with a second blank, which the parser must accept.
        QTest::newRow("date in the C form")
            << QByteArray("Sat May  8 12:00:20 2010") << qint64(20000);
        QTest::newRow("not a date") << QByteArray("Mon, 99 Foo") << qint64(-1);
        QTest::newRow("day out of range")
            << QByteArray("Sat, 32 May 2010 12:00:00 GMT") << qint64(-1);
        QTest::newRow("unknown month") << QByteArray("Sat, 08 Foo 2010 12:01:00 GMT") << qint64(-1);
        // If the zone were skipped over, this would give a wait of 60000 ms. Taken at its word it
        // is 08:01 GMT, which has passed already.
        QTest::newRow("zone other than GMT")
            << QByteArray("Sat, 08 May 2010 12:01:00 +0400") << qint64(-1);
    }
    void retryAfterValue()
    {
        QFETCH(QByteArray, Value);
        QFETCH(qint64, Wait);
        // A fixed present makes the date rows independent of the clock of the machine. It equals
        // the time in the "date now" row to the second.
        const qint64 Now = QDateTime(QDate(2010, 5, 8), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        // An absent result becomes -1 to fit into the table's column, so a returned -1 would look
        // the same as none.
        QCOMPARE(RetryAfterMs(Value, Now).value_or(-1), Wait);
    }

    void everyDownloadReachesTheServer()
    {
        // The reply allows caching for an hour, so any cache on the way could answer the second
        // download itself. The hit count shows that both went to the server.
        TReply Cacheable = TReply::Ok(FeedBody);
        Cacheable.AddHeader("Cache-Control", "max-age=3600");
        Cacheable.AddHeader("Last-Modified", "Sat, 08 May 2010 12:00:00 GMT");
        Server.Serve("/cacheable", Cacheable);
        const int Before = Server.Hits("/cacheable");

        QVERIFY(Downloaded(Url("/cacheable"), Target()));
        QVERIFY(Downloaded(Url("/cacheable"), Target()));
        QCOMPARE(Server.Hits("/cacheable"), Before + 2);
        // The first answer carried a Last-Modified date, but Downloaded() passes no validators,
        // and nothing below it may remember the date and add it unasked.
        QVERIFY(Server.Requests().last().Header("If-Modified-Since").isEmpty());
    }

    void bodyForms_data()
    {
        QTest::addColumn<TReply>("Reply");
        QTest::addColumn<QByteArray>("Expected");
        // Cyrillic text with CR/LF line ends: any conversion of the character set or of the line
        // ends on the way to disk would change the bytes and fail the comparison.
        const QByteArray Text = QByteArray("Категория: Дизайн\r\n").repeated(500);
        const QByteArray Binary = RandomBytes(70000);

        QTest::newRow("with length") << TReply::Ok(Text) << Text;
        TReply Chunked = TReply::Ok(Text);
        Chunked.Chunked = true;
        Chunked.PieceBytes = 1000;
        QTest::newRow("chunked") << Chunked << Text;
        TReply Gzip = TReply::Ok(Text);
        Gzip.Gzip = true;
        QTest::newRow("gzip") << Gzip << Text;
        TReply GzipChunked = Gzip;
        GzipChunked.Chunked = true;
        // Seven bytes are fewer than the ten of a gzip header, so the decoder gets even the header
        // in two parts and has to keep its state between pieces.
        GzipChunked.PieceBytes = 7;
        QTest::newRow("gzip, chunked") << GzipChunked << Text;
        TReply GzipUntilClose = Gzip;
        GzipUntilClose.UntilClose = true;
        QTest::newRow("gzip, until the connection closes") << GzipUntilClose << Text;
        TReply UntilClose = TReply::Ok(Binary);
        UntilClose.UntilClose = true;
        QTest::newRow("until the connection closes") << UntilClose << Binary;
        TReply Pieces = TReply::Ok(Binary);
        Pieces.PieceBytes = 4096;
        Pieces.PieceDelayMs = 5;
        QTest::newRow("in slow pieces") << Pieces << Binary;
        // The explicit length keeps the bytes after the first NUL, which is where a C string would
        // end.
        const QByteArray Zeros("a\0b\0\0c", 6);
        QTest::newRow("binary with zero bytes") << TReply::Ok(Zeros) << Zeros;

        // qCompress() puts a four-byte length of its own before the data. Without it a plain zlib
        // stream remains, which is what HTTP means by "deflate".
        const QByteArray Zlib = qCompress(Text).mid(4);
        QTest::newRow("deflate") << Encoded("deflate", Zlib) << Text;
        TReply DeflateBytewise = Encoded("deflate", Zlib);
        DeflateBytewise.PieceBytes = 1;
        DeflateBytewise.Chunked = true;
        QTest::newRow("deflate, byte by byte") << DeflateBytewise << Text;
        // Drops the two-byte zlib header and the four-byte checksum at the end, six bytes
        // together. Some servers send such raw data under the name "deflate", so it has to be
        // recognised as well.
        QTest::newRow("bare deflate") << Encoded("deflate", Zlib.mid(2, Zlib.size() - 6)) << Text;
        QTest::newRow("x-gzip") << Encoded("x-gzip", THttpServer::GzipEncode(Text)) << Text;
        // The gzip format allows several members in a row. A decoder that stopped at the end of
        // the first would lose Binary without noticing any error.
        QTest::newRow("gzip in two members")
            << Encoded("gzip", THttpServer::GzipEncode(Text) + THttpServer::GzipEncode(Binary))
            << Text + Binary;
        QTest::newRow("identity") << Encoded("identity", Text) << Text;
    }
    void bodyForms()
    {
        QFETCH(TReply, Reply);
        QFETCH(QByteArray, Expected);
        Server.Serve("/body", Reply);

        QVERIFY(Downloaded(Url("/body"), Target()));
        QCOMPARE(ReadAll(Target()), Expected);
        QCOMPARE(FolderEntries(), QStringList{QStringLiteral("feed.dat")});

        // Without a file name the same bytes stay in memory.
        const TDownloadAnswer InMemory = DownloadFeed(Url("/body"), QString(), TValidators());
        QCOMPARE(InMemory.Result, TDownloadResult::Downloaded);
        QCOMPARE(InMemory.Body, Expected);
        QCOMPARE(FolderEntries(), QStringList{QStringLiteral("feed.dat")});
    }

    void emptyBody_data()
    {
        QTest::addColumn<TReply>("Reply");
        QTest::newRow("length 0") << TReply::Ok(QByteArray());
        TReply Chunked = TReply::Ok(QByteArray());
        Chunked.Chunked = true;
        QTest::newRow("chunked") << Chunked;
        TReply Gzip = TReply::Ok(QByteArray());
        // Nothing compressed is still a stream with a header and a trailer, so bytes arrive on the
        // wire although the decoded body is empty.
        Gzip.Gzip = true;
        QTest::newRow("gzip") << Gzip;
        QTest::newRow("401") << TReply::WithStatus(401);
    }
    void emptyBody()
    {
        QFETCH(TReply, Reply);
        Server.Serve("/empty", Reply);

        QVERIFY(Downloaded(Url("/empty"), Target()));
        // ReadAll() can't tell an empty file from a missing one, so existence and size are checked
        // separately: an empty body is a successful download and must leave a file.
        QVERIFY(QFile::exists(Target()));
        QCOMPARE(QFileInfo(Target()).size(), 0);
    }

    void largeBody()
    {
        // These 10485760 bytes have to stay within the default MaxBodyBytes; lowering that cap
        // below them makes this test fail.
        const QByteArray Body = RandomBytes(10 * 1024 * 1024);
        Server.Serve("/large", TReply::Ok(Body));

        QVERIFY(Downloaded(Url("/large"), Target()));
        QCOMPARE(QFileInfo(Target()).size(), Body.size());
        QCOMPARE(QCryptographicHash::hash(ReadAll(Target()), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(Body, QCryptographicHash::Sha256));
    }

    void sizeCap_data()
    {
        QTest::addColumn<TReply>("Reply");
        QTest::addColumn<bool>("Accepted");
        // Taken from the default limits, so the rows move along when the cap is changed.
        const qint64 Cap = TDownloadLimits().MaxBodyBytes;
        const QByteArray AtCap(Cap, 'x');
        const QByteArray OverCap(Cap + 1, 'x');

        QTest::newRow("at the cap") << TReply::Ok(AtCap) << true;
        QTest::newRow("one byte over") << TReply::Ok(OverCap) << false;
        // A chunked body announces no total length, so the excess can be noticed only by counting
        // as the data arrives. The same goes for the row that ends with the connection.
        TReply Chunked = TReply::Ok(OverCap);
        Chunked.Chunked = true;
        Chunked.PieceBytes = 100000;
        QTest::newRow("over, chunked") << Chunked << false;
        TReply UntilClose = TReply::Ok(OverCap);
        UntilClose.UntilClose = true;
        QTest::newRow("over, until close") << UntilClose << false;
        // A run of one letter shrinks to a small fraction of the cap, so the bytes on the wire
        // stay far below it. The row fails only if the decoded size is counted.
        TReply Gzip = TReply::Ok(OverCap);
        Gzip.Gzip = true;
        QTest::newRow("over once inflated") << Gzip << false;
        TReply GzipAtCap = TReply::Ok(AtCap);
        GzipAtCap.Gzip = true;
        QTest::newRow("at the cap once inflated") << GzipAtCap << true;
    }
    void sizeCap()
    {
        QFETCH(TReply, Reply);
        QFETCH(bool, Accepted);
        Server.Serve("/capped", Reply);

        QCOMPARE(Downloaded(Url("/capped"), Target()), Accepted);
        if (Accepted) {
            // Body holds the uncompressed data even in the gzip row, since the server compresses
            // it while sending; its size is therefore that of the decoded file.
            QCOMPARE(QFileInfo(Target()).size(), Reply.Body.size());
        } else {
            QCOMPARE(FolderEntries(), QStringList());
        }
        // The cap holds for a body kept in memory too.
        const TDownloadAnswer InMemory = DownloadFeed(Url("/capped"), QString(), TValidators());
        QCOMPARE(InMemory.Result, Accepted ? TDownloadResult::Downloaded : TDownloadResult::Failed);
        // A refused body leaves nothing in the answer, not even the part that arrived before the
        // cap was passed.
        QCOMPARE(InMemory.Body.size(), Accepted ? Reply.Body.size() : 0);
    }

    void gzipBomb()
    {
        // 255 KiB that inflate to 256 MiB of zeros.
        TReply Bomb = TReply::Ok(Fixture(QStringLiteral("update_bomb_256mib.gz")));
        // The fixture is compressed already, so the header is set by hand; the Gzip flag would
        // compress it once more, and one decoding would yield just the small file.
        Bomb.AddHeader("Content-Encoding", "gzip");
        Server.Serve("/bomb", Bomb);

        QVERIFY(!Downloaded(Url("/bomb"), Target()));
        QCOMPARE(FolderEntries(), QStringList());
    }

    void brokenTransfer_data()
    {
        QTest::addColumn<TReply>("Reply");
        const QByteArray Body = RandomBytes(200000);

        TReply Closed = TReply::Ok(Body);
        // A quarter of the 200000 bytes, so the announced length is not reached when the
        // connection closes.
        Closed.CloseAfterBytes = 50000;
        QTest::newRow("closed mid-body") << Closed;
        TReply Reset = Closed;
        Reset.Reset = true;
        QTest::newRow("reset mid-body") << Reset;
        // A chunked body cut off after a whole chunk can pass for a whole one in the network
        // layer; a compressed one cannot, since its coding must end where its format says.
        TReply ClosedChunked = Closed;
        ClosedChunked.Chunked = true;
        ClosedChunked.Gzip = true;
        // The cut at 50000 bytes is a multiple of the chunk size, which makes it fall between two
        // chunks.
        ClosedChunked.PieceBytes = 10000;
        QTest::newRow("closed between gzip chunks") << ClosedChunked;
        TReply ResetGzip = TReply::Ok(Body);
        ResetGzip.Gzip = true;
        // Random bytes do not shrink, so the compressed stream is about 200000 bytes long and the
        // cut lands in its middle. With text the whole stream might be sent before the cut.
        ResetGzip.CloseAfterBytes = 100000;
        ResetGzip.Reset = true;
        QTest::newRow("reset mid-gzip") << ResetGzip;
        TReply ClosedGzip = ResetGzip;
        ClosedGzip.Reset = false;
        QTest::newRow("closed mid-gzip") << ClosedGzip;
        TReply ResetEarly = Reset;
        ResetEarly.CloseAfterBytes = 0;
        QTest::newRow("reset before the body") << ResetEarly;
        TReply Stalled = TReply::Ok(Body);
        // The connection stays open and silent here, so no error comes from the network and the
        // time-out is what has to end the wait.
        Stalled.StallAfterBytes = 50000;
        QTest::newRow("stalls mid-body") << Stalled;
        TReply StalledChunked = Stalled;
        StalledChunked.Chunked = true;
        QTest::newRow("stalls mid-chunk") << StalledChunked;
        TReply Silent = TReply::Ok(Body);
        Silent.HeadDelayMs = -1;
        QTest::newRow("never answers") << Silent;
    }
    void brokenTransfer()
    {
        QFETCH(TReply, Reply);
        Server.Serve("/broken", Reply);

        // The 300 ms keep the stalled and silent rows short. The rows that close or reset the
        // connection fail without waiting for them.
        QVERIFY(!Downloaded(Url("/broken"), Target(), ShortTimeout(300)));
        QCOMPARE(FolderEntries(), QStringList());
    }

    void undecodableBody_data()
    {
        QTest::addColumn<TReply>("Reply");
        const QByteArray Text = QByteArray("<item>Логотип</item>\n").repeated(2000);
        const QByteArray Gzip = THttpServer::GzipEncode(Text);

        // Ending the body by closing the connection makes the transfer itself look complete. Only
        // the decoder can tell that the gzip stream stops before its end.
        TReply Cut = Encoded("gzip", Gzip.left(Gzip.size() / 2));
        Cut.UntilClose = true;
        QTest::newRow("gzip cut short, until close") << Cut;
        QByteArray BadCrc = Gzip;
        // A gzip stream ends with a four-byte checksum and a four-byte length, so the eighth byte
        // from the end is the first of the checksum. Flipping one bit makes it wrong for certain,
        // while the data still decodes.
        BadCrc[BadCrc.size() - 8] = static_cast<char>(BadCrc[BadCrc.size() - 8] ^ 1);
        QTest::newRow("gzip with a wrong checksum") << Encoded("gzip", BadCrc);
        // What follows a complete member must be another member, as in the two-member row of
        // bodyForms_data(), so these bytes make the whole body invalid.
        QTest::newRow("gzip and then garbage") << Encoded("gzip", Gzip + "garbage");
        QTest::newRow("deflate and then garbage")
            << Encoded("deflate", qCompress(Text).mid(4) + "garbage");
        QTest::newRow("not gzip at all") << Encoded("gzip", Text);
        // Storing the bytes as they came would pass off encoded data as a feed, so a coding that
        // can't be undone fails the download.
        QTest::newRow("a coding we do not know") << Encoded("br", Text);
    }
    void undecodableBody()
    {
        QFETCH(TReply, Reply);
        Server.Serve("/undecodable", Reply);

        QVERIFY(!Downloaded(Url("/undecodable"), Target()));
        QCOMPARE(FolderEntries(), QStringList());
    }

    void timeoutBoundsEachWaitNotTheWhole()
    {
        // Ten pieces 100 ms apart take a second, three times the time-out.
        TReply Slow = TReply::Ok(RandomBytes(10000));
        Slow.PieceBytes = 1000;
        Slow.PieceDelayMs = 100;
        Server.Serve("/slow", Slow);

        QVERIFY(Downloaded(Url("/slow"), Target(), ShortTimeout(300)));
        QCOMPARE(ReadAll(Target()), Slow.Body);
    }

    // A server that trickles its answer keeps restarting the wait for data; the deadline
    // ends the download all the same, and nothing is kept of it.
    void deadlineBoundsTheWholeDownload_data()
    {
        QTest::addColumn<TReply>("Reply");
        QTest::addColumn<bool>("Accepted");
        // A byte every 20 ms: 200 s for the body, and never a wait of a second.
        TReply Trickle = TReply::Ok(RandomBytes(10000));
        Trickle.PieceBytes = 1;
        Trickle.PieceDelayMs = 20;
        QTest::newRow("a byte at a time") << Trickle << false;
        TReply Chunks = Trickle;
        Chunks.Chunked = true;
        QTest::newRow("a chunk of a byte at a time") << Chunks << false;
        TReply Gzip = Trickle;
        // This text shrinks greatly, but its compressed form must still take longer than the
        // deadline: at 20 ms a byte, 1500 ms are used up after 75 bytes.
        Gzip.Body = QByteArray("<item>Логотип</item>\n").repeated(2000);
        Gzip.Gzip = true;
        QTest::newRow("gzip, a byte at a time") << Gzip << false;
        TReply Late = TReply::Ok(RandomBytes(200));
        // 700 ms of silence stay within the time-out of 1000 ms, and the 200 bytes after it need
        // another 4 seconds. No single wait is too long, so the deadline of 1500 ms has to end
        // this one.
        Late.HeadDelayMs = 700;
        Late.PieceBytes = 1;
        Late.PieceDelayMs = 20;
        QTest::newRow("the head late, then a byte at a time") << Late << false;
        // The 43 bytes of FeedBody at 5 ms each take a little over 200 ms, well within the
        // deadline.
        TReply InTime = TReply::Ok(FeedBody);
        InTime.PieceBytes = 1;
        InTime.PieceDelayMs = 5;
        QTest::newRow("slow but done in time") << InTime << true;
    }
    void deadlineBoundsTheWholeDownload()
    {
        QFETCH(TReply, Reply);
        QFETCH(bool, Accepted);
        Server.Serve("/trickle", Reply);
        TDownloadLimits Limits;
        // Far longer than the 20 ms between bytes, so this limit can't be what ends the trickling
        // rows.
        Limits.ReceiveTimeoutMs = 1000;
        Limits.DeadlineMs = 1500;

        QElapsedTimer Clock;
        Clock.start();
        QCOMPARE(Downloaded(Url("/trickle"), Target(), Limits), Accepted);
        // Ended by the deadline, not by the end of the body minutes later.
        QVERIFY2(Clock.elapsed() < 20000, qPrintable(QString::number(Clock.elapsed())));
        if (Accepted) {
            // Compared with FeedBody and not with the row's own body, so a further accepted row
            // has to serve FeedBody too.
            QCOMPARE(ReadAll(Target()), FeedBody);
        } else {
            QCOMPARE(FolderEntries(), QStringList());
        }
    }

    void redirects_data()
    {
        QTest::addColumn<int>("Status");
        QTest::addColumn<int>("Hops");
        QTest::addColumn<bool>("Absolute");
        QTest::addColumn<bool>("Accepted");
        for (const int Status : {301, 302, 303, 307, 308}) {
            QTest::addRow("%d", Status) << Status << 1 << false << true;
        }
        QTest::newRow("absolute Location") << 302 << 1 << true << true;
        const int Max = TDownloadLimits().MaxRedirects;
        // With Max hops the last redirect allowed leads to the feed; the next row adds one and
        // must fail. Both follow the default limit when it changes.
        QTest::newRow("longest chain") << 302 << Max << false << true;
        QTest::newRow("one hop too many") << 302 << Max + 1 << false << false;
    }
    void redirects()
    {
        QFETCH(int, Status);
        QFETCH(int, Hops);
        QFETCH(bool, Absolute);
        QFETCH(bool, Accepted);
        // The row's tag is part of the path, so the chains of different rows never share an
        // address on the common server.
        const QByteArray Prefix = "/hop-" + QByteArray(QTest::currentDataTag()) + '-';
        for (int I = 0; I < Hops; ++I) {
            const QByteArray Next = Prefix + QByteArray::number(I + 1);
            TReply Hop = TReply::Redirect(Absolute ? Url(Next).toLatin1() : Next, Status);
            // This body must be dropped; the comparison with FeedBody would reveal it in the file,
            // alone or before the feed.
            Hop.Body = "a redirect's own body";
            Server.Serve(Prefix + QByteArray::number(I), Hop);
        }
        Server.Serve(Prefix + QByteArray::number(Hops), TReply::Ok(FeedBody));

        QCOMPARE(Downloaded(Url(Prefix + '0'), Target()), Accepted);
        if (Accepted) {
            QCOMPARE(ReadAll(Target()), FeedBody);
        } else {
            QCOMPARE(FolderEntries(), QStringList());
        }
    }

    // Each path answers correctly and leads to the other, so no failing status ever ends the
    // chain. The download has to give up by itself.
    void redirectLoopEnds()
    {
        Server.Serve("/ping", TReply::Redirect("/pong"));
        Server.Serve("/pong", TReply::Redirect("/ping"));

        QVERIFY(!Downloaded(Url("/ping"), Target()));
        QCOMPARE(FolderEntries(), QStringList());
    }

    // The status at the end of the chain decides, not the redirect that led there.
    void redirectToAFailure()
    {
        Server.Serve("/moved-away", TReply::Redirect("/gone"));
        Server.Serve("/gone", TReply::WithStatus(404, "gone"));

        QVERIFY(!Downloaded(Url("/moved-away"), Target()));
        QCOMPARE(FolderEntries(), QStringList());
    }

    void httpsRedirects()
    {
        const QSslCertificate Certificate(Fixture(QStringLiteral("update_tls_cert.pem")));
        const QSslKey Key(Fixture(QStringLiteral("update_tls_key.pem")), QSsl::Rsa);
        // The Qt constructors report unreadable data by a null object and not by an error, so this
        // separates a bad fixture from a failed handshake later on.
        QVERIFY(!Certificate.isNull());
        QVERIFY(!Key.isNull());
        QSslConfiguration Trusting = QSslConfiguration::defaultConfiguration();
        const QSslConfiguration Original = Trusting;
        // Trust is added to the process-wide default, which is how it reaches the connection that
        // DownloadFeed() opens: no configuration is passed to it.
        Trusting.addCaCertificate(Certificate);
        // Must come before the first https download. The guard below puts the old default back
        // even when a check returns early, so later tests don't inherit the added certificate.
        QSslConfiguration::setDefaultConfiguration(Trusting);
        const auto Restore =
            qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(Original); });

        THttpServer Secure;
        QVERIFY(Secure.ListenTls(Certificate, Key));
        Secure.Serve("/feed", TReply::Ok(FeedBody));
        Secure.Serve("/to-http", TReply::Redirect(Url("/plain").toLatin1()));
        Server.Serve("/plain", TReply::Ok("served over plain http"));
        Server.Serve("/to-https", TReply::Redirect(Secure.Url("/feed").toEncoded()));

        QVERIFY(Downloaded(Secure.Url("/feed").toString(), Target()));
        QCOMPARE(ReadAll(Target()), FeedBody);
        // Removed so that the next download can't pass on the strength of this file, and so that
        // the folder is empty for the last check.
        QFile::remove(Target());

        QVERIFY(Downloaded(Url("/to-https"), Target()));
        QCOMPARE(ReadAll(Target()), FeedBody);
        QFile::remove(Target());

        QVERIFY(!Downloaded(Secure.Url("/to-http").toString(), Target()));
        // A redirect from https down to http is refused before it is followed: the plain server
        // was never asked, rather than asked and its answer thrown away.
        QCOMPARE(Server.Hits("/plain"), 0);
        QCOMPARE(FolderEntries(), QStringList());
    }

    void missingFolderIsCreated()
    {
        Server.Serve("/feed", TReply::Ok(FeedBody));
        // None of the three folders exists, so the whole chain of parents has to be made, not just
        // the last one.
        const QString Nested = Dir->filePath(QStringLiteral("a/b/c/~.dat"));

        QVERIFY(Downloaded(Url("/feed"), Nested));
        QCOMPARE(ReadAll(Nested), FeedBody);
    }

    // A body that cannot be stored is a failed download like any other: false, no error, and
    // nothing left behind.
    void unwritableTarget_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<int>("Status");
        // Root ignores permissions: a path below a regular file cannot be made by anyone.
        QTest::newRow("folder is a file, 200") << "blocker/feed.dat" << 200;
        QTest::newRow("folder is a file, 401") << "blocker/feed.dat" << 401;
        // This status is refused in any case; the row shows that such a refusal leaves the
        // blocking file alone too.
        QTest::newRow("folder is a file, 404") << "blocker/feed.dat" << 404;
        // Here the parent folder is fine, but the name is taken by a folder, which a file can't
        // replace. The failure may therefore show up only when the finished body is put in place.
        QTest::newRow("target is a folder, 200") << "folder" << 200;
    }
    void unwritableTarget()
    {
        QFETCH(QString, Name);
        QFETCH(int, Status);
        QFile Blocker(Dir->filePath(QStringLiteral("blocker")));
        QVERIFY(Blocker.open(QIODevice::WriteOnly));
        Blocker.close();
        QVERIFY(QDir(Dir->path()).mkdir(QStringLiteral("folder")));
        Server.Serve("/unwritable", TReply::WithStatus(Status, FeedBody));

        QVERIFY(!Downloaded(Url("/unwritable"), Dir->filePath(Name)));
        // The two entries are in name order, as FolderEntries() lists them. A third one would be a
        // leftover of the failed write.
        QCOMPARE(FolderEntries(),
                 QStringList({QStringLiteral("blocker"), QStringLiteral("folder")}));
        QCOMPARE(QFileInfo(Dir->filePath(QStringLiteral("blocker"))).size(), 0);
        QCOMPARE(QDir(Dir->filePath(QStringLiteral("folder"))).isEmpty(), true);
    }

    void noServer()
    {
        const QString Address =
            QStringLiteral("http://127.0.0.1:%1/feed").arg(THttpServer::ClosedPort());
        QVERIFY(!Downloaded(Address, Target()));
        QCOMPARE(FolderEntries(), QStringList());
    }

    void badAddress_data()
    {
        QTest::addColumn<QString>("Address");
        QTest::newRow("empty") << QString();
        QTest::newRow("no scheme") << "127.0.0.1/feed";
        // Qt's network classes can open file and data addresses by themselves. Without a check of
        // the scheme, a local file or the text in the address could end up stored as a feed.
        QTest::newRow("file")
            << QUrl::fromLocalFile(QStringLiteral(TN_FIXTURES "/update_feed.xml")).toString();
        QTest::newRow("data") << "data:text/plain,hello";
        QTest::newRow("no host") << "http:///feed";
    }
    void badAddress()
    {
        QFETCH(QString, Address);
        QVERIFY(!Downloaded(Address, Target()));
        QCOMPARE(FolderEntries(), QStringList());
    }

    void systemProxy()
    {
        THttpServer Proxy;
        QVERIFY(Proxy.Listen());
        Proxy.Serve("/through-proxy", TReply::Ok(FeedBody));
        // Nothing listens on this port, so the download can succeed only if the request goes to
        // the proxy, which answers it in the server's place.
        const QString Address =
            QStringLiteral("http://127.0.0.1:%1/through-proxy").arg(THttpServer::ClosedPort());
        qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1/").arg(Proxy.Port()).toLatin1());
        // The variable holds for the whole process, and the proxy ends with this function. Left in
        // place, it would send later tests to a port that no longer answers.
        const auto Unset = qScopeGuard([] { qunsetenv("http_proxy"); });

        QVERIFY(Downloaded(Address, Target()));
        QCOMPARE(ReadAll(Target()), FeedBody);
        QCOMPARE(Proxy.Hits("/through-proxy"), 1);
    }

    void eventsRunWhileWaiting()
    {
        TReply Slow = TReply::Ok(RandomBytes(20000));
        // Ten pieces 30 ms apart keep the download waiting for some 300 ms, ample time for three
        // ticks of 10 ms.
        Slow.PieceBytes = 2000;
        Slow.PieceDelayMs = 30;
        Server.Serve("/slow", Slow);
        Server.Serve("/inner", TReply::Ok(FeedBody));

        int Ticks = 0;
        bool Inner = false;
        QTimer Ticker;
        Ticker.setInterval(10);
        QObject::connect(&Ticker, &QTimer::timeout, &Ticker, [&] {
            // Compared for equality so that the nested download starts once and not again on later
            // ticks.
            if (++Ticks == 3) {
                // A command started meanwhile runs nested inside the wait.
                Inner = Downloaded(Url("/inner"), Target(QStringLiteral("inner.dat")));
            }
        });
        Ticker.start();

        QVERIFY(Downloaded(Url("/slow"), Target()));
        QVERIFY(Ticks >= 3);
        QVERIFY(Inner);
        // Both bodies are compared in full, since two downloads that shared a buffer or a
        // temporary file could mix their data and still report success.
        QCOMPARE(ReadAll(Target()), Slow.Body);
        QCOMPARE(ReadAll(Target(QStringLiteral("inner.dat"))), FeedBody);
    }

    void quittingEndsTheWait()
    {
        TReply Stalled = TReply::Ok(RandomBytes(10000));
        Stalled.StallAfterBytes = 1000;
        Server.Serve("/stalled", Stalled);

        // Starts as true, so only a download that came back with a failure clears it; Returned
        // tells that it came back at all.
        bool Result = true;
        bool Returned = false;
        // Started from inside exec(), so the download waits nested in the main event loop, as it
        // would in a running program.
        QTimer::singleShot(0, this, [&] {
            Result = Downloaded(Url("/stalled"), Target());
            Returned = true;
        });
        // The exit comes 50 ms after the request arrived, when the download is surely waiting. The
        // connection has to end after its first use, because the server lives on and a later
        // request would otherwise make the program's event loop exit again.
        QObject::connect(
            &Server, &THttpServer::RequestReceived, this,
            [] { QTimer::singleShot(50, [] { QCoreApplication::exit(0); }); },
            Qt::SingleShotConnection);
        // exit() ends the nested wait as well, and exec() returns only after the handler that ran
        // the download has finished. Both flags are therefore final below.
        QCoreApplication::exec();

        QVERIFY(Returned);
        QVERIFY(!Result);
        QCOMPARE(FolderEntries(), QStringList());
    }

    void abortingEndsEveryDownload_data()
    {
        QTest::addColumn<bool>("Silent");
        QTest::addColumn<bool>("Nested");
        QTest::newRow("a server that never answers") << true << false;
        QTest::newRow("a body that stalls") << false << false;
        QTest::newRow("a download nested in another") << true << true;
    }

    // The program ends: the downloads that run end at once, whatever their time-outs, and
    // leave no file, neither the target nor the one being written.
    void abortingEndsEveryDownload()
    {
        QFETCH(bool, Silent);
        QFETCH(bool, Nested);
        TReply Silence = TReply::Ok(FeedBody);
        Silence.HeadDelayMs = -1;
        TReply Stalled = TReply::Ok(RandomBytes(10000));
        Stalled.StallAfterBytes = 1000;
        Server.Serve("/waiting", Silent ? Silence : Stalled);

        int Started = 0;
        // Stays empty if the nested download never ran, which a plain bool could not tell from a
        // failed one.
        std::optional<bool> Inner;
        QObject::connect(&Server, &THttpServer::RequestReceived, this, [&] {
            // In the nested row the first request starts the second download, and the request of
            // that one sets off the abort. In the other rows the first request does so at once.
            if (++Started == 1 && Nested) {
                // Put off to the event loop so that the inner download runs inside the wait of the
                // outer one and not inside the server's signal, which would keep the server from
                // going on with its reply.
                QTimer::singleShot(0, this, [&] {
                    Inner = Downloaded(Url("/waiting"), Target(QStringLiteral("inner.dat")));
                });
            } else {
                QTimer::singleShot(50, this, [] { AbortDownloads(); });
            }
        });
        // The longest wait there is: only the abort can end these downloads.
        const bool Outer = Downloaded(Url("/waiting"), Target());
        // The handler refers to local variables and the server outlives this function, so it has
        // to be disconnected before the first check that may return early.
        QObject::disconnect(&Server, &THttpServer::RequestReceived, this, nullptr);
        QVERIFY(!Outer);
        QCOMPARE(Inner, Nested ? std::optional<bool>(false) : std::nullopt);
        // Two requests in the nested row prove that both downloads were under way when the abort
        // came, so one call ended them both.
        QCOMPARE(Started, Nested ? 2 : 1);
        QCOMPARE(FolderEntries(), QStringList());
    }
};

// Creates a QCoreApplication, which the event loop and the network classes need, but no GUI, so
// the tests run without a display. The moc output is included below because the class with
// Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TstDownload)
#include "tst_download.moc"
