#pragma once

// The program's side of the X server, for what Qt leaves undone there: Qt's own connection.
// Where the program talks to no X server (a Wayland desktop, the offscreen platform of the
// tests) there is none, and these do nothing.

struct xcb_connection_t;

// Qt's connection to the X server; null where there is none.
xcb_connection_t *QtX11Connection();

// Sends the requests that wait in the program's X connection to the server now. Qt writes
// a change of a window (its opacity, its place in the stack) into the connection and sends
// it only with the next traffic the event loop causes; a change made from a timer, with no
// input coming, would wait there until the user moves the pointer.
void SendPendingX11Requests();
