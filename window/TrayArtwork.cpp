#include "window/TrayArtwork.h"

#include "window/Artwork.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The badge's characters on a grid of 3 x 5 cells.
constexpr int GlyphColumns = 3;
constexpr int GlyphRows = 5;
struct TGlyph
{
    char Character;
    std::array<const char *, GlyphRows> Rows;
};
constexpr std::array<TGlyph, 11> Glyphs{{
    {'0', {"###", "#.#", "#.#", "#.#", "###"}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}},
    {'3', {"###", "..#", ".##", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}},
    {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}},
    {'7', {"###", "..#", "..#", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}},
    {'9', {"###", "#.#", "###", "..#", "###"}},
    {'+', {"...", ".#.", "###", ".#.", "..."}},
}};

// One cell of blank between the characters and around them.
constexpr int Margin = 1;
// The icon's sides in cells at one device pixel a cell.
constexpr int SideInCells = 16;

const QColor BadgeGround(0xd3, 0x2f, 0x2f);
const QColor BadgeInk(Qt::white);

// A grey picture of the same brightness, its contrast kept.
void Grey(QImage &Image)
{
    Image = Image.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Image.height(); ++Y) {
        auto *Line = reinterpret_cast<QRgb *>(Image.scanLine(Y));
        for (int X = 0; X < Image.width(); ++X) {
            const int Level = 20 + qGray(Line[X]) * 4 / 5;
            Line[X] = qRgba(Level, Level, Level, qAlpha(Line[X]));
        }
    }
    Image = Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The badge with Text in the lower right corner of Image, its corner cells left out; a
// cell covers Cell x Cell device pixels.
void PaintBadge(QImage &Image, const QString &Text, int Cell)
{
    const int Columns = static_cast<int>(Text.size()) * (GlyphColumns + 1) - 1 + 2 * Margin;
    const int Rows = GlyphRows + 2 * Margin;
    const int Left = Image.width() - Columns * Cell;
    const int Top = Image.height() - Rows * Cell;

    QPainter Painter(&Image);
    const auto Fill = [&](int Column, int Row, const QColor &Colour) {
        Painter.fillRect(Left + Column * Cell, Top + Row * Cell, Cell, Cell, Colour);
    };
    for (int Row = 0; Row < Rows; ++Row) {
        for (int Column = 0; Column < Columns; ++Column) {
            const bool Corner =
                (Row == 0 || Row == Rows - 1) && (Column == 0 || Column == Columns - 1);
            if (!Corner) {
                Fill(Column, Row, BadgeGround);
            }
        }
    }
    for (int I = 0; I < Text.size(); ++I) {
        const auto Found = std::find_if(Glyphs.begin(), Glyphs.end(), [&](const TGlyph &Glyph) {
            return QLatin1Char(Glyph.Character) == Text.at(I);
        });
        if (Found == Glyphs.end()) {
            continue;
        }
        for (int Row = 0; Row < GlyphRows; ++Row) {
            for (int Column = 0; Column < GlyphColumns; ++Column) {
                if (Found->Rows.at(static_cast<std::size_t>(Row))[Column] == '#') {
                    Fill(Margin + I * (GlyphColumns + 1) + Column, Margin + Row, BadgeInk);
                }
            }
        }
    }
}

// The tray icon in one state, drawn afresh at each size asked for.
class TTrayIconEngine : public QIconEngine
{
public:
    TTrayIconEngine(int Count, bool Greyed) : FCount(Count), FGreyed(Greyed) {}

    // A square, in the middle of a tray's place that is not one.
    QSize actualSize(const QSize &Size, QIcon::Mode, QIcon::State) override
    {
        const int Side = std::min(Size.width(), Size.height());
        return {Side, Side};
    }

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode, QIcon::State) override
    {
        const qreal Scale = Painter->device()->devicePixelRatio();
        const int Side = std::min(Rect.width(), Rect.height());
        const QRect Square(Rect.left() + (Rect.width() - Side) / 2,
                           Rect.top() + (Rect.height() - Side) / 2, Side, Side);
        Painter->drawImage(Square, TrayIconImage(FCount, FGreyed, Side, Scale));
    }

    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return scaledPixmap(Size, Mode, State, 1);
    }

    // Size is in device pixels.
    QPixmap scaledPixmap(const QSize &Size, QIcon::Mode, QIcon::State, qreal Scale) override
    {
        const int Side =
            static_cast<int>(std::lround(std::min(Size.width(), Size.height()) / Scale));
        return QPixmap::fromImage(TrayIconImage(FCount, FGreyed, Side, Scale));
    }

    QIconEngine *clone() const override { return new TTrayIconEngine(FCount, FGreyed); }
    QString key() const override { return QStringLiteral("TTrayIconEngine"); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }
    bool isNull() override { return false; }

private:
    int FCount;
    bool FGreyed;
};

} // namespace

QString BadgeText(int Count)
{
    constexpr int MostShown = 99;
    if (Count <= 0) {
        return QString();
    }
    return Count > MostShown ? QStringLiteral("99+") : QString::number(Count);
}

QImage TrayIconImage(int Count, bool Greyed, int Side, qreal Scale)
{
    const int Pixels = std::max(1, static_cast<int>(std::lround(Side * Scale)));
    QImage Image(Pixels, Pixels, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    {
        QPainter Painter(&Image);
        PaintProgramLogo(Painter, QRectF(0, 0, Pixels, Pixels));
    }
    if (Greyed) {
        Grey(Image);
    }
    const QString Badge = BadgeText(Count);
    if (!Badge.isEmpty()) {
        // Whole logical pixels a cell, then whole device pixels: the badge keeps its size
        // on the screen at any density, its edges on the screen's pixels.
        const int LogicalCell = std::max(1, Side / SideInCells);
        PaintBadge(Image, Badge, std::max(1, static_cast<int>(std::floor(LogicalCell * Scale))));
    }
    Image.setDevicePixelRatio(Scale);
    return Image;
}

QIcon TrayIcon(int Count, bool Greyed)
{
    return QIcon(new TTrayIconEngine(Count, Greyed));
}
