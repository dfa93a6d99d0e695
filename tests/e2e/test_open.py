"""End-to-end tests of opening documents with the real Sendara.exe: the command line (quotes,
commas), dropped files, shell shortcuts, bookmark file names, a missing path, stopping a load,
the clipboard's text, the recent-files list as the settings file keeps it, and a document that
reopens at the column where it was left."""

import glob
import os
import time
import unittest

from harness import ID_OPEN_CLIPBOARD, Image, Sendara, parse_ini, poll, to_windows_path

LOADING = "ファイルを読み込んでいます。"


def novel(lines, tag="吾輩は猫である"):
    """A text of our own: numbered lines, each several columns long."""
    return "".join("第%d段、%s。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n" % (i, tag)
                   for i in range(1, lines + 1))


def history(app):
    """Hist1 … Hist9 of the settings file the program wrote at exit."""
    section = parse_ini(app.ini()).get("file", {})
    return [section.get("Hist%d" % i) for i in range(1, 10)]


def launch(files, tail=None, ini=None):
    """A Sendara whose command tail is made from its files directory: tail(files_dir) -> text."""
    app = Sendara(files=files, ini=ini)
    if tail is not None:
        app.tail = tail(app.files_dir)
    return app


def win(app, name):
    return to_windows_path(os.path.join(app.files_dir, name))


def has_text(app):
    """Whether the view shows dark glyph pixels anywhere."""
    image = Image(app.screenshot(suffix="text"))
    left, top, right, bottom = app.view_rect()
    colours = image.region_colors(left + 2, top + 2, right - left - 20, bottom - top - 40)
    return any(max(c) < 100 for c in colours)


def column_status(app):
    text = app.status(1)
    return int(text[:-1]) if text.endswith("行") else None


def status_bar(app):
    for child in app.children(app.hwnd):
        if child.cls.lower() == "msctls_statusbar32":
            return child.hwnd
    raise AssertionError("no status bar")


class CommandLineTests(unittest.TestCase):
    def test_a_quoted_path_with_a_blank_and_shift_jis_opens_and_loads(self):
        name = "吾輩は 猫である表.txt"  # 表 ends in the byte 0x5C
        app = launch({name: novel(30)}, lambda d: '"%s"' % to_windows_path(os.path.join(d, name)))
        with app:
            app.wait_title(win(app, name))
            self.assertEqual(app.wait_loaded(), "", "the load ended with a complaint")
            self.assertEqual(app.status(1), "1行")
            self.assertTrue(poll(lambda: True if has_text(app) else None, 5), "no text was drawn")
            self.assertEqual(app.close(), 0)
            self.assertEqual(history(app)[0], win(app, name))

    def test_only_the_part_before_a_comma_opens(self):
        app = launch({"first.txt": novel(3), "second.txt": novel(3)},
                     lambda d: "%s,%s" % (to_windows_path(os.path.join(d, "first.txt")),
                                          to_windows_path(os.path.join(d, "second.txt"))))
        with app:
            app.wait_title(win(app, "first.txt"))
            self.assertEqual(app.close(), 0)
            self.assertEqual(history(app)[:2], [win(app, "first.txt"), ""])

    def test_a_bookmark_file_name_opens_its_text(self):
        app = launch({"novel.txt": novel(3), "novel.txt.siori": "2,0,0\r\n"},
                     lambda d: to_windows_path(os.path.join(d, "novel.txt.siori")))
        with app:
            app.wait_title(win(app, "novel.txt"))
            self.assertEqual(app.close(), 0)
            self.assertEqual(history(app)[0], win(app, "novel.txt"))

    def test_a_shortcut_opens_its_target_and_the_recent_list_records_the_target(self):
        app = launch({"target.txt": novel(3)})
        target = os.path.join(app.files_dir, "target.txt")
        link = app.make_shortcut(os.path.join(app.files_dir, "to target.lnk"), target)
        app.tail = '"%s"' % to_windows_path(link)
        with app:
            app.wait_title(to_windows_path(target))
            self.assertEqual(app.close(), 0)
            self.assertEqual(history(app)[0], to_windows_path(target))

    def test_a_missing_path_gives_an_empty_view_whose_load_can_still_be_stopped(self):
        app = launch({}, lambda d: to_windows_path(os.path.join(d, "missing.txt")))
        with app:
            app.wait_title(win(app, "missing.txt"))
            self.assertFalse(has_text(app))
            # Nothing comes, so the load never ends by itself ...
            self.assertEqual(app.load_state(), (True, 0))
            # ... and "読み込み中止" is still enabled: Ctrl+Q ends it and clears status part 0 ...
            bar = status_bar(app)
            app.set_text(bar, "まだ読み込み中")
            app.wait_status(0, "まだ読み込み中")
            app.key("ctrl+q")
            app.wait_status(0, "")
            self.assertEqual(app.load_state(), (False, 1))
            # ... and grays itself, so a second Ctrl+Q sends nothing.
            app.set_text(bar, "止めた後")
            app.key("ctrl+q")
            # Keys are handled in their order: once Ctrl+O's dialog shows, Ctrl+Q was handled.
            app.key("ctrl+o")
            opened = app.find_dialog(timeout=15)
            self.assertEqual(app.status(0), "止めた後")
            app.click_button(opened.hwnd, 2)  # IDCANCEL
            app.wait_no_dialog()
            self.assertEqual(app.close(), 0)
            self.assertEqual(history(app)[0], win(app, "missing.txt"))


