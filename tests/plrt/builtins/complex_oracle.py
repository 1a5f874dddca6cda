"""Cases of complex FIXED BINARY and FIXED DECIMAL arithmetic with their exact results.

Usage: complex_oracle.py SEED COUNT. Operands are drawn from a fixed seed over every precision
(binary 1 to 31 signed and 1 to 32 unsigned, native and host byte order; decimal 1 to 31) and a
range of scale factors. Each output line is one case:

    OP Z1 D1 Z2 D2 N DR EXPECTED CONDITIONS...

OP is MB, DB, CB, PB, AB (binary multiply, divide, real by complex, power, ABS) or MD, DD, CD,
PD, AD (decimal); Z1, Z2 are the operand bytes and D1, D2, DR the descriptors in hex ("-" for
none); N the exponent of a power (or, for binary ABS, the two parts); EXPECTED the result bytes
in hex, computed with Python's integers and fractions: the exact value at the result's scale
factor truncated toward zero. CONDITIONS are FO (FIXEDOVERFLOW), SZ (SIZE), ZD (ZERODIVIDE) and
ER (ERROR), in the order they are raised.
"""
import random
import sys
from fractions import Fraction
from math import isqrt

rng = random.Random(int(sys.argv[1]))
COUNT = int(sys.argv[2])
out = []


def scale(q):
    return max(-128, min(127, q))


def trunc(x):
    return int(x)  # toward zero, for a Fraction or an int


# ---- binary ----
def bsize(p, u):
    if p <= (8 if u else 7):
        return 1
    if p <= (16 if u else 15):
        return 2
    return 4


def bdesc(p, u, host, q):
    return bytes([0, (0x10 if u else 0) | (0x20 if host else 0), p, q + 128])


def bbytes(v, size, host):
    b = (v & ((1 << (8 * size)) - 1)).to_bytes(size, "little")
    return b[::-1] if host else b


def bvalue(p, u):
    lo, hi = (0, (1 << p) - 1) if u else (-(1 << p), (1 << p) - 1)
    hi = min(hi, (1 << (8 * bsize(p, u))) - 1 if u else (1 << (8 * bsize(p, u) - 1)) - 1)
    lo = max(lo, 0 if u else -(1 << (8 * bsize(p, u) - 1)))
    r = rng.random()
    if r < 0.1:
        return rng.choice([lo, hi, 0, 1, min(hi, 2)] + ([] if u else [-1]))
    if r < 0.4:
        return rng.randint(max(lo, -99), min(hi, 99))
    return rng.randint(lo, hi)


def boperand(parts=2):
    u = rng.random() < 0.3
    p = rng.randint(1, 32 if u else 31)
    host = rng.random() < 0.3
    q = rng.choice([0, 0, 0, rng.randint(-8, 8), rng.randint(-40, 40)])
    vals = [bvalue(p, u) for _ in range(parts)]
    size = bsize(p, u)
    return (p, u, host, q), vals, b"".join(bbytes(v, size, host) for v in vals)


def bresult(q):
    q = scale(q)
    u = rng.random() < 0.2
    p = rng.randint(1, 32 if u else 31) if rng.random() < 0.4 else (32 if u else 31)
    return (p, u, rng.random() < 0.2, q)


def bfinish(x, d, conds):
    p, u, host, q = d
    k = trunc(x * Fraction(2) ** q)
    if not -(1 << 31) <= k < (1 << 31):
        conds.append("FO")
        k = -(1 << 31)
    return bbytes(k, bsize(p, u), host)


