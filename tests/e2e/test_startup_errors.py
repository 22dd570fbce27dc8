#!/usr/bin/python3
"""Start-up steps that fail: the error box names the step, and the program ends. A
download that fails at the first poll is no such failure."""

from desktop import E2ETestCase, hold, main, wait_until


class StartUpErrors(E2ETestCase):
    def assert_ends_with_step(self, program, folder, step):
        box = program.message_box('Ошибка')
        self.assertEqual(program.box_texts(box), [step])
        program.answer(box, 'ok')
        program.wait_exit(10)
        self.assertFalse(folder.temp_file_exists())
        wait_until(lambda: not self.desktop.tray_icons(), 5, 'the tray icon to go')

    def test_without_the_category_list(self):
        standin = self.start_standin()
        folder = self.make_folder(standin.site, categories=False)
        settings_before = open(folder.ini_path, 'rb').read()
        program = self.start_program(folder)
        self.assert_ends_with_step(program, folder, 'Читаем категории из файла')
        self.assertEqual(open(folder.ini_path, 'rb').read(), settings_before,
                         'nothing is written on this path')
        self.assertEqual(standin.feed_requests(), 0)

    def test_a_feed_that_cannot_be_read_at_the_first_poll(self):
        for mode in ('html', 'empty'):
            with self.subTest(mode=mode):
                standin = self.start_standin('--fault', mode)
                folder = self.make_folder(standin.site)
                program = self.start_program(folder)
                self.assert_ends_with_step(program, folder, 'Опрос при старте')
                self.assertEqual(standin.feed_requests(), 1)
                standin.stop()

    def test_a_failed_download_at_the_first_poll_does_not_end_the_program(self):
        standin = self.start_standin('--fault', '500')
        folder = self.make_folder(standin.site)
        program = self.start_program(folder)
        program.tray_icon()
        wait_until(lambda: standin.feed_requests() == 1, 15, 'the first poll')
        hold(lambda: program.running() and not program.alerts() and program.window() is None,
             2.0, 'the program runs quietly in the tray')
        self.assertFalse(folder.temp_file_exists())


if __name__ == '__main__':
    main()
