#include "desktop/X11Window.h"

#include "desktop/X11Reply.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The values of the 32-bit property Property of type Type (atoms, windows) of Window; none
// when it is missing or of another kind.
QList<uint32_t> ReadValues32(xcb_connection_t *Connection, xcb_window_t Window, xcb_atom_t Property,
                             xcb_atom_t Type)
{
    const auto Reply = X11Answer<xcb_get_property_reply_t>(
        Connection, xcb_get_property(Connection, 0, Window, Property, Type, 0, 1024),
        xcb_get_property_reply);
    return Values32(Reply.get(), Type);
}

QByteArray Text(xcb_connection_t *Connection, xcb_window_t Window, xcb_atom_t Property)
{
    const auto Reply = X11Answer<xcb_get_property_reply_t>(
        Connection,
        xcb_get_property(Connection, 0, Window, Property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        xcb_get_property_reply);
    if (!Reply || Reply->format != 8) {
        return {};
    }
    return QByteArray(static_cast<const char *>(xcb_get_property_value(Reply.get())),
                      xcb_get_property_value_length(Reply.get()));
}

} // namespace

xcb_connection_t *QtX11Connection()
{
    const auto *X11 = qGuiApp == nullptr
                          ? nullptr
                          : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return X11 != nullptr ? X11->connection() : nullptr;
}

std::optional<TX11Screen> DisplayScreen(xcb_connection_t *Connection)
{
    char *Host = nullptr;
    int DisplayNumber = 0;
    int Number = 0;
    if (xcb_parse_display(nullptr, &Host, &DisplayNumber, &Number) == 0) {
        Number = 0;
    }
    std::free(Host);
    xcb_screen_iterator_t Roots = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    for (int I = 0; I < Number && Roots.rem > 1; ++I) {
        xcb_screen_next(&Roots);
    }
    if (Roots.rem == 0) {
        return std::nullopt;
    }
    return TX11Screen{Roots.data->root, Number};
}

void SendPendingX11Requests()
{
    if (xcb_connection_t *Connection = QtX11Connection()) {
        xcb_flush(Connection);
    }
}

