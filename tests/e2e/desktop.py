"""The desktop an end-to-end test runs the real program on, and the ways a user meets it.

One test file is one CTest test and one process. Its class sets up a desktop of its own:
an Xvfb screen of 1024 x 768 whose work area leaves a 30-pixel task bar at the bottom,
the tray host trayer in that task bar, a session bus with the accessibility bus, a sound
server with a silent sink, an isolated HOME and a stand-in xdg-open first on PATH that
records the addresses it is handed. Each test then gets a fresh exchange stand-in and a
fresh program folder, and observes the program through what the desktop shows: windows
and their places (xdotool, xwininfo), the tray icon, the texts of the controls and their
buttons (accessibility), the sounds it plays, the files it writes and the addresses it
opens. Everything started here is ended when the test ends, also when it fails.

The CTest entry passes the paths in the environment:
  TN_E2E_PROGRAM      the built program
  TN_E2E_STANDIN      the exchange stand-in
  TN_E2E_ASSETS       the folder with categories.txt and notify.wav
  TN_E2E_BUILD        the build folder, for the install
  TN_E2E_ARTIFACTS    where each test leaves its logs and a last screenshot
  TN_E2E_SCREENSHOTS  optional: where the pictures for the documentation go
"""

import collections
import ctypes
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from x11_watch import selection_owner

SCREEN_WIDTH = 1024
SCREEN_HEIGHT = 768
TASK_BAR_HEIGHT = 30

# Xfce's settings daemon, which Debian keeps out of PATH.
XFCONFD = '/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd'

PROGRAM_NAME = 'tarvolink-notify'
WINDOW_TITLE = 'Информер новых проектов Tarvolink'

