#!/usr/bin/python3
"""On a native Wayland desktop (a headless weston) the pop-up would take the keyboard when it
comes up by itself: with a notification service on the bus, new projects are announced there
instead, one notification that each poll with news replaces, whose action "Показать" opens
the pop-up. The sound plays as ever."""

from a11y import safe
from desktop import WINDOW_TITLE, E2ETestCase, Popup, accessibility, hold, main, wait_until

POLL_INTERVAL_MS = 1000
TITLE = 'Информер новых проектов Tarvolink'


class WaylandNotifications(E2ETestCase):
    wayland = True
    tray_host = False
    session_standins = ['--watcher', '--notifications']

    def test_one_notification_per_poll_whose_action_shows_the_pop_up(self):
        standins = self.desktop.standins
        standin = self.start_standin('--projects', '0')
        first = standin.add(category=5, title='Первый проект')[0]
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder, [
            'env', 'TN_TEST_POLL_INTERVAL_MS=%d' % POLL_INTERVAL_MS, folder.program])
        notes = wait_until(standins.notifications, 15, 'the first announcement')
        self.assertEqual(len(notes), 1)
        self.assertEqual(notes[0]['summary'], TITLE)
        self.assertEqual(notes[0]['body'], 'Новых проектов: 1\n' + first['title'])
        self.assertEqual(notes[0]['actions'], ['show', 'Показать'])
        wait_until(lambda: self.sounds() >= 1, 10, 'the sound of new projects')
        # No pop-up came up by itself (as a screen reader sees the program's windows).
        hold(lambda: WINDOW_TITLE not in [safe(w.get_name)
                                          for w in accessibility().windows(program.pid)],
             1.0, 'no pop-up on screen')

        # The next poll with news replaces the notification.
        second = standin.add(category=5, title='Второй проект')[0]
        notes = wait_until(lambda: len(standins.notifications()) >= 2 and standins.notifications(),
                           15, 'the second announcement')
        self.assertEqual(len(notes), 2)
        self.assertEqual(notes[1]['replaces_id'], notes[0]['id'])
        self.assertEqual(notes[1]['body'], 'Новых проектов: 2\n' + second['title'])

        standins.invoke_action(notes[1]['id'], 'show')
        Popup(program).wait_fields(title=second['title'], counter='1 из 2')


if __name__ == '__main__':
    main()
