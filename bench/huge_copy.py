#!/usr/bin/env python3
"""Copy of a huge text by the real Sendara.exe under Wine, checked exactly from outside.

    python3 bench/huge_copy.py [--mb N]

Makes a text of N MB (default 400) in /tmp from a block of lines with ruby, markers, a gaiji
note, a repeat mark, half-width letters and digits, opens it, waits for the program's own
load-done answer, then presses Ctrl+A and Ctrl+C. A 32-bit program (the test driver, not
large-address-aware) then asks for CF_UNICODETEXT and for CF_TEXT, which the program makes on
request; each must be the whole text, exact: its length and CRC-32 beside those of the text as the
copy gives it (ruby and notes out, the gaiji as its character in UTF-16 and as 〓 in code page
932), or the program must have said that it could not make it (status part 0). Prints the times to
each format, the program's peak working set and how much the copy added to it. The text is
deleted afterwards. Exits 1 when a format is partial, wrong or missing without a word; an opt-in
check, too heavy for the test command.
"""

import argparse
import os
import sys
import tempfile
import time
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from open_time import MB, linux_pid, vm_hwm  # noqa: E402

GAIJI = "※［＃「木＋靈」、第3水準1-86-29］"


def block_lines():
    """About 100 KB of lines that exercise the copy's conversions."""
    lines = []
    for i in range(700):
        lines.append("第%d段、吾輩は｜猫《ねこ》である。名前はまだ無い。どこで生れたか頓《とん》と見当が"
                     "つかぬ。ABC xyz 0123 ｶﾀｶﾅ。" % i)
        if i % 7 == 0:
            lines.append("　%sの木の下で、ゆら／＼と揺れる影［＃「影」に傍点］を見た。" % GAIJI)
        if i % 50 == 0:
            lines.append("")
    return lines


def make_text(path, megabytes):
    """The block repeated up to `megabytes` MB; returns (file size, copies, the block's lines)."""
    lines = block_lines()
    block = ("\r\n".join(lines) + "\r\n").encode("cp932")
    copies = max(1, megabytes * MB // len(block))
    with open(path, "wb") as f:
        for _ in range(copies):
            f.write(block)
    return len(block) * copies, copies, lines


def expected(lines, copies, unicode):
    """(bytes, CRC-32) of the whole copy: the block's copy repeated, as the clipboard gets it."""
    plain = "\r\n".join(harness.without_ruby(line) for line in lines) + "\r\n"
    data = harness.as_copied(plain, unicode).encode("utf-16-le" if unicode else "cp932")
    crc = 0
    for _ in range(copies):
        crc = zlib.crc32(data, crc)
    return len(data) * copies, crc


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mb", type=int, default=400)
    args = parser.parse_args()
    if not os.path.exists(os.path.join(harness.OUT_DIR, "Sendara.exe")):
        print("huge_copy: %s has no Sendara.exe: build first (scripts/build.sh win32)" % harness.OUT_DIR)
        return 1
    handle, path = tempfile.mkstemp(prefix="sendara-huge-copy-", suffix=".txt", dir="/tmp")
    os.close(handle)
    worker = harness.Worker.create("huge-copy-%d" % os.getpid())
    failed = False
    try:
        size, copies, lines = make_text(path, args.mb)
        print("Sendara.exe under Wine (%s): %.0f MB text (%d copies of a %d-line block), Ctrl+A, "
              "Ctrl+C, then a 32-bit program asks for each format" % (
                  harness.OUT_DIR, size / 1e6, copies, len(lines)), flush=True)
        app = harness.Sendara(worker=worker, name="bench-huge-copy")
        app.tail = '"%s"' % harness.to_windows_path(path)
        try:
            app.start()
            app.wait_window(timeout=60)
            started = time.monotonic()
            status = app.wait_loaded(timeout=900)
            print("loaded in %.1f s, status %r" % (time.monotonic() - started, status), flush=True)
            pid = linux_pid(harness.to_windows_path(app.exe_dir))
            loaded_peak = vm_hwm(pid)
            app.key("ctrl+a")
            before = app.clipboard_sequence()
            app.key("ctrl+c")
            if not harness.poll(lambda: True if app.clipboard_sequence() != before else None, 60):
                print("the clipboard never changed")
                return 1
            for label, unicode in (("CF_UNICODETEXT", True), ("CF_TEXT", False)):
                want_bytes, want_crc = expected(lines, copies, unicode)
                try:
                    got_bytes, block, got_crc, ms = app.clipboard_digest(unicode, timeout=600)
                except harness.DriverError as e:
                    said = app.status(0)
                    print("%-15s none: %s; status part 0 %r" % (label, e, said))
                    failed = failed or not said
                    continue
                exact = got_bytes == want_bytes and got_crc == want_crc
                failed = failed or not exact
                print("%-15s %s: %d bytes in a block of %d (want %d), CRC %08x (want %08x), %.1f s"
                      % (label, "exact" if exact else "DIFFERS", got_bytes, block, want_bytes,
                         got_crc, want_crc, ms / 1000), flush=True)
            peak = vm_hwm(pid)
            print("peak working set %.0f MB after loading, %.0f MB after the copies (+%.0f MB); "
                  "status part 0 %r" % (loaded_peak / 1e6, peak / 1e6, (peak - loaded_peak) / 1e6,
                                        app.status(0)))
            app.close(timeout=300)
        finally:
            app.kill()
            app.cleanup()
    finally:
        worker.stop()
        os.remove(path)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
