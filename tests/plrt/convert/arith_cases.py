#!/usr/bin/env python3
"""Random cases of the arithmetic to arithmetic conversions with exact expected results, from
Python's int and fractions (run by arithmetic_test.cpp).

Every pair of FIXED BINARY (signed and UNSIGNED, little- or big-endian), FIXED DECIMAL and FLOAT
(IEEE short, long, extended; hexadecimal short, long, extended), FLOAT to FLOAT included, over
random precisions, scales and signs. One line a case:

  SOURCE_DESCRIPTOR SOURCE_BYTES TARGET_DESCRIPTOR EXPECTED_BYTES SIZE

in hex, the stated cases first (FIXED BIN(15,3) 13 to FIXED BIN(15) gives 1; FLOAT 70000 to
FIXED BIN(15) raises SIZE and stores 4464; FIXED DEC(5,2) 123.45 to (3,1) raises SIZE and stores
23.4 with the source's sign). The target is filled with 0xA5 bytes before the call, so that a
target left unchanged after SIZE expects A5 bytes; SIZE is the number of SIZE raises.

The expectations state what is stored:
- FIXED BINARY targets: the value times 2^q truncated toward zero. From FIXED BINARY, SIZE
  (target unchanged) when the truncated magnitude exceeds the target (the most negative value
  accepted only when the exact value equals it), for a negative value to UNSIGNED, and when the
  target's integer part holds none of the source's bits. From FLOAT, SIZE with 0 stored beyond
  2^31 (2^32 for UNSIGNED FIXED BINARY(32)), SIZE with the truncated integer stored (its low
  bytes) beyond the precision or negative to UNSIGNED.
- FIXED DECIMAL targets: the value, read through 18 significant digits where it passes a FLOAT,
  truncated to the target's scale; beyond the precision SIZE and the low-order digits stored.
  From FIXED DECIMAL the source's sign nibble is kept.
- FLOAT targets: the exact value rounded to nearest (ties to even) into the form; a FIXED
  DECIMAL source passes through its first 18 digits and one rounding to the extended form.
  Hexadecimal targets get values they hold exactly.
"""
import argparse
import random
from fractions import Fraction

FB, FD, FL = 0, 1, 2
LONG, DECIMAL, EXT, UNSIGNED, HOST = 0x02, 0x04, 0x10, 0x10, 0x20


def trunc(f):
    return int(f) if f >= 0 else -int(-f)


def fb_size(p, u):
    if p <= 7 or (p == 8 and u):
        return 1
    if p <= 15 or (p == 16 and u):
        return 2
    return 4


def fb_bytes(i, p, u, big):
    n = fb_size(p, u)
    b = (i & ((1 << (8 * n)) - 1)).to_bytes(n, "big" if big else "little")
    return b


def fd_bytes(digits_value, p, sign):
    n = p // 2 + 1
    s = str(digits_value % 10 ** (2 * n - 1)).rjust(2 * n - 1, "0")
    nibbles = [int(c) for c in s] + [sign]
    return bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, 2 * n, 2))


def round_bits(f, bits):
    """f rounded to nearest with `bits` significant bits, ties to even (f != 0)."""
    neg = f < 0
    a = -f if neg else f
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while Fraction(2) ** e > a:
        e -= 1
    while Fraction(2) ** (e + 1) <= a:
        e += 1
    scale = Fraction(2) ** (bits - 1 - e)
    m = a * scale
    r = int(m)
    rem = m - r
    if rem > Fraction(1, 2) or (rem == Fraction(1, 2) and r & 1):
        r += 1
    out = Fraction(r) / scale
    return -out if neg else out


def bits_of(f):
    """(m, e) with f = m * 2^e exactly, m odd (f != 0, dyadic)."""
    a = abs(f)
    e = 0
    while a.denominator != 1:
        a *= 2
        e -= 1
    m = a.numerator
    while m % 2 == 0:
        m //= 2
        e += 1
    return m, e


def ieee_bytes(f, form):
    """An IEEE value already representable in the form, as its bytes."""
    import struct
    if form == "s":
        return struct.pack("<f", float(f))
    if form == "l":
        return struct.pack("<d", float(f))
    if f == 0:
        return bytes(10)
    m, e = bits_of(f)
    shift = 64 - m.bit_length()
    sig = m << shift
    field = e - shift + 63 + 16383
    se = field | (0x8000 if f < 0 else 0)
    return sig.to_bytes(8, "little") + se.to_bytes(2, "little")


