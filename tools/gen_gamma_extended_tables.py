#!/usr/bin/env python3
"""Writes the tables of the extended gamma and log-gamma kernels GMA Q and LGM Q
(math/kernels/gamma_extended_tables.inc) as assembler data.

Each of the 30 anchored intervals [lo, hi) of width 1/4 from 1/2 to 8, anchor a at its middle,
holds Γ(a + t) = C + t·P(t): an entry of the anchor (a single), C as a double head and a single
tail, and the coefficients of P in extended, highest degree first. Narrow intervals keep t·P(t)
small beside C, so that the rounding of P's coefficients and of its evaluation stays far below
the last place. Below 1/2, Γ(x) = 1/x + P1(x) with Γ(1 + u) = 1 + u·P1(u).

LGM's 42 intervals from 1/2 to 17 hold ln Γ(a + t) = C + t·P(t) in the same layout, of width
1/8 up to 3 (1/4 around the zeros at 1 and 2, anchored there, so that C is 0 and the result
keeps its relative accuracy next to them), then 1/4 up to 5, 1/2 up to 9 and 1 up to 17.
Below 1/2, ln Γ(x) = -ln x + x·S(x) with S the polynomial of ln Γ(1 + x)/x; from 17 on
Stirling's form, with the same correction as GMA's. The bounds are the intervals' upper ends as top words (exponent and
the first 16 significand bits), padded for the search's fixed steps. Stirling's correction
(ln Γ(x) - (x - 1/2)·ln x + x - ln sqrt(2π))·x from 8 on is a polynomial in 1/x²;
ln sqrt(2π) is an extended head and tail.

LGM's bounds and intervals are also the short and long log-gamma kernels' from 1/2 to 17
(hidden symbols zar2math_lgmq_bounds and zar2math_lgmq_intervals).

LGM's logarithm of x = m·2^e (1 <= m < 2) splits m's range into 256 cells of width 1/256 by the
first 8 bits after the leading one; each cell's 32-byte row holds c = 1/a in extended (a the
cell's middle, 10 bits), ln a as an extended head (both padded to 12 bytes), a as a single and
the tail of ln a as a single. With r = (m - a)·c (m - a exact, |r| <= 2^-9),
ln x = e·ln 2 + ln a + r + r²·Q(r), Q the Taylor polynomial -1/2 + r/3 - ... + r^5/7 (the
first omitted term below 2^-75); ln 2 is a head of 48 bits, so that e·head is exact for every
exponent, as a double, and its extended tail.

Each polynomial is the least-squares fit of the relative error of f at 200 Chebyshev points of
its interval (mpmath, 60 digits), close to the best fit of its degree; --errors prints the
largest relative error of each on a grid of 400 points, with the coefficients rounded to
extended as stored.

usage: gen_gamma_extended_tables.py               the data on standard output
       gen_gamma_extended_tables.py --check FILE  fails unless FILE holds the data as written
       gen_gamma_extended_tables.py --errors      the largest relative error of each fit
"""
import io
import struct
import sys

import mpmath as mp

from x87_formats import as_extended, extended, to_double, to_single

mp.mp.dps = 60
POINTS = 200
F = mp.mpf

# (lo, hi, anchor) of the anchored intervals, and the kernel's coefficient count.
GMA = [(F(2 + k) / 4, F(3 + k) / 4, F(5 + 2 * k) / 8) for k in range(30)]
GMA_COUNT = 21


def lgm_intervals():
    bounds = ([F(4 + k) / 8 for k in range(4)] + [F(9 + k) / 8 for k in range(7)] + [F(17 + k) / 8 for k in range(8)]
              + [F(13 + k) / 4 for k in range(8)] + [F(11 + k) / 2 for k in range(8)] + [F(10 + k) for k in range(8)])
    return [(lo, hi, (lo + hi) / 2) for lo, hi in zip(bounds, bounds[1:])]


LGM = lgm_intervals()
LGM_COUNT = 19
SERIES_COUNT = 22
P1_COUNT = 22
STIRLING_COUNT = 10
LOG_CELLS = 256
LOG_Q_COUNT = 6


