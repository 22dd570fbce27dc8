#!/usr/bin/python3
"""The pop-up on a desktop with a window manager (openbox), a compositing manager (xcompmgr)
and a tray of the StatusNotifierItem kind. The compositor draws each window with the
opacity the X server holds for the window manager's frame around it, so the fade-in shows
only when each of its steps reaches the server as it is set. Nothing here sends pointer or
key input, which would itself push waiting requests out: the tray's click and menu come
over the session bus as a tray host sends them, and a watch (x11_watch.py) reads the
server."""

from desktop import E2ETestCase, hold, main, wait_until
from x11_watch import OpacityWatch

WINDOW_COLOUR = (255, 255, 221)
# The fade-in: 100 ms after the window maps, 26 steps of 25 ms from 0 to 250 (of 255), then
# fully opaque.
FADE_STEPS = set(range(0, 251, 10))
OPAQUE = 255
# About a second after mapping: the fade's own 0.75 s and room for a loaded machine.
OPAQUE_WITHIN = 2.0
POLL_INTERVAL_MS = 1000


class PopupOnACompositingDesktop(E2ETestCase):
    window_manager = True
    compositor = 'xcompmgr'
    tray_host = False
    session_standins = ['--watcher']

    def start(self, projects):
        """The stand-in with projects in the watched category and the program with a short
        poll interval, once its first poll was answered."""
        standin = self.start_standin('--projects', projects, '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder, [
            'env', 'TN_TEST_POLL_INTERVAL_MS=%d' % POLL_INTERVAL_MS, folder.program])
        self.desktop.standins.item()
        wait_until(lambda: standin.feed_requests() >= 1, 10, 'the first poll')
        return standin, folder, program

    def keyboard(self):
        """The active window and the window with the keyboard focus."""
        focus = self.desktop.xdotool('getwindowfocus').strip()
        return self.desktop.active_window(), int(focus)

    def test_the_fade_reaches_the_screen_on_every_way_the_pop_up_shows(self):
        standins = self.desktop.standins
        ways = [
            # (way, projects at start, what brings the pop-up up)
            ('first poll', 2, lambda standin, folder: None),
            ('timed poll', 0, lambda standin, folder: standin.add(n=1, category=5)),
            ('tray click', 0, lambda standin, folder: standins.activate_item()),
            ('menu', 0, lambda standin, folder: standins.choose_menu_item('Показать проекты')),
            ('second start', 0, lambda standin, folder: self.assertEqual(
                self.start_program(folder).wait_exit(), 0)),
        ]
        for way, projects, bring_up in ways:
            with self.subTest(way):
                watch = OpacityWatch(self.desktop)
                standin, folder, program = self.start(projects)
                try:
                    bring_up(standin, folder)
                    self.check_fade(way, watch, program.wait_window())
                finally:
                    # The next way starts from a desktop with nothing of this one.
                    program.process.stop()
                    standin.stop()
                    watch.stop()

    def check_fade(self, way, watch, client):
        frame = wait_until(lambda: watch.frame_of(client) != client and watch.frame_of(client),
                           5, 'the frame around the pop-up')
        mapped = wait_until(lambda: watch.mapped_at(frame), 5, 'the frame mapped')
        wait_until(lambda: watch.opacities(frame, mapped)[-1][1] == OPAQUE, 5,
                   'the pop-up fully opaque on the X server')
        seen = watch.opacities(frame, mapped)
        print('%s: the opacity of the frame, seconds after it mapped: %s' % (way, seen))

        values = [value for _, value in seen]
        self.assertEqual(values[0], 0, 'the pop-up maps invisible: %r' % seen)
        steps = values[1:values.index(OPAQUE)]
        self.assertEqual(steps, sorted(steps), 'the fade only rises: %r' % seen)
        self.assertLessEqual(set(steps), FADE_STEPS, seen)
        self.assertGreaterEqual(len(set(steps) - {0}), 12,
                                'the steps reach the server as they are set: %r' % seen)
        opaque_at = next(at for at, value in seen if value == OPAQUE)
        self.assertLess(opaque_at, OPAQUE_WITHIN, seen)

        # What the compositor drew: the pop-up in its own colour, not the desktop behind it.
        colours = self.desktop.colours(self.desktop.geometry(client))
        share = colours[WINDOW_COLOUR] / sum(colours.values())
        self.assertGreater(share, 0.5, colours.most_common(3))

    def test_new_projects_leave_the_keyboard_in_the_window_the_user_types_in(self):
        typing = self.start_xterm()
        wait_until(lambda: self.keyboard()[0] == typing, 10, 'the xterm active')
        before = self.keyboard()

        standin, _, _, popup = self.start_with_projects(2, POLL_INTERVAL_MS)
        hold(lambda: self.keyboard() == before, 1.5, 'the keyboard in the xterm')

        # More projects while the pop-up is open: it comes forward, the keyboard stays.
        standin.add(n=1, category=5)
        popup.wait_fields(counter='1 из 3')
        hold(lambda: self.keyboard() == before, 1.0, 'the keyboard in the xterm')


if __name__ == '__main__':
    main()
