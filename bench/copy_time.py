#!/usr/bin/env python3
"""Copy-time benchmark of the real Sendara.exe under Wine, measured from outside.

    python3 bench/copy_time.py [--runs N]

Opens 大岡政談 (2.1 MB) and ten copies of it (21 MB), waits until the file has loaded, then
presses Ctrl+A and Ctrl+C and times from the Ctrl+C key to the clipboard holding the new text,
read back by another Wine process (the size of its block is checked against the text). Prints
the median and the worst of the runs next to the target (the whole 21 MB copy within 0.5 s);
passes or fails nothing.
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
import harness  # noqa: E402

OOKA = "aozora/ooka_seidan_50685_ruby_67979.txt"


def plain_size(data):
    """Bytes of the copy: the text without 《…》 and ｜, lines joined by CR LF."""
    text = data.decode("cp932")
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    size = sum(len(harness.without_ruby(line).encode("cp932")) for line in lines)
    return size + 2 * (len(lines) - 1)


def keys(app, *names):
    app.worker.run(["xdotool", "windowfocus", "--sync", str(app.xid), "key"] + list(names))


def measure(worker, path, runs):
    app = harness.Sendara(worker=worker, name="bench-copy")
    app.tail = '"%s"' % harness.to_windows_path(path)
    times = []
    sizes = set()
    try:
        app.start()
        app.wait_window(timeout=30)
        app.wait_loaded(timeout=300)
        for _ in range(runs):
            keys(app, "ctrl+a")
            time.sleep(0.3)  # the select-all repaint is not part of the copy
            before = app.clipboard_sequence()
            pressed = time.monotonic()
            keys(app, "ctrl+c")
            sizes.add(app.wait_clipboard_change(before, timeout=60))
            times.append(time.monotonic() - pressed)
        app.close(timeout=60)
    finally:
        app.kill()
        app.cleanup()
    return times, sizes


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
        print("Sendara.exe under Wine (%s): Ctrl+C after Ctrl+A until another process reads the "
              "new text; %d runs" % (harness.OUT_DIR, args.runs))
        for label, data in (("2.1 MB ooka seidan", ooka), ("21 MB ooka seidan x10", ooka * 10)):
            path = os.path.join(work, "%d.txt" % len(data))
            with open(path, "wb") as f:
                f.write(data)
            times, sizes = measure(worker, path, args.runs)
            expected = plain_size(data) + 1
            print("%-22s %6.2f MB file, %6.2f MB copied: median %5.0f ms, worst %5.0f ms%s" % (
                label, len(data) / 1e6, (expected - 1) / 1e6, statistics.median(times) * 1000,
                max(times) * 1000,
                "" if sizes == {expected} else "  (block sizes %s, expected %d)" % (sorted(sizes), expected)))
        print("target: the 21 MB copy within 500 ms")
    finally:
        worker.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
