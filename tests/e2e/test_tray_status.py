#!/usr/bin/python3
"""Where things stand, on a tray of the StatusNotifierItem kind (a stand-in watcher on the
session bus): the item the tray sees, with its menu; the item's tooltip (the program's name
as its title, the status lines as its description) and picture after a poll with new
projects, after viewing them all, while the exchange refuses connections and after it is
back; and a first start with no category watched, whose desktop notification leads to the
categories. The poll interval is shortened to a few seconds (TN_TEST_POLL_INTERVAL_MS)."""

import time
import urllib.parse

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402

import a11y  # noqa: E402
from desktop import E2ETestCase, Popup, accessibility, main, wait_until  # noqa: E402

INTERVAL = 2
NAME = 'Информер новых проектов Tarvolink'
FIRST_START = ('Выберите категории проектов: щёлкните здесь или откройте «Настройки» в меню '
               'значка.')
MENU = ['Показать проекты', 'Удалить просмотренные проекты', 'Обновить данные', 'Настройки', '-',
        'О программе...', '-', 'Выйти из программы']


def pixels(pixmap):
    """(width, height, [(a, r, g, b)...]) of one IconPixmap entry (ARGB32, big-endian)."""
    width, height, data = pixmap
    data = bytes(data)
    return width, height, [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]


def is_red(pixel):
    a, r, g, b = pixel
    return a == 255 and r > 180 and g < 90 and b < 90


def look(icon_pixmaps, side=22):
    """What the item's picture of side pixels shows: 'count' when it carries a badge,
    'grey' when everything but the badge is grey, 'colour' otherwise (the program's icon)."""
    chosen = [p for p in icon_pixmaps if p[0] == side]
    assert chosen, 'no %d px picture among %r' % (side, [p[:2] for p in icon_pixmaps])
    _, _, argb = pixels(chosen[0])
    badge = any(is_red(p) for p in argb)
    grey = all(r == g == b for a, r, g, b in argb if a == 255 and not is_red((a, r, g, b)))
    return ('grey' if grey else 'colour'), badge


def times_between(start, end):
    """The "HH:MM" texts of every minute from start to end (seconds since 1970)."""
    texts = set()
    moment = start - 60
    while moment <= end + 60:
        texts.add(time.strftime('%H:%M', time.localtime(moment)))
        moment += 30
    return texts


