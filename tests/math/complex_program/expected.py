#!/usr/bin/env python3
"""The SYSPRINT text that the complex arithmetic program (program.S) must write, computed here
from its operands with Python's exact rationals and high-precision decimals only.

usage: expected.py               writes the text to standard output
       expected.py --check FILE  fails unless FILE holds exactly that text

The program computes with COMPLEX FLOAT BINARY(53) values Z and W (products and quotients
through the register-form entries), COMPLEX FLOAT DECIMAL(15) values (SIN, Z ** W, Z ** 3) and
COMPLEX FLOAT DECIMAL(6) values (the same five on short operands), and prints each result with
PUT LIST, some with PUT EDIT and C(E(w,d)) items.

Products and quotients are exact rationals rounded once to the variable's format. SIN and the
powers are found at 60 decimal digits and rounded to the format. The printed digits must not
depend on the last bits of a result: every printed part is checked to print alike for the
value moved by a relative 2^-54 (long products and quotients), 2^-50 (long SIN and powers) or
2^-20 (short parts); the script fails when a part does not, and the operands are chosen so that
none does.

The printed form is that of list-directed output of FLOAT values: n significant digits
(n = the decimal precision, or p * 256 // 849 + 1 for a binary precision p) in an E(n + 8,
n - 1) field, the digits first rounded to 18 significant digits and then half up to n; a complex
value is its real text followed by the imaginary text moved left against it (with '+' when it
has no '-'), an 'I', and the blanks the move freed, 2w + 1 characters. Items go to the tab stops
25, 49, 73, 97 and 121 of a 120-character line, each followed by one blank; lines end with CR LF.
"""
import sys
from decimal import Decimal, localcontext
from fractions import Fraction

PREC = 60   # decimal digits of the transcendental oracles


# ---- binary formats ------------------------------------------------------------------------

LONG, SHORT = 53, 24


def rounded(x, p):
    """x rounded to nearest (ties to even) with a p-bit significand; no result leaves the normal
    range here."""
    x = Fraction(x)
    if x == 0:
        return Fraction(0)
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    scale = Fraction(2) ** (p - 1 - e)
    m = x * scale
    q, r = divmod(m.numerator, m.denominator)
    if 2 * r > m.denominator or (2 * r == m.denominator and q % 2):
        q += 1
    return sign * Fraction(q) / scale


# ---- high-precision real functions in decimal ----------------------------------------------

def dec(x):
    x = Fraction(x)
    return Decimal(x.numerator) / Decimal(x.denominator)


def sin_cos(x):
    """(sin x, cos x) by their series, for moderate |x|."""
    with localcontext() as c:
        c.prec = PREC + 20
        x2 = x * x
        s, t, n = x, x, 1
        while True:
            t = -t * x2 / ((2 * n) * (2 * n + 1))
            if abs(t) < Decimal(10) ** -(PREC + 15):
                break
            s += t
            n += 1
        co, t, n = Decimal(1), Decimal(1), 1
        while True:
            t = -t * x2 / ((2 * n - 1) * (2 * n))
            if abs(t) < Decimal(10) ** -(PREC + 15):
                break
            co += t
            n += 1
        return +s, +co


def atan_small(t):
    """atan t for |t| <= 1: three argument halvings, then the series."""
    with localcontext() as c:
        c.prec = PREC + 20
        for _ in range(3):
            t = t / (1 + (1 + t * t).sqrt())
        s, term, t2, n = t, t, t * t, 1
        while True:
            term = -term * t2
            add = term / (2 * n + 1)
            if abs(add) < Decimal(10) ** -(PREC + 15):
                break
            s += add
            n += 1
        return 8 * s


def pi():
    with localcontext() as c:
        c.prec = PREC + 20
        return 16 * atan_small(Decimal(1) / 5) - 4 * atan_small(Decimal(1) / 239)


def atan2(y, x):
    with localcontext() as c:
        c.prec = PREC + 20
        if x == 0:
            return pi() / 2 if y > 0 else -pi() / 2
        if abs(y) <= abs(x):
            a = atan_small(y / x)
        else:
            a = (pi() / 2 if y / x > 0 else -pi() / 2) - atan_small(x / y)
        if x < 0:
            a += pi() if y >= 0 else -pi()
        return a


