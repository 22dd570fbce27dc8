// The notification window: its layout, the place it shows at and remembers, the snapping
// to the screen's edges, the fade-in, dragging, closing and stay-on-top.
//
// Runs on the offscreen platform with two screens side by side (window_screens.json): the
// primary one 1024 x 768 at (0, 0), a second one 800 x 600 to its right.

#include "WindowHarness.h"

#include "app/Notifier.h"
#include "base/SafeFile.h"
#include "desktop/Platform.h"
#include "settings/IniFile.h"
#include "tests/support/FileWatch.h"
#include "window/Artwork.h"
#include "window/Fade.h"
#include "window/Placement.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <memory>

// Makes the list storable in a QVariant, which Qt Test uses for table columns. Without it the
// "Screens" column of placeOnScreens_data() and its QFETCH would not compile. The macro has to
// stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(QList<TScreenArea>)

namespace {

// These two repeat the geometry in the screen configuration that main() loads. Primary covers the
// columns 0 to 1023, so Second starts at the very next one, 1024, with no gap between them.
const QRect Primary(0, 0, 1024, 768);
const QRect Second(1024, 0, 800, 600);
// Many expected places follow from this size. The rightmost left edge is 1024 - 470 = 554 on the
// primary screen and 1824 - 470 = 1354 on the second; the lowest top is 768 - 188 = 580 and 600 -
// 188 = 412, less the height of a task bar at the bottom where a row has one.
const QSize WindowSize(470, 188);

} // namespace

