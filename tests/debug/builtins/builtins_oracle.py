"""Checks rows of the built-ins' expected output (builtins.out) against Python.

Each case names the title of a row and the values its result must hold: for the math built-ins
IEEE bit patterns (struct) or, for extended values, the 80-bit form of the correctly rounded
value (decimal); for the condition built-ins in EBCDIC mode the code page 037 bytes (codecs).
Run: builtins_oracle.py builtins.out
"""
import cmath
import decimal
import math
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
    print("%d cases checked, %d failures" % (len(CASES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
