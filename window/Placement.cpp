#include "window/Placement.h"

#include "app/Unit1.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QList<TScreenArea> DesktopScreens()
{
    QList<TScreenArea> Screens;
    const auto All = QGuiApplication::screens();
    for (const QScreen *Screen : All) {
        Screens.append({Screen->geometry(), Screen->availableGeometry()});
    }
    return Screens;
}

QPoint DefaultPlace(const QRect &PrimaryScreen, QSize Size)
{
    return {PrimaryScreen.x() + PrimaryScreen.width() - Size.width(),
            PrimaryScreen.y() + PrimaryScreen.height() - Size.height() - 30};
}

QRect WorkAreaFor(const QRect &Window, const QList<TScreenArea> &Screens)
{
    if (Screens.isEmpty()) {
        return {};
    }
    const TScreenArea *Best = &Screens.first();
    qint64 BestArea = 0;
    for (const TScreenArea &Screen : Screens) {
        const QRect Common = Screen.Geometry.intersected(Window);
        const qint64 Area = static_cast<qint64>(Common.width()) * Common.height();
        if (Area > BestArea) {
            Best = &Screen;
            BestArea = Area;
        }
    }
    return Best->WorkArea;
}

QPoint PlaceOnScreens(QPoint Stored, QSize Size, const QList<TScreenArea> &Screens)
{
    if (Screens.isEmpty()) {
        return Stored;
    }
    QPoint Place = Stored;
    const bool Visible = std::any_of(Screens.begin(), Screens.end(), [&](const TScreenArea &S) {
        return S.Geometry.intersects(QRect(Stored, Size));
    });
    if (!Visible) {
        Place = DefaultPlace(Screens.first().Geometry, Size);
    }
    return TForm1::SnapToEdges(Place, Size, WorkAreaFor(QRect(Place, Size), Screens));
}
