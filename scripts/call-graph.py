#!/usr/bin/env python3
"""Prints the folder-level call graph of Sendara.exe, read from the linker's side, and fails when
a folder calls one that HACKING.md's layer table does not place below it (or places nowhere), or
when folders call each other around a cycle; also fails when an object of the portable core
defines writable data (a mutable file-level variable), or an object of the Win32 layers one that
HACKING.md's tables of globals do not list (or those tables list one that is gone, or keep more
than eight).

    scripts/call-graph.py [BUILD [ROOT]]   (BUILD: the Win32 build tree, by default build/win32;
                                            ROOT: the source tree, by default this script's)

An edge A -> B means an object of a file in A uses a symbol that exactly one object of B defines
(read with nm): a function or variable of B that A names. Symbols defined in several objects
(inline functions, templates) belong to no one file and make no edge. As in
scripts/include-graph.py, a subfolder such as core/text is a folder of its own. The objects are
those of the sendara_core and sendara_win32 libraries and of WinMain's file, the ones Sendara.exe
is linked from. Exits 1 on a wrong edge, naming its files and symbols; exits 77 when the build has
no objects yet."""

import os
import re
import shutil
import subprocess
import sys

from foldergraph import (MOST_GLOBALS, check_order, declared_globals, declared_layers, portable_sources,
                        print_cycles, print_graph, print_layers, variable_name)

ROOT = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else \
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(ROOT, "build", "win32")
TARGETS = ("sendara_core", "sendara_win32", "Sendara")
TOOL_PREFIX = "i686-w64-mingw32-"


def tool(name):
    for candidate in (TOOL_PREFIX + name, name):
        if shutil.which(candidate):
            return candidate
    raise SystemExit("call-graph: %s not found (scripts/setup.sh installs binutils)" % name)


def objects():
    """{source path relative to ROOT: object path} of the product's objects."""
    found = {}
    for target in TARGETS:
        base = os.path.join(BUILD, "CMakeFiles", target + ".dir")
        for path, _, files in os.walk(base):
            for name in files:
                if not name.endswith((".obj", ".o")) or not re.search(r"\.(cpp|c)\.(obj|o)$", name):
                    continue
                obj = os.path.join(path, name)
                source = os.path.relpath(obj, base).replace(os.sep, "/")
                source = re.sub(r"\.(obj|o)$", "", source)
                if os.path.exists(os.path.join(ROOT, source)):
                    found[source] = obj
    return found


def symbols(nm, obj):
    """(defined, used): the external symbols the object defines and those it needs."""
    out = subprocess.run([nm, "-g", obj], capture_output=True, text=True, check=True).stdout
    defined, used = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == "U":
            used.add(parts[1])
        elif len(parts) == 3 and parts[1] not in "Uuvw":
            defined.add(parts[2])
    return defined, used


def writable_data(objdump, obj):
    """Symbols the object places in a writable data section (.data or .bss; .rdata is read-only)."""
    out = subprocess.run([objdump, "-t", obj], capture_output=True, text=True, check=True).stdout
    sections = sections_of(objdump, obj)
    found = []
    for line in out.splitlines():
        # COFF: [  6](sec  3)(fl 0x00)(ty    0)(scl   3) (nx 0) 0x00000004 __ZN12_GLOBAL__N_18registryE
        m = re.search(r"\(sec\s+(\d+)\).* 0x[0-9a-f]+ (\S+)$", line)
        if not m or m.group(2).startswith("."):
            continue
        section = sections.get(int(m.group(1)), "")
        if section.startswith((".data", ".bss")):
            found.append(m.group(2))
    return found


_sections = {}


def sections_of(objdump, obj):
    """{section number: name} of an object (numbered from 1, as the symbol table counts)."""
    if obj not in _sections:
        out = subprocess.run([objdump, "-h", obj], capture_output=True, text=True, check=True).stdout
        table = {}
        for line in out.splitlines():
            m = re.match(r"\s*(\d+)\s+(\S+)\s+[0-9a-f]{8}", line)
            if m:
                table[int(m.group(1)) + 1] = m.group(2)
        _sections[obj] = table
    return _sections[obj]


def demangle(names):
    if not names or not shutil.which("c++filt"):
        return list(names)
    # mingw's i686 symbols carry a leading underscore, before the Itanium "_Z" or a plain name.
    raw = [n[1:] if n.startswith("_") else n for n in names]
    out = subprocess.run(["c++filt"], input="\n".join(raw), capture_output=True, text=True).stdout
    return out.splitlines()


def folder_of(source):
    return source.rpartition("/")[0]


def check_globals(found, core, objdump):
    """Writable data of the Win32 objects against HACKING.md's two tables of globals; prints what
    disagrees and returns True when anything does."""
    stay, to_move, count = declared_globals(ROOT)
    listed = stay | to_move
    failed = False
    if count > MOST_GLOBALS:
        print("TOO MANY globals in HACKING.md's table: %d, at most %d" % (count, MOST_GLOBALS))
        failed = True
    seen = set()
    for source in sorted(s for s in found if s not in core):
        for symbol in demangle(writable_data(objdump, found[source])):
            name = variable_name(symbol)
            if name is None:
                continue
            seen.add((source, name))
            if (source, name) not in listed:
                print("UNLISTED global: %s: %s (HACKING.md lists what stays global and why)"
                      % (source, symbol))
                failed = True
    for source, name in sorted(listed - seen):
        if source in found:
            print("STALE entry in HACKING.md's globals: %s: %s is no writable data" % (source, name))
            failed = True
    return failed


def main():
    found = objects()
    if not found:
        print("call-graph: no objects of Sendara.exe under %s (scripts/build.sh win32 first)" % BUILD)
        return 77
    nm, objdump = tool("nm"), tool("objdump")
    defined, used = {}, {}
    for source, obj in found.items():
        defined[source], used[source] = symbols(nm, obj)
    owners = {}
    for source, names in defined.items():
        for name in names:
            owners.setdefault(name, []).append(source)
    # {(folder, folder): {(file, file): [symbol, ...]}}
    graph = {}
    for source, names in used.items():
        for name in sorted(names):
            owner = owners.get(name)
            if not owner or len(owner) != 1 or owner[0] == source:
                continue
            a, b = folder_of(source), folder_of(owner[0])
            if a != b:
                graph.setdefault((a, b), {}).setdefault((source, owner[0]), []).append(name)
    folders = sorted({folder_of(s) for s in found})
    print_graph("folder call graph of Sendara.exe (%d objects, %d folders):" % (len(found), len(folders)),
                folders, graph)
    evidence = lambda a, b, calls: [
        "%s -> %s: %s" % (caller, callee, ", ".join(demangle(names)))
        for (caller, callee), names in sorted(calls.items())]
    failed = print_cycles(folders, graph, "of calls ", evidence)
    failed = check_order(folders, graph, declared_layers(ROOT), "call ", evidence) or failed
    core = portable_sources(ROOT)
    for source in sorted(s for s in found if s in core):
        for name in demangle(writable_data(objdump, found[source])):
            failed = True
            print("MUTABLE file-level variable in the portable core: %s: %s" % (source, name))
    failed = check_globals(found, core, objdump) or failed
    if failed:
        return 1
    print_layers(folders, graph)
    print("no cycle of calls between folders; every call runs down the declared layers; no "
          "writable data in the portable core; every global of the Win32 layers listed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
