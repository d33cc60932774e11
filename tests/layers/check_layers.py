#!/usr/bin/env python3
"""Checks every program source's #include "..." lines against the table of layers.

The table is the one in CONTRIBUTING.md whose heading row begins "| folder | target | may use |":
one row per folder, naming the folders it may use. A folder may include its own headers and those
of the folders it may use, and of theirs in turn; a folder whose toolkit is "std" includes no Qt
header. README.md's Layout section holds the same table and must say the same. Reads the sources
alone, so it needs no build and no include-root links.

usage: check_layers.py [SOURCE_ROOT]   (the repository by default; exit status 1 on a violation)
"""
import os
import re
import sys

# What nothing links, which may include anything: the tests, the benchmarks, the build's helpers.
UNCHECKED = ("tests/", "bench/", "cmake/", "build")
SOURCE = re.compile(r"\.(h|hpp|cpp|inc)$")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
QT_HEADER = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]|qt)")
# Headers the build writes, by the name they are included as, and the folder they belong to.
GENERATED = {"version.h": "cmake/version.h.in"}


class Layer:
    def __init__(self, folder, target, uses, toolkit):
        self.folder, self.target, self.uses, self.toolkit = folder, target, uses, toolkit


def read_table(path):
    """The layers of the first table in `path` headed "| folder | target | may use |"."""
    layers, inside = {}, False
    with open(path, encoding="utf-8") as f:
        for line in f:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if not inside:
                inside = [c.lower() for c in cells[:3]] == ["folder", "target", "may use"]
                continue
            if not line.startswith("|"):
                break
            if set(cells[0]) <= set("-: "):
                continue
            names = lambda cell: re.findall(r"`([^`]+)`", cell)
            folder = names(cells[0])[0].rstrip("/")
            layers[folder] = Layer(folder, names(cells[1]), [u.rstrip("/") for u in names(cells[2])],
                                   cells[3].lower() if len(cells) > 3 else "")
    if not layers:
        raise SystemExit(f"{path}: no table headed | folder | target | may use |")
    return layers


def reachable(layers, folder):
    """The folders `folder` may include from: itself and what it may use, followed through."""
    seen, todo = set(), [folder]
    while todo:
        f = todo.pop()
        if f in seen:
            continue
        seen.add(f)
        todo.extend(layers[f].uses if f in layers else [])
    return seen


def owner(layers, path):
    """The table's folder that holds `path` itself (a folder inside it is a row of its own), or None."""
    folder = path.rsplit("/", 1)[0] if "/" in path else ""
    return folder if folder in layers else None


def program_sources(root):
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root).replace(os.sep, "/")
        rel_top = "" if rel_top == "." else rel_top + "/"
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not (rel_top + d + "/").startswith(UNCHECKED))
        for name in sorted(files):
            if SOURCE.search(name):
                yield rel_top + name


def check(root):
    """The violations in the tree at `root`, as lines to print."""
    problems = []
    contributing = os.path.join(root, "CONTRIBUTING.md")
    layers = read_table(contributing)
    for folder, layer in layers.items():
        for used in layer.uses:
            if used not in layers:
                problems.append(f"CONTRIBUTING.md: {folder} may use {used}, which is no row of the table")
    readme = os.path.join(root, "README.md")
    if os.path.exists(readme):
        theirs = read_table(readme)
        for folder in sorted(set(layers) | set(theirs)):
            mine, other = layers.get(folder), theirs.get(folder)
            if mine is None or other is None or (mine.target, mine.uses) != (other.target, other.uses):
                problems.append(f"README.md: the row of {folder} differs from CONTRIBUTING.md's")
    for path in program_sources(root):
        folder = owner(layers, path)
        if folder is None:
            problems.append(f"{path}: its folder is no row of the table of layers")
            continue
        allowed = reachable(layers, folder)
        std_only = layers[folder].toolkit == "std"
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                where = f"{path}:{number}"
                if std_only and QT_HEADER.match(line):
                    problems.append(f"{where}: {folder} is toolkit-free, but includes {line.strip()[9:]}")
                m = QUOTED.match(line)
                if not m:
                    continue
                included = m.group(1)
                if "/" not in included:
                    target = GENERATED.get(included)
                    if target is None:
                        problems.append(f'{where}: "{included}": include by the folder, as "{folder}/{included}"')
                        continue
                else:
                    target = included
                    generated = included.startswith(folder + "/ui_")  # the form's header, made from its .ui
                    if not generated and not os.path.exists(os.path.join(root, included)):
                        problems.append(f'{where}: "{included}" does not exist')
                        continue
                used = owner(layers, target)
                if used is None:
                    problems.append(f'{where}: "{included}" is in no folder of the table of layers')
                elif used not in allowed:
                    problems.append(f'{where}: {folder} may not use {used} ("{included}")')
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the table of layers in CONTRIBUTING.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
