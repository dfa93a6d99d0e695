"""The start path: setup's stamp, the run command's build check and its lingering Wine server, and
the desktop entry of ./sendara --install. Every test works in a directory of its own (a copy of
the scripts or of the whole checkout, a home of its own), so that it runs beside any other."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import harness
from harness import CONVERT, SCRATCH_DIR, WM_CLOSE, Worker, poll, prefix_processes, to_windows_path

ROOT = harness.ROOT


def scratch(tag):
    """A directory under the scratch folder named so that a killed run's leftovers are removed."""
    os.makedirs(SCRATCH_DIR, exist_ok=True)
    return tempfile.mkdtemp(prefix="%s-%d-" % (tag, os.getpid()), dir=SCRATCH_DIR)


def write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


# -- setup's stamp ------------------------------------------------------------------------------

# Stand-ins for the tools that change the system. dpkg-query answers as the real one does except
# for the packages named in SHIM_REMOVED, which it reports as removed; apt-get and apt-cache only
# record what they were asked. Every call is logged.
SHIMS = {
    "dpkg-query": """#!/bin/sh
echo "dpkg-query $*" >>"$SHIM_LOG"
for p in "$@"; do
  for r in $SHIM_REMOVED; do
    if [ "$p" = "$r" ]; then printf 'deinstall ok config-files'; exit 0; fi
  done
done
exec /usr/bin/dpkg-query "$@"
""",
    "apt-get": """#!/bin/sh
echo "apt-get $*" >>"$SHIM_LOG"
""",
    "apt-cache": """#!/bin/sh
echo "apt-cache $*" >>"$SHIM_LOG"
""",
    "sudo": """#!/bin/sh
exec "$@"
""",
}


class SetupStampTests(unittest.TestCase):
    """scripts/setup.sh, run from a copy of its own so that its stamp is the test's."""

    def setUp(self):
        if not shutil.which("dpkg-query") or not os.path.exists("/var/lib/dpkg/status"):
            self.skipTest("setup.sh works with dpkg, which this machine has not")
        self.dir = scratch("setup")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.makedirs(os.path.join(self.dir, "scripts"))
        shutil.copy2(os.path.join(ROOT, "scripts", "setup.sh"), os.path.join(self.dir, "scripts"))
        shims = os.path.join(self.dir, "shims")
        os.makedirs(shims)
        for name, text in SHIMS.items():
            write_script(os.path.join(shims, name), text)
        self.log = os.path.join(self.dir, "calls.log")
        self.stamp = os.path.join(self.dir, "build", "setup.stamp")
        self.env = dict(os.environ, PATH=shims + os.pathsep + os.environ["PATH"], SHIM_LOG=self.log,
                        SHIM_REMOVED="")

    def setup(self, *args, removed=""):
        if os.path.exists(self.log):
            os.remove(self.log)
        env = dict(self.env, SHIM_REMOVED=removed)
        result = subprocess.run([os.path.join(self.dir, "scripts", "setup.sh")] + list(args), env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout.decode("utf-8", "replace"))
        calls = open(self.log).read().splitlines() if os.path.exists(self.log) else []
        return calls, result.stdout.decode("utf-8", "replace")

    def read_stamp(self):
        with open(self.stamp) as f:
            return f.read()

    def test_a_stamp_that_agrees_skips_every_check(self):
        calls, _ = self.setup()
        self.assertTrue(any(c.startswith("dpkg-query") for c in calls), "no stamp, yet nothing was checked")
        self.assertFalse([c for c in calls if c.startswith("apt-get")], "installed with nothing missing")
        stamp = self.read_stamp()
        self.assertIn("locale ja_JP.UTF-8", stamp)
        self.assertIn("/var/lib/dpkg/status", stamp)
        calls, _ = self.setup()
        self.assertEqual(calls, [], "a second run checked again")
        self.assertEqual(self.read_stamp(), stamp)
        calls, _ = self.setup("--full")
        self.assertTrue(any(c.startswith("dpkg-query") for c in calls), "--full did not check")

    def test_a_stamp_that_disagrees_runs_the_full_setup_which_installs_what_was_removed(self):
        self.setup()
        current = self.read_stamp()
        lines = current.splitlines()
        packages = next(l for l in lines if l.startswith("packages "))
        dpkg = next(l for l in lines if l.startswith("/var/lib/dpkg/status "))
        cases = [
            # The package database changed since the stamp: a package was removed, say.
            ("the package database changed", current.replace(dpkg, "/var/lib/dpkg/status 2020-01-01 00:00:00.0 +0000 1")),
            # The list grew since: the stamp was written for fewer packages.
            ("the list changed", current.replace(packages, packages.rsplit(" ", 1)[0])),
            ("another locale", current.replace("locale ja_JP.UTF-8", "locale C.UTF-8")),
            ("an empty stamp", ""),
        ]
        for label, stale in cases:
            with self.subTest(label):
                with open(self.stamp, "w") as f:
                    f.write(stale)
                calls, out = self.setup(removed="xclip")
                self.assertIn("dpkg-query -W -f=${Status} xclip", calls)
                installs = [c for c in calls if c.startswith("apt-get") and " install " in c]
                self.assertEqual(len(installs), 1, calls)
                self.assertTrue(installs[0].endswith(" xclip"), installs[0])
                self.assertIn("setup: installing xclip", out)
                self.assertEqual(self.read_stamp(), current, "the stamp was not brought up to date")
                calls, _ = self.setup(removed="xclip")
                self.assertEqual(calls, [], "the renewed stamp did not hold")


