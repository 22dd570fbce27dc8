#pragma once

#include <QPoint>

#include <functional>
#include <memory>

class QString;
class QWidget;
class TFade;

// Where the pop-up's place is kept between its showings.
struct TPlaceStore
{
    // The stored place; Default where none is stored.
    std::function<QPoint(QPoint Default)> Read;
    std::function<void(QPoint Place)> Write;
};

// Who places the pop-up, and whether it fades in; chosen once, for the window system it shows
// on. On X11 the program places it: at its stored place (the default place on the primary
// screen when none is stored), wholly inside a screen's work area and snapped to its edges,
// also whenever it moves; dropped partly outside the work areas, it comes wholly inside; when a
// screen goes or changes, or a panel changes a work area, a showing pop-up goes where it would
// show now; it fades in; and its place is stored when it hides. A Wayland
// compositor places every window itself, wherever the program asks it to go, and knows no
// window opacity: there the pop-up shows where the compositor puts it, opaque at once, and the
// place stored stays as it was, since the place Qt reports there is made up.
class TPlacementPolicy
{
public:
    virtual ~TPlacementPolicy() = default;

    // The policy for Window on the window system Qt names Platform ("xcb", "wayland",
    // "offscreen"...), with its Fade and the Store of its place.
    static std::unique_ptr<TPlacementPolicy> For(const QString &Platform, QWidget &Window,
                                                 TFade &Fade, TPlaceStore Store);

    // The show command is about to show the hidden window.
    virtual void BeforeShow() = 0;
    // The window shows: it goes to its place, and the fade begins.
    virtual void Showing() = 0;
    // The window moved.
    virtual void Moved() = 0;
    // The window hid.
    virtual void Hidden() = 0;
    // Where the window goes when it shows.
    virtual QPoint ShowPlace() const = 0;
};
