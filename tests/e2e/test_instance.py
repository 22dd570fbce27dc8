#!/usr/bin/python3
"""One program per settings file: a second start from the same folder has the running
program show its window and ends at once, also while the first poll still fetches the feed;
a program killed with SIGKILL does not lock out the next start; two folders run side by
side. Prints how long a second start takes from its start to its exit."""

import os
import signal
import statistics
import sys
import time

from desktop import E2ETestCase, Popup, hold, main, wait_until


class OneInstance(E2ETestCase):
    def start_hidden(self, standin, refresh=60):
        """A program whose first poll found nothing for it: only its tray icon shows."""
        folder = self.make_folder(standin.site, watched=(5, 12), refresh=refresh)
        program = self.start_program(folder)
        program.tray_icon()
        wait_until(lambda: standin.feed_requests() >= 1, 15, 'the first poll')
        self.assertIsNone(program.window())
        return folder, program

    def second_start(self, folder):
        """Starts the program of folder again; returns its exit status and its time from the
        start to the exit, in milliseconds."""
        started = time.monotonic()
        second = self.start_program(folder)
        wait_until(lambda: not second.running(), 10, 'the second start to end', interval=0.002)
        took = (time.monotonic() - started) * 1000
        return second.wait_exit(1), took

    def runtime_files(self):
        return sorted(n for n in os.listdir(self.desktop.runtime)
                      if n.startswith('tarvolink-notify-'))

    def autostart_entry(self):
        return os.path.join(self.desktop.home, '.config', 'autostart',
                            'TarvolinkNotify.desktop')

    @staticmethod
    def read(path):
        with open(path, 'rb') as f:
            return f.read()

    def files_as_they_are(self, folder):
        """The settings file and the autostart entry: content and time of the last write."""
        return [(self.read(p), os.stat(p).st_mtime_ns)
                for p in (folder.ini_path, self.autostart_entry())]

    def test_a_second_start_shows_the_running_programs_window(self):
        standin = self.start_standin('--projects', '0')
        standin.add(category=9, title='Логотип для пекарни')
        # With autostart on, a start writes the entry again: only the first one may.
        os.makedirs(os.path.dirname(self.autostart_entry()), exist_ok=True)
        with open(self.autostart_entry(), 'w') as f:
            f.write('[Desktop Entry]\n')
        self.addCleanup(os.remove, self.autostart_entry())
        folder, first = self.start_hidden(standin)
        wait_until(lambda: 'Exec=' in self.read(self.autostart_entry()).decode(), 5,
                   'the autostart entry written again')
        written = self.files_as_they_are(folder)

        status, took = self.second_start(folder)
        self.assertEqual(status, 0)
        # The running program shows its window with the fade-in at its place.
        Popup(first).wait_fields(counter='0 из 0')
        self.assertEqual(first.window_geometry(), (554, 550, 470, 188))

        # Further starts bring the window forward; none makes a window or an icon of its
        # own, polls, or writes anything.
        times = [took]
        for _ in range(6):
            status, took = self.second_start(folder)
            self.assertEqual(status, 0)
            times.append(took)
        self.assertEqual(len(self.desktop.windows(first.pid)), 1)
        hold(lambda: len(self.desktop.tray_icons()) == 1, 1.0, 'one tray icon')
        self.assertEqual(standin.feed_requests(), 1)
        self.assertEqual(self.files_as_they_are(folder), written)
        self.assertEqual(first.alerts(), [])
        print('second start to its exit: median %.0f ms of %d (%s)'
              % (statistics.median(times), len(times), ' '.join('%.0f' % t for t in times)),
              file=sys.stderr)

    def test_a_second_start_while_the_first_poll_fetches_the_feed(self):
        standin = self.start_standin('--projects', '0', '--fault', 'slow', '--slow-ms', '6000')
        standin.add(category=5, title='Вёрстка лендинга')
        folder = self.make_folder(standin.site, watched=(5,), refresh=60)
        first = self.start_program(folder)
        first.tray_icon()
        wait_until(lambda: standin.feed_requests() >= 1, 15, 'the first poll')

        status, took = self.second_start(folder)
        self.assertEqual(status, 0)
        # The window shows at once, empty, and the project follows with the feed.
        popup = Popup(first, timeout=3)
        popup.wait_fields(counter='0 из 0')
        popup.wait_fields(10, title='Вёрстка лендинга', counter='1 из 1')
        print('second start during the first poll to its exit: %.0f ms' % took, file=sys.stderr)

    def test_a_killed_program_does_not_lock_out_the_next_start(self):
        standin = self.start_standin('--projects', '0')
        folder, killed = self.start_hidden(standin)
        files = self.runtime_files()
        self.assertEqual(len(files), 2, 'the socket and the lock')
        killed.process.signal(signal.SIGKILL)
        killed.wait_exit(5)
        wait_until(lambda: not self.desktop.tray_icons(), 5, 'the icon to go')
        self.assertEqual(self.runtime_files(), files, 'left behind')

        program = self.start_program(folder)
        program.tray_icon()
        wait_until(lambda: standin.feed_requests() >= 2, 15, 'the first poll of the new start')
        status, _ = self.second_start(folder)
        self.assertEqual(status, 0)
        program.wait_window()
        hold(lambda: len(self.desktop.tray_icons()) == 1, 1.0, 'one tray icon')

    def test_two_folders_run_side_by_side(self):
        standin = self.start_standin('--projects', '0')
        one, first = self.start_hidden(standin)
        two, second = self.start_hidden(standin)
        wait_until(lambda: len(self.desktop.tray_icons()) == 2, 10, 'two tray icons')
        self.assertEqual(len(self.runtime_files()), 4)

        status, _ = self.second_start(two)
        self.assertEqual(status, 0)
        second.wait_window()
        hold(lambda: first.window() is None and first.running(), 1.0,
             'the other folder\'s program stays in the tray')

    def test_two_starts_agree_without_a_runtime_folder_fit_for_use(self):
        """Where $XDG_RUNTIME_DIR is missing or another user's (as su and sudo -E leave it),
        the claim lies in the cache folder; the runtime folder that the first start's own
        libraries then make does not part the two either."""
        cache = os.path.join(self.desktop.home, '.cache', 'tarvolink-notify')
        cases = [('missing', None), ('made after the first start', 'later')]
        if os.geteuid() == 0:
            cases.append(('another user\'s', 'other'))
        standin = self.start_standin('--projects', '0')
        for name, kind in cases:
            with self.subTest(name):
                # A short path, well within what a socket's path may be.
                runtime = os.path.join(self._root, 'run-%d' % len(name))
                if kind == 'other':
                    os.mkdir(runtime, 0o700)
                    os.chown(runtime, 4242, 4242)
                folder = self.make_folder(standin.site, watched=(5,), refresh=60)
                command = ['env', 'XDG_RUNTIME_DIR=' + runtime, folder.program]

                def claims():
                    return [n for n in os.listdir(cache)] if os.path.isdir(cache) else []
                before = claims()
                first = self.start_program(folder, args=command)
                first.tray_icon()
                wait_until(lambda: len(claims()) == len(before) + 2, 10,
                           'the socket and the lock in the cache folder')
                self.assertEqual(os.stat(cache).st_mode & 0o777, 0o700)
                if kind == 'later':
                    # Qt makes a missing runtime folder itself, as a sound library may.
                    os.makedirs(runtime, 0o700, exist_ok=True)
                    self.assertEqual(os.stat(runtime).st_mode & 0o777, 0o700)
                second = self.start_program(folder, args=command)
                self.assertEqual(second.wait_exit(10), 0)
                first.wait_window()
                first.process.stop()
                self.assertEqual(claims(), before, 'the claim goes with the program')


if __name__ == '__main__':
    main()
