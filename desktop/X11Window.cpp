#include "desktop/X11Window.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

xcb_connection_t *QtX11Connection()
{
    const auto *X11 = qGuiApp == nullptr
                          ? nullptr
                          : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return X11 != nullptr ? X11->connection() : nullptr;
}

void SendPendingX11Requests()
{
    if (xcb_connection_t *Connection = QtX11Connection()) {
        xcb_flush(Connection);
    }
}

std::uint32_t QtX11RootWindow()
{
    xcb_connection_t *Connection = QtX11Connection();
    if (Connection == nullptr) {
        return XCB_WINDOW_NONE;
    }
    char *Host = nullptr;
    int DisplayNumber = 0;
    int Screen = 0;
    if (xcb_parse_display(nullptr, &Host, &DisplayNumber, &Screen) == 0) {
        Screen = 0;
    }
    std::free(Host);
    xcb_screen_iterator_t Roots = xcb_setup_roots_iterator(xcb_get_setup(Connection));
    for (int I = 0; I < Screen && Roots.rem > 1; ++I) {
        xcb_screen_next(&Roots);
    }
    return Roots.rem == 0 ? xcb_window_t(XCB_WINDOW_NONE) : Roots.data->root;
}
