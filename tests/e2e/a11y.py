"""The accessibility client of the end-to-end tests: what a screen reader sees of the
program, through AT-SPI. Controls are found by role and accessible name (or their hint,
which the toolkit hands over as the description); buttons are pressed through their
actions, labels read through their names or texts."""

import time
import warnings

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402

# The interface getters used here are the ones every AT-SPI version has; newer ones mark
# them deprecated.
warnings.filterwarnings('ignore', category=DeprecationWarning, message=r'Atspi\.')


class Accessibility:
    def __init__(self):
        self._listener = None
        self._focus_events = []

    def start(self):
        Atspi.init()
        # The first call starts the accessibility registry on this desktop's bus, so it
        # is there before the program looks for it.
        Atspi.get_desktop(0).get_child_count()

    def stop(self):
        self.stop_following_focus()

    # --- applications and windows -----------------------------------------------------

    def _applications(self):
        desktop = Atspi.get_desktop(0)
        desktop.clear_cache()
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None:
                yield app

    def application(self, pid, timeout=15):
        def find():
            for app in self._applications():
                try:
                    if app.get_process_id() == pid:
                        app.set_cache_mask(Atspi.Cache.NONE)
                        return app
                except GLib.Error:
                    continue
            return None
        return wait_for(find, timeout, 'the program on the accessibility bus')

    def windows(self, pid):
        """The program's top-level windows that are showing."""
        app = self.application(pid)
        app.clear_cache()
        found = []
        for i in range(app.get_child_count()):
            child = safe(lambda: app.get_child_at_index(i))
            if child is not None and is_showing(child):
                found.append(child)
        return found

    def window(self, pid, name=None, role=None, timeout=10):
        """Waits for a showing top-level window of the program with that name or role."""
        def find():
            for window in self.windows(pid):
                if name is not None and safe(window.get_name) != name:
                    continue
                if role is not None and safe(window.get_role_name) != role:
                    continue
                return window
            return None
        return wait_for(find, timeout, 'a window %r %r' % (name, role))

    # --- focus, for menus that are popups outside the application's tree ----------------

    def start_following_focus(self):
        self._focus_events = []
        if self._listener is None:
            self._listener = Atspi.EventListener.new(self._on_focus)
            self._listener.register('object:state-changed:focused')

    def stop_following_focus(self):
        if self._listener is not None:
            self._listener.deregister('object:state-changed:focused')
            self._listener = None
        self._focus_events = []

    def _on_focus(self, event):
        if event.detail1 == 1:
            self._focus_events.append(event.source)

    def wait_focus(self, predicate, timeout, what):
        """The next control that takes the focus and satisfies predicate."""
        deadline = time.monotonic() + timeout
        context = GLib.MainContext.default()
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            while self._focus_events:
                source = self._focus_events.pop(0)
                if safe(lambda: predicate(source)):
                    return source
            time.sleep(0.02)
        raise AssertionError('timed out after %.1f s waiting for %s' % (timeout, what))

    def sibling_names(self, accessible):
        parent = accessible.get_parent()
        return [safe(parent.get_child_at_index(i).get_name)
                for i in range(parent.get_child_count())]


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = safe(predicate)
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError('timed out after %.1f s waiting for %s' % (timeout, what))
        time.sleep(0.05)


def safe(call):
    """Calls into a program that may be changing or gone; None when the call fails."""
    try:
        return call()
    except GLib.Error:
        return None


def is_showing(accessible):
    states = safe(accessible.get_state_set)
    return bool(states) and states.contains(Atspi.StateType.SHOWING)


def descendants(accessible):
    """Every control below accessible, depth first, in the order of the tree."""
    accessible.clear_cache()
    count = safe(accessible.get_child_count) or 0
    for i in range(count):
        child = safe(lambda: accessible.get_child_at_index(i))
        if child is None:
            continue
        yield child
        yield from descendants(child)


def text_of(accessible):
    """What a control shows: the text of its text interface, or else its name."""
    text = safe(accessible.get_text_iface)
    if text is not None:
        count = safe(text.get_character_count) or 0
        value = safe(lambda: text.get_text(0, count))
        if value:
            return value
    return safe(accessible.get_name) or ''


def hint_of(accessible):
    return safe(accessible.get_description) or ''


def controls(window, role=None, showing=True):
    for child in descendants(window):
        if role is not None and safe(child.get_role_name) != role:
            continue
        if showing and not is_showing(child):
            continue
        yield child


def find(window, role=None, name=None, hint=None, text=None, timeout=5):
    """Waits for a showing control of that role whose accessible name, hint or text
    matches; name also matches the hint, so a picture button found by its tooltip is
    found either way."""
    def search():
        for control in controls(window, role):
            if name is not None and name not in (safe(control.get_name), hint_of(control)):
                continue
            if hint is not None and hint_of(control) != hint:
                continue
            if text is not None and text_of(control) != text:
                continue
            return control
        return None
    return wait_for(search, timeout, 'a control %r %r %r %r' % (role, name, hint, text))


def press(accessible):
    """Presses a button through its action, as assistive technology does."""
    action = accessible.get_action_iface()
    names = [action.get_action_name(i) for i in range(action.get_n_actions())]
    index = names.index('Press') if 'Press' in names else 0
    try:
        action.do_action(index)
    except GLib.Error:
        # A press that ends the program (or closes the box) can lose the reply.
        pass


def extents(accessible):
    """The control's rectangle on the screen: (left, top, width, height)."""
    rect = accessible.get_extents(Atspi.CoordType.SCREEN)
    return (rect.x, rect.y, rect.width, rect.height)
