#!/usr/bin/python3
"""Leafing through the projects, deleting them, and opening a project's page from its
title (only web pages are handed to the browser)."""

from desktop import E2ETestCase, Popup, hold, main, wait_until


class Navigation(E2ETestCase):
    def start_with(self, *projects):
        """Starts the program on a feed of projects in category 5, given oldest first."""
        standin = self.start_standin('--projects', '0')
        posted = [standin.add(category=5, **project)[0] for project in projects]
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder)
        return standin, program, Popup(program), posted

    def test_next_previous_and_delete(self):
        _, _, popup, (p1, p2, p3) = self.start_with(
            {'title': 'Первый проект'}, {'title': 'Второй проект'}, {'title': 'Третий проект'})
        popup.wait_fields(title=p3['title'], counter='1 из 3')

        # Nothing before the first project, nothing after the last one.
        popup.previous()
        hold(lambda: popup.counter() == '1 из 3', 0.5, 'the first project stays')
        popup.next()
        popup.wait_fields(title=p2['title'], counter='2 из 3')
        popup.next()
        popup.wait_fields(title=p1['title'], counter='3 из 3')
        popup.next()
        hold(lambda: popup.counter() == '3 из 3', 0.5, 'the last project stays')
        popup.previous()
        popup.wait_fields(title=p2['title'], counter='2 из 3')

        # Deleting brings the next older project into view, or the new last one.
        popup.delete()
        popup.wait_fields(title=p1['title'], counter='2 из 2')
        popup.delete()
        popup.wait_fields(title=p3['title'], counter='1 из 1')
        popup.delete()
        popup.wait_fields(counter='0 из 0', description='НЕТ ЗАГРУЖЕННЫХ ПРОЕКТОВ',
                          budget='Бюджет:', category='Категория:')
        popup.delete()
        hold(lambda: popup.counter() == '0 из 0', 0.5, 'the empty list stays empty')

    def test_the_title_hands_only_web_pages_to_the_browser(self):
        standin, _, popup, posted = self.start_with(
            {'title': 'Страница на сайте'},
            {'title': 'Страница по https', 'link': 'https://127.0.0.1/projects/777/'},
            {'title': 'Ссылка на файл', 'link': 'file:///etc/passwd'},
            {'title': 'Ссылка-скрипт', 'link': 'javascript:alert(1)'},
            {'title': 'Ссылка на программу', 'link': '/usr/bin/xterm'},
            {'title': 'Ссылка по ftp', 'link': 'ftp://127.0.0.1/projects/1/'})
        web, secure = posted[0], posted[1]
        self.assertTrue(web['link'].startswith(standin.site + '/projects/'))

        for index, project in enumerate(reversed(posted)):
            popup.wait_fields(title=project['title'],
                              counter='%d из %d' % (index + 1, len(posted)))
            popup.click_title()
            if project in (web, secure):
                wait_until(lambda: project['link'] in self.desktop.opened_urls(), 5,
                           'the browser to get %s' % project['link'])
            else:
                hold(lambda: self.desktop.opened_urls() == [], 0.7,
                     'nothing is handed over for %s' % project['link'])
            popup.next()
        self.assertEqual(self.desktop.opened_urls(), [secure['link'], web['link']])

        # The exchange's logo opens its home page.
        popup.click('Сайт Tarvolink')
        wait_until(lambda: self.desktop.opened_urls()[-1:] == [standin.site + '/'], 5,
                   'the home page')


if __name__ == '__main__':
    main()
