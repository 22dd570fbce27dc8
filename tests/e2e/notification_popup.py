"""The pop-up is a notification of the desktop, not a window of its own, under openbox and
under KDE's window manager (KWin, without compositing): with an xterm active while projects
arrive, it has no task or pager entry (the skip states), the window manager never gives it
the keyboard by itself (the input hint false), no attention flag comes up and the xterm stays
active, for the first poll's pop-up and for projects that come while it is open. A click into
it gives it the keyboard, and its keys then work; typing into its description changes
nothing there. One test file per window manager (each file is one desktop) runs
NotificationBehaviour."""

from desktop import Popup, hold, needs_notification_popup, wait_until

POLL_INTERVAL_MS = 1000


class NotificationBehaviour:
    tray_host = False
    session_standins = ['--watcher']

    def properties(self, window):
        state = self.desktop.window_state(window)
        hints = self.desktop.window_property(window, 'WM_HINTS')
        kind = self.desktop.window_property(window, '_NET_WM_WINDOW_TYPE')
        return state, hints, kind

    def check_notification(self, window, typing):
        state, hints, kind = self.properties(window)
        self.assertIn('_NET_WM_STATE_SKIP_TASKBAR', state)
        self.assertIn('_NET_WM_STATE_SKIP_PAGER', state)
        self.assertNotIn('_NET_WM_STATE_DEMANDS_ATTENTION', state)
        self.assertIn('Client accepts input or input focus: False', hints)
        self.assertIn('_NET_WM_WINDOW_TYPE_NOTIFICATION', kind)
        self.assertEqual(self.desktop.active_window(), typing)

    @needs_notification_popup
    def test_a_notification_that_takes_the_keyboard_only_when_clicked(self):
        xterm = self.desktop.spawn('xterm', ['xterm', '-title', 'typing'])
        self.addCleanup(xterm.stop)
        typing = wait_until(lambda: self.desktop.windows(xterm.pid, 'typing'), 15,
                            'the xterm')[0]
        wait_until(lambda: self.desktop.active_window() == typing, 15, 'the xterm active')

        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder, [
            'env', 'TN_TEST_POLL_INTERVAL_MS=%d' % POLL_INTERVAL_MS, folder.program])
        popup = Popup(program)
        popup.wait_fields(counter='1 из 2')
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
