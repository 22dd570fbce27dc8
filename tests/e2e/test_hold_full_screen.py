#!/usr/bin/python3
"""A full-screen active window holds the program's announcements, until it leaves full screen
or closes (see held.py)."""

from desktop import E2ETestCase, main, wait_until
from held import HeldAnnouncements


class FullScreen(HeldAnnouncements, E2ETestCase):
    """A full-screen window in front, under a window manager."""

    window_manager = True

    def begin_hold(self):
        # F11 toggles the full screen, as in many programs.
        self.xterm = self.desktop.spawn('xterm', [
            'xterm', '-fullscreen', '-xrm',
            'XTerm*VT100.translations: #override <Key>F11: fullscreen(toggle)'])
        self.addCleanup(self.xterm.stop)
        self.window = wait_until(self.full_screen_window, 10, 'a full-screen active window')

    def full_screen_window(self):
        active = self.desktop.active_window()
        if active and '_NET_WM_STATE_FULLSCREEN' in self.desktop.window_state(active):
            return active
        return None

    def end_hold(self):
        """The window leaves full screen and stays active."""
        self.desktop.key('F11')
        wait_until(lambda: self.full_screen_window() is None, 5, 'the window to leave full screen')
        self.assertEqual(self.desktop.active_window(), self.window)

    def test_held_until_the_window_closes(self):
        # The window manager may go on naming the closed window active.
        self.check_held_until_it_ends(lambda: self.xterm.stop())

    def test_held_until_the_window_is_minimised(self):
        self.check_held_until_it_ends(lambda: self.desktop.xdotool('windowminimize', self.window))

    def tearDown(self):
        # The program took the window's property notifications and gave them back without an
        # error reaching Qt, also for a window that was gone.
        program = getattr(self, 'program', None)
        if program is not None:
            self.assertNotIn('XCB error', program.process.output())

if __name__ == '__main__':
    main()
