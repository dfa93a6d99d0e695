"""End-to-end tests of the notes ［＃…］ with the real Sendara.exe, checked on screenshots that stay
as test artefacts: 大岡政談's first 中見出し reached through 見出し一覧, eight cells down and in
bold, and with 注記を反映 switched off its markup back in its column; a page break starting a
page one column from the view's right edge, nothing of it on the page before; the legend of a
text's symbols drawn as written, and a heading block ending mid-line one 見出し一覧 entry, the text
after its end in the regular weight; 見出し一覧 showing a character beyond code page 932 and, on a
text without headings, saying so; the gaiji of
羅生門 drawn as their characters instead of 〓, and the 傍点 of 吾輩は猫である beside the words
that carry them."""

import os
import re
import shutil
import unittest

RUBY_OR_NOTE = re.compile(r"《[^》]*》|｜|［＃[^］]*］")

from harness import (ARTIFACTS_DIR, ID_AOZORA_NOTES, IDC_HEADING_LIST, Image, Sendara,
                     corpus_path, has_corpus, parse_ini, poll)

T, R_CELL = 16, 8  # the cells of the -15 and -7 faces
PITCH = T + R_CELL
TOP, BOTTOM = 1, 1  # margins in cells
HEADINGS_TITLE = "見出し一覧"
LB_SETCURSEL = 0x0186
IDOK = 1


def settings(notes=1, width=760, height=640):
    return "\n".join([
        "[text]", "TextLogFont=-15,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "TextColor=0", "BGColor=16777215", "KumiMoji=1", "TabWidth=4", "AozoraNotes=%d" % notes,
        "[rubi]", "RubiLogFont=-7,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "BGColor=16777215",
        "[layout]", "Top=%d" % TOP, "Left=0", "Bottom=%d" % BOTTOM, "Right=0",
        "[window]", "WindowRestore=0", "WindowState=1", "WindowFlags=0", "WindowPosX=0",
        "WindowPosY=0", "WindowWidth=%d" % width, "WindowHeight=%d" % height,
        "[etc]", "SaveLastBookMark=0", "SaveBookMark=0", "",
    ])


def ink(rgb):
    return sum(rgb) < 3 * 128


