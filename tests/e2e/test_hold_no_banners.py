#!/usr/bin/python3
"""GNOME's do-not-disturb, its notification banners switched off, read through the settings
portal, holds the program's announcements (see held.py)."""

from gi.repository import GLib

from desktop import E2ETestCase, main
from held import HeldAnnouncements


class NoBanners(HeldAnnouncements, E2ETestCase):
    """GNOME's do-not-disturb: no notification banners, read through the settings portal."""

    session_standins = ['--portal', '--setting', 'org.gnome.desktop.notifications',
                        'show-banners', 'false']

    def set_banners(self, shown):
        self.desktop.standins.set_setting('org.gnome.desktop.notifications', 'show-banners',
                                          GLib.Variant('b', shown))

    def begin_hold(self):
        self.set_banners(False)

    def end_hold(self):
        self.set_banners(True)

if __name__ == '__main__':
    main()
