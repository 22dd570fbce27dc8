#pragma once

#include <QByteArray>
#include <QString>

// A window that places itself (at its remembered place, snapped to the screen's edges)
// cannot do so on a Wayland desktop, so there the program runs through the desktop's X11
// compatibility, and on Wayland itself only where that compatibility does not answer. Call
// before the application object is made.

// What the program asks of Qt on a desktop described by these environment values, given
// whether the user named a platform on the command line ("-platform"): "xcb;wayland" on a
// Wayland session that also offers an X11 display and where the user chose no platform (X11
// first, Wayland when the X display cannot be reached), otherwise nothing (Qt's own choice
// stands).
QByteArray PlatformToChoose(const QByteArray &ChosenPlatform, bool PlatformArgument,
                            const QByteArray &SessionType, const QByteArray &WaylandDisplay,
                            const QByteArray &X11Display);

// Applies that choice to this process's environment (QT_QPA_PLATFORM).
void PreferX11OnWayland(int argc, char **argv);

// Whether the window system Qt names PlatformName ("xcb", "wayland", "offscreen"...) lets
// the program place its window and fade it in. A Wayland compositor places every window
// itself, wherever the program asks it to go, and knows no window opacity.
bool ProgramPlacesWindows(const QString &PlatformName);

// Whether on the window system Qt names PlatformName every window that shows takes the
// keyboard, whatever the program asks: a Wayland compositor gives the keyboard to the windows
// it shows (sway does to every one; weston and GNOME do where a keyboard is), and Qt 6.4 has
// no way there to ask for a window that does not take it.
bool ShowingTakesTheKeyboard(const QString &PlatformName);
