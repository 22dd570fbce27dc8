#!/usr/bin/python3
"""Stands in for the login manager on the bus at the address given as the one argument: owns
org.freedesktop.login1 there and emits its Manager's PrepareForSleep(true) on SIGUSR1 and
PrepareForSleep(false) on SIGUSR2, as the machine going to sleep and waking would. Prints
"ready" once it owns the name; ends on SIGTERM."""

import signal
import sys

from gi.repository import Gio, GLib

NAME = 'org.freedesktop.login1'


def main():
    bus = Gio.DBusConnection.new_for_address_sync(
        sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    loop = GLib.MainLoop()

    def prepare_for_sleep(sleeping):
        bus.emit_signal(None, '/org/freedesktop/login1', NAME + '.Manager', 'PrepareForSleep',
                        GLib.Variant('(b)', (sleeping,)))
        bus.flush_sync(None)
        print('PrepareForSleep(%s)' % str(sleeping).lower(), flush=True)
        return GLib.SOURCE_CONTINUE

    def lost(*_):
        print('lost the name %s' % NAME, flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: print('ready', flush=True), lost)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, prepare_for_sleep, True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, prepare_for_sleep, False)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == '__main__':
    main()
