"""What the end-to-end tests of the held announcements share: the program holds them while
the user is not to be disturbed. Meanwhile the polls go on and the projects join the list,
without a sound or the pop-up; once the hold ends, one sound and the pop-up come for all of
them. Each kind of hold has its test file (test_hold_*.py) with a desktop of its kind; the
poll interval is shortened to a few seconds. The time from the end of the hold to the pop-up
and to the sound is printed in the test's log."""

import sys
import time

from desktop import Popup, hold, wait_until

INTERVAL = 2
# How soon the announcement follows the end of the hold.
ANNOUNCED_WITHIN = 5


class HeldAnnouncements:
    """The tests every kind of hold runs. A class of a kind says how the hold begins (before
    the program starts) and how it ends."""

    def begin_hold(self):
        raise NotImplementedError

    def end_hold(self):
        raise NotImplementedError

    def start_held(self):
        """Starts the program during the hold, on a feed with one project of category 5;
        returns the stand-in, the program folder, the program and that project once the
        first poll has read it."""
        self.begin_hold()
        standin = self.start_standin('--projects', '0')
        first = standin.add(category=5, title='Проект во время тишины')[0]
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder, [
            'env', 'TN_TEST_POLL_INTERVAL_MS=%d' % (INTERVAL * 1000), folder.program])
        self.program = program
        wait_until(lambda: standin.feed_requests() >= 1, 15, 'the first poll')
        return standin, folder, program, first

    def assert_quiet(self, program, duration, what, sounds=0):
        """No pop-up for duration seconds, and no sound beyond the sounds played before."""
        hold(lambda: program.window() is None and self.sounds() == sounds, duration, what)

    def check_held_until_it_ends(self, end_hold):
        standin, _, program, _ = self.start_held()
        # The polls go on, and what they find joins the list.
        second = standin.add(category=5, title='Ещё один проект во время тишины')[0]
        polls = standin.feed_requests()
        self.assert_quiet(program, 2 * INTERVAL + 1, 'no pop-up and no sound while held')
        self.assertGreaterEqual(standin.feed_requests(), polls + 2)

        off = time.monotonic()
        end_hold()
        wait_until(program.window, ANNOUNCED_WITHIN, 'the pop-up once the hold ended',
                   interval=0.01)
        shown = time.monotonic()
        wait_until(lambda: self.sounds() == 1, ANNOUNCED_WITHIN, 'the sound once the hold ended',
                   interval=0.01)
        print('%s.%s: from the end of the hold to the pop-up %.0f ms, to the sound %.0f ms'
              % (type(self).__name__, self._testMethodName, (shown - off) * 1000,
                 (time.monotonic() - off) * 1000), file=sys.stderr, flush=True)
        popup = Popup(program, timeout=ANNOUNCED_WITHIN)
        popup.wait_fields(title=second['title'], counter='1 из 2')
        hold(lambda: self.sounds() == 1 and program.window(), 1.5,
             'one sound for both projects, and the pop-up stays')

    def test_held_until_it_ends(self):
        self.check_held_until_it_ends(self.end_hold)
