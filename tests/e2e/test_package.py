#!/usr/bin/python3
"""The Debian package as tools/package.sh makes it: a source package (.dsc) whose rebuild
gives the same binary packages byte for byte, as a second run of tools/package.sh does;
lintian passes the .changes without an error or a warning, hardening-check the program,
appstreamcli its description and desktop-file-validate its menu entry; the program comes
with its debugging symbols, its data under /usr/share, and needs only its libraries.

Unpacked over /usr in a mount namespace of its own, where root may write the program folder,
and started as root by its menu entry's command, the program keeps everything it writes in
root's own folders, takes the administrator's defaults from $XDG_CONFIG_DIRS, writes nothing
beside itself, and rewrites an autostart entry that names its private path. Unpacked
elsewhere and mounted read-only, the same program is a read-only copy: it reads the
distributor's settings beside itself and keeps the user's in the user's folders.

Installed with dpkg over a package of version 1.0.0 in a sandbox (sandbox.py), it carries
root's settings of 1.0.0 over into root's folder, and its purge leaves nothing behind.

The three builds (tools/package.sh twice, then the .dsc's rebuild) run with nocheck: the
unit tests that the package's build runs are the suite's own, run by it already."""

import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
gi.require_version('GLib', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402

import a11y  # noqa: E402
import desktop  # noqa: E402
import sandbox  # noqa: E402
from desktop import (E2ETestCase, Popup, ProgramFolder, accessibility, main, read_ini,  # noqa: E402
                     wait_until)

# Three builds of the package come on top of the desktop's own time.
desktop.TEST_TIME_LIMIT = 680
BUILD_SECONDS = 400

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
APP_ID = 'example.tarvolink_notify.notifier'
MAINTAINER = 'The Tarvolink notifier developers <developers@tarvolink-notify.example>'
PROGRAM_FOLDER = 'usr/lib/tarvolink-notify'
PROGRAM = PROGRAM_FOLDER + '/tarvolink-notify'
DATA_FOLDER = 'usr/share/tarvolink-notify'
DESKTOP_ENTRY = 'usr/share/applications/%s.desktop' % APP_ID
METAINFO = 'usr/share/metainfo/%s.metainfo.xml' % APP_ID
DOCS = 'usr/share/doc/tarvolink-notify'
FILES = {
    'usr/bin/tarvolink-notify': '../lib/tarvolink-notify/tarvolink-notify',
    PROGRAM: None,
    DATA_FOLDER + '/categories.txt': None,
    DATA_FOLDER + '/notify.wav': None,
    DESKTOP_ENTRY: None,
    METAINFO: None,
    'usr/share/icons/hicolor/scalable/apps/tarvolink-notify.svg': None,
    DOCS + '/copyright': None,
    DOCS + '/changelog.Debian.gz': None,
    DOCS + '/NEWS.Debian.gz': None,
    'usr/share/man/man1/tarvolink-notify.1.gz': None,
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
# Where versions before 1.2.0 kept the program, and root's settings beside it.
OLD_PROGRAM = '/usr/lib/tarvolink-notify/tarvolink-notify'
OLD_SETTINGS = '/usr/lib/tarvolink-notify/tarvolink-notify.INI'
ROOTS_SETTINGS = '/root/.config/tarvolink-notify/tarvolink-notify.INI'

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


def changelog(field):
    return run(['dpkg-parsechangelog', '-l', os.path.join(SOURCE, 'debian', 'changelog'),
                '-S', field], check=True).stdout.decode().strip()


def field(deb, name):
    return run(['dpkg-deb', '-f', deb, name], check=True).stdout.decode().strip()


def sha256(path):
    with open(path, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def listing(deb):
    """{path: (mode, link target or None)} of every file and link of a package."""
    entries = {}
    for line in run(['dpkg-deb', '-c', deb], check=True).stdout.decode().splitlines():
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        assert owner == 'root/root', line
        target = None
        if mode.startswith('l'):
            path, target = path.split(' -> ')
        if not mode.startswith('d'):
            entries[path[2:] if path.startswith('./') else path] = (mode, target)
    return entries


def tree(top):
    """Every file, folder and link under top, with its size and the time of its last change."""
    found = {}
    for folder, names, files in os.walk(top):
        for name in names + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            found[os.path.relpath(path, top)] = (info.st_size, info.st_mtime_ns)
    return found


def processors():
    """The processors this process may run on, as nproc counts them."""
    return len(os.sched_getaffinity(0))


def build_started(args, cwd, env, log_path):
    """A build in a process group of its own, ended with the test's driver."""
    process = desktop.Process(args, env, log_path, cwd=cwd)
    process.started = time.monotonic()
    return process


def build_ended(process, what):
    """Waits for a build of build_started; returns its time in seconds."""
    try:
        process.wait(BUILD_SECONDS)
    finally:
        process.stop()
    assert process.popen.returncode == 0, '%s failed:\n%s' % (what, process.output()[-6000:])
    return time.monotonic() - process.started


class Package(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        env = dict(os.environ, DEB_BUILD_OPTIONS='nocheck parallel=%d' % processors())
        package_sh = os.path.join(SOURCE, 'tools', 'package.sh')
        cls.out = [os.path.join(cls._root, name) for name in ('package', 'package-again')]
        logs = cls.desktop.logs

        first = build_started([package_sh, cls.out[0]],
                              SOURCE, dict(env, TN_PACKAGE_BUILD_DIR=os.path.join(
                                  cls._root, 'package-build')),
                              os.path.join(logs, 'package.log'))
        seconds = [build_ended(first, 'tools/package.sh')]
        cls.debs = sorted(name for name in os.listdir(cls.out[0]) if name.endswith('.deb'))
        cls.deb = os.path.join(cls.out[0], next(n for n in cls.debs if '-dbgsym' not in n))
        cls.dbgsym = os.path.join(cls.out[0], next(n for n in cls.debs if '-dbgsym' in n))
        cls.dsc = os.path.join(cls.out[0], next(n for n in os.listdir(cls.out[0])
                                                if n.endswith('.dsc')))
        cls.changes = os.path.join(cls.out[0], next(n for n in os.listdir(cls.out[0])
                                                    if n.endswith('.changes')))

        # The second run and the .dsc's rebuild side by side: each has steps that keep one
        # processor busy and the other idle. The rebuild takes only the .dsc and what it
        # names, in a folder of its own.
        again = build_started([package_sh, cls.out[1]], SOURCE,
                              dict(env, TN_PACKAGE_BUILD_DIR=os.path.join(
                                  cls._root, 'package-build-again')),
                              os.path.join(logs, 'package-again.log'))
        cls.rebuilt = os.path.join(cls._root, 'rebuild')
        os.makedirs(cls.rebuilt)
        run(['dcmd', 'cp', cls.dsc, cls.rebuilt], check=True)
        run(['dpkg-source', '-x', os.path.basename(cls.dsc), 'source'], cwd=cls.rebuilt,
            check=True)
        rebuild = build_started(['dpkg-buildpackage', '-us', '-uc', '-b'],
                                os.path.join(cls.rebuilt, 'source'), env,
                                os.path.join(logs, 'rebuild.log'))
        seconds.append(build_ended(again, 'tools/package.sh, once more'))
        seconds.append(build_ended(rebuild, 'the rebuild from the .dsc'))
        print('package builds: %.0f s, then %.0f s and %.0f s side by side (%d processors)'
              % (seconds[0], seconds[1], seconds[2], processors()), file=sys.stderr)

    def unpack(self):
        """The package unpacked in a folder of the test's, with the user's folders of former
        tests cleared away."""
        for folder in ('tarvolink-notify', 'autostart'):
            shutil.rmtree(os.path.join(self.desktop.home, '.config', folder), ignore_errors=True)
        root = os.path.join(self._test_root, 'root')
        run(['dpkg-deb', '-x', self.deb, root], check=True)
        return root

    def settings_go_to_the_user(self, program, popup, site, boxes):
        """With the pop-up showing the stand-in's three projects, hides it and turns the
        options' boxes on: the place and the options go to the user's own settings file,
        which starts on the first save as a copy of the defaults (Site, Refresh 7,
        category 5 watched). Returns the user's settings folder and the settings."""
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

        change_options(self.desktop, program, boxes)
        options = wait_until(lambda: read_ini(user_ini).get('main', {}).get('stayontop') == '1'
                             and read_ini(user_ini), 5, 'the options in the user\'s settings')
        self.assertEqual(options['options']['category_id_5'], '1')
        self.assertEqual(program.alerts(), [])
        self.assertTrue(program.running())
        return user_folder, options

    def test_the_source_package_rebuilds_the_same_binary_packages(self):
        version = changelog('Version')
        upstream = version.rsplit('-', 1)[0]
        arch = field(self.deb, 'Architecture')
        self.assertEqual(upstream, project_version())
        self.assertRegex(version, r'^[0-9.]+-[0-9]+$')
        self.assertEqual(sorted(os.listdir(self.out[0])), sorted([
            'tarvolink-notify_%s.orig.tar.xz' % upstream,
            'tarvolink-notify_%s.debian.tar.xz' % version,
            'tarvolink-notify_%s.dsc' % version,
            'tarvolink-notify_%s_%s.buildinfo' % (version, arch),
            'tarvolink-notify_%s_%s.changes' % (version, arch),
            'tarvolink-notify_%s_%s.deb' % (version, arch),
            'tarvolink-notify-dbgsym_%s_%s.deb' % (version, arch)]))
        with open(self.dsc) as f:
            dsc = f.read()
        self.assertTrue(dsc.startswith('Format: 3.0 (quilt)\n'), dsc)
        self.assertIn('\nVersion: %s\n' % version, dsc)
        with open(self.changes) as f:
            changes = f.read()
        self.assertIn('\nDistribution: unstable\n', changes)
        for deb in self.debs:
            self.assertIn(' ' + deb + '\n', changes)

        # Byte for byte the same: twice from the tree, once from the .dsc alone.
        rebuilt = sorted(n for n in os.listdir(self.rebuilt) if n.endswith('.deb'))
        self.assertEqual(rebuilt, self.debs)
        for deb in self.debs:
            sums = [sha256(os.path.join(folder, deb))
                    for folder in (self.out[0], self.out[1], self.rebuilt)]
            print('%s  %s' % (sums[0], deb), file=sys.stderr)
            self.assertEqual(sums, [sums[0]] * 3, deb)

        # The debugging symbols are those of the program.
        found = run(['readelf', '-n', os.path.join(self.unpack(), PROGRAM)],
                    check=True).stdout.decode()
        build_id = re.search(r'Build ID: ([0-9a-f]+)', found).group(1)
        self.assertEqual(field(self.dbgsym, 'Build-Ids'), build_id)
        self.assertEqual(field(self.dbgsym, 'Depends'), 'tarvolink-notify (= %s)' % version)
        self.assertIn('usr/lib/debug/.build-id/%s/%s.debug' % (build_id[:2], build_id[2:]),
                      listing(self.dbgsym))

    def test_the_package_passes_debians_checks(self):
        version = changelog('Version')
        self.assertEqual(field(self.deb, 'Version'), version)
        entries = listing(self.deb)
        self.assertEqual({path: target for path, (_, target) in entries.items()}, FILES)
        self.assertEqual(entries[PROGRAM][0], '-rwxr-xr-x')

        depends = {re.split(r'[ (]', item.strip())[0]
                   for item in field(self.deb, 'Depends').split(',')}
        self.assertLessEqual(DEPENDS, depends)
        self.assertEqual({name for name in depends if not re.match(r'(lib|zlib1g$)', name)},
                         set())
        self.assertEqual([item.strip() for item in field(self.deb, 'Recommends').split(',')],
                         RECOMMENDS)
        self.assertEqual(field(self.deb, 'Maintainer'), MAINTAINER)

        # No error, no warning, no hardening tag, and nothing told to lintian to pass over.
        result = run(['lintian', '--display-info', '--pedantic', '--show-overrides',
                      self.changes], timeout=300)
        output = result.stdout.decode('utf-8', 'replace')
        print('lintian --display-info --pedantic on the .changes:\n' + output, file=sys.stderr)
        self.assertEqual([line for line in output.splitlines()
                          if re.match(r'^[EWO]: ', line) or 'hardening' in line], [], output)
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
        # The newest release is the package's upstream version, which the program names too;
        # each release once.
        upstream = project_version()
        releases = re.findall(r'<release version="([^"]+)" date="\d{4}-\d\d-\d\d"/>', metainfo)
        self.assertEqual(releases[0], upstream)
        self.assertEqual(len(releases), len(set(releases)))
        self.assertEqual(run([os.path.join(root, PROGRAM), '--version']).stdout.decode(),
                         'tarvolink-notify %s\n' % upstream)

        entry_path = os.path.join(root, DESKTOP_ENTRY)
        result = run(['desktop-file-validate', entry_path])
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        entry = GLib.KeyFile()
        entry.load_from_file(entry_path, GLib.KeyFileFlags.NONE)
        self.assertEqual(entry.get_string('Desktop Entry', 'Exec'), 'tarvolink-notify')
        self.assertEqual(entry.get_string('Desktop Entry', 'TryExec'), 'tarvolink-notify')

        with open(os.path.join(root, DOCS, 'copyright')) as f:
            copyright_file = f.read()
        self.assertTrue(copyright_file.startswith(
            'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'))
        self.assertRegex(copyright_file, r'\nFiles: \*\nCopyright: [0-9-]+ The Tarvolink '
                                         r'notifier developers\nLicense: Expat\n')
        self.assertRegex(copyright_file, r'\nFiles: debian/\*\nCopyright: [0-9-]+ The '
                                         r'Tarvolink notifier developers\nLicense: Expat\n')
        # One maintainer, every entry for unstable, each version with its Debian revision.
        with gzip.open(os.path.join(root, DOCS, 'changelog.Debian.gz')) as f:
            entries = f.read().decode()
        self.assertTrue(entries.startswith('tarvolink-notify (%s) unstable; urgency=medium\n'
                                           % version), entries[:200])
        self.assertEqual(set(re.findall(r'^ -- (.+?)  ', entries, re.M)), {MAINTAINER})
        headings = re.findall(r'^tarvolink-notify \((.+?)\) (\S+);', entries, re.M)
        self.assertGreater(len(headings), 1)
        for entry_version, distribution in headings:
            self.assertRegex(entry_version, r'^[0-9.]+-[0-9]+$')
            self.assertEqual(distribution, 'unstable')
        with gzip.open(os.path.join(root, DOCS, 'NEWS.Debian.gz')) as f:
            news = f.read().decode()
        for moved in ('/usr/share/tarvolink-notify', OLD_SETTINGS,
                      '~/.config/tarvolink-notify/tarvolink-notify.INI'):
            self.assertIn(moved, news.replace('\n  ', ' '))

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
        # The autostart entry as versions before 1.2.0 wrote it.
        autostart = write_old_autostart_entry(os.path.join(self.desktop.home, '.config'))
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
        # The entry now runs the command, which outlives the package's layout.
        wait_until(lambda: autostart_program(autostart) == ['tarvolink-notify'] * 2, 5,
                   'the autostart entry rewritten')
        # Root's own file gets the administrator's defaults, not those beside the program.
        user_folder, options = self.settings_go_to_the_user(program, popup, standin.site,
                                                            ('Поверх других окон',))
        self.assertEqual(options['options']['category_id_12'], '0')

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
        # Started through the link, the program found the category list of its install.
        self.assertEqual(os.readlink('/proc/%d/exe' % program.pid),
                         os.path.join(folder_path, 'tarvolink-notify'))
        self.assertIn(('ro', folder_path), mounts(program.pid))
        # The user's file gets the distributor's settings.
        user_folder, _ = self.settings_go_to_the_user(
            program, popup, standin.site, ('Поверх других окон', 'Запускать при входе в систему'))
        self.assertEqual(autostart_program(os.path.join(self.desktop.home, '.config')),
                         [os.path.join(folder_path, 'tarvolink-notify')] * 2)

        self.assertEqual(folder.files(), beside)
        with open(folder.ini_path, 'rb') as f:
            self.assertEqual(f.read(), defaults)
        self.assertEqual(os.listdir(os.path.join(self.desktop.runtime, 'tarvolink-notify')), [])
        self.assertEqual(sorted(os.listdir(user_folder)), ['tarvolink-notify.INI'])

    # --- installed with dpkg, in a sandbox ---------------------------------------------

    def sandbox_with_1_0_0(self, roots_settings):
        """A sandbox with a package of version 1.0.0 installed, root's settings beside its
        program (the bytes roots_settings) and, as 1.0.0 wrote it, root's autostart entry.
        Returns the sandbox and the tarvolink-notify paths it held before."""
        box = sandbox.Sandbox(os.path.join(self._test_root, 'sandbox'),
                              os.path.join(self.desktop.logs, 'sandbox.log'))
        self.addCleanup(box.close)
        # A machine that has the package installed gives it up inside the sandbox first.
        box.run(['dpkg', '--purge', 'tarvolink-notify'])
        present = ours(box)
        box.run(['dpkg', '--install', old_package(self._test_root)])
        self.assertTrue(box.exists(OLD_PROGRAM))
        self.assertTrue(box.exists('/usr/lib/tarvolink-notify/categories.txt'))
        with open(box.path(OLD_SETTINGS), 'wb') as f:
            f.write(roots_settings)
        write_old_autostart_entry(box.path('/root/.config'))
        return box, present

    def purge(self, box, present):
        """Purges the package: nothing of it is left, and dpkg leaves no folder behind."""
        result = box.run(['dpkg', '--purge', 'tarvolink-notify'])
        output = result.stdout.decode() + result.stderr.decode()
        self.assertNotIn('not empty so not removed', output)
        for path in ('/usr/lib/tarvolink-notify', '/usr/share/tarvolink-notify', '/' + DOCS):
            self.assertFalse(box.exists(path), path)
        self.assertEqual(ours(box), present)

    def test_the_upgrade_from_1_0_0_carries_roots_settings_over(self):
        if not sandbox.available():
            self.skipTest('the sandbox of dpkg needs root')
        standin = self.start_standin('--projects', '3', '--use-categories', '5')
        settings = ('[Options]\nRefresh=7\ncategory_id_5=1\n\n[Main]\nSite=%s\n'
                    % standin.site).encode()
        box, present = self.sandbox_with_1_0_0(settings)

        result = box.run(['dpkg', '--install', self.deb])
        self.assertNotIn('warning', (result.stdout + result.stderr).decode())
        # Carried over once, into root's folder; nothing of 1.0.0 is left beside the program.
        with open(box.path(ROOTS_SETTINGS), 'rb') as f:
            self.assertEqual(f.read(), settings)
        self.assertEqual(sorted(os.listdir(box.path('/usr/lib/tarvolink-notify'))),
                         ['tarvolink-notify'])
        self.assertEqual(sorted(os.listdir(box.path('/usr/share/tarvolink-notify'))),
                         ['categories.txt', 'notify.wav'])

        # Root starts the installed program by its command and finds its settings as
        # before: the stand-in's projects of the watched category.
        program = self.start_program(None, args=box.command([
            'env', 'HOME=/root', 'XDG_CONFIG_HOME=/root/.config', 'tarvolink-notify']))
        popup = Popup(program)
        self.assertEqual(os.readlink('/proc/%d/exe' % program.pid), OLD_PROGRAM)
        popup.wait_fields(counter='1 из 3')
        # The autostart entry that 1.0.0 wrote runs the command now.
        wait_until(lambda: autostart_program(box.path('/root/.config')) ==
                   ['tarvolink-notify'] * 2, 5, 'the autostart entry rewritten')
        popup.close()
        program.wait_window_hidden()
        wait_until(lambda: read_ini(box.path(ROOTS_SETTINGS)).get('main', {}).get('left'), 5,
                   'the place in root\'s settings')
        self.assertEqual(read_ini(box.path(ROOTS_SETTINGS))['main']['site'], standin.site)
        self.assertFalse(box.exists(OLD_SETTINGS))
        program.process.stop()

        self.purge(box, present)
        # Root's own settings are root's: a purge leaves them.
        self.assertTrue(box.exists(ROOTS_SETTINGS))

    def test_an_upgrade_beside_roots_own_settings_keeps_both(self):
        if not sandbox.available():
            self.skipTest('the sandbox of dpkg needs root')
        old = b'[Main]\nSite=http://old.test\n'
        box, present = self.sandbox_with_1_0_0(old)
        # Root has settings of its own already, as 1.1.0 made them.
        own = b'[Main]\nSite=http://own.test\n'
        os.makedirs(os.path.dirname(box.path(ROOTS_SETTINGS)))
        with open(box.path(ROOTS_SETTINGS), 'wb') as f:
            f.write(own)

        box.run(['dpkg', '--install', self.deb])
        for path, content in ((ROOTS_SETTINGS, own), (OLD_SETTINGS, old)):
            with open(box.path(path), 'rb') as f:
                self.assertEqual(f.read(), content, path)
        # A second configure carries nothing over.
        box.run(['dpkg-reconfigure', '--frontend', 'noninteractive', 'tarvolink-notify'])
        with open(box.path(ROOTS_SETTINGS), 'rb') as f:
            self.assertEqual(f.read(), own)

        self.purge(box, present)
        with open(box.path(ROOTS_SETTINGS), 'rb') as f:
            self.assertEqual(f.read(), own)


def ours(box):
    """The paths under /usr, /etc and /var that the sandbox changed and that name the
    package."""
    return sorted(path for path in box.changed()
                  if 'tarvolink' in path and not path.startswith('/var/log/'))


def old_package(folder):
    """A package of version 1.0.0 in its layout: the program folder with the program, the
    category list and the sound, and the link to the program."""
    tree_root = os.path.join(folder, 'tarvolink-notify-1.0.0')
    program_folder = os.path.join(tree_root, 'usr', 'lib', 'tarvolink-notify')
    os.makedirs(os.path.join(tree_root, 'DEBIAN'))
    os.makedirs(program_folder)
    os.makedirs(os.path.join(tree_root, 'usr', 'bin'))
    arch = run(['dpkg', '--print-architecture'], check=True).stdout.decode().strip()
    with open(os.path.join(tree_root, 'DEBIAN', 'control'), 'w') as f:
        f.write('Package: tarvolink-notify\nVersion: 1.0.0\nArchitecture: %s\n'
                'Maintainer: Informer <info@informer.example>\n'
                'Description: tray notifier of new projects on the Tarvolink exchange\n' % arch)
    with open(os.path.join(program_folder, 'tarvolink-notify'), 'w') as f:
        f.write('#!/bin/sh\n')
    os.chmod(os.path.join(program_folder, 'tarvolink-notify'), 0o755)
    for name in ('categories.txt', 'notify.wav'):
        shutil.copy(os.path.join(SOURCE, 'assets', name), program_folder)
    os.symlink('../lib/tarvolink-notify/tarvolink-notify',
               os.path.join(tree_root, 'usr', 'bin', 'tarvolink-notify'))
    deb = os.path.join(folder, 'tarvolink-notify_1.0.0_%s.deb' % arch)
    run(['dpkg-deb', '--root-owner-group', '--build', tree_root, deb], check=True)
    return deb


def write_old_autostart_entry(config):
    """The autostart entry under the config folder as versions before 1.2.0 wrote it."""
    folder = os.path.join(config, 'autostart')
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'TarvolinkNotify.desktop'), 'w') as f:
        f.write('[Desktop Entry]\nType=Application\nName=TarvolinkNotify\nExec=%s\n'
                'TryExec=%s\nX-GNOME-Autostart-enabled=true\n' % (OLD_PROGRAM, OLD_PROGRAM))
    return config


def change_options(desktop_, program, boxes):
    """Turns the boxes of the options dialog on and closes it."""
    program.choose_from_tray_menu('Настройки')
    dialog = accessibility().window(program.pid, name='Настройки')
    for name in boxes:
        box = a11y.find(dialog, 'check box', name=name)
        desktop_.click_center(a11y.extents(box))
        wait_until(lambda: checked(box), 5, name)
    desktop_.key('Escape')


def autostart_program(config):
    """The program the autostart entry under the config folder names in Exec and in
    TryExec, once it is there."""
    path = os.path.join(config, 'autostart', 'TarvolinkNotify.desktop')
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
