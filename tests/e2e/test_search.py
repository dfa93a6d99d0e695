"""End-to-end tests of searching in the real Sendara.exe. Each test writes a search history into
Sendara.ini, opens the search dialog and checks what the reader shows: the hit's column in the
status bar, the hit painted as the selection and copied without its ruby, stepping with F3 and
Shift+F3 with and without wrapping, the case box, and what is saved of a long history. Japanese
patterns are picked from the written history, because xdotool can only type ASCII."""

import os
import unittest

from harness import IDC_FIND_TEXT, Image, Sendara, parse_ini, poll, to_windows_path

NOT_FOUND = "文字列が見つかりません。"
TITLE = "文字列の検索"
WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060


def document(hits, lines=400, filler="ただの行です。"):
    """Short lines (one column each) with the given texts at the given 1-based lines."""
    return "".join(hits.get(i, filler) + "\r\n" for i in range(1, lines + 1))


def history_ini(entries, extra=""):
    return "[file]\n" + "".join("FindHist%d=%s\n" % (i, e) for i, e in enumerate(entries)) + extra


class Search:
    """A running Sendara with a document loaded, and its search dialog."""

    def __init__(self, test, text, ini=None):
        self.app = Sendara(files={"doc.txt": text}, ini=ini)
        self.app.tail = to_windows_path(os.path.join(self.app.files_dir, "doc.txt"))
        self.test = test

    def __enter__(self):
        self.app.__enter__()
        self.app.wait_loaded()
        return self

    def __exit__(self, *exc):
        return self.app.__exit__(*exc)

    def open_dialog(self):
        self.app.key("ctrl+f")
        self.dialog = self.app.find_dialog(TITLE)
        return self.dialog

    def control(self, control_id):
        for child in self.app.children(self.dialog.hwnd):
            if child.id == control_id:
                return child
        raise AssertionError("no control %d in the search dialog" % control_id)

    def edit_text(self):
        return self.control(IDC_FIND_TEXT).text

    def history(self):
        return self.app.combo_items(self.control(IDC_FIND_TEXT).hwnd)

    def dialog_key(self, *keys):
        """Keys to the window with the keyboard focus: the dialog, active since it opened."""
        self.app.worker.run(["xdotool", "key"] + list(keys))

    def search_for(self, text, column):
        """Puts text into the dialog's field and searches forwards with Enter; waits for the hit."""
        self.app.set_text(self.control(IDC_FIND_TEXT).hwnd, text)
        self.dialog_key("Return")
        if column is None:
            self.app.wait_status(0, NOT_FOUND)
        else:
            self.wait_column(column)

    def close_dialog(self):
        self.dialog_key("Escape")
        self.app.wait_no_dialog()

    def column(self):
        text = self.app.status(1)
        return int(text[:-1]) if text.endswith("行") else None

    def wait_column(self, column):
        """Waits for the hit at that column: status part 0 cleared, part 1 the column."""
        self.app.wait_status(1, "%d行" % column)
        self.test.assertEqual(self.app.status(0), "")

    def wait_not_found(self, column):
        """Waits for "not found"; the view stays at the column."""
        self.app.wait_status(0, NOT_FOUND)
        self.test.assertEqual(self.column(), column)


