#!/usr/bin/env python3
"""Process-test runner: runs one program as a child and checks what it left behind.

The program runs with the given arguments and environment, and with VELMAR_RC_FILE naming a
fresh temporary file, where the platform layer writes the full 32-bit return code when the
process ends. Standard output and standard error are compared byte for byte with expected files
or texts (output not given must be empty), and the return code read from the file with the
expected one (0 when not given). Every run must also agree with the exit-status rule: status 0
only for return code 0, the code itself for 1 to 255, and 255 for any other code, so that no
failed run ends with status 0; a run ended by a signal or without a return code in the file
fails. On a mismatch a diff is printed and the runner exits with 1.

    run_process.py [--stdout-file F | --stdout-text T]
                   [--stderr-file F | --stderr-text T | --stderr-match REGEX]
                   [--rc N] [--env NAME=VALUE]... [--cwd DIR] [--timeout S] -- program [args...]

--stderr-match compares standard error loosely: it must match the regular expression as a whole
(Python re.fullmatch, with re.DOTALL), for output whose wording is not settled.

For tests of faults:
  @TMP@ and @RC_FILE@ in arguments, --env values and --file-text paths stand for a fresh
  temporary folder and for the return-code file;
  --file-text PATH TEXT: after the run the file holds exactly TEXT (with the escapes \\r, \\n and \\xNN);
  --close-stdout: the program starts with its standard output closed;
  --no-rc-file: the program cannot write the return-code file (a fault test makes it fail): the
  file must stay empty, and the exit status still follows the rule for --rc;
  --signal N: the program is to be ended by signal N (a fault the run time is told to leave
  alone); the return-code file must then be empty, never holding an earlier run's code.
"""

import argparse
import difflib
import os
import re
import subprocess
import sys
import tempfile


def expected_bytes(file_name, text):
    if file_name is not None:
        with open(file_name, "rb") as f:
            return f.read()
    if text is not None:
        return text.encode("utf-8")
    return b""


def show_diff(what, expected, actual):
    print(f"--- {what} differs ({len(expected)} bytes expected, {len(actual)} bytes seen)")
    exp_lines = expected.decode("latin-1").splitlines(keepends=True)
    act_lines = actual.decode("latin-1").splitlines(keepends=True)
    for line in difflib.unified_diff(exp_lines, act_lines, "expected", "actual", lineterm=""):
        if line.startswith(("---", "+++", "@@")):
            print(line.rstrip("\n"))
        else:
            # repr() keeps carriage returns, tabs and a missing final line end visible.
            print(line[0] + repr(line[1:]))
    if exp_lines == act_lines:
        print("(the texts differ in bytes only a byte-wise view shows)")
        print("expected:", expected)
        print("actual:  ", actual)


# The code the runner leaves in the return-code file before a run: the program must replace it.
STALE_CODE = 99999


def exit_status(return_code):
    """The exit status of a run that ends with the return code."""
    return return_code if 0 <= return_code <= 255 else 255


def read_return_code(path):
    try:
        with open(path, "r", encoding="ascii") as f:
            text = f.read().strip()
    except OSError:
        return None
    if not text:
        return None
    return int(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--stdout-file")
    parser.add_argument("--stdout-text")
    parser.add_argument("--stderr-file")
    parser.add_argument("--stderr-text")
    parser.add_argument("--stderr-match")
    parser.add_argument("--rc", type=int, default=0)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--cwd")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--file-text", nargs=2, action="append", default=[], metavar=("PATH", "TEXT"))
    parser.add_argument("--close-stdout", action="store_true")
    parser.add_argument("--no-rc-file", action="store_true")
    parser.add_argument("--signal", type=int)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no program given")

    with tempfile.TemporaryDirectory(prefix="rt_process_") as tmp:
        rc_file = os.path.join(tmp, "rc")
        work = os.path.join(tmp, "work")
        os.mkdir(work)

        def expand(text):
            return text.replace("@TMP@", work).replace("@RC_FILE@", rc_file)

        env = dict(os.environ)
        for item in args.env:
            name, sep, value = item.partition("=")
            if not sep:
                parser.error(f"--env wants NAME=VALUE, not {item!r}")
            env[name] = expand(value)
        env["VELMAR_RC_FILE"] = rc_file
        command = [expand(c) for c in command]
        # The return-code file holds a stale code, which the program must replace or empty.
        with open(rc_file, "w", encoding="ascii") as f:
            f.write(f"{STALE_CODE}\n")
        try:
            proc = subprocess.run(command, env=env, cwd=args.cwd, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=args.timeout,
                                  preexec_fn=(lambda: os.close(1)) if args.close_stdout else None)
        except subprocess.TimeoutExpired as e:
            print(f"{command[0]}: no end after {args.timeout} seconds")
            sys.stdout.write((e.stdout or b"").decode("latin-1"))
            sys.stdout.write((e.stderr or b"").decode("latin-1"))
            return 1
        full_rc = read_return_code(rc_file)
        files = []
        for path, text in args.file_text:
            path = expand(path)
            try:
                with open(path, "rb") as f:
                    seen = f.read()
            except OSError as e:
                seen = f"<{e.strerror}>".encode()
            files.append((path, text.encode("latin-1").decode("unicode_escape").encode("latin-1"), seen))

    failed = False
    for path, expected, seen in files:
        if expected != seen:
            show_diff(f"file {os.path.basename(path)}", expected, seen)
            failed = True
    streams = [("standard output", expected_bytes(args.stdout_file, args.stdout_text), proc.stdout)]
    if args.stderr_match is not None:
        if not re.fullmatch(args.stderr_match, proc.stderr.decode("latin-1"), re.DOTALL):
            print(f"--- standard error does not match {args.stderr_match!r}")
            print("actual:", proc.stderr)
            failed = True
    else:
        streams.append(("standard error", expected_bytes(args.stderr_file, args.stderr_text), proc.stderr))
    for what, expected, actual in streams:
        if expected != actual:
            show_diff(what, expected, actual)
            failed = True

    status = proc.returncode
    if args.signal is not None:
        if status != -args.signal:
            print(f"--- exit status {status}; the program was to be ended by signal {args.signal}")
            failed = True
        if full_rc is not None:
            print(f"--- the return-code file holds {full_rc} after the signal; it must be empty")
            failed = True
    elif status < 0:
        print(f"--- the program was ended by signal {-status}")
        failed = True
    elif args.no_rc_file:
        # The file stays empty, or keeps the stale code when its open was refused even to empty it.
        if full_rc is not None and full_rc != STALE_CODE:
            print(f"--- the return-code file holds {full_rc}; the test made its write fail")
            failed = True
        if status != exit_status(args.rc):
            print(f"--- exit status {status}, expected {exit_status(args.rc)} for the return code {args.rc}")
            failed = True
    elif full_rc is None:
        print(f"--- no return code in VELMAR_RC_FILE (exit status {status}); expected {args.rc}")
        failed = True
    else:
        if full_rc != args.rc:
            print(f"--- return code {full_rc}, expected {args.rc}")
            failed = True
        if status != exit_status(full_rc):
            print(f"--- exit status {status} does not agree with the return code {full_rc}: "
                  f"{exit_status(full_rc)} expected")
            failed = True

    if failed:
        print("command:", " ".join(command))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
