// GNOME's banners setting on a session bus that takes the connection and never answers: the
// settings store reads its database file and speaks to the bus from a thread of its own, so
// the watch reads the setting at once and the program's events run on. The database is
// written beforehand by the real store on a bus of the test's own; this process then sees only
// the silent bus.

#include "desktop/GnomeBanners.h"
#include "tests/support/DconfStore.h"
#include "tests/support/TestBus.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TstGnomeBannersSilentBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsWithoutWaitingForTheBus();

private:
    QTemporaryDir Folder;
    QLocalServer Silent;
    QList<QLocalSocket *> Held;
    TTestBus Bus;
    TDconfStore Store;
};

void TstGnomeBannersSilentBus::initTestCase()
{
    if (const QString Missing = TDconfStore::Missing(); !Missing.isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("not installed: ") + Missing));
    }
    QVERIFY(Bus.Start());
    QVERIFY(Store.Start(Bus.Address()));
    QVERIFY(Store.Set(QStringLiteral("org.gnome.desktop.notifications"),
                      QStringLiteral("show-banners"), QStringLiteral("false")));
    Store.Stop();

    QVERIFY(Folder.isValid());
    QVERIFY(Silent.listen(Folder.filePath(QStringLiteral("silent"))));
    connect(&Silent, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *Peer = Silent.nextPendingConnection()) {
            Held.append(Peer);
        }
    });
    Store.UseInThisProcess(QStringLiteral("unix:path=") + Silent.fullServerName());
}

void TstGnomeBannersSilentBus::readsWithoutWaitingForTheBus()
{
    int Ticks = 0;
    QTimer Ticker;
    connect(&Ticker, &QTimer::timeout, &Ticker, [&Ticks] { ++Ticks; });
    Ticker.start(10);

    TGnomeBannersWatch Watch;
    QVERIFY(Watch.Watching());
    QVERIFY(Watch.Held());
    // The store's thread has reached the silent bus, and the events run on meanwhile.
    QTRY_COMPARE(Held.size(), 1);
    QTRY_VERIFY(Ticks >= 10);
    QVERIFY(Watch.Held());
}

QTEST_GUILESS_MAIN(TstGnomeBannersSilentBus)
#include "tst_gnomebannerssilentbus.moc"
