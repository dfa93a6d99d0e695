"""End-to-end tests of what readers download, with the real Sendara.exe: a .zip made here from a
corpus text looks exactly as the .txt does, page for page; its bookmarks are saved beside the
archive as NAME.zip.siori and bring the reader back; an encrypted archive and a bomb are refused
with their messages and leave the open document as it was; a UTF-16LE file with a byte order mark
looks as its Shift_JIS original; and 文字コード > EUC-JP reads an EUC-JP file whose first lines
are kana only (which detection takes for half-width katakana) right, naming the choice in the
status bar."""

import io
import os
import struct
import unittest
import zipfile
import zlib

from harness import (ID_ENCODING_AUTO, ID_ENCODING_EUC_JP, DriverError, Sendara, corpus_path,
                     has_corpus, poll, to_windows_path)
from test_encodings import SETTINGS, pages, settled_view

RASHOMON = ("aozora", "rashomon_127_ruby_150.txt")


def zip_of(name, data, method=zipfile.ZIP_DEFLATED):
    """A .zip as the library makes them: a folder, the text, a picture."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        z.writestr(name.rsplit(".", 1)[0] + "/", b"")
        z.writestr(name.rsplit(".", 1)[0] + "/" + name, data)
        z.writestr(name.rsplit(".", 1)[0] + "/fig01.png", b"\x89PNG\r\n\x1a\n")
    return out.getvalue()


def encrypted_zip(data):
    """A stored entry whose headers say it is encrypted (flag bit 0)."""
    plain = zip_of("secret.txt", data, zipfile.ZIP_STORED)
    raw = bytearray(plain)
    for signature, flags_at in ((b"PK\x03\x04", 6), (b"PK\x01\x02", 8)):
        at = raw.find(signature)
        while at >= 0:
            flags = struct.unpack_from("<H", raw, at + flags_at)[0]
            struct.pack_into("<H", raw, at + flags_at, flags | 1)
            at = raw.find(signature, at + 4)
    return bytes(raw)


def bomb_zip():
    """50 MB of zeros deflate over 1000 to 1."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = compressor.compress(b"\0" * (50 * 1024 * 1024)) + compressor.flush()
    # Written by hand: one deflated entry with its true sizes and CRC.
    crc = zlib.crc32(b"\0" * (50 * 1024 * 1024))
    name = b"bomb.txt"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(data),
                        50 * 1024 * 1024, len(name), 0) + name
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc, len(data),
                          50 * 1024 * 1024, len(name), 0, 0, 0, 0, 0, 0) + name
    directory_at = len(local) + len(data)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), directory_at, 0)
    return local + data + central + end


def encoding_status(app):
    """Status part 2, which names a chosen encoding; None while there is no such part."""
    try:
        return app.status(2)
    except DriverError as e:
        if "no part 2" in str(e):
            return None
        raise


def message_box(app):
    """The texts of the program's message box: its title and its static text."""
    box = app.find_dialog("Sendara", timeout=10)
    texts = [c.text for c in app.children(box.hwnd) if c.cls == "Static" and c.text]
    return box, texts