def hex_bytes(f, form):
    """A value exactly representable in the hexadecimal form, as its bytes."""
    size, digits = {"s": (4, 6), "l": (8, 14), "x": (16, 16)}[form]
    if f == 0:
        b = bytearray(size)
        b[0] = 0x40
        if form == "x":
            b[8] = 0x32
        return bytes(b)
    neg = f < 0
    a = abs(f)
    h = 0
    while a >= 1:
        a /= 16
        h += 1
    while a < Fraction(1, 16):
        a *= 16
        h -= 1
    frac = a * 16 ** digits
    assert frac.denominator == 1
    frac = int(frac)
    b = bytearray(size)
    b[0] = (h + 64) | (0x80 if neg else 0)
    if form == "x":  # 14 digits in bytes 1-7, two more in byte 9, byte 8 the low characteristic
        b[1:8] = (frac >> 8).to_bytes(7, "big")
        b[8] = (h + 64 - 14) % 128
        b[9] = frac & 0xFF
    else:
        b[1:size] = frac.to_bytes(size - 1, "big")
    return bytes(b)


FLOAT_FORMS = [("s", 0, 24), ("l", LONG, 53), ("x", LONG | EXT, 64)]


def float_desc(form, host):
    flags = {"s": 0, "l": LONG, "x": LONG | EXT}[form] | (HOST if host else 0)
    p = {"s": 21, "l": 53, "x": 64}[form]
    return bytes([FL, flags, p, 128])


def float_target_bytes(v, form, host):
    if host:
        return hex_bytes(v, form)
    if v == 0:
        return ieee_bytes(Fraction(0), form)
    return ieee_bytes(round_bits(v, {"s": 24, "l": 53, "x": 64}[form]), form)


def hex_exact(v, form):
    if v == 0:
        return True
    m, e = bits_of(v)
    return m.bit_length() <= {"s": 21, "l": 53, "x": 64}[form] - 3


# ---- sources ----

def random_fb(r, small_scale=False):
    u = r.random() < 0.3
    p = r.randint(1, 32 if u else 31)
    q = r.randint(-10, 5) if small_scale else r.randint(-12, 40)
    if r.random() < 0.3:  # integers, the commonest operands
        q = 0
    big = r.random() < 0.4
    flags = (LONG if p > 15 else 0) | (UNSIGNED if u else 0) | (HOST if big else 0)
    if u:
        i = r.randint(0, (1 << p) - 1)
    else:
        i = r.randint(-(1 << p), (1 << p) - 1)
    if r.random() < 0.1:
        i = 0
    if r.random() < 0.3:  # small magnitudes meet more targets without SIZE
        i = i >> r.randint(0, p)
    desc = bytes([FB, flags, p, q + 128])
    return desc, fb_bytes(i, p, u, big), Fraction(i) / Fraction(2) ** q, (p, q, u)


def random_fd(r, max_scale=27, integer=False):
    p = r.randint(1, 31)
    q = 0 if integer or r.random() < 0.3 else r.randint(-5, min(p + 3, max_scale))
    n = r.randint(0, p)
    digits = r.randint(0, 10 ** n - 1) if n else 0
    sign = r.choice([0xC, 0xC, 0xD, 0xD, 0xF, 0xA, 0xB, 0xE])
    neg = sign in (0xB, 0xD)
    desc = bytes([FD, DECIMAL, p, q + 128])
    v = Fraction(digits) / Fraction(10) ** q
    return desc, fd_bytes(digits, p, sign), -v if neg else v, (p, q, sign, digits)


def random_float(r, exact_digits=False):
    form, _, _ = r.choice(FLOAT_FORMS)
    host = r.random() < 0.3
    if exact_digits:  # at most 16 significant decimal digits
        m = r.randint(1, (1 << 30) - 1)
        e = r.randint(-6, 20)
    else:
        m = r.randint(1, (1 << 20) - 1)
        e = r.randint(-40, 40)
    if r.random() < 0.05:
        m = 0
    v = Fraction(m) * Fraction(2) ** e
    if r.random() < 0.5:
        v = -v
    if host and not hex_exact(v, form):
        host = False
    if form == "s" and v != 0 and round_bits(v, 24) != v:
        form = "l"
    src = hex_bytes(v, form) if host else ieee_bytes(v, form)
    return float_desc(form, host), src, v


# ---- targets ----

def random_fb_target(r):
    u = r.random() < 0.3
    p = r.randint(1, 32 if u else 31)
    q = 0 if r.random() < 0.3 else r.randint(-12, 40)
    big = r.random() < 0.4
    flags = (LONG if p > 15 else 0) | (UNSIGNED if u else 0) | (HOST if big else 0)
    return bytes([FB, flags, p, q + 128]), (p, q, u, big)


