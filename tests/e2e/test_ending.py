#!/usr/bin/python3
"""SIGTERM (the session's end), SIGINT and SIGHUP end the program within 2 s whatever is open
or running: the exit question, an error box, a start-up error box, the options dialog, the
About box, the first poll or a later download against a server that never answers, and named
pipes in the places of the category list, the settings file and the sound. Open boxes close
unanswered, a running download goes with its "~.dat", and the window's place is stored when
the window was visible. A start while the program ends is not handed to it. Prints, for each
case, the time from the signal to the exit."""

import os
import signal
import sys
import time

from desktop import E2ETestCase, Popup, accessibility, main, wait_until
from system import SilentSocket
from test_full_disk import START_ON_TMPFS

# The program ends this soon after the signal.
ENDING_LIMIT = 2.0
# Where the window stands by default; it is stored there when the program ends while shown.
DEFAULT_PLACE = ('554', '550')
# A proxy that refuses every connection: a program whose settings cannot be read asks the
# exchange's real address, and must reach nothing beyond 127.0.0.1.
NO_WAY_OUT = ['http_proxy=http://127.0.0.1:9', 'https_proxy=http://127.0.0.1:9']


class Ending(E2ETestCase):
    def ended_by(self, program, number=signal.SIGTERM):
        """Sends the signal and waits for the exit; returns the seconds it took."""
        sent = time.monotonic()
        program.process.signal(number)
        wait_until(lambda: not program.running(), ENDING_LIMIT,
                   'the end after signal %d' % number, interval=0.005)
        return time.monotonic() - sent

    def leftovers(self, folder):
        return [name for name in folder.files() if name.startswith('~.dat')]

    # --- the cases: each starts a program and brings it where it is to end -----------

    def with_projects(self, standin_args=(), folder_options=None, args=None):
        standin = self.start_standin('--projects', '2', '--use-categories', '5',
                                     *standin_args)
        folder = self.make_folder(standin.site, watched=(5,), **(folder_options or {}))
        program = self.start_program(folder, args=args)
        Popup(program).wait_fields(counter='1 из 2')
        return standin, folder, program

    def exit_question(self):
        _, folder, program = self.with_projects()
        program.choose_from_tray_menu('Выйти из программы')
        program.message_box('Подтверждение')
        return folder, program, True

    def error_report(self):
        standin, folder, program = self.with_projects()
        standin.fault('html')
        program.choose_from_tray_menu('Обновить данные')
        wait_until(program.alerts, 10, 'the error report')
        return folder, program, True

    def settings_write_error(self):
        if os.geteuid() != 0:
            self.skipTest('a full disk in a mount namespace of the program\'s own needs root')
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,))
        os.mkdir(folder.path + '.disk')
        program = self.start_program(folder, args=[
            'unshare', '-m', '--propagation', 'private', 'sh', '-c', START_ON_TMPFS, 'sh',
            folder.path, 'space'])
        popup = Popup(program)
        popup.wait_fields(counter='1 из 2')
        filler = '/proc/%d/root%s/filler' % (program.pid, folder.path)
        with open(filler, 'wb', buffering=0) as f:
            try:
                while True:
                    f.write(b'\0' * 65536)
            except OSError:
                pass
        popup.close()
        box = wait_until(program.alerts, 10, 'the settings-write error')[0]
        self.assertIn('Не удалось записать файл настроек', ' '.join(program.box_texts(box)))
        # The window is hidden, and its place could not be stored anyway.
        return folder, program, False

    def start_up_error(self):
        standin = self.start_standin()
        folder = self.make_folder(standin.site, categories=False)
        program = self.start_program(folder)
        box = program.message_box('Ошибка')
        self.assertEqual(program.box_texts(box), ['Читаем категории из файла'])
        return folder, program, False

    def dialog(self, command, title):
        _, folder, program = self.with_projects()
        with open(folder.ini_path, 'rb') as f:
            self.settings_before = f.read()
        program.choose_from_tray_menu(command)
        accessibility().window(program.pid, name=title)
        return folder, program, True

    def options_dialog(self):
        return self.dialog('Настройки', 'Настройки')

    def about_box(self):
        return self.dialog('О программе...', 'О программе')

    def first_poll_without_an_answer(self):
        server = self.server = SilentSocket()
        self.addCleanup(server.close)
        folder = self.make_folder(server.site)
        program = self.start_program(folder)
        program.tray_icon()
        wait_until(lambda: server.connections() >= 1, 15, 'the first poll')
        return folder, program, False

    def later_download_without_an_answer(self):
        standin, folder, program = self.with_projects()
        standin.fault('slow', **{'slow-ms': 600000})
        before = standin.feed_requests()
        program.choose_from_tray_menu('Обновить данные')
        wait_until(lambda: standin.feed_requests() > before, 10, 'the update\'s request')
        return folder, program, True

    def pipe_as(self, name, folder):
        path = os.path.join(folder.path, name)
        if os.path.exists(path):
            os.remove(path)
        os.mkfifo(path)
        self.pipes.append(path)

    def pipe_as_category_list(self):
        standin = self.start_standin()
        folder = self.make_folder(standin.site)
        self.pipe_as('categories.txt', folder)
        program = self.start_program(folder)
        box = program.message_box('Ошибка')
        self.assertEqual(program.box_texts(box), ['Читаем категории из файла'])
        return folder, program, False

    def pipe_as_settings_file(self):
        standin = self.start_standin()
        folder = self.make_folder(standin.site)
        self.pipe_as(os.path.basename(folder.ini_path), folder)
        program = self.start_program(folder, args=['env'] + NO_WAY_OUT + [folder.program])
        program.tray_icon()
        # The defaults hold: the first poll went to the exchange's own address, not here.
        self.assertEqual(standin.feed_requests(), 0)
        self.assertEqual(program.alerts(), [])
        return folder, program, False

    def pipe_as_sound(self):
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,))
        self.pipe_as('notify.wav', folder)
        sounds = self.desktop.sounds_played()
        program = self.start_program(folder)
        Popup(program).wait_fields(counter='1 из 2')
        # The desktop's alert in its place: no sound stream.
        self.assertEqual(self.desktop.sounds_played(), sounds)
        return folder, program, True

    # --- the tests ----------------------------------------------------------------------

    def test_stop_signals_end_the_program_whatever_is_open(self):
        cases = [
            ('the exit question', self.exit_question, signal.SIGTERM),
            ('the default error report', self.error_report, signal.SIGTERM),
            ('the settings-write error box', self.settings_write_error, signal.SIGTERM),
            ('a start-up error box', self.start_up_error, signal.SIGTERM),
            ('the options dialog', self.options_dialog, signal.SIGTERM),
            ('the About box', self.about_box, signal.SIGHUP),
            ('the first poll, the server never answers', self.first_poll_without_an_answer,
             signal.SIGTERM),
            ('a later download, the server never answers',
             self.later_download_without_an_answer, signal.SIGINT),
            ('a named pipe as the category list', self.pipe_as_category_list, signal.SIGTERM),
            ('a named pipe as the settings file', self.pipe_as_settings_file, signal.SIGTERM),
            ('a named pipe as the sound', self.pipe_as_sound, signal.SIGTERM),
        ]
        figures = []
        for name, bring, number in cases:
            with self.subTest(name):
                self.pipes = []
                self.settings_before = None
                folder, program, shown = bring()
                took = self.ended_by(program, number)
                figures.append('%s: %.0f ms' % (name, took * 1000))
                if shown:
                    self.assertEqual((folder.main_value('Left'), folder.main_value('Top')),
                                     DEFAULT_PLACE)
                self.assertEqual(self.leftovers(folder), [])
                for path in self.pipes:
                    self.assertTrue(os.path.exists(path) and not os.path.isfile(path),
                                    'the pipe is left as it was')
                if self.settings_before is not None:
                    # The dialog closed unanswered: only the place was written.
                    ini = folder.ini()
                    self.assertEqual(ini['options'].get('refresh'), '1')
                    self.assertEqual(sorted(ini['main']), ['left', 'site', 'top'])
                self._end_started()
        print('from the signal to the exit: ' + '; '.join(figures), file=sys.stderr)

    def test_a_start_while_the_program_ends_is_not_handed_to_it(self):
        folder, ending, _ = self.first_poll_without_an_answer()

        sockets = [os.path.join(self.desktop.runtime, name)
                   for name in os.listdir(self.desktop.runtime)
                   if name.startswith('tarvolink-notify-') and not name.endswith('.lock')]
        self.assertEqual(len(sockets), 1)

        # The claim is given up before anything else; a start from then on is the owner.
        ending.process.signal(signal.SIGTERM)
        wait_until(lambda: not os.path.exists(sockets[0]), ENDING_LIMIT, 'the claim given up',
                   interval=0.005)
        later = self.start_program(folder)
        ending.wait_exit(ENDING_LIMIT)
        # The later start owns the settings file now: it polls, and serves the next start.
        wait_until(lambda: self.server.connections() >= 2, 15, 'the later start\'s first poll')
        self.assertTrue(later.running())
        third = self.start_program(folder)
        self.assertEqual(third.wait_exit(10), 0)
        later.wait_window()
        took = self.ended_by(later)
        print('a program in its first poll, asked to show its window, ends %.0f ms after '
              'SIGTERM' % (took * 1000), file=sys.stderr)


if __name__ == '__main__':
    main()
