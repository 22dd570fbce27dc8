/*
 * Draws the program's pictures with QPainter calls instead of loading image files. The small
 * button pictures are grids of characters that PaintCells turns into filled rectangles, while the
 * logos are built from paths, gradients and bars. Paint functions that share the TPaintFn
 * signature can be wrapped in TPaintedIconEngine, through which a QIcon calls them for the
 * rectangle it needs; the others are handed a painter and an area by the caller. No picture is
 * kept between calls, and a function that changes the settings of a caller's painter restores them
 * before it returns.
 */
#include "window/Artwork.h"

#include <QFont>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <initializer_list>
#include <utility>

namespace {

using TPaintFn = void (*)(QPainter &, const QRectF &);

// An icon that paints itself at whatever size and pixel density it is asked for.
class TPaintedIconEngine : public QIconEngine
{
public:
    TPaintedIconEngine(TPaintFn Paint, QList<QSize> Sizes) : FPaint(Paint), FSizes(std::move(Sizes))
    {}

    // The painter belongs to the caller, so the opacity set for a disabled icon is undone by
    // restore() and can't dim what is drawn next. The paint function itself knows nothing of
    // modes.
    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State) override
    {
        Painter->save();
        if (Mode == QIcon::Disabled) {
            Painter->setOpacity(0.35);
        }
        FPaint(*Painter, QRectF(Rect));
        Painter->restore();
    }

    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        QPixmap Picture(Size);
        // A new pixmap has undefined contents, and the pictures leave empty cells and rounded
        // corners unpainted, so it must be cleared first.
        Picture.fill(Qt::transparent);
        QPainter Painter(&Picture);
        paint(&Painter, QRect(QPoint(0, 0), Size), Mode, State);
        return Picture;
    }

    // QIcon asks for a copy when it needs an engine of its own; the caller owns the result. The
    // copy needs just the function pointer and the sizes.
    QIconEngine *clone() const override { return new TPaintedIconEngine(FPaint, FSizes); }
    QString key() const override { return QStringLiteral("TPaintedIconEngine"); }
    // These are the sizes the icon advertises; paint() still fills a rectangle of another size.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return FSizes; }
    bool isNull() override { return false; }

private:
    TPaintFn FPaint;
    QList<QSize> FSizes;
};

QList<QSize> Squares(std::initializer_list<int> Sides)
{
    QList<QSize> Sizes;
    for (const int Side : Sides) {
        Sizes.append(QSize(Side, Side));
    }
    return Sizes;
}

// A small picture laid out on a grid of cells ('#' filled, anything else empty), scaled to
// Area so that each cell covers whole device pixels at integral pixel densities.
void PaintCells(QPainter &Painter, const QRectF &Area, std::initializer_list<const char *> Rows,
                const QColor &Colour)
{
    const int RowCount = static_cast<int>(Rows.size());
    // The first row sets the column count, so Rows must not be empty and its rows must be equally
    // long: a longer row would paint past the right edge of Area.
    const int ColumnCount = static_cast<int>(qstrlen(*Rows.begin()));
    const qreal CellWidth = Area.width() / ColumnCount;
    const qreal CellHeight = Area.height() / RowCount;
    int Y = 0;
    for (const char *Row : Rows) {
        for (int X = 0; Row[X] != '\0'; ++X) {
            if (Row[X] == '#') {
                // In a 9 x 9 area a nine-column picture has cells of one unit, so the '#' at
                // column 4 of row 0 fills (4, 0) to (5, 1). In an 18 x 18 area the same cell fills
                // (8, 0) to (10, 2).
                Painter.fillRect(QRectF(Area.left() + X * CellWidth, Area.top() + Y * CellHeight,
                                        CellWidth, CellHeight),
                                 Colour);
            }
        }
        ++Y;
    }
}

