#include "window/Placement.h"

#include <algorithm>

namespace {

// The edges snap when the window comes closer than this.
constexpr int SnapDistance = 10;

} // namespace

QPoint SnapToEdges(QPoint Place, QSize Size, const TScreenArea &Screen)
{
    if (Place.isNull()) {
        return Place;
    }
    const QRect &Area = Screen.WorkArea;
    const QRect &Whole = Screen.Geometry;
    const int Left = Area.x();
    const int Top = Area.y();
    const int Right = Left + Area.width();
    const int Bottom = Top + Area.height();
    // Whether a left or top edge at Edge snaps onto the work area's edge Inner: less than the
    // snap distance from it, or on a panel between it and the screen's edge Outer; and the
    // same for a right or bottom edge.
    const auto LowEdgeSnaps = [](int Edge, int Inner, int Outer) {
        return Edge < Inner + SnapDistance && Edge > std::min(Inner, Outer) - SnapDistance;
    };
    const auto HighEdgeSnaps = [](int Edge, int Inner, int Outer) {
        return Edge > Inner - SnapDistance && Edge < std::max(Inner, Outer) + SnapDistance;
    };
    if (LowEdgeSnaps(Place.x(), Left, Whole.x())) {
        Place.setX(Left);
    }
    if (LowEdgeSnaps(Place.y(), Top, Whole.y())) {
        Place.setY(Top);
    }
    if (HighEdgeSnaps(Place.x() + Size.width(), Right, Whole.x() + Whole.width())) {
        Place.setX(Right - Size.width());
    }
    if (HighEdgeSnaps(Place.y() + Size.height(), Bottom, Whole.y() + Whole.height())) {
        Place.setY(Bottom - Size.height());
    }
    return Place;
}

QPoint DefaultPlace(const QRect &PrimaryScreen, QSize Size)
{
    // x() + width() is used because QRect::right() is one less. A 300 x 200 window on a 1920 x
    // 1080 screen at 0,0 goes to 1620,850.
    return {PrimaryScreen.x() + PrimaryScreen.width() - Size.width(),
            PrimaryScreen.y() + PrimaryScreen.height() - Size.height() - 30};
}

namespace {

// The screen that holds the largest part of Window, or none when no screen holds any of it.
const TScreenArea *ScreenOverlappedMost(const QRect &Window, const QList<TScreenArea> &Screens)
{
    const TScreenArea *Best = nullptr;
    qint64 BestArea = 0;
    for (const TScreenArea &Screen : Screens) {
        const QRect Common = Screen.Geometry.intersected(Window);
        const qint64 Area = static_cast<qint64>(Common.width()) * Common.height();
        // Strictly greater, so a tie keeps the earlier screen and an empty overlap, area 0, is not
        // chosen.
        if (Area > BestArea) {
            Best = &Screen;
            BestArea = Area;
        }
    }
    return Best;
}

// The place nearest to Place where a window of Size lies wholly inside Area; a window larger
// than the area keeps its left or top edge on the area's.
QPoint NearestInside(QPoint Place, QSize Size, const QRect &Area)
{
    const auto Inside = [](int Edge, int Start, int Length, int Extent) {
        // The outer max decides when the window is longer than the area: Edge 50, Start 0, Length
        // 1000, Extent 1200 gives min(50, -200) = -200, then 0.
        return std::max(Start, std::min(Edge, Start + Length - Extent));
    };
    return {Inside(Place.x(), Area.x(), Area.width(), Size.width()),
            Inside(Place.y(), Area.y(), Area.height(), Size.height())};
}

} // namespace

TScreenArea ScreenFor(const QRect &Window, const QList<TScreenArea> &Screens)
{
    const TScreenArea *Best = ScreenOverlappedMost(Window, Screens);
    return Best != nullptr ? *Best : Screens.first();
}

bool InsideAWorkArea(const QRect &Window, const QList<TScreenArea> &Screens)
{
    return std::any_of(Screens.begin(), Screens.end(),
                       [&](const TScreenArea &S) { return S.WorkArea.contains(Window); });
}

QPoint PlaceOnScreens(QPoint Stored, QSize Size, const QList<TScreenArea> &Screens)
{
    if (Screens.isEmpty()) {
        return Stored;
    }
    QPoint Place = Stored;
    const QRect Window(Stored, Size);
    if (!InsideAWorkArea(Window, Screens)) {
        const TScreenArea *Screen = ScreenOverlappedMost(Window, Screens);
        if (Screen == nullptr) {
            Screen = &Screens.first();
            Place = DefaultPlace(Screen->Geometry, Size);
        }
        Place = NearestInside(Place, Size, Screen->WorkArea);
    }
    return SnapToEdges(Place, Size, ScreenFor(QRect(Place, Size), Screens));
}
