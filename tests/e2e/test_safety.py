"""End-to-end tests of what must never go wrong quietly, with the real Sendara.exe: a name that
code page 932 cannot hold never opens a look-alike file, a path too long for the buffers is
refused rather than cut, a folder is refused, every form of a bookmark file is read or left
alone, a full disk leaves Sendara.ini as it was, and a stored placement off the screen is
brought back onto it without being rewritten."""

import os
import shutil
import subprocess
import unittest

from harness import (ID_FILE_OPEN, OUT_DIR, WM_CLOSE, Sendara, parse_ini, poll,
                     to_windows_path)

NOT_IN_CODE_PAGE = "シフトJISで表せない文字を含む名前は扱えません。"
PATH_TOO_LONG = "パスが長すぎるため扱えません。"
IS_FOLDER = "フォルダは開けません。"


def history(app):
    section = parse_ini(app.ini() or "").get("file", {})
    return [section.get("Hist%d" % i) or "" for i in range(1, 10)]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class RefusedPathTests(unittest.TestCase):
    """Each path is refused with its reason in the status bar; the frame keeps its own title, the
    recent files stay empty and the look-alike beside it is never opened."""

    def refuse(self, make, reason):
        app = Sendara(files={"e.txt": "イーのファイル\r\n"})
        app.tail = '"%s"' % make(app)
        with app:
            app.wait_status(0, reason)
            self.assertEqual(app.title(), "Sendara")
            self.assertEqual(app.close(), 0)
            self.assertEqual(history(app), [""] * 9)
            self.assertFalse([n for n in os.listdir(app.files_dir) if n.endswith(".siori")])

    def test_a_name_code_page_932_cannot_hold_never_opens_a_look_alike(self):
        for name in ("é.txt", "𠮷.txt"):
            with self.subTest(name=name):
                def make(app, name=name):
                    with open(os.path.join(app.files_dir, name), "wb") as f:
                        f.write("本物\r\n".encode("cp932"))
                    return to_windows_path(os.path.join(app.files_dir, name))
                self.refuse(make, NOT_IN_CODE_PAGE)

    def test_a_name_chosen_in_the_open_dialog_is_refused_in_a_message_box(self):
        app = Sendara(files={"e.txt": "イーのファイル\r\n"})
        chosen = os.path.join(app.files_dir, "é.txt")
        with open(chosen, "wb") as f:
            f.write("本物\r\n".encode("cp932"))
        with app:
            app.command(ID_FILE_OPEN)
            app.fill_file_dialog(chosen)
            box = app.find_dialog(title="Sendara", timeout=10)
            self.assertIn(NOT_IN_CODE_PAGE, [c.text for c in app.children(box.hwnd)])
            app.click_button(box.hwnd, 1)  # IDOK
            app.wait_no_dialog()
            self.assertEqual(app.status(0), NOT_IN_CODE_PAGE)
            self.assertEqual(app.title(), "Sendara")
            self.assertEqual(app.close(), 0)
            self.assertEqual(history(app), [""] * 9)

    def test_a_path_of_259_characters_is_refused_and_its_258_byte_neighbour_stays_closed(self):
        def make(app):
            directory = to_windows_path(app.files_dir) + "\\"
            name = "n" * (259 - len(directory) - len("a.txt")) + "a.txt"
            path = directory + name
            self.assertEqual(len(path), 259)
            with open(os.path.join(app.files_dir, name[:-1]), "wb") as f:  # "…a.tx"
                f.write(b"neighbour\r\n")
            with open(os.path.join(app.files_dir, name), "wb") as f:
                f.write(b"long\r\n")
            return path
        self.refuse(make, PATH_TOO_LONG)

    def test_a_folder_is_refused(self):
        def make(app):
            os.makedirs(os.path.join(app.files_dir, "folder.txt"))
            return to_windows_path(os.path.join(app.files_dir, "folder.txt"))
        self.refuse(make, IS_FOLDER)