class NotesView(unittest.TestCase):

    def prepare(self, app, data=None, path=None):
        """The app set to open `data` (written as notes.txt) or the file at `path`."""
        if data is not None:
            path = app.write_file("notes.txt", data.replace("\n", "\r\n"))
        app.tail = app.to_windows_path(path)
        return app

    def column_slot(self, app, slot):
        """The x range of a column slot counted from the view's right edge, and the text's top."""
        left, top, right, _ = app.view_rect()
        x = right - slot * PITCH - R_CELL - T
        return x, top + TOP * T

    def ink_in(self, image, x, y, cells):
        return sum(1 for c in range(cells) for py in range(y + c * T, y + (c + 1) * T)
                   for px in range(x, x + T) if ink(image.pixel(px, py)))

    def shot(self, app, name, probe):
        """A screenshot once probe(image) holds, kept as an artefact."""
        def take():
            png = app.screenshot()
            image = Image(png)
            return (png, image) if probe(image) else None
        got = poll(take, 10, interval=0.2)
        self.assertIsNotNone(got, "the view never showed what %s needs" % name)
        shutil.copy(got[0], os.path.join(ARTIFACTS_DIR, "e2e", name))
        return got[1]

    def open_headings(self, app):
        for attempt in range(3):  # a key can be lost while the frame gets its focus back
            app.key("ctrl+h")
            try:
                return app.find_dialog(title=HEADINGS_TITLE, timeout=5 * (attempt + 1))
            except AssertionError:
                if attempt == 2:
                    raise

    def open_heading_list(self, app):
        """Opens 見出し一覧: its dialog, its list box and the list's entries."""
        dialog = self.open_headings(app)
        box = next(c.hwnd for c in app.children(dialog.hwnd) if c.id == IDC_HEADING_LIST)
        return dialog, box, app.list_box(box)[1]

    def heading_entries(self, app):
        """The entries of 見出し一覧, closed again."""
        dialog, _, entries = self.open_heading_list(app)
        app.click_button(dialog.hwnd, 2)  # IDCANCEL
        app.wait_no_dialog()
        return entries

    def jump_to(self, app, ending):
        """Opens 見出し一覧, chooses the first entry ending in `ending`, returns its column."""
        dialog, box, entries = self.open_heading_list(app)
        for entry in entries:
            self.assertRegex(entry, r"^\d+行 : .")
        columns = [int(re.match(r"^(\d+)", e).group(1)) for e in entries]
        self.assertEqual(columns, sorted(columns), "in text order")
        index = next(i for i, e in enumerate(entries) if e.endswith(ending))
        app.post(LB_SETCURSEL, index, 0, hwnd=box)
        poll(lambda: True if app.list_box(box, most=0)[0] == index else None, 5)
        app.click_button(dialog.hwnd, IDOK)
        app.wait_no_dialog()
        app.wait_status(1, "%d行" % columns[index])
        return entries, columns[index]

    def test_first_chapter_heading_through_the_table_of_contents(self):
        if not has_corpus():
            self.skipTest("the shared corpus is absent")
        text = corpus_path("aozora", "ooka_seidan_50685_ruby_67979.txt")
        with self.prepare(Sendara(ini=settings()), path=text) as app:
            app.wait_loaded()
            entries, _ = self.jump_to(app, " : 大岡越前守出世の事")
            self.assertTrue(entries[0].endswith(" : 解題"), entries[:3])
            self.assertGreater(len(entries), 300)
            x, top = self.column_slot(app, 0)
            # 大岡越前守出世の事 from the ninth cell of the right-edge column down; nothing above.
            heading = self.shot(app, "notes-heading.png",
                                lambda image: self.ink_in(image, x, top + 8 * T, 1) > 0)
            self.assertEqual(self.ink_in(heading, x, top, 8), 0, "eight cells stay empty")
            for cell in range(8, 17):
                self.assertGreater(self.ink_in(heading, x, top + cell * T, 1), 0, cell)
            bold = self.ink_in(heading, x, top + 8 * T, 5)

            # Off, the markup is back: ［＃８字下げ］［＃中見出し］ takes the column's first 14
            # cells and 大岡越前守 follows in the regular weight.
            app.command(ID_AOZORA_NOTES)
            self.jump_to(app, " : 大岡越前守出世の事")
            raw = self.shot(app, "notes-off.png",
                            lambda image: self.ink_in(image, x, top, 1) > 0)
            for cell in range(0, 19):
                self.assertGreater(self.ink_in(raw, x, top + cell * T, 1), 0, cell)
            regular = self.ink_in(raw, x, top + 14 * T, 5)
            self.assertGreater(bold, regular * 1.15, "the heading is drawn bolder")
            app.close()
            self.assertEqual(parse_ini(app.ini())["text"]["AozoraNotes"], "0")

    def test_page_break_starts_a_page_at_the_right_edge(self):
        text = "\n".join(["第一頁", "［＃改ページ］", "第二頁"])
        with self.prepare(Sendara(ini=settings()), data=text) as app:
            x, top = self.column_slot(app, 0)
            left = app.view_rect()[0]
            slots = (x - left) // PITCH + 1  # every slot that shows, the part one at the left too
            # Before paging only the first page shows: the break's padding fills the view, the
            # column PageDown keeps in sight and a part column at the left edge included.
            first = self.shot(app, "notes-page-1.png",
                              lambda image: self.ink_in(image, x, top, 1) > 0)
            for slot in range(1, slots):
                sx, _ = self.column_slot(app, slot)
                self.assertEqual(self.ink_in(first, max(sx, left), top, 3), 0, slot)
            before = app.status(1)
            for attempt in range(3):
                app.key("Next")
                if poll(lambda: True if app.status(1) != before else None, 5):
                    break
            column = int(re.match(r"^(\d+)", app.status(1)).group(1))
            self.assertGreater(column, 8)
            # After it the second page's line stands one column from the right edge.
            x1, _ = self.column_slot(app, 1)
            second = self.shot(app, "notes-page-2.png",
                               lambda image: self.ink_in(image, x1, top, 1) > 0)
            self.assertEqual(self.ink_in(second, x, top, 3), 0, "the kept column is padding")
            for cell in range(3):
                self.assertGreater(self.ink_in(second, x1, top + cell * T, 1), 0, cell)
            for slot in range(2, 8):
                sx, _ = self.column_slot(app, slot)
                self.assertEqual(self.ink_in(second, sx, top, 3), 0, slot)

    def test_legend_as_written_and_a_heading_block_ending_mid_line(self):
        rule = "-" * 20
        text = "\n".join([rule, "【テキスト中に現れる記号について】", "《》：ルビ", rule,
                          "［＃ここから中見出し］", "本文", "本文", "［＃ここで中見出し終わり］本文",
                          "本文"])
        with self.prepare(Sendara(ini=settings()), data=text) as app:
            app.wait_status(1, "1行")
            # One entry for the block's two lines, joined.
            self.assertEqual(self.heading_entries(app), ["6行 : 本文本文"])
            # The legend's line keeps its 《》: five cells of ink, where a ruby would leave three.
            x3, top = self.column_slot(app, 2)
            shot = self.shot(app, "notes-legend-heading.png",
                             lambda image: self.ink_in(image, x3, top + 4 * T, 1) > 0)
            for cell in range(5):
                self.assertGreater(self.ink_in(shot, x3, top + cell * T, 1), 0, cell)
            # The block's lines in bold; the text after its end note and the paragraph after it
            # in the regular weight.
            bold = [self.ink_in(shot, self.column_slot(app, slot)[0], top, 2) for slot in (5, 6)]
            regular = [self.ink_in(shot, self.column_slot(app, slot)[0], top, 2)
                       for slot in (7, 8)]
            self.assertEqual(bold[0], bold[1])
            self.assertEqual(regular[0], regular[1])
            self.assertGreater(bold[0], regular[0] * 1.15, "only the block is bold")

    def test_headings_list_shows_characters_beyond_the_code_page(self):
        # A gaiji as itself, an accent run composed as the text shows it.
        text = "\n".join(["［＃ここから中見出し］", "第※［＃「木＋靈」、第3水準1-86-29］巻",
                          "［＃ここで中見出し終わり］", "本文",
                          "［＃中見出し］〔Cafe'〕の話［＃中見出し終わり］"])
        with self.prepare(Sendara(ini=settings()), data=text) as app:
            app.wait_status(1, "1行")
            self.assertEqual(self.heading_entries(app), ["2行 : 第\u6b1e巻", "5行 : Caf\u00e9の話"])

    def test_copy_gives_the_text_as_drawn(self):
        text = "猫［＃「猫」に傍点］が※［＃「木＋靈」、第3水準1-86-29］いる\n［＃３字下げ］本文"
        with self.prepare(Sendara(ini=settings()), data=text) as app:
            app.wait_status(1, "1行")
            app.empty_clipboard()

            def copied():
                app.key("ctrl+a")
                app.key("ctrl+c")
                return app.clipboard_bytes() == "猫が〓いる\r\n本文".encode("cp932") or None
            self.assertIsNotNone(poll(copied, 10, interval=0.5), app.clipboard_bytes())

    def test_table_of_contents_without_headings(self):
        with self.prepare(Sendara(ini=settings()), data="本文だけ\n［＃３字下げ］見出しなし") as app:
            for attempt in range(3):
                app.key("ctrl+h")
                if poll(lambda: True if app.status(0) == "見出しがありません。" else None, 5):
                    break
            self.assertEqual(app.status(0), "見出しがありません。")
            self.assertEqual(app.dialogs(), [])


