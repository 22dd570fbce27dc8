#!/usr/bin/python3
"""The program's own poll timer: a minute after each poll it polls again; a poll whose
download fails changes nothing and the polls go on; the next one brings what was posted
meanwhile."""

from desktop import Popup, hold, main, wait_until
from test_polling import PROGRAM_FILES, PollingTestCase


class Timer(PollingTestCase):
    def test_polls_every_minute_through_a_failed_download(self):
        standin, folder, program, popup = self.start()
        standin.fault('500')
        new = standin.add(category=5, title='Проект из следующего опроса')[0]

        wait_until(lambda: standin.feed_requests() >= 2, 80, 'the next timed poll')
        hold(lambda: program.window() is None and not program.alerts(), 1.5,
             'no window and no message after a failed download')
        self.assertEqual(self.sounds(), 1)
        self.assertEqual(folder.files(), PROGRAM_FILES)

        standin.fault('none')
        wait_until(lambda: standin.feed_requests() >= 3, 80, 'the poll after the failed one')
        popup = Popup(program)
        popup.wait_fields(timeout=10, title=new['title'], counter='1 из 2')
        wait_until(lambda: self.sounds() == 2, 10, 'the sound of the new project')
        self.assertEqual(folder.files(), PROGRAM_FILES)

        # One interval of one minute from the end of one poll to the start of the next.
        times = [int(line.split()[0]) / 1000 for line in standin.log()
                 if line.split()[2] == '/rss/projects.rss']
        self.assertEqual(len(times), 3)
        self.assertAlmostEqual(times[1] - times[0], 60, delta=5)
        self.assertAlmostEqual(times[2] - times[1], 60, delta=5)


if __name__ == '__main__':
    main()
