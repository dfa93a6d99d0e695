#!/usr/bin/env python3
"""Parallel runner of the end-to-end tests.

    python3 tests/e2e/run.py                      every tests/e2e/test_*.py
    python3 tests/e2e/run.py tests/e2e/test_x.py  one file (a worker is made for it)
    python3 tests/e2e/run.py test_x.py::SomeTests one test class
    python3 tests/e2e/run.py --exec CMD...        one command on a worker (the in-process tests)

Each worker is one Xvfb display and one copy of the template Wine prefix with a warm wineserver.
Test classes go to the workers from one queue, each class in a fresh python process that finds its
worker through SENDARA_E2E_DISPLAY and SENDARA_E2E_PREFIX. Results, logs and screenshots of
failures land in build/test-artifacts/e2e. Exits non-zero when any test fails or errs.
Workers: -j N or SENDARA_E2E_WORKERS (default 2).
"""

import argparse
import importlib.util
import json
import os
import queue
import signal
import subprocess
import sys
import threading
import time
import traceback
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402

UNIT_TIMEOUT = int(os.environ.get("SENDARA_E2E_UNIT_TIMEOUT", "600"))


def load_module(path):
    name = os.path.splitext(os.path.basename(path))[0]
    location = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(location)
    sys.modules[name] = module
    location.loader.exec_module(module)
    return module


def test_classes(path):
    """The TestCase classes defined in a test file, in file order."""
    module = load_module(path)
    found = []
    for value in vars(module).values():
        if (isinstance(value, type) and issubclass(value, unittest.TestCase)
                and value.__module__ == module.__name__
                and unittest.defaultTestLoader.getTestCaseNames(value)):
            found.append(value.__name__)
    return found


def resolve(path):
    if os.path.exists(path):
        return os.path.abspath(path)
    candidate = os.path.join(HERE, path)
    if os.path.exists(candidate):
        return candidate
    raise SystemExit("run.py: no test file %s" % path)


def collect_units(selectors):
    """(file, class) pairs to run; a file that cannot be imported becomes one failing unit."""
    if not selectors:
        selectors = sorted(os.path.join(HERE, f) for f in os.listdir(HERE)
                           if f.startswith("test_") and f.endswith(".py"))
    units = []
    for sel in selectors:
        path, _, cls = sel.partition("::")
        path = resolve(path)
        if cls:
            units.append((path, cls))
            continue
        try:
            names = test_classes(path)
        except unittest.SkipTest:
            names = [None]
        except Exception:
            names = [None]  # the child reports the import error with its traceback
        units.extend((path, n) for n in names)
    return units


# -- child: runs one unit on the worker named by the environment ---------------------------------

class RecordingResult(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.records = []
        self._started = 0.0

    def startTest(self, test):
        os.environ["SENDARA_E2E_TEST"] = test.id()
        self._started = time.monotonic()
        super().startTest(test)

    def _record(self, test, outcome, detail=""):
        self.records.append({"id": test.id(), "outcome": outcome, "detail": detail,
                             "seconds": round(time.monotonic() - self._started, 2)})

    def addSuccess(self, test):
        super().addSuccess(test)
        self._record(test, "ok")

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._record(test, "FAIL", self._exc_info_to_string(err, test))

    def addError(self, test, err):
        super().addError(test, err)
        self._record(test, "ERROR", self._exc_info_to_string(err, test))

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self._record(test, "skip", reason)

    def addExpectedFailure(self, test, err):
        super().addExpectedFailure(test, err)
        self._record(test, "ok")

    def addUnexpectedSuccess(self, test):
        super().addUnexpectedSuccess(test)
        self._record(test, "FAIL", "unexpected success")


def run_child(path, cls, result_path):
    loader = unittest.TestLoader()
    records = []
    try:
        module = load_module(path)
        suite = loader.loadTestsFromName(cls, module) if cls else loader.loadTestsFromModule(module)
        runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2, resultclass=RecordingResult)
        result = runner.run(suite)
        records = result.records
    except unittest.SkipTest as skip:
        records = [{"id": os.path.basename(path), "outcome": "skip", "detail": str(skip), "seconds": 0}]
    except Exception:
        records = [{"id": os.path.basename(path), "outcome": "ERROR", "detail": traceback.format_exc(), "seconds": 0}]
    finally:
        harness._kill_live()
    with open(result_path, "w") as f:
        json.dump(records, f)
    return 0


# -- parent: workers, queue, summary -----------------------------------------------------------

class WorkerSlot:
    def __init__(self, index):
        self.index = index
        self.worker = harness.Worker.create("w%d" % index)


def unit_name(unit):
    path, cls = unit
    base = os.path.splitext(os.path.basename(path))[0]
    return base + ("." + cls if cls else "")


