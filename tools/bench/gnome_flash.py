#!/usr/bin/python3
"""Measures what GNOME draws of the pop-up as it comes up: on a headless GNOME Shell (GNOME
43, its X11 programs on XWayland) the program shows its pop-up for the first poll, and the
shell's own screenshots of one point of the pop-up, taken one after another, tell its opacity
on each frame from the moment it is first drawn until the fade ends. Prints the opacity as it
changes, with the time since the start, and how long the pop-up was drawn fully opaque before
the fade began; no assertions.

    tools/bench/gnome_flash.py [BUILD] [--runs N]

BUILD is the build folder (build/ by default); it needs the program and the stand-in. Needs
gnome-shell, xwayland and ImageMagick. The shell lets only a few programs take screenshots,
among them GNOME's screenshot tool: this one takes that tool's name on its session bus."""

import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))

WIDTH, HEIGHT = 1024, 768
# A point of the pop-up's own colour at its default place, below the frame of its fields.
POINT = (558, 731)
POPUP_COLOUR = (255, 255, 221)
SAMPLING_S = 4.0


def start(args, env, log):
    return subprocess.Popen(args, env=env, stdout=open(log, 'w'), stderr=subprocess.STDOUT,
                            start_new_session=True)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise SystemExit('timed out waiting for ' + what)
        time.sleep(0.1)


class Shell:
    """A headless GNOME Shell with its session bus, and a stand-in system bus (the shell
    asks it for the login manager)."""

    def __init__(self, root):
        self.root = root
        self.runtime = os.path.join(root, 'run')
        os.makedirs(self.runtime, mode=0o700)
        self.processes = []
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime,
                        HOME=os.path.join(root, 'home'), LANG='C.UTF-8', LC_ALL='C.UTF-8',
                        DBUS_SESSION_BUS_ADDRESS='unix:path=%s/bus' % self.runtime,
                        DBUS_SYSTEM_BUS_ADDRESS='unix:path=%s/system-bus' % self.runtime)
        for name in ('WAYLAND_DISPLAY', 'DISPLAY', 'QT_QPA_PLATFORM', 'XAUTHORITY'):
            self.env.pop(name, None)
        os.makedirs(self.env['HOME'])
        for bus in ('bus', 'system-bus'):
            self.spawn(bus, ['dbus-daemon', '--session', '--nofork', '--nopidfile',
                             '--address=unix:path=%s/%s' % (self.runtime, bus)])
            wait_until(lambda: os.path.exists(os.path.join(self.runtime, bus)), 10, bus)
        self.spawn('gnome-shell', ['gnome-shell', '--headless', '--wayland',
                                   '--virtual-monitor', '%dx%d' % (WIDTH, HEIGHT),
                                   '--wayland-display', 'tn-gnome'])
        log = os.path.join(root, 'gnome-shell.log')
        wait_until(lambda: 'Using public X11 display' in open(log).read(), 30, 'the shell')
        display = open(log).read().split('Using public X11 display ')[1].split(',')[0]
        self.env['DISPLAY'] = display
        wait_until(lambda: glob.glob(os.path.join(self.runtime, '.mutter-Xwaylandauth.*')), 10,
                   'XWayland\'s authority')
        self.env['XAUTHORITY'] = glob.glob(os.path.join(self.runtime, '.mutter-Xwaylandauth.*'))[0]
        os.environ['DBUS_SESSION_BUS_ADDRESS'] = self.env['DBUS_SESSION_BUS_ADDRESS']
        from gi.repository import Gio, GLib
        self.GLib = GLib
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        self.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                  'RequestName', '(su)', ('org.gnome.Screenshot', 4))
        wait_until(lambda: self.owned('org.gnome.Shell.Screenshot'), 30, 'the shell\'s screenshots')
        # The shell starts in its overview, which shows windows as small pictures, and may
        # open it again as its start-up ends: it is closed until it stays closed.
        closed = 0
        deadline = time.monotonic() + 30
        while closed < 4:
            if time.monotonic() > deadline:
                raise SystemExit('the shell keeps its overview open')
            if self.overview_open():
                closed = 0
                self.call('org.gnome.Shell', '/org/gnome/Shell',
                          'org.freedesktop.DBus.Properties', 'Set', '(ssv)',
                          ('org.gnome.Shell', 'OverviewActive', GLib.Variant('b', False)))
            else:
                closed += 1
            time.sleep(0.5)

    def spawn(self, name, args, env=None):
        process = start(args, env or self.env, os.path.join(self.root, name + '.log'))
        self.processes.append(process)
        return process

    def call(self, service, path, interface, method, signature, values):
        return self.bus.call_sync(service, path, interface, method,
                                  self.GLib.Variant(signature, values), None, 0, 10000,
                                  None).unpack()

    def overview_open(self):
        return self.call('org.gnome.Shell', '/org/gnome/Shell', 'org.freedesktop.DBus.Properties',
                         'Get', '(ss)', ('org.gnome.Shell', 'OverviewActive'))[0]

    def owned(self, name):
        return self.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
                         'org.freedesktop.DBus', 'NameHasOwner', '(s)', (name,))[0]

    def colour(self, path):
        """The colour of one point of the screen, as the shell draws it now."""
        x, y = POINT
        self.call('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot',
                  'org.gnome.Shell.Screenshot', 'ScreenshotArea', '(iiiibs)',
                  (x, y, 1, 1, False, path))
        return path

    def stop(self):
        for process in reversed(self.processes):
            stop(process)


