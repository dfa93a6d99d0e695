"""End-to-end tests of the bookmarks with the real Sendara.exe: adding them (by scrolling and at a
drag's anchor), the list dialog (entries "N行 : text" in text order, deleting, cancelling,
jumping, "----" for a record beyond the loaded lines), saving the list under a chosen name and reading a chosen file, the automatic save
and the reload's return, and hostile bookmark files."""

import os
import subprocess
import time
import unittest

from harness import (ID_BOOKMARK_LOAD, ID_BOOKMARK_SAVE, WM_CLOSE, DriverError, Sendara, poll,
                     to_windows_path)
from test_render import layout
from test_selection import KANA, ViewGeometry, drag_path, keys, settings

LIST_TITLE = "栞を選択してください。"
SAVE_TITLE = "名前をつけて保存"
LOAD_TITLE = "栞ファイルを選択してください"
SAVED = "栞を保存しました。"
REFUSED = "開いている本文のファイルには栞を保存できません。"
IDYES = 6
IDNO = 7
IDOK = 1
IDCANCEL = 2
NO_LAST_READ = "[etc]\nSaveBookMark=1\nSaveLastBookMark=0\n"


def novel_lines(count):
    """Lines of our own, each two or three columns long in the default window."""
    return ["第%d段、吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。" % i
            for i in range(1, count + 1)]


def text_of(lines):
    return "".join(l + "\r\n" for l in lines)


def launch(lines, ini=NO_LAST_READ, siori=None, extra=None, open_name="novel.txt"):
    files = {"novel.txt": text_of(lines)}
    if siori is not None:
        files["novel.txt.siori"] = siori
    files.update(extra or {})
    app = Sendara(files=files, ini=ini)
    app.tail = to_windows_path(os.path.join(app.files_dir, open_name))
    return app


def loaded(app):
    app.wait_title(to_windows_path(os.path.join(app.files_dir, "novel.txt")))
    app.wait_loaded()
    app.wait_status(1, "1行")


def column(app):
    text = app.status(1)
    return int(text[:-1])


def to_column(app, n):
    """Scrolls with Left or Right, one column a key, until column n is the top column."""
    now = column(app)
    if n != now:  # keys to the frame with the focus given to it first
        keys(app, *(["Left"] * (n - now) if n > now else ["Right"] * (now - n)))
    app.wait_status(1, "%d行" % n)


def popup_menu_shown(app):
    """Whether a menu of the program (the system's class #32768) is on the screen."""
    return any(line.split("\t")[3:5] == ["#32768", "1"]
               for line in app.worker.driver("windows", app.pid).splitlines())


def dialog_key(app, dialog, *keys):
    """Keys to the dialog's window, which has the focus while it runs. When a key ends the
    dialog, its release cannot be sent to the window any more, and Wine would keep the key down
    for every later program of the prefix (a later dialog then ends at once): the keys are
    released once more on the display. What the key did is checked by the caller."""
    app.worker.run(["xdotool", "windowfocus", "--sync", str(dialog.xid)], check=False)
    app.worker.run(["xdotool", "key", "--window", str(dialog.xid)] + list(keys), check=False)
    app.worker.run(["xdotool", "keyup"] + list(keys), check=False)


def release_button(app):
    """A click on the status bar. The release of a click that ended a dialog goes to the gone
    window, and Wine would keep the button down for every later program of the prefix: any
    pointer move over a view would then start a selection."""
    bar = next(c for c in app.children(app.hwnd) if c.cls.lower() == "msctls_statusbar32")
    left, top, _, _ = app.window_rect(bar.hwnd)
    frame_left, frame_top, _, _ = app.window_rect()
    app.click(left - frame_left + 5, top - frame_top + 5, relative_to="frame")


