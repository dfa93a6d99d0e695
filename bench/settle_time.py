#!/usr/bin/env python3
"""How soon the real Sendara.exe settles after its window appears, measured from outside.

    python3 bench/settle_time.py [--runs N]

For a 4-byte text and the 749 KB corpus novel (when the corpus is there) it starts the program
with the file and prints, as medians of N runs (default 5):
  launch -> window     from starting the process to its frame window being visible
  window -> text       until dark glyph pixels appear in the view
  window -> loaded     until the program answers that its load has ended (the load-state query,
                       WM_LOAD_STATE), in runs of their own that ask every 2 ms
  window -> idle       until the process's CPU time stops growing (the sum of its threads' run
                       times, read from /proc every 2 ms, grows by less than 1 ms in the 300 ms
                       after), in runs that never ask the program anything once its window is found
beside the limits of the same run: the core's own load of the file without messages
(load_floor.exe), Wine starting and ending a trivial program (the start floor), and the window
floors (window_floor.exe, measured as Sendara is): launch -> window and window -> idle of a bare
frame, and of a frame like Sendara's (its menu, a client-edged child with a horizontal scroll bar,
a status bar with a size grip) holding nothing. Target: window -> loaded and idle at most 30 ms
for the 4-byte text; the novel's launch -> first text within the time a frame like Sendara's takes
to show. Figures are also given as ratios to the frame floor's launch -> window. The first text is
seen through screenshots (import), which take some 25 ms each: a text in the first frame shows as
the time of the first shot. Prints figures; passes or fails nothing.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from open_time import (WAGAHAI, FLOOR_ROWS, capture, dark_pixels, linux_pid, measure_floor,  # noqa: E402
                       view_area, wait_visible_window)

SAMPLE = 0.002   # s between two looks
QUIET = 0.300    # s of no CPU growth that make the program idle
GROWTH = 1e6     # ns of CPU time in the quiet stretch that still count as idle


def now():
    return time.monotonic()


def cpu_ns(pid):
    """The run time of every thread of the process so far, in ns (first field of schedstat)."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return None
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def wait_mapped(worker, timeout=20):
    """The moment the program's frame is mapped on the worker's display, from X alone: asking the
    program (as the driver's window search does) would wait while it is busy."""
    deadline = now() + timeout
    while now() < deadline:
        out = worker.run(["xdotool", "search", "--onlyvisible", "--classname", "sendara.exe"],
                         check=False).stdout
        if out.split():
            return now()
        time.sleep(SAMPLE)
    raise RuntimeError("no window within %s s" % timeout)


def start(worker, path):
    app = harness.Sendara(worker=worker, name="bench-settle")
    app.tail = '"%s"' % harness.to_windows_path(path)
    launched = now()
    app.start()
    window = wait_mapped(worker)
    wait_visible_window(app)
    return app, launched, window


def measure_idle_run(worker, path, floor=None):
    """launch -> window, window -> first text and window -> idle. The CPU time is sampled from
    the process's start on by a thread of this script; after the window is found nothing asks
    the program anything, only X (the shots) and /proc are read. With `floor` ("empty" or
    "frame") window_floor.exe runs in Sendara.exe's place and no text is looked for."""
    app = harness.Sendara(worker=worker, name="bench-settle")
    if floor:
        shutil.copy2(os.path.join(harness.OUT_DIR, "window_floor.exe"), app.exe)
        app.tail = floor
    else:
        app.tail = '"%s"' % harness.to_windows_path(path)
    samples = []  # (time, cpu ns)
    done = threading.Event()
    try:
        launched = now()
        app.start()
        pid = linux_pid(harness.to_windows_path(app.exe_dir))

        def sample():
            while not done.is_set():
                value = cpu_ns(pid)
                if value is not None:
                    samples.append((now(), value))
                time.sleep(SAMPLE)
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        window = wait_mapped(worker)
        wait_visible_window(app)  # the frame's handle and X window, for the shots
        area = None if floor else view_area(app)
        text = None
        deadline = window + 60
        while now() < deadline:
            t = now()
            if text is None and area is not None:
                shot = capture(worker, app.xid)
                if shot and dark_pixels(shot, area):
                    text = now()
            # Idle: no growth in the last QUIET seconds, and the text (if any is coming) seen.
            recent = [s for s in list(samples) if s[0] >= t - QUIET]
            if (t - window > QUIET and len(recent) > 2 and recent[-1][1] - recent[0][1] < GROWTH
                    and (text is not None or area is None or t - window > 5)):
                break
            time.sleep(SAMPLE)
        done.set()
        sampler.join()
        # The end of the last stretch of 10 ms or less in which the CPU time grew by GROWTH.
        idle = window
        for i in range(1, len(samples)):
            j = i
            while j > 0 and samples[i][0] - samples[j - 1][0] <= 0.010:
                j -= 1
            if samples[i][1] - samples[j][1] >= GROWTH:
                idle = max(idle, samples[i][0])
        app.close(timeout=30)
        return window - launched, (text - window if text else None), idle - window
    finally:
        done.set()
        app.kill()
        app.cleanup()


def measure_loaded_run(worker, path):
    """window -> the program's own answer that the load has ended."""
    app, _, window = start(worker, path)
    try:
        loaded = None
        while now() < window + 60:
            try:
                loading, ended = app.load_state()
            except harness.DriverError:
                break  # a build without the load-state answer: no figure
            if not loading and ended >= 1:
                loaded = now()
                break
            time.sleep(SAMPLE)
        app.close(timeout=30)
        return loaded - window if loaded else None
    finally:
        app.kill()
        app.cleanup()


