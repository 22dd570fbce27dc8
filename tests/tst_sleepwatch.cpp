// The watch of the machine's sleep, on a bus of the test's own that stands in for the system
// bus, with the test itself in the login manager's place.

#include "feed/SleepWatch.h"
#include "tests/support/TestBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString LoginService = QStringLiteral("org.freedesktop.login1");

// Puts the signal on Sender's own connection, so the bus marks it as coming from that connection.
// The result only says that the message was queued, not that a watch has received it, so callers
// have to wait or poll for the effect.
bool PrepareForSleep(QDBusConnection &Sender, bool Sleeping)
{
    QDBusMessage Signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    // The argument is true just before the machine sleeps and false once it has woken.
    Signal << Sleeping;
    return Sender.send(Signal);
}

} // namespace

// One bus serves all the tests, while each test opens its own named connections and plays the
// login manager by registering LoginService on one of them.
class TestSleepWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void wakingIsReported();
    void othersAreNotTheLoginManager();
    void loginManagerStartingLater();
    void silentWithoutBusOrLoginManager_data();
    void silentWithoutBusOrLoginManager();

private:
    QDBusConnection Connect(const QString &Name) { return Bus.Connect(Name); }

    TTestBus Bus;
};

void TestSleepWatch::initTestCase()
{
    if (!TTestBus::Available()) {
        QSKIP("dbus-daemon is not available");
    }
    QVERIFY(Bus.Start());
}

void TestSleepWatch::init()
{
    // Whatever a watch has to say about a missing bus or login manager, it must not.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TestSleepWatch::cleanup()
{
    // The tests reuse names such as "login" and "program", so no connection may carry over to the
    // next one.
    Bus.DisconnectAll();
}

void TestSleepWatch::wakingIsReported()
{
    QDBusConnection Login = Connect(QStringLiteral("login"));
    QVERIFY(Login.registerService(LoginService));
    TSleepWatch Watch(Connect(QStringLiteral("program")));
    QSignalSpy Woke(&Watch, &TSleepWatch::Woke);

    QVERIFY(PrepareForSleep(Login, true));
    QVERIFY(PrepareForSleep(Login, false));
    // Two signals went out and one Woke is expected: going to sleep must not count as waking.
    QTRY_COMPARE(Woke.count(), 1);
    QVERIFY(Login.unregisterService(LoginService));
}

void TestSleepWatch::othersAreNotTheLoginManager()
{
    QDBusConnection Login = Connect(QStringLiteral("login"));
    QVERIFY(Login.registerService(LoginService));
    QDBusConnection Other = Connect(QStringLiteral("other"));
    QDBusConnection Program = Connect(QStringLiteral("program"));
    TSleepWatch Watch(Program);
    QSignalSpy Woke(&Watch, &TSleepWatch::Woke);

    // Path, interface and member match the real signal. Only the sender differs, as Other does not
    // own the login manager's name.
    QVERIFY(PrepareForSleep(Other, false));
    // Calls to the bus, answered in order: once both are back, the signal has reached the
    // watch, or been dropped.
    QVERIFY(Other.interface()->isServiceRegistered(LoginService).value());
    QVERIFY(Program.interface()->isServiceRegistered(LoginService).value());
    // What has arrived on the connection still reaches the watch through the event loop, so it
    // gets a few rounds before the count is read.
    for (int I = 0; I < 3; ++I) {
        QCoreApplication::processEvents();
    }
    QCOMPARE(Woke.count(), 0);

    // The real sender is heard, which shows that the zero above did not come from a watch that
    // hears nothing.
    QVERIFY(PrepareForSleep(Login, false));
    QTRY_COMPARE(Woke.count(), 1);
    QVERIFY(Login.unregisterService(LoginService));
}

void TestSleepWatch::loginManagerStartingLater()
{
    TSleepWatch Watch(Connect(QStringLiteral("program")));
    QSignalSpy Woke(&Watch, &TSleepWatch::Woke);
    QDBusConnection Login = Connect(QStringLiteral("login"));
    QVERIFY(Login.registerService(LoginService));

    // The comma expression sends a new signal at each retry, since the watch may learn of the
    // name's owner only after the first ones. Several may then be reported, hence "> 0" and not an
    // exact count.
    QTRY_VERIFY_WITH_TIMEOUT((PrepareForSleep(Login, false), Woke.count() > 0), 5000);
    QVERIFY(Login.unregisterService(LoginService));
}

void TestSleepWatch::silentWithoutBusOrLoginManager_data()
{
    QTest::addColumn<bool>("WithBus");
    QTest::newRow("no bus") << false;
    QTest::newRow("a bus without the login manager") << true;
}

void TestSleepWatch::silentWithoutBusOrLoginManager()
{
    QFETCH(bool, WithBus);
    const QDBusConnection Program = WithBus ? Connect(QStringLiteral("program")) : Bus.Missing();
    QCOMPARE(Program.isConnected(), WithBus);
    TSleepWatch Watch(Program);
    QSignalSpy Woke(&Watch, &TSleepWatch::Woke);
    // The count below is only half of the check: through init(), a warning logged while the watch
    // is made or events run fails the test as well.
    QCoreApplication::processEvents();
    QCOMPARE(Woke.count(), 0);
}

QTEST_GUILESS_MAIN(TestSleepWatch)
#include "tst_sleepwatch.moc"
