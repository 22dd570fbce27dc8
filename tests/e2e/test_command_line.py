#!/usr/bin/python3
"""The command line answers on the terminal and starts nothing: --help, --version and a
mistake give their texts and exit statuses with no display at all, write no file and leave
a running program of the same folder asleep."""

import os
import re
import subprocess

from desktop import E2ETestCase, hold, main, wait_until

# The arguments, the exit status and patterns of the standard output and error output.
ROWS = (
    (['--help'], 0, r'^Использование: tarvolink-notify \[--help \| --version\]\n(.*\n)+$', r'^$'),
    (['-h'], 0, r'^Использование: tarvolink-notify \[--help \| --version\]\n(.*\n)+$', r'^$'),
    (['--version'], 0, r'^tarvolink-notify \d+\.\d+\.\d+\n$', r'^$'),
    (['--frobnicate'], 2, r'^$', r'^tarvolink-notify: неизвестный параметр «--frobnicate»\n'),
    (['-style', 'fusion', '--version'], 0, r'^tarvolink-notify \d', r'^$'),
)


def tree(*folders):
    """Every file and folder under the folders, with the time of its last change."""
    found = {}
    for top in folders:
        for folder, names, files in os.walk(top):
            for name in names + files:
                path = os.path.join(folder, name)
                found[path] = os.lstat(path).st_mtime_ns
    return found


class CommandLine(E2ETestCase):
    def answer(self, folder, args, env):
        return subprocess.run([folder.program] + args, env=env, capture_output=True,
                              timeout=10, cwd=self.desktop.home)

    def check_rows(self, folder, env):
        for args, status, output, error in ROWS:
            with self.subTest(args=args):
                result = self.answer(folder, args, env)
                self.assertEqual(result.returncode, status, result.stderr.decode())
                self.assertRegex(result.stdout.decode(), re.compile(output))
                self.assertRegex(result.stderr.decode(), re.compile(error))

    def test_the_answers_start_nothing(self):
        standin = self.start_standin('--projects', '0')
        folder = self.make_folder(standin.site, refresh=60)
        places = (folder.path, self.desktop.home, self.desktop.runtime)
        before = tree(*places)

        # No display: a start would end in Qt's complaint, not in these answers.
        no_display = {k: v for k, v in self.desktop.env.items()
                      if k not in ('DISPLAY', 'WAYLAND_DISPLAY')}
        self.check_rows(folder, no_display)
        self.assertEqual(tree(*places), before)

        # With the program running for the same folder, nothing wakes it.
        program = self.start_program(folder)
        program.tray_icon()
        wait_until(lambda: standin.feed_requests() >= 1, 15, 'the first poll')
        running = tree(*places)
        self.check_rows(folder, self.desktop.env)
        hold(lambda: program.window() is None, 1.0, 'the window to stay hidden')
        self.assertEqual(tree(*places), running)
        self.assertEqual(standin.feed_requests(), 1)
        self.assertTrue(program.running())

    def test_answers_that_cannot_be_written(self):
        """--help and --version into a full disk (/dev/full) or a closed standard output
        end with status 1 and the reason on the error output, as the standard tools do."""
        standin = self.start_standin('--projects', '0')
        folder = self.make_folder(standin.site, refresh=60)
        for args in (['--help'], ['--version']):
            for name, redirect, reason in (('/dev/full', '>/dev/full', 'No space left on device'),
                                           ('closed', '>&-', 'Bad file descriptor')):
                with self.subTest(args=args, output=name):
                    result = subprocess.run(
                        ['/bin/sh', '-c', 'exec "$0" "$@" ' + redirect, folder.program] + args,
                        env=self.desktop.env, capture_output=True, timeout=10,
                        cwd=self.desktop.home)
                    self.assertEqual(result.returncode, 1, result.stderr.decode())
                    self.assertEqual(result.stderr.decode(),
                                     'tarvolink-notify: ошибка записи: %s\n' % reason)
        self.assertEqual(standin.feed_requests(), 0)


if __name__ == '__main__':
    main()
