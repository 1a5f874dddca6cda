#!/usr/bin/env python3
"""Writes the polynomial coefficients of the long error function kernels (and the T of the short
ones) (math/kernels/error_function_coefficients.inc) as assembler data, highest degree first,
the highest-degree ones doubles (8 bytes apart) and the rest pairs of doubles, a head and a
tail (16 bytes apart), which the kernels add one after the other (no extended load):

  P  14 in X²       erf(X) = X·P(X²) on [0, 1]
  Q  22 in X - 1.5  erfc(X) = Q(X - 1.5) on [1, 2]
  R  22 in X - 2.5  erfc(X) = R(X - 2.5) on [2, 3]
  S  22 in 1/X²     erfc(X) = e^(-X²)·S(1/X²)/X on [3, 8]
  T  15 in 1/X      erfc(X) = e^(-X²)·T(1/X)/X from 8 on

and the pieces of the long kernels' e^(-X²) = 2^(-k/32)·e^(-r), X² = hi + lo (hi the exact
square of X's 32-bit head): k = hi·32/ln2 rounded to an integer in any rounding mode,
r = ((hi - k·h) + lo) - k·t with h + t = ln2/32 (h of 40 bits, so that k·h and the difference
are exact for X up to 40), e^(-r) by E, 8 doubles in r on |r| <= 1.01·ln2/32 (largest relative
error 2e-20 as rounded), and 2^(-j/32) for j = k mod 32 as a double head and a double tail,
the rest of the power of two by FSCALE.

Each is the least-squares fit of the function's relative error at 400 Chebyshev points of its
interval, computed with mpmath at 120 digits: close to the best fit of that degree. On a grid of
2000 points (--errors) their largest relative errors are 2.2e-21 (P), 2.0e-21 (Q), 2.2e-20 (R),
9.2e-23 (S) and 5.2e-20 (T), about the last place of an extended result or below; with the
doubles as stored (8, 16, 12, 20 and 12 of them), within 1e-19.

usage: gen_erf_coefficients.py               the data on standard output
       gen_erf_coefficients.py --check FILE  fails unless FILE holds the data as written
       gen_erf_coefficients.py --errors      the largest relative error of each fit
"""
import io
import struct
import sys

import mpmath as mp

from x87_formats import as_extended

mp.mp.dps = 120


def erf_over_x(t):
    if t == 0:
        return 2 / mp.sqrt(mp.pi)
    x = mp.sqrt(t)
    return mp.erf(x) / x


def scaled_erfc_u(u):   # erfc(X)·X·e^(X²) for u = 1/X²
    x = 1 / mp.sqrt(u)
    return mp.erfc(x) * x * mp.exp(x * x)


def scaled_erfc_v(v):   # erfc(X)·X·e^(X²) for v = 1/X
    if v == 0:
        return 1 / mp.sqrt(mp.pi)
    x = 1 / v
    return mp.erfc(x) * x * mp.exp(x * x)


FITS = [
    ("P", erf_over_x, mp.mpf(0), mp.mpf(1), 14),
    ("Q", lambda t: mp.erfc(mp.mpf(1.5) + t), mp.mpf(-0.5), mp.mpf(0.5), 22),
    ("R", lambda t: mp.erfc(mp.mpf(2.5) + t), mp.mpf(-0.5), mp.mpf(0.5), 22),
    ("S", scaled_erfc_u, mp.mpf(1) / 64, mp.mpf(1) / 9, 22),
    ("T", scaled_erfc_v, mp.mpf(0), mp.mpf(1) / 8, 15),
]
# How many of each polynomial's highest-degree coefficients are stored as doubles (the rest in
# extended): as many as keep its largest error within 1e-19, 2^-63.
DOUBLES = {"P": 8, "Q": 16, "R": 12, "S": 20, "T": 12}


def fit(f, a, b, n):
    """Coefficients, highest degree first, of the degree n-1 polynomial that fits f's relative
    error in the least-squares sense at 400 Chebyshev points of [a, b]."""
    points = [(a + b) / 2 + (b - a) / 2 * mp.cos(mp.pi * (k + mp.mpf(0.5)) / 400) for k in range(400)]
    rows, rhs = [], []
    for t in points:
        w = 1 / abs(f(t))
        rows.append([w * t ** j for j in range(n)])
        rhs.append(mp.mpf(1))
    c = mp.qr_solve(mp.matrix(rows), mp.matrix(rhs))[0]
    return [c[j] for j in reversed(range(n))]


