// Where things stand, as the tray icon tells it: the tooltip of each status, the outcomes of
// a run of polls, and the icon's pictures: the count on its badge, the greyed look, sizes and
// pixel densities.

#include "app/TrayStatus.h"
#include "window/Artwork.h"
#include "window/TrayArtwork.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QTest>

// Runs table-driven Qt Test cases against the tray code in two layers: plain values first, then
// pixels. The value tests replay poll events into a TPollRecord, turn it into a TTrayStatus
// through TrayStatusOf() and check the lines made from such a status. The picture tests render
// with TrayIconImage(), bring the result to one pixel format with Plain() and find the badge by
// its colour with BadgeBox(). That search works only while the program's icon has no red of its
// own, which withoutCountTheProgramIcon() checks. The metatype declarations let the two
// application types travel through the test tables, from addColumn() to QFETCH.
Q_DECLARE_METATYPE(TTrayStatus)
Q_DECLARE_METATYPE(TPollOutcome)

namespace {

// A moment of 1 March 2024 in local time.
QDateTime At(int Hour, int Minute)
{
    return QDateTime(QDate(2024, 3, 1), QTime(Hour, Minute));
}
qint64 Ms(int Hour, int Minute)
{
    // TPollRecord takes its moments as milliseconds since the epoch. They start from local time
    // here and are read back as local time in pollRecord(), so the expected "09:05" doesn't depend
    // on the machine's time zone.
    return At(Hour, Minute).toMSecsSinceEpoch();
}

TTrayStatus Status(TPollOutcome Outcome, QDateTime Time, int Unviewed, bool AnyWatched)
{
    return {Outcome, std::move(Time), Unviewed, AnyWatched};
}

// The badge is the only red of the picture.
bool IsBadgeRed(QRgb Pixel)
{
    // A grey pixel can never pass, since its equal channels can't be above 180 and below 90 at
    // once. White fails on green and blue. So greying the icon adds nothing to what BadgeBox()
    // finds.
    return qAlpha(Pixel) == 255 && qRed(Pixel) > 180 && qGreen(Pixel) < 90 && qBlue(Pixel) < 90;
}
bool IsWhite(QRgb Pixel)
{
    // An exact match on purpose: a smoothed edge of a digit, say 250 in each channel, isn't white,
    // and so fails the sharpness check in badge().
    return Pixel == qRgba(255, 255, 255, 255);
}

// The smallest rectangle holding every red pixel; empty without any.
QRect BadgeBox(const QImage &Image)
{
    QRect Box;
    for (int Y = 0; Y < Image.height(); ++Y) {
        for (int X = 0; X < Image.width(); ++X) {
            if (IsBadgeRed(Image.pixel(X, Y))) {
                // Uniting with the initial null rectangle gives the other one unchanged, so the
                // first red pixel needs no special case. Red at (11, 9) and (15, 15) gives a box
                // at (11, 9) of 5 by 7, whose right() is 15, the last red column itself.
                Box |= QRect(X, Y, 1, 1);
            }
        }
    }
    return Box;
}

QImage Plain(const QImage &Image)
{
    // Images of different formats don't compare equal even when they look the same, and icons and
    // pixmaps may deliver another format than TrayIconImage(). Everything compared goes through
    // here first.
    return Image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for its
// namesake, which then runs once for each row, so toolTip_data() and toolTip() must agree on
// column names and types.
class TTrayStatusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolTip_data();
    void toolTip();
    void pollRecord_data();
    void pollRecord();
    void badgeText_data();
    void badgeText();
    void withoutCountTheProgramIcon();
    void badge_data();
    void badge();
    void countsLookDifferent();
    void doubleDensity_data();
    void doubleDensity();
    void greyed_data();
    void greyed();
    void iconDrawsTheSamePictures();
};

void TTrayStatusTest::toolTip_data()
{
    QTest::addColumn<TTrayStatus>("Status");
    QTest::addColumn<QStringList>("Lines");
    // The name is spelled out rather than taken from ProgramName(), so every row also checks that
    // function.
    const QString Name = QStringLiteral("Информер новых проектов Tarvolink");

    // With no poll finished there is no time to tell, so the outcome has no line at all.
    QTest::newRow("before the first poll")
        << Status(TPollOutcome::None, {}, 0, true) << QStringList{Name};
    QTest::newRow("updated") << Status(TPollOutcome::Updated, At(9, 5), 0, true)
                             << QStringList{Name, "Обновлено в 09:05"};
    QTest::newRow("updated, in the evening") << Status(TPollOutcome::Updated, At(21, 40), 0, true)
                                             << QStringList{Name, "Обновлено в 21:40"};
    QTest::newRow("no connection") << Status(TPollOutcome::NoConnection, At(23, 59), 0, true)
                                   << QStringList{Name, "Нет связи с сайтом с 23:59"};
    // The time means something else for each outcome: the moment of the update, the start of the
    // failures or, here, the end of the pause.
    QTest::newRow("asked to wait") << Status(TPollOutcome::Paused, At(0, 30), 0, true)
                                   << QStringList{Name, "Сайт просит подождать до 00:30"};
    QTest::newRow("one new project") << Status(TPollOutcome::Updated, At(12, 0), 1, true)
                                     << QStringList{Name, "Обновлено в 12:00", "Новых проектов: 1"};
    // The tooltip gives the number in full; only the badge stops at "99+".
    QTest::newRow("more new projects than the icon shows")
        << Status(TPollOutcome::NoConnection, At(8, 1), 250, true)
        << QStringList{Name, "Нет связи с сайтом с 08:01", "Новых проектов: 250"};
    QTest::newRow("new projects before the first poll ended")
        << Status(TPollOutcome::None, {}, 3, true) << QStringList{Name, "Новых проектов: 3"};
    QTest::newRow("no category watched")
        << Status(TPollOutcome::Updated, At(7, 7), 0, false)
        << QStringList{Name, "Обновлено в 07:07", "Не выбрано ни одной категории"};
    QTest::newRow("no category watched, before the first poll")
        << Status(TPollOutcome::None, {}, 0, false)
        << QStringList{Name, "Не выбрано ни одной категории"};
    // Fixes the order of the lines: outcome, count, then the missing categories.
    QTest::newRow("everything at once")
        << Status(TPollOutcome::Paused, At(10, 15), 2, false)
        << QStringList{Name, "Сайт просит подождать до 10:15", "Новых проектов: 2",
                       "Не выбрано ни одной категории"};
}

void TTrayStatusTest::toolTip()
{
    QFETCH(TTrayStatus, Status);
    QFETCH(QStringList, Lines);
    // TrayStatusLines() leaves out the program's name, so it is put in front to match the rows.
    QCOMPARE(QStringList{ProgramName()} + TrayStatusLines(Status), Lines);
    // Only a lost connection greys the icon. A pause doesn't, as the site did answer.
    QCOMPARE(IsGreyed(Status), Status.Outcome == TPollOutcome::NoConnection);
}

void TTrayStatusTest::pollRecord_data()
{
    // Each event: "updated", "failed" or "paused" (the time is then the end of the pause),
    // with its time as hours and minutes.
    QTest::addColumn<QStringList>("Events");
    QTest::addColumn<TPollOutcome>("Outcome");
    QTest::addColumn<QString>("Time");

    QTest::newRow("no poll yet") << QStringList{} << TPollOutcome::None << QString();
    QTest::newRow("one update") << QStringList{"updated 09:00"} << TPollOutcome::Updated << "09:00";
    QTest::newRow("the last update counts")
        << QStringList{"updated 09:00", "updated 09:05"} << TPollOutcome::Updated << "09:05";
    // The time of a run of failures is when it began: 09:05 stays through 09:10 and 09:15. An
    // update, by contrast, moves the time on with each success.
    QTest::newRow("a run of failures keeps its first")
        << QStringList{"updated 09:00", "failed 09:05", "failed 09:10", "failed 09:15"}
        << TPollOutcome::NoConnection << "09:05";
    QTest::newRow("failures from the start")
        << QStringList{"failed 08:00", "failed 08:01"} << TPollOutcome::NoConnection << "08:00";
    QTest::newRow("an update ends the run")
        << QStringList{"failed 09:05", "failed 09:10", "updated 09:15"} << TPollOutcome::Updated
        << "09:15";
    QTest::newRow("a new run begins afresh")
        << QStringList{"failed 09:05", "updated 09:10", "failed 09:15", "failed 09:20"}
        << TPollOutcome::NoConnection << "09:15";
    QTest::newRow("asked to wait")
        << QStringList{"updated 09:00", "paused 09:30"} << TPollOutcome::Paused << "09:30";
    QTest::newRow("asked to wait amid failures")
        << QStringList{"failed 09:00", "paused 09:30"} << TPollOutcome::Paused << "09:30";
    // The exchange answered: the failures after the pause are a run of their own.
    QTest::newRow("failing after the pause")
        << QStringList{"failed 09:00", "paused 09:30", "failed 09:31", "failed 09:40"}
        << TPollOutcome::NoConnection << "09:31";
    QTest::newRow("updated after the pause")
        << QStringList{"paused 09:30", "updated 09:31"} << TPollOutcome::Updated << "09:31";
}

void TTrayStatusTest::pollRecord()
{
    QFETCH(QStringList, Events);
    QFETCH(TPollOutcome, Outcome);
    QFETCH(QString, Time);

    TPollRecord Record;
    for (const QString &Event : Events) {
        // "failed 09:05" splits into the word that picks the call and the time handed to it. Any
        // word but "updated" and "failed" is played as a pause.
        const QStringList Parts = Event.split(u' ');
        const QTime When = QTime::fromString(Parts.at(1), QStringLiteral("HH:mm"));
        const qint64 Moment = Ms(When.hour(), When.minute());
        if (Parts.at(0) == u"updated") {
            Record.Updated(Moment);
        } else if (Parts.at(0) == u"failed") {
            Record.Failed(Moment);
        } else {
            Record.Paused(Moment);
        }
    }
    QCOMPARE(Record.Outcome(), Outcome);
    // The count and the watched flag aren't part of the record; 4 and false must come out as they
    // went in, whatever the outcome.
    const TTrayStatus Status = TrayStatusOf(Record, 4, false);
    QCOMPARE(Status.Outcome, Outcome);
    // Without a poll the time is invalid and prints as empty text, which is what the first row
    // expects.
    QCOMPARE(Status.Time.toString(QStringLiteral("HH:mm")), Time);
    QCOMPARE(Status.Unviewed, 4);
    QCOMPARE(Status.AnyWatched, false);
}

void TTrayStatusTest::badgeText_data()
{
    QTest::addColumn<int>("Count");
    QTest::addColumn<QString>("Text");
    QTest::newRow("none") << 0 << QString();
    // A negative count is treated like zero: no text.
    QTest::newRow("below none") << -1 << QString();
    QTest::newRow("one") << 1 << "1";
    QTest::newRow("nine") << 9 << "9";
    QTest::newRow("ten") << 10 << "10";
    // The last count shown exactly; from 100 on the text stays the same.
    QTest::newRow("ninety-nine") << 99 << "99";
    QTest::newRow("a hundred") << 100 << "99+";
    QTest::newRow("thousands") << 5000 << "99+";
}

void TTrayStatusTest::badgeText()
{
    QFETCH(int, Count);
    QFETCH(QString, Text);
    QCOMPARE(BadgeText(Count), Text);
}

void TTrayStatusTest::withoutCountTheProgramIcon()
{
    for (const int Side : {16, 22, 24, 32}) {
        const QImage Program = Plain(ProgramIcon().pixmap(Side, Side).toImage());
        QCOMPARE(Plain(TrayIconImage(0, false, Side)), Program);
        QCOMPARE(Plain(TrayIcon(0, false).pixmap(Side, Side).toImage()), Program);
        // BadgeBox() relies on this: one pixel of the icon that passed for badge red would stretch
        // the box in all the tests below.
        QVERIFY(BadgeBox(Program).isEmpty());
    }
}

void TTrayStatusTest::badge_data()
{
    QTest::addColumn<int>("Side");
    QTest::addColumn<int>("Count");
    // The badge in cells of the digits' grid: one cell around, one between the characters.
    QTest::addColumn<int>("Columns");
    QTest::addColumn<int>("Cell");
    for (const int Side : {16, 22, 24, 32}) {
        // Whole division keeps the cells on whole pixels: 16, 22 and 24 give 1, and 32 gives 2.
        const int Cell = Side / 16;
        // A character is 3 cells wide, so n of them take 4n + 1 columns: 5, 9 and 13. The widest,
        // "99+" for 100, takes 13 of 16 pixels at the smallest size.
        for (const auto &[Count, Columns] : std::initializer_list<std::pair<int, int>>{
                 {1, 5}, {7, 5}, {42, 9}, {99, 9}, {100, 13}}) {
            QTest::addRow("%d px, %d", Side, Count) << Side << Count << Columns << Cell;
        }
    }
}

void TTrayStatusTest::badge()
{
    QFETCH(int, Side);
    QFETCH(int, Count);
    QFETCH(int, Columns);
    QFETCH(int, Cell);

    const QImage Image = Plain(TrayIconImage(Count, false, Side));
    QCOMPARE(Image.size(), QSize(Side, Side));
    // In the lower right corner, whole on the icon, on whole pixels.
    const QRect Box = BadgeBox(Image);
    // right() and bottom() are the last pixels inside the box, hence Side - 1. At 22 px a count of
    // 42 gives a box of 9 by 7 starting at (13, 15).
    QCOMPARE(Box.right(), Side - 1);
    QCOMPARE(Box.bottom(), Side - 1);
    QCOMPARE(Box.size(), QSize(Columns * Cell, 7 * Cell));
    QVERIFY(Box.left() >= 0);
    // Sharp: red ground and white digits, nothing in between; the corner cells are the
    // icon's.
    int Ink = 0;
    for (int Y = Box.top(); Y <= Box.bottom(); ++Y) {
        for (int X = Box.left(); X <= Box.right(); ++X) {
            // True in the four squares of Cell by Cell pixels at the box's corners, which the
            // badge leaves out to look rounded. The red between them still reaches every edge, so
            // the box keeps its full size.
            const bool CornerCell = (X - Box.left() < Cell || Box.right() - X < Cell) &&
                                    (Y - Box.top() < Cell || Box.bottom() - Y < Cell);
            const QRgb Pixel = Image.pixel(X, Y);
            if (CornerCell) {
                QVERIFY(!IsBadgeRed(Pixel));
                continue;
            }
            QVERIFY2(IsBadgeRed(Pixel) || IsWhite(Pixel), qPrintable(QString::number(Pixel, 16)));
            Ink += IsWhite(Pixel) ? 1 : 0;
        }
    }
    // Every character has strokes, in whole cells.
    QVERIFY(Ink >= BadgeText(Count).size() * 5 * Cell * Cell);
    // At 32 px a cell is 2 by 2 pixels, so the white ones must come in fours; a stroke half a cell
    // wide would break this.
    QCOMPARE(Ink % (Cell * Cell), 0);
    // The rest is the program's icon.
    const QImage Program = Plain(TrayIconImage(0, false, Side));
    for (int Y = 0; Y < Side; ++Y) {
        for (int X = 0; X < Side; ++X) {
            if (!Box.contains(X, Y)) {
                QCOMPARE(Image.pixel(X, Y), Program.pixel(X, Y));
            }
        }
    }
}

void TTrayStatusTest::countsLookDifferent()
{
    for (const int Side : {16, 22, 24, 32}) {
        QList<QImage> Pictures;
        // 100 has to stay last, as the check after the loop takes the last picture for "99+".
        // Counts such as 1, 2 and 7 share a badge size, so only their digits tell them apart.
        for (const int Count : {0, 1, 2, 7, 10, 42, 99, 100}) {
            const QImage Picture = Plain(TrayIconImage(Count, false, Side));
            QVERIFY2(!Pictures.contains(Picture), qPrintable(QString::number(Count)));
            Pictures.append(Picture);
        }
        // From a hundred on, all read "99+".
        QCOMPARE(Plain(TrayIconImage(5000, false, Side)), Pictures.last());
    }
}

void TTrayStatusTest::doubleDensity_data()
{
    QTest::addColumn<int>("Side");
    QTest::addColumn<int>("Count");
    QTest::addColumn<bool>("Greyed");
    QTest::newRow("16 px, 1") << 16 << 1 << false;
    QTest::newRow("16 px, 99+") << 16 << 100 << false;
    QTest::newRow("16 px, 42, greyed") << 16 << 42 << true;
    // The cell follows from the logical side and is then doubled: 24 px gives 1, so 2 at double
    // density, though a side of 48 divided by 16 would give 3.
    QTest::newRow("24 px, 99") << 24 << 99 << false;
}

void TTrayStatusTest::doubleDensity()
{
    QFETCH(int, Side);
    QFETCH(int, Count);
    QFETCH(bool, Greyed);

    const QImage Single = Plain(TrayIconImage(Count, Greyed, Side, 1));
    const QImage Double = TrayIconImage(Count, Greyed, Side, 2);
    QCOMPARE(Double.size(), QSize(2 * Side, 2 * Side));
    QCOMPARE(Double.devicePixelRatio(), 2.0);
    // The badge drawn at the screen's own pixels: each of its pixels at one density is a
    // square of four at the double one, not a blurred enlargement.
    const QImage Sharp = Plain(Double);
    const QRect Box = BadgeBox(Single);
    // Doubling the size rather than the last pixel keeps the edges right. For a count of 1 at 16
    // px, (11, 9) of 5 by 7 becomes (22, 18) of 10 by 14, which ends at 31, the last column.
    QCOMPARE(BadgeBox(Sharp), QRect(Box.topLeft() * 2, Box.size() * 2));
    for (int Y = Box.top(); Y <= Box.bottom(); ++Y) {
        for (int X = Box.left(); X <= Box.right(); ++X) {
            if (!IsBadgeRed(Single.pixel(X, Y)) && !IsWhite(Single.pixel(X, Y))) {
                continue; // a corner, where the icon's own shading shows
            }
            for (const QPoint Offset : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                // Pixel (11, 10), for example, must fill (22, 20), (23, 20), (22, 21) and (23, 21)
                // with exactly its own colour.
                QCOMPARE(Sharp.pixel(QPoint(X, Y) * 2 + Offset), Single.pixel(X, Y));
            }
        }
    }
}

void TTrayStatusTest::greyed_data()
{
    QTest::addColumn<int>("Side");
    QTest::addColumn<int>("Count");
    for (const int Side : {16, 22, 32}) {
        QTest::addRow("%d px, no count", Side) << Side << 0;
        QTest::addRow("%d px, 3", Side) << Side << 3;
        QTest::addRow("%d px, 99+", Side) << Side << 150;
    }
}

void TTrayStatusTest::greyed()
{
    QFETCH(int, Side);
    QFETCH(int, Count);

    const QImage Coloured = Plain(TrayIconImage(Count, false, Side));
    const QImage Grey = Plain(TrayIconImage(Count, true, Side));
    QVERIFY(Grey != Coloured);
    // The count keeps its colours: the projects are there, only the fetching fails.
    const QRect Box = BadgeBox(Grey);
    // With no count both boxes are empty and contain no point, so the loop below holds every pixel
    // to the rules for grey.
    QCOMPARE(Box, BadgeBox(Coloured));
    int Differing = 0;
    for (int Y = 0; Y < Side; ++Y) {
        for (int X = 0; X < Side; ++X) {
            const QRgb Pixel = Grey.pixel(X, Y);
            if (Box.contains(X, Y) && IsBadgeRed(Coloured.pixel(X, Y))) {
                QCOMPARE(Pixel, Coloured.pixel(X, Y));
                continue;
            }
            if (Box.contains(X, Y) && IsWhite(Coloured.pixel(X, Y))) {
                continue;
            }
            // Grey, as opaque as the coloured icon, and visibly not the coloured one.
            QCOMPARE(qAlpha(Pixel), qAlpha(Coloured.pixel(X, Y)));
            // Translucent pixels are held only to their opacity; equal channels are asked of
            // opaque ones alone.
            if (qAlpha(Pixel) == 255) {
                QCOMPARE(qRed(Pixel), qGreen(Pixel));
                QCOMPARE(qGreen(Pixel), qBlue(Pixel));
                Differing += Pixel != Coloured.pixel(X, Y) ? 1 : 0;
            }
        }
    }
    // Guards against a greying too faint to notice. At 16 px more than 128 pixels must change,
    // while a "99+" badge leaves just 169 of the 256 to the icon, corners included.
    QVERIFY(Differing > Side * Side / 2);
}

void TTrayStatusTest::iconDrawsTheSamePictures()
{
    for (const auto &[Count, Greyed] :
         std::initializer_list<std::pair<int, bool>>{{3, false}, {0, true}, {120, true}}) {
        // One icon serves all the sizes and both densities below, so it must draw on request
        // rather than scale a single stored picture.
        const QIcon Icon = TrayIcon(Count, Greyed);
        // The sizes trays ask for, each drawn afresh.
        for (const int Side : {16, 22, 24, 32}) {
            QVERIFY(Icon.availableSizes().contains(QSize(Side, Side)));
            QCOMPARE(Plain(Icon.pixmap(Side, Side).toImage()),
                     Plain(TrayIconImage(Count, Greyed, Side)));
        }
        // On a screen of double density, at the screen's own pixels.
        const QPixmap Double = Icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(Double.size(), QSize(32, 32));
        QCOMPARE(Plain(Double.toImage()), Plain(TrayIconImage(Count, Greyed, 16, 2)));
    }
}

// Supplies main() with the application object that pixmaps and icons need. The generated .moc is
// included after it because the class with Q_OBJECT is defined in a source file, not a header.
QTEST_MAIN(TTrayStatusTest)
#include "tst_traystatus.moc"