void PaintPrevious(QPainter &Painter, const QRectF &Area)
{
    PaintCells(Painter, Area,
               {
                   "....##.##",
                   "...##.##.",
                   "..##.##..",
                   ".##.##...",
                   "##.##....",
                   ".##.##...",
                   "..##.##..",
                   "...##.##.",
                   "....##.##",
               },
               Qt::black);
}

void PaintNext(QPainter &Painter, const QRectF &Area)
{
    PaintCells(Painter, Area,
               {
                   "##.##....",
                   ".##.##...",
                   "..##.##..",
                   "...##.##.",
                   "....##.##",
                   "...##.##.",
                   "..##.##..",
                   ".##.##...",
                   "##.##....",
               },
               Qt::black);
}

void PaintDelete(QPainter &Painter, const QRectF &Area)
{
    PaintCells(Painter, Area,
               {
                   "##......##",
                   "###....###",
                   ".###..###.",
                   "..######..",
                   "...####...",
                   "...####...",
                   "..######..",
                   ".###..###.",
                   "###....###",
                   "##......##",
               },
               Qt::black);
}

void PaintIcon(QPainter &Painter, const QRectF &Area)
{
    PaintProgramLogo(Painter, Area);
}

} // namespace

void PaintProgramLogo(QPainter &Painter, const QRectF &Area)
{
    // Designed on a 16 x 16 grid.
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.translate(Area.topLeft());
    // From here on coordinates are grid units. In a 32 x 32 area the factor is 2, so the bar at
    // (3, 3) of 10 x 3 covers 20 x 6 from (6, 6).
    Painter.scale(Area.width() / 16.0, Area.height() / 16.0);

    QLinearGradient Tile(0, 0, 0, 16);
    Tile.setColorAt(0, QColor(0x3b, 0x7d, 0xdd));
    Tile.setColorAt(1, QColor(0x1a, 0x4f, 0xa8));
    QPainterPath Outline;
    Outline.addRoundedRect(QRectF(0, 0, 16, 16), 2.5, 2.5);
    Painter.fillPath(Outline, Tile);

    const QColor Initial(Qt::white);
    // Smoothing serves the rounded corners; the straight bars are drawn without it so that their
    // edges don't blur.
    Painter.setRenderHint(QPainter::Antialiasing, false);
    Painter.fillRect(QRectF(3, 3, 10, 3), Initial);
    // The stem overlaps the crossbar to form a T. Both are centred on x = 8: the bar runs from 3
    // to 13, the stem from 6.5 to 9.5.
    Painter.fillRect(QRectF(6.5, 3, 3, 10), Initial);
    Painter.restore();
}

void PaintDragStrip(QPainter &Painter, const QRectF &Area)
{
    QLinearGradient Shade(Area.topLeft(), Area.bottomLeft());
    Shade.setColorAt(0, QColor(0x8c, 0x8c, 0x8c));
    Shade.setColorAt(1, QColor(0x4b, 0x4b, 0x4b));
    Painter.fillRect(Area, Shade);

    const QColor Border(0x33, 0x33, 0x33);
    // The border scales with the strip: at a height of 8 it is 1 thick. The bottom edge gets none.
    const qreal Line = Area.height() / 8.0;
    Painter.fillRect(QRectF(Area.left(), Area.top(), Area.width(), Line), Border);
    Painter.fillRect(QRectF(Area.left(), Area.top(), Line, Area.height()), Border);
    Painter.fillRect(QRectF(Area.right() - Line, Area.top(), Line, Area.height()), Border);
}

void PaintCloseButton(QPainter &Painter, const QRectF &Area)
{
    // The grey goes down first and shows through the empty cells; the white cells then draw the
    // outline and the cross.
    Painter.fillRect(Area, QColor(0x80, 0x80, 0x80));
    PaintCells(Painter, Area,
               {
                   "#######",
                   "##...##",
                   "#.#.#.#",
                   "#..#..#",
                   "#.#.#.#",
                   "##...##",
                   "#######",
               },
               Qt::white);
}