def start_floor(worker, work):
    """Wine starting and ending a trivial console program in the same prefix, in s."""
    source = os.path.join(work, "trivial.c")
    exe = os.path.join(work, "trivial.exe")
    with open(source, "w") as f:
        f.write("int main(void) { return 0; }\n")
    subprocess.run(["i686-w64-mingw32-gcc", "-O2", "-o", exe, source], check=True)
    worker.run(["wine", exe], check=False)  # untimed: the first start maps what later ones reuse
    times = []
    for _ in range(3):
        started = now()
        worker.run(["wine", exe], check=False)
        times.append(now() - started)
    return statistics.median(times)


def ratio(value, limit):
    return "%5.2f x" % (value / limit) if value is not None and limit else "     - "


def ms(value):
    return "%6.0f ms" % (value * 1000) if value is not None else "     - "


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="runs of each kind per file (medians shown)")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(harness.OUT_DIR, "Sendara.exe")):
        print("settle_time: %s has no Sendara.exe: build first (scripts/build.sh win32)" % harness.OUT_DIR)
        return 1
    work = tempfile.mkdtemp(prefix="settle-time-")
    try:
        files = [("4-byte text", "あい".encode("cp932"))]
        if harness.has_corpus():
            with open(os.path.join(harness.CORPUS_DIR, WAGAHAI), "rb") as f:
                files.append(("749 KB wagahai (neko)", f.read()))
        else:
            print("settle_time: the shared corpus is absent; only the 4-byte text is measured")
        worker = harness.Worker.create("settle-time-%d" % os.getpid())
        try:
            floor_start = start_floor(worker, work)
            print("Sendara.exe under Wine (%s); %d run(s) of each kind per file, medians" % (
                harness.OUT_DIR, args.runs))
            print("start floor (wine trivial.exe, start to end): %s" % ms(floor_start).strip())
            floors = {}
            if os.path.exists(os.path.join(harness.OUT_DIR, "window_floor.exe")):
                for kind in ("empty", "frame"):
                    runs = [measure_idle_run(worker, None, floor=kind) for _ in range(args.runs)]
                    floors[kind] = (statistics.median([r[0] for r in runs]),
                                    statistics.median([r[2] for r in runs]))
                    print("window floor, %-32s launch -> window %s, window -> idle %s" % (
                        {"empty": "a bare frame:", "frame": "a frame like Sendara's, empty:"}[kind],
                        ms(floors[kind][0]).strip(), ms(floors[kind][1]).strip()))
            else:
                print("window floor: %s has no window_floor.exe (scripts/build.sh win32)" % harness.OUT_DIR)
            frame_window = floors.get("frame", (None, None))[0]
            print()
            header = "%-22s %11s %11s %11s %11s %11s" % (
                "file", "launch>win", "win>text", "win>loaded", "win>idle", "load floor")
            print(header)
            print("-" * len(header))
            results = {}
            for label, data in files:
                path = os.path.join(work, "%d.txt" % len(results))
                with open(path, "wb") as f:
                    f.write(data)
                idle_runs = [measure_idle_run(worker, path) for _ in range(args.runs)]
                loaded_runs = [measure_loaded_run(worker, path) for _ in range(args.runs)]
                floor = measure_floor(worker, path, FLOOR_ROWS)

                def median(values):
                    values = [v for v in values if v is not None]
                    return statistics.median(values) if values else None
                row = dict(window=median([r[0] for r in idle_runs]), text=median([r[1] for r in idle_runs]),
                           idle=median([r[2] for r in idle_runs]), loaded=median(loaded_runs), floor=floor)
                results[label] = row
                print("%-22s %11s %11s %11s %11s %11s" % (label, ms(row["window"]), ms(row["text"]),
                                                          ms(row["loaded"]), ms(row["idle"]), ms(floor)),
                      flush=True)
            if frame_window:
                print()
                print("as ratios to the frame floor's launch -> window (%s):" % ms(frame_window).strip())
                for label, row in results.items():
                    launch_text = (row["window"] + row["text"]) if row["window"] is not None and \
                        row["text"] is not None else None
                    print("%-22s launch>win %s  win>text %s  win>loaded %s  launch>text %s" % (
                        label, ratio(row["window"], frame_window), ratio(row["text"], frame_window),
                        ratio(row["loaded"], frame_window), ratio(launch_text, frame_window)))
            print()
            tiny = results["4-byte text"]
            for key in ("loaded", "idle"):
                if tiny[key] is not None:
                    print("4-byte text: window -> %s %.0f ms, target <= 30 ms: %s" % (
                        key, tiny[key] * 1000, "within" if tiny[key] <= 0.030 else "OVER"))
            novel = results.get("749 KB wagahai (neko)")
            if novel and novel["text"] is not None and novel["window"] is not None:
                launch_text = novel["window"] + novel["text"]
                print("749 KB: launch -> first text %.0f ms = %.2f x launch -> window (%.0f ms), "
                      "%.1f x the start floor" % (launch_text * 1000, launch_text / novel["window"],
                                                  novel["window"] * 1000, launch_text / floor_start))
        finally:
            worker.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