def random_fd_target(r):
    p = r.randint(1, 31)
    q = 0 if r.random() < 0.3 else r.randint(-5, p + 3)
    return bytes([FD, DECIMAL, p, q + 128]), (p, q)


def unchanged(n):
    return bytes([0xA5]) * n


def fb_from_fb(v, src_info, tgt):
    p1, q1, _ = src_info
    p2, q2, u, big = tgt
    n = fb_size(p2, u)
    if v == 0:
        return fb_bytes(0, p2, u, big), 0
    neg = v < 0
    if neg and u:
        return unchanged(n), 1
    d = q1 - q2
    if d <= -32:
        return unchanged(n), 1
    if d >= 32:
        return fb_bytes(0, p2, u, big), 0
    if p2 - q2 + q1 <= 0:
        return unchanged(n), 1
    scaled = abs(v) * Fraction(2) ** q2
    limit = Fraction(2) ** p2
    if scaled > limit or (scaled == limit and not neg):
        return unchanged(n), 1
    r = trunc(scaled)
    return fb_bytes(-r if neg else r, p2, u, big), 0


def fb_from_float(v, tgt):
    p2, q2, u, big = tgt
    i = trunc(v * Fraction(2) ** q2)
    top = (1 << 32) - 1 if (u and p2 >= 32) else (1 << 31) - 1
    if i > top or i < -(1 << 31):
        return fb_bytes(0, p2, u, big), 1
    size = (i >= (1 << p2)) if i >= 0 else (u or -i > (1 << p2))
    return fb_bytes(i, p2, u, big), 1 if size else 0


def fd_store(v, tgt, sign=None):
    """v truncated to the target's scale: (bytes, size)."""
    p2, q2 = tgt
    r = trunc(abs(v) * Fraction(10) ** q2)
    size = 1 if r >= 10 ** p2 else 0
    low = r % 10 ** p2
    if sign is None:
        sign = 0xD if (v < 0 and r > 0) else 0xC
    return fd_bytes(low, p2, sign), size


def first_digits(v, n):
    """v rounded to n significant decimal digits, ties to even."""
    if v == 0:
        return v
    neg = v < 0
    a = abs(v)
    k = 0
    while a >= 10 ** n:
        a /= 10
        k += 1
    while a < 10 ** (n - 1):
        a *= 10
        k -= 1
    r = int(a)
    rem = a - r
    if rem > Fraction(1, 2) or (rem == Fraction(1, 2) and r & 1):
        r += 1
    out = Fraction(r) * Fraction(10) ** k
    return -out if neg else out


def edf_value(info):
    """The extended value of a FIXED DECIMAL source: the 18 digit positions from its first
    non-zero digit among the first 14 of 31 (from the 15th when they are all zero), the
    position after the last digit reading 0; that integer D times 10^E, E the weight of its
    last position less the scale, by one x87 product or quotient with 10^|E| rounded to 64
    bits, itself rounded once."""
    p, q, sign, digits = info
    if digits == 0:
        return Fraction(0)
    s32 = str(digits).rjust(31, "0") + "0"
    start = next((i + 1 for i in range(14) if s32[i] != "0"), 15)
    d = int(s32[start - 1:start + 17])
    e = 14 - start - q
    power = round_bits(Fraction(10) ** abs(e), 64)
    v = round_bits(Fraction(d) * power if e >= 0 else Fraction(d) / power, 64)
    return -v if sign in (0xB, 0xD) else v


