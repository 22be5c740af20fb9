#!/usr/bin/env python3
"""Reads the project's includes and checks that the folders form layers.

Every `#include "folder/file.h"` between two of the project's folders is an edge. The script
reports loops between folders, include loops between files of different folders, loops of headers
(which only compile in one order), and any include that the allowed dependencies below do not list.
Exit status 1 when it finds one, so the test run can call it.

A test program that links only some of the game's libraries (tests/CMakeLists.txt names them) may
include only the folders those libraries build, through its own files and the test helpers they
include: a header of a library it does not link compiles only while everything it uses is inline.

Files of one folder that use each other (Body and Universe, the level controller and the
navigation) are how the classes of one subsystem work together, inside one library: those loops
are listed with --graph but are not errors.

    tools/check_layers.py            check, print what is wrong
    tools/check_layers.py --graph    also print every folder's dependencies and the loops inside folders
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What each folder may include (besides itself). Folders not listed are not checked as sources,
# but they may be included by the ones that are. Bottom to top: the engine; the records, the UI kit
# and the runtime frame on it; the simulation; the services (data, resources, the level service's
# client, start-up and settings), then reporting on them; input and visual feedback on the
# simulation and the services; the level flow; the sandbox on the level flow; game/, which
# assembles the scene from all of them; the programs.
BELOW_SUBSYSTEMS = {"engine", "records", "ui", "core", "simulation", "services"}
ALLOWED = {
    "engine": set(),
    "records": {"engine"},
    "ui": {"engine"},
    "core": {"engine"},
    "simulation": {"engine", "core", "records"},
    "services": {"engine", "core", "records", "ui"},
    "reporting": {"engine", "core", "records", "ui", "services"},
    "input": BELOW_SUBSYSTEMS,
    "visuals": BELOW_SUBSYSTEMS,
    "levels": BELOW_SUBSYSTEMS | {"reporting", "input", "visuals"},
    "sandbox": BELOW_SUBSYSTEMS | {"reporting", "input", "visuals", "levels"},
    "game": BELOW_SUBSYSTEMS | {"reporting", "input", "visuals", "levels", "sandbox"},
    "server": {"engine", "records"},
    "tools": BELOW_SUBSYSTEMS | {"reporting", "input", "visuals", "levels", "sandbox", "game"},
}
# The game program: the scene from game/, the flags that choose its first screen, and the level
# service it runs on the device when no service is set.
ALLOWED["app"] = ALLOWED["tools"] | {"server"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE = (".h", ".hpp", ".cpp", ".cc")


def set_root(root):
    global ROOT
    ROOT = os.path.abspath(root)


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


LIBRARY = re.compile(r"tessaly_folder_library\((\w+)((?:\s+\w+)*)\s*\)")
LINKS = re.compile(r"target_link_libraries\((tessaly_\w+)\s+PUBLIC((?:\s+[\w:]+)*?)\s*(?:PRIVATE|\))")
TEST_LIBRARIES = re.compile(r"set\(TESSALY_TEST_LIBRARIES_(\w+)((?:\s+[\w:]+)*)\s*\)")


def read(path):
    try:
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            return f.read()
    except OSError:
        return ""


def library_folders():
    """Each of the game's libraries and the project folders that linking it brings."""
    links = {}
    for name, deps in LIBRARY.findall(read("CMakeLists.txt")):
        links[f"tessaly_{name}"] = deps.split()
    for name, deps in LINKS.findall(read("CMakeLists.txt")):
        links.setdefault(name, []).extend(deps.split())
    own = lambda lib: {"tessaly_text_check": "records"}.get(lib, lib[len("tessaly_"):])

    def closure(lib, seen):
        if lib in seen or not lib.startswith("tessaly_"):
            return set()
        seen.add(lib)
        folders = {own(lib)} & set(ALLOWED)
        for dep in links.get(lib, ()):
            folders |= closure(dep, seen)
        return folders

    return lambda libs: set().union(*(closure(lib, set()) for lib in libs)) if libs else set()


def test_program_faults():
    folders_of = library_folders()
    faults = []
    for name, libs in TEST_LIBRARIES.findall(read(os.path.join("tests", "CMakeLists.txt"))):
        linked = folders_of(libs.split())
        top = os.path.join("tests", name)
        if not os.path.isdir(os.path.join(ROOT, top)):
            continue
        todo = [os.path.join(top, n) for n in sorted(os.listdir(os.path.join(ROOT, top))) if n.endswith(SOURCE)]
        seen = set(todo)
        while todo:
            path = todo.pop(0)
            for target in includes_of(path):
                if folder_of(target) == "tests":
                    if target not in seen:
                        seen.add(target)
                        todo.append(target)
                elif folder_of(target) in ALLOWED and folder_of(target) not in linked:
                    faults.append(f"{path} includes {target}, but test_{name} links only {libs.strip()} "
                                  f"({folder_of(target)} is not among what it links)")
    return faults


def folder_of(path):
    return path.split(os.sep)[0]


def is_header(path):
    return path.endswith((".h", ".hpp"))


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
    parser.add_argument("--root", default=ROOT, help="the source tree to read (default: this one)")
    args = parser.parse_args()
    set_root(args.root)

    unit_edges, header_edges, folder_edges, bad = {}, {}, {}, []
    units, headers = set(), set()
    for path in project_files():
        src_folder = folder_of(path)
        units.add(unit_of(path))
        if is_header(path):
            headers.add(path)
        for target in includes_of(path):
            dst_folder = folder_of(target)
            if unit_of(target) != unit_of(path):
                unit_edges.setdefault(unit_of(path), set()).add(unit_of(target))
            if is_header(path) and is_header(target):
                header_edges.setdefault(path, set()).add(target)
            if dst_folder != src_folder:
                folder_edges.setdefault(src_folder, set()).add(dst_folder)
                if dst_folder not in ALLOWED.get(src_folder, set()):
                    bad.append(f"{path} includes {target} ({src_folder} may not include {dst_folder})")

    file_loops = strongly_connected(units, unit_edges)
    across = [loop for loop in file_loops if len({folder_of(u) for u in loop}) > 1]
    within = [loop for loop in file_loops if len({folder_of(u) for u in loop}) == 1]
    header_loops = strongly_connected(headers, header_edges)
    folder_loops = strongly_connected(set(folder_edges), folder_edges)

    if args.graph:
        for folder in sorted(folder_edges):
            print(f"{folder}: {' '.join(sorted(folder_edges[folder]))}")
        for loop in within:
            print(f"files of {folder_of(loop[0])}/ that use each other: {' '.join(loop)}")
    for loop in folder_loops:
        print(f"folder loop: {' <-> '.join(loop)}")
    for loop in across:
        print(f"include loop of {len(loop)} files across folders: {' '.join(loop)}")
    for loop in header_loops:
        print(f"header loop: {' '.join(loop)}")
    for line in bad:
        print(line)
    tests = test_program_faults()
    for line in tests:
        print(line)
    failed = bool(folder_loops or across or header_loops or bad or tests)
    if not failed:
        print("layers ok: no loop between folders or headers, every include allowed, test programs link what they include")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
