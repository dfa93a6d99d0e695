#!/usr/bin/env python3
"""Open-time benchmark of the real Sendara.exe under Wine, measured from outside.

    python3 bench/open_time.py [--runs N] [--only TEXT] [--notes on|off]

For the 749 KB and 2.1 MB corpus texts, for 5, 21 and 100 MB concatenations of them and for files
of a million lines (1,000,000 empty, 1,000,000 short (あいう), 5,000,000 empty) it starts the
program with the file and prints:
  launch -> window       from starting the process to its frame window being visible
  launch -> first text   until dark glyph pixels appear in the view
  launch -> loaded       until the program answers that its load has ended (WM_LOAD_STATE, asked
                         through the driver)
  peak working set       VmHWM of the program's process, above an idle start's, beside its target
  floor                  the core's own load of the same file as a Win32 program under Wine, without
                         messages (build/win32/out/load_floor.exe: read, split, convert, carve,
                         append and count, with the notes read or not as the program), in the
                         same run
  scroll answer          the worst (and median) delay from a Left key pressed while the file
                         loads to status part 1 ("%d行") changing, over a separate run
next to the targets (first text 0.15 s after the window; 5 MB loaded within 1 s of the window;
fully loaded from launch: 21 MB within 0.5 s, 100 MB within 2 s and 2 x its floor, 1,000,000
short lines within 2 s, 5,000,000 empty lines within 6 s; peak working set above the idle start
at most 1.3 x the file size + 16 bytes a line; every scroll key answered within 100 ms). --only
measures the files whose label holds TEXT. --notes off starts the program with 注記を反映 off
([text] AozoraNotes=0) and counts the floor so; on, the default, is the program's own default.
The 2.1 MB and 21 MB texts are opened from .zip archives
too (deflated, as the library hands them out), whose first text must come within 10 ms of the same
.txt's; the loaded-time targets and the floor are the plain texts'. The inputs are made under the system's temporary
folder and deleted after. Prints figures; passes or fails nothing.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

LOADING = "ファイルを読み込んでいます。"
MB = 1024 * 1024
WAGAHAI = "aozora/wagahai_wa_neko_789_ruby_5639.txt"
OOKA = "aozora/ooka_seidan_50685_ruby_67979.txt"
# The fully-loaded targets from launch, by a text in the file's label, in seconds.
LOADED_TARGETS = (("21 MB", 0.5), ("100 MB", 2.0), ("1,000,000 short", 2.0), ("5,000,000 empty", 6.0))
# The floor counts columns of this height: about the program's default window.
FLOOR_ROWS = 30


def now():
    return time.monotonic()


def capture(worker, xid):
    """The X window as (width, height, rgb bytes), straight from import as a PPM."""
    data = worker.run(["import", "-window", str(xid), "-depth", "8", "ppm:-"], check=False).stdout
    fields, pos = [], 0
    while len(fields) < 4 and pos < len(data):
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while end < len(data) and not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if len(fields) < 4 or fields[0] != b"P6":
        return None
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def dark_pixels(shot, rect):
    """Whether the rectangle (left, top, right, bottom) of the shot holds glyph-dark pixels."""
    width, height, pixels = shot
    left, top, right, bottom = rect
    for y in range(max(0, top), min(height, bottom), 2):
        row = pixels[3 * (y * width + max(0, left)):3 * (y * width + min(width, right))]
        for i in range(0, len(row) - 2, 3):
            if row[i] < 90 and row[i + 1] < 90 and row[i + 2] < 90:
                return True
    return False


def linux_pid(marker):
    """The Linux pid of the Wine process of Sendara.exe in `marker` (its unique exe dir): the one
    whose first argument, the program, is that exe; the launcher and the driver name it later."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                cmdline = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        program = cmdline.split("\0", 1)[0]
        if marker in program and program.endswith("Sendara.exe"):
            return int(name)
    return None


def proc_status_bytes(pid, field):
    """A size field of the process's /proc status ("VmHWM", "VmRSS") in bytes, or None."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) * 1024
    except (OSError, TypeError):
        pass
    return None


def vm_hwm(pid):
    return proc_status_bytes(pid, "VmHWM")


def wait_visible_window(app, timeout=20):
    deadline = now() + timeout
    while now() < deadline:
        out = app.worker.driver("find-window", app.pid)
        for line in out.splitlines():
            info = harness.WindowInfo(*line.split("\t", 5))
            if info.visible == "1" and info.xid != "0":
                app.hwnd, app.xid = int(info.hwnd), int(info.xid)
                return now()
        time.sleep(0.002)
    raise RuntimeError("no window within %s s" % timeout)


def view_area(app):
    """The view's client area inside the frame's X window, a little inset."""
    left, top, right, bottom = app.view_rect()
    return left + 2, top + 2, right - 20, bottom - 20


def notes_ini(notes):
    """Sendara.ini for the program's runs: none for the default (notes on), else notes off."""
    return None if notes else "[text]\nAozoraNotes=0\n"


