"""The graph functions that scripts/include-graph.py and scripts/call-graph.py share. A graph is
{(from folder, to folder): evidence}. The declared order is the layer table of HACKING.md, which
both read; the portable core's sources are the lists of cmake/Sources.cmake."""

import os
import re


def cycles(folders, graph):
    """The strongly connected components of more than one folder (Tarjan)."""
    out = {f: sorted({b for (a, b) in graph if a == f}) for f in folders}
    index, low, stack, on_stack, result = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in out[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    for f in folders:
        if f not in index:
            visit(f)
    return result


def layers(folders, graph):
    """Folders bottom-up: each one's level is one above the highest folder it depends on."""
    level = {}

    def depth(f, seen=()):
        if f not in level:
            below = [b for (a, b) in graph if a == f and b not in seen]
            level[f] = 1 + max((depth(b, seen + (f,)) for b in below), default=-1)
        return level[f]

    for f in folders:
        depth(f)
    return level


def print_graph(title, folders, graph):
    print(title)
    for f in folders:
        targets = sorted(b for (a, b) in graph if a == f)
        print("  %-18s -> %s" % (f, ", ".join(targets) if targets else "(nothing)"))


def print_layers(folders, graph):
    level = layers(folders, graph)
    print("layers, bottom-up:")
    for n in range(max(level.values()) + 1):
        print("  %d: %s" % (n, " ".join(f for f in folders if level[f] == n)))


def print_cycles(folders, graph, what, evidence):
    """Prints each cycle ("CYCLE of WHAT between folders") with the lines `evidence` gives for
    each of its edges (called with the edge's value); True when there is one."""
    found = cycles(folders, graph)
    for component in found:
        print("CYCLE %sbetween folders: %s" % (what, " <-> ".join(component)))
        for (a, b), value in sorted(graph.items()):
            if a in component and b in component:
                for line in evidence(a, b, value):
                    print("  " + line)
    return bool(found)


LAYER_ROW = re.compile(r"^\|\s*(\d+)\s*\|([^|]*)\|")


def declared_layers(root):
    """{folder: layer} from the layer table of ROOT/HACKING.md: the rows "| N | `a/` `b/` | ..." of
    the table headed "| layer | folders |", N counting up from the bottom (the cells after the
    second are prose). None without a table."""
    try:
        with open(os.path.join(root, "HACKING.md"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    try:
        start = next(i for i, line in enumerate(lines)
                     if re.match(r"^\|\s*layer\s*\|\s*folders\s*\|", line))
    except StopIteration:
        return None
    layer = {}
    for line in lines[start + 2:]:
        m = LAYER_ROW.match(line)
        if not m:
            break
        for folder in re.findall(r"`([^`]+)`", m.group(2)):
            layer[folder.rstrip("/")] = int(m.group(1))
    return layer


def check_order(folders, graph, layer, what, evidence):
    """Prints every folder that the table leaves out and every edge that does not run down the
    declared layers (up, or to another folder of the same layer) with the lines `evidence` gives
    for it; True when there is one."""
    if layer is None:
        print("NO LAYER TABLE: HACKING.md has no table headed \"| layer | folders |\"")
        return True
    failed = False
    for f in folders:
        if f not in layer:
            print("UNDECLARED folder %s: HACKING.md's layer table does not place it" % f)
            failed = True
    for (a, b), value in sorted(graph.items()):
        if a not in layer or b not in layer or layer[a] > layer[b]:
            continue
        kind = "UPWARD" if layer[a] < layer[b] else "SAME-LAYER"
        print("%s %s%s (layer %d) -> %s (layer %d)" % (kind, what, a, layer[a], b, layer[b]))
        for line in evidence(a, b, value):
            print("  " + line)
        failed = True
    return failed


def source_lists(root):
    """{list name: [source, ...]} of the set(SENDARA_..._SOURCES ...) lists in cmake/Sources.cmake."""
    try:
        with open(os.path.join(root, "cmake", "Sources.cmake"), encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return {}
    return {m.group(1): m.group(2).split()
            for m in re.finditer(r"set\((SENDARA_\w*SOURCES?)\b(.*?)\)", text, re.S)}


def portable_sources(root):
    """The portable core's sources: SENDARA_CORE_SOURCES and the native build's own."""
    lists = source_lists(root)
    return set(lists.get("SENDARA_CORE_SOURCES", [])) | set(lists.get("SENDARA_CORE_POSIX_SOURCES", []))


MOST_GLOBALS = 8


def declared_globals(root):
    """({(file, name)} that stay global, {(file, name)} not moved yet, how many stay) from the
    tables of ROOT/HACKING.md headed "| global | file | why |" and "| still to move | file | ...":
    each row names its variables and its file in backticks."""
    try:
        with open(os.path.join(root, "HACKING.md"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return set(), set(), 0

    def rows(header):
        found = []
        for i, line in enumerate(lines):
            if re.match(r"^\|\s*%s\s*\|\s*file\s*\|" % header, line):
                for row in lines[i + 2:]:
                    if not row.startswith("|"):
                        break
                    cells = [c.strip() for c in row.strip().strip("|").split("|")]
                    if len(cells) >= 2:
                        files = re.findall(r"`([^`]+)`", cells[1])
                        for name in re.findall(r"`([^`]+)`", cells[0]):
                            found.extend((f, name) for f in files)
                break
        return found

    stay = rows("global")
    return set(stay), set(rows("still to move")), len(stay)


def variable_name(symbol):
    """The variable's own name in a demangled symbol: "(anonymous namespace)::s_x" and
    "F(int)::s_x" are "s_x"; None for a static local's guard variable."""
    if symbol.startswith("guard variable for "):
        return None
    return re.sub(r"^.*::", "", symbol.replace("(anonymous namespace)::", ""))
