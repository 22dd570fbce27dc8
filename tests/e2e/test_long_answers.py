#!/usr/bin/python3
"""Answers that would hold the program up: a feed that trickles in a byte at a time ends by
the deadline of the download and the polls go on, with "Обновить данные" working again; a
project whose description is 2 MB without a blank shows at once, and the window answers
the user within a second. The poll interval and the deadline are shortened for these tests
(TN_TEST_POLL_INTERVAL_MS, TN_TEST_DOWNLOAD_DEADLINE_MS)."""

import sys
import time

from desktop import Popup, hold, main, wait_until
from test_polling import PROGRAM_FILES, PollingTestCase

INTERVAL = 8
DEADLINE = 3
# A byte of the trickling feed every half second: its few kilobytes would take half an hour,
# and the wait for data never comes near its five minutes.
TRICKLE_MS = 500


class LongAnswers(PollingTestCase):
    def start_standin(self, *args):
        return super().start_standin(*args, '--trickle-ms', TRICKLE_MS)

    def start_program(self, folder, args=None):
        return super().start_program(folder, args or [
            'env', 'TN_TEST_POLL_INTERVAL_MS=%d' % (INTERVAL * 1000),
            'TN_TEST_DOWNLOAD_DEADLINE_MS=%d' % (DEADLINE * 1000), folder.program])

    def test_a_trickling_feed_ends_by_the_deadline_and_polling_goes_on(self):
        standin, folder, program, popup = self.start()
        standin.fault('trickle')
        count = standin.feed_requests()
        wait_until(lambda: standin.feed_requests() > count, INTERVAL + 5,
                   'a timed poll into the trickle')
        # Each trickling download ends by its deadline and the next poll follows an interval
        # later.
        for poll in (1, 2):
            started = time.monotonic()
            wait_until(lambda: standin.feed_requests() > count + poll, DEADLINE + INTERVAL + 5,
                       'the next timed poll')
            print('timed poll %.1f s after the one before' % (time.monotonic() - started),
                  file=sys.stderr)

        # While a download runs, "Обновить данные" is ignored; once it has ended, the
        # command asks at once, and what the site posted meanwhile arrives.
        asked = time.monotonic()
        count = standin.feed_requests()
        standin.fault('none')
        new = standin.add(category=5, title='Проект после медленного сайта')[0]
        hold(lambda: standin.feed_requests() == count, DEADLINE + 0.5,
             'no request until the deadline and the interval have passed')
        self.update_from_menu(standin, program)
        self.assertLess(time.monotonic() - asked, DEADLINE + INTERVAL,
                        'asked by the command, before the next timed poll')
        popup = Popup(program)
        popup.wait_fields(title=new['title'], counter='1 из 2')
        wait_until(lambda: self.sounds() == 2, 10, 'the sound')
        self.assertEqual(folder.files(), PROGRAM_FILES)

    def test_a_description_of_two_megabytes_without_blanks(self):
        standin, folder, program, popup = self.start()
        new = standin.add(category=5, title='Проект с огромным описанием', text='ж',
                          repeat=2 * 1024 * 1024)[0]
        self.update_from_menu(standin, program)
        popup = Popup(program)
        fields = popup.wait_fields(timeout=10, title=new['title'], counter='1 из 2')
        self.assertEqual(fields['description'], 'ж' * 10000 + '…')

        # The window answers the user at once, also after a poll that brought nothing new.
        for _ in range(2):
            popup.next()
            popup.wait_fields(timeout=1, counter='2 из 2')
            popup.previous()
            popup.wait_fields(timeout=1, counter='1 из 2', title=new['title'])
            count = standin.feed_requests()
            wait_until(lambda: standin.feed_requests() > count, INTERVAL + 5, 'a timed poll')
        self.assertEqual(folder.files(), PROGRAM_FILES)


if __name__ == '__main__':
    main()
