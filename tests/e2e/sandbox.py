"""A copy of this machine in which the tests install, upgrade and purge Debian packages with
the real dpkg and apt without changing the machine: a mount namespace of its own (root
only) in which /usr, /etc and /var are copy-on-write overlays over the machine's folders,
their changes kept in a folder of the test's, and root's home /root is an empty folder of
the test's. Commands run inside through nsenter; the files inside are read from outside
through /proc/PID/root. Everything ends with the namespace when close() is called or the
test's driver dies."""

import os
import subprocess

from desktop import Process, wait_until

# Lays the overlays and root's home, says so, and holds the namespace open.
_MOUNTS = '''set -e
for folder in /usr /etc /var; do
    mkdir -p "$0/upper$folder" "$0/work$folder"
    mount -t overlay overlay \
        -o "lowerdir=$folder,upperdir=$0/upper$folder,workdir=$0/work$folder" "$folder"
done
mkdir -p "$0/root-home"
mount --bind "$0/root-home" /root
echo ready
exec sleep infinity
'''


def available():
    """Whether this process may make mount namespaces (root)."""
    return os.geteuid() == 0


class Sandbox:
    def __init__(self, root, log_path):
        """Lays the sandbox out in the folder root (made if missing); its holder's output
        goes to log_path."""
        self.root = root
        os.makedirs(root, exist_ok=True)
        self._holder = Process(['unshare', '--mount', '--propagation', 'private',
                                'sh', '-c', _MOUNTS, root], dict(os.environ), log_path)
        try:
            wait_until(lambda: self._ready() or not self._holder.running(), 15,
                       'the sandbox\'s mounts')
            if not self._ready():
                raise AssertionError('the sandbox did not come up: ' + self._holder.output())
        except BaseException:
            self._holder.stop()
            raise

    def _ready(self):
        return 'ready' in self._holder.output()

    @property
    def pid(self):
        return self._holder.pid

    def command(self, args):
        """args as a command that runs inside the sandbox."""
        return ['nsenter', '--target', str(self.pid), '--mount', '--'] + [str(a) for a in args]

    def run(self, args, timeout=120, check=True, env=None):
        result = subprocess.run(self.command(args), capture_output=True, timeout=timeout,
                                env=env)
        if check and result.returncode != 0:
            raise AssertionError('%s failed (%d): %s%s' % (
                ' '.join(map(str, args)), result.returncode, result.stdout.decode(),
                result.stderr.decode()))
        return result

    def path(self, inside):
        """The path by which this process reaches the sandbox's file inside."""
        return '/proc/%d/root%s' % (self.pid, inside)

    def exists(self, inside):
        return os.path.lexists(self.path(inside))

    def changed(self):
        """The paths under /usr, /etc and /var that the sandbox added or changed, deleted
        ones included (overlayfs marks them with a character device)."""
        found = []
        for top in ('usr', 'etc', 'var'):
            upper = os.path.join(self.root, 'upper', top)
            for folder, names, files in os.walk(upper):
                for name in names + files:
                    found.append('/' + os.path.relpath(os.path.join(folder, name),
                                                       os.path.join(self.root, 'upper')))
        return found

    def close(self):
        self._holder.stop()