class LoadStopTests(unittest.TestCase):
    def test_ctrl_q_during_a_load_keeps_what_arrived_and_nothing_more_comes(self):
        # 240 MB: the load must still be running when the key arrives. The window shows once the
        # first text is in, and the loader then reads near memory speed on several processors: at
        # 80 MB about 70 % had arrived by the time the key did.
        lines = 3000000
        app = launch({"long.txt": novel(lines)}, lambda d: to_windows_path(os.path.join(d, "long.txt")))
        with app:
            app.wait_status(0, LOADING)
            app.key("ctrl+q")
            app.wait_status(0, "", timeout=3)
            app.key("ctrl+End")
            first = app.wait_status(1, lambda t: t.endswith("行") and t != "1行")
            # The stop ended the loader thread before it returned, and a batch sent before it
            # is handled before any key: the end seen after two more keys is where it was.
            app.key("ctrl+Home")
            home = app.wait_status(1, lambda t: t != first)
            app.key("ctrl+End")
            self.assertEqual(app.wait_status(1, lambda t: t != home), first,
                             "lines kept arriving after the stop")
            # Every line takes a column at least: a complete load would end past column `lines`.
            self.assertLess(column_status(app), lines)
            self.assertEqual(app.close(), 0)


class LoadEndTests(unittest.TestCase):
    def test_ctrl_end_as_soon_as_loading_ends_reaches_the_total_column_count(self):
        # Each line takes exactly one column whatever the window's height: 300,000 lines and the
        # empty one after the last CR LF are 300,001 columns, so the end shows "300002行".
        lines = 300000
        app = launch({"short.txt": "あいう\r\n" * lines}, lambda d: to_windows_path(os.path.join(d, "short.txt")))
        with app:
            app.wait_title(win(app, "short.txt"))
            app.wait_status(0, lambda t: t == "" and has_text(app), timeout=60)
            app.key("ctrl+End")
            app.wait_status(1, "%d行" % (lines + 2))
            self.assertEqual(app.close(), 0)


class DropTests(unittest.TestCase):
    def test_of_three_dropped_files_the_first_opens(self):
        names = ["one.txt", "two.txt", "three.txt"]
        app = launch({n: novel(2, n) for n in names})
        with app:
            app.drop_files([os.path.join(app.files_dir, n) for n in names])
            app.wait_title(win(app, "one.txt"))
            self.assertEqual(app.close(), 0)
            self.assertEqual(history(app)[:2], [win(app, "one.txt"), ""])