@unittest.skipUnless(has_corpus(), "the shared corpus is absent")
class ZipTests(unittest.TestCase):
    def test_a_zip_of_a_corpus_text_looks_as_the_text_does(self):
        with open(corpus_path(*RASHOMON), "rb") as f:
            text = f.read()
        app = Sendara(files={"rashomon.txt": text, "rashomon.zip": zip_of("rashomon.txt", text)})
        try:
            expected, columns = pages(os.path.join(app.files_dir, "rashomon.txt"), "txt")
            got, got_columns = pages(os.path.join(app.files_dir, "rashomon.zip"), "zip")
            self.assertEqual(got_columns, columns)
            self.assertGreater(columns, 100)
            for page in ("first", "middle", "last"):
                self.assertTrue(any(max(p) < 100 for row in expected[page] for p in row),
                                "the text's %s page shows no text" % page)
                self.assertEqual(got[page], expected[page], "the %s page differs" % page)
        finally:
            app.cleanup()

    def test_bookmarks_are_saved_beside_the_archive_and_bring_the_reader_back(self):
        with open(corpus_path(*RASHOMON), "rb") as f:
            text = f.read()
        archive = zip_of("rashomon.txt", text)
        ini = SETTINGS.replace("SaveLastBookMark=0", "SaveLastBookMark=1").replace(
            "SaveBookMark=0", "SaveBookMark=1")
        app = Sendara(files={"rashomon.zip": archive}, ini=ini)
        path = os.path.join(app.files_dir, "rashomon.zip")
        app.tail = '"%s"' % to_windows_path(path)
        with app:
            app.wait_title(to_windows_path(path))
            self.assertEqual(app.wait_loaded(), "")
            app.wait_status(1, "1行")
            app.key(*(["Left"] * 12))
            app.wait_status(1, "13行")
            self.assertEqual(app.close(), 0)
            with open(path + ".siori", "rb") as f:
                siori = f.read()
            self.assertTrue(siori.split(b"\r\n")[0].endswith(b",1"), siori)
            self.assertEqual(sorted(os.listdir(app.files_dir)), ["rashomon.zip", "rashomon.zip.siori"])
        again = Sendara(files={"rashomon.zip": archive, "rashomon.zip.siori": siori}, ini=ini)
        path = os.path.join(again.files_dir, "rashomon.zip")
        again.tail = '"%s"' % to_windows_path(path)
        with again:
            again.wait_title(to_windows_path(path))
            again.wait_status(1, "13行")
            self.assertEqual(again.close(), 0)

    def test_an_encrypted_archive_and_a_bomb_are_refused_and_the_open_text_stays(self):
        with open(corpus_path(*RASHOMON), "rb") as f:
            text = f.read()
        files = {"rashomon.txt": text, "secret.zip": encrypted_zip(text), "bomb.zip": bomb_zip()}
        app = Sendara(files=files, ini=SETTINGS)
        path = os.path.join(app.files_dir, "rashomon.txt")
        app.tail = '"%s"' % to_windows_path(path)
        with app:
            app.wait_title(to_windows_path(path))
            app.wait_loaded()
            app.key("Left", "Left")
            app.wait_status(1, "3行")
            before = settled_view(app, "before")
            for name, message in (("secret.zip", "暗号化"), ("bomb.zip", "大きすぎる")):
                with self.subTest(name):
                    app.drop_files([os.path.join(app.files_dir, name)])
                    box, texts = message_box(app)
                    self.assertTrue(any(message in t for t in texts), texts)
                    app.screenshot(suffix="refused-" + name)
                    app.click_button(box.hwnd, 1)  # OK
                    app.wait_no_dialog()
                    self.assertEqual(app.title(), to_windows_path(path))
                    self.assertEqual(app.status(1), "3行")
                    self.assertEqual(settled_view(app, "after-" + name), before)
            self.assertEqual(app.close(), 0)
            self.assertFalse([n for n in os.listdir(app.files_dir) if n.endswith(".siori")])


@unittest.skipUnless(has_corpus(), "the shared corpus is absent")
class Utf16Tests(unittest.TestCase):
    def test_utf16le_with_a_byte_order_mark_looks_as_its_shift_jis_original(self):
        with open(corpus_path(*RASHOMON), "rb") as f:
            text = f.read()
        utf16 = b"\xFF\xFE" + text.decode("cp932").encode("utf-16-le")
        app = Sendara(files={"rashomon.txt": text, "rashomon-utf16.txt": utf16})
        try:
            expected, columns = pages(os.path.join(app.files_dir, "rashomon.txt"), "sjis")
            got, got_columns = pages(os.path.join(app.files_dir, "rashomon-utf16.txt"), "utf16")
            self.assertEqual(got_columns, columns)
            for page in ("first", "middle", "last"):
                self.assertEqual(got[page], expected[page], "the %s page differs" % page)
        finally:
            app.cleanup()


class EncodingChoiceTests(unittest.TestCase):
    def test_choosing_euc_jp_reads_right_lines_that_detection_takes_for_shift_jis(self):
        # Every byte of these lines lies in 0xA1..0xDF: each reads as half-width katakana in
        # Shift_JIS too, and with a kanji among the kana (a line of kana alone is taken as EUC-JP)
        # detection takes Shift_JIS.
        lines = ["愛あかさた", "安いきしち", "案くすつぬ", "以あいうえ", "位かきくけ"] * 4
        text = "\r\n".join(lines) + "\r\n"
        files = {"kana.txt": text.encode("euc-jp"), "shown.txt": text.encode("cp932")}
        app = Sendara(files=files, ini=SETTINGS)
        shown = os.path.join(app.files_dir, "shown.txt")
        kana = os.path.join(app.files_dir, "kana.txt")
        app.tail = '"%s"' % to_windows_path(shown)
        with app:
            app.wait_title(to_windows_path(shown))
            app.wait_loaded()
            expected = settled_view(app, "shown")
            self.assertTrue(any(max(p) < 100 for row in expected for p in row), "nothing drawn")
            app.drop_files([kana])
            app.wait_title(to_windows_path(kana))
            app.wait_loaded(loads=2)
            self.assertNotEqual(settled_view(app, "detected"), expected,
                                "detection read the kana right: the test proves nothing")
            self.assertIsNone(encoding_status(app), "part 2 shown while 自動判別 is chosen")
            app.command(ID_ENCODING_EUC_JP)
            self.assertTrue(poll(lambda: encoding_status(app) == "EUC-JP" or None, 10))
            app.wait_loaded(loads=3)  # the choice reads the file again
            self.assertTrue(poll(lambda: True if settled_view(app, "forced") == expected else None, 10),
                            "the EUC-JP file does not look as its text in Shift_JIS")
            app.command(ID_ENCODING_AUTO)
            self.assertTrue(poll(lambda: encoding_status(app) is None or None, 10))
            self.assertTrue(poll(lambda: True if settled_view(app, "auto") != expected else None, 10),
                            "自動判別 did not read the file again")
            self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main()
