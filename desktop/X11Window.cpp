#include "desktop/X11Window.h"

#include "desktop/X11Reply.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

template <std::size_t N>
std::array<xcb_atom_t, N> Atoms(xcb_connection_t *Connection,
                                const std::array<const char *, N> &Names)
{
    std::array<xcb_intern_atom_cookie_t, N> Cookies{};
    for (std::size_t I = 0; I < N; ++I) {
        Cookies[I] =
            xcb_intern_atom(Connection, 0, static_cast<uint16_t>(std::strlen(Names[I])), Names[I]);
    }
    std::array<xcb_atom_t, N> Result{};
    for (std::size_t I = 0; I < N; ++I) {
        const auto Interned =
            X11Answer<xcb_intern_atom_reply_t>(Connection, Cookies[I], xcb_intern_atom_reply);
        Result[I] = Interned ? Interned->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return Result;
}

// The values of a 32-bit property (atoms, windows); none when it is missing or of another
// form.
std::vector<uint32_t> Values32(xcb_connection_t *Connection, xcb_window_t Window,
                               xcb_atom_t Property, xcb_atom_t Type)
{
    const auto Reply = X11Answer<xcb_get_property_reply_t>(
        Connection, xcb_get_property(Connection, 0, Window, Property, Type, 0, 1024),
        xcb_get_property_reply);
    if (!Reply || Reply->format != 32) {
        return {};
    }
    const auto *Data = static_cast<const uint32_t *>(xcb_get_property_value(Reply.get()));
    return {Data, Data + xcb_get_property_value_length(Reply.get()) / 4};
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

void MarkAsNotification(xcb_connection_t *Connection, std::uint32_t Window, bool Above)
{
    const auto [TypeAtom, Notification, StateAtom, SkipTaskbar, SkipPager, AboveAtom] =
        Atoms<6>(Connection,
                 {"_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_STATE",
                  "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE"});
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, Window, TypeAtom, XCB_ATOM_ATOM, 32, 1,
                        &Notification);
    // The states the window holds stay (Qt merges its own into them when it maps the window).
    std::vector<uint32_t> States = Values32(Connection, Window, StateAtom, XCB_ATOM_ATOM);
    States.erase(std::remove(States.begin(), States.end(), AboveAtom), States.end());
    std::vector<xcb_atom_t> Wanted{SkipTaskbar, SkipPager};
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

void SetAbove(xcb_connection_t *Connection, std::uint32_t Root, std::uint32_t Window, bool Above)
{
    const auto [StateAtom, AboveAtom] =
        Atoms<2>(Connection, {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE"});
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

void TakeKeyboard(xcb_connection_t *Connection, std::uint32_t Window, std::uint32_t Time)
{
    xcb_set_input_focus(Connection, XCB_INPUT_FOCUS_PARENT, Window, Time);
    xcb_flush(Connection);
}

QByteArray WindowManagerName(xcb_connection_t *Connection, std::uint32_t Root)
{
    const auto [Check, Name] = Atoms<2>(Connection, {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME"});
    const std::vector<uint32_t> Manager = Values32(Connection, Root, Check, XCB_ATOM_WINDOW);
    if (Manager.empty()) {
        return {};
    }
    // The check window names itself the same way (EWMH): otherwise it is a stale one.
    const std::vector<uint32_t> Itself =
        Values32(Connection, Manager.front(), Check, XCB_ATOM_WINDOW);
    if (Itself.empty() || Itself.front() != Manager.front()) {
        return {};
    }
    return Text(Connection, Manager.front(), Name);
}

bool IsWlrootsWindowManager(xcb_connection_t *Connection, std::uint32_t Root)
{
    return WindowManagerName(Connection, Root) == "wlroots wm";
}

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
