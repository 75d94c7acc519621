#!/usr/bin/env python3
"""Fails on any #include that the layer table in docs/architecture.md does not allow.

The table is the one under the heading "What each folder may include": a row per
folder, its second column the folders it may include besides itself ("any" for all).
A quoted include is resolved as the compiler resolves it here: beside the including
file, then as a path from the top of the tree, then by its file name among the tree's
headers (every folder's headers are on some include path, so names are unique).
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(ROOT, "docs", "architecture.md")
HEADING = "What each folder may include"
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_table(page):
    lines = open(page, encoding="utf-8").read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.lstrip("#").strip() == HEADING)
    table = {}
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        cells = [c.strip().strip("`") for c in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not line.lstrip().startswith("|") or set(cells[0]) <= set("-: "):
            continue
        if cells[0] == "folder":
            continue
        allowed = {c.strip().strip("`/") for c in cells[1].split(",") if c.strip() not in ("", "—", "-")}
        table[cells[0].strip("/")] = allowed
    if not table:
        sys.exit(f"{page}: no table under '{HEADING}'")
    return table


def tracked_sources(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                         check=True, capture_output=True, text=True).stdout.split()
    return [f for f in out if f.endswith((".h", ".cpp")) and os.path.exists(os.path.join(root, f))]


def folder_of(path, table):
    # The longest table row that is a prefix of the path (tests/windows before tests).
    parts = path.split("/")
    for n in range(len(parts) - 1, 0, -1):
        key = "/".join(parts[:n])
        if key in table:
            return key
    return None


def main():
    table = read_table(PAGE)
    files = tracked_sources(ROOT)
    by_name = {}
    for f in files:
        if f.endswith(".h"):
            by_name.setdefault(os.path.basename(f), []).append(f)
    failures = []
    for f in files:
        source = folder_of(f, table)
        if source is None:
            failures.append(f"{f}: its folder has no row in the table")
            continue
        allowed = table[source]
        text = open(os.path.join(ROOT, f), encoding="utf-8", errors="replace").read()
        for match in INCLUDE.finditer(text):
            name = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            beside = os.path.normpath(os.path.join(os.path.dirname(f), name))
            if os.path.exists(os.path.join(ROOT, beside)):
                target = beside
            elif os.path.exists(os.path.join(ROOT, name)):
                target = os.path.normpath(name)
            elif len(by_name.get(os.path.basename(name), [])) == 1:
                target = by_name[os.path.basename(name)][0]
            elif os.path.basename(name) in by_name:
                failures.append(f"{f}:{line}: \"{name}\" names more than one header")
                continue
            else:
                continue  # not a header of this tree (a system or SDK header)
            into = folder_of(target, table)
            if into == source or "any" in allowed or into in allowed:
                continue
            failures.append(f"{f}:{line}: {source}/ may not include {target} ({into}/)")
    for failure in failures:
        print(failure)
    if failures:
        print(f"include check: {len(failures)} include(s) the table in docs/architecture.md does not allow")
        return 1
    print(f"include check: {len(files)} files, every include allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
