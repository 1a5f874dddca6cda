#!/usr/bin/env python3
"""Fails when a run-time library makes the loader look for a name in vain at every start: a
dynamic relocation (one the loader applies when it loads the library, not a lazily bound call)
against a weak name that the library leaves undefined and no version ties to a library. The
loader then asks every loaded object for the name, and none has it. The C library's start files
bring three such names into every shared object (__gmon_start__ and the transactional-memory
clone table's pair); any other is a piece the library should carry itself or not name at all
(a variable read through a wrapper that asks for its initialisation routine, a C++ run-time
routine that the library's private pieces name only weakly).

    library_lookups.py library...

Exit status 77 (skipped) when readelf is not installed."""
import re
import shutil
import subprocess
import sys

START_FILES = {"__gmon_start__", "_ITM_registerTMCloneTable", "_ITM_deregisterTMCloneTable"}
SYMBOL = re.compile(r'^\s*\d+:\s+[0-9a-f]+\s+\d+\s+(\w+)\s+(\w+)\s+\w+\s+(\w+)\s+(\S+)')
RELOCATION = re.compile(r'^[0-9a-f]+\s+[0-9a-f]+\s+(R_386_\w+)\s+[0-9a-f]+\s+(\S+)')


def weak_unversioned_undefined(readelf, library):
    out = subprocess.run([readelf, "-W", "--dyn-syms", library], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        m = SYMBOL.match(line)
        if m and m.group(2) == "WEAK" and m.group(3) == "UND" and "@" not in m.group(4):
            names.add(m.group(4))
    return names


def load_time_relocations(readelf, library):
    out = subprocess.run([readelf, "-W", "-r", library], capture_output=True, text=True, check=True).stdout
    found = []
    section = ""
    for line in out.splitlines():
        if line.startswith("Relocation section"):
            section = line.split("'")[1]
            continue
        m = RELOCATION.match(line)
        if m and section == ".rel.dyn":
            found.append((m.group(1), m.group(2)))
    return found


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    readelf = shutil.which("readelf")
    if not readelf:
        print("library_lookups: readelf is not installed")
        return 77
    faults = 0
    for library in sys.argv[1:]:
        vain = weak_unversioned_undefined(readelf, library) - START_FILES
        names = sorted({name for _, name in load_time_relocations(readelf, library) if name in vain})
        for name in names:
            print(f"{library}: the loader looks for {name} in vain at every start")
            faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
