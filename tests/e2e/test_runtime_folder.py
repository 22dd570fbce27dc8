#!/usr/bin/python3
"""Whatever the user's runtime and cache folders hold, every start starts, and says what it
found. The program runs as an ordinary user, nobody (uid 65534), when the test runs as root,
with a home, a runtime folder and a cache folder of that user's; otherwise as the test's own
user, with the cases such a user can make.

At the lock's and at the socket's path lie a folder, a named pipe, another user's file or a
socket: the first start shows the pop-up for a new project, sets the thing aside beside its
name and reports it once, and a second start hands over to it. What cannot be set aside (an
immutable file) leaves its name to it, and both starts take the same fallback name. With no
runtime folder and a cache folder that cannot be made, the program polls all the same, names
each folder it tried and why it was refused, and a second start runs beside it."""

import hashlib
import fcntl
import os
import re
import shutil
import socket
import struct
import time

from desktop import E2ETestCase, main, wait_until

NOBODY = 65534
AS_ROOT = os.geteuid() == 0
USER = NOBODY if AS_ROOT else os.geteuid()

# The immutable flag of a file (FS_IOC_GETFLAGS, FS_IOC_SETFLAGS, FS_IMMUTABLE_FL).
_GET_FLAGS, _SET_FLAGS, _IMMUTABLE = 0x80086601, 0x40086602, 0x10


def set_immutable(path, on):
    """Sets or clears the immutable flag; False where the user or the file system cannot."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except OSError:
        return False
    try:
        flags = struct.unpack('l', fcntl.ioctl(fd, _GET_FLAGS, struct.pack('l', 0)))[0]
        flags = flags | _IMMUTABLE if on else flags & ~_IMMUTABLE
        fcntl.ioctl(fd, _SET_FLAGS, struct.pack('l', flags))
        return True
    except OSError:
        return False
    finally:
        os.close(fd)


def stale_socket(path, owner=None):
    """A socket at path that no one listens on, as a program that was killed leaves it."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.bind(path)
    if owner is not None:
        os.lchown(path, owner, owner)


def identity(path):
    info = os.lstat(path)
    return info.st_mode & 0o170000, info.st_ino