def bcase(op):
    conds = []
    (d1, v1, z1) = boperand(1 if op == "CB" else 2)
    (d2, v2, z2) = boperand()
    n = 0
    a = Fraction(v1[0]) * Fraction(2) ** -d1[3]
    b = Fraction(v1[1]) * Fraction(2) ** -d1[3] if op != "CB" else 0
    c = Fraction(v2[0]) * Fraction(2) ** -d2[3]
    d = Fraction(v2[1]) * Fraction(2) ** -d2[3]
    if op == "MB":
        dr = bresult(d1[3] + d2[3] + rng.choice([0, 0, rng.randint(-4, 4)]))
        re, im = a * c - b * d, a * d + b * c
    elif op in ("DB", "CB"):
        if rng.random() < 0.05:
            v2 = [0, 0]
            z2 = bbytes(0, bsize(d2[0], d2[1]), False) * 2
            c = d = 0
        dr = bresult(d1[3] - d2[3] + rng.choice([0, rng.randint(0, 12), rng.randint(-4, 30)]))
        den = c * c + d * d
        if den == 0:
            size = bsize(dr[0], dr[1])
            return [op, z1.hex(), bdesc(*d1).hex(), z2.hex(), bdesc(*d2).hex(), "0", bdesc(*dr).hex(),
                    (bytes(size) * 2).hex(), "ZD"]
        re, im = (a * c + b * d) / den, (b * c - a * d) / den
    else:  # PB
        n = rng.choice([rng.randint(-3, 3), rng.randint(0, max(1, 90 // max(1, d1[0])))])
        dr = bresult(d1[3] * max(n, 0) + rng.choice([0, 0, rng.randint(-5, 5)]))
        zr, zi = Fraction(1), Fraction(0)
        for _ in range(n):
            zr, zi = zr * a - zi * b, zr * b + zi * a
        re, im = zr, zi
        return [op, z1.hex(), bdesc(*d1).hex(), "-", "-", str(n), bdesc(*dr).hex(),
                (bfinish(re, dr, conds) + bfinish(im, dr, conds)).hex()] + conds
    expected = bfinish(re, dr, conds) + bfinish(im, dr, conds)
    return [op, z1.hex(), bdesc(*d1).hex(), z2.hex(), bdesc(*d2).hex(), str(n), bdesc(*dr).hex(),
            expected.hex()] + conds


def babs():
    def part():
        r = rng.random()
        if r < 0.1:
            return rng.choice([-(1 << 31), (1 << 31) - 1, 0, 1, -1])
        if r < 0.4:
            return rng.randint(-1000, 1000)
        return rng.randint(-(1 << 31), (1 << 31) - 1)
    re, im = part(), part()
    s = re * re + im * im
    r = isqrt(s)
    k = r + (1 if s - r * r > r else 0)
    conds = []
    if k > (1 << 31) - 1:
        conds.append("FO")
        k = 0
    return ["AB", "-", "-", "-", "-", "%d,%d" % (re, im), "-", bbytes(k, 4, False).hex()] + conds


# ---- decimal ----
def ddesc(p, q):
    return bytes([1, 0, p, q + 128])


def dbytes(v, p, sign_nibble=None):
    n = (p + 2) // 2
    digits = str(abs(v)).rjust(2 * n - 1, "0")
    nibbles = [int(ch) for ch in digits] + [sign_nibble if sign_nibble is not None else (0xD if v < 0 else 0xC)]
    return bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))


def dvalue(p):
    r = rng.random()
    if r < 0.1:
        return rng.choice([0, 1, -1, 10 ** p - 1, -(10 ** p - 1)])
    if r < 0.3:
        return rng.randint(-99, 99) if p >= 2 else rng.randint(-9, 9)
    return rng.randint(-(10 ** p - 1), 10 ** p - 1)


def doperand(parts=2, pmax=31):
    p = rng.randint(1, pmax)
    q = rng.choice([0, 0, rng.randint(-5, 10), rng.randint(-30, 30)])
    vals = [dvalue(p) for _ in range(parts)]
    # Positive values now and then with the sign F, negative ones with B.
    z = b"".join(dbytes(v, p, (0xF if v >= 0 else 0xB) if rng.random() < 0.1 else None) for v in vals)
    return (p, q), vals, z


def shift(v, k):
    return v * 10 ** k if k >= 0 else trunc(Fraction(v, 10 ** -k))


def dfinish(v, p, conds):
    if abs(v) >= 10 ** p:
        conds.append("SZ")
        v = -(abs(v) % 10 ** p) if v < 0 else v % 10 ** p
    return dbytes(v, p)


def dcase(op):
    conds = []
    pmax = 31
    if op == "PD":
        pmax = rng.choice([2, 5, 10, 31])
    (d1, v1, z1) = doperand(1 if op == "CD" else 2, pmax)
    (d2, v2, z2) = doperand()
    pr = rng.randint(1, 31) if rng.random() < 0.5 else 31
    a, b = v1[0], (v1[1] if op != "CD" else 0)
    c, d = v2
    n = 0
    if op == "MD":
        qr = scale(d1[1] + d2[1] + rng.choice([0, 0, rng.randint(-6, 6)]))
        k = qr - d1[1] - d2[1]
        re, im = shift(a * c - b * d, k), shift(a * d + b * c, k)
    elif op in ("DD", "CD"):
        if rng.random() < 0.05:
            c = d = 0
            z2 = dbytes(0, d2[0]) * 2
        qr = scale(d1[1] - d2[1] + rng.choice([0, rng.randint(0, 12), rng.randint(-4, 30)]))
        den = c * c + d * d
        if den == 0:
            return [op, z1.hex(), ddesc(*d1).hex(), z2.hex(), ddesc(*d2).hex(), "0", ddesc(pr, qr).hex(),
                    (dbytes(0, pr) * 2).hex(), "ZD", "ZD"]
        k = qr - (d1[1] - d2[1])
        re = trunc(Fraction(a * c + b * d) * Fraction(10) ** k / den)
        im = trunc(Fraction(b * c - a * d) * Fraction(10) ** k / den)
    elif op == "PD":
        n = rng.choice([rng.randint(-2, 2), rng.randint(0, 180 // d1[0])])
        qr = scale(d1[1] * max(n, 0) + rng.choice([0, 0, rng.randint(-5, 5)]))
        zr, zi = 1, 0
        for _ in range(n):
            zr, zi = zr * a - zi * b, zr * b + zi * a
        k = qr - d1[1] * max(n, 0)
        re, im = shift(zr, k), shift(zi, k)
        return [op, z1.hex(), ddesc(*d1).hex(), "-", "-", str(n), ddesc(pr, qr).hex(),
                (dfinish(re, pr, conds) + dfinish(im, pr, conds)).hex()] + conds
    else:  # AD
        qt = scale(d1[1] + rng.choice([0, 0, rng.randint(-4, 4)]))
        k = qt - d1[1]
        s = a * a + b * b
        r = isqrt(s * 10 ** (2 * k)) if k >= 0 else isqrt(s) // 10 ** -k
        return [op, z1.hex(), ddesc(*d1).hex(), "-", "-", "0", ddesc(pr, qt).hex(),
                dfinish(r, pr, conds).hex()] + conds
    return [op, z1.hex(), ddesc(*d1).hex(), z2.hex(), ddesc(*d2).hex(), str(n), ddesc(pr, qr).hex(),
            (dfinish(re, pr, conds) + dfinish(im, pr, conds)).hex()] + conds


for i in range(COUNT):
    for op in ("MB", "DB", "CB", "PB"):
        out.append(bcase(op))
    out.append(babs())
    for op in ("MD", "DD", "CD", "PD", "AD"):
        out.append(dcase(op))
print("\n".join(" ".join(line) for line in out))
