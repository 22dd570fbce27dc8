#!/usr/bin/python3
"""The drag strip of a pop-up that no window manager moves: where the window manager is that
of wlroots (sway's, for its X11 programs), the pop-up is a window it does not manage
(override-redirect), and the strip drags it itself, although the window manager says it
moves windows (_NET_WM_MOVERESIZE). A headless sway has no pointer to drag with
(test_popup_sway.py checks the rest there), so here the screen of Xvfb names itself as
wlroots' window manager does, and the pointer of Xvfb drags."""

from desktop import E2ETestCase, Popup, main, wait_until
from x11_watch import name_root_as_window_manager


class UnmanagedDrag(E2ETestCase):
    tray_host = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The root window stands in for the window manager's check window; the window
        # manager says it moves windows, as wlroots' does.
        name_root_as_window_manager(cls.desktop.display, 'wlroots wm', (
            '_NET_WM_MOVERESIZE', '_NET_WM_STATE', '_NET_WM_WINDOW_TYPE',
            '_NET_SUPPORTING_WM_CHECK'))

    def test_the_strip_drags_the_window(self):
        _, folder, program, _ = self.start_with_projects(1)
        window = program.window()
        self.assertIn('Override Redirect State: yes',
                      self.desktop.run(['xwininfo', '-id', window]).stdout.decode())
        self.assertEqual(program.window_geometry()[:2], (554, 550))

        # Pressed on the strip, 100 pixels from the window's left edge, and moved.
        self.desktop.xdotool('mousemove', 654, 553, 'mousedown', 1)
        self.desktop.xdotool('mousemove', 500, 403)
        self.desktop.xdotool('mousemove', 400, 303, 'mouseup', 1)
        wait_until(lambda: program.window_geometry()[:2] == (300, 300), 5,
                   'the window dragged to 300, 300')
        # Released, the pointer moves alone.
        self.desktop.xdotool('mousemove', 200, 200)
        self.assertEqual(program.window_geometry()[:2], (300, 300))

        # Its place is stored when it hides.
        Popup(program).close()
        program.wait_window_hidden()
        wait_until(lambda: (folder.main_value('Left'), folder.main_value('Top')) ==
                   ('300', '300'), 5, 'the stored place')


if __name__ == '__main__':
    main()
