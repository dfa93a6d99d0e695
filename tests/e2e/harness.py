"""End-to-end harness: runs the real Sendara.exe under Wine on a virtual X display and drives it
from outside with xdotool, xclip, ImageMagick and the driver exe (SendaraDriver.exe).

A Worker is one Xvfb display plus one Wine prefix with a warm wineserver. The runner (run.py)
makes one per parallel worker and exports SENDARA_E2E_DISPLAY and SENDARA_E2E_PREFIX; a test that
runs without the runner gets a worker of its own from Worker.current().

    with Sendara(args=[path]) as app:
        app.wait_loaded()
        app.key("Left")
        assert app.status(1) == "2行"

Python standard library only.
"""

import atexit
import collections
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unicodedata
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.abspath(os.environ.get("SENDARA_OUT_DIR", os.path.join(ROOT, "build", "win32", "out")))
ARTIFACTS_DIR = os.path.abspath(os.environ.get("SENDARA_ARTIFACTS", os.path.join(ROOT, "build", "test-artifacts")))
CORPUS_DIR = os.path.abspath(os.path.join(ROOT, "..", "shared", "corpus"))
SCRATCH_DIR = os.path.join(ROOT, "build", "e2e")
CONVERT = "/usr/bin/convert"  # the full path: another `convert` may come first on PATH

SKIP_NO_CORPUS = "the shared corpus is absent (../shared/corpus next to the project): skipped"

