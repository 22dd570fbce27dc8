#!/usr/bin/python3
"""The date the pop-up shows, in one language with its Russian window: the regional formats
of the user's locale, and the Russian ones where the locale makes no regional choice (C,
POSIX), as in containers and minimal systems. The locales the test needs are made for it
with localedef in a folder of its own (LOCPATH), so that the program runs in them as on a
system that has them."""

import os
import subprocess

from desktop import E2ETestCase, Popup, main

PUBLISHED = 'Sat, 08 May 2010 08:34:56 +0000'
# The locale in LANG (LC_ALL and LC_TIME unset), and the date then shown.
CASES = (
    ('C.UTF-8', '08.05.2010 08:34:56'),
    ('POSIX', '08.05.2010 08:34:56'),
    ('en_US.UTF-8', '5/8/10 8:34:56 AM'),
    ('ru_RU.UTF-8', '08.05.2010 08:34:56'),
)


class DateLocale(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.locales = os.path.join(cls._root, 'locales')
        os.makedirs(cls.locales)
        for name in ('en_US', 'ru_RU'):
            subprocess.run(['localedef', '-i', name, '-f', 'UTF-8',
                            os.path.join(cls.locales, name + '.UTF-8')],
                           check=True, capture_output=True, timeout=60)

    def test_the_date_in_each_locale(self):
        standin = self.start_standin('--projects', '0')
        standin.add(category=5, title='Проект с датой', date=PUBLISHED)
        for lang, shown in CASES:
            with self.subTest(lang=lang):
                folder = self.make_folder(standin.site, watched=(5,))
                locale = ['env', '-u', 'LC_ALL', '-u', 'LC_TIME', 'LANG=' + lang,
                          'LOCPATH=' + self.locales, 'TZ=UTC']
                # The locale really is there for the C library.
                check = subprocess.run(locale + ['locale'], env=self.desktop.env,
                                       capture_output=True, timeout=10)
                self.assertEqual(check.stderr, b'', check.stderr.decode())
                program = self.start_program(folder, args=locale + [folder.program])
                popup = Popup(program, x11_title=lang != 'POSIX')
                popup.wait_fields(title='Проект с датой', counter='1 из 1', date=shown)
                program.process.stop()


if __name__ == '__main__':
    main()
