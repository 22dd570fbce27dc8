// Hostile answers of the exchange's server, met by the running program: each row starts the
// program against a local server with a sound feed, then lets the poll timer meet the
// hostile answer, and then a sound feed again. The program must stay bounded in disk and
// memory, write nothing outside its folder, report what it cannot read, and go on polling.

#include "tests/AppHarness.h"
#include "tests/support/HttpServer.h"
#include "tools/feedscan/ChildRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using TReply = THttpServer::TReply;
using TMakeReply = std::function<TReply()>;

Q_DECLARE_METATYPE(TMakeReply)

namespace {

constexpr qint64 SizeCap = 16 * 1024 * 1024;
constexpr qint64 MiB = 1024 * 1024;
// What the process may hold at once beyond its state before the hostile answers: far less
// than the bodies the program is sent.
constexpr qint64 MemoryBudgetMiB = 48;

const QByteArray FeedPath = "/rss/projects.rss";

QByteArray Fixture(const QString &Name)
{
    QFile File(QStringLiteral(TN_FIXTURES "/hostile/") + Name);
    if (!File.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(Name));
    }
    return File.readAll();
}

QStringList Listing(const QString &Path)
{
    return QDir(Path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

qint64 FolderBytes(const QString &Path)
{
    qint64 Bytes = 0;
    const QFileInfoList Files = QDir(Path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &File : Files) {
        Bytes += File.size();
    }
    return Bytes;
}

// The feed before anything hostile happens: one project of the watched category 5.
QByteArray FirstFeed()
{
    return FeedOf({{QStringLiteral("Первый"), QStringLiteral("https://x.example/1"),
                    QStringLiteral("Sat, 08 May 2010 12:00:00 +0400"), QStringLiteral("5")}});
}

TReply Big(const std::function<void(TReply &)> &Shape)
{
    TReply Reply = TReply::Ok(QByteArray(64 * MiB, 'x'));
    Shape(Reply);
    return Reply;
}

} // namespace

class TestHostileNetwork : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hostileAnswers_data();
    void hostileAnswers();
    void startsWithHostileFiles_data();
    void startsWithHostileFiles();
};

void TestHostileNetwork::hostileAnswers_data()
{
    QTest::addColumn<TMakeReply>("reply");
    // The answer cannot be read as a feed: each poll reports an error. Otherwise the
    // download fails, which polls pass over quietly.
    QTest::addColumn<bool>("reported");
    // Requests one poll makes.
    QTest::addColumn<int>("requests");
    // What the test server itself holds while it answers, beyond the body it was given.
    QTest::addColumn<int>("serverMiB");

    QTest::newRow("64 MiB body with its length")
        << TMakeReply([] { return Big([](TReply &) {}); }) << false << 1 << 0;
    // The server turns the whole body into chunks when it answers.
    QTest::newRow("64 MiB body in chunks") << TMakeReply([] {
        return Big([](TReply &R) {
            R.Chunked = true;
            R.PieceBytes = 256 * 1024;
            R.PieceDelayMs = 1;
        });
    }) << false << 1 << 64;
    QTest::newRow("64 MiB body until the connection closes")
        << TMakeReply([] { return Big([](TReply &R) { R.UntilClose = true; }); }) << false << 1
        << 0;
    QTest::newRow("gzip bomb: 128 MiB in a small body") << TMakeReply([] {
        TReply Reply = TReply::Ok(THttpServer::GzipEncode(QByteArray(128 * MiB, '\0')));
        Reply.AddHeader("Content-Encoding", "gzip");
        return Reply;
    }) << false << 1 << 0;
    QTest::newRow("redirect loop")
        << TMakeReply([] { return TReply::Redirect(FeedPath); }) << false << 11 << 0;
    QTest::newRow("HTML error page")
        << TMakeReply([] { return TReply::Ok(Fixture(QStringLiteral("html-error-page.html"))); })
        << true << 1 << 0;
    QTest::newRow("entity bomb") << TMakeReply([] {
        return TReply::Ok(Fixture(QStringLiteral("entity-bomb.xml")));
    }) << true << 1 << 0;
    QTest::newRow("NUL bytes") << TMakeReply([] {
        return TReply::Ok(Fixture(QStringLiteral("nul-bytes.xml")));
    }) << true << 1 << 0;
    QTest::newRow("empty body") << TMakeReply([] { return TReply::Ok(QByteArray()); }) << true << 1
                                << 0;
}

