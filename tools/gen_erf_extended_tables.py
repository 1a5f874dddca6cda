#!/usr/bin/env python3
"""Writes the tables of the extended error function kernels ERF Q and ERC Q
(math/kernels/error_function_extended_tables.inc) as assembler data:

  top words    the 37 interval bounds as the top 32 bits of an extended value (exponent and the
               first 16 significand bits), each the upper bound of its interval
  near         27 entries of 126 bytes for [erf^-1(1/2), 2): erfc(c) as a double head and a
               single tail, the anchor c (a single), 11 extended coefficients of P (highest
               first); erfc(X) = head + (tail + t·P(t)), t = X - c
  far          10 entries of 162 bytes for [2, 11): the anchor c (a single), a double constant
               and 15 extended coefficients; X·e^(X²)·erfc(X) = const + P(X - c)
  asymptotic   [11, 107): a double constant and 15 extended coefficients in u = 1/X²;
               X·e^(X²)·erfc(X) = const + P(u)
  series       [0, erf^-1(1/2)): 10 extended coefficients; erf(X) = K·X + X·z·P(z), z = X²
  exponential  e^(j/64) for j = -45 to 45 as a single head and a double tail (12 bytes): the
               rounding of the reduction follows the caller's rounding mode, which under a
               directed mode moves j up to 45 from zero; the polynomial of e^r - 1 in
               extended (highest first, the seven coefficients of the kernel's design)
  constants    ln 2 as a double of 32 bits and an extended rest; 2/sqrt(pi) as a single head
               and a double tail

The constant of a far or asymptotic polynomial is the double nearest the function at its anchor;
P's own constant term carries the rest. Each polynomial is the least-squares fit of the relative
error at 200 Chebyshev points of its interval (mpmath, 60 digits), close to the best fit of its
degree; --errors prints the largest relative error of each on a grid of 400 points, with the
coefficients rounded to extended as stored.

usage: gen_erf_extended_tables.py               the data on standard output
       gen_erf_extended_tables.py --check FILE  fails unless FILE holds the data as written
       gen_erf_extended_tables.py --errors      the largest relative error of each fit
"""
import io
import struct
import sys

import mpmath as mp

from x87_formats import as_extended, extended, to_double, to_single

mp.mp.dps = 60

TOP_WORDS = [
    0x3FFE924E, 0x3FFEA8D5, 0x3FFEBDE0, 0x3FFED1C4, 0x3FFEE495, 0x3FFEF674, 0x3FFF83C3, 0x3FFF8BF5,
    0x3FFF93CD, 0x3FFF9B5E, 0x3FFFA2AD, 0x3FFFA9BA, 0x3FFFB097, 0x3FFFB73B, 0x3FFFBDB2, 0x3FFFC3F8,
    0x3FFFCA16, 0x3FFFD00D, 0x3FFFD5E3, 0x3FFFDB8F, 0x3FFFE120, 0x3FFFE694, 0x3FFFEBEB, 0x3FFFF127,
    0x3FFFF646, 0x3FFFFB4D, 0x40008000, 0x400097D9, 0x4000B43D, 0x4000D5EF, 0x4000FDEF, 0x400196B4,
    0x4001B2E3, 0x4001D456, 0x4001FC0B, 0x40029596, 0x4002B000,
]
NEAR = 27
SERIES_END = mp.mpf("0.47693627620446987")     # erf^-1(1/2), the double nearest
ASYMPTOTIC_END = mp.mpf(107)
POINTS = 200
# e^r - 1 = r·(1 + r·(1/2 + ...)) for |r| <= 1/128, lowest first.
EXPM1 = [mp.mpf(v) for v in ("1", "0.5", "0.16666666666666666669", "0.041666666666585512",
                             "0.0083333333333165871", "0.0013888915430752282", "0.00019841307758216900")]


def top_value(word):
    return mp.ldexp(mp.mpf(word & 0xFFFF), (word >> 16) - 16383 - 15)


def fit(f, weight, a, b, n):
    """Coefficients, highest degree first, of the degree n-1 polynomial fitting f at POINTS
    Chebyshev points of [a, b] in the least-squares sense, each residual scaled by weight. The
    system is solved in t/s, s the larger bound's magnitude, so that it stays well conditioned."""
    s = max(abs(a), abs(b))
    rows, rhs = [], []
    for k in range(POINTS):
        t = (a + b) / 2 + (b - a) / 2 * mp.cos(mp.pi * (k + mp.mpf(0.5)) / POINTS)
        w = weight(t)
        rows.append([w * (t / s) ** j for j in range(n)])
        rhs.append(w * f(t))
    c = mp.qr_solve(mp.matrix(rows), mp.matrix(rhs))[0]
    return [as_extended(c[j] / s ** j) for j in reversed(range(n))]


def scaled_erfc(x):             # X·e^(X²)·erfc(X)
    return mp.erfc(x) * x * mp.exp(x * x)


def intervals():
    lows = [SERIES_END] + [top_value(w) for w in TOP_WORDS[:-1]]
    return list(zip(lows, [top_value(w) for w in TOP_WORDS]))


def near_entries():
    out = []
    for lo, hi in intervals()[:NEAR]:
        c = to_single((lo + hi) / 2)
        ec = mp.erfc(c)
        head = to_double(ec)
        tail = to_single(ec - head)
        base = head + tail
        poly = fit(lambda t: (mp.erfc(c + t) - base) / t, lambda t: abs(t) / mp.erfc(c + t), lo - c, hi - c, 11)
        out.append((lo, hi, c, head, tail, poly))
    return out