# ---- complex results -----------------------------------------------------------------------

def multiply(z, w):
    (a, b), (c, d) = z, w
    return a * c - b * d, a * d + b * c


def divide(z, w):
    (a, b), (c, d) = z, w
    den = c * c + d * d
    return (a * c + b * d) / den, (b * c - a * d) / den


def complex_sin(z):
    a, b = dec(z[0]), dec(z[1])
    with localcontext() as c:
        c.prec = PREC + 20
        s, co = sin_cos(a)
        eb, emb = b.exp(), (-b).exp()
        return Fraction(s * (eb + emb) / 2), Fraction(co * (eb - emb) / 2)


def complex_power(z, w):
    """z ** w = exp(w log z), the principal logarithm."""
    x, y, u, v = (dec(t) for t in (*z, *w))
    with localcontext() as c:
        c.prec = PREC + 20
        ln_modulus = (x * x + y * y).ln() / 2
        arg = atan2(y, x)
        p = u * ln_modulus - v * arg
        q = u * arg + v * ln_modulus
        s, co = sin_cos(q)
        m = p.exp()
        return Fraction(m * co), Fraction(m * s)


def cube(z):
    return multiply(multiply(z, z), z)


# ---- printed forms -------------------------------------------------------------------------

def significant(x, n, half_even):
    """(digits, exponent) of |x| rounded to n significant digits: |x| ~ 0.d1 d2 ... x 10^exponent."""
    x = abs(Fraction(x))
    k = 0
    while x >= 1:
        x /= 10
        k += 1
    while x < Fraction(1, 10):
        x *= 10
        k -= 1
    m = x * 10 ** n
    q, r = divmod(m.numerator, m.denominator)
    if 2 * r > m.denominator or (2 * r == m.denominator and (q % 2 or not half_even)):
        q += 1
    if q == 10 ** n:
        q //= 10
        k += 1
    return q, k


def e_text(x, w, d):
    """The E(w, d) field (s = d + 1 significant digits) of the value x."""
    s = d + 1
    if x == 0:
        return ("0." + "0" * d + "E+0000").rjust(w)
    # The digit text holds 18 significant digits, rounded to nearest; the field rounds those
    # half up. Direct rounding must agree, or the operand sits on a double-rounding boundary.
    q18, k18 = significant(x, 18, True)
    if 2 * (q18 % 10 ** (18 - s)) >= 10 ** (18 - s):
        q, k = q18 // 10 ** (18 - s) + 1, k18
        if q == 10 ** s:
            q, k = q // 10, k + 1
    else:
        q, k = q18 // 10 ** (18 - s), k18
    assert (q, k) == significant(x, s, True), f"{float(x)!r}: 18-digit text rounds differently"
    digits = str(q)
    exponent = k - 1
    text = ("-" if x < 0 else "") + digits[0] + "." + digits[1:] + "E" + ("-" if exponent < 0 else "+") + \
        f"{abs(exponent):04d}"
    assert len(text) <= w, f"E({w},{d}) too narrow for {text}"
    return text.rjust(w)


def list_digits(precision, decimal):
    return precision if decimal else precision * 256 // 849 + 1


def list_complex(z, n):
    w = n + 8
    re, im = e_text(z[0], w, n - 1), e_text(z[1], w, n - 1)
    k = len(im) - len(im.lstrip(" "))
    if k > 0 and im[k] != "-":
        im = im[:k - 1] + "+" + im[k:]
        k -= 1
    return re + im[k:] + "I" + " " * k


def check_stable(name, z, p, n, delta):
    for x in z:
        r = rounded(x, p)
        for s in (-1, 1):
            moved = rounded(x * (1 + s * delta), p)
            if x and e_text(moved, n + 8, n - 1) != e_text(r, n + 8, n - 1):
                sys.exit(f"expected.py: {name}: the printed part {float(r)!r} depends on its last bits")


# ---- SYSPRINT ------------------------------------------------------------------------------

