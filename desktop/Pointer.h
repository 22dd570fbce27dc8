#pragma once

// Whether a mouse button is held down now: as Qt knows it, or, on X11, as the X server does,
// which knows also of a press that a window manager took to move a window. Asking the server
// waits for its answer, which a local one gives at once.
bool MouseButtonHeld();
