"""The graph functions that scripts/include-graph.py and scripts/call-graph.py share. A graph is
{(from folder, to folder): evidence}; only its keys are read here."""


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