class TrayStatus(E2ETestCase):
    tray_host = False
    session_standins = ['--watcher', '--notifications']

    def start_program(self, folder, args=None):
        return super().start_program(folder, args or [
            'env', 'TN_TEST_POLL_INTERVAL_MS=%d' % (INTERVAL * 1000), folder.program])

    def tooltip(self):
        """The item's tooltip as the tray reads it: (title, description)."""
        _, _, title, description = self.desktop.standins.item_property('ToolTip')
        return title, description

    def wait_tooltip(self, lines, since, timeout=3 * INTERVAL + 10):
        """Waits until the tooltip has the first of these lines as its title and the others as
        its description, a line each, where a line ending in "HH:MM" gets the time of a minute
        since `since`; returns the time it tells."""
        last = [None]

        def matches():
            last[0] = self.tooltip()
            title, description = last[0]
            shown = description.split('\n') if description else []
            if title != lines[0] or len(shown) != len(lines) - 1:
                return None
            told = []
            for want, got in zip(lines[1:], shown):
                if want.endswith('HH:MM'):
                    if not got.startswith(want[:-5]) or got[-5:] not in times_between(
                            since, time.time()):
                        return None
                    told.append(got[-5:])
                elif want != got:
                    return None
            return told or ['']
        try:
            return wait_until(matches, timeout, 'the tooltip %r' % lines)[0]
        except AssertionError:
            raise AssertionError('the tooltip reads %r, not %r' % (last[0], lines))

    def icon(self):
        return look(self.desktop.standins.item_property('IconPixmap'))

    def test_the_tray_sees_the_item_and_its_menu(self):
        standin = self.start_standin('--projects', '1', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), refresh=60)
        # The timed polls an hour apart: every poll here is one the test asks for.
        program = E2ETestCase.start_program(self, folder)
        standins = self.desktop.standins
        service, path = standins.item()
        self.assertRegex(service, r'^org\.kde\.StatusNotifierItem-%d-\d+$' % program.pid)
        self.assertEqual(path, '/StatusNotifierItem')
        for name, value in (('Category', 'ApplicationStatus'), ('Id', 'tarvolink-notify'),
                            ('Title', NAME), ('Status', 'Active'), ('IconName', ''),
                            ('ItemIsMenu', False), ('Menu', '/MenuBar'),
                            ('AttentionIconPixmap', []), ('OverlayIconPixmap', [])):
            self.assertEqual(standins.item_property(name), value, name)
        self.assertEqual(sorted(p[0] for p in standins.item_property('IconPixmap')),
                         [16, 22, 24, 32, 48, 64])
        # All at once, as waybar reads them.
        everything = standins.call(service, path, 'org.freedesktop.DBus.Properties', 'GetAll',
                                   GLib.Variant('(s)', ('org.kde.StatusNotifierItem',)),
                                   reply='(a{sv})')[0]
        self.assertEqual(everything['ToolTip'][2], NAME)
        self.assertEqual(everything['Category'], 'ApplicationStatus')
        # Hosts read the types from the item's introspection.
        xml = standins.call(service, path, 'org.freedesktop.DBus.Introspectable', 'Introspect',
                            reply='(s)')[0]
        self.assertIn('<property name="ToolTip" type="(sa(iiay)ss)" access="read"/>', xml)
        self.assertIn('<method name="Activate">', xml)

        # The menu, as the tray shows it: the commands in order, with their two separators.
        self.assertEqual(standins.menu_layout(), MENU)
        popup = Popup(program)
        popup.wait_fields(counter='1 из 1')
        popup.close()
        program.wait_window_hidden()
        polls = standin.feed_requests()
        standins.choose_menu_item('Обновить данные')
        wait_until(lambda: standin.feed_requests() > polls, 10, 'the poll the menu asked for')

        # A click on the item shows the pop-up.
        standins.activate_item()
        Popup(program).wait_fields(counter='1 из 1')

    def test_the_tooltip_and_the_icon_follow_the_polls(self):
        standin = self.start_standin('--projects', '3', '--use-categories', '5')
        port = urllib.parse.urlsplit(standin.site).port
        folder = self.make_folder(standin.site, watched=(5,))
        started = time.time()
        program = self.start_program(folder)
        popup = Popup(program)
        popup.wait_fields(counter='1 из 3')

        # The pop-up shows the first of three new projects: two are new.
        self.wait_tooltip([NAME, 'Обновлено в HH:MM', 'Новых проектов: 2'], started)
        wait_until(lambda: self.icon() == ('colour', True), 5, 'the count on the icon')

        # All of them seen: the program's icon again.
        popup.next()
        popup.next()
        popup.wait_fields(counter='3 из 3')
        self.wait_tooltip([NAME, 'Обновлено в HH:MM'], started)
        wait_until(lambda: self.icon() == ('colour', False), 5, 'the icon without a count')

        # The exchange refuses connections: greyed, since the first failed poll; no box.
        standin.stop()
        refused = time.time()
        self.wait_tooltip([NAME, 'Нет связи с сайтом с HH:MM'], refused)
        wait_until(lambda: self.icon() == ('grey', False), 5, 'the greyed icon')
        self.assertEqual(program.alerts(), [])

        # Back, with a new project: in colour again, and it counts.
        standin = self.start_standin('--projects', '0', '--use-categories', '5',
                                     '--port', port)
        back = time.time()
        standin.add(category=5, title='Проект после перерыва')
        self.wait_tooltip([NAME, 'Обновлено в HH:MM', 'Новых проектов: 1'], back)
        wait_until(lambda: self.icon() == ('colour', True), 5, 'the count on the icon')
        self.assertEqual(popup.counter(), '3 из 4')

    def test_a_first_start_says_where_to_choose_the_categories(self):
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=())
        program = self.start_program(folder)

        # One message, at the end of the start-up.
        notices = wait_until(self.desktop.standins.notifications, 15, 'the first start\'s message')
        self.assertEqual([(n['summary'], n['body']) for n in notices], [(NAME, FIRST_START)])
        polls = standin.feed_requests()
        wait_until(lambda: standin.feed_requests() > polls, 3 * INTERVAL + 5, 'another poll')
        self.assertEqual(len(self.desktop.standins.notifications()), 1)

        # The pop-up says why it stays empty.
        self.desktop.standins.activate_item()
        popup = Popup(program)
        popup.wait_fields(counter='0 из 0', description='НЕ ВЫБРАНО НИ ОДНОЙ КАТЕГОРИИ')

        # A click on the message opens the options on the page of the categories.
        self.desktop.standins.invoke_action(notices[0]['id'], 'default')
        dialog = accessibility().window(program.pid, name='Настройки')
        a11y.find(dialog, 'check box', name='Выбрать все')
        self.assertEqual([c.get_name() for c in a11y.controls(dialog, 'check box')],
                         ['Выбрать все'], 'only the page of the categories shows')
        items = list(a11y.controls(a11y.find(dialog, 'list'), 'list item'))
        chosen = next(item for item in items if item.get_name() == 'Web-разработка')
        self.desktop.click_center(a11y.extents(chosen))
        self.desktop.key('space')
        wait_until(lambda: chosen.get_state_set().contains(Atspi.StateType.CHECKED), 5,
                   'the category checked')
        self.desktop.key('Escape')

        # Now the projects of the category come, and the tooltip no longer asks.
        popup.wait_fields(timeout=3 * INTERVAL + 10, counter='1 из 2')
        wait_until(lambda: self.tooltip()[0] == NAME
                   and 'Не выбрано ни одной категории' not in self.tooltip()[1]
                   and self.tooltip()[1].startswith('Обновлено в '), 20,
                   'the tooltip without the question')


if __name__ == '__main__':
    main()