# -- the run command: rebuilding, the lingering server ----------------------------------------

LINGER = 20


def server_of(prefix):
    for pid, cmdline in prefix_processes(prefix).items():
        if "wineserver" in cmdline.split(" ", 1)[0]:
            return pid, cmdline
    return None


class Reader(threading.Thread):
    """Reads a pipe to its end, as a script reading the run command's output would."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.data = b""
        self.ended = None

    def run(self):
        self.data = self.stream.read()
        self.ended = time.monotonic()


class RunCommandTests(unittest.TestCase):
    """./sendara of a copy of the checkout, with its own build, a prefix of its own (a copy of the
    test template) and a short linger."""

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch("start")
        cls.checkout = os.path.join(cls.dir, "checkout")
        shutil.copytree(ROOT, cls.checkout, symlinks=True,
                        ignore=shutil.ignore_patterns("build", ".git", "__pycache__"))
        wine_dir = os.path.join(cls.dir, "wine")
        cls.prefix = os.path.join(wine_dir, "run")
        harness.make_prefix_copy(cls.prefix)
        cls.display = Worker.current().display
        cls.env = dict(os.environ, DISPLAY=cls.display, SENDARA_WINE_DIR=wine_dir,
                       SENDARA_WINE_LINGER=str(LINGER), SENDARA_JOBS="4")
        for name in ("WINEPREFIX", "WINESERVER"):
            cls.env.pop(name, None)
        cls.text = os.path.join(cls.dir, "novel.txt")
        with open(cls.text, "wb") as f:
            f.write("吾輩は猫である。\r\n名前はまだ無い。\r\n".encode("cp932"))
        cls.exe = os.path.join(cls.checkout, "build", "win32", "out", "Sendara.exe")
        cls.observer = None

    @classmethod
    def tearDownClass(cls):
        if cls.observer is not None:
            cls.observer.stop()
        for pid in prefix_processes(cls.prefix):
            try:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read().strip() == "sleep":  # the desktop keeper's timer
                        os.kill(pid, signal.SIGTERM)
            except OSError:
                pass
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=cls.prefix),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def start(self, piped=False):
        """./sendara on the text; returns the process, its output (a log file or a pipe reader)."""
        out = subprocess.PIPE if piped else open(os.path.join(self.dir, "run.log"), "wb")
        proc = subprocess.Popen([os.path.join(self.checkout, "sendara"), self.text], env=self.env,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        if not piped:
            out.close()
        self.addCleanup(lambda: proc.poll() is not None or (proc.kill(), proc.wait()))
        reader = None
        if piped:
            reader = Reader(proc.stdout)
            reader.start()
        return proc, reader

    def output(self, reader):
        if reader is not None:
            return reader.data.decode("utf-8", "replace")
        with open(os.path.join(self.dir, "run.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_window(self, proc, timeout, reader=None):
        """Waits (through the first build) for the run prefix's server, then for Sendara's frame;
        the observing driver is started only after the run command's own server is up."""
        found = poll(lambda: server_of(self.prefix) or (proc.poll() is not None and "ended") or None, timeout, 0.2)
        self.assertIsNotNone(found, "no Wine server for the run prefix within %d s" % timeout)
        if found == "ended":
            if reader is not None:
                reader.join(10)
            self.fail("./sendara ended early (code %s): %s" % (proc.returncode, self.output(reader)))
        if RunCommandTests.observer is None:
            RunCommandTests.observer = Worker(self.display, self.prefix)
        key = to_windows_path(self.exe)

        def frame():
            if proc.poll() is not None:
                raise AssertionError("./sendara ended before its window appeared (code %s)" % proc.returncode)
            lines = self.observer.driver("find-window", key).splitlines()
            return int(lines[0].split("\t")[0]) if lines else None
        hwnd = poll(frame, 60, 0.1)
        self.assertIsNotNone(hwnd, "no Sendara window")
        return hwnd, found[1]

    def close(self, proc, hwnd):
        self.observer.driver("post", hwnd, WM_CLOSE, 0, 0)
        self.assertEqual(proc.wait(timeout=30), 0)

    def test_builds_once_rebuilds_after_a_source_change_and_its_wine_lingers_then_ends(self):
        # First start: everything is built; the server is new, and with it the prefix's services.
        # Their inheriting the output would hold a reader of it until the server is gone.
        proc, reader = self.start(piped=True)
        hwnd, server = self.wait_window(proc, 600, reader)
        self.assertIn("-p%d" % LINGER, server, "the server is not the run command's lingering one")
        self.close(proc, hwnd)
        closed = time.monotonic()
        reader.join(LINGER)
        self.assertIsNotNone(reader.ended, "the output stayed open after Sendara ended")
        self.assertLess(reader.ended - closed, LINGER / 2, "the output stayed open while the server lingered")
        self.assertIn("building Sendara.exe", self.output(reader))
        built = os.stat(self.exe).st_mtime_ns

        # Second start, nothing changed: no build.
        proc, _ = self.start()
        hwnd, _ = self.wait_window(proc, 60)
        self.close(proc, hwnd)
        self.assertNotIn("building", self.output(None))
        self.assertEqual(os.stat(self.exe).st_mtime_ns, built, "rebuilt although nothing changed")

        # A change to a documentation file is no source change either.
        with open(os.path.join(self.checkout, "README.md"), "a") as f:
            f.write("\n")
        # A source change: the next start builds before it runs.
        main = os.path.join(self.checkout, "app", "Main.cpp")
        with open(main, "a") as f:
            f.write("\n// changed\n")
        proc, _ = self.start()
        hwnd, _ = self.wait_window(proc, 300)
        self.close(proc, hwnd)
        self.assertIn("sources changed since the last build: building Sendara.exe", self.output(None))
        self.assertGreater(os.stat(self.exe).st_mtime_ns, built, "the exe was not rebuilt")

        # With no program of the prefix left, the desktop process stays (Wine would end it after
        # a second), so does the server; after the linger the keeper of the desktop goes, after
        # the server's own linger the server, and everything of the prefix with them.
        self.observer.stop()
        RunCommandTests.observer = None
        time.sleep(5)
        processes = " | ".join(prefix_processes(self.prefix).values())
        self.assertIsNotNone(server_of(self.prefix), "the server did not linger")
        self.assertIn("explorer.exe", processes, "the desktop process did not stay")
        left = poll(lambda: None if prefix_processes(self.prefix) else True, 2 * LINGER + 60, 0.5)
        self.assertTrue(left, "still running %d s after the last program: %s" % (
            2 * LINGER + 60, prefix_processes(self.prefix)))