def _resource_ids():
    """The command, resource and control ids of resources/resource.h (ID_FILE_OPEN = 40003, ...),
    read from the header the program is built with so that the two never differ."""
    ids = {}
    with open(os.path.join(ROOT, "resources", "resource.h"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and parts[0] == "#define" and parts[2].isdigit():
                ids[parts[1]] = int(parts[2])
    return ids


globals().update(_resource_ids())

WM_CLOSE = 0x0010


def corpus_path(*parts):
    """The absolute path of a corpus file. Skips the calling test when the corpus is absent (a
    user's clone has none); a name missing from a present corpus is the test's own error."""
    if not os.path.isdir(CORPUS_DIR):
        raise unittest.SkipTest(SKIP_NO_CORPUS)
    path = os.path.join(CORPUS_DIR, *parts)
    if not os.path.exists(path):
        raise FileNotFoundError("no corpus file %s" % path)
    return path


def has_corpus():
    return os.path.isdir(CORPUS_DIR)


def to_windows_path(unix_path):
    """The Wine path of a unix path: drive Z: is the unix root in every prefix."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def parse_ini(text):
    """The sections of a settings file's text as {section: {key: value}}; keys before the first
    section are dropped, and no text (no file) gives {}."""
    sections = {}
    current = None
    for line in (text or "").splitlines():
        line = line.strip("\r")
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif "=" in line and current is not None:
            key, value = line.split("=", 1)
            current[key] = value
    return sections


def without_ruby(text):
    """Text as the copy gives it: every 《…》 (or to the end of the text) and every ｜ removed."""
    out = []
    i = 0
    while i < len(text):
        if text[i] == "《":
            close = text.find("》", i)
            i = len(text) if close < 0 else close + 1
        elif text[i] == "｜":
            i += 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def legend_lines(lines):
    """Which lines stand in the legend near the head, drawn and copied as written: from the line
    【テキスト中に現れる記号について】 right after a line of hyphens, before any line holding ［＃,
    to the next line of hyphens."""
    legend = [False] * len(lines)
    rule = lambda line: len(line) >= 10 and set(line) == {"-"}
    for i in range(1, len(lines)):
        if "［＃" in lines[i - 1]:
            break
        if rule(lines[i - 1]) and lines[i] == "【テキスト中に現れる記号について】":
            for j in range(i + 1, len(lines)):
                legend[j] = True
                if rule(lines[j]):
                    break
            break
    return legend


def gaiji_character(body):
    """The character(s) a gaiji note's text names (the text between ［＃ and ］), worked out here
    on its own: the first 、-field outside 「」 that is a code, JIS X 0213 plane-row-cell (after
    第N水準 or alone, decoded by Python's euc_jis_2004 codec) or U+hex; None when none is."""
    fields, depth, start = [], 0, 0
    for i, ch in enumerate(body):
        depth += ch == "「"
        depth -= ch == "」" and depth > 0
        if ch == "、" and depth == 0:
            fields.append(body[start:i])
            start = i + 1
    fields.append(body[start:])
    for field in fields:
        f = unicodedata.normalize("NFKC", field)
        if f.startswith("第") and "水準" in f:
            f = f[f.index("水準") + 2:]
        elif f[:2] in ("U+", "u+"):
            digits = f[2:]
            if 4 <= len(digits) <= 6 and all(c in "0123456789abcdefABCDEF" for c in digits):
                cp = int(digits, 16)
                return chr(cp) if cp <= 0x10FFFF and not 0xD800 <= cp <= 0xDFFF else None
            return None
        parts = f.split("-")
        if len(parts) != 3 or not all(p.isdigit() for p in parts):
            continue
        plane, row, cell = (int(p) for p in parts)
        if plane not in (1, 2) or not (1 <= row <= 94 and 1 <= cell <= 94):
            return None
        raw = bytes([0xA0 + row, 0xA0 + cell]) if plane == 1 else bytes([0x8F, 0xA0 + row, 0xA0 + cell])
        try:
            return raw.decode("euc_jis_2004")
        except UnicodeDecodeError:
            return None
    return None


def as_copied(text, unicode, notes=True):
    """Copied text (ruby already out) as the clipboard gets it with the notes on: each gaiji
    ※［＃…］ as its character, or 〓 where it names none (and, for the code-page text, where code
    page 932 lacks it); in the Unicode text the repeat marks ／＼ and ／″＼ as 〳〵 and 〴〵; other
    notes left out. With the notes off, the text as written."""
    if not notes:
        return text
    def close_of(at):
        # The ］ that closes the ［ at `at` in its line, or -1.
        depth, j = 0, at
        while j < len(text) and text[j] not in "\r\n":
            depth += text[j] == "［"
            depth -= text[j] == "］"
            if depth == 0:
                return j
            j += 1
        return -1

    out = []
    i = 0
    while i < len(text):
        if text.startswith("［＃", i) and close_of(i) >= 0:
            i = close_of(i) + 1
            continue
        if text.startswith("※［＃", i):
            j = close_of(i + 1)
            if j >= 0:
                ch = gaiji_character(text[i + 3:j]) or "〓"
                if not unicode:
                    try:
                        ch.encode("cp932")
                        ch = ch if len(ch) == 1 else "〓"
                    except UnicodeEncodeError:
                        ch = "〓"
                out.append(ch)
                i = j + 1
                continue
        if unicode and text.startswith("／＼", i):
            out.append("〳〵")
            i += 2
        elif unicode and text.startswith("／″＼", i):
            out.append("〴〵")
            i += 3
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def poll(probe, timeout, interval=0.05):
    """Calls probe() until it returns something other than None or time runs out; returns the
    last value (None on timeout)."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value is not None or time.monotonic() >= deadline:
            return value
        time.sleep(interval)


class DriverError(RuntimeError):
    pass


WindowInfo = collections.namedtuple("WindowInfo", "hwnd pid xid cls visible title")
ChildInfo = collections.namedtuple("ChildInfo", "hwnd id cls visible enabled text")


def _unescape(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            out.append({"n": "\n", "t": "\t", "\\": "\\"}.get(nxt, nxt))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


class Worker:
    """One X display and one Wine prefix with a warm wineserver, shared by the tests of a process."""

    _current = None

    def __init__(self, display, prefix, owned=False, xvfb=None, scratch=None):
        self.display = display
        self.prefix = prefix
        self.owned = owned
        self._xvfb = xvfb
        self._scratch = scratch
        self._driver = None
        self._driver_lock = threading.Lock()
        self.env = dict(os.environ)
        self.env.update(wine_environment(prefix))
        self.env["DISPLAY"] = display

    @classmethod
    def current(cls):
        if cls._current is None:
            display = os.environ.get("SENDARA_E2E_DISPLAY")
            prefix = os.environ.get("SENDARA_E2E_PREFIX")
            if display and prefix:
                cls._current = Worker(display, prefix)
            else:
                cls._current = Worker.create("solo")
            atexit.register(cls._current.stop)
        return cls._current

    @classmethod
    def create(cls, name):
        """A worker of its own: a copy of the template prefix, a new Xvfb, a warm wineserver.
        Its directory carries this process's id, so that runs side by side never share one."""
        remove_stale_scratch()
        scratch = os.path.join(SCRATCH_DIR, "%s-%d" % (name, os.getpid()))
        prefix = os.path.join(scratch, "prefix")
        make_prefix_copy(prefix)
        xvfb, display = start_xvfb()
        with open(os.path.join(scratch, "xvfb.pid"), "w") as f:
            f.write("%d\n" % xvfb.pid)
        worker = Worker(display, prefix, owned=True, xvfb=xvfb, scratch=scratch)
        worker.warm()
        return worker

    def warm(self):
        """Starts the wineserver and the prefix's services detached from every pipe of ours, so
        that nothing waits for them, and checks the code page the program will see."""
        devnull = subprocess.DEVNULL
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=devnull, stdout=devnull, stderr=devnull, check=True)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdin=devnull, stdout=devnull, stderr=devnull)
        subprocess.run(["wine", driver_exe(), "find-window", "0"], env=self.env, stdin=devnull, stdout=devnull, stderr=devnull)
        acp = self.driver("acp").split()[0]
        if acp != "932":
            raise RuntimeError("Wine's ANSI code page is %s, not 932: LANG must be ja_JP.UTF-8 and that "
                               "locale must exist (scripts/setup.sh makes it)" % acp)

    def driver(self, command, *args, timeout=20):
        """One driver command through the worker's long-running driver; returns its text or raises
        DriverError with the driver's message."""
        fields = [command] + [str(a) for a in args]
        for f in fields:
            if "\t" in f or "\n" in f:
                raise ValueError("driver arguments cannot hold tabs or newlines: %r" % f)
        request = ("\t".join(fields) + "\n").encode("utf-8")
        with self._driver_lock:
            for attempt in (1, 2):  # a driver ended by a wineserver restart is started again
                if self._driver is None or self._driver.poll() is not None:
                    self._driver = subprocess.Popen(
                        ["wine", driver_exe(), "serve"], env=self.env, stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                try:
                    self._driver.stdin.write(request)
                    self._driver.stdin.flush()
                    break
                except BrokenPipeError:
                    self._driver.wait()
                    if attempt == 2:
                        raise
            line = _read_line(self._driver.stdout, timeout)
        if line is None:
            self._restart_driver()
            raise DriverError("driver gave no answer to %r within %s s" % (fields, timeout))
        status, _, text = line.decode("utf-8", "replace").rstrip("\n").partition("\t")
        if status != "ok":
            raise DriverError("%s: %s" % (" ".join(fields), _unescape(text)))
        return _unescape(text)

    def restart(self):
        """After a test that timed out or crashed: no program of it may stay on the display."""
        _kill_wineserver(self.env)
        self._restart_driver()
        self.warm()

    def _restart_driver(self):
        with self._driver_lock:
            if self._driver is not None:
                self._driver.kill()
                self._driver.wait()
                self._driver = None

    def run(self, argv, timeout=30, input=None, check=True):
        """A tool (xdotool, xclip, import) on this worker's display."""
        return subprocess.run(argv, env=self.env, input=input, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, check=check)

    def stop(self):
        with self._driver_lock:
            if self._driver is not None:
                try:
                    self._driver.stdin.write(b"quit\n")
                    self._driver.stdin.close()
                    self._driver.wait(timeout=5)
                except (OSError, subprocess.TimeoutExpired):
                    self._driver.kill()
                self._driver = None
        if self.owned:
            _kill_wineserver(self.env)
            if self._xvfb is not None:
                self._xvfb.terminate()
                try:
                    self._xvfb.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    self._xvfb.kill()
            if self._scratch:
                shutil.rmtree(self._scratch, ignore_errors=True)
            self.owned = False


def _read_line(stream, timeout):
    """One line from a pipe, or None after timeout seconds."""
    result = []
    reader = threading.Thread(target=lambda: result.append(stream.readline()), daemon=True)
    reader.start()
    reader.join(timeout)
    if not result or not result[0]:
        return None
    return result[0]


def _kill_wineserver(env):
    """Ends the wineserver of env's prefix and with it every Wine process of that prefix."""
    subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _kill_stale_xvfb(pid_file):
    try:
        with open(pid_file) as f:
            pid = int(f.read().strip())
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if not f.read().startswith(b"Xvfb"):
                return  # the number belongs to another program by now
        os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError):
        pass


def remove_stale_scratch():
    """Removes what runs that were killed left in the scratch directory: worker prefixes (600 MB
    each) and instance directories whose process is gone."""
    try:
        names = os.listdir(SCRATCH_DIR)
    except FileNotFoundError:
        return
    for name in names:
        parts = name.split("-")  # "<tag>-<pid>[-<random>]"
        owner = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None
        if owner is not None and owner != os.getpid() and not _alive(owner):
            path = os.path.join(SCRATCH_DIR, name)
            if os.path.isdir(path):
                _kill_stale_xvfb(os.path.join(path, "xvfb.pid"))
                if os.path.exists(os.path.join(path, "prefix")):
                    # A wineserver of a dead run may still hold the prefix.
                    _kill_wineserver(dict(os.environ, WINEPREFIX=os.path.join(path, "prefix")))
                shutil.rmtree(path, ignore_errors=True)


def prefix_processes(prefix):
    """{pid: command line} of the processes whose WINEPREFIX is prefix."""
    wanted = ("WINEPREFIX=" + prefix).encode()
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % name, "rb") as f:
                found[int(name)] = f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
        except OSError:
            continue
    return found


