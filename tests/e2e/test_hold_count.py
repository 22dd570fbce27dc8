#!/usr/bin/python3
"""The count of new projects stays true through a hold: with the notification service's
do-not-disturb on, four projects arrive one poll at a time, and the tray item's tooltip counts
each of them, since a refresh of the hidden pop-up marks none viewed; once the hold ends, the
pop-up marks what it shows, and "Удалить просмотренные проекты" deletes only that. On a tray of
the StatusNotifierItem kind (a stand-in watcher on the session bus), whose tooltip and menu
the test reads and uses over the bus."""

from desktop import E2ETestCase, Popup, main, wait_until
from held import ANNOUNCED_WITHIN, INTERVAL

NEW = 'Новых проектов: %d'


class CountThroughAHold(E2ETestCase):
    tray_host = False
    session_standins = ['--watcher', '--notifications', '--inhibited']

    def tooltip_line(self):
        # The tooltip's title names the program; its description holds the status lines.
        return self.desktop.standins.item_property('ToolTip')[3].split('\n')[-1]

    def wait_count(self, count):
        wait_until(lambda: self.tooltip_line() == NEW % count, 3 * INTERVAL + 5,
                   'the tooltip to say %r' % (NEW % count))

    def test_every_arrival_counts(self):
        standin = self.start_standin('--projects', '0')
        standin.add(category=5, title='Проект 1')
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder, [
            'env', 'TN_TEST_POLL_INTERVAL_MS=%d' % (INTERVAL * 1000), folder.program])
        self.wait_count(1)
        for number in (2, 3, 4):
            standin.add(category=5, title='Проект %d' % number)
            self.wait_count(number)
        self.assertIsNone(program.window())
        self.assertEqual(self.sounds(), 0)

        # The hold ends: the pop-up shows the newest, which is then viewed.
        self.desktop.standins.set_inhibited(False)
        popup = Popup(program, timeout=ANNOUNCED_WITHIN)
        popup.wait_fields(title='Проект 4', counter='1 из 4')
        wait_until(lambda: self.sounds() == 1, ANNOUNCED_WITHIN, 'the sound')
        self.wait_count(3)
        popup.next()
        popup.wait_fields(title='Проект 3', counter='2 из 4')
        self.wait_count(2)

        # The two on screen go; the pop-up then shows the oldest, and one is left unseen.
        self.desktop.standins.choose_menu_item('Удалить просмотренные проекты')
        popup.wait_fields(title='Проект 1', counter='2 из 2')
        self.wait_count(1)
        popup.previous()
        popup.wait_fields(title='Проект 2', counter='1 из 2')
        wait_until(lambda: not self.tooltip_line().startswith('Новых проектов'), 5,
                   'the tooltip without new projects')
        self.assertEqual(self.sounds(), 1)


if __name__ == '__main__':
    main()
