#!/usr/bin/env python3
"""Runs every command of the user's guide (docs/guide.md) and compares its output with the text
the guide shows under it, so that the guide cannot go stale.

The commands are the lines that begin with "$ " in the guide's ```console blocks (a line ending
with a backslash goes on on the next one); the lines after a command, up to the next command or
the end of the block, are its output (standard output and standard error together). A line
"..." in the output stands for any number of lines. The commands run one after the other, each
in its own bash, in a fresh home folder that holds the clone the guide speaks of: HOME/src, with
the repository's build/, demo/ and tests/ in it (links to this build and these sources). The
home folder's path is written /home/you in the outputs, and a CR LF line end as a line end.

    guide_commands.py --guide docs/guide.md --build BUILD --source SOURCE [--update]

--update writes the outputs the commands gave into the guide instead of comparing them.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HOME_SHOWN = "/home/you"


def blocks(lines):
    """(first line index, last line index) of every ```console block's body."""
    out, start = [], None
    for i, line in enumerate(lines):
        if line.strip() == "```console":
            start = i + 1
        elif line.strip() == "```" and start is not None:
            out.append((start, i))
            start = None
    return out


def commands(body):
    """[(command text, [expected output lines])] of one block's lines."""
    out, i = [], 0
    while i < len(body):
        line = body[i]
        if not line.startswith("$ "):
            raise SystemExit("guide: output before any command: %r" % line)
        text = line[2:]
        while text.endswith("\\"):
            i += 1
            text += "\n" + body[i]
        i += 1
        expected = []
        while i < len(body) and not body[i].startswith("$ "):
            expected.append(body[i])
            i += 1
        out.append((text, expected))
    return out


def matches(expected, got):
    pattern = "".join("(?:[^\n]*\n)*?" if line == "..." else re.escape(line) + "\n" for line in expected)
    return re.fullmatch(pattern, got) is not None


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--guide", required=True)
    a.add_argument("--build", required=True)
    a.add_argument("--source", required=True)
    a.add_argument("--update", action="store_true")
    args = a.parse_args()
    with open(args.guide) as f:
        lines = f.read().split("\n")
    home = tempfile.mkdtemp(prefix="guide")
    src = os.path.join(home, "src")
    os.mkdir(src)
    os.symlink(os.path.realpath(args.build), os.path.join(src, "build"))
    for part in ("demo", "tests"):
        os.symlink(os.path.join(os.path.realpath(args.source), part), os.path.join(src, part))
    env = {"HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C", "LC_ALL": "C",
           "TMPDIR": os.environ.get("TMPDIR", "/tmp")}
    failures, count, new_lines, at = [], 0, [], 0
    for first, last in blocks(lines):
        new_lines += lines[at:first]
        for text, expected in commands(lines[first:last]):
            count += 1
            p = subprocess.run(["bash", "-c", text], cwd=src, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=300)
            # (the run time's text files end their lines with CR LF; the guide shows lines)
            got = p.stdout.decode("utf-8", "replace").replace(home, HOME_SHOWN).replace("\r\n", "\n")
            if got and not got.endswith("\n"):
                got += "\n"
            new_lines += ("$ " + text).split("\n")
            if args.update:
                new_lines += got.split("\n")[:-1]
            else:
                new_lines += expected
                if not matches(expected, got):
                    failures.append("$ %s\n--- the guide shows:\n%s\n--- the command gave:\n%s" %
                                    (text, "\n".join(expected), got))
        at = last
    new_lines += lines[at:]
    shutil.rmtree(home, ignore_errors=True)
    if args.update:
        with open(args.guide, "w") as f:
            f.write("\n".join(new_lines))
        print("%d commands run, their outputs written into %s" % (count, args.guide))
        return 0
    for f in failures:
        print(f)
    print("%d commands of the guide run, %d outputs differ" % (count, len(failures)))
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
