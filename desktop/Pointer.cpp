/*
 * Asks Qt first, which needs no round trip, and turns to the X server only when Qt reports no
 * button and an X11 connection and root window exist.
 */
#include "desktop/Pointer.h"

#include "desktop/X11Reply.h"
#include "desktop/X11Window.h"

#include <QGuiApplication>

bool MouseButtonHeld()
{
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        return true;
    }
    xcb_connection_t *Connection = QtX11Connection();
    const xcb_window_t Root = QtX11RootWindow();
    if (Connection == nullptr || Root == XCB_WINDOW_NONE) {
        return false;
    }
    const auto Pointer = X11Answer<xcb_query_pointer_reply_t>(
        Connection, xcb_query_pointer(Connection, Root), xcb_query_pointer_reply);
    constexpr uint16_t Buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 |
                                 XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    // The mask also holds modifier keys such as Shift, so only button bits count.
    return Pointer && (Pointer->mask & Buttons) != 0;
}