namespace {

// Marks the X window Window as a notification: its _NET_WM_WINDOW_TYPE becomes
// _NET_WM_WINDOW_TYPE_NOTIFICATION alone, and _NET_WM_STATE gains _NET_WM_STATE_SKIP_TASKBAR
// and _NET_WM_STATE_SKIP_PAGER beside the states it holds, with _NET_WM_STATE_ABOVE when
// Above (stay on top), without it otherwise. A window manager reads both when the window maps
// and drops the states when it unmaps, and Qt writes a new window's type when it makes one:
// call it before every map, while the window is unmapped.
void MarkAsNotification(xcb_connection_t *Connection, std::uint32_t Window, bool Above)
{
    const auto [TypeAtom, Notification, StateAtom, SkipTaskbar, SkipPager, AboveAtom] =
        X11Atoms<6>(Connection, {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                                 "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                                 "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"});
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Window, TypeAtom, XCB_ATOM_ATOM, 32, 1,
                        &Notification);
    // The states the window holds stay (Qt merges its own into them when it maps the window).
    QList<uint32_t> States = ReadValues32(Connection, Window, StateAtom, XCB_ATOM_ATOM);
    States.erase(std::remove(States.begin(), States.end(), AboveAtom), States.end());
    QList<xcb_atom_t> Wanted{SkipTaskbar, SkipPager};
    if (Above) {
        Wanted.push_back(AboveAtom);
    }
    for (const xcb_atom_t State : Wanted) {
        if (std::find(States.begin(), States.end(), State) == States.end()) {
            States.push_back(State);
        }
    }
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Window, StateAtom, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(States.size()), States.data());
    xcb_flush(Connection);
}

// Asks the window manager to keep the mapped window Window above the others, or no longer
// (the EWMH request to change _NET_WM_STATE_ABOVE of a mapped window). Root is the root window
// of its screen.
void SetAbove(xcb_connection_t *Connection, std::uint32_t Root, std::uint32_t Window, bool Above)
{
    const auto [StateAtom, AboveAtom] =
        X11Atoms<2>(Connection, {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE"});
    xcb_client_message_event_t Message{};
    Message.response_type = XCB_CLIENT_MESSAGE;
    Message.format = 32;
    Message.window = Window;
    Message.type = StateAtom;
    // Remove 0, add 1; then the state, no second one, and 1: the request comes from a program.
    Message.data.data32[0] = Above ? 1 : 0;
    Message.data.data32[1] = AboveAtom;
    Message.data.data32[2] = 0;
    Message.data.data32[3] = 1;
    xcb_send_event(Connection, 0, Root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&Message));
    xcb_flush(Connection);
}

// Gives Window the keyboard after a click into it at Time, the click's server time (a window
// that takes no input by itself is focused by its program).
void TakeKeyboard(xcb_connection_t *Connection, std::uint32_t Window, std::uint32_t Time)
{
    xcb_set_input_focus(Connection, XCB_INPUT_FOCUS_PARENT, Window, Time);
    xcb_flush(Connection);
}

// The name the window manager of the screen with root window Root gives itself (EWMH: the
// _NET_WM_NAME of its check window): "wlroots wm", "GNOME Shell", "KWin", "Openbox"...; empty
// where none runs, or where its check window is a stale one.
QByteArray WindowManagerName(xcb_connection_t *Connection, std::uint32_t Root)
{
    const auto [Check, Name] =
        X11Atoms<2>(Connection, {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME"});
    const QList<uint32_t> Manager = ReadValues32(Connection, Root, Check, XCB_ATOM_WINDOW);
    if (Manager.empty()) {
        return {};
    }
    // The check window names itself the same way (EWMH): otherwise it is a stale one.
    const QList<uint32_t> Itself =
        ReadValues32(Connection, Manager.front(), Check, XCB_ATOM_WINDOW);
    if (Itself.empty() || Itself.front() != Manager.front()) {
        return {};
    }
    return Text(Connection, Manager.front(), Name);
}

// Whether the window manager of the screen with root window Root is the one wlroots
// compositors (sway and others) run for their X11 programs: it centres or tiles every window
// it manages and gives it the keyboard, whatever its type, but leaves a window it does not
// manage (override-redirect) at its own place, above the others, and never focuses one of
// type notification.
bool IsWlrootsWindowManager(xcb_connection_t *Connection, std::uint32_t Root)
{
    return WindowManagerName(Connection, Root) == "wlroots wm";
}

} // namespace

bool NewWindowsShowOpaqueFirst()
{
    xcb_connection_t *Connection = QtX11Connection();
    if (Connection == nullptr) {
        return false;
    }
    const QByteArray Name = WindowManagerName(Connection, QtX11RootWindow());
    return Name == "GNOME Shell" || Name == "Mutter";
}

TX11Notification::TX11Notification(QWidget *Window) : QObject(Window), FWindow(Window)
{
    if (QtX11Connection() != nullptr) {
        Window->installEventFilter(this);
    }
}

void TX11Notification::SetStaysOnTop(bool StaysOnTop)
{
    FStaysOnTop = StaysOnTop;
    xcb_connection_t *Connection = QtX11Connection();
    if (Connection != nullptr && FWindow->isVisible()) {
        SetAbove(Connection, QtX11RootWindow(), static_cast<std::uint32_t>(FWindow->winId()),
                 StaysOnTop);
    }
}

Qt::WindowFlags TX11Notification::NotificationFlags()
{
    xcb_connection_t *Connection = QtX11Connection();
    if (Connection == nullptr) {
        return {};
    }
    Qt::WindowFlags Flags = Qt::WindowDoesNotAcceptFocus;
    if (IsWlrootsWindowManager(Connection, QtX11RootWindow())) {
        Flags |= Qt::X11BypassWindowManagerHint;
    }
    return Flags;
}

bool TX11Notification::eventFilter(QObject *Watched, QEvent *Event)
{
    xcb_connection_t *Connection = QtX11Connection();
    if (Watched == FWindow && Event->type() == QEvent::Show && !Event->spontaneous()) {
        // The widget tells of its showing before its window maps, each time on the window it
        // has now: a change of its flags gives it another.
        MarkAsNotification(Connection, static_cast<std::uint32_t>(FWindow->winId()), FStaysOnTop);
        if (QWindow *Native = FWindow->windowHandle()) {
            Native->removeEventFilter(this);
            Native->installEventFilter(this);
        }
    } else if (Watched == FWindow->windowHandle() && Event->type() == QEvent::MouseButtonPress &&
               !FWindow->isActiveWindow()) {
        // The window's own events come here before any of its controls sees them.
        const auto *Press = static_cast<QMouseEvent *>(Event);
        TakeKeyboard(Connection, static_cast<std::uint32_t>(FWindow->winId()),
                     static_cast<std::uint32_t>(Press->timestamp()));
    }
    return false;
}

std::uint32_t QtX11RootWindow()
{
    xcb_connection_t *Connection = QtX11Connection();
    const std::optional<TX11Screen> Screen =
        Connection != nullptr ? DisplayScreen(Connection) : std::nullopt;
    return Screen ? Screen->Root : std::uint32_t(XCB_WINDOW_NONE);
}
