#!/usr/bin/env python3
"""Random cases of the bit move and of the conversions between bit strings and arithmetic
values, with their expected results from a bit-list model and Python int (run by
bits_test.cpp).

  move BUF A SV B TV O S N T SS OUT
      one buffer BUF (hex) holds a source at byte A (SV 1: BIT VARYING, its prefix at A) and a
      target at byte B (TV 1: BIT VARYING), which may overlap; source bit offset S and length
      N, target bit offset O and length T; SS 1 when STRINGSIZE is raised; OUT the buffer after
      the move (the source read whole before anything is written)
  pbx FAMILY BITS OFF L P Q SIZE VALUE
      BIT(L) at bit offset OFF of the bytes BITS to FIXED BINARY(P,Q) (Q scale); VALUE the
      stored integer, or "-" when the target keeps its contents
  pbd FAMILY BITS OFF L P Q SIZE PACKED
  pbf FAMILY BITS OFF L SIZE DOUBLE    to FLOAT long; DOUBLE as 16 hex digits or "-"
  rxb VALUE P Q SIZE N BITS            FIXED BINARY(P,Q) VALUE (stored integer) to BIT(31):
                                       N bits then zeros; BITS the 4 target bytes
  rfb FAMILY DOUBLE P DECIMAL SIZE BITS  FLOAT long to BIT(31)
  edb P Q PACKED SIZE N BITS           FIXED DECIMAL(P,Q) PACKED (hex) to BIT(31) in both
                                       families: its integer part through FIXED BINARY(N),
                                       the FIXED DECIMAL to FIXED BINARY rule (arith_cases.py)
                                       and then the FIXED BINARY to BIT rule
"""
import argparse
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import arith_cases  # noqa: E402
from arith_cases import fd_bytes, fd_to_fb_scale0  # noqa: E402

# The FIXED DECIMAL to FIXED BINARY model marks a target that SIZE leaves unchanged by its fill
# bytes; the FIXED DECIMAL to BIT intermediate starts at 0 and any byte is a possible value, so
# the model is asked for None there instead.
arith_cases.unchanged = lambda n: None


def get_bit(buf, pos):
    return (buf[pos >> 3] >> (7 - (pos & 7))) & 1


def set_bit(buf, pos, v):
    if v:
        buf[pos >> 3] |= 0x80 >> (pos & 7)
    else:
        buf[pos >> 3] &= ~(0x80 >> (pos & 7)) & 0xFF


def move_case(r):
    size = 40
    buf = bytearray(r.getrandbits(8) for _ in range(size))
    sv, tv = r.random() < 0.3, r.random() < 0.3
    n = r.randint(0, 120)
    t = r.randint(0, 120)
    s, o = r.randint(0, 7), r.randint(0, 7)
    span_s = (2 if sv else 0) + (n + s + 7) // 8
    span_t = (2 if tv else 0) + (t + o + 7) // 8
    if span_s > size or span_t > size:
        return None
    a = r.randint(0, size - span_s)
    if r.random() < 0.5:  # overlapping: the target near the source
        b = min(max(0, a + r.randint(-3, 3)), size - span_t)
    else:
        b = r.randint(0, size - span_t)
    if sv:
        buf[a], buf[a + 1] = n & 0xFF, n >> 8
    before = bytes(buf)
    sdata = a + (2 if sv else 0)
    src = [get_bit(before, sdata * 8 + s + i) for i in range(n)]
    out = bytearray(before)
    m = min(n, t)
    tdata = b + (2 if tv else 0)
    if tv:
        out[b], out[b + 1] = m & 0xFF, m >> 8
    for i in range(m):
        set_bit(out, tdata * 8 + o + i, src[i])
    if not tv:
        for i in range(m, t):
            set_bit(out, tdata * 8 + o + i, 0)
    return "move %s %d %d %d %d %d %d %d %d %d %s" % (
        before.hex(), a, int(sv), b, int(tv), o, s, n, t, int(n > t), out.hex())


def random_bits(r):
    length = r.choice([r.randint(0, 8), r.randint(0, 40), r.randint(30, 70), r.randint(60, 110)])
    off = r.randint(0, 7)
    nbytes = (length + off + 7) // 8 or 1
    data = bytearray(r.getrandbits(8) for _ in range(nbytes))
    # Leading zeros often, so that long strings have few significant bits.
    lead = r.choice([0, 0, r.randint(0, length), length])
    for i in range(lead):
        set_bit(data, off + i, 0)
    value = 0
    for i in range(length):
        value = value << 1 | get_bit(data, off + i)
    return data, off, length, value


def packed(v, p, negative=False):
    digits = str(v).rjust(p, "0")[-p:]
    if p % 2 == 0:
        digits = "0" + digits
    return digits + ("D" if negative else "C")


