#!/usr/bin/python3
"""Leaving the program: the tray menu's exit asks first; the session's end (SIGTERM) does
not ask, and the window's place is stored either way."""

import signal

from desktop import E2ETestCase, Popup, hold, main, wait_until

MENU = ['Показать проекты', 'Удалить просмотренные проекты', 'Обновить данные', 'Настройки',
        'О программе...', 'Выйти из программы']
QUESTION = ('Закрыв программу Вы больше не будете получать инфромацию о новых проектах. '
            'Продолжить?')


class Exit(E2ETestCase):
    def start(self):
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder)
        Popup(program).wait_fields(counter='1 из 2')
        return folder, program

    def test_the_exit_command_asks_first(self):
        folder, program = self.start()
        items = program.choose_from_tray_menu('Выйти из программы')
        self.assertEqual([item for item in items if item], MENU)
        box = program.message_box('Подтверждение')
        self.assertIn(QUESTION, program.box_texts(box))
        program.answer(box, 'no')
        wait_until(lambda: not program.alerts(), 5, 'the question to close')
        hold(lambda: program.running() and program.window() is not None, 1.0,
             'No leaves the program and its window as they were')
        self.assertIsNone(folder.main_value('Top'))

        program.choose_from_tray_menu('Выйти из программы')
        program.answer(program.message_box('Подтверждение'), 'yes')
        self.assertEqual(program.wait_exit(10), 0)
        # The window was open: it was hidden first, which stored its place.
        self.assertEqual((folder.main_value('Left'), folder.main_value('Top')), ('554', '550'))
        self.assertFalse(folder.temp_file_exists())

    def test_sigterm_ends_without_a_question_and_stores_the_place(self):
        folder, program = self.start()
        program.process.signal(signal.SIGTERM)
        program.wait_exit(10)
        self.assertEqual((folder.main_value('Left'), folder.main_value('Top')), ('554', '550'))
        self.assertFalse(folder.temp_file_exists())


if __name__ == '__main__':
    main()
