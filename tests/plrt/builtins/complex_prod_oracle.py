"""Random complex FIXED BINARY and FIXED DECIMAL arrays with the exact PROD of their elements.

Usage: complex_prod_oracle.py SEED COUNT. Each array is a cross-section of a parent array (1 to
3 dimensions, negative lower bounds, steps of 1 to 3 parent elements, some backwards) or a whole
connected array. Each output line is one case:

    KIND ED TD NC DIMS FIRST DATA EXPECTED CONDITIONS...

KIND is B (binary) or D (decimal); ED and TD the element and target descriptors in hex; NC the
not-connected flag; DIMS the dimensions as lower:extent:multiplier joined by commas; FIRST the
byte offset of the first element in DATA, the parent's bytes in hex; EXPECTED the target's bytes
in hex ("-" when SIZE leaves them to the assignment). CONDITIONS are FO (FIXEDOVERFLOW) and SZ
(SIZE), in the order they are raised.

The binary product is the complex FIXED BINARY multiply's: each part of acc x element exact, a
part outside 32 bits raises FIXEDOVERFLOW (real part first) and becomes -2^31. The decimal
product forms the imaginary part, then the real part, exactly from the old accumulator and keeps
the low 31 digits of each, with FIXEDOVERFLOW when it has more; the target assignment raises
SIZE for a part with more digits than the target (real part first). Both stop at the first
product whose parts are both zero.
"""
import random
import sys
from fractions import Fraction

rng = random.Random(int(sys.argv[1]))
COUNT = int(sys.argv[2])
E31 = 10 ** 31


def bsize(p, u):
    if p <= (8 if u else 7):
        return 1
    if p <= (16 if u else 15):
        return 2
    return 4


def bbytes(v, size, host):
    b = (v & ((1 << (8 * size)) - 1)).to_bytes(size, "little")
    return b[::-1] if host else b


def packed(v, p):
    n = p // 2 + 1
    digits = str(abs(v)).rjust(2 * n - 1, "0")
    assert len(digits) == 2 * n - 1
    nibbles = [int(d) for d in digits] + [0xD if v < 0 else 0xC]
    return bytes(nibbles[i] << 4 | nibbles[i + 1] for i in range(0, len(nibbles), 2))


def section(element_bytes):
    """A parent array and a section of it: (dims, first offset, parent size, connected)."""
    if rng.random() < 0.3:
        n = rng.randint(1, 12)
        return [(rng.randint(-3, 3), n, element_bytes)], 0, n * element_bytes, True
    nd = rng.randint(1, 3)
    parent = [rng.randint(1, 5) for _ in range(nd)]
    mults = [0] * nd
    m = element_bytes
    for i in range(nd - 1, -1, -1):
        mults[i] = m
        m *= parent[i]
    dims, first = [], 0
    for i in range(nd):
        step = rng.randint(1, 3)
        extent = rng.randint(1, (parent[i] - 1) // step + 1)
        backwards = rng.random() < 0.25
        span = parent[i] - (extent - 1) * step
        start = parent[i] - 1 - rng.randrange(span) if backwards else rng.randrange(span)
        first += start * mults[i]
        dims.append((-rng.randint(0, 4), extent, (-step if backwards else step) * mults[i]))
    return dims, first, m, False


def offsets(dims):
    out = [0]
    for _, extent, mult in dims:
        out = [o + k * mult for o in out for k in range(extent)]
    return out


def binary_case():
    u = rng.random() < 0.4
    size = rng.choice([1, 2, 4])
    p = rng.randint(*{1: (1, 8 if u else 7), 2: (9 if u else 8, 16 if u else 15), 4: (17 if u else 16, 32 if u else 31)}[size])
    assert bsize(p, u) == size
    host = rng.random() < 0.5
    lo, hi = (0, (1 << 8 * size) - 1) if u else (-(1 << 8 * size - 1), (1 << 8 * size - 1) - 1)
    small = 9 if size > 1 else 5

    def value():
        r = rng.random()
        if r < 0.05:
            return 0
        if r < 0.75:
            return max(lo, min(hi, rng.randint(-small, small)))
        return rng.randint(lo, hi)

    dims, first, total, connected = section(2 * size)
    data = bytearray(rng.getrandbits(8) for _ in range(total))
    acc, conds = (1, 0), []
    done = False
    for off in offsets(dims):
        a, b = value(), value()
        data[first + off:first + off + 2 * size] = bbytes(a, size, host) + bbytes(b, size, host)
        if done:
            continue
        parts = []
        for v in (acc[0] * a - acc[1] * b, acc[0] * b + acc[1] * a):
            if not -(1 << 31) <= v < (1 << 31):
                conds.append("FO")
                v = -(1 << 31)
            parts.append(v)
        acc = tuple(parts)
        done = acc == (0, 0)
    ed = bytes([0, 0x01 | (0x10 if u else 0) | (0x20 if host else 0), p, 128])
    td = bytes([0, 0x03, 31, 128])
    expected = bbytes(acc[0], 4, False) + bbytes(acc[1], 4, False)
    return "B", ed, td, connected, dims, first, data, expected.hex(), conds


def keep31(v, conds):
    if abs(v) >= E31:
        conds.append("FO")
        v = (abs(v) % E31) * (1 if v >= 0 else -1)
    return v


def decimal_case():
    p = rng.randint(1, 31)
    tp = rng.randint(1, 31)
    part = p // 2 + 1

    def value():
        r = rng.random()
        if r < 0.05:
            return 0
        digits = rng.randint(1, p) if r > 0.7 else rng.randint(1, min(p, 2))
        v = rng.randint(0, 10 ** digits - 1)
        return -v if rng.random() < 0.4 else v

    dims, first, total, connected = section(2 * part)
    # The bytes between elements are valid packed zeros' neighbours: any byte, never read.
    data = bytearray(rng.getrandbits(8) for _ in range(total))
    re, im, conds = 1, 0, []
    done = False
    for off in offsets(dims):
        a, b = value(), value()
        data[first + off:first + off + 2 * part] = packed(a, p) + packed(b, p)
        if done:
            continue
        new_im = keep31(b * re + a * im, conds)
        new_re = keep31(a * re - b * im, conds)
        re, im = new_re, new_im
        done = re == 0 and im == 0
    size = False
    for v in (re, im):
        if abs(v) >= 10 ** tp:
            conds.append("SZ")
            size = True
    ed = bytes([1, 0x01, p, 128])
    td = bytes([1, 0x01, tp, 128])
    expected = "-" if size else (packed(re, tp) + packed(im, tp)).hex()
    return "D", ed, td, connected, dims, first, data, expected, conds


for i in range(COUNT):
    kind, ed, td, connected, dims, first, data, expected, conds = binary_case() if i % 2 == 0 else decimal_case()
    print(kind, ed.hex(), td.hex(), 0 if connected else 1,
          ",".join("%d:%d:%d" % d for d in dims), first, data.hex(), expected, *conds)
