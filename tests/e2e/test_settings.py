"""End-to-end tests of the settings sheet "環境設定" and the character dialog "文字設定" in the
real Sendara.exe: the controls are driven from outside by their ids, and what OK and Cancel do is
read back from the screen and from Sendara.ini after exit."""

import os
import unittest

from harness import Image, Sendara, parse_ini, poll

BM_CLICK = 0x00F5
CB_SETCURSEL = 0x014E
IDOK, IDCANCEL = 1, 2

T, R_CELL = 16, 8  # the cells of the -15 and -7 faces
PITCH = T + R_CELL
BACK = (255, 255, 255)

LINE = "あいうえおかきくけこさしすせそたちつてとなにぬねの"
DOCUMENT = "\r\n".join([LINE] * 120) + "\r\n"


def settings(**changes):
    """A settings file with the test faces, white background and a fixed window; `changes` maps
    "section.key" to a value that replaces or adds one line."""
    values = {
        "text.TextLogFont": "-15,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "text.AntiAlias": "0",
        "text.TextColor": "0", "text.BGColor": "16777215", "text.TabWidth": "4",
        "rubi.RubiLogFont": "-7,0,0,0,400,0,0,0,128,1,2,1,1,\"@ＭＳ 明朝\"", "rubi.AntiAlias": "0",
        "rubi.BGColor": "13168895",
        "layout.Top": "1", "layout.Left": "0", "layout.Bottom": "1", "layout.Right": "0",
        "window.WindowRestore": "0", "window.WindowState": "1", "window.WindowFlags": "0",
        "window.WindowPosX": "0", "window.WindowPosY": "0", "window.WindowWidth": "760",
        "window.WindowHeight": "480",
        "etc.SaveBookMark": "0", "etc.SaveLastBookMark": "0",
    }
    values.update(changes)
    sections = {}
    for name, value in values.items():
        section, key = name.split(".")
        sections.setdefault(section, []).append("%s=%s" % (key, value))
    lines = []
    for section, entries in sections.items():
        lines.append("[%s]" % section)
        lines.extend(entries)
    return "\n".join(lines) + "\n"


def ink(rgb):
    return sum(rgb) < 3 * 128


class Dialogs:
    """The sheet and the dialogs it opens, found among the program's dialogs and driven by their
    control ids."""

    def __init__(self, app):
        self.app = app

    def open_sheet(self):
        self.app.key("ctrl+k")
        self.sheet = self.app.find_dialog("環境設定")
        return self.sheet

    def controls(self, dialog):
        return {c.id: c for c in self.app.children(dialog.hwnd)}

    def control(self, dialog, control_id):
        return self.controls(dialog)[control_id]

    def type(self, dialog, control_id, text):
        self.app.set_text(self.control(dialog, control_id).hwnd, text)

    def click(self, dialog, control_id):
        """The button pressed as a mouse would press it (check boxes toggle)."""
        self.app.post(BM_CLICK, 0, 0, hwnd=self.control(dialog, control_id).hwnd)

    def press(self, dialog, control_id):
        """WM_COMMAND of the button, as Enter or Escape sends it."""
        self.app.click_button(dialog.hwnd, control_id)

    def new_dialog(self, *known):
        """The one visible dialog of the program that is none of `known`."""
        handles = {d.hwnd for d in known}

        def probe():
            for d in self.app.dialogs():
                if d.visible == "1" and int(d.hwnd) not in handles:
                    return d._replace(hwnd=int(d.hwnd))
            return None
        found = poll(probe, 5)
        if found is None:
            raise AssertionError("no new dialog appeared")
        return found

    def wait_gone(self, dialog):
        gone = poll(lambda: True if all(int(d.hwnd) != dialog.hwnd or d.visible != "1"
                                        for d in self.app.dialogs()) else None, 5)
        if gone is None:
            raise AssertionError("dialog %r is still open" % (dialog.title,))

    def character_dialog(self, button):
        self.press(self.sheet, button)
        return self.app.find_dialog("文字設定")

    def pick_color(self, owner, button, rgb):
        """Opens the colour dialog with `button` of `owner`, types the colour and takes it; None
        for rgb cancels the dialog instead."""
        self.press(owner, button)
        dialog = self.new_dialog(self.sheet, owner)
        if rgb is None:
            self.press(dialog, IDCANCEL)
        else:
            fields = self.controls(dialog)
            for control_id, value in zip((706, 707, 708), rgb):  # red, green, blue edits
                self.app.set_text(fields[control_id].hwnd, str(value))
            self.press(dialog, IDOK)
        self.wait_gone(dialog)

    def close_sheet(self, button):
        self.press(self.sheet, button)
        self.wait_gone(self.sheet)


