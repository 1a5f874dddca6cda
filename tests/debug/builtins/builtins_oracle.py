"""Checks rows of the built-ins' expected output (builtins.out) against Python.

Each case names the title of a row and the values its result must hold: for the math built-ins
IEEE bit patterns (struct) or, for extended values, the 80-bit form of the correctly rounded
value (decimal); for the condition built-ins in EBCDIC mode the code page 037 bytes (codecs).
The random string searches are held to a model of their definitions (positions from 1, 0 for
none; the R forms scan backward from the start, which is the last position when not given).
Run: builtins_oracle.py builtins.out
"""
import cmath
import decimal
import math
import re
import struct
import sys

decimal.getcontext().prec = 60


def short(x):
    return struct.pack(">f", x).hex().upper()


def long(x):
    return struct.pack(">d", x).hex().upper()


def extended(value):
    """The 80-bit form (sign and exponent, then the 64-bit significand) of a positive Decimal."""
    e = 0
    while value >= 2:
        value /= 2
        e += 1
    while value < 1:
        value *= 2
        e -= 1
    m = int((value * 2 ** 63).to_integral_value(rounding=decimal.ROUND_HALF_EVEN))
    return "%04X%016X" % (16383 + e, m)


z = cmath.exp(1 + 1j)
CASES = {
    "SQRT(2), 2 FIXED DECIMAL(1)": [short(math.sqrt(2))],
    "SQRT(2E0), FLOAT BINARY(53)": [long(math.sqrt(2))],
    "SQRT(2), FLOAT BINARY(64)": [extended(decimal.Decimal(2).sqrt())],
    "SQRT('4'), a CHARACTER argument": [extended(decimal.Decimal(2))],
    "SQRT(3+4I), FLOAT BINARY(53) COMPLEX": [long(cmath.sqrt(3 + 4j).real),
                                             long(cmath.sqrt(3 + 4j).imag)],
    "EXP(1), FIXED BINARY(15)": [short(math.e)],
    "SIN(0.5E0), FLOAT BINARY(21)": [short(math.sin(0.5))],
    "LOG10(1000), FIXED BINARY(31)": [long(3.0)],
    "EXP(1+1I), FLOAT BINARY(21) COMPLEX": [short(z.real), short(z.imag)],
    "ATAN(1, 2): FIXED BINARY(15) and FLOAT BINARY(53)": [long(math.atan2(1, 2))],
    "ATAN(1, 2): both FIXED BINARY(15)": [short(math.atan2(1, 2))],
    "ATAND(1, 1), FLOAT BINARY(53)": [long(45.0)],
    "ONLOC() in EBCDIC mode, as hexadecimal": ["BIFPROC".encode("cp037").hex().upper()],
    "ONFILE() in EBCDIC mode, as hexadecimal": ["INFILE".encode("cp037").hex().upper()],
}


def search(name, x, y, start):
    n = len(x)
    if name == "TALLY":
        return sum(1 for i in range(n) if x.startswith(y, i))
    if name == "INDEX":
        return x.find(y, (start or 1) - 1) + 1
    forward = name in ("VERIFY", "SEARCH")
    wanted = (lambda c: c not in y) if name.startswith("VERIFY") else (lambda c: c in y)
    if forward:
        positions = range((start or 1), n + 1)
    else:
        positions = range(start or n, 0, -1)
    for p in positions:
        if wanted(x[p - 1]):
            return p
    return 0


RANDOM = re.compile(r"^(INDEX|VERIFYR?|SEARCHR?|TALLY)\('([A-Z]+)', '([A-Z]+)'(?:, (\d+))?\)$")


def main():
    lines = open(sys.argv[1], encoding="ascii").read().splitlines()
    failures = 0
    for title, values in CASES.items():
        if title not in lines:
            print("missing case:", title)
            failures += 1
            continue
        result = lines[lines.index(title) + 1]
        for v in values:
            if v not in result:
                print("%s: %s lacks %s" % (title, result.strip(), v))
                failures += 1
    section = lines.index("== string search, random cases")
    randoms = 0
    for i in range(section + 1, len(lines)):
        m = RANDOM.match(lines[i])
        if not m:
            if lines[i].startswith("=="):
                break
            continue
        randoms += 1
        name, x, y, start = m.group(1), m.group(2), m.group(3), m.group(4)
        want = "FIXED BIN(31) %d (4 bytes)" % search(name, x, y, int(start) if start else None)
        if lines[i + 1] != "  => " + want:
            print("%s: %s, expected %s" % (lines[i], lines[i + 1].strip(), want))
            failures += 1
    if randoms < 40:
        print("only %d random string cases" % randoms)
        failures += 1
    print("%d cases checked, %d failures" % (len(CASES) + randoms, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
