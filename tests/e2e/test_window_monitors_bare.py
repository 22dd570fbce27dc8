#!/usr/bin/python3
"""The window on two monitors as test_window_monitors.py has it, on the bare X server: no
window manager lists the windows, so the panels are the root window's mapped children, and
the window's strip drags the window itself."""

import test_window_monitors as monitors
from desktop import main


class WindowOnMonitorsWithoutWindowManager(monitors.WindowOnMonitors):
    window_manager = False


if __name__ == '__main__':
    main()