def measure_open(worker, path, keys=False, notes=True):
    """One run of Sendara on `path`. Returns a dict of times (seconds from the window), the peak
    working set, and with keys=True the delays of Left keys pressed during the load."""
    app = harness.Sendara(worker=worker, name="bench", ini=notes_ini(notes))
    app.tail = '"%s"' % harness.to_windows_path(path)
    result = {}
    try:
        launched = now()
        app.start()
        window = wait_visible_window(app)
        result["window"] = window - launched
        area = view_area(app)
        pid = linux_pid(harness.to_windows_path(app.exe_dir))
        first_text = None
        loaded = None
        delays = []
        last_key = 0.0
        deadline = window + 600
        while now() < deadline and loaded is None:
            if first_text is None:
                shot = capture(worker, app.xid)
                if shot and dark_pixels(shot, area):
                    first_text = now()
            # The program's own answer: its load has ended (WM_LOAD_STATE).
            loading, ended = app.load_state()
            if not loading and ended >= 1:
                loaded = now()
            elif keys and first_text is not None and now() - last_key > 0.2:
                before = app.status(1)
                pressed = now()
                app.key("Left")
                while now() - pressed < 5 and app.status(1) == before:
                    pass
                delays.append(now() - pressed)
                last_key = now()
        if first_text is None:
            # The whole text may have come in before the first look: look once more.
            shot = capture(worker, app.xid)
            first_text = now() if shot and dark_pixels(shot, area) else None
        result["first_text"] = first_text - window if first_text else None
        result["loaded"] = loaded - window if loaded else None
        result["launch_text"] = first_text - launched if first_text else None
        result["launch_loaded"] = loaded - launched if loaded else None
        result["peak"] = vm_hwm(pid)
        result["delays"] = delays
        app.close(timeout=30)
    finally:
        app.kill()
        app.cleanup()
    return result


def measure_idle(worker, notes=True):
    """Peak working set of a start without a document: Wine's and the program's own baseline."""
    app = harness.Sendara(worker=worker, name="bench-idle", ini=notes_ini(notes))
    try:
        app.start()
        wait_visible_window(app)
        time.sleep(1.0)
        peak = vm_hwm(linux_pid(harness.to_windows_path(app.exe_dir)))
        app.close(timeout=30)
        return peak
    finally:
        app.kill()
        app.cleanup()


def measure_floor(worker, path, rows, notes=True):
    """The core's own load of the file under Wine (load_floor.exe), in ms; None when it failed."""
    exe = os.path.join(harness.OUT_DIR, "load_floor.exe")
    if not os.path.exists(exe):
        return None
    out = worker.run(["wine", exe, harness.to_windows_path(path), str(rows), "1" if notes else "0"],
                     timeout=300, check=False).stdout
    found = re.search(rb"floor (\d+) ms", out or b"")
    return int(found.group(1)) / 1000 if found else None


def memchr_time(data, runs=5):
    """One memchr pass over the bytes in memory (bytes.find of a byte that is absent from text),
    in s: the machine's limit of any pass over the text, median of `runs`."""
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        data.find(b"\0")
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def ratio(value, limit):
    return "%6.1fx" % (value / limit) if value and limit else "     - "


def ms(value):
    return "%7.0f ms" % (value * 1000) if value is not None else "      - "


