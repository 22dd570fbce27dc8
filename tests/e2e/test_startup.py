#!/usr/bin/python3
"""Start-up: the tray icon, the sound and the window with the newest watched project, or
nothing but the icon when the feed has no project of a watched category."""

from desktop import (E2ETestCase, Popup, SCREEN_HEIGHT, TASK_BAR_HEIGHT, WINDOW_TITLE, hold,
                     main, wait_until)


class StartUp(E2ETestCase):
    def test_new_projects_bring_the_icon_the_sound_and_the_window(self):
        standin = self.start_standin('--projects', '0')
        # Posted oldest first; categories 5 and 12 are watched.
        oldest = standin.add(category=5, title='Вёрстка лендинга', budget='10 000 руб.',
                             text='Нужна вёрстка "под ключ".')[0]
        standin.add(category=9, title='Логотип для пекарни')
        second = standin.add(category=7, sub=12, title='Дизайн и вёрстка каталога')[0]
        newest = standin.add(category=12, title='Интернет-магазин одежды',
                             budget='40 000 руб.',
                             text='Каталог, корзина и оплата. Бренд "Северный ветер".')[0]
        standin.add(category=16, title='Перевод сайта на английский')
        folder = self.make_folder(standin.site, watched=(5, 12))
        program = self.start_program(folder)

        left, top, width, height = program.tray_icon()
        self.assertGreaterEqual(top, SCREEN_HEIGHT - TASK_BAR_HEIGHT, 'the icon is in the task bar')
        popup = Popup(program)
        self.assertEqual(program.window_geometry(), (554, 550, 470, 188))
        fields = popup.wait_fields(title=newest['title'], counter='1 из 3')
        self.assertEqual(fields['budget'], 'Бюджет: 40 000 руб.')
        self.assertEqual(fields['category'], 'Категория: Сайты под ключ')
        self.assertEqual(fields['description'],
                         'Каталог, корзина и оплата. Бренд "Северный ветер".')
        self.assertIn(newest['pubDate'].split()[4], fields['date'], 'the time of publication')
        wait_until(lambda: self.sounds() >= 1, 10, 'the sound')

        # A project whose first category is not watched passes by its second one; the
        # unwatched ones never show.
        popup.next()
        popup.wait_fields(title=second['title'], counter='2 из 3',
                          category='Категория: Дизайн сайтов / Сайты под ключ')
        popup.next()
        popup.wait_fields(title=oldest['title'], counter='3 из 3',
                          description='Нужна вёрстка "под ключ".')

        popup.previous()
        popup.previous()
        popup.wait_fields(title=newest['title'], counter='1 из 3')
        # Let the fade-in end before the picture is taken.
        hold(lambda: program.running(), 1.0, 'the program runs')
        self.doc_screenshot('popup', (534, 520, 490, 248))

    def test_without_new_projects_only_the_icon_shows(self):
        standin = self.start_standin('--projects', '0')
        standin.add(category=9, title='Логотип для пекарни')
        standin.add(category=16, title='Перевод сайта на английский')
        folder = self.make_folder(standin.site, watched=(5, 12))
        program = self.start_program(folder)

        program.tray_icon()
        wait_until(lambda: standin.feed_requests() >= 1, 15, 'the first poll')
        hold(lambda: program.running() and not self.desktop.windows(program.pid, WINDOW_TITLE),
             2.0, 'the program runs with its window hidden')
        self.assertEqual(self.sounds(), 0)
        self.assertFalse(folder.temp_file_exists())


if __name__ == '__main__':
    main()
