#!/usr/bin/python3
"""The install: `cmake --install` lays out a program folder, a data folder with the
category list and the sound, a menu entry that starts the program there, and its icon; the
program started from the menu entry finds its data, works and keeps its settings in its
folder, which is no system-wide install's: the prefix was given only at the install."""

import filecmp
import os
import subprocess

import gi

from desktop import E2ETestCase, Popup, ProgramFolder, main, wait_until

gi.require_version('GLib', '2.0')
from gi.repository import GLib  # noqa: E402


class Install(E2ETestCase):
    def test_the_installed_program_runs_from_its_menu_entry(self):
        prefix = os.path.join(self._test_root, 'prefix with blank')
        subprocess.run(['cmake', '--install', os.environ['TN_E2E_BUILD'], '--prefix', prefix],
                       check=True, capture_output=True, timeout=60)
        folder_path = os.path.join(prefix, 'lib', 'tarvolink-notify')
        data_path = os.path.join(prefix, 'share', 'tarvolink-notify')
        self.assertEqual(sorted(os.listdir(folder_path)), ['tarvolink-notify'])
        self.assertEqual(sorted(os.listdir(data_path)), ['categories.txt', 'notify.wav'])
        for name in ('categories.txt', 'notify.wav'):
            self.assertTrue(filecmp.cmp(os.path.join(data_path, name),
                                        os.path.join(os.environ['TN_E2E_ASSETS'], name),
                                        shallow=False), name)
        self.assertTrue(os.access(os.path.join(folder_path, 'tarvolink-notify'), os.X_OK))
        self.assertTrue(os.path.isfile(os.path.join(
            prefix, 'share', 'icons', 'hicolor', 'scalable', 'apps', 'tarvolink-notify.svg')))

        entry = GLib.KeyFile()
        entry.load_from_file(os.path.join(prefix, 'share', 'applications',
                                          'example.tarvolink_notify.notifier.desktop'),
                             GLib.KeyFileFlags.NONE)
        group = 'Desktop Entry'
        self.assertEqual(entry.get_string(group, 'Type'), 'Application')
        self.assertEqual(entry.get_string(group, 'Icon'), 'tarvolink-notify')
        ok, command = GLib.shell_parse_argv(entry.get_string(group, 'Exec'))
        self.assertTrue(ok)
        # Outside the folders on every PATH the entry names the program by its full path.
        self.assertEqual(command, [os.path.join(folder_path, 'tarvolink-notify')])
        self.assertEqual(entry.get_string(group, 'TryExec'), command[0])

        standin = self.start_standin('--projects', '3', '--use-categories', '5')
        folder = ProgramFolder(None, standin.site, watched=(5,), path=folder_path)
        program = self.start_program(folder, args=command)
        popup = Popup(program)
        popup.wait_fields(counter='1 из 3')
        # The sound of the data folder plays (a missing one gives only the desktop's beep).
        wait_until(lambda: self.sounds() >= 1, 10, 'the sound')
        popup.close()
        wait_until(lambda: (folder.main_value('Left'), folder.main_value('Top')) ==
                   ('554', '550'), 5, 'the place stored beside the installed program')


if __name__ == '__main__':
    main()
