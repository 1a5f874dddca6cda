#!/usr/bin/env python3
"""Exact complex products and quotients of extended values, for the complex extended kernels'
test.

Reads lines "MLT a b c d re im" or "DVD a b c d re im" on standard input, each value the 20 hex
digits of an 80-bit extended image (sign and exponent word, then the 64-bit significand), and
writes for each line the error of re and im against the exact parts (ac - bd, ad + bc), or
((ac + bd) + (bc - ad)i) / (c^2 + d^2), in units of the last place of a 64-bit significand at
the exact part's binade, each followed by 1 when the part is the exact one rounded to nearest
(ties to even) and 0 otherwise: "err_re round_re err_im round_im". An exact zero part gives
the error 0 for a zero result and inf otherwise.
"""
import sys
from fractions import Fraction

EMIN = -16382   # exponent of the least normal binade


def value(image):
    bits = int(image, 16)
    sig = bits & (2**64 - 1)
    se = bits >> 64
    sign = -1 if se & 0x8000 else 1
    e = se & 0x7FFF
    if e == 0x7FFF:
        raise ValueError(f"not finite: {image}")
    return sign * Fraction(sig) * Fraction(2) ** ((e if e else 1) - 16383 - 63)


def binade(x):
    """floor(log2 |x|) for x != 0, kept at the least normal binade."""
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    return max(e, EMIN)


def rounded(x):
    """x rounded to a 64-bit significand, ties to even (no overflow in the tests)."""
    if x == 0:
        return x
    ulp = Fraction(2) ** (binade(x) - 63)
    q, r = divmod(x / ulp, 1)
    if r > Fraction(1, 2) or (r == Fraction(1, 2) and q % 2):
        q += 1
    return q * ulp


def measure(got, exact):
    if exact == 0:
        return ("0" if got == 0 else "inf"), ("1" if got == 0 else "0")
    ulp = Fraction(2) ** (binade(exact) - 63)
    return f"{float(abs(got - exact) / ulp):.6f}", ("1" if got == rounded(exact) else "0")


def main():
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        a, b, c, d, re, im = (value(x) for x in f[1:7])
        if f[0] == "MLT":
            xr, xi = a * c - b * d, a * d + b * c
        else:
            den = c * c + d * d
            xr, xi = (a * c + b * d) / den, (b * c - a * d) / den
        print(*measure(re, xr), *measure(im, xi))


if __name__ == "__main__":
    main()
