#!/usr/bin/env python3
"""Runs a program under strace and fails when its start-up does work a program that only writes
a line has no need of: a read of the process's map (/proc/self/maps), a run-time library that
the loader maps with more than its two file mappings (a separate anonymous mapping for its
zero-filled data), or one whose code the loader makes writable to relocate it (text
relocations).

    startup_mappings.py program [args...]

Exit status 77 (skipped) when strace is not installed or may not trace here."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

RUN_TIME = re.compile(r'/lib(RBCORE|RBMATH|PLRTLIB|PLDEBUG|VELMAR)\.so"')
OPENED = re.compile(r'^(?:\[pid +\d+\] |\d+ +)?open(?:at)?\((?:AT_FDCWD, )?"([^"]*)".*\) = (\d+)$')
MAPPED = re.compile(r'^(?:\[pid +\d+\] |\d+ +)?mmap2?\((?:NULL|0x[0-9a-f]+), (\d+), .*\) = (0x[0-9a-f]+)$')
WRITABLE_CODE = re.compile(r'^(?:\[pid +\d+\] |\d+ +)?mprotect\((0x[0-9a-f]+), \d+, PROT_READ\|PROT_WRITE\|PROT_EXEC\)')


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    strace = shutil.which("strace")
    if not strace:
        print("startup_mappings: strace is not installed (scripts/setup installs it)")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "trace")
        run = subprocess.run([strace, "-f", "-o", log, "-e", "trace=open,openat,close,mmap,mmap2,mprotect"]
                             + sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if not os.path.exists(log) or os.path.getsize(log) == 0:
            print("startup_mappings: strace could not trace here:", run.stderr.strip())
            return 77
        lines = open(log).read().splitlines()
    faults = []
    libraries = {}        # name -> [file mappings, anonymous mappings]
    first_mapping = {}    # address of a library's first file mapping (its code) -> name
    loading = None        # (fd, name) while the loader maps a run-time library
    for line in lines:
        if "/proc/self/maps" in line:
            faults.append("reads the process map: " + line)
        m = OPENED.match(line)
        if m and RUN_TIME.search(line):
            loading = (m.group(2), m.group(1))
            libraries.setdefault(m.group(1), [0, 0])
            continue
        if loading and re.match(r'^(?:\[pid +\d+\] |\d+ +)?close\(' + loading[0] + r'\)', line):
            loading = None
            continue
        m = MAPPED.match(line)
        if m and loading:
            anonymous = "MAP_ANONYMOUS" in line
            if not anonymous and libraries[loading[1]][0] == 0:
                first_mapping[int(m.group(2), 16)] = loading[1]
            libraries[loading[1]][1 if anonymous else 0] += 1
            continue
        m = WRITABLE_CODE.match(line)
        if m and int(m.group(1), 16) in first_mapping:
            name = first_mapping[int(m.group(1), 16)]
            faults.append("makes the code of %s writable to relocate it: %s" % (name, line))
    if not libraries:
        print("startup_mappings: the trace shows no run-time library being loaded")
        return 1
    for name, (files, anonymous) in libraries.items():
        if anonymous:
            faults.append("maps %s with %d anonymous mapping(s) beside its %d file mapping(s)" % (name, anonymous, files))
    for f in faults:
        print("startup_mappings:", f)
    if run.returncode != 0:
        print("startup_mappings: the program ended with status", run.returncode)
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