class Print:
    """A PRINT file's lines: LIST items at the tab stops, one blank after each, a line broken at
    LINESIZE; EDIT fields one after the other."""
    STOPS = (25, 49, 73, 97, 121)
    LINESIZE = 120

    def __init__(self):
        self.lines, self.line, self.fresh = [], "", True

    def _char(self, ch):
        if len(self.line) == self.LINESIZE:
            self._break()
        self.line += ch

    def _break(self):
        self.lines.append(self.line)
        self.line = ""

    def skip(self):
        if not (self.fresh and not self.line):
            self._break()
        self.fresh = False

    def list_item(self, text):
        self.fresh = False
        while self.line:
            if len(self.line) >= self.LINESIZE or len(self.line) >= self.STOPS[-1]:
                self._break()
                break
            stop = next(s for s in self.STOPS if s > len(self.line))
            fill = stop - len(self.line) - 1
            if len(self.line) + fill > self.LINESIZE:
                self._break()
            else:
                for _ in range(fill):
                    self._char(" ")
            break
        for ch in text:
            self._char(ch)
        self._char(" ")

    def edit_field(self, text):
        self.fresh = False
        for ch in text:
            self._char(ch)

    def text(self):
        return "".join(line + "\r\n" for line in self.lines + ([self.line] if self.line else []))


def f(x):
    return Fraction(x)


def main():
    # Operands, as program.S holds them (each exact in its format).
    z = (f("0.125"), f("-0.25"))                    # COMPLEX FLOAT BINARY(53)
    w = (f("-1.125"), f("-0.75"))
    zs = (f("2.625"), f("1.625"))                   # COMPLEX FLOAT DECIMAL(6)
    ws = (f("-0.125"), f("0.875"))

    long_results = [
        ("Z * W", multiply(z, w), Fraction(1, 2 ** 54), 16),
        ("Z / W", divide(z, w), Fraction(1, 2 ** 54), 16),
        ("SIN(Z)", complex_sin(z), Fraction(1, 2 ** 50), 15),
        ("Z ** W", complex_power(z, w), Fraction(1, 2 ** 50), 15),
        ("Z ** 3", cube(z), Fraction(1, 2 ** 50), 15),
    ]
    short_results = [
        ("ZS * WS", multiply(zs, ws)),
        ("ZS / WS", divide(zs, ws)),
        ("SIN(ZS)", complex_sin(zs)),
        ("ZS ** WS", complex_power(zs, ws)),
        ("ZS ** 3", cube(zs)),
    ]
    out = Print()
    out.list_item("Z")
    out.list_item(list_complex(z, 16))
    out.skip()
    out.list_item("W")
    out.list_item(list_complex(w, 16))
    stored = {}
    for name, r, delta, n in long_results:
        check_stable(name, r, LONG, n, delta)
        v = (rounded(r[0], LONG), rounded(r[1], LONG))
        stored[name] = v
        out.skip()
        out.list_item(name)
        out.list_item(list_complex(v, n))
    out.skip()
    out.list_item("ZS")
    out.list_item(list_complex(zs, 6))
    out.skip()
    out.list_item("WS")
    out.list_item(list_complex(ws, 6))
    for name, r in short_results:
        check_stable(name, r, SHORT, 6, Fraction(1, 2 ** 20))
        v = (rounded(r[0], SHORT), rounded(r[1], SHORT))
        stored[name] = v
        out.skip()
        out.list_item(name)
        out.list_item(list_complex(v, 6))
    # PUT SKIP EDIT(name, value) (A(24), C(E(22,13))) and (A(24), C(E(14,5))).
    deltas = {name: delta for name, _, delta, _ in long_results}
    for name, wd in (("Z / W", (22, 13)), ("Z ** W", (22, 13)), ("ZS / WS", (14, 5))):
        v = stored[name]
        for x in v:
            for s in (-1, 1):
                moved = x * (1 + s * deltas.get(name, Fraction(1, 2 ** 20)))
                if e_text(moved, *wd) != e_text(x, *wd):
                    sys.exit(f"expected.py: {name}: the edited part {float(x)!r} depends on its last bits")
        out.skip()
        out.edit_field(name.ljust(24))
        out.edit_field(e_text(v[0], *wd))
        out.edit_field(e_text(v[1], *wd))
    text = out.text()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2], "rb") as fh:
            if fh.read() != text.encode("ascii"):
                sys.exit(f"expected.py: {sys.argv[2]} is not the text this script computes")
        return
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
