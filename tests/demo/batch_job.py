#!/usr/bin/env python3
"""The demonstration batch job as a user runs it, in five runs on one keyed file:

  1. the generated transactions on a new keyed file: the report is byte for byte the expected
     report checked into demo/ (the clock fixed), the return code 4 (bad lines), and the keyed
     file holds every account with the balance the report prints;
  2. the same transactions again: every account the file held is still there, and each balance
     is the old one plus the run's deposits, less its withdrawals, plus its interest, as the
     second expected report shows;
  3. an empty input: return code 8 and its message; the keyed file unchanged;
  4. an input of only bad lines: return code 4, every line counted bad; the keyed file unchanged;
  5. a copy of the keyed file cut to half its length: return code 16 and the message that the
     file cannot be opened; nothing updated.

    batch_job.py --program P --generator G --expected DIR --preload LD_PRELOAD=... [--write]

--write writes the expected reports of runs 1 and 2 into DIR instead of comparing them.
"""
import argparse
import decimal
import math
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

FIXED_CLOCK = "20261227093000"
KEYED = "RECSIZE(20),KEYLENGTH(6),KEYLOC(1)"
D = decimal.Decimal


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(args, work, transactions, keyed, name):
    report = os.path.join(work, name + ".report")
    rc_file = os.path.join(work, name + ".rc")
    env = dict(os.environ)
    env.update({
        "DD:TRANS": transactions + ",RECSIZE(80)",
        "DD:ACCOUNTS": keyed + "," + KEYED,
        "DD:SYSPRINT": report + ",APPEND(N)",
        "VELMAR_RC_FILE": rc_file,
        "KIT_FIXED_CLOCK": FIXED_CLOCK,
    })
    key, _, value = args.preload.partition("=")
    env[key] = value
    p = subprocess.run([args.program], env=env, capture_output=True, timeout=120)
    with open(rc_file) as f:
        rc = int(f.read())
    with open(report, "rb") as f:
        text = f.read()
    check(p.stdout == b"" and p.stderr == b"", "%s: output beside the report: %r %r" % (name, p.stdout, p.stderr))
    return rc, text


def packed(data):
    """A FIXED DEC(15,2) value from its 8 packed bytes."""
    nibbles = "".join("%02X" % b for b in data)
    sign = nibbles[-1]
    check(sign in "CDF" and nibbles[:-1].isdigit(), "a balance that is no packed decimal: " + nibbles)
    value = D(int(nibbles[:-1])) / 100
    return -value if sign == "D" else value


def accounts(keyed):
    """The keyed file's records, read through SQLite: key -> (balance, transactions)."""
    db = sqlite3.connect(keyed)
    try:
        rows = db.execute("SELECT key, data FROM records").fetchall()
    finally:
        db.close()
    out = {}
    for key, data in rows:
        check(len(data) == 20 and data[:6] == key, "a record that is not the account's: %r" % data)
        out[key.decode()] = (packed(data[8:16]), int.from_bytes(data[16:20], "little", signed=True))
    return out


def amount(field):
    return D(field.replace(",", "").strip())


def details(report):
    """The detail lines of a report: account -> (transactions, deposits, withdrawals, interest,
    balance)."""
    out = {}
    for line in lines_of(report):
        if len(line) == 92 and line[:6].isdigit():
            out[line[:6]] = (int(line[8:15]), amount(line[17:34]), amount(line[36:53]), amount(line[55:72]),
                             amount(line[74:92]))
    return out


def interest(balance):
    """One month's interest: the balance times EXP(rate x 30/365) - 1, cut to cents."""
    if balance <= 0:
        return D(0)
    x = 0.0016438356164383562 if balance < 10000 else 0.0028767123287671233
    return D(float(balance) * (math.exp(x) - 1)).quantize(D("0.01"), rounding=decimal.ROUND_DOWN)


def lines_of(report):
    """The lines of a print file: each advance (CR LF, the LF of a skipped line, the form feed of
    a new page) ends one."""
    return re.split(r"\r?\n|\f", report.decode("ascii"))


def last_line(report):
    return lines_of(report)[-1]


