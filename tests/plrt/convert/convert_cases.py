#!/usr/bin/env python3
"""Random cases of the text and float-format conversions with exact expected results, computed
with Python's decimal and fractions (run by convert_random_test.cpp).

  dec P Q TEXT PACKED SIZE   CHARACTER to FIXED DECIMAL(P,Q): 31 significant digits kept by the
                             scanner, then truncation to Q places; SIZE when the integer needs
                             more than P-Q digits; PACKED the stored bytes in hex
  flt TEXT DOUBLE            CHARACTER to FLOAT long: the nearest double to the text's value
                             (every digit counts; ties to even)
  hex DOUBLE SHORT LONG      IEEE long to hexadecimal short (through IEEE short) and long
  hxq EXT SHORT LONG QUAD BS BL BQ
                             IEEE extended (10 bytes, little-endian) to hexadecimal short
                             (through IEEE short), long (through IEEE long) and extended
                             (unrounded), each fraction truncated; BS, BL, BQ the IEEE extended
                             values read back from the three hexadecimal images. A field is "-"
                             where the intermediate IEEE size cannot hold the value (the store
                             would raise an exception) or the hexadecimal form has no
                             characteristic for it.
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
        f = Fraction(value_of(text))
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


def ext_value(b):
    """The value of a normal or zero IEEE extended image (10 bytes, little-endian)."""
    sig = int.from_bytes(b[:8], "little")
    se = int.from_bytes(b[8:], "little")
    v = Fraction(sig) * Fraction(2) ** ((se & 0x7FFF or 1) - 16383 - 63)
    return -v if se & 0x8000 else v


def ext_image(f, negative=None):
    """The IEEE extended image of a Fraction that the format holds exactly (normal or zero)."""
    neg = f < 0 if negative is None else negative
    m = abs(f)
    if m == 0:
        return bytes(9) + bytes([0x80 if neg else 0])
    k = m.numerator.bit_length() - m.denominator.bit_length()
    if Fraction(2) ** k > m:
        k -= 1
    sig = m / Fraction(2) ** (k - 63)
    assert sig.denominator == 1 and 1 << 63 <= sig.numerator < 1 << 64 and -16382 <= k <= 16383
    return sig.numerator.to_bytes(8, "little") + ((k + 16383) | (0x8000 if neg else 0)).to_bytes(2, "little")


def round_bits(m, p):
    """A non-negative Fraction rounded to p significant bits, to nearest, ties to even."""
    if m == 0:
        return m
    k = m.numerator.bit_length() - m.denominator.bit_length()
    if Fraction(2) ** k > m:
        k -= 1
    q = m / Fraction(2) ** (k - p + 1)
    n = int(q)
    rest = q - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n & 1):
        n += 1
    return n * Fraction(2) ** (k - p + 1)


def hex_ext_image(f):
    """Hexadecimal extended image of a Fraction: 16 fraction digits truncated, the low half's
    characteristic 14 below the high half's, the last 8 bits in byte 9."""
    neg = f < 0
    m = abs(f)
    if m == 0:
        return bytes([0x40]) + bytes(7) + bytes([0x32]) + bytes(7)
    h = 0
    while Fraction(16) ** h <= m:
        h += 1
    while Fraction(16) ** (h - 1) > m:
        h -= 1
    frac = int(m * Fraction(16) ** (16 - h))
    low = h + 50 if h + 50 >= 0 else h + 50 + 128
    return bytes([(h + 64) | (0x80 if neg else 0)]) + (frac >> 8).to_bytes(7, "big") + bytes([low, frac & 0xFF]) + bytes(6)


def hex_read(b):
    """The value of a hexadecimal image of 4, 8 or 16 bytes (the extended form read through
    byte 9); a zero fraction keeps the sign."""
    c = b[0] & 0x7F
    if len(b) == 4:
        frac, d = int.from_bytes(b[1:4], "big"), 70
    elif len(b) == 8:
        frac, d = int.from_bytes(b[1:8], "big"), 78
    else:
        frac, d = int.from_bytes(b[1:8], "big") << 8 | b[9], 80
    v = frac * Fraction(16) ** (c - d)
    return v, bool(b[0] & 0x80)


