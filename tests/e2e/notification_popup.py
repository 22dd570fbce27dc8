"""The pop-up is a notification of the desktop, not a window of its own, under openbox and
under KDE's window manager (KWin, without compositing): with an xterm active while projects
arrive, it has no task or pager entry (the skip states), the window manager never gives it
the keyboard by itself (the input hint false), no attention flag comes up and the xterm stays
active, for the first poll's pop-up and for projects that come while it is open. A click into
it gives it the keyboard, and its keys then work; typing into its description changes
nothing there. "Поверх других окон" is a state of the same window, which stays a
notification when it changes: the pop-up stays above a window raised over it, and without the
setting goes under it, where the window manager lets a program choose (openbox; KWin keeps
every notification above). One test file per window manager (each file is one desktop) runs
NotificationBehaviour."""

import re

import a11y
from desktop import accessibility, hold, wait_until

POLL_INTERVAL_MS = 1000


class NotificationBehaviour:
    tray_host = False
    session_standins = ['--watcher']
    # The window manager keeps every notification above the other windows, whatever the
    # program asks (KWin).
    notifications_always_above = False

    def start_active_xterm(self):
        typing = self.start_xterm()
        wait_until(lambda: self.desktop.active_window() == typing, 15, 'the xterm active')
        return typing

    def stacked_above(self, window, other):
        """Whether the window manager stacks window above other (_NET_CLIENT_LIST_STACKING,
        bottom first)."""
        text = self.desktop.run(['xprop', '-root', '_NET_CLIENT_LIST_STACKING'],
                                check=False).stdout.decode()
        stack = [int(w, 16) for w in re.findall(r'0x[0-9a-f]+', text)]
        return window in stack and other in stack and stack.index(window) > stack.index(other)

    def properties(self, window):
        state = self.desktop.window_state(window)
        hints = self.desktop.window_property(window, 'WM_HINTS')
        kind = self.desktop.window_property(window, '_NET_WM_WINDOW_TYPE')
        return state, hints, kind

    def check_notification(self, window, typing=None):
        state, hints, kind = self.properties(window)
        self.assertIn('_NET_WM_STATE_SKIP_TASKBAR', state)
        self.assertIn('_NET_WM_STATE_SKIP_PAGER', state)
        self.assertNotIn('_NET_WM_STATE_DEMANDS_ATTENTION', state)
        self.assertIn('Client accepts input or input focus: False', hints)
        self.assertIn('_NET_WM_WINDOW_TYPE_NOTIFICATION', kind)
        if typing is not None:
            self.assertEqual(self.desktop.active_window(), typing)

    def test_a_notification_that_takes_the_keyboard_only_when_clicked(self):
        typing = self.start_active_xterm()

        standin, _, program, popup = self.start_with_projects(2, POLL_INTERVAL_MS)
        window = program.window()
        hold(lambda: self.desktop.active_window() == typing, 1.5, 'the xterm active')
        self.check_notification(window, typing)

        # More projects while the pop-up is open: still no attention, the xterm keeps the keys.
        standin.add(n=1, category=5)
        popup.wait_fields(counter='1 из 3')
        hold(lambda: self.desktop.active_window() == typing, 1.0, 'the xterm active')
        self.check_notification(window, typing)

        # A click into the description gives the pop-up the keyboard; typing there changes
        # nothing, and the pop-up's keys work.
        before = popup.fields()['description']
        popup.click('Описание проекта')
        wait_until(lambda: self.desktop.active_window() == window, 5, 'the pop-up active')
        self.desktop.run(['xdotool', 'type', 'EDITED'])
        hold(lambda: popup.fields()['description'] == before, 0.5, 'the description as it was')
        self.desktop.key('Right')
        popup.wait_fields(counter='2 из 3')

    def test_stay_on_top_is_a_state_of_the_same_window(self):
        typing = self.start_active_xterm()
        _, folder, program, _ = self.start_with_projects(1, main={'StayOnTop': '1'})
        window = program.window()
        wait_until(lambda: '_NET_WM_STATE_ABOVE' in self.desktop.window_state(window), 5,
                   'the pop-up above the others')
        self.check_notification(window, typing)
        # The user brings the xterm forward: the pop-up stays above it.
        self.desktop.xdotool('windowactivate', typing)
        wait_until(lambda: self.desktop.active_window() == typing, 5, 'the xterm active')
        hold(lambda: self.stacked_above(window, typing), 0.5, 'the pop-up above the xterm')

        # "Поверх других окон" off in the options dialog, while the pop-up is open.
        self.desktop.standins.choose_menu_item('Настройки')
        dialog = accessibility().window(program.pid, name='Настройки')
        self.desktop.click_center(
            a11y.extents(a11y.find(dialog, 'check box', name='Поверх других окон')))
        wait_until(lambda: '_NET_WM_STATE_ABOVE' not in self.desktop.window_state(window), 5,
                   'the pop-up no longer above the others')
        self.desktop.key('Escape')
        wait_until(lambda: folder.main_value('StayOnTop') == '0', 5, 'the setting stored')
        # The same window, still a notification.
        self.assertEqual(program.window(), window)
        self.check_notification(window)

        self.desktop.xdotool('windowactivate', typing)
        wait_until(lambda: self.desktop.active_window() == typing, 5, 'the xterm active')
        if self.notifications_always_above:
            hold(lambda: self.stacked_above(window, typing), 0.5, 'the pop-up above the xterm')
        else:
            wait_until(lambda: self.stacked_above(typing, window), 5, 'the xterm over the pop-up')
