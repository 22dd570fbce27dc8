#!/usr/bin/python3
"""The pop-up as a notification of the desktop under openbox (notification_popup.py)."""

from desktop import E2ETestCase, main
from notification_popup import NotificationBehaviour


class UnderOpenbox(NotificationBehaviour, E2ETestCase):
    window_manager = True


if __name__ == '__main__':
    main()
