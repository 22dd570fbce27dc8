#!/usr/bin/python3
"""A tray of the StatusNotifierItem kind that starts after the program (as waybar does when
the session starts it after the program's autostart) gets the program's icon within 5 s, and
Qt says nothing of it. Until then there is no tray: a second start shows the pop-up. (The
same on a native Wayland desktop: test_tray_later_wayland.py.)"""

import time

from desktop import E2ETestCase, Popup, main, wait_until
from session_standins import watcher_comes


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