void TestHostileNetwork::hostileAnswers()
{
    QFETCH(TMakeReply, reply);
    QFETCH(bool, reported);
    QFETCH(int, requests);
    QFETCH(int, serverMiB);

    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath, TReply::Ok(FirstFeed()));

    // The program folder lies inside a folder of its own, so that a file written beside it
    // shows too.
    QTemporaryDir Root;
    QVERIFY(QDir(Root.path()).mkdir(QStringLiteral("tarvolink-notify")));
    const QString Folder = Root.filePath(QStringLiteral("tarvolink-notify"));
    TRecordingDialogs Dialogs;
    TRecordingUrls Urls;
    TRecordingSound Sound;
    TErrorRecorder Errors;
    TServices Services;
    Services.ProgramPath = Folder + QStringLiteral("/tarvolink-notify");
    Services.Dialogs = &Dialogs;
    Services.Urls = &Urls;
    Services.Sound = &Sound;
    Services.IsOnline = [] { return true; };
    Services.DownloadLimits.ReceiveTimeoutMs = 5000;
    {
        QFile Categories(Folder + QStringLiteral("/categories.txt"));
        QVERIFY(Categories.open(QIODevice::WriteOnly));
        Categories.write("Сайты=5\n");
        QFile Ini(Folder + QStringLiteral("/tarvolink-notify.INI"));
        QVERIFY(Ini.open(QIODevice::WriteOnly));
        Ini.write("[Main]\nSite=" + Server.Url(QString()).toString().toUtf8() +
                  "\n[Options]\ncategory_id_5=1\n");
    }
    const QStringList Files = Listing(Folder);

    auto Notifier = std::make_unique<TNotifier>(Services);
    QVERIFY(Notifier->Start());
    QCOMPARE(Notifier->Projects().Count(), 1);

    // The hostile answer, met by the poll timer itself.
    Server.Serve(FeedPath, reply());
    qint64 MostOnDisk = 0;
    QTimer Disk;
    QObject::connect(&Disk, &QTimer::timeout,
                     [&] { MostOnDisk = std::max(MostOnDisk, FolderBytes(Folder)); });
    Disk.start(1);
    const int Before = Server.Hits(FeedPath);
    const qint64 Resident = MemoryFigureKiB("VmRSS");
    QVERIFY(ResetMemoryPeak());
    Notifier->Update()->PollTimer.start(20);
    // Two polls have begun, so the first one has ended.
    QTRY_VERIFY_WITH_TIMEOUT(Server.Hits(FeedPath) >= Before + 2 * requests, 30000);
    const qint64 Growth = MemoryFigureKiB("VmHWM") - Resident;
    QCOMPARE(Notifier->Projects().Count(), 1);
    if (reported) {
        QVERIFY(!Errors.Reports.isEmpty());
        QVERIFY(!Errors.Reports.first().trimmed().isEmpty());
    } else {
        QCOMPARE(Errors.Reports, QStringList());
    }

    // A sound feed again: the polls go on and bring the new project.
    Server.Serve(FeedPath,
                 TReply::Ok(FeedOf(
                     {{QStringLiteral("Второй"), QStringLiteral("https://x.example/2"),
                       QStringLiteral("Sat, 08 May 2010 12:10:00 +0400"), QStringLiteral("5")}})));
    QTRY_COMPARE_WITH_TIMEOUT(Notifier->Projects().Count(), 2, 30000);
    QVERIFY(Notifier->Update()->PollTimer.isActive());
    Notifier->Update()->PollTimer.stop();
    QTRY_VERIFY(!Notifier->Update()->Updating());
    Disk.stop();

    QVERIFY2(Growth <= ScaledKiB((MemoryBudgetMiB + serverMiB) * 1024),
             qPrintable(QStringLiteral("held %1 MiB more at once").arg(Growth / 1024)));
    QVERIFY2(MostOnDisk <= SizeCap + MiB,
             qPrintable(QStringLiteral("%1 bytes on disk at once").arg(MostOnDisk)));
    // Only the program's own files, without the temporary feed file, and nothing beside the
    // folder.
    QCOMPARE(Listing(Folder), Files);
    QCOMPARE(Listing(Root.path()), QStringList{QStringLiteral("tarvolink-notify")});
    QCOMPARE(Urls.Opened, QList<QUrl>());
}

void TestHostileNetwork::startsWithHostileFiles_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("categories");
    QTest::addColumn<int>("count");
    // The poll interval in minutes that the settings give.
    QTest::addColumn<int>("refresh");

    const QByteArray Garbage = Fixture(QStringLiteral("settings-garbage.ini"));
    const QByteArray Invalid = Fixture(QStringLiteral("categories-invalid-bytes.txt"));
    QTest::newRow("settings with binary garbage") << Garbage << QByteArray("Сайты=5\n") << 1 << 7;
    QTest::newRow("category list with invalid bytes") << QByteArray() << Invalid << 5 << 1;
    QTest::newRow("both") << Garbage << Invalid << 5 << 7;
}

void TestHostileNetwork::startsWithHostileFiles()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, categories);
    QFETCH(int, count);
    QFETCH(int, refresh);

    THttpServer Server;
    QVERIFY(Server.Listen());
    Server.Serve(FeedPath, TReply::Ok(FirstFeed()));
    TProgramFolder Folder;
    Folder.WriteCategories(categories);
    // The exchange's address follows the garbage, in a section of the same name.
    Folder.Write(QStringLiteral("tarvolink-notify.INI"),
                 settings + "\n[Main]\nSite=" + Server.Url(QString()).toString().toUtf8() + "\n");

    bool Started = false;
    const auto Notifier = Folder.Start(&Started);
    QVERIFY(Started);
    QCOMPARE(Folder.Dialogs.Boxes.size(), 0);
    QCOMPARE(Notifier->Categories().Count(), count);
    QCOMPARE(Server.Hits(FeedPath), 1);
    QVERIFY(Notifier->Update()->PollTimer.isActive());
    QCOMPARE(Notifier->Update()->PollTimer.interval(), refresh * 60000);
}

QTEST_MAIN(TestHostileNetwork)
#include "tst_hostile_network.moc"
