#!/usr/bin/python3
"""Where things stand, on an XEmbed tray (trayer): the icon as the tray draws it carries the
count of new projects, is greyed while the exchange cannot be reached, and shows its
tooltip when the pointer rests on it. With TN_E2E_SCREENSHOTS set, this test also takes the
pictures of the documentation. The poll interval is shortened to a few seconds
(TN_TEST_POLL_INTERVAL_MS)."""

import os
import time

from a11y import safe
from desktop import (SCREEN_HEIGHT, SCREEN_WIDTH, E2ETestCase, Popup, accessibility, main,
                     wait_until)

INTERVAL = 2
NAME = 'Информер новых проектов Tarvolink'


def is_red(pixel):
    r, g, b = pixel
    return r > 180 and g < 90 and b < 90


def is_blue(pixel):
    r, g, b = pixel
    return b > 150 and r < 110


class TrayBadge(E2ETestCase):
    def start_program(self, folder, args=None):
        return super().start_program(folder, args or [
            'env', 'TN_TEST_POLL_INTERVAL_MS=%d' % (INTERVAL * 1000), folder.program])

    def pixels(self, rect):
        """The screen's pixels in rect, as (r, g, b), row by row."""
        left, top, width, height = rect
        data = self.desktop.run(['/usr/bin/import', '-display', self.desktop.display,
                                 '-window', 'root', '-crop',
                                 '%dx%d+%d+%d' % (width, height, left, top), '+repage',
                                 '-depth', '8', 'rgb:-'], timeout=20).stdout
        return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]

    def looks(self, rect):
        """What the tray shows of the icon: whether it carries a badge, and whether it is
        in colour (the program's blue) or greyed."""
        shown = self.pixels(rect)
        return any(is_red(p) for p in shown), any(is_blue(p) for p in shown)

    def tooltip(self, program, icon):
        """Rests the pointer on the icon until its tooltip shows; returns the tooltip
        window's rectangle."""
        left, top, width, height = icon
        rested = [0.0]

        def shown():
            for window in self.desktop.windows(program.pid, title=None):
                rect = self.desktop.geometry(window)
                if rect != icon and rect[1] < top and rect[2] > 100:
                    return rect
            # Onto the icon, then a step within it, as a hand comes to rest; on a busy
            # machine the hover can be lost, and the hand comes to rest again.
            if time.monotonic() - rested[0] > 3:
                self.desktop.xdotool('mousemove', left + width // 2, top + height // 2)
                self.desktop.xdotool('mousemove', left + width // 2 + 1, top + height // 2)
                rested[0] = time.monotonic()
            return None
        return wait_until(shown, 12, 'the tooltip')

    def tooltip_text(self, program):
        """The text of the tooltip that shows, as a screen reader reads it."""
        tips = wait_until(lambda: [w for w in accessibility().windows(program.pid)
                                   if safe(w.get_role_name) == 'tool tip'], 5,
                          'the tooltip on the accessibility bus')
        return safe(tips[0].get_name)

    def zoom(self, icon, name=None):
        """For the documentation: the icon as the tray shows it, six times enlarged pixel by
        pixel; the pictures of the calls so far side by side, saved as name."""
        target = os.environ.get('TN_E2E_SCREENSHOTS')
        if not target:
            return
        shots = getattr(self, '_zoomed', [])
        self._zoomed = shots
        shots.append(os.path.join(self._test_root, 'icon-%d.png' % len(shots)))
        left, top, width, height = icon
        self.desktop.screenshot(shots[-1], (left - 3, top, width + 6, height))
        if name:
            self.desktop.run(['/usr/bin/convert'] + shots + [
                '-filter', 'point', '-resize', '600%', '-bordercolor', '#303030',
                '-border', '12', '+append', os.path.join(target, 'e2e-%s.png' % name)],
                timeout=20)

    def picture(self, name, icon, tip):
        """The documentation's picture of the tray's corner with the icon and its tooltip."""
        left = min(icon[0], tip[0]) - 12
        top = min(icon[1], tip[1]) - 12
        self.doc_screenshot(name, (left, top, SCREEN_WIDTH - left, SCREEN_HEIGHT - top),
                            move_pointer=False)

    def test_the_tray_shows_the_count_and_the_tooltip(self):
        standin = self.start_standin('--projects', '3', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder)
        popup = Popup(program)
        popup.wait_fields(counter='1 из 3')
        popup.close()
        program.wait_window_hidden()

        icon = program.tray_icon()
        wait_until(lambda: self.looks(icon) == (True, True), 10, 'the count on the icon')
        self.zoom(icon)
        tip = self.tooltip(program, icon)
        self.assertRegex(self.tooltip_text(program),
                         r'^%s\nОбновлено в \d\d:\d\d\nНовых проектов: 2$' % NAME)
        self.picture('tray-count', icon, tip)

        # The exchange cannot be reached: the icon greys, the count stays.
        self.desktop.xdotool('mousemove', 0, 0)
        standin.stop()
        wait_until(lambda: self.looks(icon) == (True, False), 3 * INTERVAL + 10,
                   'the greyed icon')
        self.zoom(icon, 'tray-icon-zoom')
        tip = self.tooltip(program, icon)
        self.assertRegex(self.tooltip_text(program),
                         r'^%s\nНет связи с сайтом с \d\d:\d\d\nНовых проектов: 2$' % NAME)
        self.picture('tray-no-connection', icon, tip)
        self.assertEqual(program.alerts(), [])


if __name__ == '__main__':
    main()