def start(ini, document=DOCUMENT, ini_bytes=None):
    app = Sendara(ini=ini)
    if ini_bytes is not None:
        with open(app.ini_path(), "wb") as f:
            f.write(ini_bytes)
    if document is not None:
        path = app.write_file("novel.txt", document)
        app.tail = app.to_windows_path(path)
    return app


def steady_shot(app, condition, timeout=10):
    """The first screenshot that shows `condition` and is the same as the shot before it: the
    painted view, never a paint still under way (it runs from right to left) or an erased view
    waiting for it. None when there is none within the timeout."""
    last = []

    def probe():
        image = Image(app.screenshot())
        steady = bool(last) and last[-1].same_pixels(image)
        last[:] = [image]
        return image if steady and condition(image) else None
    return poll(probe, timeout, interval=0.2)


def shoot_with_text(app):
    """The painted view once the rightmost column's glyphs are on screen."""
    _, top, right, _ = app.view_rect()
    x0 = right - PITCH
    image = steady_shot(app, lambda image: any(
        ink(image.pixel(x, y)) for x in range(x0, x0 + T) for y in range(top + T, top + 9 * T, 2)))
    if image is None:
        raise AssertionError("no text appeared in the first column")
    return image


def leftmost_slot_edge(view_width, left_margin):
    """The left edge (view coordinates) of the leftmost whole column slot, the slots counted
    from the right edge as the text rectangle aligns them."""
    slots = (view_width - left_margin * PITCH + R_CELL) // PITCH
    return view_width - slots * PITCH


