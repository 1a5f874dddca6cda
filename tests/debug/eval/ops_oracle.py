"""Expected results of the evaluator's random operations, in the form the test prints them.

Input lines:
  D op x px qx y py qy    FIXED DECIMAL operands (integer digits, precision, scale); op is the
                          token kind: 29 +, 30 -, 22 *, 31 /, or a relation 15-20
  B op x px y py          FIXED BINARY operands of scale 0
  F op x y                FLOAT long operands (hexadecimal float text)
  C op text y py qy       a CHARACTER operand of digits and a FIXED DECIMAL one
Output per line: "type T flags FF (p,q) HEX" of the result, "BIT(1) '1'B" for a relation, or
"condition" when the result does not fit (SIZE or FIXEDOVERFLOW).
"""
import decimal
import struct
import sys

decimal.getcontext().prec = 200
D = decimal.Decimal
PLUS, MINUS, STAR, SLASH = 29, 30, 22, 31
RELATIONS = {15: lambda c: c == 0, 16: lambda c: c > 0, 17: lambda c: c >= 0,
             18: lambda c: c < 0, 19: lambda c: c <= 0, 20: lambda c: c != 0}


def packed(value, p):
    digits = str(abs(value)).rjust(p, "0")
    if p % 2 == 0:
        digits = "0" + digits
    return digits + ("D" if value < 0 else "C")


def apply(op, a, b):
    return {PLUS: a + b, MINUS: a - b, STAR: a * b}[op] if op != SLASH else a / b


def fixed_decimal(op, x, px, qx, y, py, qy):
    a, b = D(x).scaleb(-qx), D(y).scaleb(-qy)
    if op in RELATIONS:
        return "BIT(1) '%d'B" % RELATIONS[op]((a > b) - (a < b))
    if op in (PLUS, MINUS):
        q = max(qx, qy)
        p = q + max(px - qx, py - qy) + 1
    elif op == STAR:
        p, q = px + py + 1, qx + qy
    else:
        p, q = 31, 31 - px + qx - qy
    p = min(p, 31)
    v = int((apply(op, a, b) * D(10) ** q).to_integral_value(rounding=decimal.ROUND_DOWN))
    if abs(v) >= 10 ** p:
        return "condition"
    return "type 1 flags 04 (%d,%d) %s" % (p, q, packed(v, p))


def wraps(v):
    return not -2 ** 31 <= v < 2 ** 31


def fixed_binary(op, x, px, y, py):
    p = {PLUS: max(px, py) + 1, MINUS: max(px, py) + 1, STAR: px + py + 1, SLASH: px}[op]
    p = min(p, 31)
    if op == SLASH:
        v = abs(x) // abs(y) * (-1 if (x < 0) != (y < 0) else 1)
    else:
        v = apply(op, x, y)
    size = 1 if p < 8 else (2 if p < 16 else 4)
    if wraps(v) or not -2 ** (8 * size - 1) <= v < 2 ** (8 * size - 1):
        return "condition"
    data = v.to_bytes(size, "little", signed=True)
    return "type 0 flags %02X (%d,0) %s" % (2 if p > 15 else 0, p, data.hex().upper())


def float_long(op, x, y):
    v = apply(op, float.fromhex(x), float.fromhex(y))
    return "type 2 flags 02 (53,0) %s" % struct.pack("<d", v).hex().upper()


def character_and_decimal(op, text, y, py, qy):
    return fixed_decimal(op, text, 31, 0, y, py, qy)


for line in open(sys.argv[1]):
    f = line.split()
    kind, op = f[0], int(f[1])
    if kind == "D":
        print(fixed_decimal(op, f[2], int(f[3]), int(f[4]), f[5], int(f[6]), int(f[7])))
    elif kind == "B":
        print(fixed_binary(op, int(f[2]), int(f[3]), int(f[4]), int(f[5])))
    elif kind == "F":
        print(float_long(op, f[2], f[3]))
    else:
        print(character_and_decimal(op, f[2], f[3], int(f[4]), int(f[5])))
