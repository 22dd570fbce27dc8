#!/usr/bin/python3
"""The options dialog and the About box, reached from the tray menu. With
TN_E2E_SCREENSHOTS set, this test also takes the pictures of the documentation."""

import os

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

import a11y  # noqa: E402
from desktop import E2ETestCase, Popup, accessibility, main, wait_until  # noqa: E402


def checked(control):
    return control.get_state_set().contains(Atspi.StateType.CHECKED)


class Dialogs(E2ETestCase):
    def start(self):
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), refresh=7)
        program = self.start_program(folder)
        Popup(program).wait_fields(counter='1 из 2')
        return folder, program

    def category_names(self):
        with open(os.path.join(os.environ['TN_E2E_ASSETS'], 'categories.txt'),
                  encoding='utf-8') as f:
            return [line.split('=', 1)[0] for line in f.read().splitlines()]

    def stored_categories(self, folder):
        return len([k for k in folder.ini().get('options', {}) if k.startswith('category_id_')])

    def test_options_show_and_store_the_settings(self):
        folder, program = self.start()
        program.choose_from_tray_menu(
            'Настройки', before_choosing=lambda: self.doc_screenshot(
                'tray-menu', program.menu_rect(margin=16, to_screen_corner=True),
                move_pointer=False))
        dialog = accessibility().window(program.pid, name='Настройки')
        spin = a11y.find(dialog, 'spin button')
        self.assertEqual(Atspi.Value.get_current_value(spin), 7)
        self.assertFalse(checked(a11y.find(dialog, 'check box', name='Поверх других окон')))
        self.doc_screenshot('options-general', a11y.extents(dialog))

        self.desktop.click_center(a11y.extents(a11y.find(dialog, 'page tab', name='Категории')))
        select_all = a11y.find(dialog, 'check box', name='Выбрать все')
        items = list(a11y.controls(a11y.find(dialog, 'list'), 'list item'))
        names = self.category_names()
        self.assertEqual([item.get_name() for item in items], names)
        self.assertEqual([checked(item) for item in items], [n == 'Web-разработка' for n in names])
        self.doc_screenshot('options-categories', a11y.extents(dialog))

        # Space toggles the highlighted category, as in any check list.
        for name in ('Сайты под ключ', 'Web-разработка'):
            self.desktop.click_center(a11y.extents(items[names.index(name)]))
            self.desktop.key('space')
        wait_until(lambda: [checked(item) for item in items] ==
                   [n == 'Сайты под ключ' for n in names], 5, 'the new check marks')
        # Closing the dialog (it has no OK button) stores everything.
        self.desktop.key('Escape')
        # Each key is written on its own, the categories last, in list order.
        options = wait_until(lambda: self.stored_categories(folder) == len(names) and
                             folder.ini()['options'], 5, 'the settings to be stored')
        self.assertEqual(options['refresh'], '7')
        self.assertEqual(options['category_id_5'], '0')
        self.assertEqual(sorted(k for k, v in options.items() if v == '1'), ['category_id_12'])
        self.assertEqual(folder.main_value('StayOnTop'), '0')

        program.choose_from_tray_menu('Настройки')
        dialog = accessibility().window(program.pid, name='Настройки')
        self.desktop.click_center(a11y.extents(select_all))
        wait_until(lambda: all(checked(item) for item in items), 5, 'every category checked')
        self.desktop.key('Escape')
        wait_until(lambda: all(v == '1' for k, v in folder.ini()['options'].items()
                               if k.startswith('category_id_')), 5, 'every category stored')

    def test_about_box_opens_the_makers_addresses(self):
        _, program = self.start()
        program.choose_from_tray_menu('О программе...')
        box = accessibility().window(program.pid, name='О программе')
        captions = ['Контактная информация:', 'Телефон:', 'E-Mail:', 'Веб-сайт:']
        labels = [a11y.text_of(label) for label in a11y.controls(box, 'label')]
        self.assertEqual(labels[:4], captions)
        phone, mail, web = labels[4:]
        self.assertRegex(phone, r'^[+0-9() -]+$')
        self.assertRegex(mail, r'^[^@ ]+@[^@ ]+$')
        self.assertRegex(web, r'^[a-z0-9.-]+\.[a-z]+(/\S*)?$')
        self.doc_screenshot('about', a11y.extents(box))

        for text, address in ((mail, 'mailto:' + mail), (web, 'http://' + web)):
            self.desktop.click_center(a11y.extents(a11y.find(box, 'label', name=text)))
            wait_until(lambda: address in self.desktop.opened_urls(), 5, address)
        self.desktop.key('Escape')
        wait_until(lambda: not accessibility().windows(program.pid) or all(
            w.get_name() != 'О программе' for w in accessibility().windows(program.pid)),
            5, 'the About box to close')


if __name__ == '__main__':
    main()
