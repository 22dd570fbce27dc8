// The watch of the machine's sleep, on a bus of the test's own that stands in for the system
// bus, with the test itself in the login manager's place.

#include "desktop/SleepWatch.h"
#include "tests/support/TestBus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Each test that plays the login manager registers this name on its own connection and releases it
// at the end, so the next one can register it again: registerService fails while another
// connection owns the name.
const QString LoginService = QStringLiteral("org.freedesktop.login1");

// Broadcasts the sleep signal with no destination, so the bus tells senders apart only by the
// connection it came from. True means the message was handed over for sending, not that the watch
// got it; the tests wait on Woke for that.
bool PrepareForSleep(QDBusConnection &Sender, bool Sleeping)
{
    QDBusMessage Signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    Signal << Sleeping;
    return Sender.send(Signal);
}

} // namespace

// One private bus serves all the tests. Each test builds a watch on it, lets Qt's event loop run
// until Watching or Woke arrives, and sends the login manager's signals from connections of its
// own.
class TestSleepWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void wakingIsReported_data();
    void wakingIsReported();
    void othersAreNotTheLoginManager();
    void loginManagerStartingLater();
    void silentWithoutBusOrLoginManager_data();
    void silentWithoutBusOrLoginManager();

private:
    QDBusConnection Connect(const QString &Name) { return Bus.Connect(Name); }

    TTestBus Bus;
    QString Address;
};

void TestSleepWatch::initTestCase()
{
    if (!TTestBus::Available()) {
        QSKIP("dbus-daemon is not available");
    }
    QVERIFY(Bus.Start());
    Address = Bus.Address();
}

