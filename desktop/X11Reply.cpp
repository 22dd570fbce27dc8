/*
 * Unpacks 32-bit property values and widens the set of events selected on a window. The server
 * replaces a client's whole event mask at each change, so the old bits are always sent along with
 * the new; the shorter AddEvents first waits for the server to tell them.
 */
#include "desktop/X11Reply.h"

QList<std::uint32_t> Values32(const xcb_get_property_reply_t *Property, xcb_atom_t Type)
{
    if (Property == nullptr || Property->type != Type || Property->format != 32) {
        return {};
    }
    const auto *Data = static_cast<const std::uint32_t *>(xcb_get_property_value(Property));
    // The length is in bytes: 48 of them make 12 values. The list holds its own copy, so it may
    // outlive the reply.
    return QList<std::uint32_t>(Data, Data + xcb_get_property_value_length(Property) / 4);
}

bool AddEvents(xcb_connection_t *Connection, xcb_window_t Window, std::uint32_t Selected,
               std::uint32_t Events)
{
    if ((Events & ~Selected) == 0) {
        return false;
    }
    const std::uint32_t Mask = Selected | Events;
    // A window gone meanwhile answers with an error, which nobody needs to see.
    xcb_discard_reply(Connection, xcb_change_window_attributes_checked(Connection, Window,
                                                                       XCB_CW_EVENT_MASK, &Mask)
                                      .sequence);
    return true;
}

void AddEvents(xcb_connection_t *Connection, xcb_window_t Window, std::uint32_t Events)
{
    const auto Attributes = X11Answer<xcb_get_window_attributes_reply_t>(
        Connection, xcb_get_window_attributes(Connection, Window), xcb_get_window_attributes_reply);
    if (Attributes) {
        AddEvents(Connection, Window, Attributes->your_event_mask, Events);
    }
}
