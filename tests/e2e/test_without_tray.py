#!/usr/bin/python3
"""A desktop without a notification area: the pop-up's right-click menu offers the tray
menu's commands, starting the program again brings the pop-up back, and a tray host that
comes later gets the icon. The description box keeps its own menu, in Russian, with what a
box for reading offers."""

from a11y import controls, extents, safe
from desktop import E2ETestCase, Popup, accessibility, hold, main, wait_until

MENU = ['Показать проекты', 'Удалить просмотренные проекты', 'Обновить данные', 'Настройки',
        'О программе...', 'Выйти из программы']


class WithoutTray(E2ETestCase):
    tray_host = False

    def start(self):
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), refresh=60)
        program = self.start_program(folder)
        popup = Popup(program)
        popup.wait_fields(counter='1 из 2')
        return folder, program, popup

    def test_the_popup_menu_runs_the_commands(self):
        folder, program, popup = self.start()

        # A right click on the title (or anywhere outside the description) opens the menu.
        items = program.choose_from_menu(lambda: popup.click_title(button=3), 'Настройки')
        self.assertEqual([item for item in items if item], MENU)
        accessibility().window(program.pid, name='Настройки')
        self.desktop.key('Escape')
        wait_until(lambda: 'Настройки' not in [safe(w.get_name) for w in
                                               accessibility().windows(program.pid)],
                   5, 'the options dialog to close')

        # Both projects seen, the viewed ones go.
        popup.next()
        popup.wait_fields(counter='2 из 2')
        program.choose_from_menu(lambda: popup.click('2 из 2', button=3),
                                 'Удалить просмотренные проекты')
        popup.wait_fields(counter='0 из 0')

        # Closed, the pop-up comes back when the program is started again.
        popup.close()
        program.wait_window_hidden()
        again = self.start_program(folder)
        self.assertEqual(again.wait_exit(10), 0)
        program.wait_window()

    def test_the_description_box_has_its_own_menu_in_russian(self):
        _, program, popup = self.start()
        description = extents(next(controls(popup.window, 'text')))
        items = program.choose_from_menu(lambda: self.desktop.click_center(description, 3), None)
        # Each item as "caption<tab>shortcut": the box is for reading, so its menu copies and
        # selects, and changes nothing.
        items = [item.split('\t')[0] for item in items if item]
        self.assertEqual(items, ['Копировать', 'Выделить всё'])
        self.assertNotIn('Показать проекты', items)

    def test_a_tray_that_comes_later_gets_the_icon(self):
        _, program, popup = self.start()
        hold(lambda: program.running(), 1.0, 'the program runs without a tray')
        trayer = self.desktop.start_tray_host()
        self.addCleanup(trayer.stop)
        program.tray_icon()
        popup.close()
        program.wait_window_hidden()
        program.click_tray_icon()
        program.wait_window()


if __name__ == '__main__':
    main()
