// The work area of each monitor: what the panels' struts leave of it, and the areas a window
// manager tells for its monitors.

#include "desktop/WorkAreas.h"

#include <QTest>

#include <cstdint>

// Checks how the work area of each monitor is worked out, by calling free functions on plain
// rectangles and numbers, with no X server involved. Raw property values become struts, struts and
// monitors become one area per monitor, and areas told by a window manager are read from a flat
// list and matched to monitors. Apart from the value checks, each test is a table: its _data slot
// fills named columns and Qt Test then runs the slot of the same name once per row. The metatype
// declaration lets a list of struts be such a column.
Q_DECLARE_METATYPE(QList<TStrut>)

namespace {

// One X screen of 1024 x 768 split into two monitors side by side, as RandR makes them.
const QSize Root(1024, 768);
// QRect counts in pixels, so this one covers x 0 to 511 and its neighbour starts at 512. The rows
// on stretch ends depend on that border.
const QRect Left(0, 0, 512, 768);
const QRect Right(512, 0, 512, 768);

// A panel's _NET_WM_STRUT_PARTIAL.
TStrut Partial(std::initializer_list<std::uint32_t> Values)
{
    return TStrut::FromPartial(QList<std::uint32_t>(Values));
}

// An older panel's _NET_WM_STRUT on a root window of Size.
TStrut Whole(std::initializer_list<std::uint32_t> Values, QSize Size = Root)
{
    // Four values carry no stretches, so these come from Size: with Root they end at 767 down the
    // sides and 1023 along the top and bottom.
    return TStrut::FromWhole(QList<std::uint32_t>(Values), Size);
}

} // namespace