def fit(f, weight, a, b, n):
    """Coefficients, highest degree first, of the degree n-1 polynomial fitting f at POINTS
    Chebyshev points of [a, b] in the least-squares sense, each residual scaled by weight; solved
    in t/s, s the larger bound's magnitude."""
    s = max(abs(a), abs(b))
    rows, rhs = [], []
    for k in range(POINTS):
        t = (a + b) / 2 + (b - a) / 2 * mp.cos(mp.pi * (k + mp.mpf(0.5)) / POINTS)
        w = weight(t)
        rows.append([w * (t / s) ** j for j in range(n)])
        rhs.append(w * f(t))
    c = mp.qr_solve(mp.matrix(rows), mp.matrix(rhs))[0]
    return [as_extended(c[j] / s ** j) for j in reversed(range(n))]


def log_gamma(x):
    return mp.log(mp.gamma(x))


def anchored(f, intervals, count):
    out = []
    for lo, hi, a in intervals:
        fa = f(a)
        head = to_double(fa)
        tail = to_single(fa - head)
        base = head + tail
        poly = fit(lambda t: (f(a + t) - base) / t, lambda t: abs(t) / abs(f(a + t)), lo - a, hi - a, count)
        out.append((lo, hi, a, head, tail, poly))
    return out


HALF_LN_2PI = mp.log(2 * mp.pi) / 2


def stirling(start):
    # corr(u) with u = 1/x²: (ln Γ(x) - (x - 1/2)·ln x + x - ln sqrt(2π))·x, held to the error
    # relative to ln Γ(x)·x.
    def corr(u):
        if u == 0:
            return mp.mpf(1) / 12
        x = 1 / mp.sqrt(u)
        return (log_gamma(x) - (x - F(0.5)) * mp.log(x) + x - HALF_LN_2PI) * x
    def weight(u):
        if u == 0:
            return mp.mpf(0)
        x = 1 / mp.sqrt(u)
        return 1 / (log_gamma(x) * x) * 2 ** 20
    return fit(corr, weight, F(0), 1 / F(start) ** 2, STIRLING_COUNT)


def p1():
    # Γ(1 + u) = 1 + u·P1(u) on [0, 1/2], held to the error relative to Γ(u) = 1/u + P1(u).
    return fit(lambda u: (mp.gamma(1 + u) - 1) / u, lambda u: 1 / mp.gamma(u) if u else mp.mpf(0), F(0), F(0.5),
               P1_COUNT)


def lgm_series():
    # ln Γ(1 + x) = x·S(x) on [0, 1/2], held to the error relative to ln Γ(x) = -ln x + x·S(x).
    return fit(lambda x: log_gamma(1 + x) / x, lambda x: x / abs(log_gamma(x)) if x else mp.mpf(0), F(0), F(0.5),
               SERIES_COUNT)


def top_word(v):
    n, se = extended(v)
    return (se << 16) | (n >> 48)


def errors():
    for name, f, table, count in (("GMA", mp.gamma, GMA, GMA_COUNT), ("LGM", log_gamma, LGM, LGM_COUNT)):
        for lo, hi, a, head, tail, poly in anchored(f, table, count):
            worst = 0
            for k in range(401):
                t = lo - a + (hi - lo) * k / 400
                if f(a + t) != 0:
                    worst = max(worst, abs((head + tail + t * mp.polyval(poly, t)) / f(a + t) - 1))
            print(f"{name} [{mp.nstr(lo, 4)}, {mp.nstr(hi, 4)})", mp.nstr(worst, 4))
    p = p1()
    print("P1", mp.nstr(max(abs((1 / x + mp.polyval(p, x)) / mp.gamma(x) - 1)
                            for x in (F(0.5) * k / 400 for k in range(1, 401))), 4))
    p = lgm_series()
    print("LGM series", mp.nstr(max(abs((-mp.log(x) + x * mp.polyval(p, x)) / log_gamma(x) - 1)
                                    for x in (F(0.5) * k / 400 for k in range(1, 400))), 4))
    for start in (8,):
        p = stirling(start)
        worst = max(abs(((x - F(0.5)) * mp.log(x) - x + HALF_LN_2PI + mp.polyval(p, 1 / x ** 2) / x) / log_gamma(x) - 1)
                    for x in (F(start) * (1 + F(k) / 40) for k in range(400)))
        print(f"Stirling from {start}", mp.nstr(worst, 4))


def ext_line(v):
    n, se = extended(v)
    return f"\t.quad 0x{n:016X}\n\t.short 0x{se:04X}\t\t// {mp.nstr(v, 20)}\n"


