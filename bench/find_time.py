#!/usr/bin/env python3
"""First-search benchmark of the real Sendara.exe under Wine, measured from outside.

    python3 bench/find_time.py [--runs N]

Opens 大岡政談 ten times (21 MB, put together from the corpus at run time), waits for the whole
load, opens the search dialog with the pattern taken from a seeded history, and times from the
Enter key to
  status    status part 1 showing the hit's column (the scroll to the hit; "-" when the first
            hit stands in the first page, so that the column does not change)
  selection the selection colour painted in the view (the answer the reader sees)
for a rare and a frequent pattern, next to the target (selection shown within 0.3 s of Enter);
and for two patterns the text lacks (the first character rare, or the first two frequent), in
大岡政談 48 times (100 MB) too, from Enter to status part 0
saying "文字列が見つかりません。", next to the target (60 ms at 100 MB) and one memchr pass over the
same bytes.
The time includes starting xdotool for the key and the polling (a screenshot per look, about
25 ms), so it is an upper bound. Prints figures; passes or fails nothing.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from open_time import OOKA, memchr_time, capture, missing_inputs, ms, view_area  # noqa: E402

TITLE = "文字列の検索"
SELECT = (0, 0, 0x88)  # the default selection colour 0x880000 (COLORREF) in RGB
PATTERNS = (("rare ござる", "ござる"), ("frequent に", "に"))
# Absent: one whose first character is rare, and one whose first two stand together on most lines
# (with the notes on, as the program starts, every such place is compared, across the notes too).
ABSENT = ("鰐鮫のxyz", "にはxyz")
NOT_FOUND = "文字列が見つかりません。"


def selection_shown(shot, rect):
    width, height, pixels = shot
    left, top, right, bottom = rect
    for y in range(max(0, top), min(height, bottom), 2):
        row = pixels[3 * (y * width + max(0, left)):3 * (y * width + min(width, right))]
        for i in range(0, len(row) - 2, 3):
            if abs(row[i] - SELECT[0]) < 24 and abs(row[i + 1] - SELECT[1]) < 24 and \
                    abs(row[i + 2] - SELECT[2]) < 24:
                return True
    return False


def search_app(worker, path, pattern):
    """Sendara opening `path`, with `pattern` first in its search history (not started yet)."""
    app = harness.Sendara(worker=worker, name="find-bench", ini="[file]\nFindHist0=%s\n" % pattern)
    app.tail = '"%s"' % harness.to_windows_path(path)
    return app


def open_search(app):
    """Starts `app` and waits until its text is wholly loaded (as the program itself tells) and
    its search dialog is open."""
    app.start()
    app.wait_window(30)
    app.wait_loaded(timeout=300)
    app.key("ctrl+f")
    app.find_dialog(TITLE, timeout=10)


def measure_absent(worker, path, pattern):
    """Enter -> the not-found text in status part 0, in s."""
    app = search_app(worker, path, pattern)
    try:
        open_search(app)
        start = time.monotonic()
        worker.run(["xdotool", "key", "Return"])
        answered = None
        while time.monotonic() - start < 30 and answered is None:
            if app.status(0) == NOT_FOUND:
                answered = time.monotonic()
        app.close(timeout=60)
        return answered - start if answered else None
    finally:
        app.kill()
        app.cleanup()


def measure(worker, path, pattern):
    app = search_app(worker, path, pattern)
    try:
        open_search(app)
        area = view_area(app)
        before = app.status(1)
        start = time.monotonic()
        worker.run(["xdotool", "key", "Return"])  # to the dialog, which has the focus
        status_at = shown_at = None
        while time.monotonic() - start < 10 and shown_at is None:
            if status_at is None and app.status(1) != before:
                status_at = time.monotonic()
            shot = capture(worker, app.xid)
            if shot and selection_shown(shot, area):
                shown_at = time.monotonic()
        app.close(timeout=30)
        return status_at - start if status_at else None, shown_at - start if shown_at else None
    finally:
        app.kill()
        app.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="runs per pattern (median shown)")
    args = parser.parse_args()
    missing = missing_inputs("find_time")
    if missing is not None:
        return missing
    work = tempfile.mkdtemp(prefix="find-time-", dir=os.path.join(ROOT, "build"))
    try:
        path = os.path.join(work, "ooka10.txt")
        with open(os.path.join(harness.CORPUS_DIR, OOKA), "rb") as f:
            data = f.read() * 10
        with open(path, "wb") as f:
            f.write(data)
        worker = harness.Worker.create("find-time-%d" % os.getpid())
        try:
            print("Sendara.exe under Wine (%s); 大岡政談 x10, %.1f MB; %d run(s) per pattern, medians"
                  % (harness.OUT_DIR, len(data) / 1e6, args.runs))
            print("%-14s %12s %14s" % ("pattern", "Enter>status", "Enter>selected"))
            for label, pattern in PATTERNS:
                runs = [measure(worker, path, pattern) for _ in range(args.runs)]
                status = [r[0] for r in runs if r[0] is not None]
                shown = [r[1] for r in runs if r[1] is not None]
                print("%-14s %12s %14s  [target: selected <= 300 ms]  (worst %s)" % (
                    label, ms(statistics.median(status) if status else None),
                    ms(statistics.median(shown) if shown else None), ms(max(shown) if shown else None)))
            big = os.path.join(work, "ooka48.txt")
            with open(big, "wb") as f:
                f.write(data[:len(data) // 10] * 48)
            for label, file, size in (("21 MB", path, len(data)), ("100 MB", big, len(data) // 10 * 48)):
                with open(file, "rb") as f:
                    memchr = memchr_time(f.read())
                for pattern in ABSENT:
                    answers = [measure_absent(worker, file, pattern) for _ in range(args.runs)]
                    answers = [a for a in answers if a is not None]
                    answer = statistics.median(answers) if answers else None
                    print("absent %-9s %-6s Enter>not found %s  (%s x memchr %.1f ms over the same %.0f MB)%s" % (
                        pattern, label, ms(answer), "%.0f" % (answer / memchr) if answer else "-",
                        memchr * 1000, size / 1e6, "  [target at 100 MB: <= 60 ms]" if label == "100 MB" else ""))
        finally:
            worker.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
