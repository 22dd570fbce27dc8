#!/usr/bin/python3
"""The program asks the exchange politely: an unchanged feed comes back as a short 304 and
changes nothing on the screen, a changed one is read in full after it; a 429 or 503 with
Retry-After holds the timed polls back until then, while "Обновить данные" asks at once.
The poll interval is shortened to a few seconds for these tests (the one-minute timer is in
test_timer.py)."""

import email.utils
import time

from desktop import Popup, hold, main, wait_until
from test_polling import PROGRAM_FILES, PollingTestCase

INTERVAL = 2


class Polite(PollingTestCase):
    def start_program(self, folder, args=None):
        return super().start_program(folder, args or [
            'env', 'TN_TEST_POLL_INTERVAL_MS=%d' % (INTERVAL * 1000), folder.program])

    def answers_after(self, standin, count, timeout, what):
        return wait_until(lambda: (lambda a: a if len(a) > count else None)(
            standin.state()['feedAnswers']), timeout, what)

    def test_an_unchanged_feed_costs_a_304_and_changes_nothing(self):
        standin, folder, program, popup = self.start()
        state = standin.state()
        first = state['feedAnswers'][0]
        self.assertEqual((first['status'], first['ifNoneMatch']), (200, ''))

        # The timed polls ask with the feed's tag and date, and get a 304 without a body.
        answers = self.answers_after(standin, 2, 3 * INTERVAL + 5, 'two more polls')
        for answer in answers[1:]:
            self.assertEqual(answer['status'], 304)
            self.assertEqual(answer['ifNoneMatch'], state['etag'])
            self.assertEqual(answer['ifModifiedSince'], state['lastModified'])
            self.assertLess(answer['bytes'], 1024)
        self.assertGreater(first['bytes'], 1024)
        hold(lambda: program.window() is None and not program.alerts(), 1.5,
             'no window and no message after an unchanged feed')
        self.assertEqual(self.sounds(), 1)
        self.assertEqual(folder.files(), PROGRAM_FILES)

        # A new project: the next poll reads the whole feed again.
        new = standin.add(category=5, title='Проект после 304')[0]
        popup = Popup(program, timeout=3 * INTERVAL + 10)
        popup.wait_fields(title=new['title'], counter='1 из 2')
        wait_until(lambda: self.sounds() == 2, 10, 'the sound of the new project')
        statuses = [a['status'] for a in standin.state()['feedAnswers']]
        self.assertEqual(statuses[-1], 200)
        self.assertEqual(folder.files(), PROGRAM_FILES)

    def test_retry_after_holds_timed_polls_back(self):
        standin, folder, program, popup = self.start()
        pause = 8
        for status, form in (('429', 'seconds'), ('503', 'date')):
            with self.subTest(status=status, form=form):
                count = len(standin.state()['feedAnswers'])
                until = int(time.time()) + pause
                value = str(pause) if form == 'seconds' else email.utils.formatdate(until,
                                                                                     usegmt=True)
                standin.fault(status, **{'retry-after': value})
                answers = self.answers_after(standin, count, INTERVAL + 5, 'the answer ' + status)
                # The pause counts from the answer; the date's from now on, at the latest.
                earliest = pause if form == 'seconds' else until - time.time()
                asked_to_wait = answers[count]
                self.assertEqual(asked_to_wait['status'], int(status))
                standin.fault('none')
                new = standin.add(category=5, title='Проект после паузы ' + status)[0]

                # Held back: the ticks of the timer in the pause ask nothing ...
                hold(lambda: standin.feed_requests() == count + 1, INTERVAL + 1,
                     'no timed poll in the pause')
                # ... but the user's own update asks at once.
                self.update_from_menu(standin, program)
                popup.wait_fields(title=new['title'])
                popup.close()
                program.wait_window_hidden()

                # The first timed poll after the pause: at the first tick of the timer after it
                # (or sooner, at the random moment drawn for the poll held back).
                answers = self.answers_after(standin, count + 2, pause + INTERVAL + 5,
                                             'the timed poll after the pause')
                waited = (answers[count + 2]['ms'] - asked_to_wait['ms']) / 1000
                self.assertGreaterEqual(waited, earliest - 0.2)
                self.assertLessEqual(waited, pause + INTERVAL + 1.5)
                self.assertEqual(answers[count + 2]['status'], 304)
        self.assertFalse(program.alerts())
        self.assertEqual(folder.files(), PROGRAM_FILES)

if __name__ == '__main__':
    main()
