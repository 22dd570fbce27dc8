#!/usr/bin/python3
"""Xfce's do-not-disturb: the notification daemon's switch /do-not-disturb of the channel
xfce4-notifyd in Xfce's settings daemon (xfconfd on the session bus, changed with
xfconf-query as Xfce's notification settings change it) holds the program's announcements
(see held.py); taken out of the settings, it is off again."""

from desktop import E2ETestCase, main
from held import HeldAnnouncements

CHANNEL = ('-c', 'xfce4-notifyd', '-p', '/do-not-disturb')


class XfceDoNotDisturb(HeldAnnouncements, E2ETestCase):
    """Xfce's do-not-disturb, in Xfce's settings daemon."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.start_settings_store('xfconf')

    def begin_hold(self):
        self.desktop.xfconf_query(*CHANNEL, '-n', '-t', 'bool', '-s', 'true')

    def end_hold(self):
        self.desktop.xfconf_query(*CHANNEL, '-s', 'false')

    def tearDown(self):
        self.desktop.xfconf_query(*CHANNEL, '-r')

    def test_held_until_the_switch_is_taken_out(self):
        self.check_held_until_it_ends(lambda: self.desktop.xfconf_query(*CHANNEL, '-r'))


if __name__ == '__main__':
    main()
