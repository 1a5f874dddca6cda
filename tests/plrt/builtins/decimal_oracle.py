"""The FIXED DECIMAL SUM and PROD of random arrays, as Python's integers compute them.

Each input line: S or P, the target precision, then the element digits (integers; the scale is
carried by both sides alike). Each output line: the result's digits, 1 when the accumulator
overflowed 31 digits (it then keeps its low 31, the sign kept), and 1 when the result does not fit
the target's precision.
"""
import sys

LIMIT = 10 ** 31


def low_digits(x):
    return -((-x) % LIMIT) if x < 0 else x % LIMIT


for line in open(sys.argv[1]):
    op, tp, *values = line.split()
    values = [int(v) for v in values]
    overflow = 0
    if op == "S":
        acc = sum(values)
        if abs(acc) >= LIMIT:
            overflow = 1
            acc = low_digits(acc)
    else:
        acc = 1
        for v in values:
            acc *= v
            if abs(acc) >= LIMIT:
                overflow += 1
                acc = low_digits(acc)
            if acc == 0:
                break
    size = 1 if abs(acc) >= 10 ** int(tp) else 0
    print(acc, overflow, size)
