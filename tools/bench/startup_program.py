#!/usr/bin/python3
"""Times the real program's start-up with many categories: from its start to its first
request of the feed, for 100, 1,000 and 10,000 categories (half of them watched), on the
desktop of the end-to-end tests (Xvfb, a tray host, a session bus) against the exchange
stand-in. Prints the median of several starts for each size; no assertions.

    tools/bench/startup_program.py [BUILD] [--runs N]

BUILD is the build folder (build/ by default); it needs the program and the stand-in."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'e2e'))

FEED_PATH = '/rss/projects.rss'


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('build', nargs='?', default=os.path.join(ROOT, 'build'))
    parser.add_argument('--runs', type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    os.environ['TN_E2E_PROGRAM'] = os.path.join(build, 'program', 'tarvolink-notify')
    os.environ['TN_E2E_STANDIN'] = os.path.join(build, 'tools', 'standin', 'tarvolink-standin')
    os.environ['TN_E2E_ASSETS'] = os.path.join(ROOT, 'assets')

    import desktop as e2e

    root = tempfile.mkdtemp(prefix='tn-startup-')
    screen = e2e.Desktop(root)
    try:
        screen.start()
        print('The program from its start to its first request of the feed, median of %d '
              'starts (ms)' % args.runs)
        print('%12s %12s %12s %12s' % ('categories', 'median', 'min', 'max'))
        for categories in (100, 1000, 10000):
            times = [start_once(e2e, screen, root, categories) for _ in range(args.runs)]
            print('%12d %12.0f %12.0f %12.0f' % (categories, statistics.median(times),
                                                   min(times), max(times)))
            sys.stdout.flush()
    finally:
        screen.stop()
        shutil.rmtree(root, ignore_errors=True)


def start_once(e2e, screen, root, categories):
    standin = e2e.Standin(screen)
    folder = e2e.ProgramFolder(root, standin.site, watched=range(1000, 1000 + categories, 2))
    with open(os.path.join(folder.path, 'categories.txt'), 'w', encoding='utf-8') as f:
        for i in range(categories):
            f.write('Категория %d=%d\n' % (i, 1000 + i))
    # The stand-in logs this request, then the feed's, each with its own clock's time.
    standin.fault('none')
    program = e2e.Program(screen, folder)
    try:
        def first_request():
            lines = [line.split() for line in standin.log()]
            marks = [int(line[0]) for line in lines if line[2].startswith('/control/fault')]
            feeds = [int(line[0]) for line in lines if line[2].split('?')[0] == FEED_PATH]
            return feeds[0] - marks[-1] if feeds else None
        return e2e.wait_until(first_request, 150, 'the first request of the feed',
                              interval=0.01)
    finally:
        program.process.stop()
        standin.stop()
        shutil.rmtree(folder.path, ignore_errors=True)


if __name__ == '__main__':
    main()