def utf16(text, little):
    return (b"\xff\xfe" + text.encode("utf-16-le")) if little else (b"\xfe\xff" + text.encode("utf-16-be"))


class BookmarkFileFormTests(unittest.TestCase):
    """With the automatic save on, a bookmark file in a form this program reads keeps its records
    (written back plainly on leaving); any other file is left exactly as it was."""

    RECORDS = "2,0,0\r\n7,3,0\r\n"
    CASES = [
        ("plain", RECORDS.encode("ascii"), True),
        ("UTF-8 with a byte order mark", b"\xef\xbb\xbf" + RECORDS.encode("ascii"), True),
        ("UTF-16LE", utf16(RECORDS, True), True),
        ("UTF-16BE", utf16(RECORDS, False), True),
        ("random bytes", bytes((i * 97 + 13) % 256 for i in range(300)), False),
        ("text that is not records", "栞\r\n2,0,0\r\n".encode("cp932"), False),
        ("UTF-16 without a byte order mark", RECORDS.encode("utf-16-le"), False),
    ]

    def test_each_form_is_read_or_left_alone(self):
        novel = "".join("第%d段、吾輩は猫である。\r\n" % i for i in range(1, 40))
        for what, data, readable in self.CASES:
            with self.subTest(form=what):
                app = Sendara(files={"novel.txt": novel, "novel.txt.siori": data},
                              ini="[etc]\nSaveBookMark=1\nSaveLastBookMark=0\n")
                siori = os.path.join(app.files_dir, "novel.txt.siori")
                app.tail = '"%s"' % to_windows_path(os.path.join(app.files_dir, "novel.txt"))
                with app:
                    app.wait_title(to_windows_path(os.path.join(app.files_dir, "novel.txt")))
                    app.wait_loaded()
                    self.assertEqual(app.close(), 0)
                    after = read_bytes(siori)
                    if readable:
                        self.assertEqual(after, self.RECORDS.encode("ascii"))
                    else:
                        self.assertEqual(after, data, "an unreadable bookmark file was written over")
                    self.assertFalse(os.path.exists(siori + ".tmp"))

    def test_a_temporary_file_left_by_a_killed_save_goes_at_the_next_open(self):
        app = Sendara(files={"novel.txt": "一行\r\n", "novel.txt.siori.tmp": b"2,0"})
        app.tail = '"%s"' % to_windows_path(os.path.join(app.files_dir, "novel.txt"))
        with app:
            app.wait_title(to_windows_path(os.path.join(app.files_dir, "novel.txt")))
            self.assertTrue(poll(lambda: True if not os.path.exists(
                os.path.join(app.files_dir, "novel.txt.siori.tmp")) else None, 10),
                "the stale temporary file is still there")
            self.assertEqual(app.close(), 0)


