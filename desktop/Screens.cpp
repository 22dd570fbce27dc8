/*
 * Keeps a list of the screens with their work areas and signals when that list changes. Notices
 * from Qt and, where there is a panel watcher, from the X server lead to Update, which builds a
 * fresh list through Current and compares it with the one held. Current combines Qt's areas with
 * those found in the X server's pixels, so the two helpers convert between both scales.
 */
#include "desktop/Screens.h"

#include "base/Error.h"
#include "desktop/WorkAreas.h"
#include "desktop/X11Panels.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

// Qt places a screen in device-independent pixels: its corner where the X server has it, its
// size divided by its scale. The X server counts in its own pixels.
QRect NativeGeometry(const QScreen *Screen)
{
    // The corner stays unscaled: 1280x720 at (1920,0) with scale 1.5 becomes 1920x1080 at
    // (1920,0).
    const QRect Geometry = Screen->geometry();
    const qreal Scale = Screen->devicePixelRatio();
    return {Geometry.topLeft(),
            QSize(qRound(Geometry.width() * Scale), qRound(Geometry.height() * Scale))};
}

// Native, a rectangle in the X server's pixels on Screen, in Qt's pixels.
QRect FromNative(const QRect &Native, const QScreen *Screen)
{
    // Only the distance from the screen's corner is scaled. At scale 1.5 with the corner at
    // (1920,0), 1920x1050 at (1920,30) becomes 1280x700 at (1920,20).
    const QPoint Origin = Screen->geometry().topLeft();
    const qreal Scale = Screen->devicePixelRatio();
    const auto Scaled = [Scale](int Value) { return static_cast<int>(std::lround(Value / Scale)); };
    const QPoint Corner = Native.topLeft() - Origin;
    return {Origin + QPoint(Scaled(Corner.x()), Scaled(Corner.y())),
            QSize(Scaled(Native.width()), Scaled(Native.height()))};
}

} // namespace

TDesktopScreens::TDesktopScreens(QObject *Parent)
    : QObject(Parent), FPanels(TX11Panels::ForThisDisplay())
{
    const auto All = QGuiApplication::screens();
    for (const QScreen *Screen : All) {
        Follow(Screen);
    }
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](const QScreen *Screen) {
        Follow(Screen);
        Update();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TDesktopScreens::Update);
    // A new primary screen changes the order of the list, which is enough to make it differ.
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &TDesktopScreens::Update);
    if (FPanels) {
        connect(FPanels.get(), &TX11Panels::Changed, this, &TDesktopScreens::Update);
    }
    FScreens = Current();
}

TDesktopScreens::~TDesktopScreens() = default;

void TDesktopScreens::Follow(const QScreen *Screen)
{
    connect(Screen, &QScreen::geometryChanged, this, &TDesktopScreens::Update);
    connect(Screen, &QScreen::availableGeometryChanged, this, &TDesktopScreens::Update);
}

void TDesktopScreens::Update()
{
    Guarded([this] {
        QList<TScreenArea> Screens = Current();
        // One change on the desktop can bring several notices; those that leave the list equal end
        // here.
        if (Screens != FScreens) {
            FScreens = std::move(Screens);
            Q_EMIT Changed();
        }
    });
}

QList<TScreenArea> TDesktopScreens::Current() const
{
    QList<const QScreen *> All;
    const QScreen *Primary = QGuiApplication::primaryScreen();
    if (Primary != nullptr) {
        All.append(Primary);
    }
    const auto Listed = QGuiApplication::screens();
    for (const QScreen *Screen : Listed) {
        if (Screen != Primary) {
            All.append(Screen);
        }
    }
    QList<TScreenArea> Screens;
    if (!FPanels || !FPanels->Known()) {
        for (const QScreen *Screen : All) {
            Screens.append({Screen->geometry(), Screen->availableGeometry()});
        }
        return Screens;
    }
    QList<QRect> Monitors;
    for (const QScreen *Screen : All) {
        Monitors.append(NativeGeometry(Screen));
    }
    const QList<QRect> Told = WorkAreasOfMonitors(Monitors, FPanels->WindowManagerAreas());
    const QList<QRect> LeftByPanels =
        WorkAreasFromStruts(FPanels->RootSize(), Monitors, FPanels->Struts());
    // Told and LeftByPanels are read by the index of All, so Monitors must keep the same order.
    for (qsizetype I = 0; I < All.size(); ++I) {
        const QRect Native = Told[I].isEmpty() ? LeftByPanels[I] : Told[I];
        const QRect Available = All[I]->availableGeometry();
        const QRect Both = Available.intersected(FromNative(Native, All[I]));
        // Areas that do not overlap leave Qt's own in place, so a mismatch cannot empty the work
        // area.
        Screens.append({All[I]->geometry(), Both.isEmpty() ? Available : Both});
    }
    return Screens;
}
