#!/usr/bin/env python3
"""The batch job under the debugger, as `demo/run --debug TRANSACTIONS` runs it, on a small
generated transaction file:

  - what it shows (the command, the front end's transcript, the end of the report and the
    return code) is the golden transcript, with what varies masked: the folder of the run, the
    time stamp, and storage addresses;
  - the job under the debugger prints the same report, byte for byte but its time stamp, as
    the job compiled without hooks (plibatch) does on the same input, and ends with return code 4;
  - each stop in INTEREST is at the next account in number order whose balance is above 0, and
    what the session lists there is that account's: KEYTEXT its number, BALANCE the deposits
    less the withdrawals (the report's), REC.TRANSACTIONS its count, and the storage that hex
    shows the balance as FIXED DEC(15,2) lays it.

    debug_session.py --source SOURCE --build BUILD --generator G --expected FILE [--write]

The run happens in a folder of its own whose demo/ and build/ are links to SOURCE/demo and BUILD,
as a clone's are. --write writes the masked transcript into FILE instead of comparing it.
"""
import argparse
import decimal
import os
import re
import shutil
import subprocess
import sys
import tempfile

D = decimal.Decimal
STAMP = re.compile(rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")
HEX_LINE = re.compile(r"^  ([0-9A-F]{8})   ((?:[0-9A-F.]{8} ){4})", re.M)


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def amount(field):
    return D(field.replace(",", "").strip())


def details(report):
    """account -> (transactions, deposits, withdrawals) of the report's detail lines."""
    out = {}
    for line in re.split(r"\r?\n|\f", report.decode("ascii")):
        if len(line) == 92 and line[:6].isdigit():
            out[line[:6]] = (int(line[8:15]), amount(line[17:34]), amount(line[36:53]))
    return out


def packed(value):
    """The 8 bytes of a FIXED DEC(15,2) value, as hexadecimal digits."""
    digits = "%015d" % abs(int(value * 100))
    return digits + ("D" if value < 0 else "C")


def stops(transcript):
    """[{command: the lines it printed}] of each stop at statement 50."""
    out, current, command = [], None, None
    for line in transcript.split("\n"):
        if line.startswith("stopped at statement "):
            current = {} if line == "stopped at statement 50 in batch.pli" else None
            if current is not None:
                out.append(current)
            command = None
        elif line.startswith("tolvane> "):
            command = line[len("tolvane> "):]
            if current is not None:
                current[command] = []
        elif current is not None and command is not None:
            current[command].append(line)
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--generator", required=True)
    p.add_argument("--expected", required=True)
    p.add_argument("--write", action="store_true")
    args = p.parse_args()
    root = tempfile.mkdtemp(prefix="debugdemo")
    try:
        os.symlink(os.path.realpath(os.path.join(args.source, "demo")), os.path.join(root, "demo"))
        os.symlink(os.path.realpath(args.build), os.path.join(root, "build"))
        transactions = os.path.join(root, "transactions.txt")
        subprocess.run([sys.executable, args.generator, "--lines", "300", "--accounts", "12", transactions],
                       check=True)
        run = subprocess.run(["bash", "demo/run", "--debug", transactions], cwd=root, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=120)
        shown = run.stdout.decode("utf-8", "replace")
        check(run.returncode == 0, "demo/run --debug ended with %d:\n%s" % (run.returncode, shown))
        masked = HEX_LINE.sub(lambda m: "  ADDRESS   " + m.group(2), shown.replace(root, "WORK"))
        masked = STAMP.sub(b"YYYY-MM-DD HH:MI:SS", masked.encode()).decode()

        # The report of the same input without the debugger.
        folder = os.path.join(root, "plain")
        os.mkdir(folder)
        env = dict(os.environ)
        env.update({"DD:TRANS": transactions + ",RECSIZE(80)",
                    "DD:ACCOUNTS": os.path.join(folder, "accounts.kdb") + ",RECSIZE(20),KEYLENGTH(6),KEYLOC(1)",
                    "DD:SYSPRINT": os.path.join(folder, "report.txt") + ",APPEND(N)"})
        plain = subprocess.run([os.path.join(args.build, "bin", "plibatch")], env=env, capture_output=True,
                               timeout=120)
        check(plain.returncode == 4, "plibatch ended with %d" % plain.returncode)
        with open(os.path.join(folder, "report.txt"), "rb") as f:
            expected_report = f.read()
        with open(os.path.join(args.build, "demo", "debug", "report.txt"), "rb") as f:
            report = f.read()
        check(STAMP.sub(b"", report) == STAMP.sub(b"", expected_report),
              "the report under the debugger is not the report without it")
        check(masked.rstrip("\n").endswith("return code: 4 (exit status 4)"), "the run's return code is not 4")

        # Each stop lists its account's figures.
        lines = details(report)
        positive = [a for a in sorted(lines) if lines[a][1] - lines[a][2] > 0]
        seen = stops(masked)
        check(len(seen) == 2, "%d stops at statement 50, expected 2" % len(seen))
        for account, stop in zip(positive, seen):
            count, deposits, withdrawals = lines[account]
            balance = deposits - withdrawals
            check(stop.get("list KEYTEXT") == ["  /* KEYTEXT */", "  " + account],
                  "the stop for account %s lists KEYTEXT as %r" % (account, stop.get("list KEYTEXT")))
            listed = stop["list BALANCE"][1].strip()
            check(D(listed) == balance, "account %s: BALANCE listed %s, expected %s" % (account, listed, balance))
            if "list REC.TRANSACTIONS" in stop:
                got = stop["list REC.TRANSACTIONS"][1].strip()
                check(got == str(count), "account %s: REC.TRANSACTIONS %s, expected %d" % (account, got, count))
            if "hex BALANCE" in stop:
                words = stop["hex BALANCE"][1].split()
                check("".join(words[1:3]) == packed(balance),
                      "account %s: the balance's storage is %s, expected %s" % (account, words[1:3], packed(balance)))

        if args.write:
            with open(args.expected, "w") as f:
                f.write(masked)
            print("the transcript written into " + args.expected)
            return 0
        with open(args.expected) as f:
            golden = f.read()
        if masked != golden:
            a, b = masked.split("\n"), golden.split("\n")
            for i, (x, y) in enumerate(zip(a, b)):
                if x != y:
                    raise Failure("the transcript differs at line %d:\n  got      %r\n  expected %r" % (i + 1, x, y))
            raise Failure("the transcript has %d lines, expected %d" % (len(a), len(b)))
    except Failure as e:
        print("FAILED: %s" % e)
        print("(the run's files are kept in %s)" % root)
        return 1
    shutil.rmtree(root)
    print("the session's transcript, its listings of the stopped accounts, and the report as without the debugger")
    return 0


if __name__ == "__main__":
    sys.exit(main())
