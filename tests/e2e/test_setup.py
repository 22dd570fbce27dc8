#!/usr/bin/python3
"""tools/setup.sh beside another install: while another process holds the package manager's
locks for 20 s, setup.sh says that it waits, waits, and then installs what is missing; a
package whose triggers are still to run counts as installed.

It runs the real dpkg and apt in a sandbox (sandbox.py, root only): a copy-on-write copy of
the machine in which one package of setup.sh's list is removed and comes back from a local
repository of the test's, so that nothing is fetched and the machine stays as it was."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

import desktop
import sandbox
from desktop import Process, wait_until

# Waiting for the lock comes on top of the install.
desktop.TEST_TIME_LIMIT = 170

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SETUP = os.path.join(SOURCE, 'tools', 'setup.sh')
# A small package of setup.sh's list that nothing of the tests needs inside the sandbox.
PACKAGE = 'xauth'
HOLD_SECONDS = 20
# The locks another apt holds while it updates its lists and installs.
LOCKS = ('/var/lib/dpkg/lock-frontend', '/var/lib/dpkg/lock', '/var/lib/apt/lists/lock',
         '/var/cache/apt/archives/lock')
# Holds the locks (fcntl's, as apt and dpkg take them) for $1 seconds.
HOLDER = '''
import fcntl, os, sys, time
held = []
for path in sys.argv[2:]:
    descriptor = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    held.append(descriptor)
print('held', flush=True)
time.sleep(float(sys.argv[1]))
'''


def status(box, package):
    result = box.run(['dpkg-query', '-W', '-f=${Status} ${Version}', package], check=False)
    return result.stdout.decode()


@unittest.skipUnless(sandbox.available(), 'the sandbox of dpkg and apt needs root')
class Setup(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='tn-e2e-setup-')
        self.addCleanup(subprocess.run, ['rm', '-rf', self.root])
        self.logs = os.path.join(self.root, 'logs')
        os.makedirs(self.logs)
        self.box = sandbox.Sandbox(os.path.join(self.root, 'sandbox'),
                                   os.path.join(self.logs, 'sandbox.log'))
        self.addCleanup(self.box.close)
        self.addCleanup(self.save_logs)

    def save_logs(self):
        target = os.environ.get('TN_E2E_ARTIFACTS')
        if target:
            target = os.path.join(target, 'Setup.' + self._testMethodName)
            os.makedirs(target, exist_ok=True)
            for name in os.listdir(self.logs):
                subprocess.run(['cp', os.path.join(self.logs, name), target])

    def setup_sh(self, env, timeout):
        started = time.monotonic()
        result = self.box.run(['bash', SETUP], timeout=timeout, check=False, env=env)
        return result, time.monotonic() - started

    def package(self, name, version, files=None):
        """A package of the test's, with these files ({path: text}), in a folder that apt's
        own user may read; returns the folder."""
        folder = os.path.join(self.root, 'repository')
        os.makedirs(folder, exist_ok=True)
        tree = os.path.join(self.root, 'tree-' + name)
        os.makedirs(os.path.join(tree, 'DEBIAN'))
        with open(os.path.join(tree, 'DEBIAN', 'control'), 'w') as f:
            f.write('Package: %s\nVersion: %s\nArchitecture: all\n'
                    'Maintainer: Test <test@tarvolink-notify.example>\n'
                    'Description: stand-in for the test of tools/setup.sh\n' % (name, version))
        for path, text in (files or {}).items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), 'w') as f:
                f.write(text)
        subprocess.run(['dpkg-deb', '--root-owner-group', '--build', tree,
                        os.path.join(folder, name + '.deb')],
                       check=True, capture_output=True, timeout=30)
        for path in (self.root, folder):
            os.chmod(path, 0o755)
        return folder

    def local_repository(self):
        """An apt configuration whose only source is a folder with a stand-in of PACKAGE;
        apt then fetches nothing from outside."""
        repository = self.package(PACKAGE, '9:9-test')
        packages = subprocess.run(['dpkg-scanpackages', '.'], cwd=repository, check=True,
                                  capture_output=True, timeout=30).stdout
        with open(os.path.join(repository, 'Packages'), 'wb') as f:
            f.write(packages)
        parts = os.path.join(self.root, 'apt-sources.d')
        os.makedirs(parts)
        with open(os.path.join(self.root, 'apt-sources.list'), 'w') as f:
            f.write('deb [trusted=yes] file:%s ./\n' % repository)
        config = os.path.join(self.root, 'apt.conf')
        with open(config, 'w') as f:
            f.write('Dir::Etc::SourceList "%s";\nDir::Etc::SourceParts "%s";\n'
                    % (os.path.join(self.root, 'apt-sources.list'), parts))
        return dict(os.environ, APT_CONFIG=config)

    def test_a_package_with_pending_triggers_counts_as_installed(self):
        # An install whose triggers did not run yet: desktop-file-utils (of setup.sh's list)
        # waits to index a new menu entry.
        folder = self.package('tn-test-menu-entry', '1', {
            'usr/share/applications/tn-test-menu-entry.desktop':
                '[Desktop Entry]\nType=Application\nName=Test\nExec=true\n'})
        self.box.run(['dpkg', '--no-triggers', '--install',
                      os.path.join(folder, 'tn-test-menu-entry.deb')])
        self.assertEqual(status(self.box, 'desktop-file-utils').split(' ')[:3],
                         ['install', 'ok', 'triggers-pending'])

        # Nothing to do: apt is not even asked (a stand-in first on PATH would say so).
        bin_folder = os.path.join(self.root, 'bin')
        os.makedirs(bin_folder)
        asked = os.path.join(self.root, 'apt-get-asked')
        with open(os.path.join(bin_folder, 'apt-get'), 'w') as f:
            f.write('#!/bin/sh\necho "$@" >> %s\nexit 1\n' % asked)
        os.chmod(os.path.join(bin_folder, 'apt-get'), 0o755)
        env = dict(os.environ, PATH=bin_folder + os.pathsep + os.environ['PATH'])
        result, _ = self.setup_sh(env, 60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertFalse(os.path.exists(asked))

    def test_it_waits_for_the_lock_of_another_install(self):
        env = self.local_repository()
        self.box.run(['dpkg', '--remove', '--force-depends', PACKAGE])
        self.assertFalse(status(self.box, PACKAGE).startswith('install ok installed'))

        holder = Process(self.box.command(['/usr/bin/python3', '-c', HOLDER, HOLD_SECONDS]
                                          + list(LOCKS)),
                         dict(os.environ), os.path.join(self.logs, 'lock-holder.log'))
        self.addCleanup(holder.stop)
        wait_until(lambda: 'held' in holder.output() or not holder.running(), 15,
                   'the locks to be held')
        self.assertIn('held', holder.output())

        result, seconds = self.setup_sh(env, HOLD_SECONDS + 120)
        output = result.stdout.decode() + result.stderr.decode()
        with open(os.path.join(self.logs, 'setup.log'), 'w') as f:
            f.write(output)
        print('setup.sh took %.1f s beside a lock held for %d s' % (seconds, HOLD_SECONDS),
              file=sys.stderr)
        self.assertEqual(result.returncode, 0, output)
        self.assertGreaterEqual(seconds, HOLD_SECONDS - 3)
        self.assertFalse(holder.running())
        # One message while it waits, naming the lock and who holds it.
        waiting = [line for line in output.splitlines() if 'waiting' in line]
        self.assertEqual(len(waiting), 1, output)
        self.assertRegex(waiting[0], r'^tools/setup\.sh: waiting for another install to finish '
                                     r'\(Could not get lock /var/\S+\. It is held by process '
                                     r'\d+ \(python3\)')
        self.assertEqual(status(self.box, PACKAGE), 'install ok installed 9:9-test')


if __name__ == '__main__':
    desktop.main()
