#!/usr/bin/python3
"""A tray of the StatusNotifierItem kind that starts after the program (as waybar does when
the session starts it after the program's autostart) gets the program's icon within 5 s, and
Qt says nothing of it. Until then there is no tray: a second start shows the pop-up. (The
same on a native Wayland desktop: test_tray_later_wayland.py.)"""

import time

from desktop import E2ETestCase, Popup, main, wait_until
from session_standins import SessionStandins


def watcher_comes(test, program):
    """Starts a tray host's watcher on the test's session bus and waits until the program's
    icon has registered with it; prints how long that took from the watcher's start."""
    started = time.monotonic()
    standins = SessionStandins(test.desktop, '--watcher')
    test.addCleanup(standins.process.stop)
    wait_until(standins.items, 5, 'the icon on the tray that came later')
    print('the icon registered %.2f s after the tray started' % (time.monotonic() - started))
    output = program.process.output()
    test.assertNotIn('QObject::connect', output)
    test.assertNotIn('QSystemTrayIcon', output)
    return standins


class TrayLater(E2ETestCase):
    tray_host = False

    def test_a_watcher_that_comes_5_s_later_gets_the_icon(self):
        standin = self.start_standin('--projects', '0')
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder)
        wait_until(lambda: standin.feed_requests() >= 1, 15, 'the first poll')
        # No tray yet: a second start brings the pop-up.
        self.assertEqual(self.start_program(folder).wait_exit(), 0)
        Popup(program).close()
        program.wait_window_hidden()

        time.sleep(5)
        standins = watcher_comes(self, program)
        # The icon there is the program's: a click on it brings the pop-up.
        standins.activate_item()
        program.wait_window()


if __name__ == '__main__':
    main()
