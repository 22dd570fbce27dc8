/*
 * Follows the active window through X events and keeps one flag for whether it fills the screen.
 * The native event filter picks out the events that matter; a change of active window goes to
 * ReadActiveWindow, the others to ReadState. Both ask the X server afresh instead of trusting the
 * event's contents, and SetFullScreen turns the result into a signal.
 */
#include "desktop/FullScreenWatch.h"

#include "base/Error.h"
#include "desktop/X11Reply.h"
#include "desktop/X11Window.h"

#include <QCoreApplication>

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
    // The atoms come back in the order of the names.
    const auto [ActiveWindow, State, FullScreen] = X11Atoms<3>(
        FConnection, {"_NET_ACTIVE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"});
    FActiveWindowAtom = ActiveWindow;
    FStateAtom = State;
    FFullScreenAtom = FullScreen;
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Qt selects the root window's property notifications itself; should it not, they are
    // added to its choice, and stay.
    AddEvents(FConnection, FRoot, XCB_EVENT_MASK_PROPERTY_CHANGE);
    // Read after the events are selected, so that a change in between is still reported. A signal
    // from this first read comes before anyone can connect: whoever makes the watch asks
    // FullScreen() for the starting state.
    ReadActiveWindow();
}

bool TFullScreenWatch::nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *)
{
    if (EventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *Event = static_cast<const xcb_generic_event_t *>(Message);
    Guarded([this, Event] {
        // The top bit marks an event another client sent with SendEvent; masking it off lets such
        // an event count like the server's own.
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
            // A window mapped again may be full screen again without any change of its properties.
            if (reinterpret_cast<const xcb_map_notify_event_t *>(Event)->window == FActive) {
                ReadState();
            }
            break;
        case XCB_DESTROY_NOTIFY:
            // The window's id no longer answers, so ReadState gets no attributes and settles on
            // not full screen.
            if (reinterpret_cast<const xcb_destroy_notify_event_t *>(Event)->window == FActive) {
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
    // An empty list, as from a property that is not set, gives no active window.
    const xcb_window_t Active = Values32(Property.get(), XCB_ATOM_WINDOW).value(0, XCB_WINDOW_NONE);
    if (Active != FActive) {
        FActive = Active;
        // The events stay selected on a window that was active: the panels' watch selects the
        // same on every window the window manager lists.
        if (Active != XCB_WINDOW_NONE && Active != FRoot) {
            // Selected before ReadState below, so a state change right after the reading still
            // brings an event.
            AddEvents(FConnection, Active, ActiveWindowEvents);
        }
    }
    ReadState();
    // ReadState may send nothing, as with no active window, and then waits for no answer that
    // would push out xcb's buffered requests.
    xcb_flush(FConnection);
}

void TFullScreenWatch::ReadState()
{
    bool FullScreen = false;
    if (FActive != XCB_WINDOW_NONE && FActive != FRoot && FFullScreenAtom != XCB_ATOM_NONE) {
        // Both requests go out before either answer is awaited, which costs one round trip instead
        // of two. The property's length counts 32-bit units: 64 leaves room for 64 states.
        const auto AttributesCookie = xcb_get_window_attributes(FConnection, FActive);
        const auto StateCookie =
            xcb_get_property(FConnection, 0, FActive, FStateAtom, XCB_ATOM_ATOM, 0, 64);
        const auto Attributes = X11Answer<xcb_get_window_attributes_reply_t>(
            FConnection, AttributesCookie, xcb_get_window_attributes_reply);
        const auto State =
            X11Answer<xcb_get_property_reply_t>(FConnection, StateCookie, xcb_get_property_reply);
        // A window that is gone or unmapped is not in front, whatever it says.
        FullScreen = Attributes && Attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                     Values32(State.get(), XCB_ATOM_ATOM).contains(FFullScreenAtom);
    }
    SetFullScreen(FullScreen);
}

void TFullScreenWatch::SetFullScreen(bool FullScreen)
{
    // Going from one full-screen window straight to another leaves the flag true and emits
    // nothing.
    if (FFullScreen != FullScreen) {
        FFullScreen = FullScreen;
        Q_EMIT FullScreenChanged(FullScreen);
    }
}
