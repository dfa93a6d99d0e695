"""End-to-end tests of characters that code page 932 lacks, through the real clipboard: a copy of
corpus texts with gaiji notes and repeat marks holds their characters in the Unicode text (read
with xclip) and 〓 in the code-page text; a UTF-8 or UTF-16 file with é and 𠮷 shows and copies
both."""

import os
import unittest

from harness import (Sendara, as_copied, corpus_path, has_corpus, legend_lines, poll,
                     without_ruby)
from test_encodings import settled_view
from test_selection import copy_and_read, keys, lines_of, settings


def copy_whole(app, expected_code_page):
    """Ctrl+A and Ctrl+C until the code-page text is the whole text (a copy made while the file
    still loads holds its beginning only); then the Unicode text as xclip reads it."""
    copied = []

    def whole():
        keys(app, "ctrl+a")
        copied.append(copy_and_read(app, timeout=20))
        return copied[-1] == expected_code_page or None
    if poll(whole, 60, interval=0.5) is None:
        raise AssertionError("code-page copy %r... differs from %r..." % (
            (copied[-1] or "")[:60], expected_code_page[:60]))
    return app.get_clipboard()


def lf(text):
    # The X clipboard carries lines ended by LF.
    return text.replace("\r\n", "\n")


@unittest.skipUnless(has_corpus(), "the shared corpus is absent")
class CorpusGaijiCopyTests(unittest.TestCase):
    # 羅生門: 第3水準 and 第4水準 notes; 独房: a plane-row-cell note, a page-line reference
    # that names nothing, and fifty repeat marks.
    TEXTS = {
        "rashomon_127_ruby_150.txt": ["\u626D", "\u7736"],
        "dokubo_43684_ruby_24734.txt": ["\u203C", "〳〵"],
    }

    def test_the_unicode_copy_holds_the_characters_of_the_gaiji_notes(self):
        for name, present in self.TEXTS.items():
            with self.subTest(name=name):
                with open(os.path.join(corpus_path("aozora"), name), "rb") as f:
                    data = f.read()
                lines = [line.decode("cp932") for line in lines_of(data)]
                legend = legend_lines(lines)
                self.assertTrue(any(legend))

                def copied(unicode):
                    # The legend as written, every other line as drawn.
                    return "\r\n".join(line if written else as_copied(without_ruby(line), unicode)
                                         for line, written in zip(lines, legend))
                self.assertIn("※［＃", "".join(lines))
                app = Sendara(ini=settings(), files={name: data})
                app.tail = app.to_windows_path(os.path.join(app.files_dir, name))
                with app:
                    app.wait_window()
                    unicode = copy_whole(app, copied(unicode=False))
                    self.assertEqual(lf(unicode), lf(copied(unicode=True)))
                    for character in present:
                        self.assertIn(character, unicode)
                    body = unicode[unicode.index("-" * 10, unicode.index("【テキスト中") ):]
                    self.assertNotIn("※［＃", body, "after the legend every gaiji is read")


class BeyondCodePageTests(unittest.TestCase):
    """é and 𠮷 (beyond the plane) in UTF-8 and in UTF-16 of both byte orders are drawn alike and
    not as 〓, and copy as themselves: the lines hold their gaiji notes."""

    TEXT = "caf\u00e9 \U00020BB7\u91ce\u5bb6\r\n\u3042\U0001F600\r\n"
    FORMS = [
        ("utf8.txt", TEXT.encode("utf-8")),
        ("utf16le.txt", b"\xFF\xFE" + TEXT.encode("utf-16-le")),
        ("utf16be.txt", b"\xFE\xFF" + TEXT.encode("utf-16-be")),
    ]

    def shown_and_copied(self, name, data):
        app = Sendara(ini=settings(), files={name: data})
        app.tail = app.to_windows_path(os.path.join(app.files_dir, name))
        with app:
            app.wait_window()
            unicode = copy_whole(app, "caf〓 〓野家\r\nあ〓\r\n")
            return settled_view(app, name), unicode

    def test_e_acute_and_a_supplementary_kanji_show_and_copy_as_themselves(self):
        geta, _ = self.shown_and_copied("geta.txt", "caf〓 〓野家\r\nあ〓\r\n".encode("cp932"))
        first = None
        for name, data in self.FORMS:
            with self.subTest(name=name):
                shown, unicode = self.shown_and_copied(name, data)
                self.assertEqual(lf(unicode), lf(self.TEXT))
                self.assertNotEqual(shown, geta, "drawn as 〓")
                if first is None:
                    first = shown
                self.assertEqual(shown, first, "drawn otherwise than the UTF-8 file")


if __name__ == "__main__":
    unittest.main()
