/*
 * Runs the feed update against a local HTTP server and checks what an update, a poll, an error, a
 * pause or a catch-up leaves behind. The update is built with substitute services: two clocks, a
 * random source, a connection state and a sound player that the test holds in its own fields,
 * while the download wraps the real DownloadFeed. Downloads and signals are appended to one event
 * list, so a test can compare their exact order. Time moves in two ways: Qt's timers run in real
 * time, whereas the clocks behind the pauses stand still until a test moves them. The fixture is
 * set up afresh before a test function or data row and taken down after it, but the server goes on
 * running and counting requests.
 */
#include "base/Error.h"
#include "feed/Download.h"
#include "feed/FeedUpdate.h"
#include "tests/support/HttpServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using TReply = THttpServer::TReply;

// Needed for the data-driven tests: QTest keeps column values as metatypes, so addColumn and
// QFETCH would not compile for a reply without this.
Q_DECLARE_METATYPE(THttpServer::TReply)

namespace {

// MakeUpdate has a parameter of the same name that hides this constant inside it.
const QByteArray FeedPath = "/rss/projects.rss";
// The catch-up delay of the tests: the program's lets the network settle, the tests' need not.
constexpr int CatchUpMs = 20;
// The quotes belong to the tag. It has to come back in If-None-Match byte for byte, so they are
// compared too.
const QByteArray FirstTag = "\"v1\"";
// Compared as text with If-Modified-Since: the date has to be sent back as it came, not parsed and
// written anew.
const QByteArray FirstDate = "Sat, 08 May 2010 08:41:00 GMT";

// Works on its own copy of the reply, so one answer can be tagged in several ways. An empty value
// adds no header at all, which differs from a header with an empty value.
TReply Tagged(TReply Reply, const QByteArray &ETag, const QByteArray &LastModified = QByteArray())
{
    if (!ETag.isEmpty()) {
        Reply.AddHeader("ETag", ETag);
    }
    if (!LastModified.isEmpty()) {
        Reply.AddHeader("Last-Modified", LastModified);
    }
    return Reply;
}

// A null RetryAfter leaves the header out, for the rows that test its absence. The test is isNull,
// not isEmpty, so an empty but non-null value would still be sent.
TReply RetryLater(int Status, const QByteArray &RetryAfter)
{
    TReply Reply = TReply::WithStatus(Status, "later");
    if (!RetryAfter.isNull()) {
        Reply.AddHeader("Retry-After", RetryAfter);
    }
    return Reply;
}

// The C locale keeps the day and month names English whatever the system's language, and GMT is
// quoted so that its letters are not taken as format codes. 90000 ms after nine o'clock on 8 May
// 2010 becomes "Sat, 08 May 2010 09:01:30 GMT". Milliseconds are lost, so the tests use offsets of
// whole seconds to compare pauses exactly.
QByteArray HttpDate(qint64 Ms)
{
    return QLocale::c()
        .toString(QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC),
                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

// A missing fixture ends the whole run. The function returns a value and is also called while data
// rows are built, so a QVERIFY, which returns nothing from its function, would not fit here.
QByteArray Fixture(const char *Name)
{
    QFile File(QStringLiteral(TN_FIXTURES "/") + QLatin1String(Name));
    if (!File.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", Name);
    }
    return File.readAll();
}

// Stands in for the real player and notes the file names in the order they were asked for. Nothing
// is played, so the sound file need not exist.
class TRecordingPlayer : public ISoundPlayer
{
public:
    void PlaySound(const QString &FileName) override { Played.append(FileName); }
    QStringList Played;
};

} // namespace

// One object runs the whole suite, so its fields outlive a single test. Whatever a test changes
// has to be put back in init or cleanup, or it leaks into the next one. Jitter and Filter are left
// out of that because no test changes them.
class TstFeedUpdate : public QObject
{
    Q_OBJECT

private:
    // Listens from initTestCase to the end of the run. Its hit counts are not reset between tests,
    // hence the tests note Hits first and compare with the difference.
    THttpServer Server;
    std::unique_ptr<QTemporaryDir> Folder;
    TProjectList Projects;
    TCategoryFilter Filter;
    TRecordingPlayer Sound;
    // Read anew whenever the update asks, so a test can go offline and online with the same update
    // object.
    bool Online = true;
    // Tells the two ways in apart: a poll asks for the connection once, the menu's update not at
    // all.
    int OnlineQueries = 0;
    // What the poll's timer looked like during each download.
    QList<bool> TimerActiveWhileFetching;
    // Runs inside each download, while it waits for the server.
    std::function<void()> WhileFetching;
    // How long a download waits for each piece of the answer.
    int ReceiveTimeoutMs = 2000;
    // Stands after Projects, Filter and Sound, which are handed to it, so it would be destroyed
    // before them. A test may also empty it during a download, so code that runs after one must
    // not take it for granted.
    std::unique_ptr<TFeedUpdate> Update;
    // The order of the downloads and the signals.
    QStringList Events;
    // The services' wall clock and monotonic clock, and what the random source gives and was
    // asked for.
    qint64 Clock = 0;
    // PausedUntil is given in this clock's time, not the wall clock's, with 0 for no pause.
    qint64 Steady = 0;
    // A fixed draw makes the random part of a resumed poll predictable: the expected catch-up
    // interval is what is left of the pause plus 12345 ms.
    qint64 Jitter = 12345;
    // Shows that the random source was asked once and for which range, which the fixed Jitter
    // alone could not.
    QList<qint64> RandomBounds;

    // Where the update downloads to when it is built by MakeUpdate. Tests use it to check that the
    // file is gone afterwards, whether the update succeeded or not.
    QString TempFile() const { return Folder->filePath(QStringLiteral("~.dat")); }

