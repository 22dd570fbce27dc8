#!/usr/bin/python3
"""What the X server holds of the windows' opacity, as it changes, with no input sent.

Run as a program (`x11_watch.py`, DISPLAY in the environment) it follows every top-level
window of the screen (the frames a window manager puts around the clients, or the clients
themselves without one) and the clients reparented into them, and prints one line per
event, with the time on the system's monotonic clock, until it is ended:
  <seconds> ready
  <seconds> map <window>                      a top-level window was mapped
  <seconds> reparent <client> <frame>         a client was put into a frame
  <seconds> opacity <window> <value>          _NET_WM_WINDOW_OPACITY, 0..255 or "none"
It reads the property again whenever the server says it changed, so it sees every value the
server held, at the moment the server held it: a value that waits in a program's connection
is not seen until the program sends it.

Imported, OpacityWatch starts it on a desktop and reads what it saw, and selection_owner
asks the server who holds a selection."""

import ctypes
import os
import select
import signal
import sys
import time

CREATE_NOTIFY = 16
MAP_NOTIFY = 19
REPARENT_NOTIFY = 21
PROPERTY_NOTIFY = 28
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
PROPERTY_CHANGE_MASK = 1 << 22
# The property's 32-bit value for one step of the 0..255 scale.
STEP = 0xffffffff // 255


class _Any(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),
                ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),
                ('window', ctypes.c_ulong)]


class _Create(ctypes.Structure):
    _fields_ = _Any._fields_[:4] + [('parent', ctypes.c_ulong), ('window', ctypes.c_ulong)]


class _Map(ctypes.Structure):
    _fields_ = _Any._fields_[:4] + [('event', ctypes.c_ulong), ('window', ctypes.c_ulong)]


class _Reparent(ctypes.Structure):
    _fields_ = _Any._fields_[:4] + [('event', ctypes.c_ulong), ('window', ctypes.c_ulong),
                                    ('parent', ctypes.c_ulong)]


class _Property(ctypes.Structure):
    _fields_ = _Any._fields_[:4] + [('window', ctypes.c_ulong), ('atom', ctypes.c_ulong)]


class _Event(ctypes.Union):
    _fields_ = [('type', ctypes.c_int), ('any', _Any), ('create', _Create), ('map', _Map),
                ('reparent', _Reparent), ('property', _Property),
                ('pad', ctypes.c_long * 24)]


def _xlib():
    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
        ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                    ctypes.c_int]
    return x11


# A window may be gone by the time it is asked about: such errors are expected, and Xlib's
# own handler would end the program.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
    lambda _display, _error: 0)


def _opacity(x11, display, window, atom):
    kind, form = ctypes.c_ulong(), ctypes.c_int()
    count, left, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    status = x11.XGetWindowProperty(display, window, atom, 0, 1, 0, 0, ctypes.byref(kind),
                                    ctypes.byref(form), ctypes.byref(count),
                                    ctypes.byref(left), ctypes.byref(data))
    try:
        if status != 0 or form.value != 32 or count.value < 1:
            return 'none'
        # Format 32 comes as C longs, sign-extended.
        value = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] & 0xffffffff
        return str(round(value / STEP))
    finally:
        if data.value:
            x11.XFree(data)


def main():
    x11 = _xlib()
    x11.XSetErrorHandler(_ERROR_HANDLER)
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('no X display')
    root = x11.XDefaultRootWindow(display)
    atom = x11.XInternAtom(display, b'_NET_WM_WINDOW_OPACITY', 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    def say(*words):
        print('%.4f' % time.monotonic(), *words, flush=True)

    def follow(window, mask):
        x11.XSelectInput(display, window, mask)
        say('opacity', window, _opacity(x11, display, window, atom))

    x11.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)
    x11.XSync(display, 0)
    say('ready')
    event = _Event()
    fd = x11.XConnectionNumber(display)
    while True:
        if not x11.XPending(display):
            select.select([fd], [], [], 1.0)
            continue
        x11.XNextEvent(display, ctypes.byref(event))
        if event.type == CREATE_NOTIFY and event.create.parent == root:
            follow(event.create.window, PROPERTY_CHANGE_MASK | SUBSTRUCTURE_NOTIFY_MASK)
        elif event.type == MAP_NOTIFY and event.map.event == root:
            say('map', event.map.window)
        elif event.type == REPARENT_NOTIFY and event.reparent.parent != root:
            say('reparent', event.reparent.window, event.reparent.parent)
            follow(event.reparent.window, PROPERTY_CHANGE_MASK)
        elif event.type == PROPERTY_NOTIFY and event.property.atom == atom:
            window = event.property.window
            say('opacity', window, _opacity(x11, display, window, atom))


