#!/usr/bin/env python3
"""Start-time benchmark of the run command, measured from outside like a user would feel it.

    python3 bench/start_time.py [--runs N] [--file TEXT]

Starts `./sendara TEXT` (default: the 749 KB corpus novel, else the sample text) and takes the
time from the command's start to its frame window being visible and to the first text pixels in
that window:
  warm   the prefix's Wine server and services still running from the run before
  cold   no Wine server running (ended with `wineserver -k` before each run)
beside Wine's own floor in the same prefix: `wine` starting a trivial console program that only
returns (cold and warm). Medians of N runs (default 5), min and max beside them. Targets: warm
first text at most 0.5 s; cold first text at most the cold floor + 0.3 s.

It runs on an Xvfb display of its own and in a Wine directory of its own (build/start-time, made
on the first run like the run command's own prefix), so that it never ends a Sendara the user has
open. Prints figures; passes or fails nothing.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402
from open_time import capture  # noqa: E402

NOVEL = "aozora/wagahai_wa_neko_789_ruby_5639.txt"
WINE_DIR = os.path.join(ROOT, "build", "start-time")
TIMEOUT = 60


def now():
    return time.monotonic()


def run_quiet(argv, env, timeout=120):
    return subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=timeout).returncode


def visible_window(env):
    """The X id of a visible Sendara window on the bench's own display, or None."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "sendara.exe"], env=env,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    ids = out.split()
    return int(ids[0]) if ids else None


