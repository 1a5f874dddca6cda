"""Values in the x87 formats for the table generators: a value rounded to single or double, and
rounded to nearest-even in the extended format, as its significand and sign-and-exponent word or
back as a value. Every function takes and gives mpmath numbers."""
import struct
import sys

import mpmath as mp


def to_single(v):
    return mp.mpf(struct.unpack("<f", struct.pack("<f", float(v)))[0])


def to_double(v):
    return mp.mpf(float(v))


def extended(v):
    """v rounded to nearest-even in the x87 extended format: (significand, sign and exponent)."""
    if v == 0:
        return 0, 0
    sign = 0x8000 if v < 0 else 0
    m, e = mp.frexp(abs(v))
    scaled = m * mp.mpf(2) ** 64
    n = int(mp.floor(scaled))
    rest = scaled - n
    if rest > 0.5 or (rest == 0.5 and n % 2):
        n += 1
    if n == 2 ** 64:
        n //= 2
        e += 1
    return n, sign | (e - 1 + 16383)


def as_extended(v):
    n, se = extended(v)
    if n == 0:
        return mp.mpf(0)
    return (-1 if se & 0x8000 else 1) * mp.ldexp(mp.mpf(n), (se & 0x7FFF) - 16383 - 63)


def double_line(v, note=None):
    """An assembler line of the double v (rounded to nearest) as two words, low first, with a
    comment: note, or v's digits."""
    bits = struct.unpack("<Q", struct.pack("<d", float(v)))[0]
    return f"\t.long 0x{bits & 0xFFFFFFFF:08X}, 0x{bits >> 32:08X}    // {note or mp.nstr(v, 17)}\n"


def single_bits(v):
    """The image of v rounded to a single."""
    return struct.unpack("<I", struct.pack("<f", float(v)))[0]


def double_bits(v):
    """The image of v rounded to a double."""
    return struct.unpack("<Q", struct.pack("<d", float(v)))[0]


def single_value(bits):
    """The single whose image is bits."""
    return mp.mpf(struct.unpack("<f", struct.pack("<I", bits))[0])


def row_reciprocals(offset, rows, step, bound):
    """The reciprocals of a table's rows over single images: row i serves the images from
    offset + i·step, and its inv_i is the reciprocal of the interval's middle value rounded to a
    single (1 in the row of 1), so that |z·inv_i - 1| <= bound for every z of the row."""
    invs = []
    for i in range(rows):
        lo = single_value(offset + i * step)
        hi = single_value(offset + (i + 1) * step)
        inv = mp.mpf(1) if lo <= 1 < hi else to_single(2 / (lo + hi))
        assert max(abs(lo * inv - 1), abs(hi * inv - 1)) <= bound, i
        invs.append(inv)
    return invs


def generated_main(text, tool, usage):
    """A generator's command line: text on standard output, or with --check FILE a failure
    unless FILE holds text."""
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        if open(sys.argv[2], encoding="utf-8").read() != text:
            sys.exit(f"{sys.argv[2]} differs from what {tool} writes")
    elif len(sys.argv) == 1:
        sys.stdout.write(text)
    else:
        sys.exit(usage)
