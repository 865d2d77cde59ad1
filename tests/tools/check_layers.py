#!/usr/bin/env python3
"""Checks that every include of the program's sources points down its layers.

Layers, lowest first: numeric/ and platform/ (with its sub-folders) side by
side, console/, state/,
then input/ model/ report/ display/ side by side, then driver/ and main.cpp.
A file may include files of its own layer or of layers below; folders of
the same layer may include one another, but never in a loop.

    python3 tests/tools/check_layers.py [SRC_DIR]

Prints every offending include and exits 1, or prints a summary and exits 0.
"""

import os
import re
import sys

LAYERS = {
    "numeric": 0,
    "platform": 0,
    "console": 1,
    "state": 2,
    "input": 3,
    "model": 3,
    "report": 3,
    "display": 3,
    "driver": 4,
    "": 5,  # main.cpp
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    parts = path.split("/")
    return parts[0] if len(parts) > 1 else ""


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    faults = []
    edges = {}
    count = 0
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
            here = folder_of(rel)
            if here not in LAYERS:
                faults.append(f"{rel}: folder '{here}' has no layer")
                continue
            with open(os.path.join(root, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    there = folder_of(target)
                    if there not in LAYERS or not os.path.exists(os.path.join(src, target)):
                        faults.append(f"{rel}:{number}: includes '{target}', not a file of the program")
                        continue
                    count += 1
                    if LAYERS[there] > LAYERS[here]:
                        faults.append(f"{rel}:{number}: '{here or 'main'}' includes '{target}' of a higher layer")
                    if there != here:
                        edges.setdefault(here, set()).add(there)

    # Loops between folders of one layer.
    def reach(start, node, seen):
        for nxt in edges.get(node, ()):
            if nxt == start:
                return True
            if nxt not in seen:
                seen.add(nxt)
                if reach(start, nxt, seen):
                    return True
        return False

    for folder in sorted(edges):
        if reach(folder, folder, set()):
            faults.append(f"folder '{folder}' is part of an include loop")

    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{count} includes, all pointing down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