def case(r):
    kinds = [(s, t) for s in (FB, FD, FL) for t in (FB, FD, FL)]
    s, t = r.choice(kinds)
    if s == FB:
        sd, sb, v, info = random_fb(r, small_scale=(t == FD))
    elif s == FD:
        sd, sb, v, info = random_fd(r)
    else:
        sd, sb, v = random_float(r, exact_digits=(t == FD))
    if t == FB:
        td, tinfo = random_fb_target(r)
        if s == FB:
            exp, size = fb_from_fb(v, info, tinfo)
        elif s == FL:
            exp, size = fb_from_float(v, tinfo)
        else:
            if tinfo[1] != 0:  # through FLOAT DECIMAL(17) in the extended form
                exp, size = fb_from_float(edf_value(info), tinfo)
            else:
                exp, size = fd_to_fb_scale0(v, info, tinfo)
    elif t == FD:
        td, tinfo = random_fd_target(r)
        if s == FD:
            exp, size = fd_store(v, tinfo, sign=info[2])
        else:
            exp, size = fd_store(first_digits(v, 18), tinfo)
    else:
        form, _, _ = r.choice(FLOAT_FORMS)
        host = r.random() < 0.3
        if s == FD:
            w = edf_value(info)
            if host and not hex_exact(w, form):
                host = False
            if host:
                exp = hex_bytes(w, form)
            elif w == 0:
                exp = ieee_bytes(Fraction(0), form)
            else:
                exp = ieee_bytes(round_bits(w, {"s": 24, "l": 53, "x": 64}[form]), form)
        else:
            if host and not hex_exact(v, form):
                host = False
            exp = float_target_bytes(v, form, host)
            if s == FL and host and form == "x" and sd[1] & HOST and v < 0 and sd[1] & EXT == 0:
                # A hexadecimal short or long value widened to extended carries its sign in
                # the low characteristic too (C1 10 00 00 ... gives byte 8 = B3).
                exp = exp[:8] + bytes([exp[8] | 0x80]) + exp[9:]
        td = float_desc(form, host)
        size = 0
    return f"{sd.hex()} {sb.hex()} {td.hex()} {exp.hex()} {size}"


def fd_to_fb_scale0(v, info, tinfo):
    """FIXED DECIMAL to FIXED BINARY(p, 0): through a 32-bit integer, then FIXED BINARY(31)."""
    p, q, sign, digits = info
    p2, q2, u, big = tinfo
    n = fb_size(p2, u)
    neg = sign in (0xB, 0xD)
    if q > 0:
        ip = digits // 10 ** q
    else:
        ip = digits
    size = 0
    # The 32-bit integer: SIZE outside its range, the low 32 bits of the lowest 11 digits kept.
    limit = (1 << 31) if neg else (1 << 31) - 1
    if ip > limit:
        size += 1
    iv = ip % 10 ** 11
    iv = (-iv if neg else iv)
    iv = ((iv + (1 << 31)) % (1 << 32)) - (1 << 31)
    if q < 0 and iv != 0:
        k = -q
        if k > 9:
            size += 1
        else:
            lim = 2147483647 // 10 ** k
            if iv > lim or iv < -lim:
                size += 1
            iv = ((iv * 10 ** k + (1 << 31)) % (1 << 32)) - (1 << 31)
    # FIXED BINARY(31) to the target.
    got, s2 = fb_from_fb(Fraction(iv), (31, 0, False), tinfo)
    return got, size + s2


def stated_cases():
    """The three cases the rows open with, each checked against its stated result."""
    out = []
    # FIXED BIN(15,3) 13 (1.625) to FIXED BIN(15): 1.
    exp, size = fb_from_fb(Fraction(13, 8), (15, 3, False), (15, 0, False, False))
    assert (exp, size) == (bytes([1, 0]), 0)
    out.append(f"{bytes([FB, 0, 15, 131]).hex()} {fb_bytes(13, 15, False, False).hex()} "
               f"{bytes([FB, 0, 15, 128]).hex()} {exp.hex()} {size}")
    # FLOAT 70000 to FIXED BIN(15): SIZE, and the low 16 bits of 70000 (4464) stored.
    exp, size = fb_from_float(Fraction(70000), (15, 0, False, False))
    assert (exp, size) == ((4464).to_bytes(2, "little"), 1)
    out.append(f"{float_desc('s', False).hex()} {ieee_bytes(Fraction(70000), 's').hex()} "
               f"{bytes([FB, 0, 15, 128]).hex()} {exp.hex()} {size}")
    # FIXED DEC(5,2) 123.45 to FIXED DEC(3,1): SIZE, 23.4 with the source's sign.
    for sign in (0xC, 0xD):
        v = Fraction(12345, 100) * (-1 if sign == 0xD else 1)
        exp, size = fd_store(v, (3, 1), sign=sign)
        assert (exp, size) == (bytes([0x23, 0x40 | sign]), 1)
        out.append(f"{bytes([FD, DECIMAL, 5, 130]).hex()} {fd_bytes(12345, 5, sign).hex()} "
                   f"{bytes([FD, DECIMAL, 3, 129]).hex()} {exp.hex()} {size}")
    return out


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--count", type=int, default=20000)
    a.add_argument("--seed", type=int, default=21)
    args = a.parse_args()
    for line in stated_cases():
        print(line)
    r = random.Random(args.seed)
    for _ in range(args.count):
        print(case(r))


if __name__ == "__main__":
    main()