def single_line(v):
    return f"\t.long 0x{struct.unpack('<I', struct.pack('<f', float(v)))[0]:08X}\t\t// {mp.nstr(v, 10)}\n"


def double_line(v):
    return f"\t.quad 0x{struct.unpack('<Q', struct.pack('<d', float(v)))[0]:016X}\t// {mp.nstr(v, 17)}\n"


def log_rows():
    """(a, c, ln a head, ln a tail) of each cell of the logarithm."""
    rows = []
    for j in range(LOG_CELLS):
        a = 1 + (2 * F(j) + 1) / (2 * LOG_CELLS)
        head = as_extended(mp.log(a))
        rows.append((a, as_extended(1 / a), head, to_single(mp.log(a) - head)))
    return rows


def log_q():
    return [as_extended(F((-1) ** (k + 1)) / (k + 2)) for k in reversed(range(LOG_Q_COUNT))]


def ln2_parts():
    head = mp.ldexp(mp.nint(mp.ldexp(mp.log(2), 48)), -48)
    return head, as_extended(mp.log(2) - head)


def data():
    out = io.StringIO()
    out.write("// Generated by tools/gen_gamma_extended_tables.py: do not edit. The interval bounds and\n"
              "// polynomials of the extended gamma and log-gamma kernels.\n")
    for name, f, table, count, pad in (("gma", mp.gamma, GMA, GMA_COUNT, 32), ("lgm", log_gamma, LGM, LGM_COUNT, 64)):
        out.write("\t.balign 4\n")
        if name == "lgm":  # shared with the short and long log-gamma kernels
            out.write("".join(f"\t.globl zar2math_lgmq_{part}\n\t.hidden zar2math_lgmq_{part}\n"
                              for part in ("bounds", "intervals")) + "zar2math_lgmq_bounds:\n")
        out.write(f".L{name}q_bounds:\t// upper ends, padded to {pad}\n")
        words = [top_word(hi) for _, hi, _ in table[:-1]]
        for w in words + [0x7FFFFFFF] * (pad - len(words)):
            out.write(f"\t.long 0x{w:08X}\n")
        out.write(("zar2math_lgmq_intervals:\n" if name == "lgm" else "") + f".L{name}q_intervals:\n")
        for lo, hi, a, head, tail, poly in anchored(f, table, count):
            out.write(f"\t// [{mp.nstr(lo, 6)}, {mp.nstr(hi, 6)})\n")
            out.write(single_line(a) + double_line(head) + single_line(tail))
            for v in poly:
                out.write(ext_line(v))
    out.write("\t.balign 4\n.Lgmaq_p1:\n")
    for v in p1():
        out.write(ext_line(v))
    out.write("\t.balign 4\n.Llgmq_series:\n")
    for v in lgm_series():
        out.write(ext_line(v))
    for name, start in (("gma", 8),):
        out.write(f"\t.balign 4\n.L{name}q_stirling:\n")
        for v in stirling(start):
            out.write(ext_line(v) + "\t.short 0\n")
    head = as_extended(HALF_LN_2PI)
    out.write("\t.balign 4\n.Lgammaq_half_ln_2pi:\n" + ext_line(head) + "\t.short 0\n" + ext_line(HALF_LN_2PI - head) + "\t.short 0\n")
    out.write("\t.balign 32\n.Llgmq_log_rows:\t// c, ln a head, a, ln a tail\n")
    for a, c, head, tail in log_rows():
        out.write(ext_line(c) + "\t.short 0\n" + ext_line(head) + "\t.short 0\n" + single_line(a) + single_line(tail))
    out.write("\t.balign 4\n.Llgmq_log_q:\n")
    for v in log_q():
        out.write(ext_line(v) + "\t.short 0\n")
    head, tail = ln2_parts()
    out.write(".Llgmq_ln2:\n" + double_line(head) + ext_line(tail) + "\t.short 0\n")
    return out.getvalue()


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--errors":
        errors()
    elif len(sys.argv) == 3 and sys.argv[1] == "--check":
        if open(sys.argv[2], encoding="ascii").read() != data():
            sys.exit(f"{sys.argv[2]} differs from what tools/gen_gamma_extended_tables.py writes")
    elif len(sys.argv) == 1:
        sys.stdout.write(data())
    else:
        sys.exit(__doc__)
