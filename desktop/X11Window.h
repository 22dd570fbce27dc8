#pragma once

// The program's side of the X server, for what Qt leaves undone there: Qt's own connection.
// Where the program talks to no X server (a Wayland desktop, the offscreen platform of the
// tests) there is none, and these do nothing.

#include <cstdint>

struct xcb_connection_t;

// Qt's connection to the X server; null where there is none.
xcb_connection_t *QtX11Connection();

// The root window of the X screen the program shows on, the one the display's name chooses,
// as Qt's connection took it; 0 where there is none.
std::uint32_t QtX11RootWindow();

// Sends the requests that wait in the program's X connection to the server now. Qt writes
// a change of a window (its opacity, its place in the stack) into the connection and sends
// it only with the next traffic the event loop causes; a change made from a timer, with no
// input coming, would wait there until the user moves the pointer.
void SendPendingX11Requests();