def largest_error(f, a, b, poly, points=2000):
    worst = mp.mpf(0)
    for k in range(points + 1):
        t = a + (b - a) * mp.mpf(k) / points
        worst = max(worst, abs(mp.polyval(poly, t) / f(t) - 1))
    return worst


def extended(v):
    """v rounded to nearest-even in the x87 extended format: (significand, sign and exponent)."""
    if v == 0:
        return 0, 0
    sign = 0x8000 if v < 0 else 0
    m, e = mp.frexp(abs(v))              # v = m 2^e, 1/2 <= m < 1
    scaled = m * mp.mpf(2) ** 64
    n = int(mp.floor(scaled))
    rest = scaled - n
    if rest > 0.5 or (rest == 0.5 and n % 2):
        n += 1
    if n == 2 ** 64:
        n //= 2
        e += 1
    return n, sign | (e - 1 + 16383)


LN2_32 = mp.log(2) / 32
E_FIT = (lambda r: mp.exp(-r), -LN2_32 * mp.mpf("1.01"), LN2_32 * mp.mpf("1.01"), 8)


def double(v):
    return mp.mpf(float(v))


def exponential():
    """E rounded to doubles, the head and tail of ln2/32, the table of 2^(-j/32) as pairs."""
    e = [double(c) for c in fit(*E_FIT)]
    m, x = mp.frexp(LN2_32)
    head = mp.ldexp(mp.nint(mp.ldexp(m, 40)), x - 40)
    table = []
    for j in range(32):
        v = mp.mpf(2) ** (-mp.mpf(j) / 32)
        table.append((double(v), double(v - double(v))))
    return e, head, double(LN2_32 - head), table


def double_line(v, note=None):
    bits = struct.unpack("<Q", struct.pack("<d", float(v)))[0]
    return f"\t.long 0x{bits & 0xFFFFFFFF:08X}, 0x{bits >> 32:08X}    // {note or mp.nstr(v, 17)}\n"


def data():
    out = io.StringIO()
    out.write("// Generated by tools/gen_erf_coefficients.py: do not edit. The polynomials of the long error\n"
              "// function kernels, highest degree first: doubles, then pairs of doubles (head, tail).\n")
    for name, f, a, b, n in FITS:
        poly = fit(f, a, b, n)
        out.write(f"\t.balign 8\n.Lerf_{name}:\n")
        for c in poly[:DOUBLES[name]]:
            out.write(double_line(double(c)))
        for c in poly[DOUBLES[name]:]:
            head = double(c)
            out.write(double_line(head, mp.nstr(c, 20)) + double_line(double(c - head)))
    e, head, tail, table = exponential()
    out.write("// The long kernels' e^(-X²): e^(-r) in doubles, ln2/32 in two parts, 2^(-j/32) as pairs.\n"
              "\t.balign 8\n.Lerf_E:\n")
    for c in e:
        out.write(double_line(c))
    out.write(".Lerf_k_scale:\n" + double_line(double(32 / mp.log(2)), "32/ln2"))
    out.write(".Lerf_ln2_32_head:\n" + double_line(head, "ln2/32 to 40 bits"))
    out.write(".Lerf_ln2_32_tail:\n" + double_line(tail, "ln2/32 - head"))
    out.write(".Lerf_exp2:\n")
    for j, (h, t) in enumerate(table):
        out.write(double_line(h, f"2^(-{j}/32)") + double_line(t))
    return out.getvalue()


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--errors":
        for name, f, a, b, n in FITS:
            poly = fit(f, a, b, n)
            d = DOUBLES[name]
            stored = [double(c) for c in poly[:d]] + [as_extended(c) for c in poly[d:]]   # sums kept to 64 bits
            print(name, mp.nstr(largest_error(f, a, b, stored), 5))
        print("E", mp.nstr(largest_error(E_FIT[0], E_FIT[1], E_FIT[2], exponential()[0]), 5))
    elif len(sys.argv) == 3 and sys.argv[1] == "--check":
        if open(sys.argv[2], encoding="ascii").read() != data():
            sys.exit(f"{sys.argv[2]} differs from what tools/gen_erf_coefficients.py writes")
    elif len(sys.argv) == 1:
        sys.stdout.write(data())
    else:
        sys.exit(__doc__)