def hxq_line(src):
    x = ext_value(src)
    m = abs(x)
    if m < Fraction(2) ** -264:  # below 16^-66: positive zero of every size
        x = m = Fraction(0)
    fields = []
    backs = []
    # short through IEEE short, long through IEEE long, both rounded to nearest
    for bits, digits, lo, hi in [(24, 6, Fraction(2) ** -126, Fraction(2) ** 128),
                                 (53, 14, Fraction(2) ** -1022, Fraction(2) ** 1024)]:
        r = round_bits(m, bits)
        if m != 0 and not (lo <= m and r < hi and Fraction(16) ** -65 <= r < Fraction(16) ** 63):
            fields.append("-")
            backs.append("-")
            continue
        img = hex_image(-r if x < 0 else r, digits)
        fields.append(img.hex())
        v, neg = hex_read(img)
        backs.append(ext_image(v, neg).hex())
    if m != 0 and not Fraction(16) ** -65 <= m < Fraction(16) ** 63:
        fields.append("-")
        backs.append("-")
    else:
        img = hex_ext_image(x)
        fields.append(img.hex())
        v, neg = hex_read(img)
        backs.append(ext_image(v, neg).hex())
    return "hxq %s %s %s" % (src.hex(), " ".join(fields), " ".join(backs))


# Significands that put a tie or a near-tie at the IEEE short and long rounding points.
SPECIAL_SIGNIFICANDS = [
    1 << 63, (1 << 64) - 1, (1 << 63) | 1,
    (1 << 63) | (1 << 10), (1 << 63) | (3 << 10), (1 << 63) | (1 << 10) | 1, (1 << 63) | (1 << 10) - 1,
    (1 << 63) | (1 << 39), (1 << 63) | (3 << 39), (1 << 63) | (1 << 39) | 1, (1 << 63) | (1 << 39) - 1,
    (1 << 64) - (1 << 10), (1 << 64) - (1 << 39),
]
# Binary exponents at both ends of the hexadecimal range (16^-65 = 2^-260, 16^63 = 2^252), at
# the ends of IEEE short, and below the underflow limit 2^-264.
EDGE_EXPONENTS = [-260, -259, -258, -257, -256, -253, 248, 249, 250, 251,
                  -127, -126, -125, 126, 127, -265, -266, -300, -1000, -16382]


def hxq_case(r):
    neg = r.random() < 0.5
    sig = r.choice(SPECIAL_SIGNIFICANDS) if r.random() < 0.2 else r.getrandbits(63) | 1 << 63
    k = r.choice(EDGE_EXPONENTS) if r.random() < 0.25 else r.randint(-260, 251)
    return hxq_line(sig.to_bytes(8, "little") + ((k + 16383) | (0x8000 if neg else 0)).to_bytes(2, "little"))


def hxq_fixed():
    lines = []
    for v in [0, 1, -1, 100, 16, Fraction(1, 16), Fraction(16) ** -65, Fraction(16) ** 63 - Fraction(16) ** 47]:
        lines.append(hxq_line(ext_image(Fraction(v))))
    lines.append(hxq_line(ext_image(Fraction(0), True)))               # -0
    lines.append(hxq_line(bytes.fromhex("01000000000000000000")))       # a denormal
    lines.append(hxq_line(bytes.fromhex("01000000000000000080")))
    return lines


if __name__ == "__main__":
    from decimal import getcontext
    getcontext().prec = 400
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    r = random.Random(a.seed)
    rq = random.Random(a.seed + 0x51A7)  # its own stream: the other kinds keep their cases
    for _ in range(a.count):
        print(dec_case(r))
        print(flt_case(r))
        print(hex_case(r))
        print(hxq_case(rq))
    for line in hxq_fixed():
        print(line)
    # The last text has 31 significant digits and no integer digit: the '0' the scanner puts
    # before its point must not take the place of the 31st digit (with 29,11 it is stored).
    for t in ["0", "-0", "9" * 40, "0." + "0" * 30 + "1", "1" * 31 + ".99", ".07818692723573868825452782107583014q22"]:
        v = truncate_digits(value_of(t), 31)
        for p, q in [(31, 0), (31, 31), (1, 0), (15, 5), (29, 11)]:
            mag = abs(int((v * (Decimal(10) ** q)).to_integral_value(rounding=ROUND_DOWN)))
            print("dec %d %d %s %s %d" % (p, q, t, packed(mag, p, v < 0 and mag != 0), int(mag >= 10 ** p)))
