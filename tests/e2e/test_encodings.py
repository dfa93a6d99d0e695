"""End-to-end tests of reading files in every encoding with the real Sendara.exe: 吾輩は猫である in
EUC-JP, and in UTF-8 with and without a byte order mark, must look exactly as its Shift_JIS
original does, page for page (the first, one in the middle, the last); UTF-8 put on the clipboard
with xclip opens with the right characters, gaiji notes standing for what code page 932 lacks."""

import os
import unittest

from harness import (ID_GO_END, ID_GO_START, ID_OPEN_CLIPBOARD, ID_PAGE_NEXT, ID_PAGE_PREV,
                     Image, Sendara,
                     corpus_path, has_corpus, poll, to_windows_path)

ORIGINAL = ("aozora", "wagahai_wa_neko_789_ruby_5639.txt")
EUC = ("aozora-converted", "wagahai_wa_neko_789_ruby_5639.eucjp.txt")

# Fixed faces and window, no smoothing and no reading position to restore: what is drawn depends
# on the lines alone.
SETTINGS = "\n".join([
    "[text]", "TextLogFont=-15,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
    "TextColor=0", "BGColor=16777215", "KumiMoji=1", "TabWidth=4",
    "[rubi]", "RubiLogFont=-7,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
    "[window]", "WindowRestore=0", "WindowState=1", "WindowFlags=0", "WindowPosX=0",
    "WindowPosY=0", "WindowWidth=700", "WindowHeight=480",
    "[etc]", "SaveLastBookMark=0", "SaveBookMark=0", "",
])


def view_pixels(app, suffix):
    """The view's pixels, row by row, from a screenshot."""
    image = Image(app.screenshot(suffix=suffix))
    left, top, right, bottom = app.view_rect()
    return [tuple(image.pixel(x, y) for x in range(left, right)) for y in range(top, bottom)]


def settled_view(app, suffix):
    """The view's pixels once painting has settled: two screenshots in a row alike."""
    previous = view_pixels(app, suffix)
    for _ in range(20):
        current = view_pixels(app, suffix)
        if current == previous:
            return current
        previous = current
    return previous


def column_number(app):
    text = app.status(1)
    return int(text[:-1]) if text.endswith("行") else None


def go_to_middle(app, last):
    """From the start, forward page by page to the page nearest the middle column."""
    app.command(ID_GO_START)
    # The first page shows 0 or 1 as its column number, depending on how it was reached.
    start = int(poll(lambda: app.status(1)[:-1] if app.status(1) in ("0行", "1行") else None, 10))
    app.command(ID_PAGE_NEXT)
    step = poll(lambda: (column_number(app) or start) - start or None, 10)
    pages_forward = max(1, (last // 2) // step)
    # Page Down is the page-forward key: one xdotool run for all the pages.
    if pages_forward > 1:
        app.key(*(["Next"] * (pages_forward - 1)))
    app.wait_status(1, "%d行" % (start + pages_forward * step), timeout=60)


def pages(path, name):
    """The first, a middle and the last page of the file as the program draws them, and the
    number of the last column."""
    with Sendara(args=['"%s"' % to_windows_path(path)], ini=SETTINGS, name=name) as app:
        app.wait_title(to_windows_path(path))
        app.wait_status(0, "", timeout=60)
        app.wait_status(1, "1行")
        shots = {"first": settled_view(app, "first")}
        app.command(ID_GO_END)
        last = poll(lambda: column_number(app) if (column_number(app) or 1) > 1 else None, 10)
        # The end shows the empty line after the last line break at the right edge, and nothing
        # beyond it; the page before holds the last lines of text.
        app.command(ID_PAGE_PREV)
        app.wait_status(1, lambda t: t != "%d行" % last)
        shots["last"] = settled_view(app, "last")
        go_to_middle(app, last)
        shots["middle"] = settled_view(app, "middle")
        app.close()
        return shots, last


@unittest.skipUnless(has_corpus(), "the shared corpus is absent")
class NovelInEveryEncodingTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(corpus_path(*ORIGINAL), "rb") as f:
            cls.original = f.read()
        cls.utf8 = cls.original.decode("cp932").encode("utf-8")

    expected = None

    def compare(self, path, what):
        if NovelInEveryEncodingTests.expected is None:
            NovelInEveryEncodingTests.expected = pages(corpus_path(*ORIGINAL), "original")
        expected, columns = NovelInEveryEncodingTests.expected
        got, got_columns = pages(path, what)
        self.assertEqual(got_columns, columns, "%s: a different number of columns" % what)
        self.assertGreater(columns, 1000)
        for page in ("first", "middle", "last"):
            self.assertTrue(any(max(p) < 100 for row in expected[page] for p in row),
                            "the original's %s page shows no text" % page)
            self.assertEqual(got[page], expected[page], "%s: the %s page differs" % (what, page))

    def test_euc_jp_looks_like_the_shift_jis_original(self):
        self.compare(corpus_path(*EUC), "EUC-JP")

    def test_utf8_with_and_without_a_byte_order_mark_looks_like_the_shift_jis_original(self):
        app = Sendara(files={"neko-utf8.txt": self.utf8, "neko-bom.txt": b"\xEF\xBB\xBF" + self.utf8})
        try:
            for name in ("neko-utf8.txt", "neko-bom.txt"):
                with self.subTest(name):
                    self.compare(os.path.join(app.files_dir, name), name)
        finally:
            app.cleanup()


class ClipboardUtf8Tests(unittest.TestCase):
    def test_utf8_on_the_clipboard_opens_with_the_right_characters(self):
        # é, an emoji and 𠮷 are outside code page 932; the file holds their gaiji notes where
        # they stand.
        clipboard = "吾輩は猫である。名前はまだ無い。\r\ncafé 😀 𠮷野家\r\n〜ⅰ纊\r\n"
        shown = ("吾輩は猫である。名前はまだ無い。\r\ncaf※［＃U+00E9］ ※［＃U+1F600］ "
                 "※［＃U+20BB7］野家\r\n〜ⅰ纊\r\n")
        files = {"shown.txt": shown.replace("〜", "～").encode("cp932")}
        with Sendara(ini=SETTINGS, files=files) as app:
            app.set_clipboard(clipboard)
            app.command(ID_OPEN_CLIPBOARD)
            app.wait_title("Clipboard")
            # The import ends before the view is painted: the text is waited for.
            drawn = poll(lambda: True if any(max(p) < 100 for row in view_pixels(app, "clipboard")
                                             for p in row) else None, 10)
            self.assertTrue(drawn, "nothing drawn")
            from_clipboard = settled_view(app, "clipboard")
            app.drop_files([os.path.join(app.files_dir, "shown.txt")])
            app.wait_title(lambda t: t.endswith("shown.txt"))
            app.wait_loaded(loads=1)
            from_file = settled_view(app, "file")
            self.assertEqual(from_clipboard, from_file)
            self.assertEqual(app.get_clipboard(), clipboard, "the clipboard was changed")


if __name__ == "__main__":
    unittest.main()
