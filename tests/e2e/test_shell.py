"""End-to-end tests of the application shell with the real Sendara.exe: the frame with its menu
bar and status bar, the first start without a settings file, the settings written at exit, the
"open from clipboard" item following the clipboard, and the command lines the program accepts."""

import os
import subprocess
import time
import unittest

from harness import CONVERT, ID_OPEN_CLIPBOARD, Image, Sendara, parse_ini, poll, to_windows_path

SAMPLE = "縦書きの見本です。\r\n二行目\r\n"
WM_SYSCOMMAND = 0x0112
SC_MAXIMIZE = 0xF030

# Every key the settings file holds after an exit, with its default where the default is fixed.
# None: written, but its value depends on the machine (window colour, measured cell sizes, the
# frame's placement at exit).
DEFAULT_KEYS = {
    "text": {
        "ConfListStart": ",.､｡、。，．｣」』]}):;?!ﾞﾟ･~・：；？！゛゜‐’”）〕］｝〉》】ｬｭｮゃゅょャュョ",
        "ConfListEnd": "「『（｛〔［【([",
        "AntiAlias": "0", "TextColor": "0", "BGColor": None, "TextSize": None, "TabWidth": "4",
        "KumiMoji": "1", "SelectColor": "8912896", "FindReturn": "0", "FindLower": "0",
        "TextLogFont": '-15,0,0,0,400,0,0,0,128,1,2,1,1,"@ＭＳ 明朝"',
    },
    "layout": {"Top": "1", "Left": "0", "Bottom": "1", "Right": "0"},
    "rubi": {
        "AntiAlias": "0", "RubiColor": "11157552", "BGColor": None, "RubiSize": None,
        "RubiLogFont": '-15,0,0,0,400,0,0,0,128,1,2,1,1,"@ＭＳ 明朝"',
    },
    "window": {
        "WindowRestore": "1", "WindowState": "1", "WindowFlags": None, "WindowPosX": "0",
        "WindowPosY": "0", "WindowWidth": None, "WindowHeight": None,
    },
    "file": {"Hist%d" % i: "" for i in range(1, 10)},
    "etc": {"SaveBookMark": "0", "SaveLastBookMark": "1"},
}


def is_highlight(rgb):
    r, g, b = rgb
    return b > 200 and r < 120 and g > 100


class MenuProbe:
    """Reads the state of "クリップボードから開く" by looking at it: the File menu is opened with
    the keyboard and the screen photographed. Menus cannot be read from another process."""

    def __init__(self, app):
        self.app = app
        self.shots = 0

    def _screen(self):
        self.shots += 1
        path = os.path.join(self.app.scratch, "screen-%d.png" % self.shots)
        self.app.worker.run(["import", "-window", "root", path])
        return Image(path)

    def item_colours(self):
        """The colours of the File menu's second item, the clipboard item."""
        app = self.app
        left, top, _, _ = app.window_rect()
        view_left, view_top, _, _ = app.view_rect()
        # Screen x of a column of the pop-up between its item texts and its key names.
        x = left + view_left + 110
        app.key("alt+f")
        try:
            found = poll(lambda: self._open_menu(x, top + view_top - 4), 3)
        finally:
            app.key("Escape", "Escape")
        if found is None:
            raise AssertionError("the File menu did not open")
        shot, first, height = found
        # The first item is highlighted when the menu opens from the keyboard; the second follows.
        # Its text starts some 20 pixels into the pop-up.
        return shot.region_colors(left + view_left + 20, first + height, 100, height)

    def _open_menu(self, x, y_from):
        shot = self._screen()
        y = y_from
        while y < y_from + 60 and not is_highlight(shot.pixel(x, y)):
            y += 1
        if y >= y_from + 60:
            return None
        start = y
        while is_highlight(shot.pixel(x, y)):
            y += 1
        return shot, start, y - start

    def enabled(self):
        colours = self.item_colours()
        return any(c == (0, 0, 0) for c in colours)

    def grayed(self):
        colours = self.item_colours()
        dark = [c for c in colours if max(c) < 200]
        return bool(dark) and not any(c == (0, 0, 0) for c in colours)