QIcon ProgramIcon()
{
    // The QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new TPaintedIconEngine(PaintIcon, Squares({16, 22, 24, 32, 48, 64, 128, 256})));
}

QIcon PreviousIcon()
{
    return QIcon(new TPaintedIconEngine(PaintPrevious, Squares({9})));
}

QIcon NextIcon()
{
    return QIcon(new TPaintedIconEngine(PaintNext, Squares({9})));
}

QIcon DeleteIcon()
{
    return QIcon(new TPaintedIconEngine(PaintDelete, Squares({10})));
}

QPixmap MakerLogo(qreal DevicePixelRatio)
{
    const QSizeF Logical(250, 59);
    // The pixmap is sized in device pixels: a ratio of 2 gives 500 x 118. Setting the ratio before
    // the painter opens lets the drawing below keep its 250 x 59 logical coordinates.
    QPixmap Logo((Logical * DevicePixelRatio).toSize());
    Logo.setDevicePixelRatio(DevicePixelRatio);
    Logo.fill(Qt::white);

    QPainter Painter(&Logo);
    Painter.setRenderHint(QPainter::Antialiasing);

    // The emblem: a bell with two signal arcs on a rounded tile.
    const QRectF Emblem(4, 4, 51, 51);
    QLinearGradient Tile(Emblem.topLeft(), Emblem.bottomRight());
    Tile.setColorAt(0, QColor(0xf2, 0x9b, 0x22));
    Tile.setColorAt(1, QColor(0xd4, 0x5a, 0x12));
    QPainterPath TileShape;
    TileShape.addRoundedRect(Emblem, 10, 10);
    Painter.fillPath(TileShape, Tile);

    // The outline runs from the top down the left side, along the rim at y = 40 and back up the
    // right. It mirrors around x = 29.5, the middle of the emblem (4 + 51 / 2).
    QPainterPath Bell;
    Bell.moveTo(29.5, 14);
    Bell.cubicTo(21, 14, 19, 21, 19, 28);
    Bell.lineTo(19, 35);
    Bell.lineTo(15.5, 40);
    Bell.lineTo(43.5, 40);
    Bell.lineTo(40, 35);
    Bell.lineTo(40, 28);
    Bell.cubicTo(40, 21, 38, 14, 29.5, 14);
    Bell.closeSubpath();
    // The clapper's top is at 43.5 - 3.5 = 40, so it touches the rim without overlapping. An
    // overlap would be left unfilled by the path's default odd-even rule.
    Bell.addEllipse(QPointF(29.5, 43.5), 3.5, 3.5);
    Painter.fillPath(Bell, Qt::white);

    QPen Arc(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap);
    Painter.setPen(Arc);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. Both arcs are
    // centred on (43, 15), with radii 6 and 10; the outer one runs from 10 to 80 degrees.
    Painter.drawArc(QRectF(37, 9, 12, 12), 0 * 16, 90 * 16);
    Painter.drawArc(QRectF(33, 5, 20, 20), 10 * 16, 70 * 16);

    // The word mark.
    QFont Name;
    Name.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    Name.setStyleHint(QFont::SansSerif);
    // Sizes in pixels, not points, keep the text inside its fixed rectangle whatever the screen's
    // DPI.
    Name.setPixelSize(24);
    Name.setBold(true);
    Painter.setFont(Name);
    Painter.setPen(QColor(0x2b, 0x2b, 0x2b));
    Painter.drawText(QRectF(64, 6, 182, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Информер"));

    QFont Line;
    Line.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    Line.setStyleHint(QFont::SansSerif);
    Line.setPixelSize(11);
    Painter.setFont(Line);
    Painter.setPen(QColor(0xd4, 0x5a, 0x12));
    Painter.drawText(QRectF(65, 34, 182, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("программы для фрилансеров"));
    return Logo;
}