// Set before each test function since Qt drops the pattern when the function ends.
void TestSleepWatch::init()
{
    // Whatever a watch has to say about a missing bus or login manager, it must not.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// Runs after each data row, even one whose check failed, so an address put in the environment
// cannot leak into the next row.
void TestSleepWatch::cleanup()
{
    Bus.DisconnectAll();
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

void TestSleepWatch::wakingIsReported_data()
{
    QTest::addColumn<bool>("FromEnvironment");
    // Before the bus's own address: "$BUS" stands for it.
    QTest::addColumn<QString>("Given");
    QTest::newRow("the bus at the address given") << false << "$BUS";
    QTest::newRow("the system bus the environment names") << true << "$BUS";
    QTest::newRow("the first address of a list that leads to a bus")
        << false << "tcp:host=127.0.0.1,port=1;unix:path=/nonexistent/bus;unix:path=;$BUS";
}

void TestSleepWatch::wakingIsReported()
{
    QFETCH(bool, FromEnvironment);
    QFETCH(QString, Given);
    // In the list row three entries without a bus of the test's own come first, and the real
    // address ends up fourth.
    const QString Where = Given.replace(QStringLiteral("$BUS"), Address);
    if (FromEnvironment) {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", Where.toUtf8());
    }
    QDBusConnection Login = Connect(QStringLiteral("login"));
    QVERIFY(Login.registerService(LoginService));
    // An empty address leaves the watch to the environment, so the variable has to be set before
    // this line.
    TSleepWatch Watch(FromEnvironment ? QString() : Where);
    QSignalSpy Watching(&Watch, &TSleepWatch::Watching);
    QSignalSpy Woke(&Watch, &TSleepWatch::Woke);
    // The bus keeps no signals for late listeners: one sent before the watch is ready would be
    // lost.
    QVERIFY(Watching.wait(5000));

    QVERIFY(PrepareForSleep(Login, true));
    QVERIFY(PrepareForSleep(Login, false));
    // Two signals went out, sleep and then wake, and one report is expected, for the wake.
    QTRY_COMPARE(Woke.count(), 1);
    QVERIFY(Login.unregisterService(LoginService));
}

void TestSleepWatch::othersAreNotTheLoginManager()
{
    QDBusConnection Login = Connect(QStringLiteral("login"));
    QVERIFY(Login.registerService(LoginService));
    QDBusConnection Other = Connect(QStringLiteral("other"));
    TSleepWatch Watch(Address);
    QSignalSpy Watching(&Watch, &TSleepWatch::Watching);
    QSignalSpy Woke(&Watch, &TSleepWatch::Woke);
    QVERIFY(Watching.wait(5000));

    // The bus hands the watch its messages in the order it took them: had the other's signal
    // reached the watch, it would be told before the login manager's.
    QVERIFY(PrepareForSleep(Other, false));
    // A blocking call used as a barrier. The bus handles one connection's messages in order, so
    // its reply proves that it has already taken the signal above; between two connections there
    // is no such order.
    QVERIFY(Other.interface()->isServiceRegistered(LoginService).value());
    QVERIFY(PrepareForSleep(Login, false));
    QTRY_COMPARE(Woke.count(), 1);
    // QTRY_COMPARE stops at the first match, so a second report still queued gets its chance to be
    // counted here.
    for (int I = 0; I < 3; ++I) {
        QCoreApplication::processEvents();
    }
    QCOMPARE(Woke.count(), 1);
    QVERIFY(Login.unregisterService(LoginService));
}

void TestSleepWatch::loginManagerStartingLater()
{
    TSleepWatch Watch(Address);
    QSignalSpy Watching(&Watch, &TSleepWatch::Watching);
    QSignalSpy Woke(&Watch, &TSleepWatch::Woke);
    QVERIFY(Watching.wait(5000));
    QDBusConnection Login = Connect(QStringLiteral("login"));
    QVERIFY(Login.registerService(LoginService));

    // The comma expression sends the signal again on every try, since the watch may not yet have
    // learned who owns the name. Several may therefore get through, hence more than 0 and not
    // exactly 1. The inner parentheses keep the macro from splitting at the comma.
    QTRY_VERIFY_WITH_TIMEOUT((PrepareForSleep(Login, false), Woke.count() > 0), 5000);
    QVERIFY(Login.unregisterService(LoginService));
}

void TestSleepWatch::silentWithoutBusOrLoginManager_data()
{
    QTest::addColumn<QString>("Kind");
    QTest::newRow("no bus") << "none";
    QTest::newRow("a bus without the login manager") << "bus";
    QTest::newRow("a bus that takes the connection and never answers") << "silent";
    QTest::newRow("a bus that hangs up at once") << "hangup";
    QTest::newRow("a bus that answers with garbage") << "garbage";
    QTest::newRow("a bus that refuses the credentials") << "rejected";
    QTest::newRow("a bus that answers with endless bytes") << "endless";
}

// Neither a missing bus nor one that never answers holds up the thread that made the watch:
// its events run on, and the watch ends at once when it goes.
void TestSleepWatch::silentWithoutBusOrLoginManager()
{
    QFETCH(QString, Kind);
    QTemporaryDir Folder;
    QVERIFY(Folder.isValid());
    QLocalServer Silent;
    // Only counts the accepted peers; the sockets are children of the server and go with it.
    QList<QLocalSocket *> Held;
    if (Kind != QStringLiteral("none") && Kind != QStringLiteral("bus")) {
        // The kind doubles as the socket's file name, which Where below repeats.
        QVERIFY(Silent.listen(Folder.filePath(Kind)));
    }
    // The peer of each kind but "silent" says its piece at once, and "hangup" goes.
    const QMap<QString, QByteArray> Said{
        {QStringLiteral("hangup"), QByteArray()},
        {QStringLiteral("garbage"), QByteArray("OK 0123\r\n") + QByteArray(64, '\xFF')},
        {QStringLiteral("rejected"), QByteArray("REJECTED EXTERNAL\r\n")},
        {QStringLiteral("endless"), QByteArray(1 << 20, 'x')}};
    // Runs on the test's own thread, from the event loop. A watch that blocked this thread would
    // also keep its peer from ever answering.
    connect(&Silent, &QLocalServer::newConnection, &Silent, [&] {
        while (QLocalSocket *Peer = Silent.nextPendingConnection()) {
            Held.append(Peer);
            if (Said.contains(Kind)) {
                Peer->write(Said[Kind]);
                Peer->flush();
            }
            if (Kind == QStringLiteral("hangup")) {
                Peer->disconnectFromServer();
            }
        }
    });
    const QString Where = Kind == QStringLiteral("bus")
                              ? Address
                              : QStringLiteral("unix:path=") + Folder.filePath(Kind);
    int Ticks = 0;
    QTimer Ticker;
    connect(&Ticker, &QTimer::timeout, &Ticker, [&Ticks] { ++Ticks; });
    // At 10 ms a tick, the ten ticks awaited below take about 100 ms of running event loop.
    Ticker.start(10);
    {
        TSleepWatch Watch(Where);
        QSignalSpy Watching(&Watch, &TSleepWatch::Watching);
        QSignalSpy Woke(&Watch, &TSleepWatch::Woke);
        if (Kind != QStringLiteral("none") && Kind != QStringLiteral("bus")) {
            QTRY_COMPARE(Held.size(), 1);
        }
        QTRY_VERIFY(Ticks >= 10);
        if (Kind == QStringLiteral("bus")) {
            // A bus is enough for Watching; no login manager has to be on it.
            QTRY_COMPARE(Watching.count(), 1);
        } else {
            QCOMPARE(Watching.count(), 0);
        }
        QCOMPARE(Woke.count(), 0);
    }
    QVERIFY(Ticks >= 10);
}

QTEST_GUILESS_MAIN(TestSleepWatch)
#include "tst_sleepwatch.moc"
