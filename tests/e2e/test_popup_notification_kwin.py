#!/usr/bin/python3
"""The pop-up as a notification of the desktop under KDE's window manager KWin, without compositing (notification_popup.py)."""

from desktop import E2ETestCase, main
from notification_popup import NotificationBehaviour


class UnderKWin(NotificationBehaviour, E2ETestCase):
    window_manager = 'kwin'
    notifications_always_above = True


if __name__ == '__main__':
    main()