def rgb(path):
    text = subprocess.run(['/usr/bin/convert', path, '-format',
                           '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]',
                           'info:'], capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in text.split(','))


def run_once(shell, build, number):
    from desktop import ProgramFolder
    folder_root = tempfile.mkdtemp(prefix='run-%d-' % number, dir=shell.root)
    standin = shell.spawn('standin-%d' % number, [
        os.path.join(build, 'tools', 'standin', 'tarvolink-standin'), '--port', '0',
        '--projects', '1', '--use-categories', '5'])
    log = os.path.join(shell.root, 'standin-%d.log' % number)
    wait_until(lambda: 'http://127.0.0.1:' in open(log).read(), 10, 'the stand-in')
    site = next(line.strip() for line in open(log) if line.startswith('http://127.0.0.1:'))
    folder = ProgramFolder(folder_root, site, watched=(5,))
    shots = tempfile.mkdtemp(prefix='shots-', dir=shell.root)
    background = rgb(shell.colour(os.path.join(shots, 'background.png')))
    program = shell.spawn('program-%d' % number, [folder.program])
    started = time.monotonic()
    taken = []
    while time.monotonic() - started < SAMPLING_S:
        path = shell.colour(os.path.join(shots, '%05d.png' % len(taken)))
        taken.append((time.monotonic() - started, path))
    stop(program)
    stop(standin)
    channel = max(range(3), key=lambda c: abs(POPUP_COLOUR[c] - background[c]))
    changes = []
    for seconds, path in taken:
        colour = rgb(path)
        alpha = round(255 * (colour[channel] - background[channel]) /
                      (POPUP_COLOUR[channel] - background[channel]))
        if not changes or changes[-1][1] != alpha:
            changes.append((seconds, alpha))
    print('run %d (%d frames sampled):' % (number, len(taken)))
    # The pop-up drawn whole, from its first frame at full opacity until a frame shows it at
    # another, all before the fade's first step.
    opaque_ms = 0.0
    for (seconds, alpha), (after, _) in zip(changes, changes[1:] + [(SAMPLING_S, None)]):
        if 0 < alpha < 250:
            break
        if alpha >= 250:
            opaque_ms += (after - seconds) * 1000
    for seconds, alpha in changes[:8]:
        print('  %7.1f ms  opacity %3d' % (seconds * 1000, alpha))
    if all(alpha == 0 for _, alpha in changes):
        print('  the pop-up was not seen at %d, %d' % POINT)
    else:
        print('  fully opaque before the fade: %.1f ms' % opaque_ms)
    shutil.rmtree(shots, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build', nargs='?', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--runs', type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.environ['TN_E2E_PROGRAM'] = os.path.join(build, 'program', 'tarvolink-notify')
    os.environ['TN_E2E_ASSETS'] = os.path.join(ROOT, 'assets')
    root = tempfile.mkdtemp(prefix='tn-gnome-flash-')
    shell = None
    try:
        shell = Shell(root)
        for number in range(1, args.runs + 1):
            run_once(shell, build, number)
    finally:
        if shell:
            shell.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    main()