class RuntimeFolder(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The other user reaches the program folders below the test's folder.
        os.chmod(cls._root, 0o755)
        cls._cases = 0

    def setUp(self):
        super().setUp()
        os.chmod(self._test_root, 0o755)
        self.standin = self.start_standin('--projects', '0')
        self.standin.add(category=5, title='Перевод инструкции')

    # --- the user's surroundings ------------------------------------------------------------

    def user_folder(self, path, mode=0o700):
        os.makedirs(path)
        os.chmod(path, mode)
        os.chown(path, USER, USER)
        return path

    def surroundings(self):
        """A fresh home and runtime folder of the user's (short paths: the socket's path must
        fit) and a program folder the user may read; the environment that names them."""
        RuntimeFolder._cases += 1
        base = os.path.join(self._root, 'u%d' % RuntimeFolder._cases)
        os.makedirs(base)
        os.chmod(base, 0o755)
        home = self.user_folder(os.path.join(base, 'home'))
        runtime = self.user_folder(os.path.join(base, 'run'))
        folder = self.make_folder(self.standin.site, watched=(5,), refresh=60)
        os.chmod(folder.path, 0o755)
        for name in os.listdir(folder.path):
            os.chmod(os.path.join(folder.path, name), 0o755 if name == 'tarvolink-notify'
                     else 0o644)
        env = {
            'HOME': home,
            'XDG_RUNTIME_DIR': runtime,
            'XDG_CONFIG_HOME': os.path.join(home, '.config'),
            'XDG_CACHE_HOME': os.path.join(home, '.cache'),
            'XDG_DATA_HOME': os.path.join(home, '.local', 'share'),
            # The desktop's buses and sound server are the test's own user's: none for nobody.
            'DBUS_SESSION_BUS_ADDRESS': 'unix:path=' + os.path.join(base, 'no-bus'),
            'PULSE_SERVER': 'unix:' + os.path.join(base, 'no-sound'),
        }
        return folder, env

    def settings_file(self, folder, env):
        """The settings file the program claims: the user's own for a program folder the user
        may not write."""
        if AS_ROOT:
            return os.path.join(env['XDG_CONFIG_HOME'], 'tarvolink-notify', 'tarvolink-notify.INI')
        return folder.ini_path

    def names(self, folder, env):
        """The lock's and the socket's paths, as the program names them."""
        digest = hashlib.sha256(
            os.path.realpath(self.settings_file(folder, env)).encode()).hexdigest()[:32]
        socket_path = os.path.join(env['XDG_RUNTIME_DIR'], 'tarvolink-notify-' + digest)
        self.assertLessEqual(len(socket_path.encode()), 106)
        return socket_path + '.lock', socket_path

    def start(self, folder, env, as_root=False):
        command = ['env'] + ['%s=%s' % item for item in env.items()]
        if AS_ROOT and not as_root:
            command += ['setpriv', '--reuid=%d' % NOBODY, '--regid=%d' % NOBODY,
                        '--clear-groups', '--']
        return self.start_program(folder, args=command + [folder.program])

    # --- what the screen shows ----------------------------------------------------------------

    def wait_popup(self, program):
        """Waits for the pop-up with the new project (an ordinary user's program is not on the
        test's accessibility bus: the window is seen through the X server)."""
        return program.wait_window(15)

    def hide_popup(self, program):
        """Hides the pop-up with a click on the small cross of its top strip."""
        left, top, _, _ = self.desktop.geometry(program.wait_window())
        self.desktop.click(left + 465, top + 4)
        program.wait_window_hidden()

    def second_start_hands_over(self, first, folder, env):
        """A second start ends at once with status 0 and says nothing; the first program shows
        its pop-up again."""
        self.hide_popup(first)
        second = self.start(folder, env)
        self.assertEqual(second.wait_exit(10), 0, second.process.output())
        self.wait_popup(first)
        self.assertTrue(first.running())
        return second.process.output()

    def output(self, program):
        return program.process.output()

    # --- the cases ----------------------------------------------------------------------------

    def check_in_the_way(self, place, make, found, silent=False):
        """Puts what make(path) makes at the lock's or the socket's path, then checks the first
        start, the report, what became of the thing and a second start."""
        folder, env = self.surroundings()
        lock, socket_path = self.names(folder, env)
        path = lock if place == 'lock' else socket_path
        make(path)
        before = identity(path)

        first = self.start(folder, env)
        self.wait_popup(first)
        said = self.output(first)
        what = 'lock file' if place == 'lock' else 'socket'
        report = re.compile(r'^%s held %s in place of the program\'s %s; it is now (%s\.set-aside-'
                            r'[0-9a-f]+)\.$' % (re.escape(path), re.escape(found), what,
                                                re.escape(path)), re.M)
        reports = report.findall(said)
        if silent:
            self.assertEqual(reports, [], said)
            self.assertNotIn(path, said)
        else:
            self.assertEqual(len(reports), 1, said)
            self.assertEqual(identity(reports[0]), before, 'the thing itself, kept as it was')
        self.assertNotIn('does not answer', said)
        self.assertNotIn('cannot reach', said)
        self.assertEqual(identity(lock)[0], 0o100000)
        self.assertEqual(identity(socket_path)[0], 0o140000)

        second_said = self.second_start_hands_over(first, folder, env)
        self.assertNotIn('tarvolink-notify', second_said)
        first.process.stop()
        self.assertFalse(os.path.lexists(lock))
        self.assertFalse(os.path.lexists(socket_path))

    def user_thing(self, make):
        """make(path), then the thing given to the user."""
        def made(path):
            make(path)
            os.lchown(path, USER, USER)
        return made

    def test_a_folder_at_the_lock_and_at_the_socket(self):
        for place in ('lock', 'socket'):
            with self.subTest(place):
                self.check_in_the_way(place, self.user_thing(lambda p: os.mkdir(p, 0o700)),
                                      'a folder')

    def test_a_named_pipe_at_the_lock_and_at_the_socket(self):
        for place in ('lock', 'socket'):
            with self.subTest(place):
                self.check_in_the_way(place, self.user_thing(lambda p: os.mkfifo(p, 0o600)),
                                      'a named pipe')

    def test_another_users_file_at_the_lock_and_at_the_socket(self):
        if not AS_ROOT:
            self.skipTest('another user\'s file needs root to make')

        def roots_file(path):
            with open(path, 'w') as f:
                f.write('root\'s\n')
            os.chmod(path, 0o600)
        for place in ('lock', 'socket'):
            with self.subTest(place):
                self.check_in_the_way(place, roots_file, 'a file owned by uid 0')

    def test_stale_sockets(self):
        cases = [('lock', self.user_thing(stale_socket), 'a socket', False),
                 # What a program that was killed leaves: taken over without a word.
                 ('socket', self.user_thing(stale_socket), None, True)]
        if AS_ROOT:
            cases.append(('socket', stale_socket, 'a socket owned by uid 0', False))
        for place, make, found, silent in cases:
            with self.subTest(place=place, found=found):
                self.check_in_the_way(place, make, found or '', silent)

    def test_what_cannot_be_set_aside_leaves_its_name(self):
        """An immutable file, which not even its owner may rename: the first start takes the
        first fallback name and says so; a second start meets it there."""
        for place in ('lock', 'socket'):
            with self.subTest(place):
                folder, env = self.surroundings()
                lock, socket_path = self.names(folder, env)
                path = lock if place == 'lock' else socket_path
                with open(path, 'w') as f:
                    f.write('kept\n')
                os.chown(path, USER, USER)
                if not set_immutable(path, True):
                    self.skipTest('the immutable flag needs root and a file system that has it')
                self.addCleanup(set_immutable, path, False)
                fallback = (socket_path + '-1' + ('.lock' if place == 'lock' else ''))

                first = self.start(folder, env)
                self.wait_popup(first)
                said = self.output(first)
                found = ('a file the user may not write (Operation not permitted)'
                         if place == 'lock' else 'a file')
                what = 'lock file' if place == 'lock' else 'socket'
                self.assertEqual(said.count(
                    '%s holds %s in place of the program\'s %s, which cannot be set aside '
                    '(Operation not permitted): the program uses %s instead.\n'
                    % (path, found, what, fallback)), 1, said)
                self.assertTrue(os.path.lexists(fallback))
                self.assertEqual(self.second_start_hands_over(first, folder, env), '')
                first.process.stop()
                self.assertFalse(os.path.lexists(fallback))
                with open(path) as f:
                    self.assertEqual(f.read(), 'kept\n')

    def check_without_a_private_folder(self, folder, env, refused, as_root=False):
        """Both starts poll and show the pop-up; each says once which folders it tried, why
        each was refused, and that both may run."""
        message = ('No folder fit for the program\'s lock and socket: %s. A second start will '
                   'not find this program, and both may run.\n' % '; '.join(refused))
        first = self.start(folder, env, as_root)
        self.wait_popup(first)
        self.assertEqual(self.output(first).count(message), 1, self.output(first))
        second = self.start(folder, env, as_root)
        self.wait_popup(second)
        self.assertEqual(self.output(second).count(message), 1, self.output(second))
        self.assertTrue(first.running() and second.running())
        wait_until(lambda: len(self.desktop.tray_icons()) == 2, 10, 'two tray icons')
        self.assertEqual(self.standin.feed_requests(), 2)
        self.assertFalse(folder.temp_file_exists())
        second.process.stop()
        first.process.stop()

    def test_no_runtime_folder_and_a_cache_folder_that_cannot_be_made(self):
        folder, env = self.surroundings()
        shutil.rmtree(env['XDG_RUNTIME_DIR'])
        # Neither the program nor Qt may make these: their folders are root's, or a file.
        if AS_ROOT:
            locked = os.path.join(os.path.dirname(env['HOME']), 'root-only')
            os.mkdir(locked, 0o755)
            env['XDG_RUNTIME_DIR'] = os.path.join(locked, 'run')
            env['XDG_CACHE_HOME'] = os.path.join(locked, 'cache')
            reason = 'Permission denied'
        else:
            blocker = os.path.join(env['HOME'], 'a file')
            with open(blocker, 'w') as f:
                f.write('x')
            env['XDG_CACHE_HOME'] = os.path.join(blocker, 'cache')
            reason = 'Not a directory'
        cache = os.path.join(env['XDG_CACHE_HOME'], 'tarvolink-notify')
        self.check_without_a_private_folder(folder, env, [
            '$XDG_RUNTIME_DIR %s: missing' % env['XDG_RUNTIME_DIR'],
            '%s: cannot be made (%s)' % (cache, reason)])

    def test_as_root_without_a_runtime_folder_and_a_cache_below_a_file(self):
        if not AS_ROOT:
            self.skipTest('runs the program as root')
        folder, env = self.surroundings()
        blocker = os.path.join(env['HOME'], 'a file')
        with open(blocker, 'w') as f:
            f.write('x')
        env.update({'HOME': os.path.dirname(blocker), 'XDG_RUNTIME_DIR': '',
                    'XDG_CACHE_HOME': os.path.join(blocker, 'cache')})
        self.check_without_a_private_folder(folder, env, [
            '$XDG_RUNTIME_DIR: not set',
            '%s/cache/tarvolink-notify: cannot be made (Not a directory)' % blocker],
            as_root=True)


if __name__ == '__main__':
    main()