    // Replaces the current update, so signal spies and pointers must be taken after the call.
    // Folder must exist and the server must be listening by then, as the paths and the URL are
    // worked out here. The callbacks read the test's fields when they run, so later changes to
    // those fields take effect without building again.
    void MakeUpdate(const QByteArray &FeedPath = "/rss/projects.rss")
    {
        TFeedUpdate::TServices Services;
        Services.TempFolder = Folder->path();
        Services.SoundFile = NotifySound();
        Services.FeedUrl = Server.Url(QString::fromLatin1(FeedPath)).toString();
        Services.IsOnline = [this] {
            ++OnlineQueries;
            return Online;
        };
        // Notes the state before the transfer starts, then runs the real download. Once
        // DownloadFeed waits, WhileFetching may destroy the update, and this callback with it, so
        // nothing that follows the transfer may use Update or the captured pointer.
        Services.Download = [this](const QString &URL, const QString &FileName,
                                   const TValidators &Validators) {
            Events.append(QStringLiteral("download"));
            TimerActiveWhileFetching.append(Update->PollTimer.isActive());
            if (WhileFetching) {
                // A zero timer fires when an event loop next turns, and that happens inside
                // DownloadFeed, so the hook runs in mid-download. The timer gets its own copy of
                // the function, which lets a hook clear WhileFetching while it is running.
                QTimer::singleShot(0, this, WhileFetching);
            }
            TDownloadLimits Limits;
            Limits.ReceiveTimeoutMs = ReceiveTimeoutMs;
            return DownloadFeed(URL, FileName, Validators, Limits);
        };
        Services.Sound = &Sound;
        Services.Now = [this] { return Clock; };
        Services.Monotonic = [this] { return Steady; };
        Services.Random = [this](qint64 Bound) {
            RandomBounds.append(Bound);
            return Jitter;
        };
        Services.CatchUpDelayMs = CatchUpMs;
        Update = std::make_unique<TFeedUpdate>(Projects, Filter, Services);
        // Sender and receiver live in one thread, so the entry is appended during the emit itself
        // and its place in Events is the true order.
        connect(Update.get(), &TFeedUpdate::ShowProjects, this,
                [this] { Events.append(QStringLiteral("show")); });
        connect(Update.get(), &TFeedUpdate::DisplayProject, this,
                [this] { Events.append(QStringLiteral("display")); });
    }

    QString NotifySound() const { return Folder->filePath(QStringLiteral("notify.wav")); }

    // Time passes: both clocks go on.
    void Pass(qint64 Ms)
    {
        // Qt's timers do not notice this. After moving the clocks a test calls Poll or
        // CatchUpTimer itself, in place of the timer that would have fired in real time.
        Clock += Ms;
        Steady += Ms;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(Server.Listen());
        // Watched: "Дизайн" (7); not watched: "Сайты" (5).
        Filter.Keys = {QStringLiteral("category_id=7"), QStringLiteral("category_id=5")};
        // The index counts positions in Keys, so 0 is category 7. Reordering the keys would change
        // which category is watched.
        Filter.Watched = [](int Index) { return Index == 0; };
    }

