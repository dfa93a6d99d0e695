#!/usr/bin/env python3
"""Copy-time benchmark of the real Sendara.exe under Wine, measured from outside.

    python3 bench/copy_time.py [--runs N]

Opens 大岡政談 (2.1 MB), ten copies of it (21 MB) and 48 (100 MB), waits until the program says the
file has loaded, then presses Ctrl+A and Ctrl+C and times from the Ctrl+C key to the clipboard
having changed (the copy placed its formats) and to its CF_TEXT read back by another Wine process
(which makes the program render it; the size of its block is checked against the text), with
the program's resident memory sampled meanwhile: the most it grew above its size before the key.
Beside them, one memchr pass over the file's bytes in the same run. Prints the medians next to
the targets (100 MB: changed within 0.3 s, at most +200 MB); passes or fails nothing.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from open_time import linux_pid, memchr_time, proc_status_bytes  # noqa: E402

OOKA = "aozora/ooka_seidan_50685_ruby_67979.txt"


def plain_size(data):
    """Bytes of the copy with the notes on, as the program starts: the text without 《…》 and ｜
    and without its notes (a gaiji as its character or 〓), lines joined by CR LF."""
    text = data.decode("cp932")
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    copied = harness.as_copied("\r\n".join(harness.without_ruby(line) for line in lines), False)
    return len(copied.encode("cp932", "replace"))


def keys(app, *names):
    app.worker.run(["xdotool", "windowfocus", "--sync", str(app.xid), "key"] + list(names))


def rss(pid):
    return proc_status_bytes(pid, "VmRSS") or 0


def measure(worker, path, runs):
    """Per run: (s to the change, s to the text read, bytes the resident memory grew at most)."""
    app = harness.Sendara(worker=worker, name="bench-copy")
    app.tail = '"%s"' % harness.to_windows_path(path)
    results = []
    sizes = set()
    try:
        app.start()
        app.wait_window(timeout=30)
        app.wait_loaded(timeout=300)
        pid = linux_pid(harness.to_windows_path(app.exe_dir))
        for _ in range(runs):
            keys(app, "ctrl+a")
            time.sleep(0.3)  # the select-all repaint is not part of the copy
            before = app.clipboard_sequence()
            base = rss(pid)
            peak = [base]
            done = threading.Event()

            def sample():
                while not done.is_set():
                    peak[0] = max(peak[0], rss(pid))
                    time.sleep(0.005)
            sampler = threading.Thread(target=sample, daemon=True)
            sampler.start()
            pressed = time.monotonic()
            keys(app, "ctrl+c")
            # The driver times from its own start, which follows the key.
            started = time.monotonic() - pressed
            read, size, changed = app.wait_clipboard_times(before, timeout=120)
            done.set()
            sampler.join()
            sizes.add(size)
            results.append((started + changed / 1000, started + read / 1000, peak[0] - base))
        app.close(timeout=120)
    finally:
        app.kill()
        app.cleanup()
    return results, sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    if not os.path.isdir(harness.CORPUS_DIR):
        print("copy_time: the shared corpus (%s) is absent; nothing measured" % harness.CORPUS_DIR)
        return 0
    if not os.path.exists(os.path.join(harness.OUT_DIR, "Sendara.exe")):
        print("copy_time: %s has no Sendara.exe: build first (scripts/build.sh win32)" % harness.OUT_DIR)
        return 1
    ooka = open(os.path.join(harness.CORPUS_DIR, OOKA), "rb").read()
    work = tempfile.mkdtemp(prefix="copy-time-", dir=os.path.join(ROOT, "build"))
    worker = harness.Worker.create("copy-time-%d" % os.getpid())
    try:
        print("Sendara.exe under Wine (%s): Ctrl+C after Ctrl+A until the clipboard changed and until "
              "another process read its CF_TEXT; %d runs, medians" % (harness.OUT_DIR, args.runs))
        for label, data in (("2.1 MB ooka seidan", ooka), ("21 MB ooka seidan x10", ooka * 10),
                            ("100 MB ooka seidan x48", ooka * 48)):
            path = os.path.join(work, "%d.txt" % len(data))
            with open(path, "wb") as f:
                f.write(data)
            memchr = memchr_time(data)
            results, sizes = measure(worker, path, args.runs)
            expected = plain_size(data) + 1
            changed = statistics.median(r[0] for r in results)
            read = statistics.median(r[1] for r in results)
            grown = max(r[2] for r in results)  # the first copy grows the heap, later ones reuse it
            print("%-22s %6.2f MB file, %6.2f MB copied: changed %5.0f ms, read %6.0f ms (%5.0f x memchr "
                  "%.1f ms), memory +%.0f MB%s" % (
                      label, len(data) / 1e6, (expected - 1) / 1e6, changed * 1000, read * 1000,
                      read / memchr, memchr * 1000, grown / 1e6,
                      "" if sizes == {expected} else "  (blocks of %s bytes; the text without ruby and notes: %d)" % (
                          sorted(sizes), expected)),
                  flush=True)
            del data
        print("targets: 100 MB changed within 300 ms and at most +200 MB; the 21 MB text read within 500 ms")
    finally:
        worker.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
