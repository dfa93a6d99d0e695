#!/usr/bin/env python3
"""Prints the folder-level include graph of the product code and fails when a folder includes a
header of a folder that HACKING.md's layer table does not place below it (or of one it places
nowhere), when folders include each other around a cycle, and when the portable core and the
Win32 code are not apart: a folder holding both portable and Win32 sources, a portable source
(cmake/Sources.cmake's SENDARA_CORE_SOURCES, SENDARA_CORE_POSIX_SOURCES) outside core/, a source
of core/ missing from those lists, or a file of core/ including <windows.h>.

    scripts/include-graph.py [ROOT]      (ROOT: the source tree, by default this script's)

An edge A -> B means a file in A includes a header of B ("B/Name.h"); a subfolder such as
core/layout is a folder of its own. Tests, fuzzers and benchmarks are not product code and are
left out. Exits 1 on any of these, naming the files that make each wrong edge."""

import os
import re
import sys

from foldergraph import (check_order, declared_layers, portable_sources, print_cycles, print_graph,
                        print_layers)

ROOT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else \
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NOT_PRODUCT = {"tests", "fuzz", "bench", "build", "scripts", "cmake", "docs", "samples"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_/]+/[^"/]+)"', re.M)
WINDOWS_H = re.compile(r'^\s*#\s*include\s+<windows\.h>', re.M | re.I)
CORE = "core"


def product_folders():
    """Every directory of product sources, subfolders included ("core/layout"): a subfolder
    holds the part of its folder that lower layers use, so it is a node of its own."""
    found = []
    for top in sorted(os.listdir(ROOT)):
        if top.startswith(".") or top in NOT_PRODUCT or not os.path.isdir(os.path.join(ROOT, top)):
            continue
        for path, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            if any(f.endswith((".cpp", ".h")) for f in files):
                found.append(os.path.relpath(path, ROOT).replace(os.sep, "/"))
    return sorted(found)


def edges(folders):
    """{(from, to): [file, ...]} over every source file of the folders."""
    found = {}
    for folder in folders:
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if not name.endswith((".cpp", ".h")):
                continue
            path = folder + "/" + name
            with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                target = header.rpartition("/")[0]
                if target == folder or target not in folders:
                    continue
                files = found.setdefault((folder, target), [])
                if path not in files:
                    files.append(path)
    return found


def in_core(path):
    return path == CORE or path.startswith(CORE + "/")


def check_portability(folders):
    """Prints each way the portable core and the Win32 code mix; True when there is one."""
    portable = portable_sources(ROOT)
    failed = False
    for folder in folders:
        names = sorted(n for n in os.listdir(os.path.join(ROOT, folder)) if n.endswith((".cpp", ".h")))
        sources = [folder + "/" + n for n in names if n.endswith(".cpp")]
        mine = [s for s in sources if s in portable]
        others = [s for s in sources if s not in portable]
        if mine and others:
            print("MIXED folder %s: portable %s; Win32 %s" % (folder, ", ".join(mine), ", ".join(others)))
            failed = True
        if not in_core(folder):
            continue
        for source in others:
            print("WIN32 source in the core: %s is in no list of the portable core" % source)
            failed = True
        for name in names:
            with open(os.path.join(ROOT, folder, name), encoding="utf-8", errors="replace") as f:
                if WINDOWS_H.search(f.read()):
                    print("WINDOWS header in the core: %s/%s includes <windows.h>" % (folder, name))
                    failed = True
    for source in sorted(portable):
        if not in_core(source.rpartition("/")[0]):
            print("PORTABLE source outside %s/: %s" % (CORE, source))
            failed = True
    return failed


def main():
    folders = product_folders()
    graph = edges(folders)
    print_graph("folder include graph (%d folders):" % len(folders), folders, graph)
    evidence = lambda a, b, files: ["%s -> %s: %s" % (a, b, ", ".join(files))]
    failed = print_cycles(folders, graph, "", evidence)
    failed = check_order(folders, graph, declared_layers(ROOT), "include ", evidence) or failed
    failed = check_portability(folders) or failed
    if failed:
        return 1
    print_layers(folders, graph)
    print("no cycle between folders; every include runs down the declared layers; the portable "
          "core stands apart")
    return 0


if __name__ == "__main__":
    sys.exit(main())