class SettingsSheet(unittest.TestCase):

    def test_tab_width_and_left_margin_taken_on_ok_shown_and_saved(self):
        with start(settings()) as app:
            vl, vt, vr, vb = app.view_rect()
            before = shoot_with_text(app)
            dialogs = Dialogs(app)
            sheet = dialogs.open_sheet()
            dialogs.type(sheet, 1003, "40")  # beyond the spin's 2 to 16: typed values are taken
            dialogs.type(sheet, 1018, "3")
            dialogs.close_sheet(IDOK)

            edge0 = vl + leftmost_slot_edge(vr - vl, 0)
            edge3 = vl + leftmost_slot_edge(vr - vl, 3)
            self.assertEqual(edge3 - edge0, 3 * PITCH)

            band = (vt + T, 8 * T)

            # The final state, not an erased view on its way there: the margin's slots empty
            # and the text drawn again up to the new leftmost column.
            def moved(image):
                gone = not any(ink(c) for c in image.region_colors(vl, vt, edge3 - vl - R_CELL, vb - vt))
                return gone and any(ink(c) for c in image.region_colors(edge3, band[0], PITCH, band[1]))
            after = steady_shot(app, moved)
            self.assertIsNotNone(after, "the margin's slots are not empty with the text redrawn")
            self.assertTrue(any(ink(c) for c in before.region_colors(edge0, band[0], edge3 - edge0, band[1])),
                            "before OK, text stood in the slots the margin takes")
            self.assertTrue(any(ink(c) for c in after.region_colors(edge3, band[0], PITCH, band[1])),
                            "after OK, the leftmost column stands three pitches further right")
            self.assertEqual(app.close(), 0)
            saved = parse_ini(app.ini())
        self.assertEqual(saved["text"]["TabWidth"], "40")
        self.assertEqual(saved["layout"]["Left"], "3")

    def change_everything(self, dialogs):
        """Options, tab width, margins, kinsoku sets, both fonts through the character dialog and
        both colours, in the open sheet."""
        sheet = dialogs.sheet
        for check in (1002, 1004, 1020):
            dialogs.click(sheet, check)
        dialogs.type(sheet, 1003, "8")
        dialogs.type(sheet, 1010, "2")
        dialogs.type(sheet, 1022, "。、")
        dialogs.type(sheet, 1023, "「")
        for button, face, level in ((1001, "ＭＳ ゴシック", 2), (1000, "@ＭＳ ゴシック", 1)):
            character = dialogs.character_dialog(button)
            dialogs.type(character, 1008, face)
            dialogs.app.post(CB_SETCURSEL, level, 0, hwnd=dialogs.control(character, 1009).hwnd)
            dialogs.pick_color(character, 1013, (0, 128, 0))
            dialogs.press(character, IDOK)
            dialogs.wait_gone(character)
        dialogs.pick_color(sheet, 1024, (255, 255, 0))
        dialogs.pick_color(sheet, 1025, (0, 0, 255))

    def test_cancel_leaves_the_settings_file_byte_for_byte_and_ok_takes_every_change(self):
        # No document, so that the recent files stay the same from run to run.
        with start(settings(), document=None) as app:
            app.wait_window()
            self.assertEqual(app.close(), 0)
            with open(app.ini_path(), "rb") as f:
                written = f.read()

        with start(None, document=None, ini_bytes=written) as app:
            dialogs = Dialogs(app)
            dialogs.open_sheet()
            self.change_everything(dialogs)
            dialogs.close_sheet(IDCANCEL)
            self.assertEqual(app.close(), 0)
            with open(app.ini_path(), "rb") as f:
                self.assertEqual(f.read(), written)

        # The same changes with OK all arrive.
        with start(None, document=None, ini_bytes=written) as app:
            dialogs = Dialogs(app)
            dialogs.open_sheet()
            self.change_everything(dialogs)
            dialogs.close_sheet(IDOK)
            self.assertEqual(app.close(), 0)
            saved = parse_ini(app.ini())
        self.assertEqual(saved["window"]["WindowRestore"], "1")
        self.assertEqual(saved["text"]["KumiMoji"], "0")
        self.assertEqual(saved["etc"]["SaveBookMark"], "1")
        self.assertEqual(saved["text"]["TabWidth"], "8")
        self.assertEqual(saved["layout"]["Top"], "2")
        self.assertEqual(saved["text"]["ConfListStart"], "。、")
        self.assertEqual(saved["text"]["ConfListEnd"], "「")
        self.assertTrue(saved["text"]["TextLogFont"].endswith(",\"ＭＳ ゴシック\""), saved["text"]["TextLogFont"])
        self.assertTrue(saved["rubi"]["RubiLogFont"].endswith(",\"@ＭＳ ゴシック\""))
        self.assertEqual(saved["text"]["AntiAlias"], "2")
        self.assertEqual(saved["rubi"]["AntiAlias"], "1")
        self.assertEqual(saved["text"]["TextColor"], str(0x008000))
        self.assertEqual(saved["rubi"]["RubiColor"], str(0x008000))
        self.assertEqual(saved["text"]["BGColor"], str(0x00FFFF))
        self.assertEqual(saved["rubi"]["BGColor"], str(0x00FFFF))
        self.assertEqual(saved["text"]["SelectColor"], str(0xFF0000))

    def test_background_cancelled_still_gives_ruby_the_text_background(self):
        with start(settings()) as app:
            dialogs = Dialogs(app)
            sheet = dialogs.open_sheet()
            dialogs.pick_color(sheet, 1024, None)
            dialogs.close_sheet(IDOK)
            self.assertEqual(app.close(), 0)
            saved = parse_ini(app.ini())
        self.assertEqual(saved["text"]["BGColor"], "16777215")
        self.assertEqual(saved["rubi"]["BGColor"], "16777215")

    def test_unchecking_auto_save_greys_last_place_and_keeps_its_mark(self):
        with start(settings(**{"etc.SaveBookMark": "1", "etc.SaveLastBookMark": "1"})) as app:
            dialogs = Dialogs(app)
            sheet = dialogs.open_sheet()
            self.assertTrue(dialogs.control(sheet, 1021).enabled)
            dialogs.click(sheet, 1020)
            greyed = poll(lambda: True if not dialogs.control(sheet, 1021).enabled else None, 5)
            self.assertTrue(greyed, "1021 still enabled after 1020 was unchecked")
            dialogs.close_sheet(IDOK)
            self.assertEqual(app.close(), 0)
            saved = parse_ini(app.ini())
        self.assertEqual(saved["etc"]["SaveBookMark"], "0")
        self.assertEqual(saved["etc"]["SaveLastBookMark"], "1")

    def test_smoothing_list_changes_the_glyphs(self):
        with start(settings()) as app:
            vl, vt, vr, vb = app.view_rect()
            glyphs = (vr - 4 * PITCH, vt + T, 4 * PITCH - R_CELL, 10 * T)
            plain = set(shoot_with_text(app).region_colors(*glyphs))
            self.assertEqual(plain, {(0, 0, 0), BACK}, "level 0 draws two colours")

            dialogs = Dialogs(app)
            sheet = dialogs.open_sheet()
            character = dialogs.character_dialog(1001)
            app.post(CB_SETCURSEL, 2, 0, hwnd=dialogs.control(character, 1009).hwnd)
            dialogs.press(character, IDOK)
            dialogs.wait_gone(character)
            dialogs.close_sheet(IDOK)

            def smoothed():
                colors = set(Image(app.screenshot()).region_colors(*glyphs))
                return colors if len(colors) > 8 else None
            colors = poll(smoothed, 10, interval=0.2)
            self.assertIsNotNone(colors, "level 2 shows no intermediate colours")
            self.assertEqual(app.close(), 0)
            self.assertEqual(parse_ini(app.ini())["text"]["AntiAlias"], "2")


    def test_hostile_values_are_stored_as_typed_and_the_reader_goes_on(self):
        cases = [  # control, typed, shown when the sheet opens again
            (1018, "1000", "1000"),             # left margin wider than the window
            (1014, "2147483647", "2147483647"),  # bottom margin beyond any window
            (1018, "0", "0"),
            (1010, "-3", "-3"),                 # negative top margin
            (1003, "0", "0"),                   # tab width 0
            (1003, "1000", "1000"),
            (1014, "1", "1"),
            (1022, "。" * 260, "。" * 255),      # 520 bytes typed, 510 kept, no half character
            (1023, "(" * 600, "(" * 510),
        ]
        text = "\r\n".join(["\tあいう\t\tえお、かき。「くけ」(abc)\t12"] * 200) + "\r\n"
        with start(settings(), document=text) as app:
            shoot_with_text(app)
            dialogs = Dialogs(app)
            for control_id, typed, shown in cases:
                sheet = dialogs.open_sheet()
                dialogs.type(sheet, control_id, typed)
                dialogs.close_sheet(IDOK)
                app.key("ctrl+End")
                app.key("ctrl+Home")
                sheet = dialogs.open_sheet()
                self.assertEqual(dialogs.control(sheet, control_id).text, shown, typed[:20])
                dialogs.close_sheet(IDCANCEL)
            character = (dialogs.open_sheet(), dialogs.character_dialog(1001))[1]
            dialogs.type(character, 1008, "どこにもない書体")
            dialogs.press(character, IDOK)
            dialogs.wait_gone(character)
            dialogs.close_sheet(IDOK)
            app.key("ctrl+Home")
            app.wait_status(1, "0行")  # the reader still answers
            self.assertEqual(app.close(), 0)
            saved = parse_ini(app.ini())
        self.assertEqual(saved["layout"]["Left"], "0")
        self.assertEqual(saved["layout"]["Top"], "-3")
        self.assertEqual(saved["layout"]["Bottom"], "1")
        self.assertEqual(saved["text"]["TabWidth"], "1000")
        self.assertEqual(saved["text"]["ConfListStart"], "。" * 255)
        self.assertEqual(saved["text"]["ConfListEnd"], "(" * 510)
        self.assertTrue(saved["text"]["TextLogFont"].endswith(",\"どこにもない書体\""))


if __name__ == "__main__":
    unittest.main()
