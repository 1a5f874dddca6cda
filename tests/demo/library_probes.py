#!/usr/bin/env python3
"""Runs a program under strace and fails when a library is probed for in vain: a failed open,
openat, stat, access or readlink of a library path (a name ending in .so or .so.N), by the loader
or by the run time; and when the run time, once the loader has handed over (it sets up the
thread area when it has mapped the C library), resolves a path in vain: a failed readlink at all
(what a resolution of a path component by component costs).

    library_probes.py program [args...]

Exit status 77 (skipped) when strace is not installed or may not trace here."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

CALLS = "open,openat,openat2,stat,stat64,lstat,lstat64,statx,fstatat64,newfstatat,access,faccessat,faccessat2,readlink,readlinkat"
LIBRARY = re.compile(r'\.so(\.\d+)*$')
FAILED = re.compile(r'^(?:\[pid +\d+\] |\d+ +)?(\w+)\((.*)\) += -1 (\w+)')
PATH = re.compile(r'"([^"]*)"')


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    strace = shutil.which("strace")
    if not strace:
        print("library_probes: strace is not installed (scripts/setup installs it)")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        log = os.path.join(folder, "trace")
        run = subprocess.run([strace, "-f", "-o", log, "-e", "trace=" + CALLS + ",set_thread_area"] + sys.argv[1:],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if not os.path.exists(log) or os.path.getsize(log) == 0:
            print("library_probes: strace could not trace here:", run.stderr.strip())
            return 77
        lines = open(log).read().splitlines()
    handed_over = False
    faults = []
    for line in lines:
        if "set_thread_area(" in line:
            handed_over = True
            continue
        m = FAILED.match(line)
        if not m:
            continue
        call = m.group(1)
        paths = PATH.findall(m.group(2))
        path = paths[0] if paths else ""
        library = bool(LIBRARY.search(path))
        if library or (handed_over and call in ("readlink", "readlinkat")):
            faults.append(("by the loader: " if not handed_over else "by the run time: ") + line)
    if not handed_over:
        print("library_probes: the trace shows no hand-over from the loader")
        return 1
    for f in faults:
        print("failed probe", f)
    if run.returncode != 0:
        print("library_probes: the program ended with status", run.returncode)
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
