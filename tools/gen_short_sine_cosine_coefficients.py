#!/usr/bin/env python3
"""Writes the polynomial coefficients of the short sine and cosine kernels' evaluation without a
branch on the quadrant (math/kernels/short_sine_cosine.inc) as assembler data, with z = r²:

  sine     r + r z P(z)        cosine   1 + z P(z)        P(z) = k1 + z (k2 + z (k3 + z k4))

each k a pair of doubles, the sine's then the cosine's, which the quadrant's parity indexes, and
the second piece of pi/2 of their Cody-Waite reduction, P23 = pi/2 - P1 rounded to an extended
value (P1, of 33 bits, is that of math/kernels/pi_reduction.inc; P1 + P23 is pi/2 to 2^-97), and
2/pi in three pieces for operands from 2^31 on: T1 and T2 of 40 bits, whose products with a
single value are exact, T1 = 2/pi and T2 = 2/pi - T1 rounded to 40 bits, and the double
T3 = 2/pi - T1 - T2 (T1 + T2 + T3 is 2/pi to 2^-136), and pi/2 in two doubles for the double
reduction of the processors with AVX-512, D1 = pi/2 rounded to a double and D2 = pi/2 - D1
rounded to a double (D1 + D2 is pi/2 to 2^-109), and P23 as the sum of two doubles, its leading
53 bits and the rest, which add to it exactly under 64-bit precision (an extended constant's load
is the slower). The coefficients
are fitted, each in turn: the least-squares fit of the relative error at 400 Chebyshev points of
z in [0, (1.0001 pi/4)²] (the reduced operand of a quotient rounded to nearest, with room for its
rounding), computed with mpmath at 50 digits, then the lowest free coefficient rounded to a double
and the rest fitted again. On a grid of 4000 points (--errors) the largest relative errors of the
rounded polynomials, evaluated exactly, are 5.4e-12 (sine) and 6.6e-11 (cosine), below 2^-33: a
single result rounded from them is within 0.5 + 2^-9 units of its last place.

usage: gen_short_sine_cosine_coefficients.py               the data on standard output
       gen_short_sine_cosine_coefficients.py --check FILE  fails unless FILE holds the data
       gen_short_sine_cosine_coefficients.py --errors      the largest relative errors
"""
import io
import struct
import sys

import mpmath as mp

from series_fit import coefficients, largest_error

mp.mp.dps = 50
Z_MAX = (mp.mpf("1.0001") * mp.pi / 4) ** 2


def sine(z):        # sin r / r as the function of z = r²
    r = mp.sqrt(z)
    return mp.sin(r) / r if z else mp.mpf(1)


def cosine(z):
    return mp.cos(mp.sqrt(z))


def fitted(f):
    return coefficients(f, [mp.mpf(1)], [53] * 4, Z_MAX)


P1 = mp.mpf(float.fromhex("0x1.921fb544p+0"))


def double_pair_line(v):
    bits = struct.unpack("<Q", struct.pack("<d", float(v)))[0]
    return f"\t.long 0x{bits & 0xFFFFFFFF:08X}, 0x{bits >> 32:08X}    // {mp.nstr(v, 17)}\n"


def rounded(v, bits):
    m, e = mp.frexp(v)
    return mp.ldexp(mp.nint(m * 2 ** bits), e - bits)


def extended_line(v):
    m, e = mp.frexp(v)              # v = m 2^e, 1/2 <= m < 1
    sig = int(mp.nint(m * 2 ** 64))
    assert 2 ** 63 <= sig < 2 ** 64 and v > 0
    return (f"\t.long 0x{sig & 0xFFFFFFFF:08X}, 0x{sig >> 32:08X}, 0x{e - 1 + 16383:04X}"
            f"    // {mp.nstr(v, 20)}\n")


def data():
    s, c = fitted(sine), fitted(cosine)
    out = io.StringIO()
    out.write("\t.balign 16\n.Lshort_p23:\n")
    p23 = rounded(mp.pi / 2 - P1, 64)
    out.write(extended_line(p23))
    t1 = rounded(2 / mp.pi, 40)
    t2 = rounded(2 / mp.pi - t1, 40)
    t3 = rounded(2 / mp.pi - t1 - t2, 53)
    out.write("\t.balign 8\n")
    d1 = mp.mpf(float(mp.pi / 2))
    d2 = mp.mpf(float(mp.pi / 2 - d1))
    p23h = rounded(p23, 53)
    p23l = p23 - p23h
    for name, v in (("t1", t1), ("t2", t2), ("t3", t3), ("d1", d1), ("d2", d2), ("p23h", p23h), ("p23l", p23l)):
        assert mp.mpf(float(v)) == v
        out.write(f".Lshort_{name}:\n")
        out.write(double_pair_line(v))
    out.write("\t.balign 16\n")
    for j in range(1, 5):
        out.write(f".Lshort_k{j}:\n")
        out.write(double_pair_line(s[j]))
        out.write(double_pair_line(c[j]))
    return out.getvalue()


if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] == "--errors":
        print("sine", mp.nstr(largest_error(sine, fitted(sine), Z_MAX), 5))
        print("cosine", mp.nstr(largest_error(cosine, fitted(cosine), Z_MAX), 5))
    elif len(sys.argv) == 3 and sys.argv[1] == "--check":
        if data() not in open(sys.argv[2], encoding="ascii").read():
            sys.exit(f"{sys.argv[2]}: the short polynomials differ from tools/gen_short_sine_cosine_coefficients.py")
    elif len(sys.argv) == 1:
        sys.stdout.write(data())
    else:
        sys.exit(__doc__)