class ListDialog:
    """The open bookmark list: its dialog window and its list box."""

    def __init__(self, app):
        self.app = app
        self.dialog = None
        for attempt in range(3):  # a key can be lost while the frame gets its focus back
            keys(app, "ctrl+e")
            try:
                self.dialog = app.find_dialog(title=LIST_TITLE, timeout=5 * (attempt + 1))
                break
            except AssertionError:
                if attempt == 2:
                    raise
        boxes = [c for c in app.children(self.dialog.hwnd) if c.id == 1019 and c.cls == "ListBox"]
        if not boxes:
            raise AssertionError("the dialog has no list box 1019")
        self.box = boxes[0].hwnd

    def state(self):
        return self.app.list_box(self.box)

    def entries(self):
        return self.state()[1]

    def selected(self):
        return self.state()[0]

    def key(self, *keys):
        dialog_key(self.app, self.dialog, *keys)

    def wait(self, predicate, what, timeout=5):
        if poll(lambda: True if predicate(self.state()) else None, timeout) is None:
            raise AssertionError("%s; the list is %r" % (what, self.state()))

    def press(self, key, selected, most=None):
        """Sends key until the selection is `selected`: keys can be lost on a busy display."""
        for attempt in range(3):
            self.key(key)
            if poll(lambda: True if self.app.list_box(self.box, most=0)[0] == selected else None,
                    5) is not None:
                return
        raise AssertionError("%s did not select entry %d; the list is %r" % (key, selected, self.state()))

    def select(self, index):
        """Moves the selection from the top with Home and Down, as a user would."""
        self.press("Home", 0)
        for i in range(index):
            self.press("Down", i + 1)

    def mouse(self, index, *actions):
        """xdotool mouse actions ("click", "--repeat", "2", "1", ...) on entry `index` of the box,
        given in the dialog window's own coordinates."""
        box = self.app.window_rect(self.box)
        dialog = self.app.window_rect(self.dialog.hwnd)
        height = self.app.worker.driver("listbox-item-height", self.box)
        x = box[0] - dialog[0] + 30
        y = box[1] - dialog[1] + 3 + int(height) * index + int(height) // 2
        self.app.worker.run(["xdotool", "mousemove", "--window", str(self.dialog.xid), str(x), str(y)]
                            + list(actions))

    def close_with(self, key):
        self.key(key)
        if poll(lambda: True if not self.open() else None, 3) is None:
            self.key(key)  # a key lost on its way; once the dialog is gone it reaches the frame
        self.app.wait_no_dialog()

    def open(self):
        return any(int(d.hwnd) == self.dialog.hwnd and d.visible == "1" for d in self.app.dialogs())


def edit_texts(app, dialog):
    return [c.text for c in app.children(dialog.hwnd) if c.cls == "Edit" and c.visible]


def open_file_dialog(app, command, title, starting_name):
    """Posts the command and waits until its file dialog shows the starting name: only then is
    it ready to take another. The dialog is looked up anew each time, since Wine may replace the
    first window it shows by another of the same title."""
    app.command(command)

    history = []
    started = time.monotonic()

    def ready():
        try:
            ds = app.dialogs()
            snap = [(d.hwnd, d.visible, d.title) for d in ds]
            if not history or history[-1][1] != snap:
                history.append((round(time.monotonic() - started, 2), snap))
            for d in ds:
                if d.visible == "1" and d.title == title and starting_name in edit_texts(app, d):
                    return d._replace(hwnd=int(d.hwnd), pid=int(d.pid), xid=int(d.xid))
        except DriverError:  # the window went while we looked
            pass
        return None
    dialog = poll(ready, 30)
    if dialog is None:
        raise AssertionError("no %s dialog starting at %r; the program's windows: %r; history %r; status %r"
                             % (title, starting_name, app.worker.driver("windows", app.pid), history, app.status(0)))
    return dialog


FILTERS = ["栞ファイル(*.siori)", "すべてのファイル(*.*)"]


def filter_names(app, dialog):
    """The entries of a file dialog's type box (cmb1, id 1136)."""
    boxes = [c for c in app.children(dialog.hwnd) if c.id == 1136 and c.cls == "ComboBox"]
    return app.combo_items(boxes[0].hwnd) if boxes else None


def entry_parts(entry):
    """(column number, text) of an entry "N行 : text"."""
    label, sep, text = entry.partition(" : ")
    if not sep or not label.endswith("行"):
        raise AssertionError("not an entry N行 : text: %r" % entry)
    return int(label[:-1]), text


