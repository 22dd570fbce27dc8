#!/usr/bin/python3
"""Updates after the first poll, run from the tray menu: a download that fails changes
nothing; a redirected feed still arrives, and so does a slow one, while the program keeps
answering the user; a feed that cannot be read is reported and the program goes on. No "~.dat" is ever left behind. (The timer's own polls are in
test_timer.py.)"""

import re
import time

from desktop import E2ETestCase, Popup, hold, main, wait_until

PROGRAM_FILES = ['categories.txt', 'notify.wav', 'tarvolink-notify', 'tarvolink-notify.INI']


class PollingTestCase(E2ETestCase):
    def start(self):
        standin = self.start_standin('--projects', '1', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), refresh=1)
        program = self.start_program(folder)
        popup = Popup(program)
        popup.wait_fields(counter='1 из 1')
        wait_until(lambda: self.sounds() == 1, 10, 'the sound of the first poll')
        # Hidden, the window shows up again only when an update brings new projects.
        popup.close()
        program.wait_window_hidden()
        return standin, folder, program, popup

    def update_from_menu(self, standin, program):
        before = standin.feed_requests()
        program.choose_from_tray_menu('Обновить данные')
        wait_until(lambda: standin.feed_requests() > before, 10, 'the update\'s request')


class Polling(PollingTestCase):
    def test_a_failed_download_changes_nothing(self):
        standin, folder, program, popup = self.start()
        for mode in ('404', '500', 'truncated'):
            with self.subTest(mode=mode):
                standin.fault(mode)
                standin.add(category=5, title='Проект за ошибкой ' + mode)
                self.update_from_menu(standin, program)
                hold(lambda: program.window() is None and not program.alerts(), 1.5,
                     'no window and no message after a failed download')
                self.assertEqual(folder.files(), PROGRAM_FILES)
        self.assertEqual(self.sounds(), 1)

        program.click_tray_icon()
        popup.wait_fields(counter='1 из 1')
        popup.close()
        program.wait_window_hidden()

        # Once the site answers again, everything it posted meanwhile arrives.
        standin.fault('none')
        self.update_from_menu(standin, program)
        popup.wait_fields(title='Проект за ошибкой truncated', counter='1 из 4')
        wait_until(lambda: self.sounds() == 2, 10, 'the sound')
        self.assertEqual(folder.files(), PROGRAM_FILES)

    def test_a_redirected_feed_arrives(self):
        standin, folder, program, popup = self.start()
        standin.fault('redirect')
        new = standin.add(category=5, title='Проект по новому адресу')[0]
        self.update_from_menu(standin, program)
        popup.wait_fields(timeout=10, title=new['title'], counter='1 из 2')
        self.assertEqual(folder.files(), PROGRAM_FILES)

    def test_the_program_answers_while_a_slow_feed_arrives(self):
        standin, folder, program, popup = self.start()
        standin.fault('slow', **{'slow-ms': 4000})
        new = standin.add(category=5, title='Проект с медленного сайта')[0]
        self.update_from_menu(standin, program)
        started = time.monotonic()
        # Mid-download the tray click still shows the window, with the old projects.
        program.click_tray_icon()
        popup.wait_fields(timeout=3, counter='1 из 1')
        self.assertLess(time.monotonic() - started, 3.5, 'shown before the feed was in')
        popup.close()
        program.wait_window_hidden()
        popup.wait_fields(timeout=10, title=new['title'], counter='1 из 2')
        self.assertEqual(folder.files(), PROGRAM_FILES)

    def test_a_feed_that_cannot_be_read_is_reported_and_polling_goes_on(self):
        standin, folder, program, popup = self.start()
        for mode in ('html', '401'):
            with self.subTest(mode=mode):
                standin.fault(mode)
                self.update_from_menu(standin, program)
                box = wait_until(program.alerts, 10, 'the error report')[0]
                self.assertEqual(box.get_name(), 'Tarvolink-notify')
                texts = ' '.join(program.box_texts(box))
                self.assertRegex(texts, re.compile(r'\d'), 'the report names the line')
                self.assertEqual(folder.files(), PROGRAM_FILES)
                program.answer(box, 'ok')
                wait_until(lambda: not program.alerts(), 5, 'the report to close')
                self.assertTrue(program.running())

        standin.fault('none')
        new = standin.add(category=5, title='Проект после сбоя')[0]
        self.update_from_menu(standin, program)
        popup.wait_fields(title=new['title'], counter='1 из 2')


if __name__ == '__main__':
    main()
