// New projects told through the desktop's notification service where the pop-up coming up by
// itself would take the keyboard (a Wayland desktop): one notification that each poll with
// news replaces, whose "Показать" shows the pop-up, the sound as ever, and the pop-up in its
// place where there is no service or the service refuses. The program runs against a feed of
// the test's own and a stand-in of the service on a bus of the test's own.

#include "AppHarness.h"

#include "desktop/DesktopNotifications.h"
#include "tests/support/BusStandIn.h"
#include "tests/support/HttpServer.h"
#include "tests/support/TestBus.h"

#include <QAction>
#include <QDBusMessage>
#include <QLabel>
#include <QtTest>

#include <optional>

namespace {

const QByteArray FeedPath = "/rss/projects.rss";
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// The feed with the projects Titles in category 7, the first one the newest; a project keeps
// its link and date from feed to feed.
QByteArray FeedWith(const QStringList &Titles)
{
    QList<TFeedItem> Items;
    for (int I = 0; I < Titles.size(); ++I) {
        const int Number = static_cast<int>(Titles.size()) - I;
        Items.append({Titles.at(I), QStringLiteral("http://x/%1").arg(Number),
                      QStringLiteral("Sat, 08 May 2010 12:%1:00 +0400").arg(40 + Number),
                      QStringLiteral("7")});
    }
    return FeedOf(Items);
}

} // namespace

// One run of the program against a feed of the test's own, with the notification service's
// stand-in on the test's bus unless told otherwise.
struct TRun
{
    TRun(TTestBus &Bus, const QStringList &Titles, bool WithService = true, bool Refuse = false)
    {
        Service.Refuse = Refuse;
        if (WithService) {
            Connection = Bus.Connect(QStringLiteral("notifications"));
            if (!Connection->registerVirtualObject(NotificationsPath, &Service) ||
                !Connection->registerService(NotificationsService)) {
                qFatal("cannot put the notification service on the bus");
            }
        }
        if (!Server.Listen()) {
            qFatal("cannot listen");
        }
        Serve(Titles);
        Program.Services.Announcements = [&Bus](QObject *Owner) {
            return new TDesktopNotifications(
                Bus.Connect(QStringLiteral("program")), QStringLiteral("Tarvolink-notify"),
                QStringLiteral("example.tarvolink_notify.notifier"), Owner);
        };
        Notifier =
            Program.StartWithOneCategory(Server.Url(QString()), "[Options]\ncategory_id_7=1\n");
    }

    void Serve(const QStringList &Titles)
    {
        Server.Serve(FeedPath, THttpServer::TReply::Ok(FeedWith(Titles)));
    }

    TStandIn Service;
    std::optional<QDBusConnection> Connection;
    THttpServer Server;
    TProgramFolder Program;
    std::unique_ptr<TNotifier> Notifier;
};

class TAnnouncementsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void announcedInPlaceOfThePopUp();
    void thePopUpWhereTheServiceFails_data();
    void thePopUpWhereTheServiceFails();
    void anOpenPopUpShowsTheProjects();
    void theUsersShowTakesTheNotificationAway();

private:
    TTestBus Bus;
};

void TAnnouncementsTest::initTestCase()
{
    if (!TTestBus::Available()) {
        QSKIP("dbus-daemon is not available");
    }
    QVERIFY(Bus.Start());
}

void TAnnouncementsTest::cleanup()
{
    Bus.DisconnectAll();
}

