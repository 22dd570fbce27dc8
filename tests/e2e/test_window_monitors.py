#!/usr/bin/python3
"""Where the window appears and goes on a desktop of two monitors, under a window manager
(openbox; test_window_monitors_bare.py runs the same without one): one X screen of 1024 x 768 split by RandR into LEFT and RIGHT, 512 pixels wide
each, LEFT the primary one, with the tray host as a 60-pixel panel at the bottom of LEFT
(a dock with a partial strut). The window keeps out of the panels of the monitor it is on,
comes wholly onto a remaining monitor when its own goes or changes, follows the work areas a
window manager tells for its monitors, and a drag snaps it to the edges of its monitor's work
area and brings it wholly inside when it is dropped partly outside."""

import time

from desktop import E2ETestCase, Monitor, main, wait_until

LEFT = Monitor('LEFT', 0, 0, 512, 768, 'screen')
RIGHT = Monitor('RIGHT', 512, 0, 512, 768, 'none')
PANEL_HEIGHT = 60
# The window's size, and where the drag strip along its top edge is taken.
WIDTH, HEIGHT = 470, 188
GRIP = (100, 4)


class WindowOnMonitors(E2ETestCase):
    window_manager = True
    monitors = [LEFT, RIGHT]
    tray_panel = {'height': PANEL_HEIGHT, 'monitor': 0}

    def setUp(self):
        super().setUp()
        # Every test begins with both monitors as they were, whatever the last one did.
        self.desktop.ensure_monitors(self.monitors)

    def start(self, **main):
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), main=main)
        program = self.start_program(folder)
        program.wait_window()
        return program

    def place(self, program):
        return program.window_geometry()[:2]

    def wait_place(self, program, left, top, timeout=5):
        last = [None]

        def there():
            last[0] = program.window() and self.place(program)
            return last[0] == (left, top)
        try:
            wait_until(there, timeout, 'the window at %d,%d' % (left, top))
        except AssertionError:
            raise AssertionError('the window is at %s, not at %d,%d' % (last[0], left, top))

    def drag(self, program, left, top):
        """Drags the window by its strip, as a user does with the mouse, so that its top left
        corner comes to left, top; then drops it there."""
        start_left, start_top = self.place(program)
        desktop = self.desktop
        desktop.xdotool('mousemove', start_left + GRIP[0], start_top + GRIP[1])
        time.sleep(0.1)
        desktop.xdotool('mousedown', 1)
        time.sleep(0.2)
        steps = 8
        for step in range(1, steps + 1):
            x = start_left + (left - start_left) * step // steps + GRIP[0]
            y = start_top + (top - start_top) * step // steps + GRIP[1]
            desktop.xdotool('mousemove', x, y)
            time.sleep(0.05)
        time.sleep(0.2)
        desktop.xdotool('mouseup', 1)

    def test_default_place_is_above_the_panel_of_the_primary_monitor(self):
        program = self.start()
        # Right edge on LEFT's right edge; bottom edge 30 pixels above the screen's bottom
        # would lie on the panel, so it rests on the panel's edge.
        self.wait_place(program, LEFT.width - WIDTH, LEFT.height - PANEL_HEIGHT - HEIGHT)

    def test_a_monitor_that_goes_leaves_the_window_wholly_on_the_other(self):
        program = self.start(Left=540, Top=300)
        self.wait_place(program, 540, 300)
        self.desktop.delete_monitor('RIGHT')
        gone = time.monotonic()
        # On no monitor now: the default place on the one left, above its panel.
        self.wait_place(program, LEFT.width - WIDTH, LEFT.height - PANEL_HEIGHT - HEIGHT,
                        timeout=1)
        print('placed again %.0f ms after the monitor went' % (1000 * (time.monotonic() - gone)))

    def test_a_smaller_monitor_in_place_of_the_window_s_takes_it_inside(self):
        # As when the monitor's resolution is lowered: RandR has it as a new monitor.
        program = self.start(Left=540, Top=560)
        self.wait_place(program, 540, 560)
        smaller = Monitor('SMALLER', RIGHT.left, RIGHT.top, RIGHT.width, 600, 'none')
        self.desktop.set_monitor(smaller)
        self.addCleanup(self.desktop.delete_monitor, smaller.name)
        self.desktop.delete_monitor('RIGHT')
        # The nearest place on the new monitor, which holds most of the window.
        self.wait_place(program, 540, smaller.height - HEIGHT, timeout=1)

    def test_a_panel_that_comes_pushes_the_window_above_it(self):
        program = self.start(Left=540, Top=570)
        self.wait_place(program, 540, 570)
        panel = self.desktop.start_panel(['--edge', 'bottom', '--monitor', '1',
                                          '--widthtype', 'percent', '--width', '100',
                                          '--height', '40'])
        self.wait_place(program, 540, RIGHT.height - 40 - HEIGHT, timeout=1)
        # And the window may go back down once the panel is gone.
        panel.stop()
        self.desktop.xdotool('windowmove', program.window(), 540, 570)
        self.wait_place(program, 540, 570)

    def test_the_window_manager_s_own_areas_come_first(self):
        # A window manager that tells the work area of each monitor itself, in an order of its
        # own, as GNOME's does; openbox tells none, so the test tells them in its place.
        def tell(areas):
            self.desktop.xprop_root('-f', '_GTK_WORKAREAS_D0', '32c', '-set', '_GTK_WORKAREAS_D0',
                                    ','.join(str(n) for area in areas for n in area))
        tell([(RIGHT.left, 24, RIGHT.width, RIGHT.height - 24), (0, 0, LEFT.width, 700)])
        self.addCleanup(self.desktop.xprop_root, '-remove', '_GTK_WORKAREAS_D0')
        program = self.start()
        self.wait_place(program, LEFT.width - WIDTH, 700 - HEIGHT)
        # They change while the window shows: it follows.
        tell([(RIGHT.left, 24, RIGHT.width, RIGHT.height - 24), (0, 0, LEFT.width, 650)])
        self.wait_place(program, LEFT.width - WIDTH, 650 - HEIGHT, timeout=1)

    def test_drops_snap_to_a_top_panel_and_come_inside(self):
        self.desktop.start_panel(['--edge', 'top', '--monitor', '1', '--widthtype', 'percent',
                                  '--width', '100', '--height', '30'])
        program = self.start(Left=530, Top=300)
        self.wait_place(program, 530, 300)
        drops = [
            # (where the window is dropped, where it comes to rest)
            # 5 pixels under the panel's edge: onto the edge.
            ((530, 35), (530, 30)),
            # 5 pixels under the screen's top, under the panel: onto the panel's edge.
            ((530, 5), (530, 30)),
            # Near the left edge of RIGHT: onto it.
            ((518, 200), (512, 200)),
            # Partly beyond the screen's lower right corner: wholly inside, in the corner.
            ((900, 700), (1024 - WIDTH, 768 - HEIGHT)),
            # Partly on the panel of LEFT: above it.
            ((20, 600), (20, LEFT.height - PANEL_HEIGHT - HEIGHT)),
        ]
        seen = []
        for (left, top), rest in drops:
            with self.subTest(drop=(left, top)):
                # Each drag starts from the same place, in the middle of RIGHT.
                self.desktop.xdotool('windowmove', program.window(), 530, 300)
                self.wait_place(program, 530, 300)
                self.drag(program, left, top)
                try:
                    self.wait_place(program, *rest)
                finally:
                    seen.append(((left, top), self.place(program)))
        print('drops and where the window came to rest: %s' % seen)


if __name__ == '__main__':
    main()
