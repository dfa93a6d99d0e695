"""End-to-end test of the vertical view with the real Sendara.exe: the sample text opened from the
command line, photographed, and checked where a small model of the column walk says its
characters stand: columns from right to left, ruby to the right of its base, 。」 hanging below
the column end, and "12" set upright in one cell. The screenshot stays as a test artefact."""

import os
import shutil
import unittest

from harness import ARTIFACTS_DIR, ROOT, Image, Sendara, poll

SAMPLE = os.path.join(ROOT, "samples", "sample.txt")

START_SET = ",.､｡、。，．｣」』]}):;?!ﾞﾟ･~・：；？！゛゜‐’”）〕］｝〉》】ｬｭｮゃゅょャュョ"
END_SET = "「『（｛〔［【(["

TEXT = (0, 0, 0)
BACK = (255, 255, 255)
RUBY_BACK = (255, 240, 200)
T, R_CELL = 16, 8  # the cells of the -15 and -7 faces
PITCH = T + R_CELL
ROWS = 16  # rows per column the window is sized for
TOP, BOTTOM = 1, 3  # margins in cells: the bottom one shows what hangs


def settings(window_height):
    return "\n".join([
        "[text]", "TextLogFont=-15,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "TextColor=0", "BGColor=16777215", "KumiMoji=1", "TabWidth=4",
        "[rubi]", "RubiLogFont=-7,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "BGColor=13168895",
        "[layout]", "Top=%d" % TOP, "Left=0", "Bottom=%d" % BOTTOM, "Right=0",
        "[window]", "WindowRestore=0", "WindowState=1", "WindowFlags=0", "WindowPosX=0",
        "WindowPosY=0", "WindowWidth=760", "WindowHeight=%d" % window_height,
        "[etc]", "SaveLastBookMark=0", "SaveBookMark=0", "",
    ])


def width(ch):
    return 1 if len(ch.encode("cp932")) == 1 else 2


def char_class(ch):
    """The character class that finds a ruby base: only equality matters."""
    b = ch.encode("cp932")
    if len(b) == 1:
        return 1 if ch in " \t\n\v\f\r" else 4
    code = b[0] * 256 + b[1]
    if code == 0x8140:
        return 2  # the ideographic space
    if 0x829F <= code <= 0x82F1:
        return 5
    if 0x8141 <= code <= 0x81AC:
        return 3
    return 6 if 0x8340 <= code <= 0x8396 else 12


def base_starts(line):
    """{index where a ruby base begins: index of its 《}, for the annotations of a line."""
    starts = {}
    i = 0
    while i < len(line):
        if line[i] == "《":
            if i > 0:
                j = i - 1
                while j > 0 and char_class(line[j - 1]) == char_class(line[i - 1]) and line[j - 1] != "｜":
                    j -= 1
                starts[j] = i
            i = line.index("》", i) + 1 if "》" in line[i:] else len(line)
        else:
            i += 1
    return starts


