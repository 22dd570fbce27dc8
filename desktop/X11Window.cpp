#include "desktop/X11Window.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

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
