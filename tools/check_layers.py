#!/usr/bin/env python3
"""Fails when a source file includes a header of a room on its own floor or above it.

The rooms and their floors are read from the table in docs/architecture.md (rows of the form
"| 3 | `link/` | purpose |"), so the order is written in one place. Every folder under src/
and sim/ must be a room of that table: a new folder is placed on a floor before it may build.
Usage: check_layers.py SOURCE_DIR
"""

import pathlib
import re
import sys

ROW = re.compile(r"^\|\s*(\d+)\s*\|\s*`([a-z_/]+)/`\s*\|")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+(?:/[a-z_]+)*)/[^"/]+"')


def rooms_of(doc):
    rooms = {}
    for line in doc.read_text(encoding="utf-8").splitlines():
        m = ROW.match(line)
        if m:
            rooms[m.group(2)] = int(m.group(1))
    return rooms


def room_of(path, rooms):
    """The longest room name that path (relative to the source root) lies in."""
    best = None
    for room in rooms:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    rooms = rooms_of(root / "docs" / "architecture.md")
    if not rooms:
        print("docs/architecture.md holds no table of rooms")
        return 1
    faults = []
    for top in ("src", "sim"):
        for f in sorted((root / top).rglob("*")):
            if f.suffix not in (".h", ".cpp", ".in") or not f.is_file():
                continue
            rel = f.relative_to(root / "src") if top == "src" else f.relative_to(root)
            here = room_of(str(rel.parent), rooms)
            if here is None:
                faults.append(f"{f.relative_to(root)}: its folder is no room of the table")
                continue
            for n, line in enumerate(f.read_text(encoding="utf-8").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                there = room_of(m.group(1), rooms)
                if there is None or there == here:
                    continue
                if rooms[there] >= rooms[here]:
                    faults.append(
                        f"{f.relative_to(root)}:{n}: {here}/ (floor {rooms[here]}) includes "
                        f"{there}/ (floor {rooms[there]})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