def window_pid(env, xid):
    out = subprocess.run(["xdotool", "getwindowpid", str(xid)], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.strip()
    return int(out) if out.isdigit() else None


def shows_text(shot):
    """Whether the middle of the window shows glyphs: dark pixels on a mostly light, painted
    ground. A window not yet painted is all black (or all one colour) and does not count; the
    caption, menu bar and status bar lie outside the middle."""
    width, height, pixels = shot
    left, right = width // 10, width - width // 10
    top, bottom = min(80, height // 4), height - min(40, height // 8)
    dark = light = total = 0
    for y in range(top, bottom, 2):
        row = pixels[3 * (y * width + left):3 * (y * width + right)]
        for i in range(0, len(row) - 2, 6):
            r, g, b = row[i], row[i + 1], row[i + 2]
            total += 1
            if r < 90 and g < 90 and b < 90:
                dark += 1
            elif r > 180 and g > 180 and b > 180:
                light += 1
    return total > 0 and light > total // 2 and dark >= 20


def measure_start(argv, env):
    """One start of argv: seconds to a visible window and to the first text; the program is
    ended after."""
    display = harness.Worker(env["DISPLAY"], env["WINEPREFIX"])  # for its tools; starts nothing
    if visible_window(env) is not None:
        raise RuntimeError("a Sendara window is still open before the start")
    started = now()
    proc = subprocess.Popen(argv, env=env, cwd=ROOT, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    window = text = xid = None
    try:
        while now() - started < TIMEOUT:
            if proc.poll() is not None:
                raise RuntimeError("%s ended with %s before its window appeared" % (argv[0], proc.returncode))
            xid = visible_window(env)
            if xid is not None:
                window = now() - started
                break
            time.sleep(0.003)
        if xid is None:
            raise RuntimeError("no window of %s within %d s" % (argv[0], TIMEOUT))
        while now() - started < TIMEOUT:
            shot = capture(display, xid)
            if shot and shows_text(shot):
                text = now() - started
                break
    finally:
        # The program alone is ended; the server and the prefix's services stay for the next
        # warm start, and the run command ends with its program.
        pid = window_pid(env, xid) if xid is not None else None
        if pid is not None:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return window, text


def measure_floor(exe, env):
    started = now()
    run_quiet(["wine", exe], env)
    return now() - started


def stop_server(env):
    """Ends every process of the bench's prefix, the keeper that the run command leaves after
    each start among them, and waits until none is left: a keeper's driver still on its way
    would otherwise start a server again."""
    try:
        with open(os.path.join(WINE_DIR, "run.keeper")) as f:
            sleeper = int(f.read().strip())
        with open("/proc/%d/comm" % sleeper) as f:
            if f.read().strip() == "sleep":
                os.kill(sleeper, signal.SIGTERM)
    except (OSError, ValueError):
        pass
    deadline = now() + 30
    while True:
        run_quiet(["wineserver", "-k"], env)
        run_quiet(["wineserver", "-w"], env)
        time.sleep(0.3)
        # Wine's processes only: a shell that exported the prefix's name is none of them.
        left = [c for c in harness.prefix_processes(env["WINEPREFIX"]).values()
                if "wine" in c or ".exe" in c.lower()]
        if not left or now() > deadline:
            return


def trivial_exe(work):
    source = os.path.join(work, "trivial.c")
    exe = os.path.join(work, "trivial.exe")
    with open(source, "w") as f:
        f.write("int main(void) { return 0; }\n")
    subprocess.run(["i686-w64-mingw32-gcc", "-O2", "-o", exe, source], check=True)
    return exe


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return None, "      -"
    med = statistics.median(values)
    return med, "%5.0f ms (%4.0f-%4.0f)" % (med * 1000, min(values) * 1000, max(values) * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5, help="runs of each kind (medians shown)")
    parser.add_argument("--file", help="the text to open (default: the 749 KB corpus novel)")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="start-time-", dir=os.path.join(ROOT, "build"))
    xvfb = None
    env = None
    try:
        # A copy: the program may write a bookmark file beside the text.
        text = os.path.join(work, "text.txt")
        if args.file:
            shutil.copyfile(args.file, text)
            label = os.path.basename(args.file)
        elif harness.has_corpus():
            shutil.copyfile(os.path.join(harness.CORPUS_DIR, NOVEL), text)
            label = "749 KB corpus novel"
        else:
            # The sample is kept in UTF-8; the program reads it as the run command gives it.
            with open(os.path.join(ROOT, "samples", "sample.txt"), encoding="utf-8") as f:
                sample = f.read().encode("cp932")
            with open(text, "wb") as f:
                f.write(sample)
            label = "the sample text (no corpus)"

        xvfb, display = harness.start_xvfb()
        env = dict(os.environ)
        env.update(harness.wine_environment(os.path.join(WINE_DIR, "run")))
        env["DISPLAY"] = display
        env["SENDARA_WINE_DIR"] = WINE_DIR
        sendara = [os.path.join(ROOT, "sendara"), text]

        # Untimed: builds what is missing, makes the prefix, fills the file cache.
        print("start_time: preparing (a build and a new prefix may take a minute, once)", flush=True)
        measure_start(sendara, env)
        exe = trivial_exe(work)
        measure_floor(exe, env)

        rows = {}
        warm_floor, cold_floor, warm, cold = [], [], [], []
        for _ in range(args.runs):
            warm_floor.append(measure_floor(exe, env))
        for _ in range(args.runs):
            warm.append(measure_start(sendara, env))
            time.sleep(1)  # a user opens the next text a while later, not at once
        for _ in range(args.runs):
            stop_server(env)
            cold_floor.append(measure_floor(exe, env))
        for _ in range(args.runs):
            stop_server(env)
            cold.append(measure_start(sendara, env))
        stop_server(env)

        rows["warm"] = [spread([w for w, _ in warm]), spread([t for _, t in warm])]
        rows["cold"] = [spread([w for w, _ in cold]), spread([t for _, t in cold])]
        floor_warm, floor_warm_text = spread(warm_floor)
        floor_cold, floor_cold_text = spread(cold_floor)

        print("./sendara FILE, FILE = %s; %d runs each, median (min-max)" % (label, args.runs))
        print("%-34s %-24s %-24s" % ("", "to the frame window", "to the first text"))
        for kind, what in (("warm", "warm (server running)"), ("cold", "cold (no server)")):
            (_, w), (_, t) = rows[kind]
            print("%-34s %-24s %-24s" % ("./sendara, " + what, w, t))
        print("%-34s %-24s" % ("wine trivial.exe, warm", floor_warm_text))
        print("%-34s %-24s" % ("wine trivial.exe, cold (the floor)", floor_cold_text))
        print()
        warm_text = rows["warm"][1][0]
        cold_text = rows["cold"][1][0]
        if warm_text is not None:
            print("target warm first text <= 500 ms: %.0f ms, %s" % (
                warm_text * 1000, "within" if warm_text <= 0.5 else "OVER"))
        if cold_text is not None and floor_cold is not None:
            limit = floor_cold + 0.3
            print("target cold first text <= floor + 300 ms = %.0f ms: %.0f ms (floor + %.0f ms), %s" % (
                limit * 1000, cold_text * 1000, (cold_text - floor_cold) * 1000,
                "within" if cold_text <= limit else "OVER"))
    finally:
        if env is not None:
            stop_server(env)
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