// Tests of a notifier's popup window, run by Qt Test as private slots, with a slot named like a
// test plus _data supplying its rows. The bench base provides the notifier that init() makes anew
// for each row. Pure placement functions are checked with screen areas made up in the tables; the
// rest shows the real window, moves it and reads back its position, its opacity and the settings
// file. A place travels from that file to the window at a showing and back at a hiding, so tests
// plant one with StorePlace() before showing and read it with StoredPlace() after hiding.
class TWindowTest : public QObject, private TWindowBench
{
    Q_OBJECT

private:
    // Plants a place as if an earlier hiding had stored it. It has to run before the showing it is
    // meant for, since the window reads the file then, and after any earlier hiding, which would
    // replace the values.
    void StorePlace(int Left, int Top)
    {
        TIniFile Ini(SettingsPath());
        Ini.WriteInteger("Main", "Left", Left);
        Ini.WriteInteger("Main", "Top", Top);
    }
    // Missing keys read as -1, so (-1, -1) means that nothing is stored. The Wayland test relies
    // on this to show that a hiding wrote no place.
    QPoint StoredPlace() const
    {
        const TIniFile Ini(SettingsPath());
        return {Ini.ReadInteger("Main", "Left", -1), Ini.ReadInteger("Main", "Top", -1)};
    }
    // Shows the window with the show command and waits until it stands at its place.
    void ShowWindow()
    {
        Notifier->Window().ShowOrRaise();
        // When this check fails it returns from the helper alone. The calling test runs on with a
        // window that is not exposed, though Qt Test still counts it as failed.
        QVERIFY(QTest::qWaitForWindowExposed(&Notifier->Window()));
    }

private slots:
    void initTestCase()
    {
        // When a check in initTestCase() fails, Qt Test runs none of the tests. That suits these
        // conditions, because the expected places below hold only for this pair of screens.
        QVERIFY(Dir.isValid());
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), Primary);
        // The offscreen platform draws no translucent windows and says so at every step of
        // the fade-in; that is expected here.
        static QtMessageHandler TestLog = nullptr;
        // The lambda has to turn into a plain function pointer, so it can capture nothing; that is
        // why the previous handler is kept in a static variable. Everything but the one expected
        // message goes on to that handler, so other warnings still reach the test log.
        TestLog = qInstallMessageHandler(
            [](QtMsgType Type, const QMessageLogContext &Context, const QString &Message) {
                if (!Message.contains(QStringLiteral("does not support setting window opacity"))) {
                    TestLog(Type, Context, Message);
                }
            });
    }

    // Qt Test calls init() and cleanup() around each data row as well as around each plain test,
    // so a row never works with the window another row has moved or hidden.
    void init() { MakeNotifier(); }
    // This runs even after a test that has already reset Notifier, as
    // deletingAndEndingDuringTheFade() does, so EndNotifier() has to cope with an empty pointer.
    void cleanup() { EndNotifier(); }

    void windowLook()
    {
        QVERIFY(Notifier->Window().windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!Notifier->Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(Notifier->Window().size(), WindowSize);
        // With the minimum and the maximum both equal to the size, the window cannot be resized.
        // The placement arithmetic depends on that, as it uses 470 x 188 throughout.
        QCOMPARE(Notifier->Window().minimumSize(), WindowSize);
        QCOMPARE(Notifier->Window().maximumSize(), WindowSize);
        QCOMPARE(Notifier->Window().windowTitle(),
                 QStringLiteral("Информер новых проектов Tarvolink"));
        QCOMPARE(Notifier->Window().palette().color(QPalette::Window), QColor(255, 255, 221));
        QCOMPARE(Notifier->Window().Controls().ProjectPanel->palette().color(QPalette::Window),
                 QColor(255, 255, 221));
        QCOMPARE(Notifier->Window().Controls().Description->palette().color(QPalette::Base),
                 QColor(255, 255, 221));
        QCOMPARE(Notifier->Window().font().pixelSize(), 11);
        QVERIFY(Notifier->Window().testAttribute(Qt::WA_ShowWithoutActivating));
        // Making the notifier must not show the window by itself; the tests that look at the first
        // showing depend on it being hidden here.
        QVERIFY(!Notifier->Window().isVisible());
    }

    // Each place is relative to the parent named in the row, not to the window. The description at
    // (16, 48) inside the panel at (1, 10) is therefore at (17, 58) in the window.
    void controlPlaces_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Parent");
        QTest::addColumn<QRect>("Place");
        QTest::newRow("drag strip") << "DragStrip"
                                    << "PopupWindow" << QRect(0, 0, 470, 8);
        QTest::newRow("close button") << "CloseButton"
                                      << "PopupWindow" << QRect(462, 1, 7, 7);
        // The frame begins where the strip ends, at 8, and 8 + 180 fills the window's height of
        // 188.
        QTest::newRow("frame") << "Body"
                               << "PopupWindow" << QRect(0, 8, 470, 180);
        QTest::newRow("panel") << "ProjectPanel"
                               << "PopupWindow" << QRect(1, 10, 468, 177);
        QTest::newRow("bevel") << "FieldsFrame"
                               << "ProjectPanel" << QRect(8, 24, 453, 145);
        QTest::newRow("logo") << "Logo"
                              << "ProjectPanel" << QRect(8, 2, 32, 32);
        QTest::newRow("description") << "Description"
                                     << "ProjectPanel" << QRect(16, 48, 436, 73);
        QTest::newRow("previous") << "PreviousButton"
                                  << "ProjectPanel" << QRect(348, 144, 16, 16);
        QTest::newRow("counter") << "CounterLabel"
                                 << "ProjectPanel" << QRect(368, 144, 41, 13);
        QTest::newRow("next") << "NextButton"
                              << "ProjectPanel" << QRect(413, 144, 16, 16);
        QTest::newRow("delete") << "DeleteButton"
                                << "ProjectPanel" << QRect(437, 144, 16, 16);
    }

    void controlPlaces()
    {
        QFETCH(QString, Name);
        QFETCH(QString, Parent);
        QFETCH(QRect, Place);
        // The search goes by object name through all levels of children, so renaming a control
        // breaks this test. Because the level is not part of the search, the parent is compared
        // separately below.
        auto *Control = Notifier->Window().findChild<QWidget *>(Name);
        QVERIFY(Control != nullptr);
        QCOMPARE(Control->parentWidget()->objectName(), Parent);
        QCOMPARE(Control->geometry(), Place);
    }

    void labelPlacesAndFaces_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QPoint>("Place");
        QTest::addColumn<int>("PixelSize");
        QTest::addColumn<bool>("Bold");
        QTest::addColumn<QColor>("Colour");
        QTest::newRow("title") << "TitleLabel" << QPoint(32, 2) << 13 << true << QColor(Qt::blue);
        QTest::newRow("budget") << "BudgetLabel" << QPoint(16, 32) << 11 << true << QColor(Qt::red);
        QTest::newRow("category") << "CategoryLabel" << QPoint(16, 128) << 11 << false
                                  << QColor(Qt::blue);
        QTest::newRow("counter") << "CounterLabel" << QPoint(368, 144) << 11 << false
                                 << QColor(Qt::black);
    }

    void labelPlacesAndFaces()
    {
        QFETCH(QString, Name);
        QFETCH(QPoint, Place);
        QFETCH(int, PixelSize);
        QFETCH(bool, Bold);
        QFETCH(QColor, Colour);
        // The labels need real text before their sizes and faces are looked at: adding a project
        // only stores it, and DisplayProject() puts it into the controls.
        Notifier->Projects().Add(Project("Сайт"));
        Notifier->DisplayProject();
        auto *Label = Notifier->Window().findChild<QLabel *>(Name);
        QVERIFY(Label != nullptr);
        QCOMPARE(Label->pos(), Place);
        QCOMPARE(Label->font().pixelSize(), PixelSize);
        QCOMPARE(Label->font().bold(), Bold);
        QCOMPARE(Label->palette().color(QPalette::WindowText), Colour);
        QCOMPARE(Label->textFormat(), Qt::PlainText);
        // A label that sizes itself holds all of its text.
        if (Name != "CounterLabel") {
            QCOMPARE(Label->size(), Label->sizeHint());
        }
        // The stand-in face is a sans-serif one that is really installed.
        QVERIFY(!QFontInfo(Label->font()).family().isEmpty());
        QVERIFY(QFontInfo(Label->font()).styleHint() != QFont::Serif);
    }

    void hintsAndAccessibleNames_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Hint");
        QTest::addColumn<QString>("AccessibleName");
        // A screen reader reads a label by its text, an empty one or a picture by its hint.
        QTest::newRow("close") << "CloseButton"
                               << "Закрыть окно"
                               << "Закрыть окно";
        QTest::newRow("title") << "TitleLabel"
                               << "Кликните мышкой, чтобы перейти к проекту"
                               << "Кликните мышкой, чтобы перейти к проекту";
        // No project is displayed in this test, so the label holds only its prefix, and the
        // accessible name is that text with its trailing space.
        QTest::newRow("budget") << "BudgetLabel"
                                << "Бюджет проекта"
                                << "Бюджет: ";
        // This label is still empty without a project, so its name falls back to the hint, unlike
        // the budget and the category, which have a prefix to read out.
        QTest::newRow("date") << "DateLabel"
                              << "Дата размещения проекта"
                              << "Дата размещения проекта";
        QTest::newRow("category") << "CategoryLabel"
                                  << "Основная категория проекта"
                                  << "Категория: ";
        QTest::newRow("previous") << "PreviousButton"
                                  << "Предыдущий проект"
                                  << "Предыдущий проект";
        QTest::newRow("next") << "NextButton"
                              << "Следующий проект"
                              << "Следующий проект";
        QTest::newRow("delete") << "DeleteButton"
                                << "Удалить проект из памяти"
                                << "Удалить проект из памяти";
    }

    void hintsAndAccessibleNames()
    {
        QFETCH(QString, Name);
        QFETCH(QString, Hint);
        QFETCH(QString, AccessibleName);
        auto *Control = Notifier->Window().findChild<QWidget *>(Name);
        QVERIFY(Control != nullptr);
        QCOMPARE(Control->toolTip(), Hint);
        QCOMPARE(Control->accessibleName(), AccessibleName);
        // Hints show on hover even though the window does not take the keyboard.
        QVERIFY(Notifier->Window().testAttribute(Qt::WA_AlwaysShowToolTips));
    }

    void everyControlHasAnAccessibleName()
    {
        const QList<QWidget *> Controls = {Notifier->Window().Controls().DragStrip,
                                           Notifier->Window().Controls().CloseButton,
                                           Notifier->Window().Controls().Body,
                                           Notifier->Window().Controls().ProjectPanel,
                                           Notifier->Window().Controls().FieldsFrame,
                                           Notifier->Window().Controls().Logo,
                                           Notifier->Window().Controls().TitleLabel,
                                           Notifier->Window().Controls().BudgetLabel,
                                           Notifier->Window().Controls().DateLabel,
                                           Notifier->Window().Controls().Description,
                                           Notifier->Window().Controls().CategoryLabel,
                                           Notifier->Window().Controls().PreviousButton,
                                           Notifier->Window().Controls().CounterLabel,
                                           Notifier->Window().Controls().NextButton,
                                           Notifier->Window().Controls().DeleteButton};
        for (const QWidget *Control : Controls) {
            // The object name goes into the failure message because the loop would otherwise not
            // tell which control has no name.
            QVERIFY2(!Control->accessibleName().isEmpty(), qPrintable(Control->objectName()));
        }
        QVERIFY(!Notifier->Window().accessibleName().isEmpty());
    }

    void handCursors()
    {
        // The casts give the entries one common type. Without them the braced list would mix
        // button and label pointers, and the loop could not deduce what it runs over.
        for (const QWidget *Control :
             {static_cast<QWidget *>(Notifier->Window().Controls().CloseButton),
              static_cast<QWidget *>(Notifier->Window().Controls().Logo),
              static_cast<QWidget *>(Notifier->Window().Controls().TitleLabel),
              static_cast<QWidget *>(Notifier->Window().Controls().PreviousButton),
              static_cast<QWidget *>(Notifier->Window().Controls().NextButton),
              static_cast<QWidget *>(Notifier->Window().Controls().DeleteButton)}) {
            QCOMPARE(Control->cursor().shape(), Qt::PointingHandCursor);
        }
    }

    void snapping_data()
    {
        QTest::addColumn<QPoint>("Place");
        QTest::addColumn<QSize>("Size");
        QTest::addColumn<QRect>("Screen");
        QTest::addColumn<QRect>("WorkArea");
        QTest::addColumn<QPoint>("Snapped");
        // A work area 30 pixels shorter than the screen, as with a task bar at the bottom. The
        // window touches its right edge at 1024 - 470 = 554 and its bottom edge at 738 - 188 =
        // 550.
        const QRect Bar30(0, 0, 1024, 738);
        // Fills in the window size, which is the same in every row, so that a row states only the
        // place, the two areas and the result.
        const auto Row = [](const char *Name, QPoint Place, QRect Screen, QRect WorkArea,
                            QPoint Snapped) {
            QTest::newRow(Name) << Place << WindowSize << Screen << WorkArea << Snapped;
        };
        Row("far from every edge", {300, 300}, Primary, Bar30, {300, 300});
        // This row and the next three fix the reach of an edge: a distance of 9 snaps and one of
        // 10 does not, whether the window is inside the edge or past it.
        Row("left 9", {9, 300}, Primary, Bar30, {0, 300});
        Row("left 10", {10, 300}, Primary, Bar30, {10, 300});
        Row("left -9", {-9, 300}, Primary, Bar30, {0, 300});
        Row("left -10", {-10, 300}, Primary, Bar30, {-10, 300});
        Row("top 5", {300, 5}, Primary, Bar30, {300, 0});
        Row("top-left corner", {3, 4}, Primary, Bar30, {0, 0});
        // The right edge is measured from the window's right side: 563 + 470 = 1033 is 9 past
        // 1024, while 544 + 470 = 1014 is 10 short and therefore stays.
        Row("right edge 9 past", {563, 300}, Primary, Bar30, {554, 300});
        Row("right edge 9 short", {545, 300}, Primary, Bar30, {554, 300});
        Row("right edge 10 short", {544, 300}, Primary, Bar30, {544, 300});
        // With 734 pixels of work area the lowest top is 734 - 188 = 546. The stored 550 is 4 past
        // it and comes back up, while the left edge already sits at 554.
        Row("bottom on a 34 pixel task bar", {554, 550}, Primary, {0, 0, 1024, 734}, {554, 546});
        // The two directions are handled independently: 560 is 6 past 554 and 545 is 5 short of
        // 550, and both are corrected at once.
        Row("bottom-right corner", {560, 545}, Primary, Bar30, {554, 550});
        // (0, 0) itself is left as it is, even where another edge is near.
        Row("origin", {0, 0}, Primary, {0, 0, 475, 190}, {0, 0});
        // The rules apply in order, a later one winning: on a narrow work area the right
        // edge wins over the left one, the bottom over the top.
        Row("right wins over left", {3, 300}, Primary, {0, 0, 475, 738}, {5, 300});
        // The top rule alone would give 0, but the bottom edge asks for 195 - 188 = 7 and is
        // applied later, so 7 remains.
        Row("bottom wins over top", {300, 4}, Primary, {0, 0, 1024, 195}, {300, 7});
        // The edges are those of the work area, wherever it lies.
        Row("second screen's right edge", {1351, 100}, Second, Second, {1354, 100});
        Row("second screen's left edge", {1030, 100}, Second, Second, {1024, 100});
        Row("right monitor's left edge, where the left one ends", {515, 300}, {512, 0, 512, 768},
            {512, 0, 512, 768}, {512, 300});
        // A panel keeps the window off it: an edge near the work area's edge, or on the panel
        // beyond it, goes onto the work area's edge.
        const QRect BarOnTop(0, 30, 1024, 738);
        // With a panel the reach extends from 9 outside the screen's edge, across the whole panel,
        // to 9 inside the work area. For this 30 pixel bar tops from -9 to 39 go to 30, while -10
        // and 40 stay as they are.
        Row("task bar on top", {300, 5}, Primary, BarOnTop, {300, 30});
        Row("5 under a task bar on top", {300, 35}, Primary, BarOnTop, {300, 30});
        Row("10 under a task bar on top", {300, 40}, Primary, BarOnTop, {300, 40});
        Row("on a task bar on top, at the screen's top", {300, 1}, Primary, BarOnTop, {300, 30});
        Row("9 above the screen, over a task bar on top", {300, -9}, Primary, BarOnTop, {300, 30});
        Row("10 above the screen, over a task bar on top", {300, -10}, Primary, BarOnTop,
            {300, -10});
        const QRect BarOnLeft(48, 0, 976, 738);
        Row("9 right of a task bar on the left", {57, 300}, Primary, BarOnLeft, {48, 300});
        Row("on a task bar on the left", {40, 300}, Primary, BarOnLeft, {48, 300});
        Row("on a task bar on the left, at the screen's edge", {3, 300}, Primary, BarOnLeft,
            {48, 300});
        // The work area ends at 974, so the window fits up to 974 - 470 = 504. At 520 its right
        // side is at 990, on the panel that reaches from 974 to 1024.
        Row("on a task bar on the right", {520, 300}, Primary, {0, 0, 974, 768}, {504, 300});
        Row("on a 60 pixel task bar at the bottom", {300, 560}, Primary, {0, 0, 1024, 708},
            {300, 520});
        // The window's bottom would be at 600 + 188 = 788, which is 20 beyond the screen and out
        // of reach of the edge. Snapping alone leaves it there; bringing a window back inside is
        // the work of PlaceOnScreens().
        Row("beyond the screen below a 60 pixel task bar", {300, 600}, Primary, {0, 0, 1024, 708},
            {300, 600});
        Row("second screen's top-left corner, below a task bar on top", {1027, 36}, Second,
            {1024, 30, 800, 570}, {1024, 30});
    }

    void snapping()
    {
        QFETCH(QPoint, Place);
        QFETCH(QSize, Size);
        QFETCH(QRect, Screen);
        QFETCH(QRect, WorkArea);
        QFETCH(QPoint, Snapped);
        // The function depends only on its arguments, so the table can use screens and panels that
        // the offscreen platform does not have.
        QCOMPARE(SnapToEdges(Place, Size, {Screen, WorkArea}), Snapped);
    }

    void placeOnScreens_data()
    {
        QTest::addColumn<QList<TScreenArea>>("Screens");
        QTest::addColumn<QPoint>("Stored");
        QTest::addColumn<QPoint>("Place");
        const QList<TScreenArea> Bar30 = {{Primary, QRect(0, 0, 1024, 738)}};
        const QList<TScreenArea> Bar34 = {{Primary, QRect(0, 0, 1024, 734)}};
        const QList<TScreenArea> Bar60 = {{Primary, QRect(0, 0, 1024, 708)}};
        const QList<TScreenArea> BarOnTop = {{Primary, QRect(0, 30, 1024, 738)}};
        const QList<TScreenArea> Two = {{Primary, QRect(0, 0, 1024, 738)}, {Second, Second}};
        // A screen smaller than the window in both directions, for the case where no place can
        // hold all of it.
        const QList<TScreenArea> Small = {{QRect(0, 0, 400, 150), QRect(0, 0, 400, 150)}};
        // The default is computed from the whole screen, not from the work area: 1024 - 470 = 554
        // and 768 - 188 - 30 = 550. The first rows show what PlaceOnScreens() then makes of it
        // when a task bar is in the way.
        const QPoint Default = DefaultPlace(Primary, WindowSize);

        // Nothing stored: the default place, inside the work area.
        QTest::newRow("default, 30 pixel task bar") << Bar30 << Default << QPoint(554, 550);
        QTest::newRow("default, 34 pixel task bar") << Bar34 << Default << QPoint(554, 546);
        // The default top of 550 would put the window's bottom at 738, on a panel that starts at
        // 708, so it rises to 708 - 188 = 520.
        QTest::newRow("default, 60 pixel task bar") << Bar60 << Default << QPoint(554, 520);
        // The work area reaches down to 768 here, so the lowest top is 580. The default of 550 is
        // 30 away from that and is neither moved nor snapped.
        QTest::newRow("default, task bar on top") << BarOnTop << Default << QPoint(554, 550);

        // One screen. The whole window inside the work area: the stored place, snapped.
        QTest::newRow("whole") << Bar30 << QPoint(100, 200) << QPoint(100, 200);
        QTest::newRow("whole, near an edge") << Bar30 << QPoint(6, 200) << QPoint(0, 200);
        // 550 + 188 is exactly 738, so a window that just touches the task bar still counts as
        // wholly inside.
        QTest::newRow("whole, on the task bar's edge")
            << Bar30 << QPoint(300, 550) << QPoint(300, 550);
        // Partly off the work area: the nearest place inside it.
        QTest::newRow("partly left") << Bar30 << QPoint(-400, 300) << QPoint(0, 300);
        QTest::newRow("partly right") << Bar30 << QPoint(900, 300) << QPoint(554, 300);
        QTest::newRow("partly above") << Bar30 << QPoint(300, -50) << QPoint(300, 0);
        QTest::newRow("partly below") << Bar30 << QPoint(300, 700) << QPoint(300, 550);
        QTest::newRow("partly on the task bar") << Bar30 << QPoint(300, 560) << QPoint(300, 550);
        QTest::newRow("partly under a task bar on top")
            << BarOnTop << QPoint(300, 10) << QPoint(300, 30);
        QTest::newRow("partly off a corner") << Bar30 << QPoint(-400, -100) << QPoint(0, 0);
        // A single shared pixel is enough to count as partly on the screen, so the window is
        // pushed in to 554 and 550. On this screen that is the same point as the default place.
        QTest::newRow("one pixel on the screen") << Bar30 << QPoint(1023, 767) << QPoint(554, 550);
        QTest::newRow("24 x 68 pixels on the screen")
            << Bar30 << QPoint(1000, 700) << QPoint(554, 550);
        // When the window does not fit, the left and top edges win: fitting the right edge would
        // give 400 - 470 = -70, yet the result is 0. This is the reverse of SnapToEdges(), where
        // the right and bottom edges win.
        QTest::newRow("larger than the screen") << Small << QPoint(100, 100) << QPoint(0, 0);
        // Wholly off every screen: the default place.
        QTest::newRow("right of the screen") << Bar30 << QPoint(1024, 100) << QPoint(554, 550);
        QTest::newRow("below the screen") << Bar30 << QPoint(100, 768) << QPoint(554, 550);
        // The window covers the columns -470 to -1, so it shares none with the screen. One pixel
        // further right it would count as partly on it.
        QTest::newRow("left of the screen") << Bar30 << QPoint(-470, 100) << QPoint(554, 550);
        QTest::newRow("far away") << Bar30 << QPoint(-30000, 30000) << QPoint(554, 550);
        QTest::newRow("screen removed") << Bar30 << QPoint(1200, 100) << QPoint(554, 550);

        // Two screens side by side, the second one 800 x 600 with no task bar.
        QTest::newRow("whole on the second") << Two << QPoint(1200, 100) << QPoint(1200, 100);
        // The bottom is at 405 + 188 = 593, 7 short of the second screen's 600, so a place wholly
        // on a screen still snaps, here to 412.
        QTest::newRow("whole on the second, near its bottom edge")
            << Two << QPoint(1200, 405) << QPoint(1200, 412);
        // Of the 470 columns 324 lie on the primary screen and 146 on the second, so the window
        // goes to the primary one, as far right as it fits.
        QTest::newRow("across both, mostly on the primary")
            << Two << QPoint(700, 100) << QPoint(554, 100);
        // Now 124 columns are on the primary screen and 346 on the second. The second one wins,
        // and its left edge at 1024 is the nearest place wholly inside it.
        QTest::newRow("across both, mostly on the second")
            << Two << QPoint(900, 100) << QPoint(1024, 100);
        // Most columns are to the right of 1024, but the second screen ends at 600 and the window
        // starts at 650. It shares nothing with that screen, so the primary one is chosen although
        // it holds only 124 columns.
        QTest::newRow("across both, low on the primary")
            << Two << QPoint(900, 650) << QPoint(554, 550);
        QTest::newRow("partly right of the second")
            << Two << QPoint(1500, 300) << QPoint(1354, 300);
        QTest::newRow("partly below the second") << Two << QPoint(1200, 500) << QPoint(1200, 412);
        // Here the window is right of the primary screen and below the shorter second one. It
        // would fit inside a rectangle drawn around both, so the screens have to be tested one by
        // one.
        QTest::newRow("below the second, on no screen")
            << Two << QPoint(1200, 650) << QPoint(554, 550);
        QTest::newRow("right of both") << Two << QPoint(1824, 100) << QPoint(554, 550);

        // Panels on both: a task bar on top of the second screen, one on the left of the
        // primary.
        const QList<TScreenArea> Panels = {{Primary, QRect(48, 0, 976, 738)},
                                           {Second, QRect(1024, 30, 800, 570)}};
        QTest::newRow("default, panels on both") << Panels << Default << QPoint(554, 550);
        QTest::newRow("under the second's task bar")
            << Panels << QPoint(1200, 10) << QPoint(1200, 30);
        QTest::newRow("near the second's task bar")
            << Panels << QPoint(1200, 38) << QPoint(1200, 30);
        QTest::newRow("on the primary's left task bar")
            << Panels << QPoint(20, 300) << QPoint(48, 300);
        // The second screen's work area starts at 30 and is 570 high, so its bottom is still 600
        // and the lowest top 412. Taking the height alone as the bottom would give 382.
        QTest::newRow("partly below the second, under its task bar's height")
            << Panels << QPoint(1500, 500) << QPoint(1354, 412);

        // Two monitors of 512 x 768 side by side, a 60 pixel panel at the bottom of the
        // left, primary one.
        const QRect LeftMonitor(0, 0, 512, 768);
        const QRect RightMonitor(512, 0, 512, 768);
        const QList<TScreenArea> Halves = {{LeftMonitor, QRect(0, 0, 512, 708)},
                                           {RightMonitor, RightMonitor}};
        const QPoint HalvesDefault = DefaultPlace(LeftMonitor, WindowSize);
        // The default comes from the left monitor: 512 - 470 = 42 and 768 - 188 - 30 = 550. The 60
        // pixel panel then lifts the top to 708 - 188 = 520.
        QTest::newRow("halves, default above the panel")
            << Halves << HalvesDefault << QPoint(42, 520);
        // The bottom at 560 + 188 = 748 would lie on the left monitor's panel, but the right
        // monitor has none. Only the work area of the window's own screen counts.
        QTest::newRow("halves, whole on the right")
            << Halves << QPoint(540, 560) << QPoint(540, 560);
        QTest::newRow("halves, the right one gone")
            << QList<TScreenArea>{Halves.first()} << QPoint(540, 300) << QPoint(42, 520);
        // From 200 to 511 there are 312 columns on the left monitor against 158 on the right, so
        // the window goes left, where 42 is the furthest right it fits. In the next row the shares
        // are 112 and 358.
        QTest::newRow("halves, mostly on the left")
            << Halves << QPoint(200, 300) << QPoint(42, 300);
        QTest::newRow("halves, mostly on the right")
            << Halves << QPoint(400, 300) << QPoint(512, 300);
    }

    void placeOnScreens()
    {
        QFETCH(QList<TScreenArea>, Screens);
        QFETCH(QPoint, Stored);
        QFETCH(QPoint, Place);
        QCOMPARE(PlaceOnScreens(Stored, WindowSize, Screens), Place);
    }

    void firstShowingTakesTheDefaultPlace()
    {
        ShowWindow();
        // 1024 - 470, 768 - 188 - 30: no task bar here, so no edge is near.
        QCOMPARE(Notifier->Window().pos(), QPoint(554, 550));
        // The window keeps the place it chose for the showing apart from where it stands. Both are
        // compared, since the platform could put a window somewhere else than asked.
        QCOMPARE(Notifier->Window().Placement().ShowPlace(), QPoint(554, 550));
        QVERIFY(Notifier->Window().isVisible());
    }

    void hidingStoresThePlaceAndShowingUsesIt()
    {
        ShowWindow();
        // The place is far from every edge, so neither snapping nor pushing inside changes it and
        // the stored value can be compared exactly.
        Notifier->Window().move(200, 300);
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(200, 300));
        Notifier->Window().CloseButtonClick();
        QVERIFY(!Notifier->Window().isVisible());
        QCOMPARE(StoredPlace(), QPoint(200, 300));

        // Another place stored meanwhile is where the next showing goes.
        StorePlace(1300, 50);
        ShowWindow();
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(1300, 50));
        // Hidden directly this time, not through the close button: the place is stored at a
        // hiding, whichever way it comes about.
        Notifier->Window().hide();
        QCOMPARE(StoredPlace(), QPoint(1300, 50));
    }

    // The place is read from one reading of the settings file at each showing.
    void showingReadsTheSettingsOnce()
    {
        StorePlace(300, 200);
        // The counter has to start after StorePlace(), whose own use of the file would otherwise
        // be counted too. For the same reason StoredPlace() is not called before the count is
        // taken.
        TOpenings Opened(SettingsPath());
        QVERIFY(Opened.IsValid());
        ShowWindow();
        // Waiting for the final position first means that a second reading on the way there would
        // be in the count as well.
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(300, 200));
        QCOMPARE(Opened.Take(), 1);
    }

    void storedPlaceComesWhollyOntoAScreen_data()
    {
        QTest::addColumn<QPoint>("Stored");
        QTest::addColumn<QPoint>("Place");
        QTest::newRow("on the primary screen") << QPoint(100, 100) << QPoint(100, 100);
        QTest::newRow("on the second screen") << QPoint(1300, 300) << QPoint(1300, 300);
        QTest::newRow("partly right of the second screen")
            << QPoint(1500, 300) << QPoint(1354, 300);
        QTest::newRow("partly left of the primary screen") << QPoint(-300, 100) << QPoint(0, 100);
        QTest::newRow("below the second screen") << QPoint(1200, 650) << QPoint(554, 550);
        QTest::newRow("beyond every screen") << QPoint(5000, 4000) << QPoint(554, 550);
        QTest::newRow("left of every screen") << QPoint(-2000, 100) << QPoint(554, 550);
    }

    void storedPlaceComesWhollyOntoAScreen()
    {
        QFETCH(QPoint, Stored);
        QFETCH(QPoint, Place);
        StorePlace(Stored.x(), Stored.y());
        ShowWindow();
        QTRY_COMPARE(Notifier->Window().pos(), Place);
    }

    void showingSnapsTheStoredPlace()
    {
        // Both values are within 9 of an edge, so a stored place is snapped on showing just as a
        // moved window is.
        StorePlace(7, 1);
        ShowWindow();
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(0, 0));
    }

    void movingSnaps_data()
    {
        QTest::addColumn<QPoint>("Target");
        QTest::addColumn<QPoint>("Place");
        QTest::newRow("free") << QPoint(300, 200) << QPoint(300, 200);
        QTest::newRow("near the left edge") << QPoint(8, 200) << QPoint(0, 200);
        QTest::newRow("near the top edge") << QPoint(300, -6) << QPoint(300, 0);
        QTest::newRow("near the right edge") << QPoint(549, 200) << QPoint(554, 200);
        // The offscreen screens have no task bar, so the lowest top is 768 - 188 = 580 here, not
        // the 550 of the tables with a 30 pixel bar.
        QTest::newRow("near the bottom edge") << QPoint(300, 585) << QPoint(300, 580);
        QTest::newRow("to the origin") << QPoint(0, 0) << QPoint(0, 0);
        QTest::newRow("near the second screen's right edge")
            << QPoint(1360, 100) << QPoint(1354, 100);
        QTest::newRow("near the second screen's bottom edge")
            << QPoint(1200, 404) << QPoint(1200, 412);
        QTest::newRow("near the second screen's left edge")
            << QPoint(1031, 100) << QPoint(1024, 100);
        // Left partly outside: wholly inside the screen that holds most of it.
        QTest::newRow("partly below the second screen") << QPoint(1200, 500) << QPoint(1200, 412);
        QTest::newRow("across both, mostly on the second") << QPoint(900, 100) << QPoint(1024, 100);
        QTest::newRow("partly above the screen") << QPoint(300, -50) << QPoint(300, 0);
        QTest::newRow("partly left of the screen") << QPoint(-100, 300) << QPoint(0, 300);
    }

    void movingSnaps()
    {
        QFETCH(QPoint, Target);
        QFETCH(QPoint, Place);
        ShowWindow();
        // The window is moved without a press on the strip, so it is corrected without waiting for
        // a drop. The correction may come after move() returns, which is why the comparison below
        // retries.
        Notifier->Window().move(Target);
        QTRY_COMPARE(Notifier->Window().pos(), Place);
    }

    void stripDragsTheWindow()
    {
        StorePlace(300, 200);
        ShowWindow();
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(300, 200));
        // There is no window manager here to move the window, so the strip moves it.
        QTest::mousePress(Notifier->Window().Controls().DragStrip, Qt::LeftButton, {},
                          QPoint(100, 4));
        // Mouse positions are relative to the strip. The pointer goes from (100, 4) to (150, 24),
        // so the window follows by (50, 20) from (300, 200) to (350, 220).
        QTest::mouseMove(Notifier->Window().Controls().DragStrip, QPoint(150, 24));
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(350, 220));
        // The pointer moves 345 to the left of the point where it holds the strip, which would put
        // the window at 350 - 345 = 5. That is within reach of the left edge, so it snaps to 0
        // while the button is still down.
        QTest::mouseMove(Notifier->Window().Controls().DragStrip, QPoint(100 - 345, 4));
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(0, 220));
        QTest::mouseRelease(Notifier->Window().Controls().DragStrip, Qt::LeftButton, {},
                            QPoint(100 - 345, 4));
        // With the button up this movement must do nothing; if the drag were still on, the window
        // would go to 0 + 200 - 100 = 100.
        QTest::mouseMove(Notifier->Window().Controls().DragStrip, QPoint(200, 4));
        // A retrying comparison would succeed at once on the unchanged position. The wait gives a
        // wrong, late movement time to happen before the plain comparison. Other checks here that
        // something stays as it is wait in the same way.
        QTest::qWait(50);
        QCOMPARE(Notifier->Window().pos(), QPoint(0, 220));
    }

    void aDragLeftPartlyOutsideComesInsideAtTheDrop()
    {
        StorePlace(300, 200);
        ShowWindow();
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(300, 200));
        QWidget *Strip = Notifier->Window().Controls().DragStrip;
        QTest::mousePress(Strip, Qt::LeftButton, {}, QPoint(100, 4));
        // Dragged below the primary screen's bottom edge, and held there: the drag goes on.
        QTest::mouseMove(Strip, QPoint(100, 4 + 500));
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(300, 700));
        // Holding still for half a second leaves time for a delayed correction to run, which must
        // not pull the window inside while the button is down.
        QTest::qWait(500);
        QCOMPARE(Notifier->Window().pos(), QPoint(300, 700));
        // Dropped there: the nearest place wholly on the screen.
        QTest::mouseRelease(Strip, Qt::LeftButton, {}, QPoint(100, 4));
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(300, 580));
    }

    void closeButtonHidesTheWindow()
    {
        ShowWindow();
        Notifier->Window().move(222, 333);
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(222, 333));
        QTest::mouseClick(Notifier->Window().Controls().CloseButton, Qt::LeftButton, {},
                          QPoint(3, 3));
        QVERIFY(!Notifier->Window().isVisible());
        QCOMPARE(StoredPlace(), QPoint(222, 333));
    }

    void closeButtonPressedButReleasedOutsideKeepsTheWindow()
    {
        ShowWindow();
        QTest::mousePress(Notifier->Window().Controls().CloseButton, Qt::LeftButton, {},
                          QPoint(3, 3));
        // The release lands 20 pixels left of the button. As with ordinary buttons, only a release
        // over the button completes the click, so the user can still change their mind.
        QTest::mouseRelease(Notifier->Window().Controls().CloseButton, Qt::LeftButton, {},
                            QPoint(-20, 3));
        QVERIFY(Notifier->Window().isVisible());
    }

    void fadeIn()
    {
        QList<qreal> Seen;
        QTimer Watch;
        Watch.setInterval(2);
        // Records the opacity only when it differs from the last one seen. It samples on a timer
        // and can miss steps, so the checks below look at the kind of values seen and not at an
        // exact list.
        const auto Look = [&] {
            if (Seen.isEmpty() || Seen.last() != Notifier->Window().windowOpacity()) {
                Seen.append(Notifier->Window().windowOpacity());
            }
        };
        connect(&Watch, &QTimer::timeout, this, Look);
        Notifier->Window().ShowOrRaise();
        // The window has to be invisible as soon as the show command returns, before the 100 ms
        // delay has run, or it would flash up at full opacity first.
        QCOMPARE(Notifier->Window().windowOpacity(), 0.0);
        QVERIFY(Notifier->Window().Fade().Delay().isActive());
        QCOMPARE(Notifier->Window().Fade().Delay().interval(), 100);
        Watch.start();
        QTRY_COMPARE_WITH_TIMEOUT(Notifier->Window().windowOpacity(), 1.0, 5000);
        Watch.stop();
        // The wait can end between two ticks of the watch, so one more look makes sure that the
        // final 1.0 is in the list.
        Look();
        QVERIFY(!Notifier->Window().Fade().Delay().isActive());

        // From invisible up in steps of 10 of 255, at most 250, then fully opaque.
        QCOMPARE(Seen.first(), 0.0);
        QCOMPARE(Seen.last(), 1.0);
        QVERIFY2(Seen.size() >= 4, qPrintable(QString::number(Seen.size())));
        // The first and last values are left out of the step check: 0 is the start, and full
        // opacity is 255, which is not a multiple of 10.
        for (int I = 1; I < Seen.size() - 1; ++I) {
            QVERIFY(Seen[I] > Seen[I - 1]);
            // An opacity of 30 / 255 gives 3 here. A value off the steps leaves a fraction, and
            // the tolerance allows only for rounding in the floating-point division.
            const qreal Step = Seen[I] * 255 / 10;
            QVERIFY2(qAbs(Step - qRound(Step)) < 1e-6, qPrintable(QString::number(Seen[I])));
            QVERIFY(Seen[I] <= 250.0 / 255 + 1e-9);
        }
    }

    // Where the compositor draws a window that maps at full opacity until its opacity
    // changes (GNOME's), the opacity keeps changing, invisibly, until the fade begins.
    void fadeNudgesTheOpacityUntilItBegins_data()
    {
        QTest::addColumn<bool>("Nudge");
        QTest::addColumn<bool>("Invisible");
        QTest::addColumn<bool>("Nudged");
        QTest::newRow("such a compositor") << true << true << true;
        QTest::newRow("another compositor") << false << true << false;
        QTest::newRow("a window shown opaque") << true << false << false;
    }

    void fadeNudgesTheOpacityUntilItBegins()
    {
        QFETCH(bool, Nudge);
        QFETCH(bool, Invisible);
        QFETCH(bool, Nudged);
        QWidget Window;
        Window.resize(50, 50);
        // The fade is tried on a plain window, with the compositor's behaviour passed in as a
        // flag, so both kinds can be tested on the offscreen platform.
        TFade Fade(Window, Nudge);
        // This has to come before show(), as the window would otherwise appear opaque. Leaving it
        // out gives the third row, where the window is already visible and there is nothing to
        // nudge.
        if (Invisible) {
            Fade.StartInvisible();
        }
        Window.show();
        Fade.Start();
        QCOMPARE(Fade.Nudges().isActive(), Nudged);
        QList<qreal> Seen;
        // Samples for as long as the delay before the fade runs. The short wait in the loop also
        // processes events, without which neither the delay nor the nudges would advance.
        while (Fade.Delay().isActive()) {
            if (!Seen.contains(Window.windowOpacity())) {
                Seen.append(Window.windowOpacity());
            }
            QTest::qWait(1);
        }
        QVERIFY(!Fade.Nudges().isActive());
        if (Nudged) {
            // Sorted because only the set of values matters. The opacity may alternate between 0
            // and 1 / 255, a change the eye does not see but the compositor takes notice of.
            std::sort(Seen.begin(), Seen.end());
            QCOMPARE(Seen, (QList<qreal>{0.0, 1.0 / 255}));
        } else {
            QCOMPARE(Seen, QList<qreal>{Invisible ? 0.0 : 1.0});
        }
        QTRY_COMPARE_WITH_TIMEOUT(Window.windowOpacity(), 1.0, 5000);
        QVERIFY(!Fade.Nudges().isActive());
    }

    void showCommandOnAVisibleWindowNeitherRestartsNorMoves()
    {
        ShowWindow();
        // In steps of 10 of 255 the first value above 0.1 is 30 / 255, so the delay is over and
        // the fade well under way when the second show command comes.
        QTRY_VERIFY(Notifier->Window().windowOpacity() > 0.1);
        const qreal During = Notifier->Window().windowOpacity();
        Notifier->Window().ShowOrRaise();
        // A restarted fade would begin at 0 again, so an opacity that has not dropped shows that
        // the running one went on.
        QVERIFY(Notifier->Window().windowOpacity() >= During);
        QVERIFY(!Notifier->Window().Fade().Delay().isActive());
        QTRY_COMPARE(Notifier->Window().windowOpacity(), 1.0);

        // Nothing new is shown: the window stays where the user put it, and its display
        // is not refreshed.
        Notifier->Window().move(120, 130);
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(120, 130));
        // The project is only added, not displayed. If the show command refreshed a visible
        // window, the counter checked below would no longer read "0 из 0".
        Notifier->Projects().Add(Project("Новый"));
        Notifier->Window().ShowOrRaise();
        QTest::qWait(150);
        QCOMPARE(Notifier->Window().pos(), QPoint(120, 130));
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("0 из 0"));
        QCOMPARE(Notifier->Window().windowOpacity(), 1.0);
    }

    void showCommandRestoresAMinimisedWindow()
    {
        ShowWindow();
        Notifier->Window().showMinimized();
        QVERIFY(Notifier->Window().isMinimized());
        Notifier->Window().ShowOrRaise();
        QVERIFY(!Notifier->Window().isMinimized());
        QVERIFY(Notifier->Window().isVisible());
    }

    void projectsThatArriveLeaveTheKeyboardWhereItIs()
    {
        ShowWindow();
        QWidget Typing;
        Typing.setWindowTitle(QStringLiteral("Where the user types"));
        Typing.show();
        Typing.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &Typing);

        // New projects bring the open window forward; the keyboard stays.
        Notifier->ShowNewProjects();
        // Activation can arrive some time after the call, so the test waits before it checks that
        // the other window is still active.
        QTest::qWait(50);
        QCOMPARE(QApplication::activeWindow(), &Typing);
        QVERIFY(Notifier->Window().isVisible());

        // The user's own show command brings it forward and to the keyboard.
        Notifier->Actions().ShowProjects->trigger();
        QTRY_COMPARE(QApplication::activeWindow(), &Notifier->Window());
    }

    void compositorPlacesTheWindowAndShowsItOpaque()
    {
        StorePlace(100, 200);
        TServices Services = ServicesAt(ProgramPath());
        // Only the notifier is told that it runs on Wayland; Qt itself stays on the offscreen
        // platform. That is why move() still works below and the position can be read back.
        Services.Platform = QStringLiteral("wayland");
        Notifier = std::make_unique<TNotifier>(Services);
        Notifier->Window().ShowOrRaise();
        QCOMPARE(Notifier->Window().windowOpacity(), 1.0);
        QVERIFY(!Notifier->Window().Fade().Delay().isActive());
        QVERIFY(QTest::qWaitForWindowExposed(&Notifier->Window()));

        // Wherever the compositor put it, the stored place stays, and nothing snaps.
        Notifier->Window().move(3, 5);
        // On a platform where the program places its windows, (3, 5) would snap to (0, 0).
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(3, 5));
        Notifier->Window().CloseButtonClick();
        QVERIFY(!Notifier->Window().isVisible());
        QCOMPARE(StoredPlace(), QPoint(100, 200));
        QCOMPARE(Notifier->Window().windowOpacity(), 1.0);

        // Nor does a first hiding store a made-up place.
        QFile::remove(SettingsPath());
        // The settings file is gone at this point, so a place found after the hiding could only
        // have been written by it.
        Notifier->Window().ShowOrRaise();
        Notifier->Window().hide();
        QCOMPARE(StoredPlace(), QPoint(-1, -1));
    }

    void closingDuringTheFade()
    {
        Notifier->Window().ShowOrRaise();
        QTRY_VERIFY(Notifier->Window().windowOpacity() > 0);
        Notifier->Window().CloseButtonClick();
        QVERIFY(!Notifier->Window().isVisible());
        // Longer than the 100 ms delay, so a fade step or a restart left over from before the
        // hiding would show up. The hidden window is to be back at full opacity with no timer
        // running.
        QTest::qWait(200);
        QCOMPARE(Notifier->Window().windowOpacity(), 1.0);
        QVERIFY(!Notifier->Window().Fade().Delay().isActive());

        // Shown again, it fades in anew.
        Notifier->Window().ShowOrRaise();
        QCOMPARE(Notifier->Window().windowOpacity(), 0.0);
        QTRY_COMPARE(Notifier->Window().windowOpacity(), 1.0);
    }

    void deletingAndEndingDuringTheFade()
    {
        Notifier->Projects().Add(Project("Первый"));
        Notifier->Projects().Add(Project("Второй"));
        Notifier->Window().ShowOrRaise();
        QTRY_VERIFY(Notifier->Window().windowOpacity() > 0);
        Notifier->DeleteShownProject();
        Notifier->DeleteProjects(false);
        QCOMPARE(Notifier->Window().Controls().CounterLabel->text(), QStringLiteral("0 из 0"));
        // The fade goes on although the projects disappeared under it: deleting changes what the
        // window shows, not its opacity.
        QTRY_VERIFY(Notifier->Window().windowOpacity() > 0.5);
        // The notifier is destroyed in mid-fade on purpose. The wait after it processes events, so
        // a timer that outlived the window would fire then; the test passes by getting through
        // this without a crash.
        Notifier.reset();
        QTest::qWait(100);
    }

    void stayOnTopWhileHidden()
    {
        Notifier->Window().SetStayOnTop(true);
        QVERIFY(Notifier->Window().StaysOnTop());
        QVERIFY(Notifier->Window().windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!Notifier->Window().isVisible());
        // Changing the state of a hidden window must not show and hide it behind the scenes, as a
        // hiding would have stored a place and created this file.
        QVERIFY(!QFile::exists(SettingsPath()));
        Notifier->Window().SetStayOnTop(false);
        QVERIFY(!Notifier->Window().StaysOnTop());
        QVERIFY(!Notifier->Window().isVisible());
    }

    // Stay-on-top is a state of the window the window manager keeps (desktop/X11Window.h):
    // the window stays the one it is, where it is, with what it shows, and Qt's own flag,
    // whose change would make the window anew as an ordinary one, is never set.
    void stayOnTopWhileVisibleKeepsTheWindow()
    {
        StorePlace(100, 100);
        ShowWindow();
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(100, 100));
        Notifier->Window().move(400, 300);
        QTRY_COMPARE(Notifier->Window().pos(), QPoint(400, 300));
        // Qt gives a window a new native handle when it has to make it anew, so an unchanged id at
        // the end shows that it is still the same window.
        const WId Window = Notifier->Window().winId();
        QSignalSpy Showing(&Notifier->Window(), &TPopupWindow::Showing);

        // Setting true twice covers the repeated command, which has to leave the window alone as
        // well.
        for (const bool OnTop : {true, true, false}) {
            Notifier->Window().SetStayOnTop(OnTop);
            QCOMPARE(Notifier->Window().StaysOnTop(), OnTop);
            QVERIFY(!Notifier->Window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QVERIFY(Notifier->Window().windowFlags().testFlag(Qt::FramelessWindowHint));
            QVERIFY(Notifier->Window().isVisible());
        }
        QTest::qWait(50);
        QCOMPARE(Notifier->Window().winId(), Window);
        QCOMPARE(Notifier->Window().pos(), QPoint(400, 300));
        QCOMPARE(Showing.size(), 0);
        // The window stands at (400, 300) by now, but only a hiding stores the place. The old
        // value shows that none took place, not even a brief one.
        QCOMPARE(StoredPlace(), QPoint(100, 100));
    }

    void unwritableSettingsReachTheErrorReport()
    {
        // The settings file's folder is a regular file, so nothing can be written there.
        QTemporaryDir Other;
        QFile Blocker(Other.filePath("blocker"));
        QVERIFY(Blocker.open(QIODevice::WriteOnly));
        Blocker.close();
        // The path runs through a regular file as if it were a folder, so the system refuses it
        // with ENOTDIR, the error whose text the expected report contains.
        TNotifier Blocked(ServicesAt(Other.filePath("blocker/tarvolink-notify")));
        Blocked.Window().ShowOrRaise();
        QVERIFY(QTest::qWaitForWindowExposed(&Blocked.Window()));
        // With no settings to read, the window falls back to the default place; the failure is
        // reported only when the hiding tries to write.
        QCOMPARE(Blocked.Window().pos(), QPoint(554, 550));
        Blocked.Window().CloseButtonClick();
        QVERIFY(!Blocked.Window().isVisible());
        const QString Settings =
            QDir::toNativeSeparators(Other.filePath("blocker/tarvolink-notify.INI"));
        const QString Report = QStringLiteral("Не удалось записать файл настроек %1: %2")
                                   .arg(Settings, SystemErrorText(ENOTDIR));
        QCOMPARE(Errors.Reports, QStringList{Report});

        // The same failure at every hiding is told once.
        for (int Again = 0; Again < 3; ++Again) {
            Blocked.Window().ShowOrRaise();
            QVERIFY(QTest::qWaitForWindowExposed(&Blocked.Window()));
            Blocked.Window().CloseButtonClick();
        }
        QCOMPARE(Errors.Reports, QStringList{Report});

        // Once a write went well, the failure is news again.
        QVERIFY(QFile::remove(Other.filePath("blocker")));
        Blocked.Window().ShowOrRaise();
        QVERIFY(QTest::qWaitForWindowExposed(&Blocked.Window()));
        Blocked.Window().CloseButtonClick();
        // The test removed the blocking file but made no folder in its place, so this also shows
        // that storing creates the missing folder.
        QVERIFY(QFile::exists(Settings));
        // Turns the folder back into a regular file, so that the same write fails again after one
        // success.
        QVERIFY(QDir(Other.filePath("blocker")).removeRecursively());
        QVERIFY(Blocker.open(QIODevice::WriteOnly));
        Blocker.close();
        Blocked.Window().ShowOrRaise();
        QVERIFY(QTest::qWaitForWindowExposed(&Blocked.Window()));
        Blocked.Window().CloseButtonClick();
        // The inner parentheses keep the macro from taking the comma in the list as the start of
        // another argument. Two equal reports show that the success in between ended the silence.
        QCOMPARE(Errors.Reports, (QStringList{Report, Report}));
        // The reports were expected, so they are taken out again before cleanup() runs.
        Errors.Reports.clear();
    }

    void artworkIsDrawnAtTheScreensDensity()
    {
        const QIcon Icon = ProgramIcon();
        QVERIFY(!Icon.isNull());
        QVERIFY(!Icon.availableSizes().isEmpty());
        // The size is given in logical pixels, so 16 at a ratio of 2 has to come back as 32 real
        // pixels. A pixmap of 16 would be stretched and blurred on such a screen.
        const QPixmap Sharp = Icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(Sharp.size(), QSize(32, 32));
        QCOMPARE(Sharp.devicePixelRatio(), 2.0);

        // The close button at twice the density: crisp cells of its two colours, no blur.
        QImage Button(14, 14, QImage::Format_ARGB32);
        // A new QImage holds arbitrary pixels. Filled with transparent, a spot the painter left
        // out would show up as a third colour in the count below.
        Button.fill(Qt::transparent);
        {
            // The block ends the painter before the pixels are read, so that nothing still has the
            // image open for drawing.
            QPainter Painter(&Button);
            PaintCloseButton(Painter, QRectF(0, 0, 14, 14));
        }
        QSet<QRgb> Colours;
        for (int Y = 0; Y < 14; ++Y) {
            for (int X = 0; X < 14; ++X) {
                Colours.insert(Button.pixel(X, Y));
            }
        }
        // Smoothing would add mixed tones along the cell borders, so exactly two colours means
        // that the cells are drawn with hard edges.
        QCOMPARE(Colours.size(), 2);
        QVERIFY(Colours.contains(qRgb(255, 255, 255)));
        // Each cell of the 7 x 7 picture is a 2 x 2 block: the outline, the grey face, the
        // cross from corner to corner.
        QCOMPARE(Button.pixel(0, 0), qRgb(255, 255, 255));
        // Pixels (2, 2) and (3, 3) are opposite corners of the cell (1, 1), on the cross. Testing
        // both shows that the whole block has one colour.
        QCOMPARE(Button.pixel(2, 2), qRgb(255, 255, 255));
        QCOMPARE(Button.pixel(3, 3), qRgb(255, 255, 255));
        // Pixels (4, 2) and (5, 3) belong to the cell (2, 1), next to the cross, and so show the
        // face.
        QCOMPARE(Button.pixel(4, 2), qRgb(0x80, 0x80, 0x80));
        QCOMPARE(Button.pixel(5, 3), qRgb(0x80, 0x80, 0x80));
        QCOMPARE(Button.pixel(6, 6), qRgb(255, 255, 255));
        // Column 10 is cell 5 and row 2 is cell 1, a point on the other arm of the cross, the one
        // that runs to the top right corner.
        QCOMPARE(Button.pixel(10, 2), qRgb(255, 255, 255));

        // The button pictures leave everything but their black marks transparent.
        const QImage Next = NextIcon().pixmap(QSize(9, 9), 1.0).toImage();
        QCOMPARE(qAlpha(Next.pixel(8, 0)), 0);
        QCOMPARE(Next.pixel(0, 0), qRgb(0, 0, 0));
        const QImage Previous = PreviousIcon().pixmap(QSize(9, 9), 1.0).toImage();
        QCOMPARE(qAlpha(Previous.pixel(0, 0)), 0);
        // Row 4 is the middle of the nine rows, so the mark reaches the left side there while the
        // corner above stays clear.
        QCOMPARE(Previous.pixel(0, 4), qRgb(0, 0, 0));
    }

    void platformOnWayland_data()
    {
        QTest::addColumn<QByteArray>("Chosen");
        QTest::addColumn<bool>("Argument");
        QTest::addColumn<QByteArray>("Session");
        QTest::addColumn<QByteArray>("WaylandDisplay");
        QTest::addColumn<QByteArray>("X11Display");
        // The expected value is in the form of QT_QPA_PLATFORM, where Qt tries the names in order:
        // X11 first, then Wayland. An empty one means that the program makes no choice and leaves
        // it to Qt or the user.
        QTest::addColumn<QByteArray>("Platform");
        QTest::newRow("wayland session")
            << QByteArray() << false << QByteArray("wayland") << QByteArray("wayland-0")
            << QByteArray(":0") << QByteArray("xcb;wayland");
        QTest::newRow("wayland display only")
            << QByteArray() << false << QByteArray() << QByteArray("wayland-0") << QByteArray(":0")
            << QByteArray("xcb;wayland");
        // The session type is written with a capital here, so it has to be recognised whatever its
        // case, and also without a Wayland display being named.
        QTest::newRow("wayland session without its display")
            << QByteArray() << false << QByteArray("Wayland") << QByteArray() << QByteArray(":0")
            << QByteArray("xcb;wayland");
        // Without an X11 display there is nothing for xcb to connect to, so no choice is made even
        // in a Wayland session.
        QTest::newRow("no X11 compatibility")
            << QByteArray() << false << QByteArray("wayland") << QByteArray("wayland-0")
            << QByteArray() << QByteArray();
        // A choice in the environment, or a platform given on the command line as in the next row,
        // wins over the session and is left alone.
        QTest::newRow("user chose a platform")
            << QByteArray("wayland") << false << QByteArray("wayland") << QByteArray("wayland-0")
            << QByteArray(":0") << QByteArray();
        QTest::newRow("user chose on the command line")
            << QByteArray() << true << QByteArray("wayland") << QByteArray("wayland-0")
            << QByteArray(":0") << QByteArray();
        QTest::newRow("x11 session") << QByteArray() << false << QByteArray("x11") << QByteArray()
                                     << QByteArray(":0") << QByteArray();
    }

    void platformOnWayland()
    {
        QFETCH(QByteArray, Chosen);
        QFETCH(bool, Argument);
        QFETCH(QByteArray, Session);
        QFETCH(QByteArray, WaylandDisplay);
        QFETCH(QByteArray, X11Display);
        QFETCH(QByteArray, Platform);
        // The environment's values are passed in as arguments, so the rows need not change the
        // real variables, on which this test program's own platform depends.
        QCOMPARE(PlatformToChoose(Chosen, Argument, Session, WaylandDisplay, X11Display), Platform);
    }

    void programPlacesWindows_data()
    {
        QTest::addColumn<QString>("Platform");
        QTest::addColumn<bool>("PlacesItself");
        QTest::addColumn<bool>("TakesTheKeyboard");
        QTest::newRow("X11") << "xcb" << true << false;
        QTest::newRow("offscreen") << "offscreen" << true << false;
        QTest::newRow("Wayland") << "wayland" << false << true;
        // Plugin names that continue after "wayland" count as Wayland too, so comparing with the
        // bare name would not be enough.
        QTest::newRow("Wayland with EGL") << "wayland-egl" << false << true;
    }

    void programPlacesWindows()
    {
        QFETCH(QString, Platform);
        QFETCH(bool, PlacesItself);
        QFETCH(bool, TakesTheKeyboard);
        QCOMPARE(ProgramPlacesWindows(Platform), PlacesItself);
        // In these rows the two answers are opposites: where the program places its windows,
        // showing one leaves the keyboard alone.
        QCOMPARE(ShowingTakesTheKeyboard(Platform), TakesTheKeyboard);
    }
};

int main(int argc, char **argv)
{
    // Has to be set before QApplication is made, which loads the platform plugin in its
    // constructor. It replaces a value from the environment, so the tests get the same two screens
    // on any machine. TN_FIXTURES has to be a string literal, as it is joined with its neighbours
    // at compile time.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TN_FIXTURES "/window_screens.json");
    QApplication App(argc, argv);
    TWindowTest Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_window.moc"