def far_entries():
    out = []
    for lo, hi in intervals()[NEAR:]:
        c = to_single((lo + hi) / 2)
        const = to_double(scaled_erfc(c))
        poly = fit(lambda t: scaled_erfc(c + t) - const, lambda t: 1 / scaled_erfc(c + t), lo - c, hi - c, 15)
        out.append((lo, hi, c, const, poly))
    return out


def asymptotic():
    a, b = 1 / ASYMPTOTIC_END ** 2, 1 / mp.mpf(121)
    f = lambda u: scaled_erfc(1 / mp.sqrt(u))
    const = to_double(f(b))
    return a, b, const, fit(lambda u: f(u) - const, lambda u: 1 / f(u), a, b, 15)


K = 2 / mp.sqrt(mp.pi)


def series():
    def g(z):
        x = mp.sqrt(z)
        return (mp.erf(x) / x - K) / z
    b = SERIES_END ** 2
    return b, fit(g, lambda z: z, mp.mpf(0), b, 10)


def errors():
    for lo, hi, c, head, tail, poly in near_entries():
        worst = max(abs((head + tail + t * mp.polyval(poly, t)) / mp.erfc(c + t) - 1)
                    for t in (lo - c + (hi - lo) * k / 400 for k in range(401)))
        print(f"near [{mp.nstr(lo, 6)}, {mp.nstr(hi, 6)})", mp.nstr(worst, 4))
    for lo, hi, c, const, poly in far_entries():
        worst = max(abs((const + mp.polyval(poly, t)) / scaled_erfc(c + t) - 1)
                    for t in (lo - c + (hi - lo) * k / 400 for k in range(401)))
        print(f"far [{mp.nstr(lo, 6)}, {mp.nstr(hi, 6)})", mp.nstr(worst, 4))
    a, b, const, poly = asymptotic()
    worst = max(abs((const + mp.polyval(poly, u)) / scaled_erfc(1 / mp.sqrt(u)) - 1)
                for u in (a + (b - a) * k / 400 for k in range(401)))
    print("asymptotic", mp.nstr(worst, 4))
    b, poly = series()
    worst = 0
    for k in range(1, 401):
        x = mp.sqrt(b * k / 400)
        worst = max(worst, abs((K * x + x * x * x * mp.polyval(poly, x * x)) / mp.erf(x) - 1))
    print("series", mp.nstr(worst, 4))


def ext_line(v, note=True):
    n, se = extended(v)
    return f"\t.quad 0x{n:016X}\n\t.short 0x{se:04X}" + (f"\t\t// {mp.nstr(v, 20)}\n" if note else "\n")


def single_line(v):
    return f"\t.long 0x{struct.unpack('<I', struct.pack('<f', float(v)))[0]:08X}\t\t// {mp.nstr(v, 10)}\n"


def double_line(v):
    return f"\t.quad 0x{struct.unpack('<Q', struct.pack('<d', float(v)))[0]:016X}\t// {mp.nstr(v, 17)}\n"


def data():
    out = io.StringIO()
    out.write("// Generated by tools/gen_erf_extended_tables.py: do not edit. The interval bounds, polynomials\n"
              "// and exponential table of the extended error function kernels.\n")
    out.write("\t.balign 4\n.Lerfq_top_words:\t// padded to 64 for the search's fixed steps\n")
    for w in TOP_WORDS + [0x7FFFFFFF] * (64 - len(TOP_WORDS)):
        out.write(f"\t.long 0x{w:08X}\n")
    out.write("\t.balign 4\n.Lerfq_near:\n")
    for lo, hi, c, head, tail, poly in near_entries():
        out.write(f"\t// [{mp.nstr(lo, 8)}, {mp.nstr(hi, 8)})\n")
        out.write(double_line(head) + single_line(tail) + single_line(c))
        for v in poly:
            out.write(ext_line(v))
    out.write("\t.balign 4\n.Lerfq_far:\n")
    for lo, hi, c, const, poly in far_entries():
        out.write(f"\t// [{mp.nstr(lo, 8)}, {mp.nstr(hi, 8)})\n")
        out.write(single_line(c) + double_line(const))
        for v in poly:
            out.write(ext_line(v))
    a, b, const, poly = asymptotic()
    out.write("\t.balign 4\n.Lerfq_asymptotic:\n" + double_line(const))
    for v in poly:
        out.write(ext_line(v))
    b, poly = series()
    out.write("\t.balign 4\n.Lerfq_series:\n")
    for v in poly:
        out.write(ext_line(v))
    out.write("\t.balign 4\n.Lerfq_exp:\t\t// e^(j/64), j = -45 to 45\n")
    for j in range(-45, 46):
        v = mp.exp(mp.mpf(j) / 64)
        head = to_single(v)
        out.write(f"\t.long 0x{struct.unpack('<I', struct.pack('<f', float(head)))[0]:08X}\n" + double_line(v - head))
    out.write("\t.balign 4\n.Lerfq_expm1:\n")
    for v in reversed(EXPM1):
        out.write(ext_line(v) + "\t.short 0\n")
    ln2 = mp.log(2)
    head = mp.ldexp(mp.floor(mp.ldexp(ln2, 32)), -32)
    out.write(".Lerfq_ln2_head:\n" + double_line(head) + ".Lerfq_ln2_tail:\n" + ext_line(ln2 - head) + "\t.short 0\n")
    kh = to_single(K)
    out.write(".Lerfq_k_head:\n" + single_line(kh) + ".Lerfq_k_tail:\n" + double_line(K - kh))
    return out.getvalue()


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--errors":
        errors()
    elif len(sys.argv) == 3 and sys.argv[1] == "--check":
        if open(sys.argv[2], encoding="ascii").read() != data():
            sys.exit(f"{sys.argv[2]} differs from what tools/gen_erf_extended_tables.py writes")
    elif len(sys.argv) == 1:
        sys.stdout.write(data())
    else:
        sys.exit(__doc__)