def missing_inputs(name):
    """None when the corpus and Sendara.exe are there; else, having said why, the exit code."""
    if not os.path.isdir(harness.CORPUS_DIR):
        print("%s: the shared corpus (%s) is absent; nothing measured" % (name, harness.CORPUS_DIR))
        return 0
    if not os.path.exists(os.path.join(harness.OUT_DIR, "Sendara.exe")):
        print("%s: %s has no Sendara.exe: build first (scripts/build.sh win32)" % (name, harness.OUT_DIR))
        return 1
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="runs per file for the times (median shown)")
    parser.add_argument("--only", help="measure only the files whose label holds this text")
    parser.add_argument("--notes", choices=("on", "off"), default="on",
                        help="注記を反映 in the program and the floor (default on, as the program starts)")
    args = parser.parse_args()
    notes = args.notes == "on"

    missing = missing_inputs("open_time")
    if missing is not None:
        return missing

    work = tempfile.mkdtemp(prefix="open-time-")
    try:
        corpus = lambda name: open(os.path.join(harness.CORPUS_DIR, name), "rb").read()
        wagahai, ooka = corpus(WAGAHAI), corpus(OOKA)
        short = "あいう\r\n".encode("cp932")
        inputs = (("749 KB wagahai (neko)", lambda: wagahai), ("2.1 MB ooka seidan", lambda: ooka),
                  ("5 MB concatenation", lambda: ooka * 2 + wagahai + wagahai[:len(wagahai) // 3]),
                  ("21 MB ooka seidan x10", lambda: ooka * 10),
                  ("100 MB ooka seidan x48", lambda: ooka * 48),
                  ("1,000,000 empty lines", lambda: b"\n" * 1000000),
                  ("1,000,000 short lines", lambda: short * 1000000),
                  ("5,000,000 empty lines", lambda: b"\n" * 5000000))
        files = []
        for label, make in inputs:
            if args.only and args.only not in label:
                continue
            data = make()
            path = os.path.join(work, "%d.txt" % len(files))
            with open(path, "wb") as f:
                f.write(data)
            lines = data.count(b"\n") + 1
            memchr = memchr_time(data)
            files.append((label, path, len(data), lines, memchr))
            if "ooka" in label and "100 MB" not in label:
                archive = os.path.join(work, "%d.zip" % len(files))
                with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
                    z.writestr("text/text.txt", data)
                files.append((label + " .zip", archive, len(data), lines, memchr))
            del data

        worker = harness.Worker.create("open-time-%d" % os.getpid())
        try:
            idle = measure_idle(worker, notes) or 0
            print("Sendara.exe under Wine (%s); %d run(s) per file, medians; notes %s" % (
                harness.OUT_DIR, args.runs, args.notes))
            print("idle start without a document: peak working set %.1f MB" % (idle / MB))
            print()
            header = "%-24s %9s %11s %11s %11s %11s %20s %9s %9s %8s %8s %22s" % (
                "file", "size", "launch>win", "win>text", "launch>text", "launch>load",
                "peak-idle/target MB", "floor", "memchr", "win>load", "win>load",
                "scroll answer worst/med")
            print("%-24s %9s %11s %11s %11s %11s %20s %9s %9s %8s %8s" % (
                "", "", "", "", "", "", "", "", "", "/floor", "/memchr"))
            print(header)
            print("-" * len(header))
            rows = []
            for label, path, size, lines, memchr in files:
                runs = [measure_open(worker, path, notes=notes) for _ in range(args.runs)]
                keyed = measure_open(worker, path, keys=True, notes=notes)
                # The floor reads a plain text; an archive's is its .txt's.
                floor = None if label.endswith(" .zip") else measure_floor(worker, path, FLOOR_ROWS, notes)

                def median(key):
                    values = [r[key] for r in runs if r[key] is not None]
                    return statistics.median(values) if values else None
                peak = max((r["peak"] for r in runs if r["peak"]), default=None)
                above = peak - idle if peak else None
                target = 1.3 * size + 16 * lines
                delays = keyed["delays"]
                row = dict(label=label, text=median("first_text"), loaded=median("loaded"),
                           launch_loaded=median("launch_loaded"), above=above, target=target,
                           floor=floor, delays=delays)
                rows.append(row)
                print("%-24s %7.2f MB %s %s %s %s %20s %s %s %s %s %22s" % (
                    label, size / MB, ms(median("window")), ms(median("first_text")),
                    ms(median("launch_text")), ms(median("launch_loaded")),
                    "%.1f / %.1f" % (above / MB, target / MB) if above is not None else "-",
                    ms(floor)[2:], "%6.1f ms" % (memchr * 1000),
                    ratio(median("loaded"), floor), ratio(median("loaded"), memchr),
                    ("%.0f / %.0f ms (%d keys)" % (max(delays) * 1000, statistics.median(delays) * 1000, len(delays)))
                    if delays else "no key during the load"), flush=True)
            print()
            print("targets: win>text <= 150 ms; 5 MB win>loaded <= 1000 ms; launch>loaded: 21 MB <= 0.5 s, "
                  "100 MB <= 2 s and <= 2 x floor, 1,000,000 short lines <= 2 s, 5,000,000 empty lines <= 6 s; "
                  "peak working set above idle <= 1.3 x size + 16 B a line; every scroll answered <= 100 ms; "
                  "a .zip's win>text <= its .txt's + 10 ms")
            first_text = {row["label"]: row["text"] for row in rows}
            for row in rows:
                label, notes = row["label"], []
                text, loaded, launch_loaded = row["text"], row["loaded"], row["launch_loaded"]
                archive = label.endswith(" .zip")
                plain = first_text.get(label[:-len(" .zip")]) if archive else None
                if text is not None and plain is not None and text > plain + 0.010:
                    notes.append("first text %.0f ms after the .txt's" % ((text - plain) * 1000))
                if text is not None and text > 0.15:
                    notes.append("first text %.0f ms > 150 ms" % (text * 1000))
                if "5 MB" in label and loaded is not None and loaded > 1.0:
                    notes.append("loaded in %.0f ms > 1000 ms" % (loaded * 1000))
                for key, limit in LOADED_TARGETS:
                    if key in label and not archive and (launch_loaded is None or launch_loaded > limit):
                        notes.append("loaded %s > %.1f s from launch" % (ms(launch_loaded).strip(), limit))
                if "100 MB" in label and row["floor"] and launch_loaded and launch_loaded > 2 * row["floor"]:
                    notes.append("loaded in %.1f x the floor > 2 x" % (launch_loaded / row["floor"]))
                if row["above"] is not None and row["above"] > row["target"]:
                    notes.append("peak working set %.1f MB > %.1f MB above idle" % (row["above"] / MB, row["target"] / MB))
                delays = row["delays"]
                if delays and max(delays) > 0.1:
                    notes.append("a scroll waited %.0f ms > 100 ms" % (max(delays) * 1000))
                print("  %-24s %s" % (label, "; ".join(notes) if notes else "within targets"))
        finally:
            worker.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