def siori_of(app, name="novel.txt.siori"):
    """The file's bytes, or None when there is none; the program may delete it at any moment, so
    it is opened without a look first."""
    try:
        with open(os.path.join(app.files_dir, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def records(lines, data):
    """The (line, offset, kind) records of a file's bytes, checked to be "%d,%d,%d\r\n" lines."""
    text = data.decode("ascii")
    assert text.endswith("\r\n"), text
    out = []
    for row in text[:-2].split("\r\n"):
        out.append(tuple(int(v) for v in row.split(",")))
    return out


class ListTests(unittest.TestCase):
    def test_added_bookmarks_are_listed_in_text_order_deleted_cancelled_and_chosen(self):
        lines = novel_lines(60)
        app = launch(lines)
        with app:
            loaded(app)
            places = {}
            # Out of text order on purpose: the list keeps text order whatever the order of adding.
            for n in (9, 4):
                to_column(app, n)
                keys(app, "ctrl+Insert")
                places[n] = True
            keys(app, "Next")  # a page further on
            far = app.wait_status(1, lambda t: t.endswith("行") and int(t[:-1]) > 9)
            keys(app, "ctrl+Insert")
            far = int(far[:-1])

            listing = ListDialog(app)
            entries = listing.entries()
            self.assertEqual([entry_parts(e)[0] for e in entries], [4, 9, far])
            for e in entries:
                # The text is the rest of a document line from the top column's first character.
                text = entry_parts(e)[1]
                self.assertTrue(any(l.endswith(text) and text for l in lines), e)
            self.assertEqual(listing.selected(), -1, "an entry was selected at the start")

            # Delete removes the selected entry and selects its successor.
            listing.select(1)
            listing.key("Delete")
            listing.wait(lambda s: s == (1, [entries[0], entries[2]]), "Delete did not remove entry 2")
            # Deleting the last entry leaves nothing selected.
            listing.press("End", 1)
            listing.key("Delete")
            listing.wait(lambda s: s == (-1, [entries[0]]), "Delete did not remove the last entry")

            # Esc keeps the deletions and leaves the view where it was.
            listing.close_with("Escape")
            self.assertEqual(column(app), far)
            listing = ListDialog(app)
            self.assertEqual(listing.entries(), [entries[0]])

            # Enter on an entry jumps to it.
            listing.select(0)
            listing.close_with("Return")
            app.wait_status(1, "4行")

            # The deletions reach the file at the next save: one record is left.
            self.assertEqual(app.close(), 0)
            saved = records(lines, siori_of(app))
            self.assertEqual(len(saved), 1)
            line, offset, kind = saved[0]
            self.assertEqual(kind, 0)
            text = entry_parts(entries[0])[1]
            encoded = lines[line - 1].encode("cp932")
            self.assertEqual(encoded[max(offset, 0):].decode("cp932"), text)

    def test_a_double_click_chooses_and_the_right_buttons_menu_deletes(self):
        lines = novel_lines(20)
        app = launch(lines, siori="3,0,0\r\n6,0,0\r\n9,0,0\r\n")
        with app:
            loaded(app)
            listing = ListDialog(app)
            entries = listing.entries()
            self.assertEqual(len(entries), 3)
            # The menu of the right button acts on the selected entry: "削除" is its second item.
            listing.select(1)
            listing.mouse(1, "click", "3")
            self.assertTrue(poll(lambda: True if popup_menu_shown(app) else None, 10),
                            "the right button showed no menu")
            listing.key("Down", "Down", "Return")
            listing.wait(lambda s: s[1] == [entries[0], entries[2]], "the menu's 削除 deleted nothing")
            # A double click on an entry chooses it.
            listing.mouse(1, "click", "--repeat", "2", "--delay", "80", "1")
            app.wait_no_dialog()
            release_button(app)
            app.wait_status(1, "%d行" % entry_parts(entries[2])[0])
            self.assertEqual(app.close(), 0)
            self.assertEqual(siori_of(app), b"3,0,0\r\n9,0,0\r\n")

    def test_a_document_opened_while_the_list_is_shown_closes_the_list_and_loses_nothing(self):
        lines = novel_lines(20)
        app = launch(lines, siori="3,0,0\r\n6,0,0\r\n",
                     extra={"other.txt": text_of(lines[:5]), "other.txt.siori": "2,0,0\r\n"})
        with app:
            loaded(app)
            listing = ListDialog(app)
            listing.select(0)
            app.drop_files([os.path.join(app.files_dir, "other.txt")])
            app.wait_title(to_windows_path(os.path.join(app.files_dir, "other.txt")))
            app.wait_no_dialog()
            listing = ListDialog(app)
            self.assertEqual([entry_parts(e)[1] for e in listing.entries()], [lines[1]])
            listing.close_with("Escape")
            self.assertEqual(app.close(), 0)
            self.assertEqual(siori_of(app), b"3,0,0\r\n6,0,0\r\n")
            self.assertEqual(siori_of(app, "other.txt.siori"), b"2,0,0\r\n")

    def test_a_document_with_only_a_last_read_record_shows_an_empty_list(self):
        lines = novel_lines(20)
        app = launch(lines, siori="5,0,1\r\n")
        with app:
            loaded(app)
            listing = ListDialog(app)
            self.assertEqual(listing.state(), (-1, []))
            listing.key("Delete")
            listing.close_with("Return")
            self.assertEqual(app.status(1), "1行", "choosing in an empty list moved the view")
            self.assertEqual(app.close(), 0)
            self.assertEqual(siori_of(app), b"5,0,1\r\n")

    def test_a_record_beyond_the_loaded_lines_shows_dashes_and_cannot_be_chosen_or_deleted(self):
        lines = novel_lines(10)
        app = launch(lines, siori="500,0,0\r\n4,0,0\r\n")
        with app:
            loaded(app)
            listing = ListDialog(app)
            entries = listing.entries()
            self.assertEqual(len(entries), 2)
            self.assertEqual(entry_parts(entries[0])[1], lines[3])
            self.assertEqual(entries[1], "----")
            listing.select(1)
            listing.key("Delete")
            # Keys are handled in their order: once Up has moved the selection, Delete was handled.
            listing.press("Up", 0)
            self.assertEqual(listing.entries(), entries, "the unresolved record was deleted")
            listing.press("Down", 1)
            listing.close_with("Return")

            # The resolved entry's number is where choosing it lands. The list opens only after
            # the choice before it was handled whole.
            listing = ListDialog(app)
            self.assertEqual(app.status(1), "1行", "choosing \"----\" moved the view")
            listing.select(0)
            listing.close_with("Return")
            app.wait_status(1, "%d行" % entry_parts(entries[0])[0])
            self.assertEqual(app.close(), 0)
            self.assertEqual(siori_of(app), b"4,0,0\r\n500,0,0\r\n")


class DragAnchorTests(unittest.TestCase):
    def test_a_bookmark_at_a_drags_anchor_and_one_by_scrolling_are_listed_in_text_order(self):
        ini = settings().replace("SaveBookMark=0", "SaveBookMark=1")
        app = Sendara(ini=ini)
        with app:
            geometry = ViewGeometry(app)
            n = geometry.rows
            line = (KANA * 4)[:4 * n] + "終"
            lines = [line, "次の行"]
            places = layout(lines, 2 * n)
            index_at = {place: i for (k, i), place in places.items() if k == 0}
            path = app.write_file("drag.txt", "\r\n".join(lines))
            app.drop_files([path])
            app.wait_title(app.to_windows_path(path))
            app.wait_loaded()  # no document before the drop

            # By scrolling: one column on, Ctrl+Insert marks the top column's first character.
            keys(app, "Left")
            app.wait_status(1, "2行")
            keys(app, "ctrl+Insert")
            keys(app, "Right")
            app.wait_status(1, "1行")
            # By a drag made backwards, from column 3 to column 1: the mark is where it began.
            anchor, end = index_at[(2, 6)], index_at[(0, 4)]
            start_point, end_point = geometry.point(2, 6), geometry.point(0, 4)
            drag_path(app, [start_point, (start_point[0], start_point[1] + 1),
                            ((start_point[0] + end_point[0]) // 2, start_point[1]), end_point])
            keys(app, "ctrl+Insert")

            listing = ListDialog(app)
            column_start = index_at[(1, 0)]
            self.assertEqual(listing.entries(), ["2行 : " + line[column_start:], "3行 : " + line[anchor:]])
            listing.close_with("Escape")
            self.assertEqual(app.close(), 0)
            self.assertLess(end, anchor)
            offsets = [len(line[:i].encode("cp932")) for i in (column_start, anchor)]
            self.assertEqual(siori_of(app, "drag.txt.siori"),
                             b"".join(b"1,%d,0\r\n" % o for o in offsets))


class FileTests(unittest.TestCase):
    HAND_WRITTEN = "9,0,0\r\n3,5,0\r\n3,5,0\r\n1,2,1\r\n\r\n7\r\n"

    def test_a_chosen_name_code_page_932_cannot_hold_writes_no_look_alike(self):
        lines = novel_lines(20)
        app = launch(lines, siori=self.HAND_WRITTEN)
        with app:
            loaded(app)
            open_file_dialog(app, ID_BOOKMARK_SAVE, SAVE_TITLE, "novel.txt.siori")
            app.fill_file_dialog(os.path.join(app.files_dir, "é.siori"))
            box = app.find_dialog(title="Sendara", timeout=10)
            self.assertIn("シフトJISで表せない文字を含む名前は扱えません。",
                          [c.text for c in app.children(box.hwnd)])
            app.click_button(box.hwnd, 1)  # IDOK
            app.wait_no_dialog()
            self.assertEqual(sorted(n for n in os.listdir(app.files_dir) if n.endswith(".siori")),
                             ["novel.txt.siori"])
            self.assertEqual(app.close(), 0)

    def test_saving_under_a_typed_name_writes_the_list_in_order(self):
        lines = novel_lines(20)
        app = launch(lines, siori=self.HAND_WRITTEN)
        with app:
            loaded(app)
            save = open_file_dialog(app, ID_BOOKMARK_SAVE, SAVE_TITLE, "novel.txt.siori")
            self.assertEqual(filter_names(app, save), FILTERS)
            target = os.path.join(app.files_dir, "mine.siori")
            app.fill_file_dialog(target)
            app.wait_status(0, SAVED)
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"1,2,1\r\n3,5,0\r\n7,-1,0\r\n9,0,0\r\n")
            # The chosen file becomes the starting name of the next dialog: the load dialog
            # starts there.
            load = open_file_dialog(app, ID_BOOKMARK_LOAD, LOAD_TITLE, "mine.siori")
            dialog_key(app, load, "Escape")
            app.wait_no_dialog()
            self.assertEqual(app.close(), 0)

    def test_loading_a_hand_written_file_lists_it_as_the_store_orders_it(self):
        lines = novel_lines(20)
        app = launch(lines, extra={"hand.siori": self.HAND_WRITTEN})
        with app:
            loaded(app)
            load = open_file_dialog(app, ID_BOOKMARK_LOAD, LOAD_TITLE, "novel.txt.siori")
            self.assertEqual(filter_names(app, load), FILTERS)
            app.fill_file_dialog(os.path.join(app.files_dir, "hand.siori"))
            # Its last-read record causes no jump, and the reading says nothing once it ended:
            # the list opens once the load was handled whole.
            listing = ListDialog(app)
            self.assertEqual(app.status(1), "1行")
            self.assertEqual(app.status(0), "")
            entries = listing.entries()
            # (1, 2) is the last-read record: not listed; then (3, 5), (7, -1), (9, 0).
            self.assertEqual([entry_parts(e)[1] for e in entries],
                             [lines[2].encode("cp932")[5:].decode("cp932"), lines[6], lines[8]])
            numbers = [entry_parts(e)[0] for e in entries]
            self.assertEqual(numbers, sorted(numbers))
            listing.select(2)
            listing.close_with("Return")
            app.wait_status(1, "%d行" % numbers[2])
            self.assertEqual(app.close(), 0)

    def test_opening_a_bookmark_file_opens_its_text_with_its_bookmarks(self):
        lines = novel_lines(20)
        app = launch(lines, siori="6,0,0\r\n2,0,0\r\n", open_name="novel.txt.siori")
        with app:
            loaded(app)
            listing = ListDialog(app)
            self.assertEqual([entry_parts(e)[1] for e in listing.entries()], [lines[1], lines[5]])
            listing.close_with("Escape")
            self.assertEqual(app.close(), 0)

    def test_without_the_automatic_save_nothing_is_written_at_exit_but_saving_still_writes(self):
        lines = novel_lines(30)
        app = launch(lines, ini="[etc]\nSaveBookMark=0\nSaveLastBookMark=1\n")
        with app:
            loaded(app)
            to_column(app, 5)
            keys(app, "ctrl+Insert")
            open_file_dialog(app, ID_BOOKMARK_SAVE, SAVE_TITLE, "novel.txt.siori")
            target = os.path.join(app.files_dir, "kept.siori")
            app.fill_file_dialog(target)
            app.wait_status(0, SAVED)
            self.assertEqual(app.close(), 0)
            with open(target, "rb") as f:
                saved = records(lines, f.read())
            self.assertEqual(len(saved), 1)
            self.assertEqual(saved[0][2], 0)
            self.assertIsNone(siori_of(app), "the automatic save wrote although it is off")

    def test_saving_an_empty_list_deletes_the_chosen_file_without_a_message(self):
        lines = novel_lines(10)
        app = launch(lines, extra={"old.siori": "3,0,0\r\n"})
        with app:
            loaded(app)
            save = open_file_dialog(app, ID_BOOKMARK_SAVE, SAVE_TITLE, "novel.txt.siori")
            self.fill_and_confirm(app, save, os.path.join(app.files_dir, "old.siori"))
            self.assertTrue(poll(lambda: True if siori_of(app, "old.siori") is None else None, 5),
                            "the chosen file is still there")
            self.assertEqual(app.status(0), "")
            self.assertEqual(app.close(), 0)

    def test_a_save_that_cannot_be_written_says_so_and_keeps_the_list(self):
        lines = novel_lines(10)
        app = launch(lines, siori="3,0,0\r\n6,0,0\r\n")
        # The new file is written beside its name first; a directory there makes the write fail.
        os.makedirs(os.path.join(app.files_dir, "mine.siori.tmp"))
        with app:
            loaded(app)
            open_file_dialog(app, ID_BOOKMARK_SAVE, SAVE_TITLE, "novel.txt.siori")
            app.fill_file_dialog(os.path.join(app.files_dir, "mine.siori"))
            box = app.find_dialog(title="Sendara", timeout=10)
            text = dialog_text(app, box)
            self.assertIn("栞を保存できませんでした。", text)
            self.assertIn(to_windows_path(os.path.join(app.files_dir, "mine.siori")), text)
            app.click_button(box.hwnd, IDOK)
            app.wait_no_dialog()
            # The list opens once the save was handled whole, and is the only window shown.
            listing = ListDialog(app)
            self.assertEqual([d.title for d in app.dialogs() if d.visible == "1"], [LIST_TITLE])
            self.assertEqual(app.status(0), "")
            self.assertIsNone(siori_of(app, "mine.siori"))
            self.assertEqual([entry_parts(e)[1] for e in listing.entries()], [lines[2], lines[5]])
            listing.close_with("Escape")
            self.assertEqual(app.close(), 0)
            self.assertEqual(siori_of(app), b"3,0,0\r\n6,0,0\r\n")

    def test_choosing_the_open_text_is_refused_with_a_message(self):
        lines = novel_lines(10)
        app = launch(lines, siori="3,0,0\r\n")
        with app:
            loaded(app)
            # The starting name is the bookmark file's own; the text itself is typed over it.
            save = open_file_dialog(app, ID_BOOKMARK_SAVE, SAVE_TITLE, "novel.txt.siori")
            self.fill_and_confirm(app, save, os.path.join(app.files_dir, "novel.txt"), closes=False)
            refusal = poll(lambda: next((d for d in app.dialogs() if d.visible == "1"
                                         and d.title == "Sendara"), None), 15)
            self.assertIsNotNone(refusal, "choosing the open text showed no message")
            texts = [c.text for c in app.children(int(refusal.hwnd)) if c.cls == "Static"]
            self.assertTrue(any(REFUSED in t for t in texts), texts)
            app.screenshot(suffix="refusal")
            app.click_button(int(refusal.hwnd), IDOK)
            app.wait_no_dialog()
            self.assertNotEqual(app.status(0), SAVED)
            with open(os.path.join(app.files_dir, "novel.txt"), "rb") as f:
                self.assertEqual(f.read(), text_of(lines).encode("cp932"))
            self.assertEqual(app.close(), 0)

    def fill_and_confirm(self, app, save, path, closes=True):
        """Names an existing file in the save dialog and answers the replace question with Yes;
        with `closes`, waits until no dialog is left."""
        app.worker.driver("fill-file-dialog", save.hwnd, to_windows_path(path))
        def question():
            for d in app.dialogs():
                if d.visible == "1" and int(d.hwnd) != save.hwnd:
                    return d
            return None
        ask = poll(question, 15)
        self.assertIsNotNone(ask, "no question before replacing an existing file")
        app.click_button(int(ask.hwnd), IDYES)
        if closes:
            app.wait_no_dialog()


def dialog_text(app, box):
    return "\n".join(c.text for c in app.children(box.hwnd))


class NothingLostTests(unittest.TestCase):
    """A save that cannot write says so, and bookmarks the reader made are asked about at exit
    when the automatic save is off."""

    def test_saving_into_a_read_only_folder_names_the_file_and_the_reason(self):
        lines = novel_lines(20)
        app = launch(lines, ini="[etc]\nSaveBookMark=0\n", siori="3,0,0\r\n")
        folder = app.files_dir
        if subprocess.run(["mount", "--bind", folder, folder], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            app.cleanup()
            self.skipTest("a read-only folder cannot be mounted here (mounting needs root)")
        try:
            subprocess.run(["mount", "-o", "remount,bind,ro", folder, folder], check=True)
            with app:
                loaded(app)
                keys(app, "ctrl+Insert")
                open_file_dialog(app, ID_BOOKMARK_SAVE, SAVE_TITLE, "novel.txt.siori")
                app.fill_file_dialog(os.path.join(folder, "kept.siori"))
                box = app.find_dialog(title="Sendara", timeout=10)
                text = dialog_text(app, box)
                self.assertIn("栞を保存できませんでした。", text)
                self.assertIn(to_windows_path(os.path.join(folder, "kept.siori")), text)
                self.assertIn("書き込みが許可されていません", text)
                app.screenshot(app.artifact_path("read-only-save", "png"))
                app.click_button(box.hwnd, IDOK)
                app.wait_no_dialog()
                self.assertNotEqual(app.status(0), SAVED)
                # Leaving without the automatic save asks about the bookmark still unsaved;
                # いいえ leaves the old file as it was.
                app.post(WM_CLOSE)
                box = app.find_dialog(title="Sendara", timeout=10)
                self.assertIn("栞を保存しますか？", dialog_text(app, box))
                app.click_button(box.hwnd, IDNO)
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(siori_of(app), b"3,0,0\r\n")
                self.assertFalse(os.path.exists(os.path.join(folder, "kept.siori")))
        finally:
            subprocess.run(["umount", "-l", folder], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def test_a_bookmark_added_without_the_automatic_save_is_asked_about_at_exit(self):
        lines = novel_lines(20)
        app = launch(lines, ini="[etc]\nSaveBookMark=0\nSaveLastBookMark=1\n")
        with app:
            loaded(app)
            to_column(app, 4)
            keys(app, "ctrl+Insert")
            app.post(WM_CLOSE)
            box = app.find_dialog(title="Sendara", timeout=10)
            self.assertIn("栞を保存しますか？", dialog_text(app, box))
            app.screenshot(app.artifact_path("ask-save", "png"))
            # キャンセル stays with the document; はい at the next close saves and ends.
            app.click_button(box.hwnd, IDCANCEL)
            app.wait_no_dialog()
            self.assertTrue(app.running())
            app.post(WM_CLOSE)
            box = app.find_dialog(title="Sendara", timeout=10)
            app.click_button(box.hwnd, IDYES)
            self.assertEqual(app.wait_exit(), 0)
            saved = records(lines, siori_of(app))
            self.assertEqual([kind for _, _, kind in saved], [0], "the last-read record was saved")


class ReloadTests(unittest.TestCase):
    def test_f5_returns_to_the_same_top_column_without_the_last_read_setting(self):
        lines = novel_lines(200)
        app = launch(lines, ini="[etc]\nSaveBookMark=0\nSaveLastBookMark=0\n")
        with app:
            loaded(app)
            to_column(app, 37)
            keys(app, "F5")
            app.wait_loaded(loads=2)
            app.wait_status(1, "37行")
            # The reload's record is used up: it does not stay in the list.
            listing = ListDialog(app)
            self.assertEqual(listing.entries(), [])
            listing.close_with("Escape")
            self.assertEqual(app.close(), 0)


class AutomaticSaveTests(unittest.TestCase):
    def test_at_the_start_of_the_document_a_last_read_record_is_neither_added_nor_changed(self):
        # The record's line does not exist, so it is never restored and stays in the list.
        lines = novel_lines(3)
        for keys_before_close in ([], ["ctrl+Home"]):  # top column 0, then -1
            app = launch(lines, ini="[etc]\nSaveBookMark=1\nSaveLastBookMark=1\n",
                         siori="5,0,1\r\n2,0,0\r\n")
            with app:
                app.wait_title(to_windows_path(os.path.join(app.files_dir, "novel.txt")))
                app.wait_loaded()
                if keys_before_close:
                    keys(app, *keys_before_close)
                    app.wait_status(1, "0行")
                else:
                    self.assertEqual(app.status(1), "1行")
                self.assertEqual(app.close(), 0)
                self.assertEqual(siori_of(app), b"5,0,1\r\n2,0,0\r\n", keys_before_close)

    def test_past_the_start_the_last_read_record_is_the_top_columns_first_character(self):
        lines = novel_lines(30)
        app = launch(lines, ini="[etc]\nSaveBookMark=1\nSaveLastBookMark=1\n",
                     siori="5,0,1\r\n2,0,0\r\n")
        with app:
            loaded_at = app.wait_status(1, lambda t: t.endswith("行") and t != "1行")  # restored
            app.wait_loaded()
            to_column(app, int(loaded_at[:-1]) + 3)
            listing = ListDialog(app)
            self.assertEqual(len(listing.entries()), 1, "the restore's record was listed or kept")
            listing.close_with("Escape")
            # A user bookmark at the same place: Ctrl+Insert marks the top column's first
            # character too, so the two records must share their key.
            keys(app, "ctrl+Insert")
            self.assertEqual(app.close(), 0)
            saved = records(lines, siori_of(app))
            self.assertEqual(len(saved), 3, saved)
            line, offset, kind = saved[0]
            self.assertEqual(kind, 1)
            self.assertEqual(saved[1:], [(2, 0, 0), (line, offset, 0)])


class HostileFileTests(unittest.TestCase):
    def test_hostile_bookmark_files_list_what_is_valid_and_stay_responsive(self):
        lines = novel_lines(30)
        rows = []
        keys = set()
        valid = [(2, 0), (5, 3), (30, 0)]
        for line, offset in valid:
            rows.append(b"%d,%d,0" % (line, offset))
            keys.add((line, offset))
        # 100,000 records beyond the document, huge and negative numbers among them.
        for i in range(100000):
            line = 1000 + i * 7919
            rows.append(b"%d,%d,0" % (line, i % 3))
            keys.add((line, i % 3))
        for text, key in ((b"99999999999,5,0", (2147483647, 5)), (b"-99999999999,-1,0", (-2147483648, -1)),
                          (b"-5,-3,0", (-5, -3)), (b"0,0,0", (0, 0)), (b"2,999999,0", (2, 999999))):
            rows.append(text)
            keys.add(key)
        # A 50 MB line of digits saturates; a file with any byte outside the records' own is not
        # read at all (test_safety.py).
        rows.append(b"9" * (50 * 1024 * 1024))
        keys.add((2147483647, -1))
        data = b"\r\n".join(rows) + b"\r\n"

        app = launch(lines, siori=data)
        with app:
            app.wait_title(to_windows_path(os.path.join(app.files_dir, "novel.txt")))
            app.wait_status(0, "", timeout=60)
            started = time.monotonic()
            listing = ListDialog(app)
            shown = time.monotonic() - started
            # In key order: the negative and zero lines first, then the document's, then the rest.
            _, first, count = app.list_box(listing.box, most=12)
            self.assertEqual(count, len(keys))
            self.assertEqual(first[:3] + first[4:5] + first[7:], ["----"] * 9)
            self.assertEqual([entry_parts(e)[1] for e in first[3:4] + first[5:7]],
                             [lines[1], lines[4].encode("cp932")[3:].decode("cp932"), lines[29]])
            # Still answering: the selection follows End and Home, and Esc closes the dialog.
            listing.press("End", count - 1)
            listing.press("Home", 0)
            listing.close_with("Escape")
            print("hostile list of %d entries shown in %.2f s" % (count, shown))
            self.assertEqual(app.close(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()
