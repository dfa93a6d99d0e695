"""End-to-end tests of the reader's handling with the real Sendara.exe: the Open command's dialog
is an open-file dialog, help that cannot be shown says so with the help file's path, F3 works at
once after Esc closes the search dialog, F11 takes the frame to full screen and Esc brings it
back at the same top column, and a Ctrl + wheel zoom is saved with the fonts and comes back at
the next start."""

import os
import unittest

from harness import ID_FILE_OPEN, ID_HELP, Image, Sendara, parse_ini, poll, to_windows_path
from test_search import Search, document, history_ini

OPEN_TITLE = "ファイルを選択してください"
HELP_FAILED = "ヘルプを表示できませんでした。"


def novel(lines=300):
    return "".join("第%d段、吾輩《わがはい》は猫である。名前はまだ無い。\r\n" % i
                   for i in range(1, lines + 1))


def visible_dialog(app, title):
    return poll(lambda: next((d for d in app.dialogs() if d.visible == "1" and d.title == title),
                             None), 15)


def opened(files, name, ini=None):
    """A Sendara that opens files[name] from its command line."""
    app = Sendara(files=files, ini=ini)
    app.tail = to_windows_path(os.path.join(app.files_dir, name))
    return app


def ink_box(image, box):
    """The bounding box (left, top, right, bottom) of the dark pixels inside box, or None."""
    left, top, right, bottom = box
    found = None
    for y in range(top, bottom):
        for x in range(left, right):
            if max(image.pixel(x, y)) < 100:
                if found is None:
                    found = [x, y, x + 1, y + 1]
                else:
                    found = [min(found[0], x), min(found[1], y), max(found[2], x + 1),
                             max(found[3], y + 1)]
    return found


class DialogTests(unittest.TestCase):
    def test_the_open_command_shows_an_open_dialog(self):
        with Sendara() as app:
            chosen = app.write_file("選んだ.txt", "　縦書きの見本です。\r\n")
            app.command(ID_FILE_OPEN)
            dialog = visible_dialog(app, OPEN_TITLE)
            self.assertIsNotNone(dialog, "no open dialog")
            app.worker.run(["import", "-window", dialog.xid, app.artifact_path("open", "png")])
            buttons = {c.id: c.text for c in app.children(int(dialog.hwnd)) if c.cls == "Button"}
            self.assertIn("開く", buttons.get(1, ""), buttons)
            self.assertNotIn("保存", buttons.get(1, ""), buttons)
            app.fill_file_dialog(chosen)
            app.wait_title(to_windows_path(chosen))
            self.assertEqual(app.close(), 0)

    def test_help_that_cannot_be_shown_says_so_with_its_path(self):
        # The test prefix has no browser: the help file cannot be shown.
        with Sendara() as app:
            app.command(ID_HELP)
            box = visible_dialog(app, "Sendara")
            self.assertIsNotNone(box, "help failed without a message")
            app.screenshot(suffix="help")
            texts = [c.text for c in app.children(int(box.hwnd)) if c.cls == "Static"]
            self.assertTrue(any(HELP_FAILED in t and t.endswith("Sendara.html") for t in texts),
                            texts)
            app.click_button(int(box.hwnd), 1)
            app.wait_no_dialog()
            self.assertEqual(app.close(), 0)


class SearchFocusTests(unittest.TestCase):
    def test_f3_steps_at_once_after_esc_closes_the_dialog(self):
        text = document({50: "猫がいる。", 150: "猫がいる。", 250: "猫がいる。"})
        with Search(self, text, history_ini(["猫"])) as s:
            s.open_dialog()
            s.dialog_key("Return")
            s.wait_column(50)
            s.close_dialog()
            # Keys go to whatever window has the focus, as a hand's would.
            s.dialog_key("F3")
            s.wait_column(150)
            s.dialog_key("shift+F3")
            s.wait_column(50)


class FullScreenTests(unittest.TestCase):
    def test_f11_covers_the_screen_and_esc_returns_at_the_same_column(self):
        with opened({"novel.txt": novel()}, "novel.txt") as app:
            app.wait_loaded()
            app.wait_status(1, "1行")
            app.key("Left", "Left", "Left")
            app.wait_status(1, "4行")
            before = app.window_rect()
            app.key("F11")
            self.assertTrue(poll(lambda: True if app.window_rect() == (0, 0, 1024, 768) else None, 10),
                            app.window_rect())
            last = []

            def covered():
                """The whole screen is the view, once it has been laid out and painted: no title
                bar, menu, status bar or scroll bar along the edges, glyphs in the right columns."""
                shot = app.artifact_path("fullscreen", "png")
                app.worker.run(["import", "-window", "root", shot])
                image = Image(shot)
                last[:] = [shot]
                for y in (0, 2, 765, 767):
                    if any(min(c) <= 240 for c in image.region_colors(0, y, 1024, 1)):
                        return None
                return image if ink_box(image, (1024 - 120, 0, 1024, 200)) else None
            self.assertIsNotNone(poll(covered, 10), "not covered by the text: %s" % last)
            app.key("Escape")
            self.assertTrue(poll(lambda: True if app.window_rect() == before else None, 10),
                            (app.window_rect(), before))
            app.wait_status(1, "4行")
            app.screenshot(suffix="back")
            self.assertEqual(app.close(), 0)


class ZoomTests(unittest.TestCase):
    def test_ctrl_wheel_zoom_is_saved_and_comes_back(self):
        files = {"a.txt": "あ\r\n"}
        with opened(files, "a.txt") as app:
            app.wait_status(1, "1行")
            left, top, right, bottom = app.view_rect()
            strip = (right - 80, top, right, top + 80)

            def glyph():
                return poll(lambda: ink_box(Image(app.screenshot()), strip), 10)
            small = glyph()
            self.assertIsNotNone(small)
            x, y = (right - left) // 2, (bottom - top) // 2
            fx, fy = x + left, y + top
            for _ in range(3):  # three notches away from the user: three steps larger
                app.worker.run(["xdotool", "mousemove", "--window", str(app._xid()), str(fx), str(fy),
                                "keydown", "ctrl", "click", "4", "keyup", "ctrl"])

            def grown():
                box = ink_box(Image(app.screenshot(suffix="zoomed")), strip)
                return box if box and box[2] - box[0] >= small[2] - small[0] + 3 and box[3] - box[1] > small[3] - small[1] else None
            large = poll(grown, 10)
            self.assertEqual(app.close(), 0)
            ini = app.ini()
            self.assertIsNotNone(large, "the glyph did not grow from %r; settings %r" % (small, ini))
        fonts = parse_ini(ini)
        self.assertTrue(fonts["text"]["TextLogFont"].startswith("-21,"), fonts["text"])
        self.assertTrue(fonts["rubi"]["RubiLogFont"].startswith("-21,"), fonts["rubi"])
        with opened(files, "a.txt", ini) as again:
            again.wait_status(1, "1行")
            box = poll(lambda: ink_box(Image(again.screenshot(suffix="restarted")), strip), 10)
            self.assertEqual(box[3] - box[1], large[3] - large[1])
            self.assertEqual(again.close(), 0)


if __name__ == "__main__":
    unittest.main()