def layout(lines, units, tab=4):
    """The column walk over Unicode text: for each line, the (global column index, row) of every
    character that takes room, as {(line, char index): (column, row)}. A ruby base that fits in a
    column and a pair of ……, ‥‥ or ―― are never split."""
    places = {}
    column = 0
    for n, line in enumerate(lines):
        row = 0
        i = 0
        starts = base_starts(line)
        last, run = None, 0
        while i < len(line):
            ch = line[i]
            breaks = False
            if row > 0:
                end, j = row, i
                while j < len(line) and line[j] in END_SET:
                    end += width(line[j])
                    if end >= units:
                        breaks = True
                        break
                    j += 1
            if not breaks and row >= units and ch not in START_SET:
                breaks = True
            if not breaks and row > 0 and i in starts and "\t" not in line[i:starts[i]]:
                w = sum(width(c) for c in line[i:starts[i]])
                breaks = w <= units and row + w > units
            if (not breaks and row > 0 and ch in "…‥―" and line[i + 1:i + 2] == ch
                    and not (last == ch and run % 2 == 1)):
                breaks = units >= 4 and row + 4 > units
            if breaks:
                column += 1
                row = 0
            if ch == "《":
                i = line.index("》", i) + 1
                continue
            if ch != "｜":
                places[(n, i)] = (column, row)
                row += tab * ((tab + row) // tab) - row if ch == "\t" else width(ch)
                run = run + 1 if ch == last else 1
                last = ch
            i += 1
        column += 1
    return places


def ink(rgb):
    return sum(rgb) < 3 * 128


class RenderedSample(unittest.TestCase):

    def open_sample(self, window_height):
        app = Sendara(ini=settings(window_height))
        path = app.write_file("sample.txt", self.text.replace("\n", "\r\n"))
        app.tail = app.to_windows_path(path)
        return app

    def setUp(self):
        if not os.path.exists(SAMPLE):
            self.skipTest("samples/sample.txt is absent")
        with open(SAMPLE, encoding="utf-8") as f:
            self.text = f.read()
        self.lines = self.text.split("\n")

    def shoot(self, app):
        """The frame photographed once the first column's glyphs are on screen."""
        left, top, right, _ = app.view_rect()

        def probe():
            png = app.screenshot()
            image = Image(png)
            x0 = right - PITCH
            found = any(ink(image.pixel(x, y)) for x in range(x0, x0 + T)
                        for y in range(top + TOP * T, top + TOP * T + 8 * T, 2))
            return (png, image) if found else None
        shot = poll(probe, 10, interval=0.2)
        self.assertIsNotNone(shot, "no text appeared in the first column")
        return shot

    def test_sample_columns_ruby_hanging_and_upright_digits(self):
        # A first start tells how much of the frame's height the view's client area gets; the
        # second start sizes the frame for exactly ROWS rows.
        with self.open_sample(480) as probe_app:
            probe_app.wait_window()
            _, top, _, bottom = probe_app.view_rect()
            overhead = 480 - (bottom - top)
        height = overhead + (TOP + ROWS + BOTTOM) * T
        with self.open_sample(height) as app:
            app.wait_window()
            vl, vt, vr, vb = app.view_rect()
            self.assertEqual(vb - vt, (TOP + ROWS + BOTTOM) * T)
            png, image = self.shoot(app)
            shutil.copy(png, os.path.join(ARTIFACTS_DIR, "e2e", "render-sample.png"))
            self.assertEqual(app.status(1), "1行")

            # The text rectangle in frame-window coordinates.
            r_top = vt + TOP * T
            r_right = vr - 1  # the text area keeps one pixel for the first column's ruby
            r_bottom = r_top + ROWS * T
            places = layout(self.lines, 2 * ROWS)

            def cell(line, index, w=None):
                column, row = places[(line, index)]
                x = r_right - column * PITCH - R_CELL - T
                y = r_top + row * T // 2
                h = (w or width(self.lines[line][index])) * T // 2
                return x, y, T, h

            def has_ink(x, y, w, h):
                return any(ink(c) for c in image.region_colors(x, y, w, h))

            # Columns from right to left: the title in the first slot, the empty line's slot
            # blank, the long line from the third slot on.
            self.assertTrue(has_ink(*cell(0, 0)))
            self.assertFalse(has_ink(r_right - 2 * PITCH, r_top, PITCH, ROWS * T))
            self.assertTrue(has_ink(*cell(2, 1)))
            self.assertFalse(has_ink(vl, r_top, 8, ROWS * T), "the text starts at the right edge")

            # Ruby to the right of its base: ふるほんや beside 古本屋, in the ruby strip.
            base = self.lines[2].index("古本屋")
            x, y, _, _ = cell(2, base)
            strip = image.region_colors(x + T + 1, y, R_CELL, 3 * T)
            self.assertGreater(strip[RUBY_BACK], 0, "ruby background beside the base")
            self.assertTrue(any(c != RUBY_BACK and c != BACK for c in strip), "ruby glyphs")
            self.assertEqual(image.region_colors(x + T + 1, y - 2 * T, R_CELL, T)[RUBY_BACK], 0)

            # 。」 hang below the column end, in the bottom margin.
            line = self.lines.index("「今日も、よい日になりますように。」")
            stop = self.lines[line].index("。")
            sx, sy, _, _ = cell(line, stop)
            self.assertGreaterEqual(sy, r_bottom)
            self.assertTrue(has_ink(sx, r_bottom, T, T), "。 below the column end")
            self.assertTrue(has_ink(sx, r_bottom + T, T, T), "」 below the column end")
            self.assertEqual(places[(line, stop + 1)][0], places[(line, 0)][0])

            # "12" upright in one cell: each digit's stroke runs longer down the column than the
            # 8 pixels a turned half-width glyph can take.
            line = next(n for n, text in enumerate(self.lines) if "12時" in text)
            i = self.lines[line].index("12時")
            x, y, _, _ = cell(line, i, 2)

            def longest_run(x0, x1):
                best = 0
                for px in range(x0, x1):
                    run = 0
                    for py in range(y, y + T):
                        run = run + 1 if ink(image.pixel(px, py)) else 0
                        best = max(best, run)
                return best
            self.assertGreater(longest_run(x, x + T // 2), 8, "the 1 stands upright in the left half")
            rows = [py for py in range(y, y + T) if has_ink(x + T // 2, py, T // 2, 1)]
            self.assertTrue(rows, "the 2 beside the 1")
            self.assertGreater(rows[-1] - rows[0] + 1, 8, "the 2 spans the whole cell's height")
            self.assertEqual(places[(line, i)][0], places[(line, i + 1)][0], "both digits in one column")
            self.assertTrue(has_ink(*cell(line, i + 2)), "時 follows the pair")


if __name__ == "__main__":
    unittest.main()
