#!/usr/bin/env python3
"""Checks that each of the tool's libraries links exactly the libraries whose
functions it calls: the links written in CMakeLists.txt (tavornik_library ...
LINKS ...) against the symbols of the built archives (nm).

    check_links.py SOURCE_DIR BUILD_DIR
"""
import re
import subprocess
import sys
from pathlib import Path

STRONG = set("TDBR")  # defined here, not weak: code or data of the library's own


def declared_links(cmake_text):
    links = {}
    for match in re.finditer(r"tavornik_library\((.*?)\)", cmake_text, re.S):
        words = match.group(1).split()
        name, rest = words[0], words[1:]
        linked = set()
        if "LINKS" in rest:
            linked = {w for w in rest[rest.index("LINKS") + 1:] if w.startswith("tavornik_")}
        links[name] = linked
    return links


def symbols(archive):
    out = subprocess.run(["nm", "--format=posix", str(archive)], check=True,
                         capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or parts[0].endswith(":") or line.endswith(":"):
            continue
        name, kind = parts[0], parts[1]
        if kind in STRONG:
            defined.add(name)
        elif kind == "U":
            undefined.add(name)
    return defined, undefined - defined


def main():
    source, build = Path(sys.argv[1]), Path(sys.argv[2])
    links = declared_links((source / "CMakeLists.txt").read_text())
    tables = {}
    for library in links:
        archive = build / f"lib{library}.a"
        if not archive.exists():
            print(f"{archive} is missing: build first")
            return 1
        tables[library] = symbols(archive)
    owner = {}
    for library, (defined, _) in tables.items():
        for name in defined:
            owner[name] = library
    failed = False
    for library, (_, undefined) in sorted(tables.items()):
        called = {owner[name] for name in undefined if name in owner} - {library}
        for missing in sorted(called - links[library]):
            example = sorted(n for n in undefined if owner.get(n) == missing)[0]
            print(f"{library} calls {missing} ({example}) but does not link it")
            failed = True
        for unused in sorted(links[library] - called):
            print(f"{library} links {unused} but calls nothing of it")
            failed = True
    if not failed:
        print("library links match the calls")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
