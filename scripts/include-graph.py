#!/usr/bin/env python3
"""Prints the folder-level include graph of the product code and fails when two or more folders
include each other, directly or around a cycle.

    scripts/include-graph.py [ROOT]      (ROOT: the source tree, by default this script's)

An edge A -> B means a file in A includes a header of B ("B/Name.h"); a subfolder such as
core/layout is a folder of its own. Tests, fuzzers and
benchmarks are not product code and are left out. Exits 1 on a cycle, naming the files that make
each of its edges."""

import os
import re
import sys

from foldergraph import print_cycles, print_graph, print_layers

ROOT = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else \
    os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NOT_PRODUCT = {"tests", "fuzz", "bench", "build", "scripts", "cmake", "docs", "samples"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_/]+/[^"/]+)"', re.M)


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


def main():
    folders = product_folders()
    graph = edges(folders)
    print_graph("folder include graph (%d folders):" % len(folders), folders, graph)
    if print_cycles(folders, graph, "",
                    lambda a, b, files: ["%s -> %s: %s" % (a, b, ", ".join(files))]):
        return 1
    print_layers(folders, graph)
    print("no cycle between folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
