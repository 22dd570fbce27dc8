#!/usr/bin/python3
"""The keyboard in the pop-up under a window manager: the pop-up comes up without taking the
focus; once the user clicked into it, the keys do what its buttons, its title and its close
button do, and the description box keeps the keys that select its text."""

from desktop import E2ETestCase, Popup, hold, main, wait_until


class PopupKeys(E2ETestCase):
    window_manager = True

    def test_keys_in_the_focused_popup(self):
        standin = self.start_standin('--projects', '0')
        p1, p2, p3 = [standin.add(category=5, title=title)[0]
                      for title in ('Первый проект', 'Второй проект', 'Третий проект')]
        folder = self.make_folder(standin.site, watched=(5,))
        program = self.start_program(folder)
        popup = Popup(program)
        popup.wait_fields(title=p3['title'], counter='1 из 3')
        window = program.window()
        hold(lambda: self.desktop.active_window() != window, 0.5,
             'the pop-up leaves the focus where it was')

        # The user clicks into the description.
        popup.click('Описание проекта')
        wait_until(lambda: self.desktop.active_window() == window, 5, 'the pop-up to get the focus')

        steps = (
            # (keys, what the pop-up shows then, whether the window's own command ran)
            ('Right', p2, '2 из 3', True),
            ('Left', p3, '1 из 3', True),
            ('End', p1, '3 из 3', True),
            ('Home', p3, '1 из 3', True),
            ('Next', p2, '2 из 3', True),
            ('Prior', p3, '1 из 3', True),
            # Shift selects in the box; the arrows then move within the selection.
            ('shift+End', p3, '1 из 3', False),
            ('Right', p3, '1 из 3', False),
            ('Right', p2, '2 из 3', True),
            ('Delete', p1, '2 из 2', True),
        )
        for keys, project, counter, moved in steps:
            with self.subTest(keys=keys, counter=counter):
                self.desktop.key(keys)
                if moved:
                    popup.wait_fields(title=project['title'], counter=counter)
                else:
                    hold(lambda: popup.fields().get('counter') == counter, 0.5,
                         'the box keeps %s' % keys)

        # Enter opens the page of the project on display.
        self.desktop.key('Return')
        wait_until(lambda: self.desktop.opened_urls() == [p1['link']], 5, 'the project\'s page')

        # Escape hides the window, which stores its place.
        left, top, _, _ = program.window_geometry()
        self.desktop.key('Escape')
        program.wait_window_hidden()
        wait_until(lambda: (folder.main_value('Left'), folder.main_value('Top'))
                   == (str(left), str(top)), 5, 'the stored place')
        self.assertEqual(self.sounds(), 1)


if __name__ == '__main__':
    main()
