#!/usr/bin/env python3
"""Writes the polynomial coefficients of the short and long sine and cosine kernels
(math/kernels/pi_reduction.inc, shared by the sine and cosine and the tangent and
cotangent kernels) as assembler data: the Taylor coefficients (-1)^k / (2k+1)! of the
sine and (-1)^k / (2k)! of the cosine, the leading ones rounded to the x87 extended format and
the rest to doubles.

On |r| <= pi/4 the long polynomials (sine up to r^19, cosine up to r^18) leave out less than
2^-68 of the value and the short ones (sine up to r^11, cosine up to r^12) less than 2^-37.

usage: gen_trig_coefficients.py               the data, pasted into the kernel source
       gen_trig_coefficients.py --check FILE  fails unless FILE holds the data as written
"""
import io
import sys
from fractions import Fraction
from math import factorial


def round_to(v, bits):
    """v rounded to nearest (ties to even) with a significand of `bits` bits: (mantissa, exp)."""
    sign = -1 if v < 0 else 1
    v = abs(v)
    e = 0
    while v >= 2:
        v /= 2
        e += 1
    while v < 1:
        v *= 2
        e -= 1
    scaled = v * 2 ** (bits - 1)
    m = scaled.numerator // scaled.denominator
    rest = scaled - m
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and m % 2):
        m += 1
    if m == 2 ** bits:
        m //= 2
        e += 1
    return sign, m, e


def extended(label, v, note):
    sign, m, e = round_to(v, 64)
    print(f"{label}:\t.long 0x{m & 0xFFFFFFFF:08X}, 0x{m >> 32:08X}    // {note}")
    print(f"\t.short 0x{(sign < 0) << 15 | (e + 16383):04X}")
    print("\t.balign 16")


def double(label, v, note):
    sign, m, e = round_to(v, 53)
    bits = (sign < 0) << 63 | (e + 1023) << 52 | (m - 2 ** 52)
    print(f"{label}:\t.long 0x{bits & 0xFFFFFFFF:08X}, 0x{bits >> 32:08X}    // {note}")


def coefficient(k):
    """The Taylor coefficient of r^k: (-1)^(k/2) / k! (cosine), (-1)^((k-1)/2) / k! (sine)."""
    return Fraction((-1) ** ((k // 2) % 2), factorial(k))


out = io.StringIO()
real_stdout, sys.stdout = sys.stdout, out
print("\t.balign 16")
extended(".Lsin3", coefficient(3), "-1/3!")
extended(".Lsin5", coefficient(5), "1/5!")
extended(".Lcos4", coefficient(4), "1/4!")
extended(".Lcos6", coefficient(6), "-1/6!")
for k in range(7, 20, 2):
    double(f".Lsin{k}", coefficient(k), f"{'-' if coefficient(k) < 0 else ''}1/{k}!")
for k in range(8, 19, 2):
    double(f".Lcos{k}", coefficient(k), f"{'-' if coefficient(k) < 0 else ''}1/{k}!")
double(".Lcos2", coefficient(2), "-1/2!")
sys.stdout = real_stdout
if len(sys.argv) == 3 and sys.argv[1] == "--check":
    if out.getvalue() not in open(sys.argv[2], encoding="ascii").read():
        sys.exit(f"{sys.argv[2]}: the polynomial coefficients differ from tools/gen_trig_coefficients.py")
else:
    sys.stdout.write(out.getvalue())
