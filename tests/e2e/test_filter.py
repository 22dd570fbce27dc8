#!/usr/bin/python3
"""The words and budget filter: a filter in the settings file keeps only the matching
projects of the watched categories; the options dialog's filter page shows it, and what
the user types there is stored and used by the next update."""

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

import a11y  # noqa: E402
from desktop import E2ETestCase, Popup, accessibility, hold, main, wait_until  # noqa: E402

INCLUDE = 'Показывать только проекты со словами:'
EXCLUDE = 'Не показывать проекты со словами:'
BUDGET = 'Бюджет не меньше (руб.):'
HIDE = 'Скрывать проекты без указанного бюджета'


class Filter(E2ETestCase):
    def test_only_matching_projects_are_shown(self):
        standin = self.start_standin('--projects', '0')
        # Oldest first; the comment says why a project is shown or not.
        projects = [
            ('Сайт на Битриксе', '15 000 руб.', 'Доработать каталог.'),  # shown
            ('Лендинг для кафе', '8 000 руб.', 'Одна страница.'),  # budget too low
            ('Правки в WordPress', '20 000 руб.', 'Поправить тему.'),  # no wanted word
            ('Перенос магазина', '12 000 руб.', 'Нужен лендинг, срочно!'),  # excluded word
            ('Лендинг школы танцев', 'по договорённости', 'Макет есть.'),  # no budget
            ('ЛЕНДИНГ автосервиса', '25\u00a0000 руб.', 'Три блока.'),  # shown
            ('Шаблон магазина', '30 000 руб.', 'Нужна верстка шаблона.'),  # shown ("ё")
        ]
        for title, budget, text in projects:
            standin.add(category=5, title=title, budget=budget, text=text)
        folder = self.make_folder(standin.site, watched=(5,))
        with open(folder.ini_path, 'a', encoding='utf-8') as f:
            f.write('\n[Filter]\nInclude=битрикс, лендинг, вёрстка\nExclude=Срочно\n'
                    'MinBudget=10000\nHideNoBudget=1\n')
        program = self.start_program(folder)
        popup = Popup(program)

        shown = ['Шаблон магазина', 'ЛЕНДИНГ автосервиса', 'Сайт на Битриксе']
        for index, title in enumerate(shown):
            popup.wait_fields(title=title, counter='%d из 3' % (index + 1))
            popup.next()
        hold(lambda: popup.counter() == '3 из 3', 0.5, 'no further project')

        # The filter page shows the stored filter.
        program.choose_from_tray_menu('Настройки')
        dialog = accessibility().window(program.pid, name='Настройки')
        self.desktop.click_center(a11y.extents(a11y.find(dialog, 'page tab', name='Фильтр')))
        include = a11y.find(dialog, 'text', name=INCLUDE)
        exclude = a11y.find(dialog, 'text', name=EXCLUDE)
        self.assertEqual(a11y.text_of(include), 'битрикс, лендинг, вёрстка')
        self.assertEqual(a11y.text_of(exclude), 'Срочно')
        budget = a11y.find(dialog, 'spin button', name=BUDGET)
        self.assertEqual(Atspi.Value.get_current_value(budget), 10000)
        hide = a11y.find(dialog, 'check box', name=HIDE)
        self.assertTrue(hide.get_state_set().contains(Atspi.StateType.CHECKED))
        self.doc_screenshot('options-filter', a11y.extents(dialog))

        # Typing one more word to exclude and closing the dialog stores it.
        self.desktop.click_center(a11y.extents(exclude))
        self.desktop.key('End')
        self.desktop.xdotool('type', '--delay', '20', ', wordpress')
        wait_until(lambda: a11y.text_of(exclude) == 'Срочно, wordpress', 5, 'the typed word')
        self.desktop.key('Escape')
        stored = wait_until(lambda: folder.ini().get('filter', {}).get('exclude') ==
                            'Срочно, wordpress' and folder.ini()['filter'], 5,
                            'the filter to be stored')
        self.assertEqual(stored, {'include': 'битрикс, лендинг, вёрстка',
                                  'exclude': 'Срочно, wordpress', 'minbudget': '10000',
                                  'hidenobudget': '1'})

        # The next update already uses it; the window comes back with what it added.
        popup.previous()
        popup.previous()
        popup.wait_fields(counter='1 из 3')
        popup.close()
        program.wait_window_hidden()
        standin.add(category=5, title='Тема WordPress на Битриксе', budget='40 000 руб.')
        standin.add(category=5, title='Модуль для Битрикса', budget='50 000 руб.')
        program.choose_from_tray_menu('Обновить данные')
        popup.wait_fields(title='Модуль для Битрикса', counter='1 из 4', timeout=10)


if __name__ == '__main__':
    main()
