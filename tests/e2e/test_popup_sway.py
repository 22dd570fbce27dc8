#!/usr/bin/python3
"""The pop-up on sway over XWayland (a headless sway 1.7, run as the user nobody, since sway
refuses root): sway's window manager for X11 programs centres every window it manages and
gives it the keyboard, whatever its type, so the pop-up is a notification it does not manage.
With an xterm that has the keyboard while projects arrive, the pop-up comes up at its own
place, the lower right corner, as a notification with no task, sway's focus stays on the
xterm, and what the user types goes on reaching the xterm, also when more projects arrive
while the pop-up is open."""

import os
import unittest

from desktop import E2ETestCase, hold, main, wait_until

POLL_INTERVAL_MS = 1000


def read(path):
    if not os.path.exists(path):
        return ''
    with open(path, encoding='utf-8') as f:
        return f.read()


class UnderSway(E2ETestCase):
    sway = True
    tray_host = False
    session_standins = ['--watcher']

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest('sway runs as another user, which needs root')
        super().setUpClass()

    def test_the_pop_up_keeps_its_place_and_leaves_the_keyboard(self):
        typed = os.path.join(self.desktop.root, 'typed.txt')
        self.start_xterm('sh', '-c', 'cat > "$0"', typed)
        wait_until(lambda: self.desktop.sway_focused() == ['typing'], 15, 'the xterm focused')
        self.desktop.sway_type('ready')
        wait_until(lambda: 'ready\n' in read(typed), 15, 'the xterm to take what is typed')

        standin, _, program, popup = self.start_with_projects(2, POLL_INTERVAL_MS)
        window = program.window()
        self.assertEqual(program.window_geometry(), (554, 550, 470, 188))
        self.assertIn('Override Redirect State: yes',
                      self.desktop.run(['xwininfo', '-id', window]).stdout.decode())
        self.assertIn('_NET_WM_WINDOW_TYPE_NOTIFICATION',
                      self.desktop.window_property(window, '_NET_WM_WINDOW_TYPE'))
        hold(lambda: self.desktop.sway_focused() == ['typing'], 1.0, 'the xterm focused')

        # More projects while the pop-up is open: it stays where it is, the keys go on
        # reaching the xterm.
        standin.add(n=1, category=5)
        popup.wait_fields(counter='1 из 3')
        self.assertEqual(program.window_geometry()[:2], (554, 550))
        self.assertEqual(self.desktop.sway_focused(), ['typing'])
        self.desktop.sway_type('typed while the pop-up is open')
        wait_until(lambda: 'typed while the pop-up is open\n' in read(typed), 15,
                   'what was typed in the xterm')


if __name__ == '__main__':
    main()
