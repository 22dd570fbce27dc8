#!/usr/bin/python3
"""A session bus that takes connections and never answers (a hung bus daemon, an address left
over from another session): the program starts all the same, within the limit of its answers,
says so once, shows the pop-up for new projects and its icon on the XEmbed tray, and ends
at once when asked to."""

import os
import signal
import time

from desktop import E2ETestCase, main
from system import SilentSocket

ANSWER_MS = 1000


class SilentSessionBus(E2ETestCase):
    def test_the_program_goes_on_without_the_bus(self):
        bus = SilentSocket(os.path.join(self.desktop.home, 'silent-bus'))
        self.addCleanup(bus.close)
        address = bus.address
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), refresh=60)
        started = time.monotonic()
        program = self.start_program(folder, env={'DBUS_SESSION_BUS_ADDRESS': address,
                                                  'TN_TEST_ANSWER_MS': str(ANSWER_MS)})

        # Accessibility goes over the session bus, so the X server tells what is on screen.
        program.wait_window()
        program.tray_icon()
        print('pop-up and tray icon %.1f s after the start' % (time.monotonic() - started))
        self.assertEqual(standin.feed_requests(), 1)
        said = program.process.output()
        self.assertEqual(said.count('The session bus (%s) takes connections but gave no answer '
                                    'within 1 s' % address), 1, said)
        self.assertGreaterEqual(bus.connections(), 1)

        ending = time.monotonic()
        program.process.signal(signal.SIGTERM)
        program.wait_exit(2)
        print('ended %.2f s after SIGTERM' % (time.monotonic() - ending))


if __name__ == '__main__':
    main()
