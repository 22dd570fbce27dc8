#include "window/PlacementPolicy.h"

#include "base/Error.h"
#include "desktop/Platform.h"
#include "desktop/Pointer.h"
#include "desktop/Screens.h"
#include "window/Fade.h"
#include "window/Placement.h"

#include <QTimer>
#include <QWidget>

namespace {

// How long a window left partly outside the work areas rests before it is brought inside: a
// drag goes on while the window moves, or while the mouse button is held.
constexpr int DropRestMs = 150;

// The program places the window and fades it in (X11).
class TProgramPlacement : public TPlacementPolicy
{
public:
    TProgramPlacement(QWidget &Window, TFade &Fade, TPlaceStore Store)
        : FWindow(Window), FFade(Fade), FStore(std::move(Store))
    {
        // A screen that goes or changes, or a panel that comes, goes or grows, takes a
        // showing window from the place it had to one it would show at now. The place is
        // the one it has as the change is told, before the window manager moves the window
        // off a screen that went; the move comes once Qt is done with the change.
        QObject::connect(&FScreens, &TDesktopScreens::Changed, &FScreens, [this] {
            if (!FPlaceAgain.isActive()) {
                FPlaceAgainFrom = FWindow.pos();
                FPlaceAgain.start();
            }
        });
        FPlaceAgain.setSingleShot(true);
        FPlaceAgain.setInterval(0);
        FPlaceAgain.callOnTimeout(&FScreens,
                                  [this] { Guarded([this] { PlaceAgain(FPlaceAgainFrom); }); });
        FDropRest.setSingleShot(true);
        FDropRest.setInterval(DropRestMs);
        FDropRest.callOnTimeout(&FScreens, [this] { Guarded([this] { Dropped(); }); });
    }

    void BeforeShow() override { FFade.StartInvisible(); }

    void Showing() override
    {
        FWindow.move(ShowPlace());
        FFade.Start();
    }

    void Moved() override
    {
        const QPoint Place = FWindow.pos();
        const QSize Size = FWindow.size();
        const QList<TScreenArea> &Screens = FScreens.Screens();
        if (Screens.isEmpty()) {
            return;
        }
        const QPoint Snapped = SnapToEdges(Place, Size, ScreenFor(QRect(Place, Size), Screens));
        if (Snapped != Place) {
            FWindow.move(Snapped);
        }
        // Left partly outside: once the drag ends there, the window comes inside.
        if (!InsideAWorkArea(QRect(Snapped, Size), Screens)) {
            FDropRest.start();
        }
    }

    void Hidden() override
    {
        FFade.Stop();
        FStore.Write(FWindow.pos());
    }

    QPoint ShowPlace() const override
    {
        const QList<TScreenArea> &Screens = FScreens.Screens();
        if (Screens.isEmpty()) {
            return FWindow.pos();
        }
        const QPoint Default = DefaultPlace(Screens.first().Geometry, FWindow.size());
        return PlaceOnScreens(FStore.Read(Default), FWindow.size(), Screens);
    }

private:
    bool OnScreen() const { return FWindow.isVisible() && !FWindow.isMinimized(); }

    // Puts a showing window where it would show now from the place From.
    void PlaceAgain(QPoint From)
    {
        const QList<TScreenArea> &Screens = FScreens.Screens();
        if (!OnScreen() || Screens.isEmpty()) {
            return;
        }
        const QPoint Place = PlaceOnScreens(From, FWindow.size(), Screens);
        if (Place != FWindow.pos()) {
            FWindow.move(Place);
        }
    }

    // The window rested partly outside the work areas.
    void Dropped()
    {
        if (!OnScreen()) {
            return;
        }
        if (MouseButtonHeld()) {
            // Still dragged.
            FDropRest.start();
            return;
        }
        PlaceAgain(FWindow.pos());
    }

    QWidget &FWindow;
    TFade &FFade;
    TPlaceStore FStore;
    TDesktopScreens FScreens;
    QTimer FPlaceAgain;
    QPoint FPlaceAgainFrom;
    QTimer FDropRest;
};

// The compositor places the window and shows it as it is (Wayland).
class TCompositorPlacement : public TPlacementPolicy
{
public:
    explicit TCompositorPlacement(QWidget &Window) : FWindow(Window) {}

    void BeforeShow() override {}
    void Showing() override {}
    void Moved() override {}
    void Hidden() override {}
    QPoint ShowPlace() const override { return FWindow.pos(); }

private:
    QWidget &FWindow;
};

} // namespace

std::unique_ptr<TPlacementPolicy> TPlacementPolicy::For(const QString &Platform, QWidget &Window,
                                                        TFade &Fade, TPlaceStore Store)
{
    if (ProgramPlacesWindows(Platform)) {
        return std::make_unique<TProgramPlacement>(Window, Fade, std::move(Store));
    }
    return std::make_unique<TCompositorPlacement>(Window);
}
