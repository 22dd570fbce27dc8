#!/usr/bin/python3
"""The Debian package: `cpack -G DEB` makes a package of the program folder under /usr/lib,
a link in /usr/bin, the menu entry, the icon and Debian's documentation files, which lintian
passes. Unpacked and started through its link with the program folder mounted read-only, as
a system-wide install is for its users, the program reads the folder's category list and
the distributor's settings beside it, and keeps everything it writes in the user's folders
without a box."""

import gzip
import os
import re
import subprocess

import gi

gi.require_version('Atspi', '2.0')
gi.require_version('GLib', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402

import a11y  # noqa: E402
import desktop  # noqa: E402
from desktop import (E2ETestCase, Popup, ProgramFolder, accessibility, main, read_ini,  # noqa: E402
                     wait_until)

# Making the package and running lintian come on top of the desktop's own time.
desktop.TEST_TIME_LIMIT = 280

PROGRAM_FOLDER = 'usr/lib/tarvolink-notify'
FILES = {
    'usr/bin/tarvolink-notify': '../lib/tarvolink-notify/tarvolink-notify',
    PROGRAM_FOLDER + '/tarvolink-notify': None,
    PROGRAM_FOLDER + '/categories.txt': None,
    PROGRAM_FOLDER + '/notify.wav': None,
    'usr/share/applications/tarvolink-notify.desktop': None,
    'usr/share/icons/hicolor/scalable/apps/tarvolink-notify.svg': None,
    'usr/share/doc/tarvolink-notify/copyright': None,
    'usr/share/doc/tarvolink-notify/changelog.gz': None,
    'usr/share/man/man1/tarvolink-notify.1.gz': None,
}
# Run-time needs the program does not link: Qt's Russian texts, the faces it names, the
# opener of web pages; and what it links, from dpkg-shlibdeps.
DEPENDS = ('qt6-translations-l10n', 'fonts-dejavu-core', 'xdg-utils', 'libqt6gui6',
           'libqt6widgets6', 'libqt6network6', 'libqt6multimedia6', 'libc6')

# Mounts the folder $0 read-only over itself in a mount namespace of the program's own, so
# that not even root may write it, and starts the program there.
READ_ONLY = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'


def checked(control):
    return control.get_state_set().contains(Atspi.StateType.CHECKED)


class Package(E2ETestCase):
    def make_package(self):
        out = os.path.join(self._test_root, 'package')
        build = os.environ['TN_E2E_BUILD']
        result = subprocess.run(['cpack', '-G', 'DEB', '--config',
                                 os.path.join(build, 'CPackConfig.cmake'), '-B', out],
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout.decode() + result.stderr.decode())
        debs = [name for name in os.listdir(out) if name.endswith('.deb')]
        self.assertEqual(len(debs), 1, debs)
        self.assertRegex(debs[0], r'^tarvolink-notify_\d+\.\d+\.\d+_[a-z0-9]+\.deb$')
        return os.path.join(out, debs[0])

    def check_contents(self, deb):
        listing = subprocess.run(['dpkg-deb', '-c', deb], check=True, capture_output=True,
                                 timeout=30).stdout.decode()
        entries = {}
        for line in listing.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, 'root/root', line)
            target = None
            if mode.startswith('l'):
                path, target = path.split(' -> ')
            if not mode.startswith('d'):
                entries[path[2:] if path.startswith('./') else path] = (mode, target)
        self.assertEqual({path: target for path, (_, target) in entries.items()}, FILES)
        self.assertEqual(entries[PROGRAM_FOLDER + '/tarvolink-notify'][0], '-rwxr-xr-x')

        depends = subprocess.run(['dpkg-deb', '-f', deb, 'Depends'], check=True,
                                 capture_output=True, timeout=30).stdout.decode()
        names = {re.split(r'[ (]', item.strip())[0] for item in depends.split(',')}
        for name in DEPENDS:
            self.assertIn(name, names, depends)

    def check_lintian(self, deb):
        result = subprocess.run(['lintian', '--fail-on', 'error,warning', deb],
                                capture_output=True, timeout=150)
        output = result.stdout.decode('utf-8', 'replace')
        self.assertEqual([line for line in output.splitlines() if re.match(r'^[EW]: ', line)],
                         [], output)
        self.assertEqual(result.returncode, 0, output + result.stderr.decode('utf-8', 'replace'))

    def check_unpacked(self, root):
        entry_path = os.path.join(root, 'usr/share/applications/tarvolink-notify.desktop')
        result = subprocess.run(['desktop-file-validate', entry_path], capture_output=True,
                                timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        entry = GLib.KeyFile()
        entry.load_from_file(entry_path, GLib.KeyFileFlags.NONE)
        ok, command = GLib.shell_parse_argv(entry.get_string('Desktop Entry', 'Exec'))
        self.assertTrue(ok)
        self.assertEqual(command, ['/' + PROGRAM_FOLDER + '/tarvolink-notify'])
        with gzip.open(os.path.join(root, 'usr/share/doc/tarvolink-notify/changelog.gz')) as f:
            self.assertTrue(f.readline().startswith(b'tarvolink-notify ('))

    def test_package_installs_a_program_that_keeps_its_settings_with_the_user(self):
        if os.geteuid() != 0:
            self.skipTest('a read-only bind mount needs root')
        deb = self.make_package()
        self.check_contents(deb)
        root = os.path.join(self._test_root, 'root')
        subprocess.run(['dpkg-deb', '-x', deb, root], check=True, timeout=30)
        self.check_unpacked(root)

        # The distributor's settings beside the program point it at the stand-in.
        standin = self.start_standin('--projects', '3', '--use-categories', '5')
        folder_path = os.path.join(root, PROGRAM_FOLDER)
        folder = ProgramFolder(None, standin.site, watched=(5,), refresh=7, path=folder_path)
        with open(folder.ini_path, 'rb') as f:
            defaults = f.read()
        beside = folder.files()
        link = os.path.join(root, 'usr/bin/tarvolink-notify')
        program = self.start_program(folder, args=['unshare', '--mount', '--propagation',
                                                   'private', 'sh', '-c', READ_ONLY,
                                                   folder_path, link])
        popup = Popup(program)
        # Started through the link, the program found its folder's category list.
        self.assertEqual(os.readlink('/proc/%d/exe' % program.pid),
                         os.path.join(folder_path, 'tarvolink-notify'))
        self.assertIn(('ro', folder_path), mounts(program.pid))
        popup.wait_fields(counter='1 из 3')
        user_folder = os.path.join(self.desktop.home, '.config', 'tarvolink-notify')
        user_ini = os.path.join(user_folder, 'tarvolink-notify.INI')
        self.assertFalse(os.path.exists(user_ini))

        # The hidden pop-up's place goes to the user's file, which starts as a copy of the
        # distributor's settings.
        popup.close()
        program.wait_window_hidden()
        stored = wait_until(lambda: read_ini(user_ini).get('main', {}).get('top') and
                            read_ini(user_ini), 5, 'the place in the user\'s settings')
        self.assertEqual((stored['main']['left'], stored['main']['top']), ('554', '550'))
        self.assertEqual(stored['main']['site'], standin.site)
        self.assertEqual(stored['options']['refresh'], '7')

        # So does a change in the options dialog; the autostart entry names the program.
        self.change_options(program)
        options = wait_until(lambda: read_ini(user_ini).get('main', {}).get('stayontop') == '1'
                             and read_ini(user_ini), 5, 'the options in the user\'s settings')
        self.assertEqual(options['options']['category_id_5'], '1')
        autostart = os.path.join(self.desktop.home, '.config', 'autostart',
                                 'TarvolinkNotify.desktop')
        wait_until(lambda: os.path.exists(autostart), 5, 'the autostart entry')
        entry = GLib.KeyFile()
        entry.load_from_file(autostart, GLib.KeyFileFlags.NONE)
        self.assertEqual(GLib.shell_parse_argv(entry.get_string('Desktop Entry', 'Exec'))[1],
                         [os.path.join(folder_path, 'tarvolink-notify')])

        self.assertEqual(program.alerts(), [])
        self.assertTrue(program.running())
        self.assertEqual(folder.files(), beside)
        with open(folder.ini_path, 'rb') as f:
            self.assertEqual(f.read(), defaults)
        # The temporary feed file lived in the user's runtime folder, and is gone.
        self.assertEqual(os.listdir(os.path.join(self.desktop.runtime, 'tarvolink-notify')), [])
        self.assertEqual(sorted(os.listdir(user_folder)), ['tarvolink-notify.INI'])

        self.check_lintian(deb)

    def change_options(self, program):
        program.choose_from_tray_menu('Настройки')
        dialog = accessibility().window(program.pid, name='Настройки')
        for name in ('Поверх других окон', 'Запускать со стартом Windows'):
            box = a11y.find(dialog, 'check box', name=name)
            self.desktop.click_center(a11y.extents(box))
            wait_until(lambda: checked(box), 5, name)
        self.desktop.key('Escape')


def mounts(pid):
    """The mount points the process sees, each with "ro" or "rw"."""
    found = []
    with open('/proc/%d/mountinfo' % pid) as f:
        for line in f:
            fields = line.split()
            point = fields[4].replace('\\040', ' ')
            found.append((fields[5].split(',')[0], point))
    return found


if __name__ == '__main__':
    main()
