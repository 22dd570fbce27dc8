#!/usr/bin/python3
"""On a native Wayland desktop (a headless weston, no X11 display at all), a tray of the
StatusNotifierItem kind that starts after the program gets the program's icon within 5 s,
and Qt says nothing of it (it would warn of an X11 signal it cannot reach, had the program
made Qt's own tray icon before a tray was there)."""

import time

from desktop import E2ETestCase, Popup, main, wait_until
from session_standins import watcher_comes


class TrayLaterOnWayland(E2ETestCase):
    wayland = True
    tray_host = False

    def test_a_watcher_that_comes_later_gets_the_icon(self):
        standin = self.start_standin('--projects', '0')
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder)
        wait_until(lambda: standin.feed_requests() >= 1, 15, 'the first poll')
        time.sleep(2)
        standins = watcher_comes(self, program)
        standins.activate_item()
        Popup(program)



if __name__ == '__main__':
    main()
