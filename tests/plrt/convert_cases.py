#!/usr/bin/env python3
"""Random cases of the text and float-format conversions with exact expected results, computed
with Python's decimal and fractions (run by convert_random_test.cpp).

  dec P Q TEXT PACKED SIZE   CHARACTER to FIXED DECIMAL(P,Q): 31 significant digits kept by the
                             scanner, then truncation to Q places; SIZE when the integer needs
                             more than P-Q digits; PACKED the stored bytes in hex
  flt TEXT DOUBLE            CHARACTER to FLOAT long: the nearest double to the text's first 18
                             significant digits (the conversion may differ by one unit)
  hex DOUBLE SHORT LONG      IEEE long to hexadecimal short (through IEEE short) and long
"""
import argparse
import random
import struct
from decimal import Decimal, localcontext, ROUND_DOWN
from fractions import Fraction


def truncate_digits(v, n):
    if v == 0:
        return v
    with localcontext() as c:
        c.prec = n
        c.rounding = ROUND_DOWN
        return +v


def random_text(r):
    ip = "".join(r.choice("0123456789") for _ in range(r.randint(0, 40)))
    fp = "".join(r.choice("0123456789") for _ in range(r.randint(0, 40)))
    if not ip and not fp:
        ip = "7"
    t = r.choice(["", "+", "-"]) + ip
    if fp or r.random() < 0.3:
        t += "." + fp
    if r.random() < 0.5:
        t += r.choice("EeDdQqSsFf") + r.choice(["", "+", "-"]) + str(r.randint(0, 60))
    return t


def value_of(text):
    t = text
    for ch in "eDdQqSsFf":
        t = t.replace(ch, "E")
    return Decimal(t)


def packed(mag, p, negative):
    digits = str(mag).rjust(p, "0")[-p:]
    if p % 2 == 0:
        digits = "0" + digits
    return digits + ("D" if negative else "C")


def dec_case(r):
    p = r.randint(1, 31)
    q = r.randint(-5, p + 3)
    text = random_text(r)
    v = truncate_digits(value_of(text), 31)
    scaled = (v * (Decimal(10) ** q)).to_integral_value(rounding=ROUND_DOWN)
    mag = abs(int(scaled))
    size = mag >= 10 ** p
    negative = v < 0 and mag != 0
    return "dec %d %d %s %s %d" % (p, q, text, packed(mag, p, negative), int(size))


def nearest_double(f):
    if f == 0:
        return 0.0
    d = float(f)  # Python rounds a Fraction correctly to nearest even
    return d


def flt_case(r):
    while True:
        mant = "".join(r.choice("0123456789") for _ in range(r.randint(1, 25)))
        e = r.randint(-300, 290)
        text = r.choice(["", "-"]) + mant[:1] + "." + mant[1:] + "E" + str(e)
        v = truncate_digits(value_of(text), 18)
        f = Fraction(v)
        if f == 0 or 2.3e-308 < abs(float(f)) < 1.7e308:
            return "flt %s %s" % (text, struct.pack("<d", nearest_double(f)).hex())


def hex_image(f, digits):
    """Hexadecimal float image of a Fraction with `digits` fraction digits, truncated."""
    neg = f < 0
    m = abs(f)
    if m == 0:
        return bytes([0x40]) + bytes((digits + 1) // 2)
    h = 0
    while Fraction(16) ** h <= m:
        h += 1
    while Fraction(16) ** (h - 1) > m:
        h -= 1
    frac = int(m * Fraction(16) ** (digits - h))
    return bytes([(h + 64) | (0x80 if neg else 0)]) + frac.to_bytes(digits // 2, "big")


def hex_case(r):
    while True:
        x = struct.unpack("<d", r.getrandbits(64).to_bytes(8, "little"))[0]
        if x != x or abs(x) == float("inf") or abs(x) > 3e38 or abs(x) < 1.2e-38:
            continue
        short = Fraction(struct.unpack("<f", struct.pack("<f", x))[0])
        return "hex %s %s %s" % (struct.pack("<d", x).hex(), hex_image(short, 6).hex(), hex_image(Fraction(x), 14).hex())


if __name__ == "__main__":
    from decimal import getcontext
    getcontext().prec = 400
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    r = random.Random(a.seed)
    for _ in range(a.count):
        print(dec_case(r))
        print(flt_case(r))
        print(hex_case(r))
    for t in ["0", "-0", "9" * 40, "0." + "0" * 30 + "1", "1" * 31 + ".99"]:
        v = truncate_digits(value_of(t), 31)
        for p, q in [(31, 0), (31, 31), (1, 0), (15, 5)]:
            mag = abs(int((v * (Decimal(10) ** q)).to_integral_value(rounding=ROUND_DOWN)))
            print("dec %d %d %s %s %d" % (p, q, t, packed(mag, p, v < 0 and mag != 0), int(mag >= 10 ** p)))
