// GNOME's do-not-disturb where GNOME keeps it: show-banners of
// org.gnome.desktop.notifications in the desktop's settings store, with the real store of
// Debian's packages (dconf's service on a bus of the test's own, the database in a folder of
// the test's own) changed by GLib's own tool gsettings, as the user's settings panel changes
// it. The program's event loop is Qt's, which runs GLib's on Debian: the store's change
// notifications reach the watch through it.

#include "desktop/GnomeBanners.h"
#include "tests/support/DconfStore.h"
#include "tests/support/TestBus.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString Schema = QStringLiteral("org.gnome.desktop.notifications");
const QString Key = QStringLiteral("show-banners");

// Whether GLib's settings library is loaded into the test.
bool GioMapped()
{
    QFile Maps(QStringLiteral("/proc/self/maps"));
    return Maps.open(QIODevice::ReadOnly) && Maps.readAll().contains("libgio-2.0");
}

} // namespace

class TstGnomeBanners : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    // First: the library stays loaded once a watch has loaded it.
    void settingsLibraryOnlyWithTheSchema();
    void followsTheSetting();
    void heldFromTheStart();
    void nothingWithoutTheSchema_data();
    void nothingWithoutTheSchema();
    void storeServiceGoneAndBack();
    // Last: it ends the bus.
    void busClosingEndsNothing();

private:
    TTestBus Bus;
    TDconfStore Store;
};

void TstGnomeBanners::initTestCase()
{
    if (const QString Missing = TDconfStore::Missing(); !Missing.isEmpty()) {
        QSKIP(qPrintable(QStringLiteral("not installed: ") + Missing));
    }
    QVERIFY(Bus.Start());
    QVERIFY(Store.Start(Bus.Address()));
    Store.UseInThisProcess(Bus.Address());
}

void TstGnomeBanners::init()
{
    QVERIFY(Store.Reset(Schema, Key));
    QCOMPARE(Store.Get(Schema, Key), QStringLiteral("true"));
}

void TstGnomeBanners::settingsLibraryOnlyWithTheSchema()
{
    QVERIFY(!GioMapped());
    TGnomeBannersWatch Watch(nullptr, "org.tarvolink.no-such-schema");
    QVERIFY(!Watch.Watching());
    QVERIFY(!GioMapped());
}

void TstGnomeBanners::followsTheSetting()
{
    TGnomeBannersWatch Watch;
    QVERIFY(Watch.Watching());
    QVERIFY(GioMapped());
    QVERIFY(!Watch.Held());
    QSignalSpy Changed(&Watch, &TGnomeBannersWatch::HeldChanged);

    QVERIFY(Store.Set(Schema, Key, QStringLiteral("false")));
    QTRY_VERIFY(Watch.Held());
    QVERIFY(Store.Set(Schema, Key, QStringLiteral("true")));
    QTRY_VERIFY(!Watch.Held());
    QCOMPARE(Changed.count(), 2);
    QCOMPARE(Changed.at(0).at(0).toBool(), true);
    QCOMPARE(Changed.at(1).at(0).toBool(), false);

    // Another key of the schema is no news.
    QVERIFY(Store.Set(Schema, QStringLiteral("show-in-lock-screen"), QStringLiteral("false")));
    QVERIFY(Store.Set(Schema, Key, QStringLiteral("false")));
    QTRY_VERIFY(Watch.Held());
    QCOMPARE(Changed.count(), 3);
    QVERIFY(Store.Reset(Schema, QStringLiteral("show-in-lock-screen")));
}

void TstGnomeBanners::heldFromTheStart()
{
    QVERIFY(Store.Set(Schema, Key, QStringLiteral("false")));
    // Read when the watch is made: the first poll at start already knows.
    TGnomeBannersWatch Watch;
    QVERIFY(Watch.Held());
    QSignalSpy Changed(&Watch, &TGnomeBannersWatch::HeldChanged);
    QVERIFY(Store.Reset(Schema, Key));
    QTRY_VERIFY(!Watch.Held());
    QCOMPARE(Changed.count(), 1);
}

void TstGnomeBanners::nothingWithoutTheSchema_data()
{
    QTest::addColumn<QByteArray>("Named");
    QTest::newRow("no such schema") << QByteArray("org.tarvolink.no-such-schema");
    QTest::newRow("a schema without the key") << QByteArray("org.gnome.desktop.interface");
}

void TstGnomeBanners::nothingWithoutTheSchema()
{
    QFETCH(QByteArray, Named);
    QVERIFY(Store.Set(Schema, Key, QStringLiteral("false")));
    TGnomeBannersWatch Watch(nullptr, Named);
    QVERIFY(!Watch.Watching());
    QVERIFY(!Watch.Held());
}

void TstGnomeBanners::storeServiceGoneAndBack()
{
    QVERIFY(Store.Set(Schema, Key, QStringLiteral("false")));
    TGnomeBannersWatch Watch;
    QVERIFY(Watch.Held());
    QSignalSpy Changed(&Watch, &TGnomeBannersWatch::HeldChanged);

    // The store's service ends (it is started again when needed): what the database says
    // stands, and the changes made once it is back are followed.
    Store.Stop();
    QVERIFY(Watch.Held());
    QVERIFY(Store.Start(Bus.Address()));
    QVERIFY(Store.Set(Schema, Key, QStringLiteral("true")));
    QTRY_VERIFY(!Watch.Held());
    QCOMPARE(Changed.count(), 1);
}

void TstGnomeBanners::busClosingEndsNothing()
{
    TGnomeBannersWatch Watch;
    QVERIFY(Store.Set(Schema, Key, QStringLiteral("false")));
    QTRY_VERIFY(Watch.Held());

    // The session bus closes under the store's connection, which GLib would answer by
    // ending the program (SIGTERM, which ends this test too): the watch goes on with the
    // last value.
    Store.Stop();
    Bus.Stop();
    QTest::qWait(500);
    QVERIFY(Watch.Held());
}

QTEST_GUILESS_MAIN(TstGnomeBanners)
#include "tst_gnomebanners.moc"
