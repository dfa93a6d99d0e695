"""End-to-end tests of the pictures that figure notes name, with the real Sendara.exe: a library
.zip holding a text and two pictures (one in a subfolder) shows both, the small one in its cell
and the figure in columns of its own with its caption; the same text unpacked in a folder shows
them alike; the copy leaves the pictures and their captions out. The pictures are made here, a few
colours each."""

import io
import os
import struct
import unittest
import zipfile
import zlib

from harness import Image, Sendara, poll, to_windows_path
from test_selection import copy_and_read, keys, settings

RED, BLUE, GREEN = (200, 30, 30), (30, 30, 200), (0, 120, 0)


def png(width, height, colour):
    """An RGB PNG whose pixel (x, y) is colour(x, y)."""
    raw = b"".join(b"\0" + b"".join(bytes(colour(x, y)) for x in range(width))
                   for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data)))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


# A figure of 240 x 160, red on the left and blue on the right; a character picture of 32 x 29.
FIGURE = png(240, 160, lambda x, y: RED if x < 120 else BLUE)
GLYPH = png(32, 29, lambda x, y: GREEN)
TEXT = ("絵のある本\r\n"
        "木の［＃「凹」の上下反転（fig9_07.png、横32×縦29）入る］形をした石。\r\n"
        "［＃「赤と青」のキャプション付きの図（fig9_01.png、横240×縦160）入る］\r\n"
        "図の後の本文です。\r\n"
        "［＃挿絵（fig9_02.png、横100×縦150）入る］\r\n"
        "おわり\r\n").encode("cp932")


def library_zip():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("book/", b"")
        z.writestr("book/book.txt", TEXT)
        z.writestr("book/fig9_01.png", FIGURE)
        z.writestr("book/img/fig9_07.png", GLYPH)
    return out.getvalue()


def box_of(image, rect, colour):
    """The bounding box (left, top, right, bottom) of `colour` within rect, and its pixel count."""
    left, top, right, bottom = rect
    xs, ys, count = [], [], 0
    for y in range(top, bottom):
        for x in range(left, right):
            if image.pixel(x, y) == colour:
                xs.append(x)
                ys.append(y)
                count += 1
    if not count:
        return None, 0
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1), count


class PictureTests(unittest.TestCase):

    def shown(self, files, document, copy=False):
        """The screenshot once the red, blue and green blocks have all been painted (and with
        `copy`, the whole text copied)."""
        app = Sendara(ini=settings(), files=files)
        app.tail = '"%s"' % to_windows_path(os.path.join(app.files_dir, document))
        with app:
            app.wait_window()
            rect = app.view_rect()
            found = {}

            def painted():
                image = Image(app.screenshot(suffix="pictures"))
                boxes = {name: box_of(image, rect, colour)
                         for name, colour in (("red", RED), ("blue", BLUE), ("green", GREEN))}
                if all(count for _, count in boxes.values()):
                    found.update(boxes)
                    found["image"] = image
                    return True
                return None
            self.assertTrue(poll(painted, 20, interval=0.2), "the pictures never showed")
            found["rect"] = rect
            if copy:
                keys(app, "ctrl+a")
                found["copied"] = copy_and_read(app)
            return found

    def check_shown(self, found):
        # The figure at its declared size: two blocks of 120 x 160 side by side, the red (the
        # picture's left half) left of the blue.
        (rl, rt, rr, rb), red = found["red"]
        (bl, bt, br, bb), blue = found["blue"]
        self.assertEqual((rr - rl, rb - rt), (120, 160))
        self.assertEqual((br - bl, bb - bt), (120, 160))
        self.assertEqual(red, 120 * 160)
        self.assertEqual(blue, 120 * 160)
        self.assertEqual(rr, bl)
        self.assertEqual(rt, bt)
        # The character picture fills its 16-pixel cell by its aspect: 16 x 15.
        (gl, gt, gr, gb), green = found["green"]
        self.assertEqual((gr - gl, gb - gt), (16, 15))
        self.assertEqual(green, 16 * 15)
        # It stands in the text's second column, the figure left of it.
        self.assertLess(br, gl)
        # The caption is drawn in the column left of the figure, from the picture's top.
        image, (left, top, right, bottom) = found["image"], found["rect"]
        caption = [image.pixel(x, y) for x in range(max(left, rl - 24), rl)
                   for y in range(rt, min(bottom, rt + 40))]
        self.assertTrue(any(sum(p) < 200 for p in caption), "no caption left of the figure")

    def test_a_library_zip_shows_its_pictures_and_copies_without_them(self):
        found = self.shown({"book.zip": library_zip()}, "book.zip", copy=True)
        self.check_shown(found)
        self.assertEqual(found["copied"], "絵のある本\r\n木の形をした石。\r\n\r\n図の後の本文です。\r\n\r\nおわり\r\n")

    def test_the_same_text_unpacked_shows_them_too(self):
        zipped = self.shown({"book.zip": library_zip()}, "book.zip")
        unpacked = self.shown({"book/book.txt": TEXT, "book/fig9_01.png": FIGURE,
                               "book/fig9_07.png": GLYPH}, os.path.join("book", "book.txt"))
        self.check_shown(unpacked)
        for name in ("red", "blue", "green"):
            self.assertEqual(unpacked[name], zipped[name], name)


if __name__ == "__main__":
    unittest.main()
