#!/usr/bin/python3
"""GNOME's do-not-disturb where GNOME keeps it: show-banners false in GNOME's settings store
(dconf's own service on the session bus, changed with gsettings as GNOME's settings panel
changes it) holds the program's announcements (see held.py). Also prints what reading GNOME's
settings costs the program: its memory and threads with the schema and without it."""

import os
import sys
import time

from desktop import E2ETestCase, main, process_memory_kib, wait_until
from held import HeldAnnouncements

SCHEMA = 'org.gnome.desktop.notifications'
# How long the program runs after its first poll before its memory is read.
SETTLE = 2


def threads(pid):
    """The names of the threads of process pid."""
    names = []
    for task in sorted(os.listdir('/proc/%d/task' % pid)):
        with open('/proc/%d/task/%s/comm' % (pid, task)) as f:
            names.append(f.read().strip())
    return names


class GnomeBanners(HeldAnnouncements, E2ETestCase):
    """GNOME's do-not-disturb: no notification banners, in GNOME's settings store."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktop.start_settings_store('dconf')

    def set_banners(self, shown):
        self.desktop.gsettings('set', SCHEMA, 'show-banners', 'true' if shown else 'false')

    def begin_hold(self):
        self.set_banners(False)

    def end_hold(self):
        self.set_banners(True)

    def tearDown(self):
        self.desktop.gsettings('reset', SCHEMA, 'show-banners')

    def test_cost_of_the_settings(self):
        """With GNOME's schema the program opens the settings store, whose own thread
        follows its changes; without the schema (no schemas where GLib looks for them) it
        opens nothing. The watches are made before the first poll."""
        standin = self.start_standin('--projects', '0')
        measured = {}
        for case, env in (('with the schema', []),
                          ('without the schema', ['XDG_DATA_DIRS=' + self._test_root])):
            folder = self.make_folder(standin.site, watched=(5,))
            polls = standin.feed_requests()
            program = self.start_program(folder, ['env'] + env + [folder.program])
            wait_until(lambda: standin.feed_requests() > polls, 15, 'the first poll')
            measured[case] = threads(program.pid)
            # A figure, not a check: the program settles after its first poll.
            time.sleep(SETTLE)
            names = threads(program.pid)
            memory = process_memory_kib(program.pid)
            private = memory.get('Private_Clean', 0) + memory.get('Private_Dirty', 0)
            print('%s: Rss %d KiB, Pss %d KiB, private %d KiB; %d threads: %s'
                  % (case, memory['Rss'], memory['Pss'], private, len(names), ', '.join(names)),
                  file=sys.stderr, flush=True)
            program.process.stop()
        self.assertIn('dconf worker', measured['with the schema'])
        self.assertNotIn('dconf worker', measured['without the schema'])

if __name__ == '__main__':
    main()