class DialogTests(unittest.TestCase):
    def test_seeded_history_shows_and_enter_selects_the_hit_across_ruby(self):
        text = document({50: "さて｜漢字《かんじ》で書く。", 150: "漢字で書く。"})
        with Search(self, text, history_ini(["漢字で", "猫", "ruby"])) as s:
            s.open_dialog()
            self.assertEqual(s.edit_text(), "漢字で")
            self.assertEqual(s.history(), ["漢字で", "猫", "ruby"])
            s.dialog_key("Return")
            s.wait_column(50)
            # The selection is painted in the rightmost column: the default select colour
            # 0x880000 is (0, 0, 136) in RGB.
            left, top, right, bottom = s.app.view_rect()
            image = Image(s.app.screenshot(suffix="hit"))
            colours = image.region_colors(right - 60, top + 2, 56, (bottom - top) // 2)
            self.assertTrue(any(c[0] < 40 and c[1] < 40 and 100 < c[2] < 170 for c in colours),
                            "no selection colour in the rightmost column")
            s.dialog_key("Return")  # the dialog stays open: the same text steps on
            s.wait_column(150)
            s.dialog_key("Return")
            s.wait_not_found(150)
            s.dialog_key("alt+p")  # 上に検索
            s.wait_column(50)
            self.assertEqual(s.history(), ["漢字で", "漢字で", "猫", "ruby"])

    def test_copying_the_hit_gives_it_without_ruby(self):
        text = document({40: "その｜漢字《かんじ》では足りぬ。"})
        with Search(self, text, history_ini(["漢字で"])) as s:
            s.app.set_clipboard("before")
            s.open_dialog()
            s.dialog_key("Return")
            s.wait_column(40)
            s.close_dialog()
            s.app.key("ctrl+c")
            copied = poll(lambda: s.app.get_clipboard() if s.app.get_clipboard() != "before"
                          else None, 10)
            self.assertEqual(copied, "漢字で")

    def test_typed_text_searches_and_the_case_box_rebuilds(self):
        text = document({60: "Abc the upper one", 120: "the lower abc"})
        with Search(self, text) as s:
            s.open_dialog()
            self.assertEqual(s.edit_text(), "")
            s.app.type_text("abc")
            self.assertTrue(poll(lambda: True if s.edit_text() == "abc" else None, 5))
            s.dialog_key("Return")
            s.wait_column(60)  # Abc folds to abc
            s.dialog_key("alt+c")  # the case box, by its mnemonic
            s.dialog_key("Return")  # same text, rebuilt case-sensitively, from the first hit
            s.wait_column(120)
            s.dialog_key("Return")
            s.wait_not_found(120)
            s.close_dialog()
            self.assertEqual(s.app.close(), 0)
            self.assertEqual(parse_ini(s.app.ini())["text"]["FindLower"], "1")

    def test_an_empty_text_finds_nothing_and_is_not_saved(self):
        with Search(self, document({30: "目印"}), history_ini(["目印"])) as s:
            s.open_dialog()
            s.dialog_key("Return")
            s.wait_column(30)
            s.search_for("", None)
            self.assertEqual(s.column(), 30)
            s.close_dialog()
            self.assertEqual(s.app.close(), 0)
            files = parse_ini(s.app.ini())["file"]
            self.assertEqual(files["FindHist0"], "目印")
            self.assertEqual(files["FindHist1"], "目印")
            self.assertNotIn("FindHist2", files)


    def test_the_title_bar_close_saves_the_history(self):
        with Search(self, document({20: "zz here"})) as s:
            s.open_dialog()
            s.search_for("zz", 20)
            s.app.post(WM_SYSCOMMAND, SC_CLOSE, 0, hwnd=s.dialog.hwnd)
            s.app.wait_no_dialog()
            self.assertEqual(s.app.close(), 0)
            self.assertEqual(parse_ini(s.app.ini())["file"]["FindHist0"], "zz")


class StepTests(unittest.TestCase):
    HITS = {100: "ここに目印。", 200: "また目印。", 300: "最後の目印。"}

    def run_steps(self, wrap, steps):
        ini = history_ini(["目印"]) + "[text]\nFindReturn=%d\n" % wrap
        with Search(self, document(self.HITS), ini) as s:
            s.open_dialog()
            s.dialog_key("Return")
            s.wait_column(100)
            s.close_dialog()
            for key, column, where in steps:
                with self.subTest(key=key, expected=column):
                    s.app.key(key)
                    if column is None:
                        s.wait_not_found(where)
                    else:
                        s.wait_column(column)

    def test_without_wrap_the_ends_find_nothing(self):
        self.run_steps(0, [("F3", 200, None), ("F3", 300, None), ("F3", None, 300),
                           ("shift+F3", 200, None), ("shift+F3", 100, None),
                           ("shift+F3", None, 100), ("F3", 200, None)])

    def test_with_wrap_the_ends_go_round(self):
        self.run_steps(1, [("shift+F3", 300, None), ("F3", 100, None), ("F3", 200, None),
                           ("F3", 300, None), ("F3", 100, None)])

    def test_the_wrap_box_changes_stepping_at_once(self):
        with Search(self, document(self.HITS), history_ini(["目印"])) as s:
            s.open_dialog()
            s.dialog_key("alt+p")  # backwards first, without wrap: nothing
            s.app.wait_status(0, NOT_FOUND)
            s.dialog_key("alt+v")  # the wrap box
            s.dialog_key("alt+p")
            s.wait_column(300)
            s.close_dialog()
            s.app.key("F3")
            s.wait_column(100)
            self.assertEqual(s.app.close(), 0)
            self.assertEqual(parse_ini(s.app.ini())["text"]["FindReturn"], "1")


class HistoryTests(unittest.TestCase):
    def test_a_history_of_25_saves_20(self):
        seeded = ["履歴%d" % i for i in range(25)]
        with Search(self, document({10: "new text here"}), history_ini(seeded)) as s:
            s.open_dialog()
            self.assertEqual(s.history(), seeded)
            s.search_for("new", 10)
            s.close_dialog()
            self.assertEqual(s.app.close(), 0)
            files = parse_ini(s.app.ini())["file"]
            saved = [files.get("FindHist%d" % i) for i in range(26)]
            # 20 written: the new text on top, then the first 19 seeded; keys 20 to 24 keep the
            # values the file held.
            self.assertEqual(saved[:20], ["new"] + seeded[:19])
            self.assertEqual(saved[20:25], seeded[20:25])
            self.assertIsNone(saved[25])


if __name__ == "__main__":
    unittest.main()
