"""Expected results of the debugger's descriptor-driven FIXED arithmetic, one line per case.

Input lines (the test's random cases):
  D op px qx x py qy y pr qr   FIXED DECIMAL: operands as integer texts of their digits (for
                               op 5, y is the integer exponent)
  B op x y rbytes              FIXED BINARY: 32-bit operands, the result's storage width
Output lines:
  D: the result's integer digits (its low pr digits when they do not fit) and 1 when SIZE
     was reported, else 0
  B: the stored result and the conditions reported in order (F: FIXEDOVERFLOW, S: SIZE as
     reported in mode 0, Z: ZERODIVIDE; '-' for none)
"""
import decimal
import sys

decimal.getcontext().prec = 1000
D = decimal.Decimal


def truncate(value, q):
    """value truncated toward zero at q fraction digits, as the integer of those digits."""
    return int((value * (D(10) ** q)).to_integral_value(rounding=decimal.ROUND_DOWN))


def fixed_decimal(op, px, qx, x, py, qy, y, pr, qr):
    a = D(x).scaleb(-qx)
    b = D(y).scaleb(-qy)
    if op == 1:
        v = a + b
    elif op == 2:
        v = a - b
    elif op == 3:
        v = a * b
    elif op == 4:
        v = a / b
    else:
        v = a ** int(y) if int(y) > 0 else D(1)
    r = truncate(v, qr)
    size = abs(r) >= 10 ** pr
    if size:
        r = (abs(r) % 10 ** pr) * (-1 if r < 0 else 1)
    return "%d %d" % (r, int(size))


def wrap(v):
    return (v + 2 ** 31) % 2 ** 32 - 2 ** 31


def fixed_binary(op, x, y, rbytes):
    conds = ""
    if op == 4:
        if y == 0:
            return "0 Z"
        v = abs(x) // abs(y) * (-1 if (x < 0) != (y < 0) else 1)
    else:
        v = {1: x + y, 2: x - y, 3: x * y}[op]
    if v != wrap(v):
        conds += "F"
        v = wrap(v)
    if rbytes < 4:
        bits = 8 * rbytes
        if not -(2 ** (bits - 1)) <= v < 2 ** (bits - 1):
            conds += "S"
        v = (v + 2 ** (bits - 1)) % 2 ** bits - 2 ** (bits - 1)
    return "%d %s" % (v, conds or "-")


for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == "D":
        print(fixed_decimal(int(f[1]), int(f[2]), int(f[3]), f[4], int(f[5]), int(f[6]), f[7], int(f[8]), int(f[9])))
    else:
        print(fixed_binary(int(f[1]), int(f[2]), int(f[3]), int(f[4])))
