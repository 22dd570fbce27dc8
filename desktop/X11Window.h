#pragma once

#include <QObject>
#include <QtGui/qwindowdefs.h>

#include <cstdint>
#include <optional>

// The program's side of the X server, for what Qt leaves undone there: Qt's own connection.
// Where the program talks to no X server (a Wayland desktop, the offscreen platform of the
// tests) there is none, and these do nothing.

struct xcb_connection_t;
class QWidget;

// Qt's connection to the X server; null where there is none.
xcb_connection_t *QtX11Connection();

// The screen of Connection that the display's name chooses, as Qt's connection took it: its
// root window and its number; none when the connection has no such screen.
struct TX11Screen
{
    std::uint32_t Root = 0;
    int Number = 0;
};
std::optional<TX11Screen> DisplayScreen(xcb_connection_t *Connection);

// The root window of the X screen the program shows on (DisplayScreen of Qt's connection); 0
// where there is none.
std::uint32_t QtX11RootWindow();

// Sends the requests that wait in the program's X connection to the server now. Qt writes
// a change of a window (its opacity, its place in the stack) into the connection and sends
// it only with the next traffic the event loop causes; a change made from a timer, with no
// input coming, would wait there until the user moves the pointer.
void SendPendingX11Requests();

// The pop-up is a notification of the desktop, not a window of its own: no task in the
// taskbar or the pager, no attention flag when it comes up, and the window manager never
// gives it the keyboard by itself (the ICCCM input hint false, which Qt writes for
// Qt::WindowDoesNotAcceptFocus). Only a click into it gives it the keyboard, which the
// program then takes itself, as ICCCM's "globally active" windows do.

// Whether the window manager draws a window that maps at full opacity, whatever opacity the
// window has, until its opacity changes after the window manager started drawing it: mutter
// (GNOME Shell) does, seen on GNOME 43 over XWayland, where a window that maps at opacity 0
// showed fully opaque for over 100 ms. False without an X connection.
bool NewWindowsShowOpaqueFirst();

// Keeps a top-level widget a notification on X11, from when it is made: each time it is about
// to show, its X window is marked (MarkAsNotification), and a press of a mouse button in it
// gives it the keyboard (TakeKeyboard). Without an X connection it does nothing. The widget
// makes its own window flags, with NotificationFlags() among them.
//
// Stay-on-top goes through SetStaysOnTop, not Qt::WindowStaysOnTopHint: a change of that flag
// makes Qt hide the window and make a new X window at its next showing, after the widget has
// told of the showing, so the new window would map as an ordinary one (a task, and KWin's
// attention flag).
class TX11Notification : public QObject
{
public:
    explicit TX11Notification(QWidget *Window);

    // Keeps the window above the others, or no longer: at once when it is shown, otherwise
    // from its next showing. Window managers that keep notifications above every window
    // (KWin) do so whatever this says, and one that does not manage the window (wlroots) keeps
    // it above.
    void SetStaysOnTop(bool StaysOnTop);
    bool StaysOnTop() const { return FStaysOnTop; }

    // The window flags of a notification on this desktop: on X11 Qt::WindowDoesNotAcceptFocus,
    // and where the window manager is that of wlroots, Qt::X11BypassWindowManagerHint, so
    // that the window keeps its place and the keyboard stays where the user left it; none
    // without an X connection.
    // A window that bypasses the window manager moves itself when dragged, since no window
    // manager moves it.
    static Qt::WindowFlags NotificationFlags();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QWidget *FWindow;
    bool FStaysOnTop = false;
};