class FrameTests(unittest.TestCase):
    def test_frame_shows_its_menu_bar_and_status_bar(self):
        with Sendara() as app:
            self.assertEqual(app.title(), "Sendara")
            left, top, right, bottom = app.view_rect()
            image = Image(app.screenshot())
            # The menu bar: a strip between the title bar and the view with dark menu texts.
            menu = image.region_colors(left + 2, top - 16, min(240, right - left - 4), 12)
            self.assertTrue(any(max(c) < 80 for c in menu), menu.most_common(4))
            # The frame's client area starts where the view's 2-pixel sunken edge starts.
            ox, oy = left - 2, top - 2
            _, _, width, height = app.client_rect()
            # The status bar: at the client area's bottom, its own face colour, not the view's.
            view_colour = image.region_colors(left + 10, top + 10, 20, 20).most_common(1)[0][0]
            bar = image.region_colors(ox + 4, oy + height - 16, width // 2, 8)
            bar_colour = bar.most_common(1)[0][0]
            self.assertNotEqual(view_colour, bar_colour)
            # Part 1, the rightmost 100 pixels, shows the column number "1行" in dark pixels.
            part1 = image.region_colors(ox + width - 96, oy + height - 18, 56, 14)
            self.assertTrue(any(max(c) < 80 for c in part1), part1.most_common(4))
            self.assertEqual(app.status(1), "1行")
            self.assertEqual(app.status(0), "")

    def test_first_start_opens_at_the_origin_and_exit_writes_every_default(self):
        with Sendara() as app:
            self.assertIsNone(app.ini())
            left, top, right, bottom = app.window_rect()
            self.assertEqual((left, top), (0, 0))
            # The system's default size: neither collapsed nor larger than the 1024 x 768 desktop.
            self.assertTrue(200 < right - left <= 1024 and 150 < bottom - top <= 768, (right, bottom))
            self.assertEqual(app.close(), 0)
            text = app.ini()
        self.assertIsNotNone(text, "no Sendara.ini at exit")
        ini = parse_ini(text)
        for section, keys in DEFAULT_KEYS.items():
            self.assertIn(section, ini, text)
            for key, value in keys.items():
                self.assertIn(key, ini[section], "%s/%s missing" % (section, key))
                if value is not None:
                    self.assertEqual(ini[section][key], value, "%s/%s" % (section, key))
        self.assertEqual(ini["window"]["WindowWidth"], str(right))
        self.assertEqual(ini["window"]["WindowHeight"], str(bottom))

    def test_window_restore_zero_keeps_the_stored_placement(self):
        placement = ("WindowState=1\nWindowFlags=0\nWindowPosX=40\nWindowPosY=30\n"
                     "WindowWidth=640\nWindowHeight=470\n")
        with Sendara(ini="[window]\nWindowRestore=0\n" + placement) as app:
            self.assertEqual(app.window_rect(), (40, 30, 640, 470))
            # Maximized, the frame's own placement would say WindowState=3.
            app.post(WM_SYSCOMMAND, SC_MAXIMIZE, 0)
            self.assertTrue(poll(lambda: True if app.window_rect() != (40, 30, 640, 470) else None, 5),
                            "the frame did not maximize")
            self.assertEqual(app.close(), 0)
            ini = parse_ini(app.ini())
        for line in placement.split():
            key, value = line.split("=")
            self.assertEqual(ini["window"][key], value, key)


class ClipboardTests(unittest.TestCase):
    def test_open_from_clipboard_follows_the_clipboard(self):
        with Sendara() as app:
            probe = MenuProbe(app)
            app.set_clipboard("クリップボードの縦書き")
            put = time.monotonic()
            self.assertTrue(poll(lambda: True if probe.enabled() else None, 1.0),
                            "not enabled within a second of text arriving on the clipboard")
            self.assertLess(time.monotonic() - put, 3.0)

            # Chosen from the menu by keyboard it works: the text opens as "Clipboard".
            app.key("alt+f", "Down", "Return")
            app.wait_title("Clipboard", timeout=5)

            png = os.path.join(app.scratch, "dot.png")
            subprocess.run([CONVERT, "-size", "2x2", "xc:red", png], check=True)
            subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", png],
                           env=app.worker.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=10, check=True)
            self.assertTrue(poll(lambda: True if probe.grayed() else None, 3),
                            "still enabled while the clipboard holds no text")
            self.assertEqual(app.close(), 0)


class CommandLineTests(unittest.TestCase):
    def test_quoted_executable_and_quoted_document_with_a_blank(self):
        # The harness copies the exe into a directory of each run's own: the line names that copy.
        app = Sendara(files={"見本 一.txt": SAMPLE})
        path = to_windows_path(os.path.join(app.files_dir, "見本 一.txt"))
        app.command_line = '"%s" "%s"' % (to_windows_path(app.exe), path)
        with app:
            app.wait_title(path)
            self.assertEqual(app.close(), 0)
            self.assertIn(path, parse_ini(app.ini())["file"]["Hist1"])

    def test_unquoted_executable_then_several_blanks(self):
        app = Sendara(files={"b.txt": SAMPLE})
        path = to_windows_path(os.path.join(app.files_dir, "b.txt"))
        app.command_line = "%s     %s" % (to_windows_path(app.exe), path)
        with app:
            app.wait_title(path)

    def test_shift_jis_bytes_in_the_executable_and_document_paths(self):
        # 表 is 0x95 0x5C in Shift_JIS: its trail byte is the backslash code, so the settings file
        # lands beside the exe only if the directory is found character by character.
        app = Sendara(files={"縦書き表.txt": SAMPLE}, exe_dir_name="表示ソフト")
        path = to_windows_path(os.path.join(app.files_dir, "縦書き表.txt"))
        app.command_line = "%s %s" % (to_windows_path(app.exe), path)
        with app:
            app.wait_title(path)
            self.assertEqual(app.close(), 0)
            text = app.ini()
        self.assertIsNotNone(text, "no Sendara.ini beside an exe whose directory holds 表")
        self.assertEqual(parse_ini(text)["file"]["Hist1"], path)

    def test_executable_path_only_opens_nothing(self):
        app = Sendara()
        app.command_line = '"%s"' % to_windows_path(app.exe)
        with app:
            self.assertEqual(app.title(), "Sendara")
            self.assertEqual(app.close(), 0)
            self.assertEqual(parse_ini(app.ini())["file"]["Hist1"], "")


if __name__ == "__main__":
    unittest.main()
