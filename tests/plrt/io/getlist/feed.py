#!/usr/bin/env python3
"""feed.py INPUT -- PROGRAM [ARGS...]: runs the program with the bytes of INPUT written to its
standard input through a pipe, passes its standard output and standard error through, and exits
with its exit status."""
import subprocess
import sys

sep = sys.argv.index("--")
data = open(sys.argv[1], "rb").read()
run = subprocess.run(sys.argv[sep + 1:], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
sys.stdout.buffer.write(run.stdout)
sys.stderr.buffer.write(run.stderr)
sys.exit(run.returncode if run.returncode >= 0 else 128 - run.returncode)
