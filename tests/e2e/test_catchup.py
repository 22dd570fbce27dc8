#!/usr/bin/python3
"""A poll soon after the connection comes back and after the machine wakes, not an interval
later: the program in a network namespace that is offline until the test connects it, and on
a system bus whose login manager (a stand-in) tells of sleep and waking. A system bus that
takes the connection and never answers costs only that catch-up: the program polls, serves a
second start and ends on SIGTERM as ever."""

import os
import signal
import sys
import time

from desktop import E2ETestCase, Popup, hold, main, wait_until
from system import NamespacedStandin, NetworkNamespace, SilentSocket, SystemBus

# How soon the poll must follow.
CATCH_UP_LIMIT = 10


def feed_answers(standin):
    return standin.state()['feedAnswers']


class CatchUp(E2ETestCase):
    def test_polls_soon_after_the_connection_returns(self):
        try:
            namespace = NetworkNamespace()
        except PermissionError as error:
            self.skipTest('no network namespace: %s' % error)
        self.addCleanup(namespace.delete)
        standin = NamespacedStandin(self.desktop, namespace, '--projects', '1',
                                    '--use-categories', '5')
        self._started.append(standin.process)
        folder = self.make_folder(standin.site, watched=(5,), refresh=1)
        program = self.start_program(folder, args=namespace.command([folder.program]))
        program.tray_icon()
        # The poll at the start found the system offline, and the next is a minute away.
        hold(lambda: standin.feed_requests() == 0, 3, 'no poll while offline')

        connected = time.monotonic()
        namespace.connect()
        wait_until(lambda: standin.feed_requests() >= 1, CATCH_UP_LIMIT,
                   'the poll after the connection came back')
        print('poll %.1f s after the connection came back'
              % (time.monotonic() - connected), file=sys.stderr)
        program.wait_window()
        wait_until(lambda: self.sounds() == 1, 10, 'the sound of the new project')
        self.assertEqual(feed_answers(standin)[0]['status'], 200)

    def test_polls_soon_after_waking(self):
        bus = SystemBus(self.desktop, self._test_root)
        self._started.extend(bus.processes)
        standin = self.start_standin('--projects', '1', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), refresh=1)
        interval = 8
        program = self.start_program(folder, args=[
            'env', 'DBUS_SYSTEM_BUS_ADDRESS=' + bus.address,
            'TN_TEST_POLL_INTERVAL_MS=%d' % (interval * 1000), folder.program])
        wait_until(lambda: standin.feed_requests() == 1, 15, 'the poll at the start')

        # Going to sleep asks for nothing.
        bus.sleep()
        hold(lambda: standin.feed_requests() == 1, 3, 'no poll when going to sleep')
        woke = time.monotonic()
        bus.wake()
        wait_until(lambda: standin.feed_requests() == 2, CATCH_UP_LIMIT, 'the poll after waking')
        print('poll %.1f s after waking' % (time.monotonic() - woke), file=sys.stderr)

        # The interval starts afresh with that poll.
        wait_until(lambda: standin.feed_requests() == 3, interval + 5, 'the next timed poll')
        times = [answer['ms'] / 1000 for answer in feed_answers(standin)]
        self.assertAlmostEqual(times[2] - times[1], interval, delta=1.5)
        self.assertGreater(times[2] - times[0], interval + 2.5)
        # The unchanged feed came back as 304s, asked with the feed's tag.
        self.assertEqual([a['status'] for a in feed_answers(standin)], [200, 304, 304])
        self.assertTrue(program.running())
        self.assertNotIn('login1', program.process.output())

    def test_a_system_bus_that_never_answers_costs_nothing_else(self):
        bus = SilentSocket(os.path.join(self._test_root, 'silent-bus'))
        self.addCleanup(bus.close)
        standin = self.start_standin('--projects', '1', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), refresh=1)
        program = self.start_program(folder, args=[
            'env', 'DBUS_SYSTEM_BUS_ADDRESS=' + bus.address, 'TN_TEST_POLL_INTERVAL_MS=2000',
            folder.program])
        wait_until(lambda: bus.connections() >= 1, 15, 'the connection to the system bus')
        wait_until(lambda: standin.feed_requests() >= 3, 20, 'the polls that follow')
        Popup(program).close()
        program.wait_window_hidden()
        # A second start is handed over ...
        second = self.start_program(folder)
        self.assertEqual(second.wait_exit(10), 0)
        program.wait_window()
        # ... and SIGTERM ends the program.
        sent = time.monotonic()
        program.process.signal(signal.SIGTERM)
        wait_until(lambda: not program.running(), 2.0, 'the end after SIGTERM', interval=0.005)
        print('with a silent system bus: %d polls, the end %.0f ms after SIGTERM'
              % (standin.feed_requests(), (time.monotonic() - sent) * 1000), file=sys.stderr)


if __name__ == '__main__':
    main()
