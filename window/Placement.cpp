#include "window/Placement.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The edges snap when the window comes closer than this.
constexpr int SnapDistance = 10;

} // namespace

QPoint SnapToEdges(QPoint Place, QSize Size, const QRect &WorkArea)
{
    if (Place.isNull()) {
        return Place;
    }
    const int Right = WorkArea.x() + WorkArea.width();
    const int Bottom = WorkArea.y() + WorkArea.height();
    if (std::abs(Place.x()) < SnapDistance) {
        Place.setX(0);
    }
    if (std::abs(Place.y()) < SnapDistance) {
        Place.setY(0);
    }
    if (std::abs(Place.x() + Size.width() - Right) < SnapDistance) {
        Place.setX(Right - Size.width());
    }
    if (std::abs(Place.y() + Size.height() - Bottom) < SnapDistance) {
        Place.setY(Bottom - Size.height());
    }
    return Place;
}

QPoint DefaultPlace(const QRect &PrimaryScreen, QSize Size)
{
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
        return std::max(Start, std::min(Edge, Start + Length - Extent));
    };
    return {Inside(Place.x(), Area.x(), Area.width(), Size.width()),
            Inside(Place.y(), Area.y(), Area.height(), Size.height())};
}

} // namespace

QRect WorkAreaFor(const QRect &Window, const QList<TScreenArea> &Screens)
{
    if (Screens.isEmpty()) {
        return {};
    }
    const TScreenArea *Best = ScreenOverlappedMost(Window, Screens);
    return (Best != nullptr ? Best : &Screens.first())->WorkArea;
}

QPoint PlaceOnScreens(QPoint Stored, QSize Size, const QList<TScreenArea> &Screens)
{
    if (Screens.isEmpty()) {
        return Stored;
    }
    QPoint Place = Stored;
    const QRect Window(Stored, Size);
    const bool Whole = std::any_of(Screens.begin(), Screens.end(), [&](const TScreenArea &S) {
        return S.WorkArea.contains(Window);
    });
    if (!Whole) {
        const TScreenArea *Screen = ScreenOverlappedMost(Window, Screens);
        if (Screen == nullptr) {
            Screen = &Screens.first();
            Place = DefaultPlace(Screen->Geometry, Size);
        }
        Place = NearestInside(Place, Size, Screen->WorkArea);
    }
    return SnapToEdges(Place, Size, WorkAreaFor(QRect(Place, Size), Screens));
}
