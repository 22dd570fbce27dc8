"""What an end-to-end test makes of the machine beyond the desktop: a network namespace of its
own, offline until the test gives it a connection, with the exchange stand-in inside; a
system bus of its own with a stand-in of the login manager, which tells of sleep and waking;
and sockets that take connections and never answer.

Names and socket paths carry the test's process id and a random part, since other test runs
use the machine at the same time. Nothing here sends traffic anywhere but to addresses inside
the namespace."""

import os
import random
import signal
import socket
import subprocess
import sys
import threading
import urllib.parse

from desktop import Standin, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))


class NetworkNamespace:
    """A network namespace with only its loopback up: the program there is offline, in the
    program's sense (no default route on an interface other than the loopback)."""

    def __init__(self):
        self.name = 'tn-e2e-%d-%06x' % (os.getpid(), random.randrange(1 << 24))
        result = subprocess.run(['ip', 'netns', 'add', self.name], capture_output=True)
        if result.returncode != 0:
            raise PermissionError(result.stderr.decode('utf-8', 'replace').strip())
        self.created = True
        self.run('ip', 'link', 'set', 'lo', 'up')

    def command(self, args):
        """args run inside the namespace (the same process: ip execs them)."""
        return ['ip', 'netns', 'exec', self.name] + [str(a) for a in args]

    def run(self, *args):
        result = subprocess.run(self.command(args), capture_output=True, timeout=15)
        if result.returncode != 0:
            raise AssertionError('%s failed: %s' % (' '.join(args),
                                                    result.stderr.decode('utf-8', 'replace')))
        return result.stdout.decode('utf-8', 'replace')

    def connect(self):
        """A connection: a pair of linked interfaces, both inside, and the default route
        through the far end's address, which is the namespace's own."""
        self.run('ip', 'link', 'add', 'd0', 'type', 'veth', 'peer', 'name', 'd1')
        self.run('ip', 'addr', 'add', '10.199.0.1/24', 'dev', 'd1')
        self.run('ip', 'addr', 'add', '10.199.0.2/24', 'dev', 'd0')
        self.run('ip', 'link', 'set', 'd1', 'up')
        self.run('ip', 'link', 'set', 'd0', 'up')
        self.run('ip', 'route', 'add', 'default', 'via', '10.199.0.1', 'dev', 'd0')

    def delete(self):
        if self.created:
            self.created = False
            subprocess.run(['ip', 'netns', 'del', self.name], capture_output=True)


# Fetches the address given as the one argument and prints the answer; run inside the
# namespace, where the stand-in listens.
_FETCH = ('import sys, urllib.request\n'
          'opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))\n'
          'request = urllib.request.Request(sys.argv[1], method="POST")\n'
          'with opener.open(request, timeout=10) as answer:\n'
          '    sys.stdout.buffer.write(answer.read())\n')


class NamespacedStandin(Standin):
    """The exchange stand-in on the loopback of a namespace; its control requests are made
    from inside."""

    def __init__(self, desktop, namespace, *args):
        self.namespace = namespace
        self.process = desktop.spawn('standin', namespace.command(
            [os.environ['TN_E2E_STANDIN'], '--port', '0'] + list(args)))
        self.site = wait_until(self._read_site, 10, 'the stand-in\'s address')

    def _request(self, command, params):
        query = urllib.parse.urlencode({k: str(v) for k, v in params.items()},
                                       quote_via=urllib.parse.quote)
        url = '%s/control/%s%s' % (self.site, command, '?' + query if query else '')
        return self.namespace.run('/usr/bin/python3', '-c', _FETCH, url)


class SystemBus:
    """A bus that stands in for the system bus (the program finds it through
    DBUS_SYSTEM_BUS_ADDRESS) with a stand-in of the login manager on it."""

    def __init__(self, desktop, folder):
        path = os.path.join(folder, 'system-bus-%d-%06x' % (os.getpid(),
                                                           random.randrange(1 << 24)))
        self.address = 'unix:path=' + path
        self.bus = desktop.spawn('system-bus', ['dbus-daemon', '--session', '--nofork',
                                                '--nopidfile', '--address=' + self.address])
        wait_until(lambda: os.path.exists(path), 10, 'the system bus')
        self.login = desktop.spawn('logind', [sys.executable,
                                              os.path.join(HERE, 'logind_standin.py'),
                                              self.address])
        wait_until(lambda: 'ready' in self.login.output(), 10, 'the login manager stand-in')

    @property
    def processes(self):
        return [self.bus, self.login]

    def sleep(self):
        self._signal(signal.SIGUSR1, 'PrepareForSleep(true)')

    def wake(self):
        self._signal(signal.SIGUSR2, 'PrepareForSleep(false)')

    def _signal(self, number, said):
        before = self.login.output().count(said)
        self.login.signal(number)
        wait_until(lambda: self.login.output().count(said) > before, 5, said)


class SilentSocket:
    """A socket that takes every connection and never says a word: a TCP port on 127.0.0.1
    (an exchange whose server never answers) or a unix socket at path (a bus that never
    answers). Its connections stay open until close()."""

    def __init__(self, path=None):
        if path is None:
            self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self._socket.bind(('127.0.0.1', 0))
            self.site = 'http://127.0.0.1:%d' % self._socket.getsockname()[1]
        else:
            self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self._socket.bind(path)
            self.address = 'unix:path=' + path
        self._socket.listen(64)
        self._held = []
        self._closed = False
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        while not self._closed:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                return
            self._held.append(connection)

    def connections(self):
        """How many connections it has taken."""
        return len(self._held)

    def close(self):
        self._closed = True
        try:
            self._socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._socket.close()
        for connection in self._held:
            connection.close()
        self._thread.join(5)
