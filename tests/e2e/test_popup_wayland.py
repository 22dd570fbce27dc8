#!/usr/bin/python3
"""The program on a native Wayland desktop (a headless weston, no X11 display at all) with a
tray of the StatusNotifierItem kind. The compositor places the windows there and knows no
window opacity: the pop-up shows opaque at once, wherever the compositor puts it, and the
place stored on an X11 desktop stays as it was. The rest works as on X11: the tray, its
menu, the dialogs and the sound."""

import a11y
from desktop import E2ETestCase, Popup, main, wait_until

OPACITY_WARNING = 'does not support setting window opacity'
MENU = ['Показать проекты', 'Удалить просмотренные проекты', 'Обновить данные', 'Настройки',
        'О программе...', 'Выйти из программы']


class ProgramOnWayland(E2ETestCase):
    wayland = True
    tray_host = False
    session_standins = ['--watcher']

    def test_the_pop_up_shows_and_the_stored_place_stays(self):
        places = [
            # (stored Left and Top, what the settings file holds after the pop-up hid)
            ({'Left': 123, 'Top': 300}, ('123', '300')),
            ({}, (None, None)),
        ]
        standins = self.desktop.standins
        for stored, kept in places:
            with self.subTest(stored=stored):
                standin = self.start_standin('--projects', '2', '--use-categories', '5')
                folder = self.make_folder(standin.site, watched=(5,), main=stored)
                program = self.start_program(folder)
                popup = Popup(program)
                popup.wait_fields(counter='1 из 2')
                wait_until(lambda: self.sounds() >= 1, 10, 'the sound of new projects')
                self.assertEqual([label for _, label in standins.menu_items()], MENU)

                # A dialog from the tray menu.
                standins.choose_menu_item('О программе...')
                about = program.message_box('О программе')
                self.assertIn('Контактная информация:',
                              [a11y.text_of(label) for label in a11y.controls(about, 'label')])

                # Ending the program hides the pop-up, which stores nothing here.
                program.process.stop()
                self.assertEqual((folder.main_value('Left'), folder.main_value('Top')), kept)
                self.assertNotIn(OPACITY_WARNING, program.process.output())
                standin.stop()


if __name__ == '__main__':
    main()