# -- the desktop entry ---------------------------------------------------------------------------

def unescape_string(value):
    """A desktop entry's string value with its escapes undone."""
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


RESERVED = set(" \t\n\"'\\><~|&;$*?#()`")


def exec_argv(value):
    """The arguments of an Exec value as the desktop entry rules split them; a reserved character
    outside quotes, or a ` or $ inside them without its backslash, is an error."""
    line = unescape_string(value)
    args, current, quoted, started, i = [], [], False, False, 0
    while i < len(line):
        c = line[i]
        if quoted:
            if c == "\\":
                if i + 1 >= len(line) or line[i + 1] not in "\"`$\\":
                    raise ValueError("a lone backslash in a quoted argument: %r" % line)
                current.append(line[i + 1])
                i += 1
            elif c == '"':
                quoted = False
            elif c in "`$":
                raise ValueError("%r unescaped in a quoted argument: %r" % (c, line))
            else:
                current.append(c)
        elif c == '"':
            quoted = started = True
        elif c == " ":
            if started:
                args.append("".join(current))
            current, started = [], False
        elif c in RESERVED:
            raise ValueError("%r unquoted in %r" % (c, line))
        else:
            current.append(c)
            started = True
        i += 1
    if quoted:
        raise ValueError("an unclosed quote in %r" % line)
    if started:
        args.append("".join(current))
    return args


