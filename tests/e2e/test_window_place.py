#!/usr/bin/python3
"""Where the window appears: the default place above the task bar, the place it was
closed at (stored in the settings file) when the whole window lies on the screen's work
area, the nearest place on it otherwise, and the snapping onto the work area's edge."""

from desktop import (E2ETestCase, Popup, SCREEN_HEIGHT, SCREEN_WIDTH, main, wait_until)


class WindowPlace(E2ETestCase):
    def start(self, **folder_options):
        standin = self.start_standin('--projects', '2', '--use-categories', '5')
        folder = self.make_folder(standin.site, watched=(5,), **folder_options)
        program = self.start_program(folder)
        return folder, program, Popup(program)

    def wait_place(self, program, left, top):
        wait_until(lambda: program.window() and program.window_geometry()[:2] == (left, top),
                   5, 'the window at left %d, top %d' % (left, top))

    def wait_stored_place(self, folder, left, top):
        wait_until(lambda: (folder.main_value('Left'), folder.main_value('Top')) ==
                   (str(left), str(top)), 5,
                   'Left=%d and Top=%d in the settings file' % (left, top))

    def test_close_stores_the_place_and_the_tray_click_shows_it_there(self):
        folder, program, popup = self.start()
        self.wait_place(program, 554, 550)
        self.assertIsNone(folder.main_value('Top'), 'nothing stored before the first hiding')

        popup.close()
        program.wait_window_hidden()
        self.wait_stored_place(folder, 554, 550)
        self.assertTrue(program.running(), 'closing the window leaves the program running')

        program.click_tray_icon()
        self.wait_place(program, 554, 550)
        popup.wait_fields(counter='1 из 2')

        # The user puts the window elsewhere; it comes back there.
        self.desktop.xdotool('windowmove', program.window(), 100, 200)
        self.wait_place(program, 100, 200)
        popup.close()
        program.wait_window_hidden()
        self.wait_stored_place(folder, 100, 200)
        program.click_tray_icon()
        self.wait_place(program, 100, 200)

    def test_the_window_appears_at_the_stored_place_wholly_on_the_screen(self):
        places = [
            # (stored Left and Top, where the window appears)
            ((123, 300), (123, 300)),
            # Stored on a larger screen: only 24 x 68 pixels would lie on this one.
            ((1000, 700), (554, 550)),
            ((-200, 100), (0, 100)),
            ((300, 720), (300, 550)),
            ((2000, 100), (554, 550)),
        ]
        for (left, top), (shown_left, shown_top) in places:
            with self.subTest(left=left, top=top):
                _, program, _ = self.start(main={'Left': left, 'Top': top})
                self.wait_place(program, shown_left, shown_top)
                program.process.stop()

    def test_the_bottom_edge_snaps_onto_a_higher_task_bar(self):
        # A task bar of 34 pixels: the default place (30 pixels above the screen's bottom)
        # lies 4 pixels below the work area, so the window snaps up onto it.
        self.desktop.xprop_root('-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA',
                                '0,0,%d,%d' % (SCREEN_WIDTH, SCREEN_HEIGHT - 34))
        self.addCleanup(self.desktop.xprop_root, '-f', '_NET_WORKAREA', '32c', '-set',
                        '_NET_WORKAREA', '0,0,%d,%d' % (SCREEN_WIDTH, SCREEN_HEIGHT - 30))
        _, program, _ = self.start()
        self.wait_place(program, 554, 546)


if __name__ == '__main__':
    main()
