#include "feed/Download.h"
#include "feed/Error.h"
#include "feed/FeedUpdate.h"
#include "tests/support/HttpServer.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using TReply = THttpServer::TReply;

Q_DECLARE_METATYPE(THttpServer::TReply)

namespace {

QByteArray Fixture(const char *Name)
{
    QFile File(QStringLiteral(TN_FIXTURES "/") + QLatin1String(Name));
    if (!File.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", Name);
    }
    return File.readAll();
}

class TRecordingPlayer : public ISoundPlayer
{
public:
    void PlaySound(const QString &FileName) override { Played.append(FileName); }
    QStringList Played;
};

} // namespace

class TstFeedUpdate : public QObject
{
    Q_OBJECT

private:
    THttpServer Server;
    std::unique_ptr<QTemporaryDir> Folder;
    TProjectList Projects;
    TCategoryFilter Filter;
    TRecordingPlayer Sound;
    bool Online = true;
    int OnlineQueries = 0;
    // What the poll's timer looked like during each download.
    QList<bool> TimerActiveWhileFetching;
    // Runs inside each download, while it waits for the server.
    std::function<void()> WhileFetching;
    std::unique_ptr<TFeedUpdate> Update;
    // The order of the downloads and the signals.
    QStringList Events;

    QString TempFile() const { return Folder->filePath(QStringLiteral("~.dat")); }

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
        Services.Download = [this](const QString &URL, const QString &FileName) {
            Events.append(QStringLiteral("download"));
            TimerActiveWhileFetching.append(Update->Timer1.isActive());
            if (WhileFetching) {
                QTimer::singleShot(0, this, WhileFetching);
            }
            TDownloadLimits Limits;
            Limits.ReceiveTimeoutMs = 2000;
            return DownloadFile(URL, FileName, QString(), Limits);
        };
        Services.Sound = &Sound;
        Update = std::make_unique<TFeedUpdate>(Projects, Filter, Services);
        connect(Update.get(), &TFeedUpdate::ShowProjects, this,
                [this] { Events.append(QStringLiteral("show")); });
        connect(Update.get(), &TFeedUpdate::DisplayProject, this,
                [this] { Events.append(QStringLiteral("display")); });
    }

    QString NotifySound() const { return Folder->filePath(QStringLiteral("notify.wav")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(Server.Listen());
        // Watched: "Дизайн" (7); not watched: "Сайты" (5).
        Filter.Keys = {QStringLiteral("category_id=7"), QStringLiteral("category_id=5")};
        Filter.Watched = [](int Index) { return Index == 0; };
    }

    void init()
    {
        Folder = std::make_unique<QTemporaryDir>();
        QVERIFY(Folder->isValid());
        Projects.DeleteProjects(false);
        Sound.Played.clear();
        Online = true;
        OnlineQueries = 0;
        TimerActiveWhileFetching.clear();
        WhileFetching = nullptr;
        Events.clear();
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed.xml")));
        MakeUpdate();
    }

    void cleanup()
    {
        Update.reset();
        SetErrorReport(nullptr);
    }

    void timerIsOffUntilTheFirstPoll() { QVERIFY(!Update->Timer1.isActive()); }

    void updateAnnouncesNewProjects()
    {
        const int Hits = Server.Hits("/rss/projects.rss");
        Update->UpdateAction();

        QCOMPARE(Server.Hits("/rss/projects.rss"), Hits + 1);
        QCOMPARE(Projects.Count(), 2);
        QCOMPARE(Projects.At(0).Title, QStringLiteral("Логотип для кафе"));
        QCOMPARE(Sound.Played, QStringList{NotifySound()});
        // The menu's update: no connection test, no display refresh, the timer untouched.
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("show")}));
        QCOMPARE(OnlineQueries, 0);
        QVERIFY(!Update->Timer1.isActive());
        QVERIFY(!QFile::exists(TempFile()));
        QVERIFY(!Update->Updating());
    }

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

    void failedDownloadEndsQuietly_data()
    {
        QTest::addColumn<TReply>("Reply");
        QTest::newRow("404") << TReply::WithStatus(404, "not here");
        QTest::newRow("500") << TReply::WithStatus(500, "failed");
        TReply Broken = TReply::Ok(Fixture("update_feed.xml"));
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
        Services.FeedUrl =
            QStringLiteral("http://127.0.0.1:%1/rss/projects.rss").arg(THttpServer::ClosedPort());
        Services.IsOnline = [] { return true; };
        Services.Sound = &Sound;
        TFeedUpdate Unreachable(Projects, Filter, Services);

        Unreachable.Timer1Timer();
        QCOMPARE(Projects.Count(), 0);
        QVERIFY(!QFile::exists(TempFile()));
        QVERIFY(Unreachable.Timer1.isActive());
    }

    void temporaryFileInAFolderOfItsOwn_data()
    {
        QTest::addColumn<QString>("tempFolder");
        QTest::addColumn<bool>("fetched");
        // The user's runtime folder for a read-only program folder, made when missing.
        QTest::newRow("missing folder made") << "run/tarvolink-notify" << true;
        // A folder that cannot be made fails like a download: quietly.
        QTest::newRow("folder cannot be made") << "file/tarvolink-notify" << false;
    }
    void temporaryFileInAFolderOfItsOwn()
    {
        QFETCH(QString, tempFolder);
        QFETCH(bool, fetched);
        QFile Blocker(Folder->filePath(QStringLiteral("file")));
        QVERIFY(Blocker.open(QIODevice::WriteOnly));
        Blocker.close();

        const QString TempFolder = Folder->filePath(tempFolder);
        const QString SoundFile = QStringLiteral("/usr/lib/tarvolink-notify/notify.wav");
        TFeedUpdate::TServices Services;
        Services.TempFolder = TempFolder;
        Services.SoundFile = SoundFile;
        Services.FeedUrl = Server.Url(QStringLiteral("/rss/projects.rss")).toString();
        Services.IsOnline = [] { return true; };
        QStringList Downloaded;
        Services.Download = [&Downloaded](const QString &URL, const QString &FileName) {
            const bool Ok = DownloadFile(URL, FileName);
            if (QFile::exists(FileName)) {
                Downloaded.append(FileName);
            }
            return Ok;
        };
        Services.Sound = &Sound;
        TFeedUpdate Own(Projects, Filter, Services);

        Own.UpdateAction();
        QCOMPARE(Downloaded,
                 fetched ? QStringList{TempFolder + QStringLiteral("/~.dat")} : QStringList());
        QCOMPARE(Projects.Count(), fetched ? 2 : 0);
        QCOMPARE(Sound.Played, fetched ? QStringList{SoundFile} : QStringList());
        QVERIFY(!QFile::exists(TempFolder + QStringLiteral("/~.dat")));
        QVERIFY(!QFile::exists(Folder->filePath(QStringLiteral("~.dat"))));
        QVERIFY(!Own.Updating());
    }

    void readingErrorReachesTheCaller()
    {
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_broken.xml")));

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
        Update->Timer1.setInterval(60000);
        Update->Timer1Timer();

        QCOMPARE(OnlineQueries, 1);
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("show"),
                                      QStringLiteral("display")}));
        QCOMPARE(TimerActiveWhileFetching, QList<bool>{false});
        QVERIFY(Update->Timer1.isActive());
        QCOMPARE(Update->Timer1.interval(), 60000);

        // Nothing new: still a display refresh, no announcement.
        Events.clear();
        Update->Timer1Timer();
        QCOMPARE(Events, (QStringList{QStringLiteral("download"), QStringLiteral("display")}));
    }

    void offlinePollDoesNothingButRestartTheTimer()
    {
        Online = false;
        const int Hits = Server.Hits("/rss/projects.rss");
        Update->Timer1.setInterval(60000);
        Update->Timer1Timer();

        QCOMPARE(OnlineQueries, 1);
        QCOMPARE(Server.Hits("/rss/projects.rss"), Hits);
        QCOMPARE(Events, QStringList());
        QVERIFY(Update->Timer1.isActive());
    }

    void nextPollCountsFromTheEndOfThisOne()
    {
        // A download of about 600 ms against an interval of one second: restarted at the
        // end, the timer has almost the whole second left when the poll returns.
        TReply Slow = TReply::Ok(Fixture("update_feed.xml"));
        Slow.PieceBytes = 200;
        Slow.PieceDelayMs = 600 / static_cast<int>(Slow.Body.size() / 200 + 1);
        Server.Serve("/rss/projects.rss", Slow);
        Update->Timer1.setInterval(1000);
        Update->Timer1.start();

        Update->Timer1Timer();
        QCOMPARE(TimerActiveWhileFetching, QList<bool>{false});
        QVERIFY(Update->Timer1.isActive());
        QVERIFY2(Update->Timer1.remainingTime() > 900,
                 qPrintable(QString::number(Update->Timer1.remainingTime())));
    }

    void pollErrorRestartsTheTimerAndRethrows()
    {
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_broken.xml")));
        Update->Timer1.setInterval(60000);

        QVERIFY_THROWS_EXCEPTION(EError, Update->Timer1Timer());
        QVERIFY(Update->Timer1.isActive());
        QCOMPARE(Events, QStringList{QStringLiteral("download")});
        QVERIFY(!QFile::exists(TempFile()));
    }

    void timedPollsGoOnAfterErrors()
    {
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_broken.xml")));
        QSignalSpy Failed(Update.get(), &TFeedUpdate::PollFailed);
        Update->Timer1.setInterval(20);
        Update->Timer1.start();

        QTRY_VERIFY(Failed.count() >= 3);
        QVERIFY(!Failed.first().first().toString().isEmpty());
        QVERIFY(Update->Timer1.isActive());

        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed.xml")));
        QTRY_COMPARE(Projects.Count(), 2);
    }

    void openErrorReportHoldsBackFurtherOnes()
    {
        // The report is modal: while it is open, the timer goes on polling and failing.
        Server.Serve("/rss/projects.rss", TReply::Ok(Fixture("update_feed_broken.xml")));
        QSignalSpy Failed(Update.get(), &TFeedUpdate::PollFailed);
        QStringList Shown;
        SetErrorReport([&](const QString &Text) {
            Shown.append(Text);
            QEventLoop Modal;
            QObject::connect(Update.get(), &TFeedUpdate::PollFailed, &Modal, [&] {
                if (Failed.count() >= 4) {
                    Modal.quit();
                }
            });
            Modal.exec();
        });
        connect(Update.get(), &TFeedUpdate::PollFailed, this, &ReportError);
        Update->Timer1.setInterval(20);
        Update->Timer1.start();

        QTRY_VERIFY(Failed.count() >= 4);
        QCOMPARE(Shown.size(), 1);
        QTRY_VERIFY(Failed.count() >= 5);
        QTRY_COMPARE(Shown.size(), 2);
    }

    void menuUpdateWhileFetchingIsIgnored()
    {
        TReply Slow = TReply::Ok(Fixture("update_feed.xml"));
        Slow.PieceBytes = 500;
        Slow.PieceDelayMs = 50;
        Server.Serve("/rss/projects.rss", Slow);
        const int Hits = Server.Hits("/rss/projects.rss");
        bool WasUpdating = false;
        WhileFetching = [this, &WasUpdating] {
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
        Update->Timer1.setInterval(10);
        Update->Timer1.start();

        // The timer's polls during the fetch find it busy and only refresh the display.
        Update->UpdateAction();
        QVERIFY(Update->Timer1.isActive());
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
        QPointer<TFeedUpdate> Watch(Update.get());
        TFeedUpdate *Running = Update.get();

        if (Poll) {
            Running->Timer1Timer();
        } else {
            Running->UpdateAction();
        }
        QVERIFY(Watch.isNull());
        QCOMPARE(Events, QStringList{QStringLiteral("download")});
        QCOMPARE(Projects.Count(), 0);
        QCOMPARE(Sound.Played, QStringList());
        QVERIFY(!QFile::exists(TempFile()));
    }
};

QTEST_GUILESS_MAIN(TstFeedUpdate)
#include "tst_feedupdate.moc"
