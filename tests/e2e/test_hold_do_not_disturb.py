#!/usr/bin/python3
"""The notification service's do-not-disturb (its property Inhibited) holds the program's
announcements; what the user asks for shows all the same (see held.py)."""

from desktop import E2ETestCase, Popup, main
from held import INTERVAL, HeldAnnouncements


class DoNotDisturb(HeldAnnouncements, E2ETestCase):
    """The notification service's do-not-disturb, as KDE Plasma's has it."""

    session_standins = ['--notifications', '--inhibited']

    def begin_hold(self):
        self.desktop.standins.set_inhibited(True)

    def end_hold(self):
        self.desktop.standins.set_inhibited(False)

    def test_what_the_user_asks_for_shows_during_the_hold(self):
        _, folder, program, first = self.start_held()
        self.assert_quiet(program, INTERVAL, 'no pop-up and no sound while held')
        for way, ask in (('a click on the tray icon', program.click_tray_icon),
                         ('a later start', lambda: self.start_program(folder).wait_exit(10))):
            with self.subTest(way=way):
                ask()
                popup = Popup(program)
                popup.wait_fields(title=first['title'], counter='1 из 1')
                popup.close()
                program.wait_window_hidden()
        self.assertEqual(self.sounds(), 0)

        # The user has seen the project: the end of the hold brings no news.
        self.end_hold()
        self.assert_quiet(program, INTERVAL + 1, 'nothing announced after the hold')

if __name__ == '__main__':
    main()