def bits_cases(r):
    data, off, length, value = random_bits(r)
    hx = data.hex()
    out = []
    sig = value.bit_length()
    # BIT to FIXED BINARY.
    if length <= 31 or value < 2 ** 31:
        out.append("pbx native %s %d %d 31 0 0 %d" % (hx, off, length, value))
    else:
        out.append("pbx native %s %d %d 31 0 1 -" % (hx, off, length))
    p = r.choice([r.randint(1, 31), 63])
    q = r.randint(-8, min(p + 2, 40))
    if value == 0:
        out.append("pbx host %s %d %d %d %d 0 0" % (hx, off, length, p, q))
    elif q > p or sig > p - q:
        out.append("pbx host %s %d %d %d %d 1 0" % (hx, off, length, p, q))
    else:
        stored = value << q if q >= 0 else value >> -q
        out.append("pbx host %s %d %d %d %d 0 %d" % (hx, off, length, p, q, stored))
    # BIT to FIXED DECIMAL.
    pd = r.randint(1, 31)
    qd = r.randint(-3, 5)
    for family, most in (("native", 63), ("host", 102)):
        if sig > most:
            out.append("pbd %s %s %d %d %d %d 1 -" % (family, hx, off, length, pd, qd))
            continue
        stored = value * 10 ** qd if qd >= 0 else value // 10 ** -qd
        out.append("pbd %s %s %d %d %d %d %d %s" % (family, hx, off, length, pd, qd, int(stored >= 10 ** pd), packed(stored, pd)))
    # BIT to FLOAT long.
    if sig > 63:
        out.append("pbf native %s %d %d 1 -" % (hx, off, length))
        out.append("pbf host %s %d %d 1 %s" % (hx, off, length, struct.pack(">d", 0.0).hex()))
    else:
        d = struct.pack(">d", float(value)).hex()
        out.append("pbf native %s %d %d 0 %s" % (hx, off, length, d))
        out.append("pbf host %s %d %d 0 %s" % (hx, off, length, d))
    return out


def rxb_case(r):
    p = r.randint(1, 31)
    q = r.randint(-35, p + 3)
    lim = 2 ** p
    v = r.randint(-lim + 1, lim - 1) if r.random() < 0.8 else r.randint(-40, 40)
    n = 0 if q >= p else min(p - q, 31)
    m = abs(v)
    size = False
    if q >= 0:
        m >>= q
    elif m and q < -31:
        size = True
    else:
        m <<= -q
    if not size and m >> n:
        size = True
    if size:
        m = 0
    bits = (m << (31 - n)) << 1 if n else 0
    return "rxb %d %d %d %d %d %s" % (v, p, q, int(size), n, struct.pack(">I", bits & 0xFFFFFFFF).hex())


def rfb_case(r):
    x = r.choice([r.uniform(-5000, 5000), r.uniform(-3e9, 3e9), float(r.randint(0, 2 ** 31 + 5)), r.uniform(-1, 1) * 10 ** r.randint(0, 12)])
    decimal = r.random() < 0.5
    p = r.randint(1, 16) if decimal else r.randint(1, 53)
    n = min((p * 849 + 255) // 256 if decimal else p, 31)
    m = int(abs(x))
    out = []
    for family in ("native", "host"):
        if m > 2147483647 or (family == "host" and m >> n):
            size, v = 1, 0
        else:
            size, v = 0, m & ((1 << n) - 1)
        bits = (v << (32 - n)) & 0xFFFFFFFF if n else 0
        out.append("rfb %s %s %d %d %d %s" % (family, struct.pack(">d", x).hex(), p, int(decimal), size,
                                              struct.pack(">I", bits).hex()))
    return out


def edb_case(r):
    p = r.randint(1, 31)
    q = r.choice([0, 0, r.randint(-5, 5), r.randint(-3, p + 2)])
    digits = r.choice([r.randint(0, 10 ** p - 1), r.randint(0, 10 ** min(p, r.randint(1, 12)) - 1), 10 ** p - 1])
    sign = r.choice([0xC, 0xD, 0xF, 0xB])
    k = p - q
    if k <= 0:
        return "edb %d %d %s 0 0 %s" % (p, q, fd_bytes(digits, p, sign).hex(), struct.pack(">I", 0).hex())
    n = min((k * 849 + 255) // 256, 31)
    # The intermediate FIXED BINARY(n): 0 where the FIXED DECIMAL entry leaves it.
    got, size = fd_to_fb_scale0(digits, (p, q, sign, digits), (n, 0, False, False))
    iv = 0 if got is None else int.from_bytes(got, "little", signed=True)
    m = abs(iv)
    if m >> n:
        size, m = size + 1, 0
    bits = (m << (32 - n)) & 0xFFFFFFFF
    return "edb %d %d %s %d %d %s" % (p, q, fd_bytes(digits, p, sign).hex(), size, n, struct.pack(">I", bits).hex())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=20261227)
    args = ap.parse_args()
    r = random.Random(args.seed)
    lines = []
    while sum(1 for l in lines if l.startswith("move")) < args.count:
        c = move_case(r)
        if c:
            lines.append(c)
    for _ in range(args.count):
        lines.extend(bits_cases(r))
        lines.append(rxb_case(r))
        lines.extend(rfb_case(r))
        lines.append(edb_case(r))
    # FIXED DEC(5,0) 99999 goes through FIXED BINARY(17); FIXED DEC(3,5) has no integer digits.
    lines.append("edb 5 0 99999c 0 17 %s" % struct.pack(">I", 99999 << 15).hex())
    lines.append("edb 3 5 00999d 0 0 00000000")
    print("\n".join(lines))


main()
