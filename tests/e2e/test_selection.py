"""End-to-end tests of taking text out of the real Sendara.exe and moving through it: a real mouse
drag across columns and the real clipboard, select-all and copy of whole real texts, the
go-to-line dialog, the end command and the mouse wheel."""

import os
import unittest

from harness import Image, Sendara, as_copied, corpus_path, has_corpus, poll, without_ruby
from test_render import layout

ID_GO_TO_LINE = 40035

T, R_CELL = 16, 8  # the cells of the -15 and -7 faces
PITCH = T + R_CELL
SELECT = (0, 0, 0x88)  # SelectColor 8912896
WM_MOUSEWHEEL = 0x020A


def settings(width=760, height=480, notes=1):
    return "\n".join([
        "[text]", "TextLogFont=-15,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "TextColor=0", "BGColor=16777215", "KumiMoji=1", "TabWidth=4", "SelectColor=8912896",
        "AozoraNotes=%d" % notes,
        "[rubi]", "RubiLogFont=-7,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "AntiAlias=0",
        "[layout]", "Top=1", "Left=0", "Bottom=1", "Right=0",
        "[window]", "WindowRestore=0", "WindowState=1", "WindowFlags=0", "WindowPosX=0",
        "WindowPosY=0", "WindowWidth=%d" % width, "WindowHeight=%d" % height,
        "[etc]", "SaveLastBookMark=0", "SaveBookMark=0", "",
    ])


KANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"


def column_status(app):
    text = app.status(1)
    return int(text[:-1]) if text.endswith("行") else None


class ViewGeometry:
    """The view's client size and its text rectangle's top and right, in view coordinates."""

    def __init__(self, app):
        left, top, right, bottom = app.view_rect()
        self.width = right - left
        self.height = bottom - top
        self.top = T  # Top=1 cell
        self.rows = (self.height - 2 * T) // T

    def point(self, column, units, top_column=0):
        """The centre of the cell at `units` half-cells down global column index `column`."""
        slot = column - top_column
        return self.width - slot * PITCH - PITCH // 2, self.top + units * T // 2 + 4


def drag_path(app, points, modifiers=()):
    """Presses at the first point, moves through the others and releases, with the modifier keys
    held throughout. The moves come 50 ms apart, as a hand makes them: Wine merges pointer
    motions that queue up into one move."""
    win = str(app._xid())
    argv = ["xdotool", "windowfocus", "--sync", win]
    for m in modifiers:
        argv += ["keydown", m]
    fx, fy = app._frame_point(*points[0], relative_to="view")
    argv += ["mousemove", "--window", win, str(fx), str(fy), "mousedown", "1"]
    for x, y in points[1:]:
        fx, fy = app._frame_point(x, y, relative_to="view")
        argv += ["sleep", "0.05", "mousemove", "--window", win, str(fx), str(fy)]
    argv += ["sleep", "0.05", "mouseup", "1"]
    for m in reversed(modifiers):
        argv += ["keyup", m]
    app.worker.run(argv)


def keys(app, *names):
    """Keys to the frame after giving it the focus (a dialog or a drop may have taken it)."""
    app.worker.run(["xdotool", "windowfocus", "--sync", str(app._xid()), "key"] + list(names))


def copy_and_read(app, timeout=10):
    """Ctrl+C, then the clipboard's CF_TEXT decoded from code page 932 once it changed. The
    clipboard is emptied first, so that no earlier owner's text (a program of an earlier test
    rendering its copy as it ends) can stand in for this copy."""
    app.empty_clipboard()
    before = app.clipboard_sequence()
    keys(app, "ctrl+c")
    app.wait_clipboard_change(before, timeout)
    data = app.clipboard_bytes()
    return None if data is None else data.decode("cp932")