class ClipboardTests(unittest.TestCase):
    def test_clipboard_text_opens_as_clipboard_and_touches_no_bookmark_file(self):
        text = "羅生門\n　ある日の暮方の事である。一人の下人が、羅生門の下で雨やみを待っていた。\n"
        ini = "[etc]\nSaveBookMark=1\nSaveLastBookMark=1\n"
        app = launch({"before.txt": novel(100), "before.txt.siori": "2,0,0\r\n"},
                     lambda d: to_windows_path(os.path.join(d, "before.txt")), ini=ini)
        # The program's current directory: a bare ".siori" would be written or deleted here.
        bare = os.path.join(app.exe_dir, ".siori")
        with open(bare, "wb") as f:
            f.write(b"5,0,0\r\n")
        with app:
            app.wait_title(win(app, "before.txt"))
            app.wait_loaded()
            app.key("Left", "Left", "Left")
            app.wait_status(1, "4行")
            app.set_clipboard(text)
            app.command(ID_OPEN_CLIPBOARD)
            app.wait_title("Clipboard")
            self.assertTrue(poll(lambda: True if has_text(app) else None, 5), "the clipboard's text was not drawn")
            self.assertEqual(app.get_clipboard(), text)
            app.key("Left", "Left")
            self.assertEqual(app.close(), 0)
            with open(os.path.join(app.files_dir, "before.txt.siori"), "rb") as f:
                self.assertEqual(f.read(), b"2,0,0\r\n", "the file left for the clipboard was saved")
            with open(bare, "rb") as f:
                self.assertEqual(f.read(), b"5,0,0\r\n", "a bookmark file without a document path was written")
            found = sorted(os.path.relpath(p, app.scratch)
                           for p in glob.glob(os.path.join(app.scratch, "**", "*.siori"), recursive=True))
            self.assertEqual(found, [os.path.join("files", "before.txt.siori")])
            self.assertEqual(history(app)[:2], [win(app, "before.txt"), ""])


class RecentFilesTests(unittest.TestCase):
    def open_in_turn(self, app, names):
        for n in names:
            app.drop_files([os.path.join(app.files_dir, n)])
            app.wait_title(win(app, n))

    def test_a_file_opened_again_moves_to_the_top(self):
        names = ["X.txt", "Y.txt", "Z.txt"]
        app = launch({n: novel(1, n) for n in names})
        with app:
            self.open_in_turn(app, ["X.txt", "Y.txt", "Z.txt", "X.txt"])
            self.assertEqual(app.close(), 0)
            self.assertEqual(history(app), [win(app, "X.txt"), win(app, "Z.txt"), win(app, "Y.txt")] + [""] * 6)

    def test_ten_files_keep_the_last_nine_and_they_survive_a_restart(self):
        names = ["file%d.txt" % i for i in range(10)]
        app = launch({n: novel(1, n) for n in names})
        with app:
            self.open_in_turn(app, names)
            self.assertEqual(app.close(), 0)
            expected = [win(app, n) for n in reversed(names[1:])]
            self.assertEqual(history(app), expected)
            ini = app.ini()

        with Sendara(ini=ini) as again:
            self.assertEqual(again.close(), 0)
            self.assertEqual(history(again), expected)


class LastReadTests(unittest.TestCase):
    def test_a_document_closed_at_column_index_forty_reopens_there(self):
        ini = "[etc]\nSaveBookMark=1\nSaveLastBookMark=1\n"
        app = launch({"novel.txt": novel(400)}, lambda d: to_windows_path(os.path.join(d, "novel.txt")), ini=ini)
        with app:
            app.wait_title(win(app, "novel.txt"))
            app.wait_loaded()
            app.wait_status(1, "1行")
            for _ in range(40):
                app.key("Left")
            app.wait_status(1, "41行")
            self.assertEqual(app.close(), 0)
            with open(os.path.join(app.files_dir, "novel.txt.siori"), "rb") as f:
                siori = f.read()
        first = siori.split(b"\r\n")[0].decode("ascii")
        self.assertTrue(first.endswith(",1"), first)

        again = launch({"novel.txt": novel(400), "novel.txt.siori": siori},
                       lambda d: to_windows_path(os.path.join(d, "novel.txt")), ini=ini)
        with again:
            again.wait_title(win(again, "novel.txt"))
            again.wait_status(1, "41行")
            self.assertTrue(poll(lambda: True if has_text(again) else None, 5), "the restored view shows no text")
            self.assertEqual(again.close(), 0)


if __name__ == "__main__":
    unittest.main()
