/*
 * Writes out the requests XCB has buffered on Qt's own connection, without waiting for replies.
 */
#include "window/X11Window.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

void SendPendingX11Requests()
{
    // Null without an application object or when Qt runs on another platform, such as Wayland.
    const auto *X11 = qGuiApp == nullptr
                          ? nullptr
                          : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (X11 != nullptr && X11->connection() != nullptr) {
        xcb_flush(X11->connection());
    }
}