void TAnnouncementsTest::announcedInPlaceOfThePopUp()
{
    // The first poll comes right at the start, before the bus has told whether the service
    // is there: its announcement waits for that answer.
    TRun Run(Bus, {QStringLiteral("Первый")});
    TNotifier *Notifier = Run.Notifier.get();
    QVERIFY(Notifier);
    QTRY_COMPARE_WITH_TIMEOUT(Run.Service.Notified.size(), 1, 5000);
    const QVariantList First = Run.Service.Notified.first();
    QCOMPARE(First.at(1).toUInt(), 0u);
    QCOMPARE(First.at(3).toString(), QStringLiteral("Информер новых проектов Tarvolink"));
    QCOMPARE(First.at(4).toString(), QStringLiteral("Новых проектов: 1\nПервый"));
    QCOMPARE(First.at(5).toStringList(),
             (QStringList{QStringLiteral("show"), QStringLiteral("Показать")}));
    QCOMPARE(Run.Program.Sound.Played.size(), 1);
    QVERIFY(!Notifier->Window().isVisible());

    // The next poll with news replaces the notification; the count is of every project not
    // seen yet, and the title that of the newest.
    Run.Serve({QStringLiteral("Третий"), QStringLiteral("Второй"), QStringLiteral("Первый")});
    Notifier->Update()->Poll();
    QTRY_COMPARE_WITH_TIMEOUT(Run.Service.Notified.size(), 2, 5000);
    QCOMPARE(Run.Service.Notified.at(1).at(1).toUInt(), 101u);
    QCOMPARE(Run.Service.Notified.at(1).at(4).toString(),
             QStringLiteral("Новых проектов: 3\nТретий"));
    QCOMPARE(Run.Program.Sound.Played.size(), 2);
    // A poll without news says nothing.
    Notifier->Update()->Poll();
    QTest::qWait(200);
    QCOMPARE(Run.Service.Notified.size(), 2);
    QVERIFY(!Notifier->Window().isVisible());

    // "Показать" shows the pop-up with the newest project, as the user's own show command.
    QDBusMessage Action = QDBusMessage::createSignal(NotificationsPath, NotificationsService,
                                                     QStringLiteral("ActionInvoked"));
    Action << 101u << QStringLiteral("show");
    Run.Connection->send(Action);
    QTRY_VERIFY_WITH_TIMEOUT(Notifier->Window().isVisible(), 5000);
    QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("1 из 3"));
    QCOMPARE(Notifier->Window().Controls().TitleLabel->text(), QStringLiteral("Третий"));
}

void TAnnouncementsTest::thePopUpWhereTheServiceFails_data()
{
    QTest::addColumn<bool>("Service");
    QTest::addColumn<bool>("Refuse");
    QTest::newRow("no service") << false << false;
    QTest::newRow("a service that refuses it") << true << true;
}

void TAnnouncementsTest::thePopUpWhereTheServiceFails()
{
    QFETCH(bool, Service);
    QFETCH(bool, Refuse);
    TRun Run(Bus, {QStringLiteral("Первый")}, Service, Refuse);
    QVERIFY(Run.Notifier);
    QTRY_VERIFY_WITH_TIMEOUT(Run.Notifier->Window().isVisible(), 5000);
    QCOMPARE(Run.Program.Sound.Played.size(), 1);
    QVERIFY(Run.Service.Notified.isEmpty());
}

void TAnnouncementsTest::anOpenPopUpShowsTheProjects()
{
    TRun Run(Bus, {});
    QVERIFY(Run.Notifier);
    Run.Notifier->Actions().ShowProjects->trigger();
    QVERIFY(Run.Notifier->Window().isVisible());

    Run.Serve({QStringLiteral("Первый")});
    Run.Notifier->Update()->Poll();
    QTRY_COMPARE(Run.Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("1 из 1"));
    QCOMPARE(Run.Program.Sound.Played.size(), 1);
    QTest::qWait(200);
    QVERIFY(Run.Service.Notified.isEmpty());
}

void TAnnouncementsTest::theUsersShowTakesTheNotificationAway()
{
    TRun Run(Bus, {QStringLiteral("Первый")});
    QVERIFY(Run.Notifier);
    QTRY_COMPARE_WITH_TIMEOUT(Run.Service.Notified.size(), 1, 5000);

    // The user opens the pop-up from the tray: the notification has said its part.
    Run.Notifier->Actions().ShowProjects->trigger();
    QVERIFY(Run.Notifier->Window().isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(Run.Service.Closed, QList<uint>{101u}, 5000);

    // Hidden again, the next news is a notification of its own.
    Run.Notifier->Window().CloseButtonClick();
    Run.Serve({QStringLiteral("Второй"), QStringLiteral("Первый")});
    Run.Notifier->Update()->Poll();
    QTRY_COMPARE_WITH_TIMEOUT(Run.Service.Notified.size(), 2, 5000);
    QCOMPARE(Run.Service.Notified.at(1).at(1).toUInt(), 0u);
    QCOMPARE(Run.Service.Notified.at(1).at(4).toString(),
             QStringLiteral("Новых проектов: 1\nВторой"));
    QVERIFY(!Run.Notifier->Window().isVisible());
}

QTEST_MAIN(TAnnouncementsTest)
#include "tst_announcements.moc"
