#include "window/PlacementPolicy.h"

#include "desktop/Platform.h"
#include "desktop/Screens.h"
#include "window/Fade.h"
#include "window/Placement.h"

#include <QWidget>

namespace {

// The program places the window and fades it in (X11).
class TProgramPlacement : public TPlacementPolicy
{
public:
    TProgramPlacement(QWidget &Window, TFade &Fade, TPlaceStore Store)
        : FWindow(Window), FFade(Fade), FStore(std::move(Store))
    {}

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
        const QPoint Snapped =
            SnapToEdges(Place, Size, WorkAreaFor(QRect(Place, Size), DesktopScreens()));
        if (Snapped != Place) {
            FWindow.move(Snapped);
        }
    }

    void Hidden() override
    {
        FFade.Stop();
        FStore.Write(FWindow.pos());
    }

    QPoint ShowPlace() const override
    {
        const QList<TScreenArea> Screens = DesktopScreens();
        if (Screens.isEmpty()) {
            return FWindow.pos();
        }
        const QPoint Default = DefaultPlace(Screens.first().Geometry, FWindow.size());
        return PlaceOnScreens(FStore.Read(Default), FWindow.size(), Screens);
    }

private:
    QWidget &FWindow;
    TFade &FFade;
    TPlaceStore FStore;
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