def wine_environment(prefix):
    """The variables of scripts/wine-env.sh (lines "export NAME=VALUE") and the prefix."""
    env = {"WINEPREFIX": prefix}
    with open(os.path.join(ROOT, "scripts", "wine-env.sh"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("export ") and "=" in line:
                name, _, value = line[len("export "):].strip().partition("=")
                env[name] = value.strip('"')
    return env


def driver_exe():
    return os.path.join(OUT_DIR, "SendaraDriver.exe")


def launcher_exe():
    return os.path.join(OUT_DIR, "SendaraLaunch.exe")


def make_prefix_copy(dest):
    subprocess.run([os.path.join(ROOT, "scripts", "wine-prefix.sh"), "copy", dest],
                   stdout=subprocess.DEVNULL, check=True)


def start_xvfb():
    """A new Xvfb server on a free display number that the server picks itself."""
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        proc.kill()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number.strip().decode()


class Image:
    """The pixels of a PNG, read once through ImageMagick as 8-bit RGB."""

    def __init__(self, path):
        data = subprocess.run([CONVERT, path, "-depth", "8", "ppm:-"], stdout=subprocess.PIPE, check=True).stdout
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("unexpected image format of %s" % path)
        self.width, self.height = int(fields[1]), int(fields[2])
        self._pixels = data[pos + 1:]

    def same_pixels(self, other):
        return (self.width, self.height, self._pixels) == (other.width, other.height, other._pixels)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("pixel (%d, %d) outside %dx%d" % (x, y, self.width, self.height))
        i = 3 * (y * self.width + x)
        return tuple(self._pixels[i:i + 3])

    def region_colors(self, x, y, w, h):
        """A Counter of the colours in the rectangle, clipped to the image."""
        counts = collections.Counter()
        for row in range(max(0, y), min(self.height, y + h)):
            start = 3 * (row * self.width + max(0, x))
            end = 3 * (row * self.width + min(self.width, x + w))
            line = self._pixels[start:end]
            counts.update(tuple(line[i:i + 3]) for i in range(0, len(line), 3))
        return counts


_live = []  # instances not yet cleaned up, killed at exit so no program outlives its test process


def _kill_live():
    for app in list(_live):
        app.kill()


atexit.register(_kill_live)


class Sendara:
    """One run of the real Sendara.exe from a fresh directory of its own (its "exe dir").

    args: command-tail pieces joined by blanks as they are (nothing is quoted); tail: the raw
    command tail instead; command_line: the whole command line, executable path included.
    ini: text of Sendara.ini beside the exe (written as code page 932 with CR LF).
    files: {name: bytes or str} written into the test's files directory before start.
    exe_dir_name: the name of the exe dir inside the instance's scratch directory.
    """

    def __init__(self, args=None, ini=None, files=None, tail=None, command_line=None,
                 exe_dir_name="exe", worker=None, name=None):
        self.worker = worker or Worker.current()
        if args is not None and tail is not None:
            raise ValueError("give args or tail, not both")
        self.tail = " ".join(args) if args is not None else tail
        self.command_line = command_line
        self.name = name or _current_test_name()
        os.makedirs(SCRATCH_DIR, exist_ok=True)
        self.scratch = tempfile.mkdtemp(prefix="app-%d-" % os.getpid(), dir=SCRATCH_DIR)
        self.exe_dir = os.path.join(self.scratch, exe_dir_name)
        self.files_dir = os.path.join(self.scratch, "files")
        os.makedirs(self.exe_dir)
        os.makedirs(self.files_dir)
        for f in ("Sendara.exe", "Sendara.html"):
            source = os.path.join(OUT_DIR, f)
            if not os.path.exists(source):
                raise RuntimeError("%s is missing: build first (scripts/build.sh) or set SENDARA_OUT_DIR" % source)
            shutil.copy2(source, self.exe_dir)
        self.exe = os.path.join(self.exe_dir, "Sendara.exe")
        if ini is not None:
            self.write_ini(ini)
        for file_name, data in (files or {}).items():
            self.write_file(file_name, data)
        self.pid = None
        self.hwnd = None
        self.xid = None
        self.exit_code = None
        self._launcher = None
        self._log_path = os.path.join(self.scratch, "launch.log")
        self._shots = 0
        self._failed = False

    # -- paths and files ---------------------------------------------------------------------

    def to_windows_path(self, unix_path):
        return to_windows_path(unix_path)

    def write_file(self, name, data):
        """Writes data (bytes, or str as code page 932) into the test's files directory."""
        path = os.path.join(self.files_dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(data, str):
            data = data.encode("cp932")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def write_ini(self, text):
        text = text.replace("\r\n", "\n").replace("\n", "\r\n")
        with open(self.ini_path(), "wb") as f:
            f.write(text.encode("cp932"))

    def ini_path(self):
        return os.path.join(self.exe_dir, "Sendara.ini")

    def ini(self):
        """Sendara.ini beside the exe decoded from code page 932, or None when there is none."""
        try:
            with open(self.ini_path(), "rb") as f:
                return f.read().decode("cp932", "replace")
        except FileNotFoundError:
            return None

    # -- life ---------------------------------------------------------------------------------

    def start(self):
        if self._launcher is not None:
            raise RuntimeError("already started")
        env = dict(self.worker.env)
        env.pop("SENDARA_DRIVER_TAIL", None)
        env.pop("SENDARA_DRIVER_COMMAND_LINE", None)
        argv = ["wine", launcher_exe(), to_windows_path(self.exe)]
        if self.command_line is not None:
            env["SENDARA_DRIVER_COMMAND_LINE"] = self.command_line
        elif self.tail:
            env["SENDARA_DRIVER_TAIL"] = self.tail
        log = open(self._log_path, "wb")
        # The launcher writes to a file, never a pipe: Wine's background processes must not keep a
        # pipe of ours open.
        self._launcher = subprocess.Popen(argv, env=env, cwd=self.exe_dir, stdin=subprocess.DEVNULL,
                                          stdout=log, stderr=subprocess.STDOUT)
        log.close()
        _live.append(self)
        line = poll(lambda: self._log_value("pid") or self._log_value("error") and "error", 20)
        if line is None or line == "error":
            raise AssertionError("Sendara.exe did not start: %s" % self.log().strip())
        self.pid = int(line)
        return self

    def _log_value(self, key):
        for line in self.log().splitlines():
            if line.startswith(key + " "):
                return line[len(key) + 1:].strip()
        return None

    def log(self):
        """What the launcher and Wine printed: the program's pid, its exit code, any backtrace."""
        try:
            with open(self._log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def running(self):
        return self._launcher is not None and self._launcher.poll() is None

    def wait_window(self, timeout=10):
        """Waits for the frame window of this process; returns its X window id."""
        def probe():
            if not self.running():
                raise AssertionError("Sendara.exe ended before its window appeared: %s" % self.log().strip())
            out = self.worker.driver("find-window", self.pid)
            for line in out.splitlines():
                info = WindowInfo(*line.split("\t", 5))
                if info.visible == "1" and info.xid != "0":
                    return info
            return None
        info = poll(probe, timeout)
        if info is None:
            raise AssertionError("no frame window within %s s" % timeout)
        self.hwnd = int(info.hwnd)
        self.xid = int(info.xid)
        return self.xid

    def close(self, timeout=10):
        """WM_CLOSE to the frame; waits for the process to end and returns its exit code."""
        self.worker.driver("post", self._frame(), WM_CLOSE, 0, 0)
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=10):
        try:
            self._launcher.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self._failed = True
            self.screenshot(suffix="not-closed")
            self.kill()
            raise AssertionError("Sendara.exe did not end within %s s" % timeout)
        code = self._log_value("exit")
        self.exit_code = int(code) if code is not None else self._launcher.returncode
        self._forget()
        return self.exit_code

    def kill(self):
        if self._launcher is not None and self._launcher.poll() is None:
            if self.pid is not None:
                try:
                    self.worker.driver("terminate", self.pid, timeout=10)
                except DriverError:
                    pass
            try:
                self._launcher.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._launcher.kill()
                self._launcher.wait()
        self._forget()

    def _forget(self):
        if self in _live:
            _live.remove(self)

    def cleanup(self):
        """Removes the scratch directory, keeping the launcher log as an artefact after a failure."""
        if self._failed:
            self.save_log()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def __enter__(self):
        self.start()
        try:
            self.wait_window()
        except BaseException:
            self._failed = True
            self.kill()
            self.cleanup()
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None and not issubclass(exc_type, unittest.SkipTest):
            self._failed = True
            if self.running():
                try:
                    self.screenshot(suffix="failure")
                except Exception:  # the shot is a courtesy; the test's own error matters
                    pass
        self.kill()
        self.cleanup()
        return False

    # -- artefacts ----------------------------------------------------------------------------

    def artifact_path(self, suffix, ext):
        folder = os.path.join(ARTIFACTS_DIR, "e2e")
        os.makedirs(folder, exist_ok=True)
        self._shots += 1
        return os.path.join(folder, "%s-%d-%s.%s" % (self.name, self._shots, suffix, ext))

    def save_log(self):
        text = self.log()
        if text:
            with open(self.artifact_path("wine", "log"), "w") as f:
                f.write(text)

    def screenshot(self, path=None, suffix="shot"):
        """The frame's X window as a PNG (frame-window coordinates); returns its path."""
        path = path or self.artifact_path(suffix, "png")
        self.worker.run(["import", "-window", str(self._xid()), path])
        return path

    def pixel(self, png, x, y):
        return Image(png).pixel(x, y)

    def region_colors(self, png, x, y, w, h):
        return Image(png).region_colors(x, y, w, h)

    # -- reading the program ------------------------------------------------------------------

    def _frame(self):
        if self.hwnd is None:
            self.wait_window()
        return self.hwnd

    def _xid(self):
        if self.xid is None:
            self.wait_window()
        return self.xid

    def status(self, part):
        return self.worker.driver("status", self._frame(), part)

    def wait_status(self, part, predicate_or_text, timeout=10):
        return self._wait(lambda: self.status(part), predicate_or_text, timeout, "status part %d" % part)

    def load_state(self):
        """(loading, ended): whether a load runs, and how many loads ended or were stopped since
        the start, as the program itself answers (WM_LOAD_STATE)."""
        loading, ended = self.worker.driver("load-state", self._frame()).split()
        return loading == "1", int(ended)

    def wait_loaded(self, loads=1, timeout=30):
        """Waits until `loads` loads have ended and none runs; returns the status part 0 then."""
        def probe():
            loading, ended = self.load_state()
            return True if not loading and ended >= loads else None
        found = poll(probe, timeout, interval=0.01)
        if found is None:
            self._failed = True
            raise AssertionError("load state: waited %s s for %d ended loads; last %r" % (
                timeout, loads, self.load_state()))
        return self.status(0)

    def title(self):
        return self.worker.driver("title", self._frame())

    def wait_title(self, text_or_predicate, timeout=10):
        return self._wait(self.title, text_or_predicate, timeout, "title")

    def _wait(self, read, expected, timeout, what):
        check = expected if callable(expected) else (lambda text: text == expected)
        seen = []

        def probe():
            text = read()
            seen.append(text)
            return text if check(text) else None
        found = poll(probe, timeout)
        if found is None:
            self._failed = True
            raise AssertionError("%s: waited %s s for %r; last seen %r" % (
                what, timeout, expected, seen[-1] if seen else None))
        return found

    def view_rect(self):
        return tuple(int(v) for v in self.worker.driver("view-rect", self._frame()).split())

    def client_rect(self, hwnd=None):
        return tuple(int(v) for v in self.worker.driver("client-rect", hwnd or self._frame()).split())

    def window_rect(self, hwnd=None):
        return tuple(int(v) for v in self.worker.driver("window-rect", hwnd or self._frame()).split())

    # -- acting on the program ----------------------------------------------------------------

    def key(self, *keys, window=None):
        """Keys as X delivers them (xdotool names: "ctrl+o", "Left", "shift+space"), to the frame
        or to the X window given."""
        self.worker.run(["xdotool", "key", "--window", str(window or self._xid())] + list(keys))

    def type_text(self, text, window=None):
        """Types text into the window with the keyboard focus (or the X window given)."""
        argv = ["xdotool", "type"]
        if window:
            argv += ["--window", str(window)]
        self.worker.run(argv + ["--", text])

    def _frame_point(self, x, y, relative_to):
        if relative_to == "view":
            left, top, _, _ = self.view_rect()
            return x + left, y + top
        if relative_to == "frame":
            return x, y
        raise ValueError("relative_to is 'view' or 'frame'")

    def click(self, x, y, button=1, relative_to="view", count=1):
        """A mouse click at (x, y) in the view's client area (or the frame window's, with
        relative_to="frame")."""
        fx, fy = self._frame_point(x, y, relative_to)
        self.worker.run(["xdotool", "mousemove", "--window", str(self._xid()), str(fx), str(fy),
                         "click", "--repeat", str(count), str(button)])

    def drag(self, x1, y1, x2, y2, button=1, relative_to="view", steps=8):
        """Presses at (x1, y1), moves in steps to (x2, y2) and releases, as a hand would."""
        sx, sy = self._frame_point(x1, y1, relative_to)
        ex, ey = self._frame_point(x2, y2, relative_to)
        win = str(self._xid())
        argv = ["xdotool", "mousemove", "--window", win, str(sx), str(sy), "mousedown", str(button)]
        for i in range(1, steps + 1):
            px = sx + (ex - sx) * i // steps
            py = sy + (ey - sy) * i // steps
            argv += ["mousemove", "--window", win, str(px), str(py)]
        argv += ["mouseup", str(button)]
        self.worker.run(argv)

    def command(self, cmd_id):
        """WM_COMMAND(cmd_id) posted to the frame, as its menu would send it."""
        self.worker.driver("command", self._frame(), cmd_id)

    def post(self, message, wparam=0, lparam=0, hwnd=None):
        self.worker.driver("post", hwnd or self._frame(), message, wparam, lparam)

    def drop_files(self, unix_paths):
        self.worker.driver("drop", self._frame(), *[to_windows_path(p) for p in unix_paths])

    def make_shortcut(self, lnk_unix_path, target_unix_path):
        self.worker.driver("shortcut", to_windows_path(lnk_unix_path), to_windows_path(target_unix_path))
        return lnk_unix_path

    def dialogs(self):
        out = self.worker.driver("dialogs", self.pid)
        return [WindowInfo(*line.split("\t", 5)) for line in out.splitlines() if line]

    def find_dialog(self, title=None, timeout=5):
        """Waits for a visible top-level dialog (#32770) of the program, with that title if given."""
        def probe():
            for d in self.dialogs():
                if d.visible == "1" and (title is None or d.title == title):
                    return d._replace(hwnd=int(d.hwnd), pid=int(d.pid), xid=int(d.xid))
            return None
        found = poll(probe, timeout)
        if found is None:
            self._failed = True
            raise AssertionError("no dialog %r within %s s" % (title, timeout))
        return found

    def wait_no_dialog(self, timeout=5):
        if poll(lambda: True if not any(d.visible == "1" for d in self.dialogs()) else None, timeout) is None:
            self._failed = True
            raise AssertionError("a dialog is still open after %s s" % timeout)

    def children(self, hwnd):
        out = self.worker.driver("children", hwnd)
        rows = []
        for line in out.rstrip("\r\n").split("\n"):
            fields = line.split("\t", 5)
            if len(fields) < 6:
                # A text of several lines (a message box's) goes on in the lines after its row.
                if rows:
                    rows[-1] = rows[-1]._replace(text=rows[-1].text + "\n" + line)
                continue
            h, cid, cls, vis, ena, text = fields
            rows.append(ChildInfo(int(h), int(cid), cls, vis == "1", ena == "1", text))
        return rows

    def combo_items(self, hwnd):
        """The texts of a combo box's list, in order."""
        out = self.worker.driver("combo-items", hwnd)
        return out.split("\n") if out else []

    def list_box(self, hwnd, most=None):
        """(selected index or -1, [entry texts]) of a list box of the program; with most, only
        the first that many entries are read and the third item is the number of entries."""
        args = [hwnd] if most is None else [hwnd, most]
        lines = self.worker.driver("listbox", *args, timeout=60).split("\n")
        selected, count = (int(v) for v in lines[0].split())
        return (selected, lines[1:]) if most is None else (selected, lines[1:], count)

    def set_text(self, hwnd, text):
        self.worker.driver("settext", hwnd, text)

    def click_button(self, dialog_hwnd, control_id):
        self.worker.driver("click-button", dialog_hwnd, control_id)

    def fill_file_dialog(self, path, timeout=5):
        """Types path (unix or Windows form) into the open or save dialog and presses OK; waits
        for the dialog to go."""
        dialog = self.find_dialog(timeout=timeout)
        win = path if ":" in path[:3] else to_windows_path(path)
        self.worker.driver("fill-file-dialog", dialog.hwnd, win)
        # That dialog: a message box the choice brings up may already stand in its place.
        if poll(lambda: True if not any(int(d.hwnd) == dialog.hwnd and d.visible == "1"
                                        for d in self.dialogs()) else None, timeout) is None:
            self._failed = True
            raise AssertionError("the file dialog is still open after %s s" % timeout)

    # -- clipboard on the worker's display ----------------------------------------------------

    def set_clipboard(self, text):
        # xclip stays in the background as the selection's owner until another client takes it.
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], env=self.worker.env,
                       input=text.encode("utf-8"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=10, check=True)

    def get_clipboard(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.worker.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""

    def empty_clipboard(self):
        self.worker.driver("clipboard-empty")

    def clipboard_bytes(self):
        """The clipboard's CF_TEXT exactly as the program placed it (CR LF kept), or None."""
        try:
            return bytes.fromhex(self.worker.driver("clipboard-bytes"))
        except DriverError:
            return None

    def clipboard_locale(self):
        """The CF_LOCALE identifier on the clipboard, or None."""
        answer = self.worker.driver("clipboard-locale")
        return None if answer == "none" else int(answer)

    def clipboard_sequence(self):
        return int(self.worker.driver("clipboard-sequence"))

    def wait_clipboard_change(self, sequence, timeout=10):
        """Waits until the clipboard changed after `sequence` and holds CF_TEXT; returns the text
        block's size."""
        return self.wait_clipboard_times(sequence, timeout)[1]

    def clipboard_digest(self, unicode, timeout=120):
        """The clipboard's CF_UNICODETEXT (or CF_TEXT) as the driver, a 32-bit program, gets it:
        (bytes before the terminator, the block's size, their zlib CRC-32, ms to get the data)."""
        answer = self.worker.driver("clipboard-digest", 13 if unicode else 1, timeout=timeout)
        return tuple(int(field) for field in answer.split("\t"))

    def wait_clipboard_times(self, sequence, timeout=10):
        """As wait_clipboard_change: (ms until the text was read, its block's size, ms until the
        clipboard changed), timed by the driver from its start."""
        answer = self.worker.driver("clipboard-wait", sequence, int(timeout * 1000),
                                    timeout=timeout + 10)
        read, size, changed = answer.split("\t")
        return int(read), int(size), int(changed)


def safe_name(name):
    return "".join(c if c.isalnum() or c in "._-" else "_" for c in name)[-120:]


def _current_test_name():
    """The id of the running unittest test, for artefact names; the runner sets it."""
    return safe_name(os.environ.get("SENDARA_E2E_TEST", "") or "test")


if __name__ == "__main__":
    sys.exit("harness.py is a library: run tests with tests/e2e/run.py")
