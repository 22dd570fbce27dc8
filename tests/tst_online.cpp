/*
 * Checks that HasDefaultRoute tells an online machine from an offline one by the text of the
 * kernel's IPv4 and IPv6 route tables. One test passes it fixed tables put together from the
 * constants below; the other has cat print the kernel's tables inside a new network namespace. The
 * fixed rows need neither a network nor privileges, while the namespace test skips itself where it
 * cannot run.
 */
#include "feed/Download.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

const QByteArray Ipv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// Destination and mask are both zero, which makes this a default route.
const QByteArray Ipv4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
// A nonzero destination and mask: this route reaches one subnet only, so it must not count as
// online.
const QByteArray Ipv4Subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
const QByteArray Ipv6Default =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n";
// Zero destination and zero prefix length, as in Ipv6Default, but on the loopback.
const QByteArray Ipv6Reject =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
// The prefix length is hexadecimal: 40 means 64 bits, so this is no default route.
const QByteArray Ipv6Local =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0\n";

} // namespace

class TestOnline : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultRoute_data();
    void defaultRoute();
    void aNetworkNamespaceOfItsOwnIsOffline();
};

void TestOnline::defaultRoute_data()
{
    QTest::addColumn<QByteArray>("ipv4");
    QTest::addColumn<QByteArray>("ipv6");
    QTest::addColumn<bool>("online");
    QTest::newRow("IPv4 default route")
        << Ipv4Header + Ipv4Default + Ipv4Subnet << Ipv6Reject << true;
    QTest::newRow("IPv6 default route only") << Ipv4Header << Ipv6Local + Ipv6Default << true;
    QTest::newRow("only a subnet") << Ipv4Header + Ipv4Subnet << Ipv6Local << false;
    QByteArray Down = Ipv4Default;
    // Flags 3 become 2, which clears the lowest bit, the one for "up", and leaves the gateway in
    // place.
    Down.replace("0003", "0002");
    QTest::newRow("default route not up") << Ipv4Header + Down << QByteArray() << false;
    QByteArray Loopback = Ipv4Default;
    Loopback.replace("eth0", "lo");
    QTest::newRow("default route on the loopback") << Ipv4Header + Loopback << Ipv6Reject << false;
    QTest::newRow("unreachable route on the loopback") << Ipv4Header << Ipv6Reject << false;
    QTest::newRow("empty tables") << QByteArray() << QByteArray() << false;
    // Lines with too few fields must give false.
    QTest::newRow("garbage") << QByteArray("\x01\x02 zz\n\n 0 0 0") << QByteArray("00 00") << false;
}

void TestOnline::defaultRoute()
{
    QFETCH(QByteArray, ipv4);
    QFETCH(QByteArray, ipv6);
    QFETCH(bool, online);
    QCOMPARE(HasDefaultRoute(ipv4, ipv6), online);
}

void TestOnline::aNetworkNamespaceOfItsOwnIsOffline()
{
    // A new network namespace has nothing but a loopback that is down: the kernel's own
    // tables there must read as offline.
    const QString Unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (Unshare.isEmpty()) {
        QSKIP("unshare is not available");
    }
    QByteArray Tables[2];
    const QString Files[2] = {QStringLiteral("/proc/net/route"),
                              QStringLiteral("/proc/net/ipv6_route")};
    for (int I = 0; I < 2; ++I) {
        QProcess Cat;
        Cat.start(Unshare, {QStringLiteral("-n"), QStringLiteral("cat"), Files[I]});
        // This also fails when the process could not be started.
        QVERIFY(Cat.waitForFinished(10000));
        // A refused namespace says nothing about the route check, so the test is skipped rather
        // than failed.
        if (Cat.exitCode() != 0) {
            QSKIP("no permission to make a network namespace");
        }
        Tables[I] = Cat.readAllStandardOutput();
    }
    QVERIFY(!HasDefaultRoute(Tables[0], Tables[1]));
}

QTEST_GUILESS_MAIN(TestOnline)
#include "tst_online.moc"