def mount_tmpfs(directory, size):
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", directory],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def fill_leaving_one_page(directory):
    """Fills the file system of `directory` up, then gives one page back."""
    fd = os.open(os.path.join(directory, "filler"), os.O_WRONLY | os.O_CREAT)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError:
        pass
    size = os.fstat(fd).st_size
    os.ftruncate(fd, max(0, size // 4096 * 4096 - 4096))
    os.close(fd)


class FullDiskTests(unittest.TestCase):
    """Sendara.ini on a small tmpfs: with too little room for the new file the old one stays byte
    for byte, no temporary file is left and a message says so; with room, the same run replaces
    it."""

    # Within one page: copying it fits the page left, the rewritten file with the program's own
    # settings added does not.
    INI = ("[mine]\n" + "".join("note%02d=%s\n" % (i, "x" * 60) for i in range(54))
           + "[etc]\nSaveBookMark=0\n")

    def run_on_tmpfs(self, full):
        app = Sendara(files={"novel.txt": "一行\r\n"})
        if not mount_tmpfs(app.exe_dir, 4 * 1024 * 1024):
            app.cleanup()
            self.skipTest("a tmpfs cannot be mounted here (mounting needs root)")
        try:
            for f in ("Sendara.exe", "Sendara.html"):
                shutil.copy2(os.path.join(OUT_DIR, f), app.exe_dir)
            app.write_ini(self.INI)
            before = read_bytes(app.ini_path())
            self.assertLess(len(before), 4096)
            if full:
                fill_leaving_one_page(app.exe_dir)
            app.tail = '"%s"' % to_windows_path(os.path.join(app.files_dir, "novel.txt"))
            with app:
                app.wait_title(to_windows_path(os.path.join(app.files_dir, "novel.txt")))
                if full:
                    # The save that cannot write says so, naming the file and the reason.
                    app.post(WM_CLOSE)
                    box = app.find_dialog(title="Sendara", timeout=10)
                    text = "\n".join(c.text for c in app.children(box.hwnd))
                    self.assertIn("設定を保存できませんでした。", text)
                    self.assertIn(to_windows_path(app.ini_path()), text)
                    self.assertIn("ディスクの空き容量が足りません。", text)
                    app.click_button(box.hwnd, 1)  # OK
                    self.assertEqual(app.wait_exit(), 0)
                else:
                    self.assertEqual(app.close(), 0)
                after = read_bytes(app.ini_path())
                leftovers = [n for n in os.listdir(app.exe_dir) if n.lower().endswith(".tmp")]
                subprocess.run(["umount", app.exe_dir])
            return before, after, leftovers
        finally:
            if os.path.ismount(app.exe_dir):
                subprocess.run(["umount", "-l", app.exe_dir])
            app.cleanup()

    def test_a_full_disk_leaves_sendara_ini_byte_for_byte(self):
        before, after, leftovers = self.run_on_tmpfs(full=True)
        self.assertEqual(after, before)
        self.assertEqual(leftovers, [])

    def test_with_room_the_same_run_replaces_it_keeping_what_it_does_not_write(self):
        before, after, leftovers = self.run_on_tmpfs(full=False)
        self.assertGreater(len(after), 4096, "the rewritten file would not have filled the page")
        ini = parse_ini(after.decode("cp932"))
        self.assertEqual(ini["mine"]["note53"], "x" * 60)
        self.assertTrue(ini["file"]["Hist1"].endswith("novel.txt"))
        self.assertEqual(leftovers, [])


class PlacementTests(unittest.TestCase):
    """A stored placement off the 1024x768 screen, or too small to use, opens the window wholly on
    the screen at a usable size; closing without moving it keeps the stored values."""

    CASES = [
        ("far right", (2147483647, 100, -2147483049, 500)),
        ("far away", (5000, 5000, 5600, 5400)),
        ("above and left", (-3000, -3000, -2400, -2600)),
        ("width and height 0", (10, 10, 10, 10)),
        ("width and height -1", (10, 10, 9, 9)),
        ("no usable size", (2147483647, 2147483647, -1, -1)),
    ]

    def test_an_off_screen_placement_is_brought_onto_the_screen_and_kept_stored(self):
        for what, (x, y, right, bottom) in self.CASES:
            with self.subTest(case=what):
                stored = {"WindowRestore": "1", "WindowState": "1", "WindowPosX": str(x),
                          "WindowPosY": str(y), "WindowWidth": str(right),
                          "WindowHeight": str(bottom)}
                app = Sendara(ini="[window]\n" + "".join("%s=%s\n" % kv for kv in stored.items()))
                with app:
                    left, top, r, b = app.window_rect()
                    self.assertGreaterEqual(left, 0)
                    self.assertGreaterEqual(top, 0)
                    self.assertLessEqual(r, 1024)
                    self.assertLessEqual(b, 768)
                    self.assertGreaterEqual(r - left, 320)
                    self.assertGreaterEqual(b - top, 240)
                    app.screenshot(suffix=what.replace(" ", "-"))
                    self.assertEqual(app.close(), 0)
                    window = parse_ini(app.ini())["window"]
                    self.assertEqual({k: window.get(k) for k in stored}, stored)


if __name__ == "__main__":
    unittest.main()
