"""The polynomial fits of the coefficient generators: coefficients rounded to their formats one
after the other, each time the rest fitted again to the function's relative error at 400
Chebyshev points of [0, z_max], and the assembler lines of the rounded values. Every function
takes and gives mpmath numbers; the caller sets the working precision."""
import struct

import mpmath as mp


def round_to(v, bits):
    if v == 0:
        return mp.mpf(0)
    m, e = mp.frexp(v)
    return mp.ldexp(mp.nint(m * mp.mpf(2) ** bits), e - bits)


def fit(f, fixed, free, z_max):
    """The polynomial in z, lowest degree first, with the coefficients `fixed` and `free` more
    fitted to f's relative error at 400 Chebyshev points of [0, z_max]."""
    n0 = len(fixed)
    rows, rhs = [], []
    for k in range(400):
        z = z_max / 2 + z_max / 2 * mp.cos(mp.pi * (k + mp.mpf(0.5)) / 400)
        w = 1 / abs(f(z))
        known = sum(c * z ** j for j, c in enumerate(fixed))
        rows.append([w * z ** (n0 + j) for j in range(free)])
        rhs.append(w * (f(z) - known))
    c = mp.qr_solve(mp.matrix(rows), mp.matrix(rhs))[0]
    return fixed + [c[j] for j in range(free)]


def coefficients(f, fixed, formats, z_max):
    """fixed: leading coefficients already rounded; formats: the bits of each free one."""
    fixed = list(fixed)
    for i, bits in enumerate(formats):
        poly = fit(f, fixed, len(formats) - i, z_max)
        fixed.append(round_to(poly[len(fixed)], bits))
    return fixed


def largest_error(f, poly, z_max, points=4000):
    worst = mp.mpf(0)
    for k in range(points + 1):
        z = z_max * mp.mpf(k) / points
        worst = max(worst, abs(mp.polyval(list(reversed(poly)), z) / f(z) - 1))
    return worst


def extended_line(label, v, note):
    sign = 0x8000 if v < 0 else 0
    m, e = mp.frexp(abs(v))
    n = int(mp.nint(m * mp.mpf(2) ** 64))
    return (f"\t.balign 16\n{label}:\t.long 0x{n & 0xFFFFFFFF:08X}, 0x{n >> 32:08X}    // {note}\n"
            f"\t.short 0x{sign | (e - 1 + 16383):04X}\n")


def double_line(label, v):
    bits = struct.unpack("<Q", struct.pack("<d", float(v)))[0]
    return f"{label}:\t.long 0x{bits & 0xFFFFFFFF:08X}, 0x{bits >> 32:08X}    // {mp.nstr(v, 17)}\n"


def single_line(label, v):
    bits = struct.unpack("<I", struct.pack("<f", float(v)))[0]
    return f"{label}:\t.long 0x{bits:08X}    // {mp.nstr(v, 9)}\n"