// A _data slot must keep the name of its test plus the suffix, or Qt Test won't pair them.
class TWorkAreaTest : public QObject
{
    Q_OBJECT

private slots:
    void strutValues()
    {
        // Twelve different numbers, so that two fields swapped in reading would show.
        const TStrut Full = Partial({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        QCOMPARE(Full, (TStrut{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        // An older panel keeps each of its edges whole.
        QCOMPARE(Whole({10, 20, 30, 40}),
                 (TStrut{10, 20, 30, 40, 0, 767, 0, 767, 0, 1023, 0, 1023}));
        // Too few values say nothing.
        QCOMPARE(Partial({0, 0, 0, 60}), TStrut{});
        QCOMPARE(Whole({0, 0, 30}), TStrut{});
        // A value beyond any screen is kept within what a screen can be.
        QCOMPARE(Partial({0xffffffffU, 0, 0, 0, 0, 0xffffffffU, 0, 0, 0, 0, 0, 0}).Left, 0x7fff);
    }

    // Values are streamed into a row in the order the columns are added. Areas holds one rectangle
    // per monitor, in the order of Monitors.
    void fromStruts_data()
    {
        QTest::addColumn<QSize>("RootSize");
        QTest::addColumn<QList<QRect>>("Monitors");
        QTest::addColumn<QList<TStrut>>("Struts");
        QTest::addColumn<QList<QRect>>("Areas");
        const QList<QRect> Two = {Left, Right};

        QTest::newRow("no panel") << Root << Two << QList<TStrut>{} << Two;
        // trayer at the lower right of LEFT, 60 pixels high.
        QTest::newRow("bottom panel on the left monitor")
            << Root << Two << QList<TStrut>{Partial({0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 510, 511})}
            << QList<QRect>{QRect(0, 0, 512, 708), Right};
        // The top edge moves down to 30 and the height shrinks by as much, 768 - 30 = 738, so the
        // bottom edge stays where it was.
        QTest::newRow("top panel on the right monitor")
            << Root << Two << QList<TStrut>{Partial({0, 0, 30, 0, 0, 0, 0, 0, 512, 1023, 0, 0})}
            << QList<QRect>{Left, QRect(512, 30, 512, 738)};
        QTest::newRow("panels on both, on different edges")
            << Root << Two
            << QList<TStrut>{Partial({0, 0, 30, 0, 0, 0, 0, 0, 512, 1023, 0, 0}),
                             Partial({0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0, 511})}
            << QList<QRect>{QRect(0, 0, 512, 708), QRect(512, 30, 512, 738)};
        // Thicknesses on one edge don't add up: the left monitor loses 60, not 90. The second
        // stretch, 100 to 200, misses the right monitor, which loses only 30.
        QTest::newRow("two panels on one edge: the higher one counts")
            << Root << Two
            << QList<TStrut>{Partial({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1023}),
                             Partial({0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 100, 200})}
            << QList<QRect>{QRect(0, 0, 512, 708), QRect(512, 0, 512, 738)};
        // Ends of a stretch are inclusive: 512 is the right monitor's first column, and that one
        // pixel costs it 40 rows over its whole width.
        QTest::newRow("a stretch that ends on a monitor's first pixel reaches it")
            << Root << Two << QList<TStrut>{Partial({0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 400, 512})}
            << QList<QRect>{QRect(0, 0, 512, 728), QRect(512, 0, 512, 728)};
        QTest::newRow("a stretch that ends on a monitor's last pixel stays on it")
            << Root << Two << QList<TStrut>{Partial({0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 400, 511})}
            << QList<QRect>{QRect(0, 0, 512, 728), Right};
        // An older panel's strut keeps its edge of the whole root window.
        QTest::newRow("an older panel's strut")
            << Root << Two << QList<TStrut>{Whole({0, 0, 0, 30})}
            << QList<QRect>{QRect(0, 0, 512, 738), QRect(512, 0, 512, 738)};
        // A panel at the edge between the monitors counts its thickness from the root
        // window's edge, across the other monitor, which stays whole.
        QTest::newRow("left panel at the right monitor's left edge")
            << Root << Two << QList<TStrut>{Partial({552, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0})}
            << QList<QRect>{Left, QRect(552, 0, 472, 768)};
        // The strut reaches in to x = 1024 - 552 = 472, which takes 40 pixels from the left
        // monitor. It covers the right monitor entirely, and that one therefore stays whole.
        QTest::newRow("right panel at the left monitor's right edge")
            << Root << Two << QList<TStrut>{Partial({0, 552, 0, 0, 0, 0, 0, 767, 0, 0, 0, 0})}
            << QList<QRect>{QRect(0, 0, 472, 768), Right};
        // Covering only rows 100 to 500 is enough to narrow the monitor over its full height: 512
        // - 48 = 464.
        QTest::newRow("left panel on the left monitor")
            << Root << Two << QList<TStrut>{Partial({48, 0, 0, 0, 100, 500, 0, 0, 0, 0, 0, 0})}
            << QList<QRect>{QRect(48, 0, 464, 768), Right};
        // One above the other: the bottom panel of the upper monitor.
        QTest::newRow("monitors one above the other")
            << QSize(1024, 1536) << QList<QRect>{QRect(0, 0, 1024, 768), QRect(0, 768, 1024, 768)}
            << QList<TStrut>{Partial({0, 0, 0, 798, 0, 0, 0, 0, 0, 0, 0, 1023})}
            << QList<QRect>{QRect(0, 0, 1024, 738), QRect(0, 768, 1024, 768)};
        // A smaller monitor beside a larger one: its bottom edge is not the root window's.
        const QList<QRect> Unequal = {QRect(0, 0, 1024, 768), QRect(1024, 0, 800, 600)};
        // The strut is measured from the root's bottom at 768, so the area ends at 768 - 198 =
        // 570. Of the 198 pixels, 168 lie below this monitor, which ends at 600, and 30 are the
        // panel.
        QTest::newRow("bottom panel on a smaller monitor")
            << QSize(1824, 768) << Unequal
            << QList<TStrut>{Partial({0, 0, 0, 198, 0, 0, 0, 0, 0, 0, 1024, 1823})}
            << QList<QRect>{Unequal[0], QRect(1024, 0, 800, 570)};
        // The stretch runs under both monitors, but the strut begins at 768 - 30 = 738, below the
        // smaller one's bottom at 600.
        QTest::newRow("bottom panel on the larger monitor misses the smaller one")
            << QSize(1824, 768) << Unequal
            << QList<TStrut>{Partial({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1823})}
            << QList<QRect>{QRect(0, 0, 1024, 738), Unequal[1]};
        // Struts on different edges combine: 1024 - 40 - 50 = 934 wide and 768 - 24 - 30 = 714
        // high.
        QTest::newRow("one monitor with a panel on each edge")
            << Root << QList<QRect>{QRect(QPoint(0, 0), Root)}
            << QList<TStrut>{Partial({40, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0}),
                             Partial({0, 50, 0, 0, 0, 0, 0, 767, 0, 0, 0, 0}),
                             Partial({0, 0, 24, 0, 0, 0, 0, 0, 0, 1023, 0, 0}),
                             Partial({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1023})}
            << QList<QRect>{QRect(40, 24, 934, 714)};
        // Struts that would leave a monitor no room are a panel's mistake.
        QTest::newRow("a strut as wide as the monitor")
            << Root << Two << QList<TStrut>{Partial({512, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0})}
            << Two;
        // Either strut alone would leave the left monitor some room, but together they leave x
        // from 300 up to 1024 - 800 = 224, which is nothing. The monitor then gets its full area
        // back, not the effect of one strut.
        QTest::newRow("struts that leave nothing between them")
            << Root << Two
            << QList<TStrut>{Partial({300, 0, 0, 0, 0, 767, 0, 0, 0, 0, 0, 0}),
                             Partial({0, 800, 0, 0, 0, 0, 0, 767, 0, 0, 0, 0})}
            << QList<QRect>{Left, Right};
        QTest::newRow("a strut beyond the screen")
            << Root << Two << QList<TStrut>{Whole({0, 0, 0, 0xffffffffU})} << Two;
        // The same numbers the other way round, 0 to 511, would cut the left monitor to 708.
        QTest::newRow("a stretch whose end comes before its start")
            << Root << Two << QList<TStrut>{Partial({0, 0, 0, 60, 0, 0, 0, 0, 0, 0, 511, 0})}
            << Two;
        QTest::newRow("no monitor")
            << Root << QList<QRect>{} << QList<TStrut>{Whole({0, 0, 0, 30})} << QList<QRect>{};
    }

    // QFETCH finds a column by its name and type, so both must match those given in the _data
    // slot.
    void fromStruts()
    {
        QFETCH(QSize, RootSize);
        QFETCH(QList<QRect>, Monitors);
        QFETCH(QList<TStrut>, Struts);
        QFETCH(QList<QRect>, Areas);
        QCOMPARE(WorkAreasFromStruts(RootSize, Monitors, Struts), Areas);
    }

    // Areas again follows the order of Monitors, with a null rectangle where no told area fits.
    void toldByTheWindowManager_data()
    {
        QTest::addColumn<QList<QRect>>("Monitors");
        QTest::addColumn<QList<QRect>>("Told");
        QTest::addColumn<QList<QRect>>("Areas");
        const QList<QRect> Two = {Left, Right};
        QTest::newRow("in the monitors' order")
            << Two << QList<QRect>{QRect(0, 0, 512, 708), QRect(512, 30, 512, 738)}
            << QList<QRect>{QRect(0, 0, 512, 708), QRect(512, 30, 512, 738)};
        // Areas are matched by where they lie, not by their place in the list.
        QTest::newRow("in an order of its own")
            << Two << QList<QRect>{QRect(512, 30, 512, 738), QRect(0, 0, 512, 708)}
            << QList<QRect>{QRect(0, 0, 512, 708), QRect(512, 30, 512, 738)};
        QTest::newRow("one monitor told of, as when a monitor just came")
            << Two << QList<QRect>{QRect(0, 0, 512, 708)}
            << QList<QRect>{QRect(0, 0, 512, 708), QRect()};
        // It overlaps both monitors but lies within neither.
        QTest::newRow("an area across both monitors is neither's")
            << Two << QList<QRect>{QRect(0, 0, 1024, 738)} << QList<QRect>{QRect(), QRect()};
        // The larger one comes second, so taking the first match would fail here.
        QTest::newRow("the larger of two in one monitor")
            << Two << QList<QRect>{QRect(0, 0, 100, 100), QRect(0, 0, 512, 700)}
            << QList<QRect>{QRect(0, 0, 512, 700), QRect()};
        // The position lies inside the left monitor, yet the result must be a null QRect, not the
        // empty one handed back.
        QTest::newRow("an empty area is none")
            << Two << QList<QRect>{QRect(10, 10, 0, 0)} << QList<QRect>{QRect(), QRect()};
    }

    void toldByTheWindowManager()
    {
        QFETCH(QList<QRect>, Monitors);
        QFETCH(QList<QRect>, Told);
        QFETCH(QList<QRect>, Areas);
        QCOMPARE(WorkAreasOfMonitors(Monitors, Told), Areas);
    }

    // Each area takes four values: x, y, width and height.
    void areasOfAProperty_data()
    {
        QTest::addColumn<QList<std::uint32_t>>("Values");
        QTest::addColumn<QList<QRect>>("Areas");
        QTest::newRow("two areas") << QList<std::uint32_t>{0, 0, 512, 708, 512, 30, 512, 738}
                                   << QList<QRect>{QRect(0, 0, 512, 708), QRect(512, 30, 512, 738)};
        // Six values make one area, and the two left over are dropped.
        QTest::newRow("a last incomplete one left out")
            << QList<std::uint32_t>{0, 0, 512, 708, 512, 30} << QList<QRect>{QRect(0, 0, 512, 708)};
        // The values are unsigned: 0xFFFFFFFF must become 0x7fff, not -1.
        QTest::newRow("values beyond a screen kept within one")
            << QList<std::uint32_t>{0xFFFFFFFF, 0, 0x10000, 10}
            << QList<QRect>{QRect(0x7fff, 0, 0x7fff, 10)};
        QTest::newRow("none") << QList<std::uint32_t>{} << QList<QRect>{};
    }

    void areasOfAProperty()
    {
        QFETCH(QList<std::uint32_t>, Values);
        QFETCH(QList<QRect>, Areas);
        QCOMPARE(AreasFromValues(Values), Areas);
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TWorkAreaTest)

#include "tst_workarea.moc"
