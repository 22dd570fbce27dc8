#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <xcb/xcb.h>

// Tells whether the active window is full screen on an X11 desktop: the root window's
// _NET_ACTIVE_WINDOW names a window on the screen whose _NET_WM_STATE holds
// _NET_WM_STATE_FULLSCREEN. The window manager keeps both properties; the X server reports
// their changes as property notifications on the root window and on the active window, and
// the active window's unmapping and end, which reach the program through Qt's own connection
// (some window managers keep naming a closed window active). Without a window manager there is
// no active window: never full screen.
class TFullScreenWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // The watch on Qt's X connection, of the screen the program runs on; null where Qt has
    // none (Wayland, the offscreen platform).
    static TFullScreenWatch *ForThisDisplay(QObject *Parent);

    TFullScreenWatch(xcb_connection_t *Connection, xcb_window_t Root, QObject *Parent = nullptr);
    TFullScreenWatch(const TFullScreenWatch &) = delete;
    TFullScreenWatch &operator=(const TFullScreenWatch &) = delete;

    bool FullScreen() const { return FFullScreen; }

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *Result) override;

Q_SIGNALS:
    void FullScreenChanged(bool FullScreen);

private:
    // Follows the window the root window names as active now, and reads its state.
    void ReadActiveWindow();
    void ReadState();
    void SetFullScreen(bool FullScreen);

    xcb_connection_t *FConnection;
    xcb_window_t FRoot;
    xcb_atom_t FActiveWindowAtom = XCB_ATOM_NONE;
    xcb_atom_t FStateAtom = XCB_ATOM_NONE;
    xcb_atom_t FFullScreenAtom = XCB_ATOM_NONE;
    // The active window.
    xcb_window_t FActive = XCB_WINDOW_NONE;
    bool FFullScreen = false;
};
