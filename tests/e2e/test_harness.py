"""The harness against the real program: what the other end-to-end tests rely on (finding the
frame, reading the status bar and title, posting commands, dropping files, filling the file
dialog, screenshots and the exit code) works with Sendara.exe itself."""

import os
import unittest

from harness import ID_FILE_OPEN, Image, Sendara, to_windows_path

SAMPLE = "　縦書きの「見本」です。\r\n12月20日\r\n"


class HarnessTests(unittest.TestCase):
    def test_opens_the_command_tail_and_closes_with_exit_code_0(self):
        with Sendara(files={"見本 1.txt": SAMPLE}) as app:
            self.assertEqual(app.title(), "Sendara")
            path = os.path.join(app.files_dir, "見本 1.txt")
        # A second instance with that file on its command line, quoted because of the blank.
        with Sendara(args=['"%s"' % to_windows_path(path)]) as app:
            app.wait_title(to_windows_path(path))
            app.wait_status(1, "1行")
            self.assertEqual(app.close(), 0)
            self.assertIsNotNone(app.ini(), "no Sendara.ini written at exit")

    def test_drop_and_file_dialog_reach_the_program(self):
        with Sendara() as app:
            dropped = app.write_file("落とした.txt", SAMPLE)
            app.drop_files([dropped])
            app.wait_title(to_windows_path(dropped))
            chosen = app.write_file("選んだ.txt", SAMPLE)
            app.command(ID_FILE_OPEN)
            app.fill_file_dialog(chosen)
            app.wait_title(to_windows_path(chosen))

    def test_view_rect_lies_inside_the_screenshot_of_the_frame(self):
        with Sendara() as app:
            left, top, right, bottom = app.view_rect()
            image = Image(app.screenshot())
            self.assertTrue(0 < left < right <= image.width and 0 < top < bottom <= image.height,
                            (left, top, right, bottom, image.width, image.height))
            # An empty view shows one background colour across its whole client area.
            colours = image.region_colors(left, top, right - left, bottom - top)
            self.assertEqual(len(colours), 1, colours.most_common(3))


if __name__ == "__main__":
    unittest.main()
