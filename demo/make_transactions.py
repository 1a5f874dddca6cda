#!/usr/bin/env python3
"""Writes the demonstration job's input: customer transaction lines from a fixed seed.

    make_transactions.py [--lines N] [--accounts N] [--seed N] [--only-bad] OUTPUT

Each line holds an account number, a kind and an amount in fixed columns:

    columns 1-6   the account number, six digits (000001 to the number of accounts)
    column 8      D for a deposit, W for a withdrawal
    columns 10-19 the amount, right-aligned, with two decimals

and ends with CR LF, as the text files of the run time do.

About one line in a hundred is bad: its account number or its amount is not a number. The
generator is its own xorshift generator, so the same seed gives the same file on every Python.
"""
import argparse
import sys


class XorShift:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFFFFFFFFFF
        x ^= x >> 7
        x ^= (x << 17) & 0xFFFFFFFFFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n


BAD_ACCOUNTS = ["00O12", "12-345", "A00017", "0001/5", "9x9x9x"]
BAD_AMOUNTS = ["12a4.50", "1,250.00", "--5.00", "7.5.0", "$300.00", "1o3.00", "12 34.56"]


def line(rng, accounts, bad):
    account = "%06d" % (1 + rng.below(accounts))
    kind = "D" if rng.below(5) < 3 else "W"
    cents = 1 + rng.below(250000) if rng.below(10) else 1 + rng.below(5000)
    amount = "%d.%02d" % (cents // 100, cents % 100)
    if bad:
        if rng.below(2):
            account = BAD_ACCOUNTS[rng.below(len(BAD_ACCOUNTS))].rjust(6)
        else:
            amount = BAD_AMOUNTS[rng.below(len(BAD_AMOUNTS))]
    return "%s %s %10s\r\n" % (account, kind, amount)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--lines", type=int, default=10000)
    p.add_argument("--accounts", type=int, default=400)
    p.add_argument("--seed", type=int, default=20261227)
    p.add_argument("--only-bad", action="store_true", help="every line bad")
    p.add_argument("output")
    a = p.parse_args()
    if not 1 <= a.accounts <= 999:
        sys.exit("make_transactions: the accounts are numbered 1 to at most 999")
    rng = XorShift(a.seed)
    with open(a.output, "w", newline="\n") as out:
        for _ in range(a.lines):
            out.write(line(rng, a.accounts, a.only_bad or rng.below(100) == 0))


if __name__ == "__main__":
    main()
