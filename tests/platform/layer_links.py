#!/usr/bin/env python3
"""The layer rule as the linker sees it.

    layer_links.py MANIFEST

MANIFEST is the file the build writes for the platform's object libraries
(platform/CMakeLists.txt: each library's folder, the folders it may see, its
objects, and the nm that reads them). An include across the rule does not
compile; a call across it can still link, when a lower layer's header declares
what a higher one defines. So every symbol an object leaves undefined that
another of the platform's objects defines must be defined in a folder its
library may see. A native contract (platform::X::native::..., which
desktop/ and web/ implement) counts as X's, and only X may call it: the rest of
the platform reaches X through X's own calls.

Prints one line a crossing and fails; passes silently but for a summary.
"""

import re
import subprocess
import sys
from collections import defaultdict
from pathlib import Path

# nm's types for a symbol an object defines for others to use: text, data,
# read-only data, bss, weak and unique ones. Lower case (but u) is local.
DEFINED = set("TDRBVWGSu")
# An address (blank for an undefined symbol), the type, the demangled name.
LINE = re.compile(r"^\s*[0-9A-Fa-f]*\s+([A-Za-z?-])\s+(.+)$")
CONTRACT = re.compile(r"^platform::(\w+)::native::")


class Library:
    def __init__(self, name, folder, sees, objects):
        self.name = name
        self.folder = folder
        self.sees = set(sees)
        self.objects = objects


def read_manifest(path):
    nm = None
    libraries = []
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        fields = line.split("\t")
        if fields[0] == "nm" and len(fields) == 2:
            nm = fields[1]
        elif fields[0] == "layer" and len(fields) == 5:
            _, name, folder, sees, objects = fields
            libraries.append(Library(name, folder, sees.split(","),
                                     [o for o in objects.split(";") if o]))
        elif line:
            sys.exit(f"layer_links: {path}:{number}: not a line of the manifest: {line!r}")
    if nm is None or not libraries:
        sys.exit(f"layer_links: {path} names no nm or no library")
    return nm, libraries


def symbols(nm, obj):
    """The names obj defines for others, and those it leaves undefined."""
    result = subprocess.run([nm, "-C", obj], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"layer_links: {nm} could not read {obj}: {result.stderr.strip()}")
    defined, undefined = set(), set()
    for line in result.stdout.splitlines():
        match = LINE.match(line)
        if match is None:
            continue
        kind, name = match.groups()
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined


def crossings(nm, libraries):
    definers = defaultdict(set)  # a name: the folders whose objects define it
    wanted = []                  # (library, object, the names it leaves undefined)
    for library in libraries:
        for obj in library.objects:
            if not Path(obj).is_file():
                sys.exit(f"layer_links: {obj} ({library.name}) is not built")
            defined, undefined = symbols(nm, obj)
            for name in defined:
                definers[name].add(library.folder)
            wanted.append((library, obj, undefined))

    found = []
    for library, obj, undefined in wanted:
        for name in sorted(undefined):
            folders = definers.get(name)
            if not folders or library.folder in folders:
                continue  # not the platform's, or its own folder's
            contract = CONTRACT.match(name)
            if contract:
                allowed = contract.group(1) == library.folder
            else:
                allowed = bool(folders & library.sees)
            if not allowed:
                where = " and ".join(sorted(folders))
                note = ""
                if contract:
                    owner = contract.group(1)
                    note = f" (the native half of {owner}/, which only {owner}/ calls)"
                found.append(f"{library.folder}/{Path(obj).name} calls {name}, defined in {where}, "
                             f"which {library.folder} may not reach{note}")
    return found, sum(len(library.objects) for library in libraries)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: layer_links.py MANIFEST")
    if not Path(sys.argv[1]).is_file():
        sys.exit(f"layer_links: no manifest at {sys.argv[1]} (is that folder a build of the tree?)")
    nm, libraries = read_manifest(sys.argv[1])
    found, objects = crossings(nm, libraries)
    for line in found:
        print(line)
    folders = sorted({library.folder for library in libraries})
    if found:
        calls = "call" if len(found) == 1 else "calls"
        print(f"layer_links: {len(found)} {calls} across the rule in {objects} objects "
              f"({', '.join(folders)}); platform/README.md has the rule")
        return 1
    print(f"layer_links: {objects} objects of {', '.join(folders)}: no call crosses the rule")
    return 0


if __name__ == "__main__":
    sys.exit(main())
