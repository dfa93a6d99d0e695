"""What the build must deliver: a statically linked GUI exe that needs only Windows' own DLLs,
with its manifest, version resource and the resources the code loads by number, the help file
beside it, the sample text in Shift_JIS, and a run command that explains a missing display."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import harness

EXE = os.path.join(harness.OUT_DIR, "Sendara.exe")

# Windows' own DLLs; anything else (libstdc++, libgcc, libwinpthread) would have to ship with it.
SYSTEM_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "COMCTL32.DLL", "COMDLG32.DLL",
               "SHELL32.DLL", "OLE32.DLL", "ADVAPI32.DLL", "MSVCRT.DLL"}

RT_CURSOR_GROUP, RT_DIALOG, RT_STRING, RT_MENU, RT_ACCELERATOR = 12, 5, 6, 4, 9
RT_ICON_GROUP, RT_VERSION, RT_MANIFEST = 14, 16, 24


def objdump():
    for tool in ("i686-w64-mingw32-objdump", "objdump"):
        if shutil.which(tool):
            return tool
    raise unittest.SkipTest("no objdump")


def pe_resources(path):
    """{(type id, resource id): data} of a PE file's resource tree (ids only; names are skipped)."""
    with open(path, "rb") as f:
        image = f.read()
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    rsrc_rva, rsrc_size = struct.unpack_from("<II", image, directories + 2 * 8)
    if not rsrc_size:
        return {}
    table = optional + optional_size
    spans = []
    for i in range(sections):
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        spans.append((vaddr, max(vsize, rawsize), rawptr))

    def offset(rva):
        for vaddr, size, rawptr in spans:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + rawptr
        raise ValueError("RVA %#x outside every section" % rva)
    base = offset(rsrc_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", image, base + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", image, base + directory + 16 + 8 * i)
            yield name, target

    found = {}
    for type_id, type_dir in entries(0):
        if type_id & 0x80000000 or not type_dir & 0x80000000:
            continue
        for res_id, res_dir in entries(type_dir & 0x7FFFFFFF):
            if res_id & 0x80000000 or not res_dir & 0x80000000:
                continue
            for _, leaf in entries(res_dir & 0x7FFFFFFF):
                data_rva, size = struct.unpack_from("<II", image, base + leaf)
                start = offset(data_rva)
                found[(type_id, res_id)] = image[start:start + size]
                break
    return found


class ExeTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists(EXE):
            raise AssertionError("%s is missing: build first (scripts/build.sh win32)" % EXE)
        cls.headers = subprocess.run([objdump(), "-p", EXE], stdout=subprocess.PIPE, check=True,
                                     universal_newlines=True).stdout
        cls.resources = pe_resources(EXE)

    def test_imports_only_windows_own_dlls(self):
        dlls = {line.split(":", 1)[1].strip().upper()
                for line in self.headers.splitlines() if "DLL Name:" in line}
        self.assertIn("KERNEL32.DLL", dlls)
        self.assertEqual(dlls - SYSTEM_DLLS, set(), "needs DLLs that Windows does not have")
        # Bound on first use (system/LateBinding.h): every start would load them, and what
        # they bring along, for a dialog, a drop or a shortcut that most starts never see.
        self.assertEqual(dlls & {"SHELL32.DLL", "OLE32.DLL", "COMDLG32.DLL"}, set(),
                         "imports a library that is bound on first use")

    def test_is_a_gui_program(self):
        subsystem = [line for line in self.headers.splitlines() if line.startswith("Subsystem")]
        self.assertEqual(len(subsystem), 1)
        self.assertIn("(Windows GUI)", subsystem[0])

    def test_is_large_address_aware(self):
        # A 32-bit program gets 4 GB of address space on a 64-bit system only with this flag.
        characteristics = [line for line in self.headers.splitlines() if line.startswith("Characteristics")]
        self.assertEqual(len(characteristics), 1)
        self.assertTrue(int(characteristics[0].split()[1], 16) & 0x20, characteristics[0])

    def test_manifest_asks_for_common_controls_6(self):
        manifest = self.resources.get((RT_MANIFEST, 1))
        self.assertIsNotNone(manifest, "no manifest resource 1")
        text = manifest.decode("utf-8")
        self.assertIn('name="Microsoft.Windows.Common-Controls"', text)
        self.assertIn('version="6.0.0.0"', text)

    def test_version_resource(self):
        version = self.resources.get((RT_VERSION, 1))
        self.assertIsNotNone(version, "no version resource")
        self.assertIn("VS_VERSION_INFO".encode("utf-16-le"), version)
        self.assertIn(struct.pack("<I", 0xFEEF04BD), version)  # VS_FIXEDFILEINFO's signature
        self.assertIn("FileVersion".encode("utf-16-le"), version)

    def test_resources_the_code_loads_by_number(self):
        wanted = [(RT_ICON_GROUP, 101), (RT_CURSOR_GROUP, 113), (RT_ACCELERATOR, 103),
                  (RT_MENU, 102), (RT_MENU, 116), (RT_MENU, 117),
                  (RT_DIALOG, 104), (RT_DIALOG, 105), (RT_DIALOG, 107), (RT_DIALOG, 109), (RT_DIALOG, 114),
                  (RT_STRING, 1), (RT_STRING, 2)]  # string blocks of 16: entries 1-15 and 16-21
        missing = [w for w in wanted if w not in self.resources]
        self.assertEqual(missing, [], "missing (type, id) resources")

    def test_help_file_beside_the_exe(self):
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(EXE), "Sendara.html")))


