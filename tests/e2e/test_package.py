#!/usr/bin/python3
"""The Debian package as tools/package.sh makes it: the program folder under /usr/lib, a link
in /usr/bin, the menu entry, the description for software centres, the icon, Debian's
documentation files; lintian passes it without a warning or a hardening tag, hardening-check
its program, appstreamcli its description and desktop-file-validate its menu entry; the
program needs only its libraries and recommends the rest.

Unpacked over /usr in a mount namespace of its own, where root may write the program folder,
and started as root by its menu entry's command, the program keeps everything it writes in
root's own folders, takes the administrator's defaults from $XDG_CONFIG_DIRS and writes
nothing beside itself. Unpacked elsewhere and mounted read-only, the same program is a
read-only copy: it reads the distributor's settings beside itself and keeps the user's in
the user's folders."""

import gzip
import math
import os
import re
import shutil
import subprocess

import gi

gi.require_version('Atspi', '2.0')
gi.require_version('GLib', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402

import a11y  # noqa: E402
import desktop  # noqa: E402
from desktop import (E2ETestCase, Popup, ProgramFolder, accessibility, main, read_ini,  # noqa: E402
                     wait_until)

# Building the package comes on top of the desktop's own time.
desktop.TEST_TIME_LIMIT = 280

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = 'example.tarvolink_notify.notifier'
PROGRAM_FOLDER = 'usr/lib/tarvolink-notify'
PROGRAM = PROGRAM_FOLDER + '/tarvolink-notify'
DESKTOP_ENTRY = 'usr/share/applications/%s.desktop' % APP_ID
METAINFO = 'usr/share/metainfo/%s.metainfo.xml' % APP_ID
FILES = {
    'usr/bin/tarvolink-notify': '../lib/tarvolink-notify/tarvolink-notify',
    PROGRAM: None,
    PROGRAM_FOLDER + '/categories.txt': None,
    PROGRAM_FOLDER + '/notify.wav': None,
    DESKTOP_ENTRY: None,
    METAINFO: None,
    'usr/share/icons/hicolor/scalable/apps/tarvolink-notify.svg': None,
    'usr/share/doc/tarvolink-notify/copyright': None,
    'usr/share/doc/tarvolink-notify/changelog.gz': None,
    'usr/share/man/man1/tarvolink-notify.1.gz': None,
    'usr/share/lintian/overrides/tarvolink-notify': None,
}
# Some of the libraries the program links, as dpkg-shlibdeps names them: Depends holds
# libraries alone, all the program needs to start.
DEPENDS = {'libc6', 'libqt6core6', 'libqt6gui6', 'libqt6widgets6', 'libqt6network6',
           'libqt6dbus6', 'libqt6multimedia6'}
# What it works better with: Qt's Russian texts, a sound server, the opener of web pages,
# the faces it names, Qt's Wayland platform.
RECOMMENDS = ['qt6-translations-l10n', 'pipewire-pulse | pulseaudio', 'xdg-utils',
              'fonts-dejavu-core', 'qt6-wayland']
HARDENED = ('Position Independent Executable: yes', 'Stack protected: yes',
            'Fortify Source functions: yes', 'Read-only relocations: yes',
            'Immediate binding: yes')

# Lays the unpacked tree $0 over /usr in the program's own mount namespace (work folder $1):
# the program folder is then /usr/lib/tarvolink-notify, which root may write, and whatever
# is written under /usr lands in $0.
OVER_USR = ('mount -t overlay overlay -o "lowerdir=/usr,upperdir=$0,workdir=$1" /usr'
            ' && shift && exec "$@"')
# Mounts the folder $0 read-only over itself, so that not even root may write it.
READ_ONLY = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"'


def checked(control):
    return control.get_state_set().contains(Atspi.StateType.CHECKED)


def run(args, **options):
    return subprocess.run(args, capture_output=True, **dict({'timeout': 60}, **options))


def project_version():
    with open(os.path.join(SOURCE, 'CMakeLists.txt')) as f:
        return re.search(r'project\(tarvolink-notify VERSION ([0-9.]+)', f.read()).group(1)


def field(deb, name):
    return run(['dpkg-deb', '-f', deb, name], check=True).stdout.decode().strip()


def tree(top):
    """Every file, folder and link under top, with its size and the time of its last change."""
    found = {}
    for folder, names, files in os.walk(top):
        for name in names + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            found[os.path.relpath(path, top)] = (info.st_size, info.st_mtime_ns)
    return found


class Package(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The package's build shares the machine with the other tests.
        env = dict(os.environ, TN_PACKAGE_BUILD_DIR=os.path.join(cls._root, 'package-build'))
        env.setdefault('CMAKE_BUILD_PARALLEL_LEVEL', '4')
        out = os.path.join(cls._root, 'package')
        result = subprocess.run([os.path.join(SOURCE, 'tools', 'package.sh'), out], env=env,
                                capture_output=True, timeout=220)
        assert result.returncode == 0, result.stdout.decode() + result.stderr.decode()
        debs = os.listdir(out)
        assert len(debs) == 1, debs
        cls.deb = os.path.join(out, debs[0])

    def unpack(self):
        """The package unpacked in a folder of the test's, with the user's folders of former
        tests cleared away."""
        for folder in ('tarvolink-notify', 'autostart'):
            shutil.rmtree(os.path.join(self.desktop.home, '.config', folder), ignore_errors=True)
        root = os.path.join(self._test_root, 'root')
        run(['dpkg-deb', '-x', self.deb, root], check=True)
        return root

    def settings_go_to_the_user(self, program, popup, site):
        """With the pop-up showing the stand-in's three projects, hides it and turns options on:
        the place and the options go to the user's own settings file, which starts on the
        first save as a copy of the defaults (Site, Refresh 7, category 5 watched). Returns
        the user's settings folder and the settings."""
        popup.wait_fields(counter='1 из 3')
        user_folder = os.path.join(self.desktop.home, '.config', 'tarvolink-notify')
        user_ini = os.path.join(user_folder, 'tarvolink-notify.INI')
        self.assertFalse(os.path.exists(user_ini))

        popup.close()
        program.wait_window_hidden()
        stored = wait_until(lambda: read_ini(user_ini).get('main', {}).get('top') and
                            read_ini(user_ini), 5, 'the place in the user\'s settings')
        self.assertEqual((stored['main']['left'], stored['main']['top']), ('554', '550'))
        self.assertEqual(stored['main']['site'], site)
        self.assertEqual(stored['options']['refresh'], '7')

        change_options(self.desktop, program)
        options = wait_until(lambda: read_ini(user_ini).get('main', {}).get('stayontop') == '1'
                             and read_ini(user_ini), 5, 'the options in the user\'s settings')
        self.assertEqual(options['options']['category_id_5'], '1')
        self.assertEqual(program.alerts(), [])
        self.assertTrue(program.running())
        return user_folder, options

    def test_the_package_passes_debians_checks(self):
        version = project_version()
        self.assertEqual(os.path.basename(self.deb),
                         'tarvolink-notify_%s_%s.deb' % (version, field(self.deb, 'Architecture')))
        self.assertEqual(field(self.deb, 'Version'), version)

        listing = run(['dpkg-deb', '-c', self.deb], check=True).stdout.decode()
        entries = {}
        kib = 0
        for line in listing.splitlines():
            mode, owner, size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, 'root/root', line)
            target = None
            if mode.startswith('l'):
                path, target = path.split(' -> ')
            # As dpkg-gencontrol counts: each file in KiB rounded up, each folder and link one.
            kib += math.ceil(int(size) / 1024) if mode.startswith('-') else 1
            if not mode.startswith('d'):
                entries[path[2:] if path.startswith('./') else path] = (mode, target)
        self.assertEqual({path: target for path, (_, target) in entries.items()}, FILES)
        self.assertEqual(entries[PROGRAM][0], '-rwxr-xr-x')
        self.assertEqual(field(self.deb, 'Installed-Size'), str(kib))

        depends = {re.split(r'[ (]', item.strip())[0]
                   for item in field(self.deb, 'Depends').split(',')}
        self.assertLessEqual(DEPENDS, depends)
        self.assertEqual({name for name in depends if not re.match(r'(lib|zlib1g$)', name)},
                         set())
        self.assertEqual([item.strip() for item in field(self.deb, 'Recommends').split(',')],
                         RECOMMENDS)
        self.assertEqual(field(self.deb, 'Maintainer'),
                         'The Tarvolink notifier developers '
                         '<developers@tarvolink-notify.example>')

        result = run(['lintian', '--display-info', '--pedantic', self.deb], timeout=150)
        output = result.stdout.decode('utf-8', 'replace')
        self.assertEqual([line for line in output.splitlines()
                          if re.match(r'^[EW]: ', line) or 'hardening' in line], [], output)
        self.assertEqual(result.returncode, 0, output + result.stderr.decode('utf-8', 'replace'))

        root = self.unpack()
        # Debian 12's own start files carry no control-flow marks, so no program of it can
        # have them; everything else must be there.
        result = run(['hardening-check', '--nocfprotection', os.path.join(root, PROGRAM)])
        report = result.stdout.decode()
        self.assertEqual(result.returncode, 0, report)
        for line in HARDENED:
            self.assertIn(' %s' % line, report)

        result = run(['appstreamcli', 'validate', '--no-net', os.path.join(root, METAINFO)])
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        with open(os.path.join(root, METAINFO), encoding='utf-8') as f:
            metainfo = f.read()
        self.assertIn('<id>%s</id>' % APP_ID, metainfo)
        self.assertIn('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID, metainfo)
        # The newest release is the package's, which the program names too.
        self.assertRegex(metainfo, r'<releases>\s*<release version="%s" date="\d{4}-\d\d-\d\d"/>'
                         % re.escape(version))
        self.assertEqual(run([os.path.join(root, PROGRAM), '--version']).stdout.decode(),
                         'tarvolink-notify %s\n' % version)

        entry_path = os.path.join(root, DESKTOP_ENTRY)
        result = run(['desktop-file-validate', entry_path])
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        entry = GLib.KeyFile()
        entry.load_from_file(entry_path, GLib.KeyFileFlags.NONE)
        self.assertEqual(entry.get_string('Desktop Entry', 'Exec'), 'tarvolink-notify')
        self.assertEqual(entry.get_string('Desktop Entry', 'TryExec'), 'tarvolink-notify')

        with open(os.path.join(root, 'usr/share/doc/tarvolink-notify/copyright')) as f:
            copyright_file = f.read()
        self.assertTrue(copyright_file.startswith(
            'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'))
        self.assertIn('\nCopyright: 2026 The Tarvolink notifier developers\nLicense: Expat\n',
                      copyright_file)
        with gzip.open(os.path.join(root, 'usr/share/doc/tarvolink-notify/changelog.gz')) as f:
            self.assertEqual(f.readline().decode(),
                             'tarvolink-notify (%s) stable; urgency=medium\n' % version)

    def test_root_runs_the_system_install_and_nothing_lands_beside_it(self):
        if os.geteuid() != 0:
            self.skipTest('mounting over /usr needs root')
        root = self.unpack()
        usr = os.path.join(root, 'usr')
        work = os.path.join(self._test_root, 'overlay-work')
        os.mkdir(work)
        standin = self.start_standin('--projects', '3', '--use-categories', '5')
        # The administrator's defaults, in the second folder of $XDG_CONFIG_DIRS; settings
        # beside the program (root's of an older version, say) are no defaults.
        config_dirs = [os.path.join(self._test_root, name) for name in ('site', 'xdg')]
        os.makedirs(os.path.join(config_dirs[1], 'tarvolink-notify'))
        admin = ProgramFolder(None, standin.site, watched=(5,), refresh=7,
                              path=os.path.join(config_dirs[1], 'tarvolink-notify'))
        with open(admin.ini_path, 'rb') as f:
            defaults = f.read()
        ProgramFolder(None, 'http://127.0.0.1:9', watched=(12,), refresh=30,
                      path=os.path.join(root, PROGRAM_FOLDER))
        before = tree(usr)

        # Started by the menu entry's command, as root.
        program = self.start_program(admin, args=[
            'env', 'XDG_CONFIG_DIRS=' + ':'.join(config_dirs),
            'unshare', '--mount', '--propagation', 'private', 'sh', '-c', OVER_USR, usr, work,
            'tarvolink-notify'])
        popup = Popup(program)
        folder_seen = '/proc/%d/root/%s' % (program.pid, PROGRAM_FOLDER)
        self.assertEqual(os.readlink('/proc/%d/exe' % program.pid), '/' + PROGRAM)
        self.assertTrue(os.access(folder_seen, os.W_OK))
        # Root's own file gets the administrator's defaults, not those beside the program.
        user_folder, options = self.settings_go_to_the_user(program, popup, standin.site)
        self.assertEqual(options['options']['category_id_12'], '0')
        self.assertEqual(autostart_program(self.desktop), ['/' + PROGRAM] * 2)

        self.assertTrue(os.access(folder_seen, os.W_OK))
        self.assertEqual(tree(usr), before)
        with open(admin.ini_path, 'rb') as f:
            self.assertEqual(f.read(), defaults)
        self.assertEqual(os.listdir(os.path.join(self.desktop.runtime, 'tarvolink-notify')), [])
        self.assertEqual(sorted(os.listdir(user_folder)), ['tarvolink-notify.INI'])

    def test_a_read_only_copy_keeps_its_settings_with_the_user(self):
        if os.geteuid() != 0:
            self.skipTest('a read-only bind mount needs root')
        root = self.unpack()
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
        # The user's file gets the distributor's settings.
        user_folder, _ = self.settings_go_to_the_user(program, popup, standin.site)
        self.assertEqual(autostart_program(self.desktop),
                         [os.path.join(folder_path, 'tarvolink-notify')] * 2)

        self.assertEqual(folder.files(), beside)
        with open(folder.ini_path, 'rb') as f:
            self.assertEqual(f.read(), defaults)
        self.assertEqual(os.listdir(os.path.join(self.desktop.runtime, 'tarvolink-notify')), [])
        self.assertEqual(sorted(os.listdir(user_folder)), ['tarvolink-notify.INI'])


def change_options(desktop_, program):
    """Turns on stay-on-top and autostart in the options dialog and closes it."""
    program.choose_from_tray_menu('Настройки')
    dialog = accessibility().window(program.pid, name='Настройки')
    for name in ('Поверх других окон', 'Запускать со стартом Windows'):
        box = a11y.find(dialog, 'check box', name=name)
        desktop_.click_center(a11y.extents(box))
        wait_until(lambda: checked(box), 5, name)
    desktop_.key('Escape')


def autostart_program(desktop_):
    """The program the autostart entry names in Exec and in TryExec, once it is there."""
    path = os.path.join(desktop_.home, '.config', 'autostart', 'TarvolinkNotify.desktop')
    wait_until(lambda: os.path.exists(path), 5, 'the autostart entry')
    entry = GLib.KeyFile()
    entry.load_from_file(path, GLib.KeyFileFlags.NONE)
    _, command = GLib.shell_parse_argv(entry.get_string('Desktop Entry', 'Exec'))
    return command + [entry.get_string('Desktop Entry', 'TryExec')]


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
