// The desktop services the program finds on the session bus: the tray host watch (a
// StatusNotifierWatcher and its host) and the notification service that announces new
// projects, each against a service of the test's own on a bus of the test's own.

#include "desktop/DesktopNotifications.h"
#include "desktop/TrayHostWatch.h"

#include "tests/support/BusStandIn.h"
#include "tests/support/TestBus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Plays the bus side of the desktop against the program's own classes and checks what they report
// and send. StartService puts a service object on the bus under one connection, while the class
// under test gets another, so calls, answers and signals travel over a real bus. Answers arrive
// through the event loop, which is why the tests wait with QTRY macros for something to happen and
// with a fixed qWait for something that must not. The bus is started once and shared, and
// cleanup() drops the connections between tests. A test that needs a name to be unowned depends on
// that, since a name is given up when its connection closes.
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Builds a signal as the notification service would send it. The id goes out as an unsigned
// integer through the parameter type, and Second keeps the type the caller put in: a string key
// for ActionInvoked, an unsigned number for NotificationClosed, hence 2u rather than 2 at that
// call.
QDBusMessage NotificationSignal(const QString &Name, uint Id, const QVariant &Second)
{
    // The interface has the same name as the service, so the one constant serves as the interface
    // here.
    QDBusMessage Signal = QDBusMessage::createSignal(NotificationsPath, NotificationsService, Name);
    Signal << Id << Second;
    return Signal;
}

} // namespace

class TstDesktopServicesBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the slots in the order declared: initTestCase() once, then init() and cleanup()
    // around every test function and data row. A slot ending in _data fills the table of the
    // function named before the suffix.
    void initTestCase();
    void init();
    void cleanup();
    void trayWatcherThereFromTheStart_data();
    void trayWatcherThereFromTheStart();
    void trayWatcherComingLaterAndGoing();
    void trayHostRegisteredLater();
    void trayWithoutABus();
    void announcesAndReplaces();
    void bodyForAServiceWithMarkup();
    void actionsFromTheServiceAlone_data();
    void actionsFromTheServiceAlone();
    void closedNotificationIsNotReplaced();
    void takenAwayBeforeItsAnswer_data();
    void takenAwayBeforeItsAnswer();
    void announcementBeforeTheServiceIsKnown_data();
    void announcementBeforeTheServiceIsKnown();
    void messageBesideTheAnnouncements();
    void noServiceNothingSent();
    void refusedAnnouncementIsTold();
    void serviceComingLater();

private:
    // Puts Service with Object at Path on the bus under a connection of its own.
    QDBusConnection StartService(const QString &Service, const QString &Path, TStandIn &Object);
    // AnswerMs is how long the program waits for an answer. The default equals the 5000 ms most
    // checks here wait for a result.
    std::unique_ptr<TDesktopNotifications> Notifications(int AnswerMs = 5000);

    // One bus for the whole run; the connections made on it belong to a single test or data row.
    TTestBus Bus;
};

void TstDesktopServicesBus::initTestCase()
{
    // A skip here skips the whole run, so a machine without the daemon reports no failures.
    if (!TTestBus::Available()) {
        QSKIP("dbus-daemon is not available");
    }
    QVERIFY(Bus.Start());
}

