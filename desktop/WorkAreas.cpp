/*
 * Turns the raw numbers of X properties into struts and rectangles, and works out what they leave
 * of each monitor. FromWhole rewrites the short strut form as the long one, so WorkAreasFromStruts
 * deals with a single kind. WorkAreasOfMonitors reaches the same sort of answer from ready areas
 * instead of struts. Both give one rectangle per monitor, in the monitors' order.
 */
#include "desktop/WorkAreas.h"

#include <algorithm>
#include <iterator>

namespace {

// X coordinates and sizes fit in 16 bits: a larger value is a panel's mistake, kept within
// what a screen can be.
int Length(std::uint32_t Value)
{
    // The limit is applied while the value is still unsigned: cast first, 0xffffffff would become
    // -1 instead of 32767.
    return static_cast<int>(std::min<std::uint32_t>(Value, 0x7fff));
}

// Whether the stretch from Start to End, both included, crosses the Extent pixels from From.
bool Crosses(int Start, int End, int From, int Extent)
{
    // End is included, From + Extent is not: a stretch from 0 to 1919 misses a monitor that starts
    // at 1920.
    return Start <= End && Start < From + Extent && End >= From;
}

// Whether Edge lies strictly inside the Extent pixels from From, so that on each side of it
// something of them is left.
bool Inside(int Edge, int From, int Extent)
{
    return From < Edge && Edge < From + Extent;
}

} // namespace

QList<QRect> AreasFromValues(const QList<std::uint32_t> &Values)
{
    QList<QRect> Areas;
    for (qsizetype I = 0; I + 3 < Values.size(); I += 4) {
        Areas.append(QRect(Length(Values[I]), Length(Values[I + 1]), Length(Values[I + 2]),
                           Length(Values[I + 3])));
    }
    return Areas;
}

TStrut TStrut::FromPartial(const QList<std::uint32_t> &Values)
{
    TStrut Strut;
    // The order here is the property's own: the loop below pairs value and field by index alone.
    int *const Fields[] = {&Strut.Left,        &Strut.Right,        &Strut.Top,
                           &Strut.Bottom,      &Strut.LeftStartY,   &Strut.LeftEndY,
                           &Strut.RightStartY, &Strut.RightEndY,    &Strut.TopStartX,
                           &Strut.TopEndX,     &Strut.BottomStartX, &Strut.BottomEndX};
    if (Values.size() < qsizetype(std::size(Fields))) {
        return Strut;
    }
    for (std::size_t I = 0; I < std::size(Fields); ++I) {
        *Fields[I] = Length(Values[qsizetype(I)]);
    }
    return Strut;
}

TStrut TStrut::FromWhole(const QList<std::uint32_t> &Values, QSize RootSize)
{
    if (Values.size() < 4) {
        return {};
    }
    // Without the lower limit an empty root size would wrap to a huge unsigned number, which
    // Length would turn into 32767.
    const auto LastY = static_cast<std::uint32_t>(std::max(RootSize.height() - 1, 0));
    const auto LastX = static_cast<std::uint32_t>(std::max(RootSize.width() - 1, 0));
    return FromPartial(
        {Values[0], Values[1], Values[2], Values[3], 0, LastY, 0, LastY, 0, LastX, 0, LastX});
}

QList<QRect> WorkAreasFromStruts(QSize RootSize, const QList<QRect> &Monitors,
                                 const QList<TStrut> &Struts)
{
    QList<QRect> Areas;
    for (const QRect &Monitor : Monitors) {
        const int X = Monitor.x();
        const int Y = Monitor.y();
        const int Width = Monitor.width();
        const int Height = Monitor.height();
        // The work area's edges, the right and bottom ones one pixel past it.
        int Left = X;
        int Top = Y;
        int Right = X + Width;
        int Bottom = Y + Height;
        // Struts on the same edge do not add up, the deepest wins: tops of 30 and 50 leave Top at
        // 50.
        for (const TStrut &S : Struts) {
            // On a root 3840 wide, a Right of 60 gives 3780: inside a monitor from 1920 to 3840,
            // outside one from 0 to 1920.
            const int RightEdge = RootSize.width() - S.Right;
            const int BottomEdge = RootSize.height() - S.Bottom;
            if (S.Left > 0 && Crosses(S.LeftStartY, S.LeftEndY, Y, Height) &&
                Inside(S.Left, X, Width)) {
                Left = std::max(Left, S.Left);
            }
            if (S.Right > 0 && Crosses(S.RightStartY, S.RightEndY, Y, Height) &&
                Inside(RightEdge, X, Width)) {
                Right = std::min(Right, RightEdge);
            }
            if (S.Top > 0 && Crosses(S.TopStartX, S.TopEndX, X, Width) &&
                Inside(S.Top, Y, Height)) {
                Top = std::max(Top, S.Top);
            }
            if (S.Bottom > 0 && Crosses(S.BottomStartX, S.BottomEndX, X, Width) &&
                Inside(BottomEdge, Y, Height)) {
                Bottom = std::min(Bottom, BottomEdge);
            }
        }
        // Struts from opposite edges can each pass alone and still meet: 600 at the top and 600 at
        // the bottom of 1080 rows give Top 600 and Bottom 480.
        Areas.append(Left < Right && Top < Bottom ? QRect(Left, Top, Right - Left, Bottom - Top)
                                                  : Monitor);
    }
    return Areas;
}

QList<QRect> WorkAreasOfMonitors(const QList<QRect> &Monitors, const QList<QRect> &Areas)
{
    QList<QRect> Result;
    for (const QRect &Monitor : Monitors) {
        QRect Best;
        for (const QRect &Area : Areas) {
            // Best starts with an area of 0, so the first fitting one replaces it; of equal ones
            // the earlier stays.
            if (!Area.isEmpty() && Monitor.contains(Area) &&
                qint64(Area.width()) * Area.height() > qint64(Best.width()) * Best.height()) {
                Best = Area;
            }
        }
        Result.append(Best);
    }
    return Result;
}
