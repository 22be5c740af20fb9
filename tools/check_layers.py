#!/usr/bin/env python3
"""Reads the project's includes and checks that the folders form layers.

Every `#include "folder/file.h"` between two of the project's folders is an edge. The script
reports include loops between files, loops between folders, and any include that the allowed
dependencies below do not list. Exit status 1 when it finds one, so the test run can call it.

    tools/check_layers.py            check, print what is wrong
    tools/check_layers.py --graph    also print every folder's dependencies
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What each folder may include (besides itself). Folders not listed are not checked as sources,
# but they may be included by the ones that are.
ALLOWED = {
    "engine": set(),
    "records": {"engine"},
    "ui": {"engine"},
    "core": {"engine"},
    "simulation": {"engine", "core", "records"},
    "input": {"engine", "core", "simulation", "records", "ui"},
    "visuals": {"engine", "core", "simulation", "records", "ui"},
    "services": {"engine", "core", "simulation", "records", "ui"},
    "reporting": {"engine", "core", "simulation", "records", "ui", "services"},
    "levels": {"engine", "core", "simulation", "records", "ui", "input", "visuals", "services", "reporting"},
    "sandbox": {"engine", "core", "simulation", "records", "ui", "input", "visuals", "services",
                "reporting", "levels"},
    "game": {"engine", "core", "simulation", "records", "ui", "input", "visuals", "services",
             "reporting", "levels", "sandbox"},
    "app": {"engine", "core", "simulation", "records", "ui", "input", "visuals", "services",
            "reporting", "levels", "sandbox", "game", "server"},
    "server": {"engine", "records", "services"},
    "tools": {"engine", "core", "simulation", "records", "ui", "input", "visuals", "services",
              "reporting", "levels", "sandbox", "game"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE = (".h", ".hpp", ".cpp", ".cc")


def project_files():
    for folder in ALLOWED:
        top = os.path.join(ROOT, folder)
        for dirpath, _, names in os.walk(top):
            for name in names:
                if name.endswith(SOURCE):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, ROOT)


def includes_of(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    for target in INCLUDE.findall(text):
        if os.path.exists(os.path.join(ROOT, target)):
            yield target
        else:
            local = os.path.normpath(os.path.join(os.path.dirname(path), target))
            if os.path.exists(os.path.join(ROOT, local)):
                yield local


def folder_of(path):
    return path.split(os.sep)[0]


def unit_of(path):
    """A header and its source file are one unit: a loop through x.h and x.cpp is a loop."""
    return os.path.splitext(path)[0]


def strongly_connected(nodes, edges):
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]
    sys.setrecursionlimit(10000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                result.append(sorted(group))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--graph", action="store_true", help="print every folder's dependencies")
    args = parser.parse_args()

    unit_edges, folder_edges, bad = {}, {}, []
    units = set()
    for path in project_files():
        src_folder = folder_of(path)
        units.add(unit_of(path))
        for target in includes_of(path):
            dst_folder = folder_of(target)
            if unit_of(target) != unit_of(path):
                unit_edges.setdefault(unit_of(path), set()).add(unit_of(target))
            if dst_folder != src_folder:
                folder_edges.setdefault(src_folder, set()).add(dst_folder)
                if dst_folder not in ALLOWED.get(src_folder, set()):
                    bad.append(f"{path} includes {target} ({src_folder} may not include {dst_folder})")

    file_loops = strongly_connected(units, unit_edges)
    folder_loops = strongly_connected(set(folder_edges), folder_edges)

    if args.graph:
        for folder in sorted(folder_edges):
            print(f"{folder}: {' '.join(sorted(folder_edges[folder]))}")
    for loop in folder_loops:
        print(f"folder loop: {' <-> '.join(loop)}")
    for loop in file_loops:
        print(f"include loop of {len(loop)} files: {' '.join(loop)}")
    for line in bad:
        print(line)
    failed = bool(folder_loops or file_loops or bad)
    if not failed:
        print("layers ok: no include loops, every include allowed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