def gaiji_character(note):
    """The character a 第N水準 or plane-row-cell note names, from Python's codec; None for none."""
    m = re.search(r"(?:第[34]水準)?([12])-(\d{1,2})-(\d{1,2})", note)
    if not m:
        return None
    plane, row, cell = (int(g) for g in m.groups())
    raw = bytes([0xA0 + row, 0xA0 + cell])
    try:
        return (raw if plane == 1 else b"\x8f" + raw).decode("euc_jis_2004")
    except UnicodeDecodeError:
        return None


@unittest.skipUnless(has_corpus(), "the shared corpus is absent")
class CorpusCharactersAndMarks(unittest.TestCase):
    prepare = NotesView.prepare
    column_slot = NotesView.column_slot
    ink_in = NotesView.ink_in
    shot = NotesView.shot

    def corpus_lines(self, name):
        with open(corpus_path("aozora", name), "rb") as f:
            return f.read().decode("cp932").split("\r\n")

    def cell_pixels(self, image, x, y):
        return [image.pixel(px, py) for py in range(y, y + T) for px in range(x, x + T)]

    def test_gaiji_of_rashomon_show_their_characters(self):
        # Every gaiji note of 羅生門 whose code the table holds, one a line, and 〓 itself last.
        notes = []
        for line in self.corpus_lines("rashomon_127_ruby_150.txt"):
            for note in re.findall(r"※［＃[^］]*水準[^］]*］", line):
                if gaiji_character(note) and note not in notes:
                    notes.append(note)
        self.assertGreaterEqual(len(notes), 2)
        text = "\n".join(notes + ["〓"])
        with self.prepare(Sendara(ini=settings()), data=text) as app:
            app.wait_status(1, "1行")
            top = self.column_slot(app, 0)[1]
            geta_x = self.column_slot(app, len(notes))[0]
            image = self.shot(app, "notes-gaiji.png",
                              lambda image: self.ink_in(image, geta_x, top, 1) > 0)
            geta = self.cell_pixels(image, geta_x, top)
            for slot, note in enumerate(notes):
                x = self.column_slot(app, slot)[0]
                with self.subTest(note=note):
                    self.assertGreater(self.ink_in(image, x, top, 1), 0)
                    self.assertNotEqual(self.cell_pixels(image, x, top), geta, "not 〓")
                    self.assertEqual(self.ink_in(image, x, top + T, 3), 0, "one cell")

    def test_accent_run_is_drawn_as_its_composed_letters(self):
        # 〔e'AE&〕 with its brackets hidden: two cells, é and Æ, drawn as gaiji are (neither is
        # 〓), and nothing after them; 〓 itself on the next line.
        with self.prepare(Sendara(ini=settings()), data="〔e'AE&〕\n〓") as app:
            app.wait_status(1, "1行")
            x, top = self.column_slot(app, 0)
            geta_x = self.column_slot(app, 1)[0]
            image = self.shot(app, "notes-accents.png",
                              lambda image: self.ink_in(image, geta_x, top, 1) > 0)
            geta = self.cell_pixels(image, geta_x, top)
            for row in range(2):
                with self.subTest(row=row):
                    self.assertGreater(self.ink_in(image, x, top + row * T, 1), 0)
                    self.assertNotEqual(self.cell_pixels(image, x, top + row * T), geta, "not 〓")
            self.assertEqual(self.ink_in(image, x, top + 2 * T, 3), 0, "the brackets hidden")

    def test_emphasis_dots_of_wagahai_stand_beside_their_words(self):
        # A line of 吾輩は猫である with two 傍点 words: 御めえ and うち. As drawn, without ruby and
        # notes, each character is one cell; a mark stands in the ruby strip on the right of each
        # character of the words, and nowhere else in the strip but where the ruby is.
        line = next(l for l in self.corpus_lines("wagahai_wa_neko_789_ruby_5639.txt")
                    if "［＃「御めえ」に傍点］のうち［＃「うち」に傍点］" in l)
        drawn = RUBY_OR_NOTE.sub("", line)
        words = re.findall(r"［＃「([^」]*)」に傍点］", line)
        self.assertEqual(words, ["御めえ", "うち"])
        marked = set()
        for word in words:
            at = drawn.index(word, max(marked) + 1 if marked else 0)
            marked.update(range(at, at + len(word)))
        ruby_cells = {drawn.index("極")}
        with self.prepare(Sendara(ini=settings()), data=line) as app:
            app.wait_status(1, "1行")
            x, top = self.column_slot(app, 0)
            _, _, _, bottom = app.view_rect()
            rows = (bottom - top) // T - BOTTOM
            self.assertGreater(rows, max(marked) + 1, "the words lie in the first column")
            strip = x + T  # the ruby strip right of the text cell

            def marks(image):
                return [cell for cell in range(rows) if cell not in ruby_cells and any(
                    not all(v > 200 for v in image.pixel(px, py))
                    for py in range(top + cell * T + 2, top + cell * T + T - 2)
                    for px in range(strip, strip + R_CELL))]
            image = self.shot(app, "notes-emphasis.png", lambda image: marks(image) != [] or None)
            self.assertEqual(marks(image), sorted(marked))
            # Off, the line is drawn raw, its notes as text: no mark at all.
            app.command(ID_AOZORA_NOTES)
            raw = self.shot(app, "notes-emphasis-off.png", lambda image: marks(image) == [])
            self.assertEqual(marks(raw), [])


if __name__ == "__main__":
    unittest.main()