class DragTests(unittest.TestCase):
    """A line of our own that runs over several columns, with ruby in its second column."""

    def open(self):
        app = Sendara(ini=settings())
        app.__enter__()
        self.addCleanup(app.__exit__, None, None, None)
        self.geometry = ViewGeometry(app)
        n = self.geometry.rows
        self.assertGreaterEqual(n, 8)
        pool = KANA * 4
        columns = [pool[0:n], pool[n:n + 2] + "｜漢字《かんじ》" + pool[n + 2:2 * n - 2],
                   pool[2 * n:3 * n], pool[3 * n:4 * n]]
        self.line = "".join(columns) + "終"
        self.lines = [self.line, "次の行"]
        self.places = layout(self.lines, 2 * n)
        path = app.write_file("drag.txt", "\r\n".join(self.lines))
        app.drop_files([path])
        app.wait_title(app.to_windows_path(path))
        self.assertTrue(poll(lambda: self.text_shown(app), 10), "the text did not appear")
        return app

    def text_shown(self, app):
        image = Image(app.screenshot(suffix="text"))
        left, top, right, _ = app.view_rect()
        return any(max(c) < 100 for c in image.region_colors(right - PITCH, top + T, T, 4 * T)) or None

    def index_at(self, column, units):
        """The index in the long line of the character at that column index and row."""
        return next(i for (n, i), place in self.places.items() if n == 0 and place == (column, units))

    def at(self, index):
        """The view point of character `index` of the long line."""
        column, row = self.places[(0, index)]
        return self.geometry.point(column, row)

    def test_drag_across_three_columns_forwards_and_backwards(self):
        app = self.open()
        n = self.geometry.rows
        start, end = self.index_at(0, 4), self.index_at(2, 6)  # column 1 to column 3
        expected = without_ruby(self.line[start:end + 1])
        self.assertIn("漢字", expected)
        sx, sy = self.at(start)
        ex, ey = self.at(end)

        drag_path(app, [(sx, sy), (sx, sy + 1), ((sx + ex) // 2, sy), (ex, ey)])
        self.assertEqual(copy_and_read(app), expected)
        shot = Image(app.screenshot(suffix="selected"))
        left, top, _, _ = app.view_rect()
        self.assertGreater(shot.region_colors(left + ex - T // 2, top + ey - 4, T, T // 2)[SELECT], 0,
                           "the end character is highlighted")

        drag_path(app, [(ex, ey), (ex, ey + 1), ((sx + ex) // 2, ey), (sx, sy)])
        self.assertEqual(copy_and_read(app), expected, "dragged backwards")

    def test_a_drag_with_shift_or_ctrl_selects_nothing(self):
        app = self.open()
        sx, sy = self.at(self.index_at(0, 2))
        ex, ey = self.at(self.index_at(1, 10))
        for modifier in ("shift", "ctrl"):
            marker = "目印".encode("cp932")

            def marker_stands():
                # Set again until it holds: an earlier program may still render its copy as it ends.
                if app.clipboard_bytes() == marker:
                    return True
                app.set_clipboard("目印")
                return None

            self.assertTrue(poll(marker_stands, 10, interval=0.3),
                            "the marker text did not reach the clipboard")
            drag_path(app, [(sx, sy), (sx, sy + 1), (ex, ey)], modifiers=(modifier,))
            keys(app, "ctrl+c")  # grayed without a selection: it sends nothing
            shot = Image(app.screenshot(suffix=modifier))
            left, top, right, bottom = app.view_rect()
            self.assertEqual(shot.region_colors(left, top, right - left, bottom - top)[SELECT], 0,
                             "nothing highlighted after a drag with %s" % modifier)
            self.assertEqual(app.clipboard_bytes(), marker, modifier)

    def test_beyond_the_left_edge_each_move_scrolls_one_column_on(self):
        app = self.open()
        sx, sy = self.at(self.index_at(0, 6))
        self.assertEqual(column_status(app), 1)
        win = str(app._xid())
        fx, fy = app._frame_point(sx, sy, relative_to="view")
        app.worker.run(["xdotool", "mousemove", "--window", win, str(fx), str(fy), "mousedown", "1",
                        "mousemove", "--window", win, str(fx), str(fy + 1)])
        try:
            # A move after the first one draws the selection: once it shows, the press and the
            # first move were handled, however the system merged the moves that queued up.
            left, top, right, bottom = app.view_rect()
            for units in (8, 10, 12, 14):
                mx, my = app._frame_point(*self.at(self.index_at(0, units)), relative_to="view")
                app.worker.run(["xdotool", "mousemove", "--window", win, str(mx), str(my)])
                if poll(lambda: True if Image(app.screenshot(suffix="anchored")).region_colors(
                        left, top, right - left, bottom - top)[SELECT] else None, 5):
                    break
            else:
                self.fail("no move drew the selection")
            for step in range(1, 4):
                fx, fy = app._frame_point(-2 - step, sy, relative_to="view")
                app.worker.run(["xdotool", "mousemove", "--window", win, str(fx), str(fy)])
                app.wait_status(1, "%d行" % (1 + step))
            # Holding still scrolls no further.
            self.assertIsNone(poll(lambda: column_status(app) != 4 or None, 0.5))
        finally:
            app.worker.run(["xdotool", "mouseup", "1"])


def lines_of(data):
    """Bytes cut into lines at CR LF, LF and a lone CR; the text after the last end is a line."""
    lines = []
    line = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        if b in (0x0D, 0x0A):
            if b == 0x0D and i + 1 < len(data) and data[i + 1] == 0x0A:
                i += 1
            lines.append(bytes(line))
            line = bytearray()
        else:
            line.append(b)
        i += 1
    lines.append(bytes(line))
    return lines


@unittest.skipUnless(has_corpus(), "the shared corpus is absent")
class WholeTextCopyTests(unittest.TestCase):
    def test_select_all_and_copy_of_every_real_text(self):
        folder = corpus_path("aozora")
        names = sorted(n for n in os.listdir(folder) if n.endswith(".txt"))
        self.assertGreater(len(names), 10)
        for name in names:
            with self.subTest(name=name):
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                plain = "\r\n".join(without_ruby(line.decode("cp932")) for line in lines_of(data))
                text = as_copied(plain, unicode=False, notes=False)
                # With 注記を反映 off the copy is the stored text without its ruby, as before
                # notes were read; the copy with notes is checked by the unit tests' corpus test.
                app = Sendara(ini=settings(notes=0), files={name: data})
                app.tail = app.to_windows_path(os.path.join(app.files_dir, name))
                with app:
                    app.wait_window()
                    copied = []

                    def whole():
                        keys(app, "ctrl+a")
                        copied.append(copy_and_read(app, timeout=20))
                        return copied[-1] == text or None
                    # A copy made while the file still loads holds its beginning only.
                    if poll(whole, 60, interval=0.5) is None:
                        got = copied[-1] or ""
                        at = next((i for i, (a, b) in enumerate(zip(got, text)) if a != b),
                                  min(len(got), len(text)))
                        self.fail("%s: copy differs at %d of %d/%d: %r vs %r" % (
                            name, at, len(got), len(text), got[at:at + 20], text[at:at + 20]))
                    self.assertEqual(app.clipboard_locale(), 0x0411)
                    # The Unicode text, as another program reads it (lines end in LF there).
                    self.assertEqual(app.get_clipboard().replace("\r\n", "\n"),
                                     as_copied(plain, unicode=True, notes=False).replace("\r\n", "\n"))


class GoToLineTests(unittest.TestCase):
    def test_go_to_line_numbers_cancel_and_the_remembered_number(self):
        lines = ["第%d段、%s。" % (i, KANA[:20]) for i in range(1, 41)]
        app = Sendara(ini=settings(), files={"novel.txt": "\r\n".join(lines)})
        app.tail = app.to_windows_path(os.path.join(app.files_dir, "novel.txt"))
        with app:
            app.wait_window()
            app.wait_status(1, "1行")
            geometry = ViewGeometry(app)
            total = 1 + max(c for c, _ in layout(lines, 2 * geometry.rows).values())

            def go(typed, key="Return"):
                """The number the dialog shows and the column when it opened: a dialog opens
                once the choice of the one before it was handled whole."""
                keys(app, "ctrl+g")
                dialog = app.find_dialog("指定行に移動")
                at = app.status(1)
                field = next(c for c in app.children(dialog.hwnd) if c.id == 1022)
                shown = field.text
                app.set_text(field.hwnd, "")
                app.type_text(typed, window=dialog.xid)
                poll(lambda: next(c for c in app.children(dialog.hwnd) if c.id == 1022).text == typed
                     or None, 5)
                app.worker.run(["xdotool", "key", key])  # to the modal dialog, which has the focus
                app.wait_no_dialog()
                return shown, at

            self.assertEqual(go("12")[0], "0")
            app.wait_status(1, "12行")
            self.assertEqual(go("0")[0], "12")
            app.wait_status(1, "0行")
            go("12")
            app.wait_status(1, "12行")
            self.assertEqual(go("-3")[0], "12")
            self.assertEqual(go("5", key="Escape"), ("-3", "12行"), "-3 moved the view")
            self.assertEqual(go("7行目"), ("5", "12行"), "Cancel moved the view, or forgot 5")
            app.wait_status(1, "7行")

            keys(app, "ctrl+End")
            app.wait_status(1, "%d行" % (total + 1))
            keys(app, "ctrl+Home")
            app.wait_status(1, "0行")


class WheelTests(unittest.TestCase):
    def test_a_notch_moves_the_wheel_scroll_lines_and_half_notches_add_up(self):
        lines = ["%s%d" % (KANA[:30], i) for i in range(200)]
        app = Sendara(ini=settings(), files={"long.txt": "\r\n".join(lines)})
        app.tail = app.to_windows_path(os.path.join(app.files_dir, "long.txt"))
        with app:
            app.wait_window()
            app.wait_status(1, "1行")
            left, top, right, bottom = app.view_rect()
            app.click((right - left) // 2, (bottom - top) // 2)  # a click selects nothing
            win = str(app._xid())
            fx, fy = app._frame_point((right - left) // 2, (bottom - top) // 2, relative_to="view")
            app.worker.run(["xdotool", "mousemove", "--window", win, str(fx), str(fy), "click", "5"])
            app.wait_status(1, "4行")  # towards the user: three columns on
            app.worker.run(["xdotool", "click", "4"])
            app.wait_status(1, "1行")

            view = next(c.hwnd for c in app.children(app.hwnd) if c.cls == "view")
            half = ((-60) & 0xFFFF) << 16
            app.post(WM_MOUSEWHEEL, half, 0, hwnd=view)
            # Posted messages are handled in their order: once the go-to dialog that a later one
            # opens shows, the half notch was handled.
            app.command(ID_GO_TO_LINE)
            dialog = app.find_dialog("指定行に移動")
            self.assertEqual(app.status(1), "1行", "half a notch scrolled")
            app.click_button(dialog.hwnd, 2)  # IDCANCEL
            app.wait_no_dialog()
            app.post(WM_MOUSEWHEEL, half, 0, hwnd=view)
            app.wait_status(1, "4行")
            app.post(WM_MOUSEWHEEL, ((-240) & 0xFFFF) << 16, 0)  # to the frame: two notches
            app.wait_status(1, "10行")


if __name__ == "__main__":
    unittest.main()
