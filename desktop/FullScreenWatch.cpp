#include "desktop/FullScreenWatch.h"

#include "base/Error.h"
#include "desktop/X11Reply.h"
#include "desktop/X11Window.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The events of the active window the watch follows: its properties, and its unmapping and
// end.
constexpr uint32_t ActiveWindowEvents =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

} // namespace

TFullScreenWatch *TFullScreenWatch::ForThisDisplay(QObject *Parent)
{
    xcb_connection_t *Connection = QtX11Connection();
    const xcb_window_t Root = QtX11RootWindow();
    if (Connection == nullptr || Root == XCB_WINDOW_NONE) {
        return nullptr;
    }
    return new TFullScreenWatch(Connection, Root, Parent);
}

TFullScreenWatch::TFullScreenWatch(xcb_connection_t *Connection, xcb_window_t Root, QObject *Parent)
    : QObject(Parent), FConnection(Connection), FRoot(Root)
{
    const std::array<const char *, 3> Names{"_NET_ACTIVE_WINDOW", "_NET_WM_STATE",
                                            "_NET_WM_STATE_FULLSCREEN"};
    std::array<xcb_intern_atom_cookie_t, 3> Cookies{};
    for (std::size_t I = 0; I < Names.size(); ++I) {
        Cookies[I] =
            xcb_intern_atom(FConnection, 0, static_cast<uint16_t>(std::strlen(Names[I])), Names[I]);
    }
    std::array<xcb_atom_t *, 3> Atoms{&FActiveWindowAtom, &FStateAtom, &FFullScreenAtom};
    for (std::size_t I = 0; I < Names.size(); ++I) {
        const auto Interned =
            X11Answer<xcb_intern_atom_reply_t>(FConnection, Cookies[I], xcb_intern_atom_reply);
        *Atoms[I] = Interned ? Interned->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Qt selects the root window's property notifications itself; should it not, they are
    // added to its choice, and stay.
    Select(FRoot, XCB_EVENT_MASK_PROPERTY_CHANGE);
    ReadActiveWindow();
}

TFullScreenWatch::~TFullScreenWatch()
{
    if (FSelected != 0) {
        Deselect(FActive, FSelected);
        xcb_flush(FConnection);
    }
}

bool TFullScreenWatch::nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *)
{
    if (EventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *Event = static_cast<const xcb_generic_event_t *>(Message);
    Guarded([this, Event] {
        switch (Event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *Notify = reinterpret_cast<const xcb_property_notify_event_t *>(Event);
            if (Notify->window == FRoot && Notify->atom == FActiveWindowAtom) {
                ReadActiveWindow();
            } else if (Notify->window == FActive && Notify->atom == FStateAtom) {
                ReadState();
            }
            break;
        }
        case XCB_UNMAP_NOTIFY:
            if (reinterpret_cast<const xcb_unmap_notify_event_t *>(Event)->window == FActive) {
                ReadState();
            }
            break;
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<const xcb_map_notify_event_t *>(Event)->window == FActive) {
                ReadState();
            }
            break;
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t *>(Event)->window == FActive) {
                // Its events went with it.
                FSelected = 0;
                ReadState();
            }
            break;
        default:
            break;
        }
    });
    // Qt handles the event as ever.
    return false;
}

void TFullScreenWatch::ReadActiveWindow()
{
    const auto Property = X11Answer<xcb_get_property_reply_t>(
        FConnection,
        xcb_get_property(FConnection, 0, FRoot, FActiveWindowAtom, XCB_ATOM_WINDOW, 0, 1),
        xcb_get_property_reply);
    xcb_window_t Active = XCB_WINDOW_NONE;
    if (Property && Property->type == XCB_ATOM_WINDOW && Property->format == 32 &&
        xcb_get_property_value_length(Property.get()) >= 4) {
        Active = *static_cast<const xcb_window_t *>(xcb_get_property_value(Property.get()));
    }
    if (Active != FActive) {
        if (FSelected != 0) {
            Deselect(FActive, FSelected);
        }
        FActive = Active;
        FSelected =
            Active != XCB_WINDOW_NONE && Active != FRoot ? Select(Active, ActiveWindowEvents) : 0;
    }
    ReadState();
    xcb_flush(FConnection);
}

void TFullScreenWatch::ReadState()
{
    bool FullScreen = false;
    if (FActive != XCB_WINDOW_NONE && FActive != FRoot && FFullScreenAtom != XCB_ATOM_NONE) {
        const auto AttributesCookie = xcb_get_window_attributes(FConnection, FActive);
        const auto StateCookie =
            xcb_get_property(FConnection, 0, FActive, FStateAtom, XCB_ATOM_ATOM, 0, 64);
        const auto Attributes = X11Answer<xcb_get_window_attributes_reply_t>(
            FConnection, AttributesCookie, xcb_get_window_attributes_reply);
        const auto State =
            X11Answer<xcb_get_property_reply_t>(FConnection, StateCookie, xcb_get_property_reply);
        // A window that is gone or unmapped is not in front, whatever it says.
        if (Attributes && Attributes->map_state == XCB_MAP_STATE_VIEWABLE && State &&
            State->type == XCB_ATOM_ATOM && State->format == 32) {
            const auto *States =
                static_cast<const xcb_atom_t *>(xcb_get_property_value(State.get()));
            const int Count = xcb_get_property_value_length(State.get()) / 4;
            FullScreen = std::find(States, States + Count, FFullScreenAtom) != States + Count;
        }
    }
    SetFullScreen(FullScreen);
}

uint32_t TFullScreenWatch::Select(xcb_window_t Window, uint32_t Events)
{
    const auto Attributes = X11Answer<xcb_get_window_attributes_reply_t>(
        FConnection, xcb_get_window_attributes(FConnection, Window),
        xcb_get_window_attributes_reply);
    const uint32_t Added = Attributes ? Events & ~Attributes->your_event_mask : 0;
    if (Added != 0) {
        const uint32_t Mask = Attributes->your_event_mask | Added;
        // A window gone meanwhile answers with an error, which nobody needs to see.
        xcb_discard_reply(FConnection, xcb_change_window_attributes_checked(
                                           FConnection, Window, XCB_CW_EVENT_MASK, &Mask)
                                           .sequence);
    }
    return Added;
}

void TFullScreenWatch::Deselect(xcb_window_t Window, uint32_t Events)
{
    const auto Attributes = X11Answer<xcb_get_window_attributes_reply_t>(
        FConnection, xcb_get_window_attributes(FConnection, Window),
        xcb_get_window_attributes_reply);
    if (!Attributes || (Attributes->your_event_mask & Events) == 0) {
        return;
    }
    const uint32_t Mask = Attributes->your_event_mask & ~Events;
    xcb_discard_reply(FConnection, xcb_change_window_attributes_checked(FConnection, Window,
                                                                        XCB_CW_EVENT_MASK, &Mask)
                                       .sequence);
}

void TFullScreenWatch::SetFullScreen(bool FullScreen)
{
    if (FFullScreen != FullScreen) {
        FFullScreen = FullScreen;
        Q_EMIT FullScreenChanged(FullScreen);
    }
}