def read_entry(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    for line in lines[1:]:
        key, _, value = line.partition("=")
        values[key] = value
    return values


def rgba(path):
    return subprocess.run([CONVERT, path, "-depth", "8", "rgba:-"], stdout=subprocess.PIPE, check=True).stdout


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder) for f in fs)


ICONS = ["icons/hicolor/%dx%d/apps/sendara.png" % (s, s) for s in (16, 32, 64, 128)]


class DesktopEntryTests(unittest.TestCase):
    def setUp(self):
        self.dir = scratch("desktop")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.home = os.path.join(self.dir, "home")
        self.data = os.path.join(self.dir, "data")
        os.makedirs(self.home)

    def sendara(self, command, *args, xdg=None, check=True):
        env = dict(os.environ, HOME=self.home)
        env.pop("XDG_DATA_HOME", None)
        if xdg is not None:
            env["XDG_DATA_HOME"] = xdg
        result = subprocess.run([command] + list(args), env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if check:
            self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
        return result

    def check_entry(self, data, command):
        entry_path = os.path.join(data, "applications", "sendara.desktop")
        entry = read_entry(entry_path)
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(exec_argv(entry["Exec"]), [command, "%f"])
        self.assertEqual(unescape_string(entry["TryExec"]), command)
        self.assertIn("text/plain", entry["MimeType"].split(";"))
        self.assertEqual(entry["Icon"], "sendara")
        if shutil.which("desktop-file-validate"):
            result = subprocess.run(["desktop-file-validate", entry_path], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            self.assertEqual(result.returncode, 0, result.stdout.decode("utf-8", "replace"))
        # The PNG icons show the pixels of the program's own icon (16 and 32 drawn, the larger
        # ones its 32 enlarged).
        ico = os.path.join(ROOT, "resources", "Sendara.ico")
        small, large = rgba(ico + "[0]"), rgba(ico + "[1]")
        for icon in ICONS:
            size = int(icon.split("/")[2].split("x")[0])
            pixels = rgba(os.path.join(data, icon))
            self.assertEqual(len(pixels), size * size * 4, icon)
            base, source = (16, small) if size == 16 else (32, large)
            factor = size // base
            expected = b"".join(source[4 * ((y // factor) * base + x // factor):][:4]
                                for y in range(size) for x in range(size))
            self.assertEqual(pixels, expected, "%s is not the program's icon" % icon)
        return entry

    def test_installs_into_the_users_own_folders_and_uninstalls_cleanly(self):
        command = os.path.join(ROOT, "sendara")
        self.sendara(command, "--install", xdg=self.data)
        self.assertEqual(files_under(self.home), [], "wrote into the home beside XDG_DATA_HOME")
        installed = [f for f in files_under(self.data) if f != "applications/mimeinfo.cache"]
        self.assertEqual(installed, sorted(["applications/sendara.desktop"] + ICONS))
        self.check_entry(self.data, command)
        # Installing again replaces the same files.
        self.sendara(command, "--install", xdg=self.data)
        self.assertEqual([f for f in files_under(self.data) if f != "applications/mimeinfo.cache"], installed)

        self.sendara(command, "--uninstall", xdg=self.data)
        self.assertEqual(files_under(self.data), [])
        result = self.sendara(command, "--uninstall", xdg=self.data)
        self.assertIn("nothing to remove", result.stdout.decode())

    def test_without_an_absolute_xdg_data_home_the_home_share_folder_is_used(self):
        command = os.path.join(ROOT, "sendara")
        share = os.path.join(self.home, ".local", "share")
        for xdg in (None, "", "relative/share"):
            with self.subTest(xdg=xdg):
                self.sendara(command, "--install", xdg=xdg)
                self.check_entry(share, command)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "relative")))
                self.sendara(command, "--uninstall", xdg=xdg)
                self.assertEqual(files_under(self.home), [])

    def checkout_at(self, name):
        """The scripts and icons of the checkout copied to a folder of that name."""
        checkout = os.path.join(self.dir, name)
        os.makedirs(os.path.join(checkout, "scripts"))
        os.makedirs(os.path.join(checkout, "resources"))
        shutil.copy2(os.path.join(ROOT, "sendara"), checkout)
        for script in ("run.sh", "desktop.sh"):
            shutil.copy2(os.path.join(ROOT, "scripts", script), os.path.join(checkout, "scripts"))
        for icon in os.listdir(os.path.join(ROOT, "resources")):
            if icon.endswith(".png"):
                shutil.copy2(os.path.join(ROOT, "resources", icon), os.path.join(checkout, "resources"))
        return checkout

    def test_a_checkout_path_with_blanks_and_shell_characters_is_quoted(self):
        checkout = self.checkout_at("my books $HOME `id` \"q\" 'a' \\b;&|<>*?#()~ 本")
        command = os.path.join(checkout, "sendara")
        self.sendara(command, "--install", xdg=self.data)
        entry = self.check_entry(self.data, command)
        gio = shutil.which("gio")
        if not gio:
            return
        # GLib's own reading of the entry, as a file manager's "Open with" does: the command
        # (replaced by one that records its arguments) gets the file and nothing else.
        record = os.path.join(self.dir, "argv")
        write_script(command, '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >"%s"\n' % record)
        text = os.path.join(self.dir, "a novel; (2).txt")
        open(text, "w").close()
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=self.data)
        subprocess.run([gio, "launch", os.path.join(self.data, "applications", "sendara.desktop"), text],
                       env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30, check=True)
        got = poll(lambda: open(record).read() if os.path.exists(record) else None, 10)
        self.assertEqual(got, text + "\n", entry["Exec"])

    def test_a_percent_in_the_path_is_refused_and_nothing_is_written(self):
        checkout = self.checkout_at("100% books")
        result = self.sendara(os.path.join(checkout, "sendara"), "--install", xdg=self.data, check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("%", result.stderr.decode())
        self.assertEqual(files_under(self.data) if os.path.exists(self.data) else [], [])


if __name__ == "__main__":
    unittest.main()