void TstDesktopServicesBus::init()
{
    // A missing, silent or refusing service is no reason for a warning.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TstDesktopServicesBus::cleanup()
{
    // The local objects of the test are already destroyed when this runs, so nothing is still
    // using the connections.
    Bus.DisconnectAll();
}

QDBusConnection TstDesktopServicesBus::StartService(const QString &Service, const QString &Path,
                                                    TStandIn &Object)
{
    QDBusConnection Connection = Bus.Connect(QStringLiteral("service"));
    // The object goes to its path before the name is taken. The program reacts to the name's new
    // owner by calling it at once, and in the other order that call could find nothing at the
    // path.
    if (!Connection.registerVirtualObject(Path, &Object) || !Connection.registerService(Service)) {
        qFatal("cannot put the service on the bus");
    }
    // Callers that later send signals or give up the name keep this handle. The others drop it,
    // and the service goes on answering.
    return Connection;
}

std::unique_ptr<TDesktopNotifications> TstDesktopServicesBus::Notifications(int AnswerMs)
{
    // The caller owns the announcer, which therefore goes at the end of the test, before cleanup()
    // disconnects the bus.
    return std::make_unique<TDesktopNotifications>(
        Bus.Connect(QStringLiteral("program")), QStringLiteral("Tarvolink-notify"),
        QStringLiteral("example.tarvolink_notify.notifier"), nullptr, AnswerMs);
}

void TstDesktopServicesBus::trayWatcherThereFromTheStart_data()
{
    QTest::addColumn<bool>("HostRegistered");
    QTest::addColumn<bool>("Silent");
    QTest::addColumn<bool>("Present");
    QTest::newRow("with a host") << true << false << true;
    // Qt puts no icon on a watcher without a host.
    QTest::newRow("without a host") << false << false << false;
    // The host is registered but the watcher does not say so: a missing answer counts as no host.
    QTest::newRow("silent") << true << true << false;
}

void TstDesktopServicesBus::trayWatcherThereFromTheStart()
{
    QFETCH(bool, HostRegistered);
    QFETCH(bool, Silent);
    QFETCH(bool, Present);
    TStandIn Watcher;
    Watcher.HostRegistered = HostRegistered;
    Watcher.Silent = Silent;
    // The watcher has to own its name before the watch is built, as this test is about the state
    // found at the start.
    StartService(WatcherService, WatcherPath, Watcher);

    TTrayHostWatch Watch(Bus.Connect(QStringLiteral("program")), nullptr, 300);
    // Nothing is known before the answer: the constructor never waits for the bus.
    QVERIFY(!Watch.Present());
    QSignalSpy Changes(&Watch, &TTrayHostWatch::PresentChanged);
    // Twice the 300 ms the watch allows for an answer, so that in the silent row the wait has run
    // out before the result is read.
    QTest::qWait(600);
    QCOMPARE(Watch.Present(), Present);
    // Becoming present is told once. Staying absent is no change, so the rows without a tray
    // expect no signal.
    QCOMPARE(Changes.size(), Present ? 1 : 0);
}

void TstDesktopServicesBus::trayWatcherComingLaterAndGoing()
{
    TTrayHostWatch Watch(Bus.Connect(QStringLiteral("program")));
    QSignalSpy Changes(&Watch, &TTrayHostWatch::PresentChanged);
    QTest::qWait(200);
    QVERIFY(!Watch.Present());

    TStandIn Watcher;
    // The connection is kept because the name is given up through it further down.
    QDBusConnection Service = StartService(WatcherService, WatcherPath, Watcher);
    QTRY_VERIFY_WITH_TIMEOUT(Watch.Present(), 5000);
    QCOMPARE(Changes.size(), 1);

    // Only the name goes; the connection stays open. The watch has to notice the loss of the
    // owner, which is the second change.
    Service.unregisterService(WatcherService);
    QTRY_VERIFY_WITH_TIMEOUT(!Watch.Present(), 5000);
    QCOMPARE(Changes.size(), 2);
}

void TstDesktopServicesBus::trayHostRegisteredLater()
{
    TStandIn Watcher;
    Watcher.HostRegistered = false;
    QDBusConnection Service = StartService(WatcherService, WatcherPath, Watcher);
    TTrayHostWatch Watch(Bus.Connect(QStringLiteral("program")));
    QTest::qWait(300);
    QVERIFY(!Watch.Present());

    // Another program's signal of the same name says nothing.
    Watcher.HostRegistered = true;
    const QDBusMessage Registered = QDBusMessage::createSignal(
        WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"));
    Bus.Connect(QStringLiteral("other")).send(Registered);
    QTest::qWait(300);
    QVERIFY(!Watch.Present());

    // The same message from the connection that owns the name counts, because the bus stamps each
    // message with its real sender.
    Service.send(Registered);
    QTRY_VERIFY_WITH_TIMEOUT(Watch.Present(), 5000);
}

void TstDesktopServicesBus::trayWithoutABus()
{
    // Building the watch on a connection that is not there must neither fail nor print a warning,
    // which init() turns into a failure.
    TTrayHostWatch Watch(Bus.Missing());
    QTest::qWait(100);
    QVERIFY(!Watch.Present());
}

void TstDesktopServicesBus::announcesAndReplaces()
{
    TStandIn Service;
    StartService(NotificationsService, NotificationsPath, Service);
    const auto Announcer = Notifications();
    QTRY_VERIFY_WITH_TIMEOUT(Announcer->Available(), 5000);

    QVERIFY(Announcer->Announce(3, QStringLiteral("Сайт на Qt")));
    QTRY_COMPARE_WITH_TIMEOUT(Announcer->Shown(), 101u, 5000);
    QVERIFY(Announcer->Announce(4, QStringLiteral("Второй проект")));
    QTRY_COMPARE_WITH_TIMEOUT(Service.Notified.size(), 2, 5000);

    // The arguments lie in the order of the Notify call: program name 0, id to replace 1, icon 2,
    // summary 3, body 4, actions 5.
    const QVariantList First = Service.Notified.at(0);
    QCOMPARE(First.at(0).toString(), QStringLiteral("Tarvolink-notify"));
    // An id of 0 asks for a new notification in place of none.
    QCOMPARE(First.at(1).toUInt(), 0u);
    QCOMPARE(First.at(3).toString(), QStringLiteral("Информер новых проектов Tarvolink"));
    QCOMPARE(First.at(4).toString(), QStringLiteral("Новых проектов: 3\nСайт на Qt"));
    // The list holds pairs of a key and its label. The key comes back in ActionInvoked when the
    // button is pressed.
    QCOMPARE(First.at(5).toStringList(),
             (QStringList{QStringLiteral("show"), QStringLiteral("Показать")}));
    // The next poll's announcement takes the place of the one on screen.
    QCOMPARE(Service.Notified.at(1).at(1).toUInt(), 101u);
    QCOMPARE(Service.Notified.at(1).at(4).toString(),
             QStringLiteral("Новых проектов: 4\nВторой проект"));

    Announcer->Close();
    QTRY_COMPARE_WITH_TIMEOUT(Service.Closed, QList<uint>{101u}, 5000);
    // Closing forgets the id as well, so a later announcement has nothing to replace.
    QCOMPARE(Announcer->Shown(), 0u);
}

void TstDesktopServicesBus::bodyForAServiceWithMarkup()
{
    // Holds both kinds of character that matter, the angle brackets and the ampersand. Without
    // markup they pass unchanged, with it they become entities and the user reads the same title.
    const QString Title = QStringLiteral("<b>C++ & Qt</b>");
    QCOMPARE(TDesktopNotifications::Body(1, Title, false),
             QStringLiteral("Новых проектов: 1\n<b>C++ & Qt</b>"));
    QCOMPARE(TDesktopNotifications::Body(1, Title, true),
             QStringLiteral("Новых проектов: 1\n&lt;b&gt;C++ &amp; Qt&lt;/b&gt;"));

    TStandIn Service;
    Service.Capabilities.append(QStringLiteral("body-markup"));
    StartService(NotificationsService, NotificationsPath, Service);
    const auto Announcer = Notifications();
    QTRY_VERIFY_WITH_TIMEOUT(Announcer->Available(), 5000);
    // The capabilities come after the owner.
    QTest::qWait(200);
    QVERIFY(Announcer->Announce(1, Title));
    QTRY_COMPARE_WITH_TIMEOUT(Service.Notified.size(), 1, 5000);
    QCOMPARE(Service.Notified.first().at(4).toString(),
             TDesktopNotifications::Body(1, Title, true));
}

void TstDesktopServicesBus::actionsFromTheServiceAlone_data()
{
    QTest::addColumn<bool>("FromService");
    QTest::addColumn<uint>("Id");
    QTest::addColumn<QString>("Key");
    QTest::addColumn<bool>("Shows");
    QTest::newRow("the action") << true << 101u << "show" << true;
    QTest::newRow("a click on the notification") << true << 101u << "default" << true;
    QTest::newRow("another key") << true << 101u << "close" << false;
    // 7 is an id that the program was not given, so its action belongs to somebody else's
    // notification.
    QTest::newRow("another notification") << true << 7u << "show" << false;
    QTest::newRow("another program") << false << 101u << "show" << false;
}

void TstDesktopServicesBus::actionsFromTheServiceAlone()
{
    QFETCH(bool, FromService);
    QFETCH(uint, Id);
    QFETCH(QString, Key);
    QFETCH(bool, Shows);
    TStandIn Service;
    QDBusConnection Connection = StartService(NotificationsService, NotificationsPath, Service);
    const auto Announcer = Notifications();
    QTRY_VERIFY_WITH_TIMEOUT(Announcer->Available(), 5000);
    QVERIFY(Announcer->Announce(1, QStringLiteral("Проект")));
    // The signal names 101, which the announcer can recognise only after it has received that id.
    QTRY_COMPARE_WITH_TIMEOUT(Announcer->Shown(), 101u, 5000);

    QSignalSpy Show(Announcer.get(), &TDesktopNotifications::ShowRequested);
    const QDBusMessage Signal = NotificationSignal(QStringLiteral("ActionInvoked"), Id, Key);
    (FromService ? Connection : Bus.Connect(QStringLiteral("other"))).send(Signal);
    if (Shows) {
        QTRY_COMPARE_WITH_TIMEOUT(Show.size(), 1, 5000);
    } else {
        // Nothing can be waited for when no signal is expected, so the test gives a wrong one 300
        // ms to show itself.
        QTest::qWait(300);
        QCOMPARE(Show.size(), 0);
    }
}

void TstDesktopServicesBus::closedNotificationIsNotReplaced()
{
    TStandIn Service;
    QDBusConnection Connection = StartService(NotificationsService, NotificationsPath, Service);
    const auto Announcer = Notifications();
    QTRY_VERIFY_WITH_TIMEOUT(Announcer->Available(), 5000);
    QVERIFY(Announcer->Announce(1, QStringLiteral("Проект")));
    QTRY_COMPARE_WITH_TIMEOUT(Announcer->Shown(), 101u, 5000);

    // The user closed it: the next announcement is a new one.
    Connection.send(NotificationSignal(QStringLiteral("NotificationClosed"), 101, 2u));
    QTRY_COMPARE_WITH_TIMEOUT(Announcer->Shown(), 0u, 5000);
    QVERIFY(Announcer->Announce(2, QStringLiteral("Ещё проект")));
    QTRY_COMPARE_WITH_TIMEOUT(Service.Notified.size(), 2, 5000);
    // The closed 101 is forgotten, so the second call asks for a new notification with 0.
    QCOMPARE(Service.Notified.at(1).at(1).toUInt(), 0u);
}

void TstDesktopServicesBus::takenAwayBeforeItsAnswer_data()
{
    QTest::addColumn<bool>("Refuse");
    QTest::newRow("taken") << false;
    QTest::newRow("refused") << true;
}

void TstDesktopServicesBus::takenAwayBeforeItsAnswer()
{
    QFETCH(bool, Refuse);
    TStandIn Service;
    Service.Refuse = Refuse;
    StartService(NotificationsService, NotificationsPath, Service);
    const auto Announcer = Notifications();
    QTRY_VERIFY_WITH_TIMEOUT(Announcer->Available(), 5000);
    QSignalSpy Failed(Announcer.get(), &TDesktopNotifications::AnnouncementFailed);

    // The user saw the projects another way before the service answered: the notification
    // goes once its id is there, and a refusal no longer asks for the pop-up.
    QVERIFY(Announcer->Announce(1, QStringLiteral("Проект")));
    // No event loop runs between the two calls, so the answer cannot have been handled yet and
    // there is no id to close.
    Announcer->Close();
    if (Refuse) {
        QTest::qWait(300);
        QCOMPARE(Failed.size(), 0);
        // A refused notification has no id, so there is nothing to close on the service either.
        QVERIFY(Service.Closed.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(Service.Closed, QList<uint>{101u}, 5000);
        QCOMPARE(Announcer->Shown(), 0u);
    }
}

void TstDesktopServicesBus::announcementBeforeTheServiceIsKnown_data()
{
    QTest::addColumn<bool>("Service");
    QTest::newRow("a service") << true;
    QTest::newRow("none") << false;
}

void TstDesktopServicesBus::announcementBeforeTheServiceIsKnown()
{
    QFETCH(bool, Service);
    // Declared in both rows but put on the bus in just one; the name Service is taken by the
    // fetched column.
    TStandIn Stand;
    if (Service) {
        StartService(NotificationsService, NotificationsPath, Stand);
    }
    // At once, before the bus has told who owns the service: the announcement waits for it.
    const auto Announcer = Notifications();
    QSignalSpy Failed(Announcer.get(), &TDesktopNotifications::AnnouncementFailed);
    QVERIFY(!Announcer->Available());
    QVERIFY(Announcer->Announce(1, QStringLiteral("Первый")));
    // The second announcement takes the place of the waiting first one. True means accepted for
    // now, not shown.
    QVERIFY(Announcer->Announce(2, QStringLiteral("Второй")));
    if (Service) {
        // One call comes out of the two announcements, and its body carries the count 2 of the
        // later one.
        QTRY_COMPARE_WITH_TIMEOUT(Stand.Notified.size(), 1, 5000);
        QCOMPARE(Stand.Notified.first().at(4).toString(),
                 QStringLiteral("Новых проектов: 2\nВторой"));
        QCOMPARE(Failed.size(), 0);
    } else {
        // The two announcements end in a single failure, as one of them was still waiting.
        QTRY_COMPARE_WITH_TIMEOUT(Failed.size(), 1, 5000);
        // Now that the bus has told, none is there.
        QVERIFY(!Announcer->Announce(3, QStringLiteral("Третий")));
    }
}

void TstDesktopServicesBus::messageBesideTheAnnouncements()
{
    TStandIn Service;
    QDBusConnection Connection = StartService(NotificationsService, NotificationsPath, Service);
    const auto Announcer = Notifications();
    QTRY_VERIFY_WITH_TIMEOUT(Announcer->Available(), 5000);
    QSignalSpy Show(Announcer.get(), &TDesktopNotifications::ShowRequested);
    QSignalSpy Clicked(Announcer.get(), &TDesktopNotifications::MessageClicked);

    QVERIFY(Announcer->ShowMessage(QStringLiteral("Программа"), QStringLiteral("Выберите")));
    QVERIFY(Announcer->Announce(1, QStringLiteral("Проект")));
    // The message was first and has 101, the announcement 102. Shown() follows the announcement
    // alone.
    QTRY_COMPARE_WITH_TIMEOUT(Announcer->Shown(), 102u, 5000);
    const QVariantList Message = Service.Notified.at(0);
    QCOMPARE(Message.at(1).toUInt(), 0u);
    QCOMPARE(Message.at(3).toString(), QStringLiteral("Программа"));
    QCOMPARE(Message.at(4).toString(), QStringLiteral("Выберите"));
    // A click on the message itself is its one action.
    QCOMPARE(Message.at(5).toStringList(),
             (QStringList{QStringLiteral("default"), QStringLiteral("Открыть")}));
    // The announcement did not replace the message.
    QCOMPARE(Service.Notified.at(1).at(1).toUInt(), 0u);

    Connection.send(
        NotificationSignal(QStringLiteral("ActionInvoked"), 101, QStringLiteral("default")));
    QTRY_COMPARE_WITH_TIMEOUT(Clicked.size(), 1, 5000);
    Connection.send(
        NotificationSignal(QStringLiteral("ActionInvoked"), 102, QStringLiteral("show")));
    QTRY_COMPARE_WITH_TIMEOUT(Show.size(), 1, 5000);
    // The click on the announcement raised no second message click: the id decides which signal is
    // emitted.
    QCOMPARE(Clicked.size(), 1);

    // A message again replaces the one shown before.
    QVERIFY(Announcer->ShowMessage(QStringLiteral("Программа"), QStringLiteral("Снова")));
    QTRY_COMPARE_WITH_TIMEOUT(Service.Notified.size(), 3, 5000);
    // The announcer keeps the message's id apart from the announcement's: the third call replaces
    // 101, although 102 was given out last.
    QCOMPARE(Service.Notified.at(2).at(1).toUInt(), 101u);
}

void TstDesktopServicesBus::noServiceNothingSent()
{
    const auto Announcer = Notifications(300);
    QTest::qWait(300);
    QVERIFY(!Announcer->Available());
    // Unlike an announcement made before the owner is known, this one is turned down at once, so
    // the caller can show the projects another way.
    QVERIFY(!Announcer->Announce(1, QStringLiteral("Проект")));
    QVERIFY(!Announcer->ShowMessage(QStringLiteral("Программа"), QStringLiteral("Текст")));

    TDesktopNotifications WithoutBus(Bus.Missing(), QStringLiteral("Tarvolink-notify"),
                                     QStringLiteral("entry"));
    QVERIFY(!WithoutBus.Announce(1, QStringLiteral("Проект")));
}

void TstDesktopServicesBus::refusedAnnouncementIsTold()
{
    TStandIn Service;
    Service.Refuse = true;
    StartService(NotificationsService, NotificationsPath, Service);
    const auto Announcer = Notifications();
    QTRY_VERIFY_WITH_TIMEOUT(Announcer->Available(), 5000);
    QSignalSpy Failed(Announcer.get(), &TDesktopNotifications::AnnouncementFailed);
    // True although the service will refuse: the refusal comes later, through AnnouncementFailed.
    QVERIFY(Announcer->Announce(1, QStringLiteral("Проект")));
    QTRY_COMPARE_WITH_TIMEOUT(Failed.size(), 1, 5000);
    QCOMPARE(Announcer->Shown(), 0u);
}

void TstDesktopServicesBus::serviceComingLater()
{
    const auto Announcer = Notifications();
    QTest::qWait(200);
    QVERIFY(!Announcer->Available());
    TStandIn Service;
    QDBusConnection Connection = StartService(NotificationsService, NotificationsPath, Service);
    QTRY_VERIFY_WITH_TIMEOUT(Announcer->Available(), 5000);
    Connection.unregisterService(NotificationsService);
    // Availability follows the owner of the name in both directions, without a new announcer.
    QTRY_VERIFY_WITH_TIMEOUT(!Announcer->Available(), 5000);
}

// An application without a GUI is enough: the bus needs an event loop but no display.
QTEST_GUILESS_MAIN(TstDesktopServicesBus)
#include "tst_desktopservices_bus.moc"
