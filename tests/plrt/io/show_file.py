#!/usr/bin/env python3
"""Runs a program (with the environment it is given) and then shows a file it wrote.

    show_file.py FILE... -- program [args...]

Each FILE is removed first; the program's standard output passes through, then the bytes of
each FILE in turn are written to standard output. The exit status is the program's."""
import os
import subprocess
import sys

def main(argv):
    split = argv.index("--")
    paths, command = argv[:split], argv[split + 1:]
    for path in paths:
        for p in (path, os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".ea")):
            if os.path.exists(p):
                os.remove(p)
    sys.stdout.flush()
    status = subprocess.call(command)
    for path in paths:
        if os.path.exists(path):
            with open(path, "rb") as f:
                sys.stdout.buffer.write(f.read())
    return status

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