# How long one test may run in all; CTest's own time-out is a little longer.
TEST_TIME_LIMIT = 160

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Runs in the child between fork and exec: when this driver dies, however it dies,
    # the child gets SIGTERM, so nothing outlives a test that was killed.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def process_memory_kib(pid):
    """The memory of process pid in KiB: the fields of its /proc smaps_rollup (Rss, Pss,
    Private_Clean...) and its VmRSS."""
    values = {}
    with open('/proc/%d/smaps_rollup' % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(':'):
                values[parts[0][:-1]] = int(parts[1])
    with open('/proc/%d/status' % pid) as f:
        values['VmRSS'] = next(int(line.split()[1]) for line in f if line.startswith('VmRSS:'))
    return values


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls predicate until it returns a true value, which is returned; fails the test
    with `what` when timeout seconds pass first."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError('timed out after %.1f s waiting for %s' % (timeout, what))
        time.sleep(interval)


def hold(predicate, duration, what, interval=0.1):
    """Checks that predicate stays true for duration seconds."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        if not predicate():
            raise AssertionError('no longer true: %s' % what)
        time.sleep(interval)


class Process:
    """A process started for the test, in a process group of its own, its output in a
    log file."""

    def __init__(self, args, env, log_path, cwd=None, pass_fds=()):
        self.args = [str(a) for a in args]
        self.log_path = log_path
        self._log = open(log_path, 'ab')
        self._stopped = False
        self.popen = subprocess.Popen(self.args, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                      stdout=self._log, stderr=subprocess.STDOUT,
                                      start_new_session=True, pass_fds=pass_fds,
                                      preexec_fn=_die_with_parent)

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError('%s did not end within %.1f s' % (self.args[0], timeout))

    def signal(self, number):
        if self.running():
            self.popen.send_signal(number)

    def stop(self, grace=3.0):
        """Ends the process and its group: SIGTERM, then SIGKILL after grace seconds."""
        if self._stopped:
            return
        self._stopped = True
        if self.running():
            try:
                os.killpg(self.popen.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.popen.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.popen.wait(grace)
        except subprocess.TimeoutExpired:
            pass
        self._log.close()

    def output(self):
        with open(self.log_path, 'rb') as f:
            return f.read().decode('utf-8', 'replace')


class Desktop:
    """Xvfb, work area, tray host, session bus, sound server and an isolated home. Without
    tray_host the desktop has no notification area until start_tray_host() is called.

    Real desktops add to that: window_manager starts openbox (it frames the windows, keeps
    the active window and the focus), or KDE's KWin when it is 'kwin' (without compositing);
    compositor names a compositing manager ('xcompmgr' or
    'picom'), which draws windows with their opacity; session_standins lists the options of
    the stand-in services on the session bus (session_standins.py: '--watcher' for a tray of
    the StatusNotifierItem kind, '--notifications', '--portal'...), started before the
    program so that it finds them; they are then self.standins.

    With wayland, the screen is a headless Wayland compositor (weston) in place of Xvfb and
    its X11 tools: the program and this driver get WAYLAND_DISPLAY and no DISPLAY, and Qt
    picks its platform itself, as on a user's Wayland desktop.

    With sway, the screen is a headless sway, the wlroots compositor, and the program runs
    on its X11 display (XWayland), as on a sway desktop whose session offers X11: sway runs
    as the user nobody (it refuses root), which lets root's programs onto its display;
    sway_focused() tells which of its windows has the keyboard and sway_type() types there.

    monitors splits the one X screen into monitors (RandR's, as xrandr --setmonitor makes
    them) before anything else starts: a list of Monitor. tray_panel then says where the
    tray host sits: a dict of start_tray_host's arguments (height, monitor)."""

    def __init__(self, root, tray_host=True, window_manager=False, compositor=None,
                 session_standins=None, wayland=False, sway=False, monitors=None,
                 tray_panel=None):
        self.root = root
        self.wayland = wayland
        self.sway = sway
        self.sway_runtime = None
        self.tray_host = tray_host
        self.initial_monitors = monitors or []
        self.tray_panel = tray_panel or {}
        self.window_manager = window_manager
        self.compositor = compositor
        self.session_standins = session_standins
        self.standins = None
        self.home = os.path.join(root, 'home')
        self.runtime = os.path.join(root, 'run')
        self.bin = os.path.join(root, 'bin')
        self.logs = os.path.join(root, 'logs')
        self.opened_log = os.path.join(root, 'opened-urls.txt')
        self.processes = []
        self.display = None
        self.env = None

    # --- setting up -------------------------------------------------------------------

    def start(self):
        for folder in (self.home, self.bin, self.logs):
            os.makedirs(folder)
        os.makedirs(self.runtime, mode=0o700)
        self._write_xdg_open()
        self.env = self._base_env()
        if self.wayland:
            self._start_weston()
        elif self.sway:
            self._start_sway()
        else:
            self._start_xvfb()
            for monitor in self.initial_monitors:
                self.set_monitor(monitor)
            self.xprop_root('-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA',
                            '0,0,%d,%d' % (SCREEN_WIDTH, SCREEN_HEIGHT - TASK_BAR_HEIGHT))
        self._start_bus()
        if self.session_standins is not None:
            from session_standins import SessionStandins
            self.standins = SessionStandins(self, *self.session_standins)
        self._start_sound()
        if self.window_manager:
            self.start_window_manager()
        if self.compositor:
            self.start_compositor(self.compositor)
        if self.tray_host:
            self.start_tray_host(**self.tray_panel)
        # This driver reads the screen through the same display and buses as the program.
        screen = 'WAYLAND_DISPLAY' if self.wayland else 'DISPLAY'
        os.environ.pop('DISPLAY', None)
        os.environ.update({k: self.env[k] for k in (
            screen, 'DBUS_SESSION_BUS_ADDRESS', 'XDG_RUNTIME_DIR', 'HOME')})
        accessibility().start()

    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.lower().endswith('_proxy')
               and k not in ('QT_QPA_PLATFORM', 'DBUS_SESSION_BUS_ADDRESS', 'WAYLAND_DISPLAY',
                             'SESSION_MANAGER', 'XAUTHORITY', 'BROWSER', 'DESKTOP_SESSION',
                             'XDG_CURRENT_DESKTOP', 'PULSE_SERVER', 'DISPLAY')}
        env.update({
            'HOME': self.home,
            'XDG_RUNTIME_DIR': self.runtime,
            'XDG_CONFIG_HOME': os.path.join(self.home, '.config'),
            'XDG_DATA_HOME': os.path.join(self.home, '.local', 'share'),
            'XDG_CACHE_HOME': os.path.join(self.home, '.cache'),
            'PATH': self.bin + os.pathsep + os.environ.get('PATH', '/usr/bin:/bin'),
            'TN_E2E_OPENED': self.opened_log,
            'LANG': 'C.UTF-8',
            'LC_ALL': 'C.UTF-8',
            'no_proxy': '127.0.0.1,localhost',
            'NO_PROXY': '127.0.0.1,localhost',
            'PULSE_SERVER': 'unix:' + os.path.join(self.runtime, 'pulse', 'native'),
        })
        return env

    def _write_xdg_open(self):
        path = os.path.join(self.bin, 'xdg-open')
        with open(path, 'w') as f:
            f.write('#!/bin/sh\n'
                    '# Stands in for the desktop\'s opener: records the address, opens nothing.\n'
                    'printf \'%s\\n\' "$*" >> "$TN_E2E_OPENED"\n')
        os.chmod(path, 0o755)

    def spawn(self, name, args, env=None, cwd=None, pass_fds=()):
        log = os.path.join(self.logs, name + '.log')
        number = 1
        while os.path.exists(log):
            number += 1
            log = os.path.join(self.logs, '%s-%d.log' % (name, number))
        process = Process(args, env or self.env, log, cwd=cwd, pass_fds=pass_fds)
        self.processes.append(process)
        return process

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            self.spawn('xvfb', ['Xvfb', '-displayfd', str(write_end), '-screen', '0',
                                '%dx%dx24' % (SCREEN_WIDTH, SCREEN_HEIGHT),
                                '-nolisten', 'tcp', '-noreset'], pass_fds=(write_end,))
        finally:
            os.close(write_end)
        number = b''
        deadline = time.monotonic() + 15
        while not number.endswith(b'\n'):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([read_end], [], [], max(0, left))
            if not ready:
                raise AssertionError('Xvfb did not report its display')
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError('Xvfb ended: ' + self.processes[-1].output())
            number += chunk
        os.close(read_end)
        self.display = ':' + number.decode().strip()
        self.env['DISPLAY'] = self.display

    def _start_weston(self):
        name = 'wayland-tn'
        self.spawn('weston', ['weston', '--backend=headless-backend.so', '--use-pixman',
                              '--socket=' + name, '--idle-time=0',
                              '--width=%d' % SCREEN_WIDTH, '--height=%d' % SCREEN_HEIGHT])
        wait_until(lambda: os.path.exists(os.path.join(self.runtime, name)), 15,
                   'the Wayland compositor')
        self.env['WAYLAND_DISPLAY'] = name

    def _as_nobody(self, args):
        return ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups'] + args

    def _sway_env(self):
        return dict(self.env, XDG_RUNTIME_DIR=self.sway_runtime, HOME=self.sway_runtime)

    def _start_sway(self):
        # A folder of nobody's own for its runtime files and its configuration, which sets
        # the screen's size and tells the X11 display sway made.
        self.sway_runtime = tempfile.mkdtemp(prefix='tn-sway-')
        os.chown(self.sway_runtime, 65534, 65534)
        config = os.path.join(self.sway_runtime, 'config')
        with open(config, 'w') as f:
            f.write('output HEADLESS-1 resolution %dx%d\n' % (SCREEN_WIDTH, SCREEN_HEIGHT))
            f.write('exec sh -c \'echo $DISPLAY > $XDG_RUNTIME_DIR/display\'\n')
        env = dict(self._sway_env(), WLR_BACKENDS='headless', WLR_LIBINPUT_NO_DEVICES='1',
                   WLR_RENDERER='pixman')
        self.spawn('sway', self._as_nobody(['sway', '-c', config]), env=env)
        display_file = os.path.join(self.sway_runtime, 'display')
        wait_until(lambda: os.path.exists(display_file) and os.path.getsize(display_file), 15,
                   'sway and its X11 display')
        with open(display_file) as f:
            self.display = f.read().strip()
        self.env['DISPLAY'] = self.display
        self.run(self._as_nobody(['xhost', '+si:localuser:root']), timeout=15)
        names = os.listdir(self.sway_runtime)
        self.sway_socket = os.path.join(
            self.sway_runtime, next(n for n in names if n.startswith('sway-ipc.')))
        self.sway_wayland = next(n for n in names
                                 if n.startswith('wayland-') and not n.endswith('.lock'))

    def sway_focused(self):
        """The names of sway's windows that have the keyboard."""
        tree = json.loads(self.run(['swaymsg', '-s', self.sway_socket, '-t', 'get_tree'])
                          .stdout.decode())
        focused = []

        def walk(node):
            if node.get('focused'):
                focused.append(node.get('name'))
            for child in node.get('nodes', []) + node.get('floating_nodes', []):
                walk(child)
        walk(tree)
        return focused

    def sway_type(self, text):
        """Types text, then Enter, on sway's keyboard, where sway has the focus."""
        # wtype is a keyboard of its own, whose keys XWayland drops until it has taken its
        # keymap: a pause first, and a little between the keys.
        self._sway_run(['wtype', '-s', '400', '-d', '10', text, '-k', 'Return'])

    def _sway_run(self, args):
        """Runs args to its end as sway's user, on sway's Wayland display."""
        self.run(self._as_nobody(args), timeout=20,
                 env=dict(self._sway_env(), WAYLAND_DISPLAY=self.sway_wayland))

    def _start_bus(self):
        socket_path = os.path.join(self.runtime, 'bus')
        self.spawn('dbus', ['dbus-daemon', '--session', '--nofork', '--nopidfile',
                            '--address=unix:path=' + socket_path])
        wait_until(lambda: os.path.exists(socket_path), 10, 'the session bus')
        self.env['DBUS_SESSION_BUS_ADDRESS'] = 'unix:path=' + socket_path

    def _start_sound(self):
        self.spawn('pulseaudio', ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1',
                                  '--use-pid-file=no', '--log-target=stderr',
                                  '--load=module-native-protocol-unix',
                                  '--load=module-null-sink sink_name=testsink'])
        wait_until(lambda: self.run(['pactl', 'info'], check=False).returncode == 0, 15,
                   'the sound server')
        self._sound_events = os.path.join(self.logs, 'sound-events.log')
        self.spawn('sound-events', ['pactl', 'subscribe'])

    def start_tray_host(self, height=TASK_BAR_HEIGHT, monitor=None):
        """Starts the tray host trayer in the task bar at the bottom right, of the screen or of
        monitor (its number in xrandr --listmonitors); returns its process."""
        args = ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request',
                '--height', str(height)]
        if monitor is not None:
            args += ['--monitor', str(monitor)]
        return self.start_panel(args + ['--transparent', 'false', '--tint', '0x303030'],
                                name='trayer')

    def start_panel(self, args, name='panel'):
        """Starts a trayer with args as a panel that keeps its edge of the screen for itself
        (a dock with a partial strut, as the desktops' panels are); returns its process once
        its window is mapped and announces its strut."""
        before = self.panels()
        process = self.spawn(name, ['trayer', '--SetDockType', 'true',
                                    '--SetPartialStrut', 'true'] + list(args))
        wait_until(lambda: len(self.panels()) > len(before), 10, 'the panel %s' % name)
        return process

    def panels(self):
        """The windows of panels on the screen that announce a strut, with their
        _NET_WM_STRUT_PARTIAL: {window: (left, right, top, bottom, ...)}."""
        found = {}
        for line in self.window_tree().splitlines():
            if '"panel": ("panel" "trayer")' not in line:
                continue
            window = line.split()[0]
            text = self.run(['xprop', '-id', window, '_NET_WM_STRUT_PARTIAL'],
                            check=False).stdout.decode()
            values = re.findall(r'\d+', text.partition('=')[2])
            if len(values) == 12:
                found[int(window, 16)] = tuple(map(int, values))
        return found

    # --- monitors ---------------------------------------------------------------------

    def set_monitor(self, monitor):
        """Makes a monitor of the screen, or changes the one of that name (xrandr
        --setmonitor; RandR refuses a second monitor on an output, so a monitor on an output
        is taken away first and made anew)."""
        if monitor.name in self.monitors() and monitor.output != 'none':
            self.delete_monitor(monitor.name)
        self.run(['xrandr', '--setmonitor', monitor.name, monitor.xrandr_geometry(),
                  monitor.output])

    def ensure_monitors(self, monitors):
        """Makes the screen's monitors these (a list of Monitor) where they are not."""
        for monitor in monitors:
            if self.monitors().get(monitor.name) != monitor.rect():
                self.set_monitor(monitor)
        wait_until(lambda: self.monitors() == {m.name: m.rect() for m in monitors}, 5,
                   'the monitors %s' % ', '.join(m.name for m in monitors))

    def delete_monitor(self, name):
        self.run(['xrandr', '--delmonitor', name])

    def monitors(self):
        """The screen's monitors, as RandR lists them: {name: (left, top, width, height)}."""
        found = {}
        for line in self.run(['xrandr', '--listmonitors']).stdout.decode().splitlines():
            match = re.match(r'\s*\d+: [+*]*(\S+) (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)', line)
            if match:
                name = match.group(1)
                width, height, left, top = map(int, match.groups()[1:])
                found[name] = (left, top, width, height)
        return found

    def start_window_manager(self):
        """Starts openbox, or KWin when window_manager is 'kwin'; returns its process once it
        manages the screen."""
        if self.window_manager == 'kwin':
            # Without compositing on a virtual screen; it takes a few seconds to start.
            env = dict(self.env, KWIN_COMPOSE='N', QT_QPA_PLATFORM='xcb')
            process = self.spawn('kwin', ['kwin_x11', '--replace'], env=env)
            timeout = 30
        else:
            process = self.spawn('openbox', ['openbox', '--sm-disable'])
            timeout = 10
        wait_until(lambda: 'window id' in self.run(
            ['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'], check=False).stdout.decode(),
            timeout, 'the window manager')
        return process

    def start_compositor(self, name='xcompmgr'):
        """Starts a compositing manager ('xcompmgr' or 'picom'); returns its process once it
        owns the screen's compositing selection."""
        args = {'xcompmgr': ['xcompmgr'],
                'picom': ['picom', '--backend', 'xrender', '--no-fading-openclose']}[name]
        process = self.spawn(name, args)
        wait_until(lambda: selection_owner(self.display, '_NET_WM_CM_S0'), 10,
                   'the compositing manager')
        return process

    def bus_name_owned(self, name):
        """Whether a program owns name on the session bus."""
        result = self.run(['gdbus', 'call', '--session', '--dest', 'org.freedesktop.DBus',
                           '--object-path', '/org/freedesktop/DBus', '--method',
                           'org.freedesktop.DBus.NameHasOwner', name], check=False)
        return result.stdout.decode().strip() == '(true,)'

    def start_settings_store(self, kind):
        """Starts a desktop's own settings store on the session bus, as the desktop runs it:
        'dconf' (GNOME's: dconf's service, changed with gsettings) or 'xfconf' (Xfce's
        settings daemon, changed with xfconf-query). The stores keep their files in the
        desktop's home and runtime folders. Returns the process once it owns its name."""
        program, name = {
            'dconf': ('/usr/libexec/dconf-service', 'ca.desrt.dconf'),
            'xfconf': (XFCONFD, 'org.xfce.Xfconf'),
        }[kind]
        process = self.spawn(kind, [program])
        wait_until(lambda: self.bus_name_owned(name), 10, 'the %s settings store' % kind)
        return process

    def gsettings(self, *args):
        """GLib's settings tool on GNOME's store (dconf), e.g. ('set', schema, key, value)."""
        return self.run(['gsettings'] + list(args), env=dict(self.env, GSETTINGS_BACKEND='dconf')
                        ).stdout.decode().strip()

    def xfconf_query(self, *args):
        """Xfce's settings tool, e.g. ('-c', channel, '-p', property, '-s', value)."""
        return self.run(['xfconf-query'] + [str(a) for a in args]).stdout.decode().strip()

    def stop(self):
        accessibility().stop()
        for process in reversed(self.processes):
            process.stop()
        self.processes = []
        if self.sway_runtime:
            shutil.rmtree(self.sway_runtime, ignore_errors=True)

    # --- commands ---------------------------------------------------------------------

    def run(self, args, check=True, timeout=10, env=None):
        """Runs args to its end in the desktop's environment, or in env."""
        result = subprocess.run([str(a) for a in args], env=env or self.env, capture_output=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError('%s failed: %s' % (' '.join(map(str, args)),
                                                    result.stderr.decode('utf-8', 'replace')))
        return result

    def xprop_root(self, *args):
        self.run(['xprop', '-root'] + list(args))

    def xdotool(self, *args):
        return self.run(['xdotool'] + [str(a) for a in args]).stdout.decode()

    def window_tree(self):
        return self.run(['xwininfo', '-root', '-tree']).stdout.decode('utf-8', 'replace')

    def active_window(self):
        """The window the window manager names active (_NET_ACTIVE_WINDOW), or 0 for none."""
        text = self.run(['xprop', '-root', '_NET_ACTIVE_WINDOW'], check=False).stdout.decode()
        match = re.search(r'window id # (0x[0-9a-f]+)', text)
        return int(match.group(1), 16) if match else 0

    def window_property(self, window, name):
        """What xprop prints of one property of a window, e.g. 'WM_HINTS'."""
        return self.run(['xprop', '-id', window, name], check=False).stdout.decode()

    def window_state(self, window):
        """The atoms of a window's _NET_WM_STATE, e.g. ['_NET_WM_STATE_FULLSCREEN']."""
        text = self.run(['xprop', '-id', window, '_NET_WM_STATE'], check=False).stdout.decode()
        return re.findall(r'_NET_WM_STATE_[A-Z_]+', text)

    # --- what the screen shows ----------------------------------------------------------

    def windows(self, pid, title=WINDOW_TITLE):
        """The visible windows of process pid with this exact title (None: any)."""
        name = '' if title is None else '^%s$' % re.escape(title)
        result = self.run(['xdotool', 'search', '--all', '--onlyvisible', '--pid', pid,
                           '--name', name], check=False)
        return [int(w) for w in result.stdout.split()]

    def geometry(self, window):
        """Place and size of a window on the screen: (left, top, width, height)."""
        values = dict(line.split('=', 1) for line in
                      self.xdotool('getwindowgeometry', '--shell', window).split())
        return (int(values['X']), int(values['Y']), int(values['WIDTH']),
                int(values['HEIGHT']))

    def tray_icons(self, class_name=PROGRAM_NAME):
        """The screen rectangles of the icons of class_name that the tray host holds."""
        icons = []
        inside_panel = None
        for line in self.window_tree().splitlines():
            depth = len(line) - len(line.lstrip())
            if '"panel": ("panel" "trayer")' in line:
                inside_panel = depth
                continue
            if inside_panel is not None and depth <= inside_panel:
                inside_panel = None
            if inside_panel is None or '("%s" ' % class_name not in line:
                continue
            match = re.search(r'(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$', line)
            if match:
                width, height, left, top = map(int, match.groups())
                icons.append((left, top, width, height))
        return icons

    def click(self, x, y, button=1):
        self.xdotool('mousemove', int(x), int(y))
        time.sleep(0.05)
        self.xdotool('click', button)

    def click_center(self, rect, button=1):
        left, top, width, height = rect
        self.click(left + width // 2, top + height // 2, button)

    def key(self, *names):
        self.xdotool('key', *names)

    def screenshot(self, path, rect=None):
        if self.sway:
            # XWayland's root window holds no picture: the compositor's screen.
            shot = os.path.join(self.sway_runtime, 'screen.png')
            self._sway_run(['grim', shot])
            shutil.copy(shot, path)
            return
        args = ['/usr/bin/import', '-display', self.display, '-window', 'root']
        if rect:
            left, top, width, height = rect
            left, top = max(0, left), max(0, top)
            width = min(width, SCREEN_WIDTH - left)
            height = min(height, SCREEN_HEIGHT - top)
            args += ['-crop', '%dx%d+%d+%d' % (width, height, left, top), '+repage']
        self.run(args + [path], timeout=20)

    def colours(self, rect):
        """How many pixels of each colour (r, g, b) the screen shows in rect."""
        left, top, width, height = rect
        raw = self.run(['/usr/bin/import', '-display', self.display, '-window', 'root',
                        '-crop', '%dx%d+%d+%d' % (width, height, left, top), '+repage',
                        '-depth', '8', 'rgb:-'], timeout=20).stdout
        return collections.Counter(zip(raw[0::3], raw[1::3], raw[2::3]))

    # --- sound and addresses ----------------------------------------------------------

    def sounds_played(self):
        """How many sound streams programs have opened on the sound server."""
        path = os.path.join(self.logs, 'sound-events.log')
        with open(path, 'rb') as f:
            return f.read().decode('utf-8', 'replace').count("Event 'new' on sink-input")

    def opened_urls(self):
        """The addresses handed to xdg-open, oldest first."""
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log, encoding='utf-8') as f:
            return f.read().splitlines()


class Monitor(collections.namedtuple('Monitor', 'name left top width height output')):
    """A monitor of the X screen: its name, place and size in pixels, and the output it shows
    on ('none' for a monitor of no output)."""

    def rect(self):
        return (self.left, self.top, self.width, self.height)

    def xrandr_geometry(self):
        # Sizes in millimetres as for a screen of 96 dots per inch.
        return '%d/%dx%d/%d+%d+%d' % (self.width, round(self.width * 25.4 / 96), self.height,
                                      round(self.height * 25.4 / 96), self.left, self.top)


class Standin:
    """The exchange stand-in on 127.0.0.1, and its control requests."""

    def __init__(self, desktop, *args):
        self.process = desktop.spawn('standin', [os.environ['TN_E2E_STANDIN'], '--port', '0']
                                     + [str(a) for a in args])
        self.site = wait_until(self._read_site, 10, 'the stand-in\'s address')
        self._opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def _read_site(self):
        for line in self.process.output().splitlines():
            if line.startswith('http://127.0.0.1:'):
                return line.strip()
        if not self.process.running():
            raise AssertionError('the stand-in ended: ' + self.process.output())
        return None

    def _request(self, command, params):
        query = urllib.parse.urlencode({k: str(v) for k, v in params.items()},
                                       quote_via=urllib.parse.quote)
        url = '%s/control/%s%s' % (self.site, command, '?' + query if query else '')
        with self._opener.open(urllib.request.Request(url, method='POST'), timeout=10) as r:
            return r.read().decode('utf-8')

    def control(self, command, **params):
        return json.loads(self._request(command, params))

    def log(self):
        """The requests the stand-in answered: "<ms since start> <method> <path>" lines."""
        return self._request('log', {}).splitlines()

    def add(self, **params):
        """Posts new projects; returns them, newest last."""
        return self.control('add', **params)

    def fault(self, mode, **params):
        self.control('fault', mode=mode, **params)

    def state(self):
        return self.control('state')

    def projects(self):
        return self.state()['projects']

    def feed_requests(self):
        return self.state()['feedRequests']

    def stop(self):
        self.process.stop()


def read_ini(path):
    """The sections of an INI file as {section: {key: value}}, names in lower case."""
    sections = {}
    current = None
    if not os.path.exists(path):
        return sections
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8', 'replace')
    for line in text.splitlines():
        line = line.strip()
        if line.startswith('[') and line.endswith(']'):
            current = sections.setdefault(line[1:-1].strip().lower(), {})
        elif current is not None and '=' in line and not line.startswith(';'):
            key, value = line.split('=', 1)
            current[key.strip().lower()] = value.strip()
    return sections


class ProgramFolder:
    """A program folder with a settings file whose "Site" points at the stand-in: a fresh
    one in root with a copy of the built program, the category list (unless categories is
    false) and the sound, or the existing folder at path (an installed program)."""

    def __init__(self, root, site, watched=(5, 12), refresh=1, main=None, categories=True,
                 path=None):
        if path is None:
            # A blank in the path, as in many users' folders.
            path = tempfile.mkdtemp(prefix='program folder ', dir=root)
            assets = os.environ['TN_E2E_ASSETS']
            shutil.copy2(os.environ['TN_E2E_PROGRAM'], os.path.join(path, PROGRAM_NAME))
            if categories:
                shutil.copy(os.path.join(assets, 'categories.txt'), path)
            shutil.copy(os.path.join(assets, 'notify.wav'), path)
        self.path = path
        self.program = os.path.join(path, PROGRAM_NAME)
        self.ini_path = os.path.join(path, PROGRAM_NAME + '.INI')
        lines = ['[Options]', 'Refresh=%d' % refresh]
        lines += ['category_id_%d=1' % c for c in watched]
        lines += ['', '[Main]', 'Site=' + site]
        lines += ['%s=%s' % item for item in (main or {}).items()]
        with open(self.ini_path, 'w', encoding='utf-8') as f:
            f.write('\n'.join(lines) + '\n')

    def ini(self):
        return read_ini(self.ini_path)

    def main_value(self, key):
        return self.ini().get('main', {}).get(key.lower())

    def files(self):
        return sorted(os.listdir(self.path))

    def temp_file_exists(self):
        return os.path.exists(os.path.join(self.path, '~.dat'))


BUTTON_NAMES = {
    'yes': ('Yes', 'Да'),
    'no': ('No', 'Нет'),
    'ok': ('OK', 'Ок', 'ОК'),
}


class Program:
    """The program, started from a folder other than its own, with accessibility on; env
    adds to the desktop's environment or changes it."""

    def __init__(self, desktop, folder, args=None, env=None):
        env = dict(desktop.env, **(env or {}))
        env.update({'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1', 'QT_ACCESSIBILITY': '1'})
        if not desktop.wayland:
            env['QT_QPA_PLATFORM'] = 'xcb'
        self.desktop = desktop
        self.folder = folder
        self.process = desktop.spawn('program', args or [folder.program], env=env,
                                     cwd=desktop.home)

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.running()

    def wait_exit(self, timeout=10):
        return self.process.wait(timeout)

    # --- the notification window ------------------------------------------------------

    def window(self):
        """The id of the visible notification window, or None."""
        windows = self.desktop.windows(self.pid)
        return windows[0] if windows else None

    def wait_window(self, timeout=15):
        return wait_until(self.window, timeout, 'the notification window')

    def wait_window_hidden(self, timeout=10):
        wait_until(lambda: self.window() is None, timeout, 'the window to hide')

    def window_geometry(self):
        return self.desktop.geometry(self.wait_window())

    # --- message boxes ----------------------------------------------------------------

    def message_box(self, caption, timeout=10):
        """Waits for the program's message box with this caption."""
        return accessibility().window(self.pid, name=caption, timeout=timeout)

    def alerts(self):
        """The message boxes the program shows now."""
        from a11y import safe
        return [w for w in accessibility().windows(self.pid)
                if safe(w.get_role_name) in ('alert', 'dialog')
                and safe(w.get_name) not in ('Настройки', 'О программе')]

    def box_texts(self, box):
        from a11y import controls, text_of
        return [text_of(c) for c in controls(box, 'label')]

    def answer(self, box, button):
        """Presses the box's button 'yes', 'no' or 'ok', whichever language it speaks."""
        from a11y import controls, press, safe
        wanted = BUTTON_NAMES[button]
        for control in controls(box, 'push button'):
            name = (safe(control.get_name) or '').replace('&', '')
            if name in wanted:
                press(control)
                return
        raise AssertionError('no %s button in the box' % button)

    # --- the tray ---------------------------------------------------------------------

    def tray_icon(self, timeout=15):
        """The screen rectangle of the program's tray icon, once the tray host has laid it
        out (it embeds an icon at a stub size and moves it into place)."""
        last = [None]

        def settled():
            icons = [r for r in self.desktop.tray_icons() if r[2] > 1 and r[3] > 1]
            current = icons[0] if icons else None
            stable = current is not None and current == last[0]
            last[0] = current
            return current if stable else None
        return wait_until(settled, timeout, 'the tray icon', interval=0.15)

    def click_tray_icon(self):
        self.desktop.click_center(self.tray_icon(), 1)

    def menu_rect(self, margin=0, to_screen_corner=False):
        """The screen rectangle of the open tray menu, widened by margin, or to the lower
        right corner of the screen (where the tray icon is)."""
        popup = self.window()

        def menus():
            found = []
            for window in self.desktop.windows(self.pid, title=None):
                rect = self.desktop.geometry(window)
                if window != popup and rect[3] > 60:
                    found.append(rect)
            return found
        left, top, width, height = wait_until(menus, 5, 'the tray menu')[0]
        left, top = left - margin, top - margin
        if to_screen_corner:
            return (left, top, SCREEN_WIDTH - left, SCREEN_HEIGHT - top)
        return (left, top, width + 2 * margin, height + 2 * margin)

    def choose_from_tray_menu(self, caption, before_choosing=None):
        """Opens the tray icon's menu with a right click and chooses an item with the
        keyboard, as a user would: arrows down until caption is highlighted, then Enter.
        before_choosing runs while the item is highlighted. Returns the captions of the
        menu's items."""
        return self.choose_from_menu(lambda: self.desktop.click_center(self.tray_icon(), 3),
                                     caption, before_choosing)

    def choose_from_menu(self, open_menu, caption, before_choosing=None):
        """Opens a menu with open_menu() and chooses an item as choose_from_tray_menu does;
        with caption None it chooses nothing and closes the menu. Returns the captions of
        the menu's items, the disabled ones too."""
        a11y = accessibility()
        app = a11y.application(self.pid)
        a11y.start_following_focus()
        try:
            open_menu()
            seen = []
            for _ in range(12):
                self.desktop.key('Down')
                item = a11y.wait_focus(lambda acc: acc.get_role_name() == 'menu item', 5,
                                       'a highlighted menu item')
                name = item.get_name()
                if caption is None:
                    items = a11y.sibling_names(item)
                    self.desktop.key('Escape')
                    return items
                if seen and name == seen[0]:
                    break
                seen.append(name)
                if name == caption:
                    items = a11y.sibling_names(item)
                    if before_choosing:
                        before_choosing()
                    self.desktop.key('Return')
                    return items
            self.desktop.key('Escape')
            raise AssertionError('no menu item %r among %r (%s)' % (caption, seen, app))
        finally:
            a11y.stop_following_focus()


COUNTER = re.compile(r'^(\d+) из (\d+)$')
HINTS = {
    'budget': 'Бюджет проекта',
    'date': 'Дата размещения проекта',
    'category': 'Основная категория проекта',
}

# The window's pictures, which the toolkit reports as labels too.
PICTURES = ('Закрыть окно', 'Сайт Tarvolink', 'Полоса для перетаскивания окна')


class Popup:
    """The notification window as a screen reader reads it, and clicks on its parts."""

    def __init__(self, program, timeout=15, x11_title=True):
        """x11_title false: the window is found through accessibility alone, where its X11
        title is not the UTF-8 one that xdotool matches (Qt's WM_NAME in the POSIX locale)."""
        self.program = program
        if x11_title and not program.desktop.wayland:
            program.wait_window(timeout)
        self.window = accessibility().window(program.pid, name=WINDOW_TITLE, timeout=timeout)

    def fields(self):
        """What the window shows: title, budget, date, category, counter, description."""
        from a11y import controls, extents, hint_of, safe, text_of
        shown = {}
        untitled = []
        for label in controls(self.window, 'label'):
            text = (safe(label.get_name) or '').strip()
            hint = hint_of(label)
            kind = next((k for k, h in HINTS.items() if h == hint), None)
            if kind:
                shown[kind] = text
            elif COUNTER.match(text):
                shown['counter'] = text
            elif text not in PICTURES:
                untitled.append((extents(label)[1], text))
        if untitled:
            shown['title'] = min(untitled)[1]
        for box in controls(self.window, 'text'):
            shown['description'] = text_of(box).strip()
        return shown

    def wait_fields(self, timeout=5, **expected):
        """Waits until every named field shows the expected text; returns all fields."""
        last = {}

        def matches():
            last.clear()
            last.update(self.fields())
            return all(last.get(k) == v for k, v in expected.items()) and dict(last)
        try:
            return wait_until(matches, timeout, 'the window to show %r' % expected)
        except AssertionError:
            raise AssertionError('the window shows %r, not %r' % (last, expected))

    def counter(self):
        return self.fields().get('counter')

    def control(self, name, role=None):
        from a11y import find
        return find(self.window, role=role, name=name)

    def click(self, name, button=1):
        """Clicks with the mouse in the middle of the control with that name or hint."""
        from a11y import extents
        self.program.desktop.click_center(extents(self.control(name)), button)

    def click_title(self, button=1):
        from a11y import controls, extents, safe
        title = self.fields().get('title')
        for label in controls(self.window, 'label'):
            if safe(label.get_name) == title:
                self.program.desktop.click_center(extents(label), button)
                return
        raise AssertionError('no title label')

    def previous(self):
        self.click('Предыдущий проект')

    def next(self):
        self.click('Следующий проект')

    def delete(self):
        self.click('Удалить проект из памяти')

    def close(self):
        self.click('Закрыть окно')


_accessibility = None


def accessibility():
    global _accessibility
    if _accessibility is None:
        from a11y import Accessibility
        _accessibility = Accessibility()
    return _accessibility


# The desktops that are up, with their temporary folders: ended by main() also when a
# signal cuts a test short.
_live_desktops = []


class E2ETestCase(unittest.TestCase):
    """Base of the end-to-end tests: one desktop per test file, a fresh stand-in, program
    folder and program per test, all ended afterwards."""

    desktop = None
    # The kind of desktop (see Desktop): False, no notification area; a window manager; a
    # compositing manager; stand-in services on the session bus; Wayland in place of X11;
    # sway with its X11 display.
    tray_host = True
    window_manager = False
    compositor = None
    session_standins = None
    wayland = False
    sway = False
    # The screen's monitors (a list of Monitor) and where the tray host sits (a dict of
    # Desktop.start_tray_host's arguments).
    monitors = None
    tray_panel = None

    @classmethod
    def setUpClass(cls):
        cls._root = tempfile.mkdtemp(prefix='tn-e2e-')
        cls.desktop = Desktop(cls._root, tray_host=cls.tray_host,
                              window_manager=cls.window_manager, compositor=cls.compositor,
                              session_standins=cls.session_standins, wayland=cls.wayland,
                              sway=cls.sway, monitors=cls.monitors, tray_panel=cls.tray_panel)
        _live_desktops.append((cls.desktop, cls._root))
        try:
            cls.desktop.start()
        except BaseException:
            _end_desktop(cls.desktop, cls._root)
            raise

    @classmethod
    def tearDownClass(cls):
        _end_desktop(cls.desktop, cls._root)

    def setUp(self):
        self._test_root = tempfile.mkdtemp(prefix=self._testMethodName + '-', dir=self._root)
        self.addCleanup(shutil.rmtree, self._test_root, True)
        self._started = []
        self._sounds_before = self.desktop.sounds_played()
        self.addCleanup(self._end_started)
        self.addCleanup(self._save_artifacts)

    def sounds(self):
        """How many sounds were played since this test began."""
        return self.desktop.sounds_played() - self._sounds_before

    def start_standin(self, *args):
        standin = Standin(self.desktop, *args)
        self._started.append(standin.process)
        return standin

    def make_folder(self, site, **options):
        return ProgramFolder(self._test_root, site, **options)

    def start_with_projects(self, count, poll_interval_ms=None, **folder_options):
        """The stand-in with count projects of category 5, a program folder that watches it
        (with folder_options) and its program, polling every poll_interval_ms when given;
        returns them and the pop-up, once it shows the first of the projects."""
        standin = self.start_standin('--projects', count, '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), **folder_options)
        args = None
        if poll_interval_ms:
            args = ['env', 'TN_TEST_POLL_INTERVAL_MS=%d' % poll_interval_ms, folder.program]
        program = self.start_program(folder, args)
        popup = Popup(program)
        popup.wait_fields(counter='1 из %d' % count)
        return standin, folder, program, popup

    def start_xterm(self, *command):
        """An xterm titled "typing", running command when given; its window once shown."""
        args = ['xterm', '-title', 'typing'] + (['-e'] + list(command) if command else [])
        xterm = self.desktop.spawn('xterm', args)
        self.addCleanup(xterm.stop)
        return wait_until(lambda: self.desktop.windows(xterm.pid, 'typing'), 15, 'the xterm')[0]

    def start_program(self, folder, args=None, env=None):
        """Starts the program of folder, or the command args (which start it), with env added
        to the desktop's environment."""
        program = Program(self.desktop, folder, args, env)
        self._started.append(program.process)
        return program

    def _end_started(self):
        for process in reversed(self._started):
            process.stop()
        # Clear what the next test must not see: recorded addresses.
        if os.path.exists(self.desktop.opened_log):
            os.remove(self.desktop.opened_log)

    def _save_artifacts(self):
        target = os.environ.get('TN_E2E_ARTIFACTS')
        if not target:
            return
        target = os.path.join(target, type(self).__name__ + '.' + self._testMethodName)
        shutil.rmtree(target, ignore_errors=True)
        os.makedirs(target)
        try:
            if not self.desktop.wayland:
                self.desktop.screenshot(os.path.join(target, 'screen.png'))
        except Exception as error:  # the screen may be gone when the test broke it
            print('no screenshot: %s' % error, file=sys.stderr)
        for name in os.listdir(self.desktop.logs):
            shutil.copy(os.path.join(self.desktop.logs, name), target)

    def doc_screenshot(self, name, rect, move_pointer=True):
        """Saves a picture for the documentation when TN_E2E_SCREENSHOTS is set."""
        target = os.environ.get('TN_E2E_SCREENSHOTS')
        if target:
            os.makedirs(target, exist_ok=True)
            if move_pointer:
                # The pointer out of the picture, so no control shows its hover look.
                self.desktop.xdotool('mousemove', 0, 0)
            self.desktop.screenshot(os.path.join(target, 'e2e-%s.png' % name), rect)


def _end_desktop(desktop, root):
    if (desktop, root) in _live_desktops:
        _live_desktops.remove((desktop, root))
    desktop.stop()
    shutil.rmtree(root, ignore_errors=True)


def main():
    """Runs the tests of the calling file with a limit on the whole run; SIGTERM and the
    limit both end the run through the normal clean-up."""

    def interrupt(number, _frame):
        raise KeyboardInterrupt('signal %d' % number)

    def out_of_time(_number, _frame):
        raise TimeoutError('the test ran longer than %d s' % TEST_TIME_LIMIT)

    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(TEST_TIME_LIMIT)
    try:
        unittest.main(verbosity=2)
    finally:
        for desktop, root in list(_live_desktops):
            _end_desktop(desktop, root)