def run_unit(slot, unit, artifacts):
    path, cls = unit
    name = unit_name(unit)
    for f in os.listdir(artifacts):  # what an earlier run of this unit left
        if f.startswith(name + ".") or f.startswith(name + "-"):
            os.remove(os.path.join(artifacts, f))
    log_path = os.path.join(artifacts, name + ".log")
    result_path = os.path.join(artifacts, name + ".json")
    env = dict(os.environ)
    env["SENDARA_E2E_DISPLAY"] = slot.worker.display
    env["SENDARA_E2E_PREFIX"] = slot.worker.prefix
    argv = [sys.executable, os.path.abspath(__file__), "--child", "--result", result_path, path]
    if cls:
        argv.append(cls)
    started = time.monotonic()
    with open(log_path, "wb") as log:
        child = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            code = child.wait(timeout=UNIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            code = None
    seconds = time.monotonic() - started
    records = []
    if os.path.exists(result_path):
        with open(result_path) as f:
            records = json.load(f)
        os.remove(result_path)
    if code != 0 or not records:
        why = "timed out after %d s" % UNIT_TIMEOUT if code is None else "ended with code %s" % code
        if code == 0:
            why = "ran no tests"
        records.append({"id": name, "outcome": "ERROR", "detail": "%s; see %s" % (why, log_path),
                        "seconds": round(seconds, 2)})
        slot.worker.restart()
    elif all(r["outcome"] in ("ok", "skip") for r in records):
        os.remove(log_path)
    drop_artifacts_of_passed(records, artifacts)
    return records, seconds


def drop_artifacts_of_passed(records, artifacts):
    """Screenshots that passing tests took for their checks are no artefacts of anything."""
    passed = tuple(harness.safe_name(r["id"]) + "-" for r in records if r["outcome"] in ("ok", "skip"))
    if not passed:
        return
    for f in os.listdir(artifacts):
        if f.startswith(passed):
            os.remove(os.path.join(artifacts, f))


DURATIONS = os.path.join(harness.SCRATCH_DIR, "durations.json")


def load_durations():
    try:
        with open(DURATIONS) as f:
            return {k: float(v) for k, v in json.load(f).items()}
    except (OSError, ValueError, AttributeError):
        return {}


def save_durations(durations):
    os.makedirs(os.path.dirname(DURATIONS), exist_ok=True)
    with open(DURATIONS + ".tmp", "w") as f:
        json.dump(durations, f, indent=0, sort_keys=True)
    os.replace(DURATIONS + ".tmp", DURATIONS)


def run_in_worker(argv):
    """--exec COMMAND...: runs one command on a worker of its own (Xvfb, prefix copy, warm
    wineserver, code page checked) and returns its exit code; the worker goes with it, also when
    the runner is stopped by a signal."""
    def stop(signum, frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    worker = harness.Worker.create("x")
    try:
        return subprocess.run(argv, env=worker.env, stdin=subprocess.DEVNULL).returncode
    finally:
        worker.stop()


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--exec":
        return run_in_worker(sys.argv[2:])
    parser = argparse.ArgumentParser(description="Runs the end-to-end tests in parallel workers.")
    parser.add_argument("-j", "--workers", type=int, default=int(os.environ.get("SENDARA_E2E_WORKERS", "2")))
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--result", help=argparse.SUPPRESS)
    parser.add_argument("tests", nargs="*", help="test files, or file::Class")
    opts = parser.parse_args()

    if opts.child:
        return run_child(opts.tests[0], opts.tests[1] if len(opts.tests) > 1 else None, opts.result)

    for exe in ("Sendara.exe", "Sendara.html", "SendaraDriver.exe"):
        if not os.path.exists(os.path.join(harness.OUT_DIR, exe)):
            print("e2e: %s is missing in %s: build first (scripts/build.sh) or set SENDARA_OUT_DIR"
                  % (exe, harness.OUT_DIR), file=sys.stderr)
            return 2

    units = collect_units(opts.tests)
    if not units:
        print("e2e: no tests found")
        return 1
    artifacts = os.path.join(harness.ARTIFACTS_DIR, "e2e")
    os.makedirs(artifacts, exist_ok=True)

    count = max(1, min(opts.workers, len(units)))
    started = time.monotonic()
    slots = []
    errors = []

    def make_slot(i):
        try:
            slots.append(WorkerSlot(i))
        except Exception as e:
            errors.append("worker %d: %s" % (i, e))
    makers = [threading.Thread(target=make_slot, args=(i,)) for i in range(count)]
    for t in makers:
        t.start()
    for t in makers:
        t.join()
    if errors or not slots:
        for slot in slots:
            slot.worker.stop()
        print("e2e: cannot set up the workers:\n  " + "\n  ".join(errors), file=sys.stderr)
        return 2
    print("e2e: %d units on %d workers (set-up %.1f s)" % (len(units), len(slots), time.monotonic() - started),
          flush=True)

    # Longest units first, by the times of the last run, so that no worker is left with a long
    # unit at the end; units never timed go first of all.
    durations = load_durations()
    units.sort(key=lambda u: -durations.get(unit_name(u), float("inf")))
    work = queue.Queue()
    for u in units:
        work.put(u)
    all_records = []
    lock = threading.Lock()

    def serve(slot):
        while True:
            try:
                unit = work.get_nowait()
            except queue.Empty:
                return
            records, seconds = run_unit(slot, unit, artifacts)
            bad = [r for r in records if r["outcome"] in ("FAIL", "ERROR")]
            skipped = sum(1 for r in records if r["outcome"] == "skip")
            with lock:
                durations[unit_name(unit)] = round(seconds, 1)
                all_records.extend(records)
                print("[w%d] %-50s %s  %d tests%s  %.1f s" % (
                    slot.index, unit_name(unit), "FAILED" if bad else "ok", len(records),
                    ", %d skipped" % skipped if skipped else "", seconds), flush=True)

    threads = [threading.Thread(target=serve, args=(s,)) for s in slots]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for slot in slots:
        slot.worker.stop()
    save_durations(durations)

    failed = [r for r in all_records if r["outcome"] in ("FAIL", "ERROR")]
    skipped = [r for r in all_records if r["outcome"] == "skip"]
    passed = len(all_records) - len(failed) - len(skipped)
    for r in failed:
        print("\n%s %s (%.1f s)\n%s" % (r["outcome"], r["id"], r["seconds"], r["detail"].rstrip()))
    reasons = sorted({r["detail"] for r in skipped})
    for reason in reasons:
        print("skipped: %s" % reason)
    print("\ne2e: %d passed, %d failed, %d skipped in %.1f s%s" % (
        passed, len(failed), len(skipped), time.monotonic() - started,
        "; artefacts in %s" % artifacts if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