class RunCommandTests(unittest.TestCase):
    def test_without_a_display_it_says_so_in_one_line(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        result = subprocess.run([os.path.join(harness.ROOT, "sendara")], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertNotEqual(result.returncode, 0)
        lines = result.stderr.decode().strip().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("display", lines[0])

    def test_sample_text_is_shift_jis(self):
        built = os.path.join(harness.ROOT, "build", "samples", "sample.txt")
        if not os.path.exists(built):
            self.skipTest("the sample is not built (scripts/build.sh sample)")
        with open(os.path.join(harness.ROOT, "samples", "sample.txt"), encoding="utf-8") as f:
            source = f.read()
        with open(built, "rb") as f:
            self.assertEqual(f.read().decode("cp932"), source)


if __name__ == "__main__":
    unittest.main()


def layer_table(*rows):
    """A HACKING.md whose layer table has these rows, bottom-up: each a string of folders."""
    return "# Hacking\n\n| layer | folders | what |\n|---|---|---|\n" + "".join(
        "| %d | %s | |\n" % (n, " ".join("`%s/`" % f for f in row.split()))
        for n, row in reversed(list(enumerate(rows)))) + "\nprose\n"


def write_tree(root, tree):
    for path, text in tree.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


class IncludeGraphTests(unittest.TestCase):
    """scripts/include-graph.py over small trees, and over the product itself."""

    SCRIPT = os.path.join(harness.ROOT, "scripts", "include-graph.py")

    def check(self, tree):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, tree)
            run = subprocess.run([sys.executable, self.SCRIPT, root], stdout=subprocess.PIPE,
                                 universal_newlines=True, timeout=60)
        return run.returncode, run.stdout

    def test_a_cycle_through_three_folders_fails_and_names_its_files(self):
        code, out = self.check({
            "HACKING.md": layer_table("c", "b", "a"),
            "a/A.cpp": '#include "b/B.h"\n', "b/B.h": '#include "c/C.h"\n',
            "c/C.cpp": '#include "a/A.h"\n', "a/A.h": "", "c/C.h": "",
            "tests/T.cpp": '#include "a/A.h"\n#include "c/C.h"\n',
        })
        self.assertEqual(code, 1, out)
        self.assertIn("CYCLE between folders: a <-> b <-> c", out)
        self.assertIn("UPWARD include c (layer 0) -> a (layer 2)\n  c -> a: c/C.cpp", out)
        self.assertNotIn("tests", out)

    def test_layers_without_a_cycle_pass(self):
        code, out = self.check({
            "HACKING.md": layer_table("low", "mid", "top"),
            "top/Main.cpp": '#include "mid/M.h"\n#include "low/L.h"\n',
            "mid/M.h": '#include "low/L.h"\n#include <windows.h>\n', "low/L.h": "",
        })
        self.assertEqual(code, 0, out)
        self.assertIn("0: low\n  1: mid\n  2: top", out)
        self.assertIn("every include runs down the declared layers", out)

    def test_what_breaks_the_declared_order_or_mixes_the_core_is_refused(self):
        core = ("set(SENDARA_CORE_SOURCES\n  core/text/Text.cpp\n  %s\n)\n"
                "set(SENDARA_WIN32_SOURCES\n  top/Main.cpp\n)\n")
        base = {"HACKING.md": layer_table("core/text", "top"), "core/text/Text.cpp": "",
                "top/Main.cpp": '#include "core/text/Text.h"\n', "core/text/Text.h": "",
                "cmake/Sources.cmake": core % ""}
        cases = [
            ("an upward include", {"core/text/Text.cpp": '#include "top/Main.h"\n', "top/Main.h": ""},
             ["UPWARD include core/text (layer 0) -> top (layer 1)", "core/text -> top: core/text/Text.cpp"]),
            ("an include within one layer",
             {"HACKING.md": layer_table("core/text", "top side"), "side/S.h": '#include "top/Main.h"\n',
              "top/Main.h": ""},
             ["SAME-LAYER include side (layer 1) -> top (layer 1)", "side -> top: side/S.h"]),
            ("a folder the table leaves out", {"extra/E.h": '#include "core/text/Text.h"\n'},
             ["UNDECLARED folder extra"]),
            ("no table", {"HACKING.md": "# Hacking\n"}, ["NO LAYER TABLE"]),
            ("a mixed folder", {"top/Portable.cpp": "", "cmake/Sources.cmake": core % "top/Portable.cpp"},
             ["MIXED folder top: portable top/Portable.cpp; Win32 top/Main.cpp",
              "PORTABLE source outside core/: top/Portable.cpp"]),
            ("a Win32 source in the core", {"core/text/Window.cpp": "#include <windows.h>\n"},
             ["WIN32 source in the core: core/text/Window.cpp",
              "WINDOWS header in the core: core/text/Window.cpp includes <windows.h>",
              "MIXED folder core/text"]),
            ("a core header that sees Windows", {"core/text/Text.h": "#include <Windows.h>\n"},
             ["WINDOWS header in the core: core/text/Text.h"]),
        ]
        code, out = self.check(base)
        self.assertEqual(code, 0, out)
        for what, change, messages in cases:
            with self.subTest(what):
                code, out = self.check(dict(base, **change))
                self.assertEqual(code, 1, out)
                for message in messages:
                    self.assertIn(message, out)

    def test_the_product_has_no_cycle(self):
        run = subprocess.run([sys.executable, self.SCRIPT], stdout=subprocess.PIPE,
                             universal_newlines=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stdout)


class CallGraphTests(unittest.TestCase):
    """scripts/call-graph.py over the objects of a small tree, compiled as the Win32 build does."""

    SCRIPT = os.path.join(harness.ROOT, "scripts", "call-graph.py")
    COMPILER = "i686-w64-mingw32-g++-posix"

    def check(self, tree, table):
        if not shutil.which(self.COMPILER):
            self.fail("%s is missing (scripts/setup.sh installs it)" % self.COMPILER)
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, dict(tree, **{"HACKING.md": table,
                                           "cmake/Sources.cmake": "set(SENDARA_CORE_SOURCES\n  low/Low.cpp\n)\n"}))
            build = os.path.join(root, "build")
            for source in tree:
                target = "sendara_core" if source.startswith("low/") else "sendara_win32"
                obj = os.path.join(build, "CMakeFiles", target + ".dir", source + ".obj")
                os.makedirs(os.path.dirname(obj), exist_ok=True)
                subprocess.run([self.COMPILER, "-c", "-o", obj, os.path.join(root, source)], check=True)
            run = subprocess.run([sys.executable, self.SCRIPT, build, root], stdout=subprocess.PIPE,
                                 universal_newlines=True, timeout=60)
        return run.returncode, run.stdout

    TREE = {"low/Low.cpp": "int Low() { return 1; }\n",
            "high/High.cpp": "int Low();\nint High() { return Low(); }\n"}

    def test_calls_down_the_table_pass(self):
        code, out = self.check(self.TREE, layer_table("low", "high"))
        self.assertEqual(code, 0, out)
        self.assertIn("every call runs down the declared layers", out)

    def test_a_call_up_and_writable_data_in_the_core_are_refused(self):
        tree = dict(self.TREE, **{"low/Low.cpp": "int High();\nint counter;\nint Low() { return High() + counter; }\n"})
        code, out = self.check(tree, layer_table("low", "high"))
        self.assertEqual(code, 1, out)
        self.assertIn("UPWARD call low (layer 0) -> high (layer 1)\n  low/Low.cpp -> high/High.cpp: High()", out)
        self.assertIn("CYCLE of calls between folders: high <-> low", out)
        self.assertIn("MUTABLE file-level variable in the portable core: low/Low.cpp: counter", out)
        # A table that reverses the order refuses the call down as well.
        code, out = self.check(self.TREE, layer_table("high", "low"))
        self.assertEqual(code, 1, out)
        self.assertIn("UPWARD call high (layer 0) -> low (layer 1)\n  high/High.cpp -> low/Low.cpp: Low()", out)

    def test_globals_of_the_win32_layers_must_be_listed_and_few(self):
        tree = dict(self.TREE, **{"high/High.cpp": "int Low();\nint s_count;\nint High() { return Low() + s_count; }\n"})
        table = layer_table("low", "high")

        def globals_table(*names):
            return ("\n| global | file | why |\n|---|---|---|\n"
                    + "".join("| `%s` | `high/High.cpp` | a reason |\n" % n for n in names))
        cases = [
            ("unlisted", "", 1, "UNLISTED global: high/High.cpp: s_count"),
            ("listed", globals_table("s_count"), 0, "every global of the Win32 layers listed"),
            ("stale", globals_table("s_count", "s_gone"), 1,
             "STALE entry in HACKING.md's globals: high/High.cpp: s_gone"),
            ("too many", globals_table("s_count", *["s_%d" % i for i in range(8)]), 1,
             "TOO MANY globals in HACKING.md's table: 9, at most 8"),
            ("not moved yet", "\n| still to move | file | where it goes |\n|---|---|---|\n"
             "| `s_count` | `high/High.cpp` | a record |\n", 0, "every global"),
        ]
        for what, extra, expected, message in cases:
            with self.subTest(what):
                code, out = self.check(tree, table + extra)
                self.assertEqual(code, expected, out)
                self.assertIn(message, out)
