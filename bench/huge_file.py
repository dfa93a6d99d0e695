#!/usr/bin/env python3
"""The real Sendara.exe loading a 1 GB text under Wine, measured from outside.

    python3 bench/huge_file.py [--mb N]

Makes a text of N MB (default 1000) in /tmp from copies of 大岡政談, starts the program with it and
prints the time from the window to fully loaded (the program's load-state answer) as a ratio to
the machine's limits measured in the same run: one memchr pass over the same bytes, and the load
floor (build/win32/out/load_floor.exe: the core's own load of the file under Wine, counting on as
many threads as the program); whether the load ended whole (status part 0 empty) or with a
message (memory ran out: the message says how many lines arrived), or the file was refused before
any load (too large for the address space, as a 2,000 MB text is: status part 0 says so); the peak working set beside
the target (1.3 x the file's size + 16 bytes a line, beyond an idle start), and the lines of the
file. Targets: 400 MB loaded within 0.6 s of the window, 1 GB within 2 s. The text is deleted
afterwards. Prints figures; passes or fails nothing.
"""

import argparse
import os
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from open_time import FLOOR_ROWS, MB, OOKA, measure_floor, memchr_time, linux_pid, measure_idle, missing_inputs, vm_hwm, wait_visible_window  # noqa: E402


def make_text(path, megabytes):
    """Copies of the novel up to `megabytes` MB, cut after a line end; returns (size, lines)."""
    with open(os.path.join(harness.CORPUS_DIR, OOKA), "rb") as f:
        novel = f.read()
    if not novel.endswith(b"\r\n"):
        novel += b"\r\n"
    wanted = megabytes * MB
    size = lines = 0
    with open(path, "wb") as f:
        while size + len(novel) <= wanted:
            f.write(novel)
            size += len(novel)
            lines += novel.count(b"\n")
    return size, lines + 1  # the empty text after the last line end is a line too


def measure(worker, path, timeout):
    app = harness.Sendara(worker=worker, name="bench-huge")
    app.tail = '"%s"' % harness.to_windows_path(path)
    try:
        app.start()
        window = wait_visible_window(app, timeout=60)
        pid = linux_pid(harness.to_windows_path(app.exe_dir))
        ended, status, refused = None, None, None
        while time.monotonic() < window + timeout:
            # The program's own answer that its load has ended (WM_LOAD_STATE).
            loading, done = app.load_state()
            if not loading and done >= 1:
                ended = time.monotonic()
                status = app.status(0)
                break
            # No load runs nor ended, and the status bar says why: the file was refused (too
            # large for the address space) before any load began.
            if not loading and done == 0 and time.monotonic() > window + 2:
                refused = app.status(0) or None
                if refused:
                    break
            time.sleep(0.01)
        peak = vm_hwm(pid)
        app.close(timeout=120)
        return (ended - window if ended else None), status or refused, peak
    finally:
        app.kill()
        app.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=int, default=1000, help="size of the text in MB")
    parser.add_argument("--timeout", type=int, default=900, help="seconds to wait for the load")
    args = parser.parse_args()
    missing = missing_inputs("huge_file")
    if missing is not None:
        return missing

    work = tempfile.mkdtemp(prefix="sendara-huge-", dir="/tmp")
    path = os.path.join(work, "huge.txt")
    try:
        size, lines = make_text(path, args.mb)
        # The machine's limit in the same run: one memchr pass over the same bytes in memory.
        with open(path, "rb") as f:
            data = f.read()
        memchr = memchr_time(data, runs=3)
        del data
        worker = harness.Worker.create("huge-file-%d" % os.getpid())
        try:
            idle = measure_idle(worker) or 0
            loaded, status, peak = measure(worker, path, args.timeout)
            floor = measure_floor(worker, path, FLOOR_ROWS)
        finally:
            worker.stop()
    finally:
        if os.path.exists(path):
            os.remove(path)
        os.rmdir(work)

    target = 1.3 * size + 16 * lines
    print("Sendara.exe under Wine (%s)" % harness.OUT_DIR)
    print("text: %.1f MB, %d lines (copies of %s)" % (size / MB, lines, OOKA))
    print("window -> fully loaded: %s; memchr over the same bytes %.0f ms%s; load floor %s%s" % (
        "%.2f s" % loaded if loaded is not None else "not within %d s" % args.timeout, memchr * 1000,
        ", loaded in %.0f x memchr" % (loaded / memchr) if loaded else "",
        "%.2f s" % floor if floor else "not measured",
        ", loaded in %.2f x the floor" % (loaded / floor) if loaded and floor else ""))
    print("status at the end: %s" % (repr(status) if status else "empty (the whole file loaded)"))
    if peak:
        print("peak working set: %.1f MB; beyond an idle start (%.1f MB): %.1f MB; target %.1f MB "
              "(1.3 x size + 16 B a line): %s" % (
                  peak / MB, idle / MB, (peak - idle) / MB, target / MB,
                  "within" if peak - idle <= target else "%.2f x the target" % ((peak - idle) / target)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