def compare_report(args, name, report):
    path = os.path.join(args.expected, name)
    if args.write:
        with open(path, "wb") as f:
            f.write(report)
        return
    with open(path, "rb") as f:
        expected = f.read()
    if report != expected:
        a, b = report.split(b"\n"), expected.split(b"\n")
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                raise Failure("%s differs at line %d:\n  got      %r\n  expected %r" % (name, i + 1, x, y))
        raise Failure("%s: %d lines, expected %d" % (name, len(a), len(b)))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--generator", required=True)
    p.add_argument("--expected", required=True)
    p.add_argument("--preload", required=True)
    p.add_argument("--write", action="store_true")
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="batchjob")
    try:
        transactions = os.path.join(work, "transactions.txt")
        only_bad = os.path.join(work, "only_bad_lines.txt")
        empty = os.path.join(work, "no_lines.txt")
        subprocess.run([sys.executable, args.generator, transactions], check=True)
        subprocess.run([sys.executable, args.generator, "--lines", "200", "--only-bad", only_bad], check=True)
        open(empty, "w").close()
        keyed = os.path.join(work, "accounts.kdb")

        # 1. a new keyed file
        rc, report = run(args, work, transactions, keyed, "first")
        check(rc == 4, "first run: return code %d, expected 4" % rc)
        check(report.startswith(b"\fACCOUNT BALANCES ") and b"2026-12-27 09:30:00" in report[:100],
              "first run: the report does not start with the page heading of the fixed clock")
        check(last_line(report) == "BAD LINES WERE SEEN AND LEFT OUT: RETURN CODE 4",
              "first run ends with " + last_line(report))
        compare_report(args, "expected_report.txt", report)
        first = accounts(keyed)
        lines = details(report)
        check(len(first) == 400 and set(first) == set(lines), "first run: %d accounts in the file, %d in the report"
              % (len(first), len(lines)))
        for account, (count, deposits, withdrawals, paid, balance) in lines.items():
            check(first[account] == (balance, count), "first run: account %s holds %s, the report says %s"
                  % (account, first[account], (balance, count)))
            check(paid == interest(deposits - withdrawals), "first run: account %s earned %s, expected %s"
                  % (account, paid, interest(deposits - withdrawals)))
        order = [lines[a][4] for a in sorted(lines, key=lambda a: (-lines[a][4], a))]
        check(order == [v[4] for v in lines.values()], "first run: the report is not sorted by balance")

        # 2. the same transactions again: the balances go on from the file's
        rc, report = run(args, work, transactions, keyed, "second")
        check(rc == 4, "second run: return code %d, expected 4" % rc)
        compare_report(args, "expected_report_second.txt", report)
        second = accounts(keyed)
        check(set(second) == set(first), "second run: the keyed file lost or gained accounts")
        for account, (count, deposits, withdrawals, paid, balance) in details(report).items():
            before = first[account][0] + deposits - withdrawals
            check(paid == interest(before), "second run: account %s earned %s, expected %s"
                  % (account, paid, interest(before)))
            check(balance == before + paid and second[account] == (balance, first[account][1] + count),
                  "second run: account %s holds %s after %s" % (account, second[account], first[account]))

        # 3. an empty input, 4. only bad lines: nothing in the keyed file changes
        for name, source, code, counts, message in (
                ("empty", empty, 8, "      0 TRANSACTION LINES READ,      0 BAD,    0 ACCOUNTS UPDATED",
                 "THE INPUT HOLDS NO TRANSACTIONS: RETURN CODE 8"),
                ("only_bad", only_bad, 4, "    200 TRANSACTION LINES READ,    200 BAD,    0 ACCOUNTS UPDATED",
                 "BAD LINES WERE SEEN AND LEFT OUT: RETURN CODE 4")):
            rc, report = run(args, work, source, keyed, name)
            text = lines_of(report)
            check(rc == code, "%s: return code %d, expected %d" % (name, rc, code))
            check(text[-1] == message and text[-3] == counts, "%s: the report ends with %r" % (name, text[-3:]))
            check(accounts(keyed) == second, "%s: the keyed file changed" % name)

        # 5. the keyed file cut short
        db = sqlite3.connect(keyed)
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        db.close()
        damaged = os.path.join(work, "damaged.kdb")
        shutil.copyfile(keyed, damaged)
        os.truncate(damaged, os.path.getsize(damaged) // 2)
        rc, report = run(args, work, transactions, damaged, "damaged")
        check(rc == 16, "damaged file: return code %d, expected 16" % rc)
        message = last_line(report)
        check(message.startswith("THE ACCOUNTS FILE CANNOT BE OPENED, ONCODE") and
              message.endswith(": NOTHING IS UPDATED, RETURN CODE 16"), "damaged file: the report ends with " + message)
    except Failure as e:
        print("FAILED: %s" % e)
        print("(the runs' files are kept in %s)" % work)
        return 1
    shutil.rmtree(work)
    print("five runs: the expected reports, their return codes, and the keyed file kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