def selection_owner(display, selection):
    """The window that owns an X selection on display, or 0 for none."""
    x11 = _xlib()
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return 0
    try:
        return x11.XGetSelectionOwner(connection,
                                      x11.XInternAtom(connection, selection.encode(), 0))
    finally:
        x11.XCloseDisplay(connection)


def name_root_as_window_manager(display, name, supported):
    """Makes the root window of display name itself a window manager called name, as EWMH
    has a window manager's check window do: _NET_SUPPORTING_WM_CHECK (a window) naming
    itself, and its _NET_WM_NAME; and _NET_SUPPORTED lists the atoms supported."""
    x11 = _xlib()
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError('no X display %s' % display)
    try:
        root = x11.XDefaultRootWindow(connection)
        check = x11.XInternAtom(connection, b'_NET_SUPPORTING_WM_CHECK', 0)
        value = (ctypes.c_ulong * 1)(root)
        x11.XChangeProperty(connection, root, check, 33, 32, 0, value, 1)  # XA_WINDOW, replace
        text = name.encode()
        x11.XChangeProperty(connection, root, x11.XInternAtom(connection, b'_NET_WM_NAME', 0),
                            x11.XInternAtom(connection, b'UTF8_STRING', 0), 8, 0, text,
                            len(text))
        atoms = (ctypes.c_ulong * len(supported))(
            *[x11.XInternAtom(connection, atom.encode(), 0) for atom in supported])
        x11.XChangeProperty(connection, root, x11.XInternAtom(connection, b'_NET_SUPPORTED', 0),
                            4, 32, 0, atoms, len(supported))  # XA_ATOM
        x11.XSync(connection, 0)
    finally:
        x11.XCloseDisplay(connection)


class OpacityWatch:
    """The watch running on desktop, and what it saw of one window."""

    def __init__(self, desktop):
        self.process = desktop.spawn('x11-watch', ['/usr/bin/python3', os.path.abspath(__file__)])
        from desktop import wait_until
        wait_until(lambda: any(words[1] == 'ready' for words in self._lines()), 10,
                   'the X watch')

    def _lines(self):
        if not self.process.running():
            raise AssertionError('the X watch ended: ' + self.process.output())
        return [words for words in map(str.split, self.process.output().splitlines())
                if len(words) >= 2]

    def frame_of(self, client):
        """The top-level window that holds client: its window manager's frame, or itself."""
        frames = [int(words[3]) for words in self._lines()
                  if words[1] == 'reparent' and int(words[2]) == client]
        return frames[-1] if frames else client

    def mapped_at(self, window):
        """When window was last mapped as a top-level window, or None."""
        times = [float(words[0]) for words in self._lines()
                 if words[1] == 'map' and int(words[2]) == window]
        return times[-1] if times else None

    def opacities(self, window, since):
        """The values window's opacity took from the moment since on, as (seconds after
        since, value 0..255, or 255 for a window without the property), the value it held
        then first."""
        held = None
        seen = []
        for words in self._lines():
            if words[1] != 'opacity' or int(words[2]) != window:
                continue
            at, value = float(words[0]), 255 if words[3] == 'none' else int(words[3])
            if at <= since:
                held = value
            else:
                seen.append((round(at - since, 3), value))
        return ([(0.0, held)] if held is not None else []) + seen

    def stop(self):
        self.process.stop()


if __name__ == '__main__':
    main()