    // Runs before a test function, and before each row of a data-driven one. The order matters at
    // both ends: MakeUpdate comes last because it reads Folder, and cleanup has already destroyed
    // the earlier update when its folder is replaced here.
    void init()
    {
        Folder = std::make_unique<QTemporaryDir>();
        QVERIFY(Folder->isValid());
        // The list belongs to the test object, not to the update, so projects read by the previous
        // test would otherwise count in this one.
        Projects.DeleteProjects(false);
        Sound.Played.clear();
        Online = true;
        OnlineQueries = 0;
        TimerActiveWhileFetching.clear();
        WhileFetching = nullptr;
        ReceiveTimeoutMs = 2000;
        Events.clear();
        // The same instant as the Now that the data functions work out for themselves. They run
        // before init, when Clock does not hold this time yet.
        Clock = QDateTime(QDate(2010, 5, 8), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
        // Seven days, far from the value of Clock and not zero, so a deadline worked out with the
        // wrong clock does not match by chance and a real one cannot be mistaken for the 0 that
        // means no pause.
        Steady = 7 * 86400000;
        RandomBounds.clear();
        // Tests replace the answer at this path, and the server keeps it, so the plain feed is put
        // back here.
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed.xml")));
        MakeUpdate();
    }

    // Runs after a failed test as well. The error report must be taken away here: the function
    // that openErrorReportHoldsBackFurtherOnes installs refers to local variables that are gone
    // once that test returns.
    void cleanup()
    {
        Update.reset();
        SetErrorReport(nullptr);
    }

    // The first poll starts the timer. The catch-up relies on this state too: with the timer off
    // it is dropped, as catchUpIsDropped checks.
    void timerIsOffUntilTheFirstPoll() { QVERIFY(!Update->PollTimer.isActive()); }

    // The program ends during a poll whose server never answers: the download ends at once
    // (only the stop can end it here), its temporary file goes, and nothing polls again.
    void stopEndsTheRunningDownloadAndThePolls()
    {
        TReply Silent = TReply::Ok(Fixture("update_feed.xml"));
        Silent.HeadDelayMs = -1;
        Server.Serve("/silent", Silent);
        // The address is fixed when the update is built, so another path needs a new object.
        MakeUpdate("/silent");
        ReceiveTimeoutMs = 300000;
        WhileFetching = [this] { Update->Stop(); };
        Update->PollTimer.setInterval(60000);

        Update->Poll();
        QVERIFY(!Update->Updating());
        QVERIFY(!Update->PollTimer.isActive());
        QVERIFY(!Update->CatchUp.isActive());
        // The pattern and the Hidden flag also catch a file whose name merely begins with that of
        // the temporary one.
        QCOMPARE(
            QDir(Folder->path()).entryList({QStringLiteral("~.dat*")}, QDir::Files | QDir::Hidden),
            QStringList());
        QCOMPARE(Projects.Count(), 0);

        // The server answers normally from here on, so if no second download appears, that is the
        // work of Stop and not of a silent server. Two polls and a menu update leave one download
        // and one display between them.
        WhileFetching = nullptr;
        Server.Serve("/silent", TReply::Ok(Fixture("update_feed.xml")));
        Update->UpdateAction();
        Update->Poll();
        QVERIFY(!Update->PollTimer.isActive());
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("display")}));
    }

    void updateAnnouncesNewProjects()
    {
        // Counted before the update, since earlier tests have asked for the same path.
        const int Hits = Server.Hits("/rss/projects.rss");
        Update->UpdateAction();

        QCOMPARE(Server.Hits("/rss/projects.rss"), Hits + 1);
        QCOMPARE(Projects.Count(), 2);
        QCOMPARE(Projects.At(0).Title, QStringLiteral("Логотип для кафе"));
        QCOMPARE(Sound.Played, QStringList{NotifySound()});
        // The menu's update: no connection test, no display refresh, the timer untouched.
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("show")}));
        QCOMPARE(OnlineQueries, 0);
        QVERIFY(!Update->PollTimer.isActive());
        QVERIFY(!QFile::exists(TempFile()));
        QVERIFY(!Update->Updating());
    }

    // The first update is set aside by clearing the records. Reading the same feed again then
    // gives a download and nothing more, while the next fixture raises the count from 2 to 3 and
    // puts its new project at index 0.
    void updateWithNothingNewStaysQuiet()
    {
        Update->UpdateAction();
        Sound.Played.clear();
        Events.clear();

        Update->UpdateAction();
        QCOMPARE(Projects.Count(), 2);
        QCOMPARE(Sound.Played, QStringList());
        QCOMPARE(Events, QStringList{QStringLiteral("download")});

        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_next.xml")));
        Update->UpdateAction();
        QCOMPARE(Projects.Count(), 3);
        QCOMPARE(Projects.At(0).Title, QStringLiteral("Визитка"));
        QCOMPARE(Sound.Played, QStringList{NotifySound()});
    }

    void heldAnnouncementComesOnceWhenTheHoldEnds()
    {
        // Both ways in are tried under the hold: the menu's update brings two projects and the
        // poll a third. They share one announcement later, not one each.
        Update->Hold.SetHeld(TAnnouncementHold::TSource::DoNotDisturb, true);
        Update->UpdateAction();
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_next.xml")));
        Update->Poll();

        // The reading goes on and the projects join the list; the announcement waits.
        QCOMPARE(Projects.Count(), 3);
        QCOMPARE(Sound.Played, QStringList());
        QCOMPARE(Events, (QStringList{"download", "download", "display"}));

        // Checked without running an event loop, so the announcement has to come from within
        // SetHeld.
        Update->Hold.SetHeld(TAnnouncementHold::TSource::DoNotDisturb, false);
        QCOMPARE(Sound.Played, QStringList{NotifySound()});
        QCOMPARE(Events, (QStringList{"download", "download", "display", "show"}));
    }

    void failedDownloadEndsQuietly_data()
    {
        QTest::addColumn<TReply>("Reply");
        QTest::newRow("404") << TReply::WithStatus(404, "not here");
        QTest::newRow("500") << TReply::WithStatus(500, "failed");
        TReply Broken = TReply::Ok(Fixture("update_feed.xml"));
        // The connection closes after 500 bytes of the body. The fixture must stay longer than
        // that, or the row would test a complete answer.
        Broken.CloseAfterBytes = 500;
        QTest::newRow("broken transfer") << Broken;
    }
    void failedDownloadEndsQuietly()
    {
        QFETCH(TReply, Reply);
        Server.Serve("/rss/projects.rss", Reply);
        // A temporary file left over from an earlier run goes too.
        QFile Stale(TempFile());
        QVERIFY(Stale.open(QIODevice::WriteOnly));
        Stale.write("stale");
        Stale.close();

        Update->UpdateAction();
        QCOMPARE(Projects.Count(), 0);
        // 0 means that no feed has been read. Had a failed download moved this mark, later updates
        // could take projects for old ones.
        QCOMPARE(Update->Reader().LastPublished(), 0.0);
        QCOMPARE(Sound.Played, QStringList());
        QCOMPARE(Events, QStringList{QStringLiteral("download")});
        QVERIFY(!QFile::exists(TempFile()));
    }

    void noServerEndsQuietly()
    {
        // The real download, as the program passes none of its own.
        TFeedUpdate::TServices Services;
        Services.TempFolder = Folder->path();
        // A port on which nothing listens, so the connection is refused and no answer has to be
        // waited for.
        Services.FeedUrl =
            QStringLiteral("http://127.0.0.1:%1/rss/projects.rss").arg(THttpServer::ClosedPort());
        Services.IsOnline = [] { return true; };
        Services.Sound = &Sound;
        TFeedUpdate Unreachable(Projects, Filter, Services);

        Unreachable.Poll();
        QCOMPARE(Projects.Count(), 0);
        QVERIFY(!QFile::exists(TempFile()));
        // A failed connection must not end the polling: the timer is running again although
        // nothing came.
        QVERIFY(Unreachable.PollTimer.isActive());
    }

    void temporaryFileInAFolderOfItsOwn_data()
    {
        QTest::addColumn<QString>("tempFolder");
        // True when the feed is expected to go through a file, false when it is to arrive in the
        // answer's body.
        QTest::addColumn<bool>("inFile");
        // The user's runtime folder for a read-only program folder, made when missing.
        QTest::newRow("missing folder made") << "run/tarvolink-notify" << true;
        // Without a folder for the file the feed is read all the same, in memory.
        QTest::newRow("folder cannot be made") << "file/tarvolink-notify" << false;
        // The third way to end up in memory: here no folder is named at all, whereas the row above
        // names one that lies beneath a plain file.
        QTest::newRow("no folder fit for it") << QString() << false;
    }
    void temporaryFileInAFolderOfItsOwn()
    {
        QFETCH(QString, tempFolder);
        QFETCH(bool, inFile);
        // A plain file called "file" makes it impossible to create a folder below that name. It is
        // made for the other rows too, so the final listing can expect exactly this one entry.
        QFile Blocker(Folder->filePath(QStringLiteral("file")));
        QVERIFY(Blocker.open(QIODevice::WriteOnly));
        Blocker.close();

        // An empty name has to stay empty. Passed through filePath it would turn into the test's
        // own folder, which is perfectly fit for the file.
        const QString TempFolder = tempFolder.isEmpty() ? QString() : Folder->filePath(tempFolder);
        const QString SoundFile = QStringLiteral("/usr/lib/tarvolink-notify/notify.wav");
        TFeedUpdate::TServices Services;
        Services.TempFolder = TempFolder;
        Services.SoundFile = SoundFile;
        Services.FeedUrl = Server.Url(QStringLiteral("/rss/projects.rss")).toString();
        Services.IsOnline = [] { return true; };
        QStringList Downloaded;
        // Looks at the file as soon as the download returns, because the update deletes it after
        // reading. A file name with no file behind it adds nothing to the list, so the comparison
        // below fails in that case.
        Services.Download = [&Downloaded](const QString &URL, const QString &FileName,
                                          const TValidators &Validators) {
            const TDownloadAnswer Answer = DownloadFeed(URL, FileName, Validators);
            if (FileName.isEmpty()) {
                Downloaded.append(QStringLiteral("%1 bytes in memory").arg(Answer.Body.size()));
            } else if (QFile::exists(FileName)) {
                Downloaded.append(FileName);
            }
            return Answer;
        };
        Services.Sound = &Sound;
        TFeedUpdate Own(Projects, Filter, Services);

        Own.UpdateAction();
        // The size of the whole fixture, so a feed cut short in memory does not pass.
        const QString Feed =
            QStringLiteral("%1 bytes in memory").arg(Fixture("update_feed.xml").size());
        QCOMPARE(Downloaded, QStringList{inFile ? TempFolder + QStringLiteral("/~.dat") : Feed});
        QCOMPARE(Projects.Count(), 2);
        QCOMPARE(Sound.Played, QStringList{SoundFile});
        if (inFile) {
            QVERIFY(!QFile::exists(TempFolder + QStringLiteral("/~.dat")));
        }
        // Neither the folder above nor the memory variant may leave a file behind, and the listing
        // after it covers hidden files under other names.
        QVERIFY(!QFile::exists(Folder->filePath(QStringLiteral("~.dat"))));
        QCOMPARE(QDir(Folder->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("file")});
        QVERIFY(!Own.Updating());
    }

    void readingErrorReachesTheCaller()
    {
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_broken.xml")));

        // The menu's update lets the exception out to its caller. By then the temporary file must
        // be deleted and the busy state ended, or the update further down would be ignored as one
        // already running.
        QVERIFY_THROWS_EXCEPTION(EError, Update->UpdateAction());
        QVERIFY(!QFile::exists(TempFile()));
        QCOMPARE(Sound.Played, QStringList());
        QVERIFY(!Update->Updating());

        // The next update works as before.
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed.xml")));
        Update->UpdateAction();
        QCOMPARE(Projects.Count(), 2);
    }

    void pollRunsTheUpdateThenTheDisplay()
    {
        // Sets the interval without starting the timer; Poll starts it. A minute is long enough
        // that no tick of its own falls into the test.
        Update->PollTimer.setInterval(60000);
        Update->Poll();

        QCOMPARE(OnlineQueries, 1);
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("show"),
                                      QStringLiteral("display")}));
        // The timer is off while the poll downloads, so a slow answer cannot be overtaken by the
        // next tick.
        QCOMPARE(TimerActiveWhileFetching, QList<bool>{false});
        QVERIFY(Update->PollTimer.isActive());
        QCOMPARE(Update->PollTimer.interval(), 60000);

        // Nothing new: still a display refresh, no announcement.
        Events.clear();
        Update->Poll();
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("display")}));
    }

    void offlinePollDoesNothingButRestartTheTimer()
    {
        Online = false;
        const int Hits = Server.Hits("/rss/projects.rss");
        Update->PollTimer.setInterval(60000);
        Update->Poll();

        QCOMPARE(OnlineQueries, 1);
        QCOMPARE(Server.Hits("/rss/projects.rss"), Hits);
        // Offline, even the display refresh is left out, unlike in a poll that reaches the server
        // and finds nothing new.
        QCOMPARE(Events, QStringList());
        QVERIFY(Update->PollTimer.isActive());
    }

    void nextPollCountsFromTheEndOfThisOne()
    {
        // A download of about 600 ms against an interval of one second: restarted at the
        // end, the timer has almost the whole second left when the poll returns.
        TReply Slow = TReply::Ok(Fixture("update_feed.xml"));
        Slow.PieceBytes = 200;
        // Spreads 600 ms over the pieces: a body of 1900 bytes makes 1900 / 200 + 1 = 10 pieces,
        // 60 ms apart. The division is in whole numbers, so from 120000 bytes on the delay would
        // be 0 and the download no longer slow.
        Slow.PieceDelayMs = 600 / static_cast<int>(Slow.Body.size() / 200 + 1);
        Server.Serve("/rss/projects.rss", Slow);
        Update->PollTimer.setInterval(1000);
        // Started by hand so that finding it off during the fetch proves that Poll stopped it, not
        // that it had yet to be started.
        Update->PollTimer.start();

        Update->Poll();
        QCOMPARE(TimerActiveWhileFetching, QList<bool>{false});
        QVERIFY(Update->PollTimer.isActive());
        // A timer restarted before the download would have about 400 ms left here. The bound of
        // 900 tells the two cases apart and still allows 100 ms of delay.
        QVERIFY2(Update->PollTimer.remainingTime() > 900,
                 qPrintable(QString::number(Update->PollTimer.remainingTime())));
    }

    void pollErrorRestartsTheTimerAndRethrows()
    {
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_broken.xml")));
        Update->PollTimer.setInterval(60000);

        // Called directly, Poll passes the error on, but restarts the timer first. The display
        // refresh is skipped, so Events ends with the download.
        QVERIFY_THROWS_EXCEPTION(EError, Update->Poll());
        QVERIFY(Update->PollTimer.isActive());
        QCOMPARE(Events, QStringList{QStringLiteral("download")});
        QVERIFY(!QFile::exists(TempFile()));
    }

    void timedPollsGoOnAfterErrors()
    {
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_broken.xml")));
        QSignalSpy Failed(Update.get(), &TFeedUpdate::PollFailed);
        // Here the timer makes the polls, and nobody could catch an exception thrown into the
        // event loop. Such errors arrive as PollFailed with their text.
        Update->PollTimer.setInterval(20);
        Update->PollTimer.start();

        // More than one failure is needed: the second and third show that the timer was started
        // again after an error.
        QTRY_VERIFY(Failed.count() >= 3);
        QVERIFY(!Failed.first().first().toString().isEmpty());
        QVERIFY(Update->PollTimer.isActive());

        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed.xml")));
        QTRY_COMPARE(Projects.Count(), 2);
    }

    void openErrorReportHoldsBackFurtherOnes()
    {
        // The report is modal: while it is open, the timer goes on polling and failing.
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_broken.xml")));
        QSignalSpy Failed(Update.get(), &TFeedUpdate::PollFailed);
        QStringList Shown;
        // The nested loop keeps this function from returning, as a modal dialog would, while timer
        // events go on. Failure 1 opens the report, failures 2 to 4 arrive while it is open and
        // are not shown, and the fourth closes it.
        SetErrorReport([&](const QString &Text) {
            Shown.append(Text);
            QEventLoop Modal;
            // Modal is the context object, so the connection ends with the loop. The spy was
            // connected earlier and has already counted the failure when this runs.
            QObject::connect(Update.get(), &TFeedUpdate::PollFailed, &Modal, [&] {
                if (Failed.count() >= 4) {
                    Modal.quit();
                }
            });
            Modal.exec();
        });
        // Connected before the report's own loop is, so on the fourth failure ReportError still
        // finds the report open and drops it; only then does the loop quit.
        connect(Update.get(), &TFeedUpdate::PollFailed, this, &ReportError);
        Update->PollTimer.setInterval(20);
        Update->PollTimer.start();

        QTRY_VERIFY(Failed.count() >= 4);
        QCOMPARE(Shown.size(), 1);
        // With the first report closed, the next failure opens a second one. The count is past 4
        // by then, so the failure after that closes it again.
        QTRY_VERIFY(Failed.count() >= 5);
        QTRY_COMPARE(Shown.size(), 2);
    }

    void menuUpdateWhileFetchingIsIgnored()
    {
        TReply Slow = TReply::Ok(Fixture("update_feed.xml"));
        // Small, delayed pieces keep the download waiting in its event loop, which gives the hook
        // time to run in the middle of it.
        Slow.PieceBytes = 500;
        Slow.PieceDelayMs = 50;
        Server.Serve("/rss/projects.rss", Slow);
        const int Hits = Server.Hits("/rss/projects.rss");
        bool WasUpdating = false;
        WhileFetching = [this, &WasUpdating] {
            // Cleared first, so that the nested update, were it to download after all, would not
            // start the hook again without end.
            WhileFetching = nullptr;
            WasUpdating = Update->Updating();
            Update->UpdateAction();
        };

        Update->UpdateAction();
        QVERIFY(WasUpdating);
        QCOMPARE(Server.Hits("/rss/projects.rss"), Hits + 1);
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("show")}));
        QCOMPARE(Projects.Count(), 2);
        QVERIFY(!QFile::exists(TempFile()));
    }

    void pollDuringMenuUpdateRestartsTheTimer()
    {
        TReply Slow = TReply::Ok(Fixture("update_feed.xml"));
        Slow.PieceBytes = 500;
        Slow.PieceDelayMs = 50;
        Server.Serve("/rss/projects.rss", Slow);
        // Ticks every 10 ms against pieces 50 ms apart, so several should fall into the fetch. How
        // many depends on the machine, hence the check for at least one display but exactly one
        // download.
        Update->PollTimer.setInterval(10);
        Update->PollTimer.start();

        // The timer's polls during the fetch find it busy and only refresh the display.
        Update->UpdateAction();
        QVERIFY(Update->PollTimer.isActive());
        QVERIFY(Events.count(QStringLiteral("display")) >= 1);
        QCOMPARE(Events.count(QStringLiteral("download")), 1);
        QCOMPARE(Events.count(QStringLiteral("show")), 1);
    }

    void closingDuringTheDownloadIsSafe_data()
    {
        QTest::addColumn<bool>("Poll");
        QTest::newRow("menu update") << false;
        QTest::newRow("poll") << true;
    }
    void closingDuringTheDownloadIsSafe()
    {
        QFETCH(bool, Poll);
        TReply Slow = TReply::Ok(Fixture("update_feed.xml"));
        Slow.PieceBytes = 500;
        Slow.PieceDelayMs = 50;
        Server.Serve("/rss/projects.rss", Slow);
        // The program closes while the feed downloads: the update goes with it.
        WhileFetching = [this] { Update.reset(); };
        // Becomes null when the update is destroyed, which shows that the hook really ran during
        // the call.
        QPointer<TFeedUpdate> Watch(Update.get());
        // The hook empties Update, so the call goes through a plain pointer. The object is gone
        // when the call returns, and Running must not be used after that.
        TFeedUpdate *Running = Update.get();

        if (Poll) {
            Running->Poll();
        } else {
            Running->UpdateAction();
        }
        QVERIFY(Watch.isNull());
        // After its own destruction the call may neither announce, refresh nor read the feed. The
        // temporary file still has to go, although the object that asked for it no longer exists.
        QCOMPARE(Events, QStringList{QStringLiteral("download")});
        QCOMPARE(Projects.Count(), 0);
        QCOMPARE(Sound.Played, QStringList());
        QVERIFY(!QFile::exists(TempFile()));
    }

    // The exchange's own answers: the feed with its tag, and 304 once the request carries it.
    void unchangedFeedIsQuiet()
    {
        QByteArray Feed = Fixture("update_feed.xml");
        QByteArray Tag = FirstTag;
        // Feed and Tag are captured by reference, so assigning to them later changes the answers
        // without another Serve. They are locals of this test; the next init puts a plain answer
        // at this path before anything else is asked.
        Server.Serve(FeedPath, [&Feed, &Tag](const THttpServer::TRequest &Request) {
            return Request.Header("If-None-Match") == Tag
                       ? Tagged(TReply::WithStatus(304), Tag, FirstDate)
                       : Tagged(TReply::Ok(Feed), Tag, FirstDate);
        });
        Update->PollTimer.setInterval(60000);
        Update->Poll();
        QCOMPARE(Projects.Count(), 2);
        // With nothing read yet there is no tag to ask with. The header map is keyed in lower
        // case, so a direct lookup has to use that form.
        QVERIFY(!Server.Requests().last().Headers.contains("if-none-match"));
        QCOMPARE(Update->Validators().ETag, FirstTag);
        QCOMPARE(Update->Validators().LastModified, FirstDate);

        // Nothing new: the poll refreshes the display and nothing else.
        const TDateTime LastPublished = Update->Reader().LastPublished();
        Sound.Played.clear();
        Events.clear();
        Update->Poll();
        QCOMPARE(Server.Requests().last().Header("If-None-Match"), FirstTag);
        QCOMPARE(Server.Requests().last().Header("If-Modified-Since"), FirstDate);
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("display")}));
        QCOMPARE(Sound.Played, QStringList());
        QCOMPARE(Projects.Count(), 2);
        QCOMPARE(Update->Reader().LastPublished(), LastPublished);
        QVERIFY(!QFile::exists(TempFile()));
        QVERIFY(Update->PollTimer.isActive());

        // The feed changes: read in full after the 304, and its own tag asked with next.
        Feed = Fixture("update_feed_next.xml");
        // The request still carries the first tag, which no longer matches, so the server sends
        // the new feed in full.
        Tag = "\"v2\"";
        Update->Poll();
        QCOMPARE(Server.Requests().last().Header("If-None-Match"), FirstTag);
        QCOMPARE(Projects.Count(), 3);
        QCOMPARE(Projects.At(0).Title, QStringLiteral("Визитка"));
        QCOMPARE(Sound.Played, QStringList{NotifySound()});
        QCOMPARE(Update->Validators().ETag, QByteArray("\"v2\""));
        // Now the second tag matches, the server answers 304, and the count stays at 3.
        Update->UpdateAction();
        QCOMPARE(Server.Requests().last().Header("If-None-Match"), QByteArray("\"v2\""));
        QCOMPARE(Projects.Count(), 3);
    }

    // Only the validators of a feed that was read are asked with next.
    void validatorsOfTheFeedRead_data()
    {
        QTest::addColumn<TReply>("Reply");
        // The tag expected after the second answer, which follows a feed read with FirstTag.
        QTest::addColumn<QByteArray>("Kept");
        QTest::newRow("feed read") << Tagged(TReply::Ok(Fixture("update_feed_next.xml")), "\"v2\"")
                                   << QByteArray("\"v2\"");
        // A feed read without a tag clears the old one. FirstTag belongs to earlier contents and
        // would describe a feed that has been replaced.
        QTest::newRow("feed read without a tag")
            << TReply::Ok(Fixture("update_feed_next.xml")) << QByteArray();
        // The tag of a broken feed is not taken over. Otherwise the server could answer the next
        // request with 304 for contents that were never read.
        QTest::newRow("feed that cannot be read")
            << Tagged(TReply::Ok(Fixture("update_feed_broken.xml")), "\"v2\"") << FirstTag;
        QTest::newRow("401 page read as the feed")
            << Tagged(TReply::WithStatus(401, Fixture("update_feed_next.xml")), "\"v2\"")
            << FirstTag;
        // A 304 confirms the feed already read, so a different tag in its headers does not replace
        // the one kept.
        QTest::newRow("not modified") << Tagged(TReply::WithStatus(304), "\"v2\"") << FirstTag;
        QTest::newRow("500") << Tagged(TReply::WithStatus(500, "failed"), "\"v2\"") << FirstTag;
    }
    void validatorsOfTheFeedRead()
    {
        QFETCH(TReply, Reply);
        QFETCH(QByteArray, Kept);
        Server.Serve(FeedPath, Tagged(TReply::Ok(Fixture("update_feed.xml")), FirstTag));
        Update->UpdateAction();
        QCOMPARE(Update->Validators().ETag, FirstTag);

        Server.Serve(FeedPath, Reply);
        // The unreadable feed throws out of UpdateAction. The error is expected and tested
        // elsewhere; here the tag is checked afterwards in either case.
        try {
            Update->UpdateAction();
        } catch (const EError &) {
        }
        QCOMPARE(Update->Validators().ETag, Kept);
    }

    void forgottenValidatorsAskForTheWholeFeed()
    {
        Server.Serve(FeedPath, Tagged(TReply::Ok(Fixture("update_feed.xml")), FirstTag, FirstDate));
        Update->UpdateAction();
        // Drops both the tag and the date. With either one left, the server could still answer 304
        // and the feed would not be sent.
        Update->ForgetValidators();

        Update->UpdateAction();
        QVERIFY(!Server.Requests().last().Headers.contains("if-none-match"));
        QVERIFY(!Server.Requests().last().Headers.contains("if-modified-since"));
    }

    // Answers that try the program: it stays quiet, keeps nothing it cannot send back and
    // takes no pause it was not clearly asked for. Each follows a feed read with FirstTag
    // (or with no tag where the row says so).
    void hostileAnswers_data()
    {
        // False serves the first feed without a tag, so the answer under test meets an update that
        // has nothing to ask with.
        QTest::addColumn<bool>("Tagged");
        QTest::addColumn<TReply>("Reply");
        // What the next request asks with, and the pause taken.
        QTest::addColumn<QByteArray>("NextTag");
        QTest::addColumn<qint64>("Pause");
        const QByteArray Feed = Fixture("update_feed.xml");
        // 102400 letters between quotes. The feed itself is accepted, but so long a tag is not
        // kept, and the next request goes out without one.
        QTest::newRow("100 KiB ETag")
            << true << Tagged(TReply::Ok(Feed), '"' + QByteArray(100 * 1024, 'a') + '"')
            << QByteArray() << qint64(0);
        // The line break ends the header, so the tag is what stands before it and the rest reaches
        // the client as a header of its own. None of that rest may turn up in the next request.
        QTest::newRow("ETag with CR/LF")
            << true << Tagged(TReply::Ok(Feed), "\"v2\r\nX-Injected: 1\"") << QByteArray("\"v2")
            << qint64(0);
        QTest::newRow("304 with a body")
            << true << TReply::WithStatus(304, Feed) << FirstTag << qint64(0);
        QTest::newRow("304 without validators")
            << false << TReply::WithStatus(304) << QByteArray() << qint64(0);
        // More seconds than 32 bits can hold. The pause is cut to the longest one allowed instead
        // of wrapping round to a short or negative one.
        QTest::newRow("Retry-After: 99999999999")
            << true << RetryLater(503, "99999999999") << FirstTag << TFeedUpdate::MaxPauseMs;
        // A negative delay counts as no pause, just like text that is neither a number nor a date.
        QTest::newRow("Retry-After: -5") << true << RetryLater(429, "-5") << FirstTag << qint64(0);
        QTest::newRow("Retry-After: Mon, 99 Foo")
            << true << RetryLater(503, "Mon, 99 Foo") << FirstTag << qint64(0);
    }
    void hostileAnswers()
    {
        QFETCH(bool, Tagged);
        QFETCH(TReply, Reply);
        QFETCH(QByteArray, NextTag);
        QFETCH(qint64, Pause);
        // The fetched bool hides the function of the same name, hence the leading colons.
        Server.Serve(FeedPath, Tagged ? ::Tagged(TReply::Ok(Fixture("update_feed.xml")), FirstTag)
                                      : TReply::Ok(Fixture("update_feed.xml")));
        Update->PollTimer.setInterval(60000);
        Update->Poll();
        QCOMPARE(Projects.Count(), 2);
        QSignalSpy Failed(Update.get(), &TFeedUpdate::PollFailed);
        Sound.Played.clear();
        Events.clear();

        Server.Serve(FeedPath, Reply);
        Update->Poll();
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("display")}));
        QCOMPARE(Sound.Played, QStringList());
        QCOMPARE(Failed.count(), 0);
        QCOMPARE(Projects.Count(), 2);
        QVERIFY(!QFile::exists(TempFile()));
        // Steady has not moved since the answer, so the deadline can be compared to the
        // millisecond.
        QCOMPARE(Update->PausedUntil(), Pause == 0 ? 0 : Steady + Pause);

        Server.Serve(FeedPath, TReply::WithStatus(304));
        // The menu's update asks even during a pause, so the row with the longest pause can show
        // its next request at once.
        Update->UpdateAction();
        const THttpServer::TRequest &Next = Server.Requests().last();
        QCOMPARE(Next.Header("If-None-Match"), NextTag);
        QVERIFY(!Next.Headers.contains("x-injected"));
    }

    void retryAfterHoldsTimedPollsBack_data()
    {
        QTest::addColumn<TReply>("Reply");
        // The pause asked for; 0 for none.
        QTest::addColumn<qint64>("Pause");
        QTest::newRow("429, seconds") << RetryLater(429, "120") << qint64(120000);
        QTest::newRow("503, seconds") << RetryLater(503, "120") << qint64(120000);
        const qint64 Now = QDateTime(QDate(2010, 5, 8), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("503, date") << RetryLater(503, HttpDate(Now + 90000)) << qint64(90000);
        // Two days are 172800000 ms; a date that far off is cut to the same limit as a number of
        // seconds.
        QTest::newRow("429, date in two days")
            << RetryLater(429, HttpDate(Now + 2 * 86400000)) << TFeedUpdate::MaxPauseMs;
        QTest::newRow("429, date past") << RetryLater(429, HttpDate(Now - 1000)) << qint64(0);
        QTest::newRow("429 without Retry-After") << RetryLater(429, QByteArray()) << qint64(0);
        QTest::newRow("503 without Retry-After") << RetryLater(503, QByteArray()) << qint64(0);
        // Retry-After counts with 429 and 503. On a 500 the same header brings no pause.
        QTest::newRow("500 with Retry-After") << RetryLater(500, "120") << qint64(0);
    }
    void retryAfterHoldsTimedPollsBack()
    {
        QFETCH(TReply, Reply);
        QFETCH(qint64, Pause);
        Server.Serve(FeedPath, Reply);
        Update->PollTimer.setInterval(60000);
        Update->Poll();
        QCOMPARE(Update->PausedUntil(), Pause == 0 ? 0 : Steady + Pause);
        // The answer itself sets the deadline but no catch-up. That is scheduled when a later poll
        // is held back.
        QVERIFY(!Update->CatchUp.isActive());

        // The next timed poll, half a minute later.
        Server.Serve(FeedPath, TReply::Ok(Fixture("update_feed.xml")));
        const int Hits = Server.Hits(FeedPath);
        Pass(30000);
        Update->Poll();
        QVERIFY(Update->PollTimer.isActive());
        // Without a pause the second poll goes out as usual, and the rest of the test does not
        // apply.
        if (Pause == 0) {
            QCOMPARE(Server.Hits(FeedPath), Hits + 1);
            return;
        }
        QCOMPARE(Server.Hits(FeedPath), Hits);
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("display")}));
        // The poll held back comes at a random moment within the minute after the pause.
        QCOMPARE(RandomBounds, QList<qint64>{TFeedUpdate::ResumeSpreadMs});
        QVERIFY(Update->CatchUp.isActive());
        // For a pause of 120 seconds, 30 of them gone: 120000 - 30000 + 12345 = 102345 ms.
        QCOMPARE(Update->CatchUp.interval(), Pause - 30000 + Jitter);

        // The user's own update asks at once.
        Update->UpdateAction();
        QCOMPARE(Server.Hits(FeedPath), Hits + 1);
        QCOMPARE(Projects.Count(), 2);

        // Moves the clocks to the moment drawn and then calls the timer's handler, as the real
        // timer would take over a minute and a half. The hit count is 2 above the mark: the menu's
        // update and this poll.
        Pass(Pause - 30000 + Jitter);
        Update->CatchUpTimer();
        QCOMPARE(Server.Hits(FeedPath), Hits + 2);
        QCOMPARE(Update->PausedUntil(), 0);
        QVERIFY(!Update->CatchUp.isActive());
        QVERIFY(Update->PollTimer.isActive());
    }

    // The pause lasts as long as it was asked to, in the time that passes: a wall clock set
    // back or ahead meanwhile (by hand, by a time server after a wake) neither stretches nor
    // cuts it. A date is read against the wall clock when the answer comes.
    void pauseKeepsItsLengthWhateverTheWallClockDoes_data()
    {
        QTest::addColumn<QByteArray>("RetryAfter");
        QTest::addColumn<qint64>("Jump");
        const qint64 Now = QDateTime(QDate(2010, 5, 8), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 Day = 86400000;
        // Both forms ask for the same 120 seconds, so all eight rows, two forms by four jumps,
        // expect the same numbers.
        const QList<std::pair<const char *, QByteArray>> Forms = {{"seconds", "120"},
                                                                  {"date", HttpDate(Now + 120000)}};
        const QList<std::pair<const char *, qint64>> Jumps = {{"back a day", -Day},
                                                              {"ahead a day", Day},
                                                              {"back an hour", -3600000},
                                                              {"unchanged", 0}};
        for (const auto &[Form, Value] : Forms) {
            for (const auto &[Name, Jump] : Jumps) {
                QTest::addRow("%s, wall clock %s", Form, Name) << Value << Jump;
            }
        }
    }
    void pauseKeepsItsLengthWhateverTheWallClockDoes()
    {
        QFETCH(QByteArray, RetryAfter);
        QFETCH(qint64, Jump);
        Server.Serve(FeedPath, RetryLater(503, RetryAfter));
        Update->PollTimer.setInterval(60000);
        Update->Poll();
        // Reckoned from Steady alone, for the date form as well: the date is turned into a length
        // once and the wall clock has no say after that.
        const qint64 Until = Steady + 120000;
        QCOMPARE(Update->PausedUntil(), Until);

        // A minute on, with the wall clock set anew meanwhile: still held back, for the
        // minute that is left.
        Server.Serve(FeedPath, TReply::Ok(Fixture("update_feed.xml")));
        const int Hits = Server.Hits(FeedPath);
        // Only the wall clock jumps. Set back a day, it reads 09:01 of the day before after the
        // next line, so a deadline kept in wall time would hold the polls back for a day too long.
        Clock += Jump;
        Pass(60000);
        Update->Poll();
        QCOMPARE(Server.Hits(FeedPath), Hits);
        QCOMPARE(Update->PausedUntil(), Until);
        QVERIFY(Update->CatchUp.isActive());
        // One of the two minutes is left: 60000 + 12345 = 72345 ms, in every row.
        QCOMPARE(Update->CatchUp.interval(), 60000 + Jitter);

        // The held-back poll comes when the pause is over.
        Pass(60000 + Jitter);
        Update->CatchUpTimer();
        QCOMPARE(Server.Hits(FeedPath), Hits + 1);
        QCOMPARE(Update->PausedUntil(), 0);
        QCOMPARE(Projects.Count(), 2);
    }

    void regularPollAfterAPauseMayComeFirst()
    {
        Server.Serve(FeedPath, RetryLater(429, "120"));
        Update->PollTimer.setInterval(60000);
        Update->Poll();
        Server.Serve(FeedPath, TReply::Ok(Fixture("update_feed.xml")));
        Pass(60000);
        Update->Poll();
        QVERIFY(Update->CatchUp.isActive());

        // Past the pause and before the moment drawn for the poll held back.
        Pass(60000 + Jitter / 2);
        // The clocks stand 126172 ms after the answer: past the pause of 120000, short of the
        // 132345 drawn for the held-back poll. The regular poll runs and cancels the other, so the
        // feed is not asked for twice.
        Update->Poll();
        QCOMPARE(Projects.Count(), 2);
        QVERIFY(!Update->CatchUp.isActive());
    }

    // Each answer asks to come back in a second: the polls neither hurry nor stop. With an
    // interval longer than the pause they keep the interval; with a shorter one the ticks in
    // the pause are held back and the first one after it polls.
    void stormOf503_data()
    {
        QTest::addColumn<int>("IntervalMs");
        // How many ticks go by for one request. The pause lasts 1000 ms, so with a tick every 500
        // ms the second one is held back and the third asks again.
        QTest::addColumn<int>("PollEvery");
        QTest::newRow("interval of a minute") << 60000 << 1;
        QTest::newRow("interval of half a second") << 500 << 2;
    }
    void stormOf503()
    {
        QFETCH(int, IntervalMs);
        QFETCH(int, PollEvery);
        Server.Serve(FeedPath, RetryLater(503, "1"));
        QSignalSpy Failed(Update.get(), &TFeedUpdate::PollFailed);
        Update->PollTimer.setInterval(IntervalMs);
        const int Hits = Server.Hits(FeedPath);
        for (int Tick = 0; Tick < 6; ++Tick) {
            Update->Poll();
            // With PollEvery 2 the six ticks give 1, 1, 2, 2, 3, 3 requests; with 1 they give 1 to
            // 6. On the third tick the steady clock stands exactly at the deadline, and the pause
            // counts as over.
            QCOMPARE(Server.Hits(FeedPath), Hits + Tick / PollEvery + 1);
            // A catch-up is pending after a tick that was held back and cancelled by the one that
            // polls.
            QCOMPARE(Update->CatchUp.isActive(), Tick % PollEvery != 0);
            Pass(IntervalMs);
        }
        QCOMPARE(Projects.Count(), 0);
        // Being asked to wait is not reported as an error, however often it happens.
        QCOMPARE(Failed.count(), 0);
        QCOMPARE(Sound.Played, QStringList());
    }

    void pollSoonAfterTheConnectionReturns()
    {
        QSignalSpy Waiting(Update.get(), &TFeedUpdate::WaitingForConnectionChanged);
        const int Hits = Server.Hits(FeedPath);
        Online = false;
        Update->PollTimer.setInterval(60000);
        Update->Poll();
        QCOMPARE(Server.Hits(FeedPath), Hits);
        // The missed poll is remembered. Without this state a returning connection would bring no
        // poll, as the end of the test shows.
        QVERIFY(Update->WaitingForConnection());
        QCOMPARE(Waiting.count(), 1);
        QCOMPARE(Waiting.last().first().toBool(), true);

        // A change that leaves the system offline brings nothing.
        Update->ConnectionChanged();
        QVERIFY(!Update->CatchUp.isActive());

        // Online again: one poll soon, however many changes say so.
        Online = true;
        Update->ConnectionChanged();
        Update->ConnectionChanged();
        QVERIFY(Update->CatchUp.isActive());
        // Scheduled after the settling delay, not run inside ConnectionChanged, which is why
        // several changes in a row can end in one request.
        QCOMPARE(Update->CatchUp.interval(), CatchUpMs);
        QTRY_COMPARE(Server.Hits(FeedPath), Hits + 1);
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("show"),
                                      QStringLiteral("display")}));
        QVERIFY(!Update->WaitingForConnection());
        QCOMPARE(Waiting.count(), 2);
        QCOMPARE(Waiting.last().first().toBool(), false);
        QVERIFY(!Update->CatchUp.isActive());
        // The catch-up poll restarts the regular timer, so the next poll is a full interval away.
        QVERIFY(Update->PollTimer.remainingTime() > 59000);

        // Later changes, with no poll missed, bring nothing.
        Update->ConnectionChanged();
        QVERIFY(!Update->CatchUp.isActive());
    }

    void pollSoonAfterWaking_data()
    {
        QTest::addColumn<bool>("OnlineOnWaking");
        QTest::newRow("online") << true;
        QTest::newRow("offline until the connection returns") << false;
    }
    void pollSoonAfterWaking()
    {
        QFETCH(bool, OnlineOnWaking);
        const int Hits = Server.Hits(FeedPath);
        Update->PollTimer.setInterval(60000);
        // Starts the polling; before a first poll, waking would bring nothing.
        Update->Poll();
        QCOMPARE(Server.Hits(FeedPath), Hits + 1);

        Online = OnlineOnWaking;
        Update->Woke();
        QVERIFY(Update->CatchUp.isActive());
        QCOMPARE(Update->CatchUp.interval(), CatchUpMs);
        // The catch-up finds no connection and asks nothing, but leaves the update waiting. The
        // returning connection then schedules a second catch-up, which makes the request.
        if (!OnlineOnWaking) {
            QTRY_VERIFY(Update->WaitingForConnection());
            QCOMPARE(Server.Hits(FeedPath), Hits + 1);
            Online = true;
            Update->ConnectionChanged();
        }
        QTRY_COMPARE(Server.Hits(FeedPath), Hits + 2);
        // The interval starts afresh with the poll.
        QVERIFY(Update->PollTimer.remainingTime() > 59000);
        QVERIFY(!Update->WaitingForConnection());
    }

    void catchUpIsDropped_data()
    {
        QTest::addColumn<QString>("When");
        QTest::newRow("while the menu update fetches") << QStringLiteral("updating");
        QTest::newRow("before the first poll") << QStringLiteral("starting");
        QTest::newRow("once the polls are stopped") << QStringLiteral("stopped");
    }
    void catchUpIsDropped()
    {
        QFETCH(QString, When);
        Update->PollTimer.setInterval(60000);
        if (When == QStringLiteral("updating")) {
            TReply Slow = TReply::Ok(Fixture("update_feed.xml"));
            Slow.PieceBytes = 500;
            Slow.PieceDelayMs = 50;
            Server.Serve(FeedPath, Slow);
            const int Hits = Server.Hits(FeedPath);
            // Polling has to look started, or the catch-up would be dropped because the timer is
            // off and the busy case would go untested.
            Update->PollTimer.start();
            WhileFetching = [this] { Update->CatchUpTimer(); };
            Update->UpdateAction();
            // No display entry: a catch-up that meets a running update does nothing, whereas a
            // regular tick would still refresh the display.
            QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("show")}));
            QCOMPARE(Server.Hits(FeedPath), Hits + 1);
            QVERIFY(Update->PollTimer.isActive());
            return;
        }
        if (When == QStringLiteral("stopped")) {
            Update->Poll();
            // A timer that is off means that polling has ended, just as it does before the first
            // poll, so the same check drops the catch-up in both cases.
            Update->PollTimer.stop();
        }
        const int Hits = Server.Hits(FeedPath);
        Update->Woke();
        // Called directly, so that the drop is seen without waiting for the delay. It must not
        // start the regular timer either.
        Update->CatchUpTimer();
        QCOMPARE(Server.Hits(FeedPath), Hits);
        QVERIFY(!Update->PollTimer.isActive());
    }

    void catchUpErrorGoesToTheReport()
    {
        Update->PollTimer.setInterval(60000);
        // Reads a good feed first, which also starts the timer that the catch-up needs.
        Update->Poll();
        Server.Serve(FeedPath, TReply::Ok(Fixture("update_feed_broken.xml")));
        QSignalSpy Failed(Update.get(), &TFeedUpdate::PollFailed);

        Update->Woke();
        // Like a timed poll, the catch-up runs from the event loop, so its error comes as a signal
        // and the regular timer goes on.
        QTRY_COMPARE(Failed.count(), 1);
        QVERIFY(!Failed.first().first().toString().isEmpty());
        QVERIFY(Update->PollTimer.isActive());
        QVERIFY(!QFile::exists(TempFile()));
    }

    void catchUpWaitsForThePause()
    {
        Server.Serve(FeedPath, RetryLater(503, "120"));
        Update->PollTimer.setInterval(60000);
        Update->Poll();
        const int Hits = Server.Hits(FeedPath);

        // Ten of the 120 seconds have gone when the system wakes. The catch-up does not override
        // the pause but is set again for 110000 + 12345 = 122345 ms.
        Pass(10000);
        Update->Woke();
        Update->CatchUpTimer();
        QCOMPARE(Server.Hits(FeedPath), Hits);
        QVERIFY(Update->CatchUp.isActive());
        QCOMPARE(Update->CatchUp.interval(), 110000 + Jitter);
    }
};

// Runs on a core application: timers, sockets and nested event loops work without a display. The
// generated moc file has to be included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TstFeedUpdate)
#include "tst_feedupdate.moc"
