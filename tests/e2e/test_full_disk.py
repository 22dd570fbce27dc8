#!/usr/bin/python3
"""A full disk loses nothing: with the program folder on a small tmpfs that runs out of
space, a settings write that fails is reported once and leaves the settings file byte for
byte as it was, an update whose feed cannot be stored is a quiet failed download that
leaves no "~.dat", and once there is space again the place is stored and the feed read.

The tmpfs lives in a mount namespace of the program's own (this takes root, as CI runs);
the test reaches the program's view of the folder through /proc/<pid>/root."""

import errno
import os

from desktop import E2ETestCase, Popup, hold, main, wait_until

# Big enough for the program file (its size depends on the build: debugging information,
# sanitizers) and its companions, small enough to fill at once.
DISK_SIZE = '%dk' % (os.path.getsize(os.environ['TN_E2E_PROGRAM']) // 1024 + 8192)

# Mounts a tmpfs, copies the program folder ($1) onto it, puts it in the folder's place
# and, when $2 is "full", fills it before the program starts from there.
START_ON_TMPFS = '''set -e
mount -t tmpfs -o size=%s tmpfs "$1.disk"
cp -a "$1"/. "$1.disk"/
mount --bind "$1.disk" "$1"
if [ "$2" = full ]; then dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null || true; fi
exec "$1/tarvolink-notify"
''' % DISK_SIZE


class FullDisk(E2ETestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest('a tmpfs in a mount namespace of the program\'s own needs root')
        super().setUp()

    def start(self, full):
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,))
        with open(folder.ini_path, 'rb') as f:
            settings = f.read()
        os.mkdir(folder.path + '.disk')
        program = self.start_program(folder, args=[
            'unshare', '-m', '--propagation', 'private', 'sh', '-c', START_ON_TMPFS, 'sh',
            folder.path, 'full' if full else 'space'])
        return standin, folder, settings, program

    def inside(self, program, path):
        """path as the program sees it, on its tmpfs."""
        return '/proc/%d/root%s' % (program.pid, path)

    def settings_bytes(self, program, folder):
        with open(self.inside(program, folder.ini_path), 'rb') as f:
            return f.read()

    def temp_file_exists(self, program, folder):
        return os.path.exists(self.inside(program, os.path.join(folder.path, '~.dat')))

    def fill(self, program, folder):
        block = b'\0' * 65536
        with open(self.inside(program, os.path.join(folder.path, 'filler')), 'wb',
                  buffering=0) as f:
            try:
                while True:
                    f.write(block)
            except OSError as error:
                self.assertEqual(error.errno, errno.ENOSPC)
        # What a partial block left free goes too.
        with open(self.inside(program, os.path.join(folder.path, 'filler2')), 'wb',
                  buffering=0) as f:
            try:
                while True:
                    f.write(b'\0' * 512)
            except OSError as error:
                self.assertEqual(error.errno, errno.ENOSPC)

    def free(self, program, folder):
        for name in ('filler', 'filler2'):
            path = self.inside(program, os.path.join(folder.path, name))
            if os.path.exists(path):
                os.remove(path)

    def update_from_menu(self, standin, program):
        before = standin.feed_requests()
        program.choose_from_tray_menu('Обновить данные')
        wait_until(lambda: standin.feed_requests() > before, 10, 'the update\'s request')

    def test_a_start_on_a_full_disk_runs_on(self):
        standin, folder, settings, program = self.start(full=True)
        program.tray_icon()
        wait_until(lambda: standin.feed_requests() == 1, 15, 'the first poll')
        hold(lambda: program.running() and not program.alerts() and program.window() is None,
             2.0, 'the program runs on quietly after a feed it could not store')
        self.assertFalse(self.temp_file_exists(program, folder))
        self.assertEqual(self.settings_bytes(program, folder), settings)

        self.free(program, folder)
        self.update_from_menu(standin, program)
        Popup(program).wait_fields(counter='1 из 2')

    def test_a_disk_that_fills_up_while_the_program_runs(self):
        standin, folder, settings, program = self.start(full=False)
        popup = Popup(program)
        popup.wait_fields(counter='1 из 2')
        self.fill(program, folder)

        # Hiding stores the place: the write fails, is reported once, and the file stays.
        popup.close()
        program.wait_window_hidden()
        box = wait_until(program.alerts, 10, 'the error report')[0]
        texts = ' '.join(program.box_texts(box))
        self.assertIn('Не удалось записать файл настроек', texts)
        self.assertIn('tarvolink-notify.INI', texts)
        program.answer(box, 'ok')
        wait_until(lambda: not program.alerts(), 5, 'the report to close')
        hold(lambda: not program.alerts(), 1.5, 'one report only')
        self.assertEqual(self.settings_bytes(program, folder), settings)

        # An update whose feed cannot be stored is a failed download like any other.
        new = standin.add(category=5, title='Проект после полного диска')[0]
        self.update_from_menu(standin, program)
        hold(lambda: program.window() is None and not program.alerts(), 1.5,
             'no window and no message after a feed that could not be stored')
        self.assertFalse(self.temp_file_exists(program, folder))
        self.assertEqual(self.settings_bytes(program, folder), settings)

        # With space again the place is stored and the feed read.
        self.free(program, folder)
        program.click_tray_icon()
        popup = Popup(program)
        popup.wait_fields(counter='1 из 2')
        popup.close()
        program.wait_window_hidden()
        wait_until(lambda: b'Left=554' in self.settings_bytes(program, folder) and
                   b'Top=550' in self.settings_bytes(program, folder), 5,
                   'the place in the settings file')
        self.assertTrue(self.settings_bytes(program, folder).startswith(settings))
        self.update_from_menu(standin, program)
        Popup(program).wait_fields(title=new['title'], counter='1 из 3')
        self.assertFalse(program.alerts())


if __name__ == '__main__':
    main()
