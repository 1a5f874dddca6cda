"""MIN, MAX and SIGN of FIXED DECIMAL values, as Python's decimal module computes them.

Each input line: the precision, the scale factor, then the two operands as signed integers of
their digits (the value is the integer times 10 ** -scale). Each output line: MIN and MAX as
signed integers of their digits (a zero unsigned), then SIGN of the first operand.
"""
import decimal
import sys

decimal.getcontext().prec = 80


def digits(value, scale):
    r = int(value.scaleb(scale))
    return str(r)


for line in open(sys.argv[1]):
    p, q, a, b = line.split()
    q = int(q)
    x = decimal.Decimal(a).scaleb(-q)
    y = decimal.Decimal(b).scaleb(-q)
    print(digits(min(x, y), q), digits(max(x, y), q), int(x.compare(decimal.Decimal(0))))
