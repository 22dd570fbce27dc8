// The watch of the kernel's network tables, in a network namespace of the test's own: links,
// addresses and a default route come and go there without touching the machine's network.

#include "feed/Download.h"
#include "feed/RouteWatch.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <sched.h>

namespace {

// Runs "ip" with Arguments; true when it succeeded.
bool Ip(const QString &Arguments)
{
    QProcess Process;
    Process.setProcessChannelMode(QProcess::ForwardedChannels);
    Process.start(QStringLiteral("ip"), Arguments.split(u' '));
    return Process.waitForFinished(10000) && Process.exitStatus() == QProcess::NormalExit &&
           Process.exitCode() == 0;
}

// A pair of linked interfaces, one end with the default route through the other: the
// namespace then counts as online, and no packet can leave it.
bool AddLink()
{
    return Ip(QStringLiteral("link add d0 type veth peer name d1")) &&
           Ip(QStringLiteral("addr add 10.199.0.1/24 dev d1")) &&
           Ip(QStringLiteral("addr add 10.199.0.2/24 dev d0")) &&
           Ip(QStringLiteral("link set d1 up")) && Ip(QStringLiteral("link set d0 up"));
}

// Lets the event loop take whatever the kernel has queued: "ip" has ended, so its changes
// have been announced.
void TakeEvents()
{
    for (int I = 0; I < 3; ++I) {
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestRouteWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void reportsChangesWhileListening();
    void quietWhenNotListening();
};

void TestRouteWatch::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
        QSKIP("ip is not available");
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        QSKIP("no permission to make a network namespace");
    }
    QVERIFY(Ip(QStringLiteral("link set lo up")));
    QVERIFY(!IsOnline());
}

void TestRouteWatch::cleanup()
{
    Ip(QStringLiteral("link del d0"));
}

void TestRouteWatch::reportsChangesWhileListening()
{
    TRouteWatch Watch;
    QSignalSpy Changed(&Watch, &TRouteWatch::Changed);
    Watch.SetListening(true);
    // One at once, since the tables may have changed before it listened.
    QTRY_COMPARE(Changed.count(), 1);

    QVERIFY(AddLink());
    QTRY_VERIFY(Changed.count() > 1);
    QVERIFY(!IsOnline());

    const int Before = Changed.count();
    QVERIFY(Ip(QStringLiteral("route add default via 10.199.0.1 dev d0")));
    QTRY_VERIFY(Changed.count() > Before);
    QVERIFY(IsOnline());

    // The link goes down and takes the route with it.
    const int Up = Changed.count();
    QVERIFY(Ip(QStringLiteral("link set d0 down")));
    QTRY_VERIFY(Changed.count() > Up);
    QVERIFY(!IsOnline());
}

void TestRouteWatch::quietWhenNotListening()
{
    TRouteWatch Watch;
    QSignalSpy Changed(&Watch, &TRouteWatch::Changed);
    QVERIFY(AddLink());
    TakeEvents();
    QCOMPARE(Changed.count(), 0);

    Watch.SetListening(true);
    QTRY_VERIFY(Changed.count() >= 1);
    Watch.SetListening(false);
    // The new link's own messages (its addresses settling) may still have come while the
    // watch listened; from the moment it stops, nothing more.
    const int Stopped = Changed.count();
    QVERIFY(Ip(QStringLiteral("route add default via 10.199.0.1 dev d0")));
    TakeEvents();
    QCOMPARE(Changed.count(), Stopped);
    QVERIFY(!Watch.Listening());
}

QTEST_GUILESS_MAIN(TestRouteWatch)
#include "tst_routewatch.moc"
