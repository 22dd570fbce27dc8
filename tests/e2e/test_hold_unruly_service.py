#!/usr/bin/python3
"""A notification service that answers late, never, or storms: the program heeds what it says
whenever it speaks, asks it one question at a time, and holds nothing for a question that is
not answered (see held.py). The service is the stand-in of session_standins.py; its answers
are kept back or given when the test says. The program's limits of the service's answers are
shortened with TN_TEST_ANSWER_MS (the first question holds 1 s at most, a question is given up
after 5 s) where a case needs them; the storm runs with the program's own limits and prints
what it cost the program."""

import os
import sys
import time

from desktop import E2ETestCase, Popup, main, process_memory_kib, wait_until
from held import ANNOUNCED_WITHIN, INTERVAL, HeldAnnouncements

ANSWER_MS = 1000


def cpu_seconds(pid):
    """The CPU time process pid used so far, all its threads."""
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


class UnrulyService(HeldAnnouncements, E2ETestCase):
    """The notification service's do-not-disturb, from a service that does not answer as it
    should."""

    session_standins = ['--notifications']

    def setUp(self):
        super().setUp()
        self.service = self.desktop.standins
        self.service.set_answers(-1)
        self.service.set_inhibited(False)

    def start(self, limits=True):
        """The program on a feed with one project, its first poll done; returns the stand-in
        and the program."""
        standin = self.start_standin('--projects', '0')
        standin.add(category=5, title='Первый проект')
        folder = self.make_folder(standin.site, watched=(5,))
        env = ['TN_TEST_POLL_INTERVAL_MS=%d' % (INTERVAL * 1000)]
        if limits:
            env.append('TN_TEST_ANSWER_MS=%d' % ANSWER_MS)
        program = self.start_program(folder, ['env'] + env + [folder.program])
        wait_until(lambda: standin.feed_requests() >= 1, 15, 'the first poll')
        return standin, program

    def announced(self, program, sounds, title):
        """Waits for the pop-up with the project of that title and for the sound that makes
        sounds in all; closes the pop-up."""
        popup = Popup(program, timeout=ANNOUNCED_WITHIN + INTERVAL)
        popup.wait_fields(title=title)
        wait_until(lambda: self.sounds() == sounds, ANNOUNCED_WITHIN, 'the sound')
        popup.close()
        program.wait_window_hidden()

    def test_late_answer_counts(self):
        self.service.set_answers(0)
        standin, program = self.start()
        wait_until(lambda: self.service.questions() == 1, 10, 'the question for Inhibited')
        # No answer within the first question's limit: the first poll's project comes.
        self.announced(program, 1, 'Первый проект')
        # The answer comes late, but before the question is given up: it holds.
        self.service.answer_kept(True)
        second = standin.add(category=5, title='Второй проект')[0]
        self.assert_quiet(program, 2 * INTERVAL + 1, 'held by the late answer', sounds=1)
        # The service's later signals count too.
        self.service.set_inhibited(True)
        self.service.set_inhibited(False)
        self.announced(program, 2, second['title'])
        self.assertEqual(self.service.questions(), 1)

    def test_silent_service_is_heard(self):
        self.service.set_answers(0)
        _, program = self.start()
        # The program asked, so it follows the service's signals, which count though the
        # question is never answered.
        wait_until(lambda: self.service.questions() == 1, 10, 'the question for Inhibited')
        self.service.set_inhibited(True)
        # Well beyond the first question's limit, and the program's own limit of 5 s.
        self.assert_quiet(program, 3 * INTERVAL + 1, 'held by the signal')
        self.service.set_inhibited(False)
        self.announced(program, 1, 'Первый проект')

    def test_storm_holds_nothing(self):
        standin, program = self.start(limits=False)
        self.announced(program, 1, 'Первый проект')
        # The service answers no more and says 2,000 times a second that Inhibited changed.
        self.service.set_answers(0)
        memory = process_memory_kib(program.pid)
        rss, pss = memory['VmRSS'], memory['Pss']
        cpu = cpu_seconds(program.pid)
        began = time.monotonic()
        self.service.storm(2000, 8)
        second = standin.add(category=5, title='Проект во время бури')[0]
        self.announced(program, 2, second['title'])
        wait_until(lambda: not self.service.storming()[0], 30, 'the end of the storm')
        took = time.monotonic() - began
        sent = self.service.storming()[1]
        memory = process_memory_kib(program.pid)
        rss_after, pss_after = memory['VmRSS'], memory['Pss']
        used = cpu_seconds(program.pid) - cpu
        print('storm: %d signals in %.1f s (%.0f a second); the program: VmRSS %d -> %d KiB, '
              'Pss %d -> %d KiB, CPU %.0f %% of one core; %d questions for Inhibited'
              % (sent, took, sent / took, rss, rss_after, pss, pss_after, 100 * used / took,
                 self.service.questions()), file=sys.stderr, flush=True)
        # One question went out during the storm, and it is still out.
        self.assertEqual(self.service.questions(), 1)
        # What the service says with a value counts at once, storm or no storm.
        self.service.set_inhibited(True)
        third = standin.add(category=5, title='Проект после бури')[0]
        self.assert_quiet(program, 2 * INTERVAL + 1, 'held by the signal', sounds=2)
        self.service.set_inhibited(False)
        self.announced(program, 3, third['title'])

    # The cases of held.py with a well-behaved service run in test_hold_do_not_disturb.py.
    test_held_until_it_ends = None


if __name__ == '__main__':
    main()
