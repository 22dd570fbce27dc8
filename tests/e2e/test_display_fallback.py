#!/usr/bin/python3
"""A Wayland session whose X11 display cannot be reached (DISPLAY names a display that is not
there, as a stale DISPLAY or XAUTHORITY leaves it): the program runs on the Wayland desktop
itself (a headless weston) instead of failing to start."""

import os

from desktop import E2ETestCase, Popup, main, wait_until


def unused_display():
    """A display number with no X server behind it."""
    number = 99
    while os.path.exists('/tmp/.X11-unix/X%d' % number) or os.path.exists('/tmp/.X%d-lock' % number):
        number += 1
    return ':%d' % number


class DisplayFallback(E2ETestCase):
    wayland = True
    tray_host = False
    session_standins = ['--watcher']

    def test_an_unreachable_x_display_falls_back_to_wayland(self):
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder, [
            'env', 'DISPLAY=' + unused_display(), 'XDG_SESSION_TYPE=wayland', folder.program])
        popup = Popup(program)
        popup.wait_fields(counter='1 из 2')
        self.assertTrue(program.running())
        # The tray icon is there too, on the Wayland desktop's tray.
        wait_until(lambda: self.desktop.standins.items(), 10, 'the tray icon')
        self.assertNotIn('no Qt platform plugin could be initialized', program.process.output())


if __name__ == '__main__':
    main()
