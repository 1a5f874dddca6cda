#!/usr/bin/env python3
"""Random cases of the exact FLOAT conversions, with their expected results computed exactly in
Python integers. For each FLOAT form (short, long, extended: 24-, 53- and 64-bit significands)
COUNT values over the whole range (every exponent, subnormals, both ends of the range, powers of
two and of ten, and ties) give one line each of:

  out FORM BITS S TEXT    the value (IEEE image, little-endian hex) written by an E(S+8,S-1,S)
                          item: TEXT with blanks as '_' (S = 0 asks for the list form of the
                          form's precision: 7, 16 or 20 digits)
  fix FORM BITS D TEXT    the value written by an F(40,D) item (values below 10^25 only)
  in FORM TEXT BITS       CHARACTER TEXT read into the form: the nearest value, ties to even,
                          subnormal when below the normal range (underflow masked), infinity
                          above it for short and long; +0 below the normal extended range and
                          BITS "overflow" above the extended range (by the range check of the
                          text's first 18 digits), where the conversion raises OVERFLOW

Texts are the value's digits at random lengths, random digit strings of 1 to 25 digits, and
halfway points between neighbours of the form, exact or changed in their last digit.
"""
import argparse
import multiprocessing
import random
import sys

FORMS = {  # name: (significand bits, exponent of the least subnormal, largest binade, field bits)
    "short": (24, -149, 127, 8),
    "long": (53, -1074, 1023, 11),
    "extended": (64, -16445, 16383, 15),
}
LIST_DIGITS = {"short": 7, "long": 16, "extended": 20}
LOG10_2 = 0.30102999566398120


def decode(form, bits):
    """(negative, m, e) with value m * 2^e, from the image integer."""
    p, lsb, emax, fb = FORMS[form]
    if form == "extended":
        m = bits & ((1 << 64) - 1)
        field = (bits >> 64) & 0x7FFF
        neg = bool(bits >> 79)
        e = (field if field else 1) - 16383 - 63
        return neg, m, e
    frac_bits = p - 1
    m = bits & ((1 << frac_bits) - 1)
    field = (bits >> frac_bits) & ((1 << fb) - 1)
    neg = bool(bits >> (frac_bits + fb))
    if field:
        m |= 1 << frac_bits
    e = (field if field else 1) + lsb - 1
    return neg, m, e


def encode(form, neg, m, r):
    """Image of m * 2^r (m < 2^p; normal when m has p bits)."""
    p, lsb, emax, fb = FORMS[form]
    normal = m >> (p - 1)
    field = (r - lsb + 1) if normal else 0
    if form == "extended":
        return m | field << 64 | (1 << 79 if neg else 0)
    return (m & ((1 << (p - 1)) - 1)) | field << (p - 1) | ((1 << (p - 1 + fb)) if neg else 0)


def infinity(form, neg):
    p, lsb, emax, fb = FORMS[form]
    return ((1 << fb) - 1) << (p - 1) | ((1 << (p - 1 + fb)) if neg else 0)


def image_hex(form, bits):
    size = {"short": 4, "long": 8, "extended": 10}[form]
    return bits.to_bytes(size, "little").hex()


POW10 = {}


def pow10(n):
    v = POW10.get(n)
    if v is None:
        v = POW10[n] = 10 ** n
    return v


def compare_pow10(m, e, k):
    """Sign of m * 2^e - 10^k."""
    lhs = m << e if e >= 0 else m
    rhs = 1 << -e if e < 0 else 1
    if k >= 0:
        rhs *= pow10(k)
    else:
        lhs *= pow10(-k)
    return (lhs > rhs) - (lhs < rhs)


def digits_of(m, e, n, point_relative=False):
    """Round m * 2^e (> 0) to n significant digits (or n digits after the point), half up on the
    magnitude, as F and E output rounds:
    (digit string, k) with the value about 0.d1d2... * 10^k; ('', k) when it rounds to zero."""
    b = m.bit_length() + e
    k = int((b - 1) * LOG10_2 // 1) + 1
    while compare_pow10(m, e, k) >= 0:
        k += 1
    while compare_pow10(m, e, k - 1) < 0:
        k -= 1
    nd = n + k if point_relative else n
    nd = min(nd, 31)
    if nd < 0:
        return "", k
    p = nd - k
    num, den = m, 1
    if p >= 0:
        num *= pow10(p)
    else:
        den *= pow10(-p)
    if e >= 0:
        num <<= e
    else:
        den <<= -e
    q, rem = divmod(num, den)
    if 2 * rem >= den:
        q += 1
    if q == 10 ** nd:
        k += 1
        if point_relative and nd < 31:
            nd += 1
        else:
            q //= 10
    if q == 0:
        return "", k
    return str(q).rjust(nd, "0"), k


def e_text(neg, m, e, s):
    """The text of E(s+8, s-1, s)."""
    w = s + 8
    if m == 0:
        body = "0" + ("." + "0" * (s - 1) if s > 1 else "") + "E+0000"
        return body.rjust(w, "_")
    d, k = digits_of(m, e, s if s <= 30 else 31)
    d = d.ljust(s, "0")[:s] if s <= 31 else d + "0" * (s - len(d))
    x = k - 1
    body = d[0] + ("." + d[1:s] if s > 1 else "")
    body = ("-" if neg else "") + body + "E" + ("-" if x < 0 else "+") + "%04d" % abs(x)
    return body.rjust(w, "_")


def f_text(neg, m, e, dd):
    """The text of F(40, dd)."""
    w = 40
    if m == 0:
        return ("0" + ("." + "0" * dd if dd else "")).rjust(w, "_")
    d, k = digits_of(m, e, dd, point_relative=True)
    if d == "":
        value, places = 0, dd
    else:
        value = int(d) * 10 ** max(0, k - len(d) + dd) if k - len(d) + dd >= 0 else int(d) // 10 ** (len(d) - k - dd)
        places = dd
    s = str(value).rjust(places + 1, "0")
    body = s[:-places] + "." + s[-places:] if places else s
    return (("-" if neg else "") + body).rjust(w, "_")


def nearest(form, neg, num, den):
    """Image of num/den (> 0) rounded to nearest even in the form, with the sign."""
    p, lsb, emax, fb = FORMS[form]
    be = num.bit_length() - den.bit_length()
    if (num << -be if be < 0 else num) < (den << be if be > 0 else den):
        be -= 1
    r = max(be - p + 1, lsb)
    a, b = (num << -r, den) if r < 0 else (num, den << r)
    m, rem = divmod(a, b)
    if 2 * rem > b or (2 * rem == b and m & 1):
        m += 1
    if m >> p:
        m >>= 1
        r += 1
    if m and r + m.bit_length() - 1 > emax:
        return infinity(form, neg)
    return encode(form, neg, m, r)


def text_value(text):
    """(negative, digits, q) of a decimal text d.ddddE+x: value digits * 10^q."""
    neg = text.startswith("-")
    t = text.lstrip("+-")
    mant, _, ex = t.partition("E")
    ip, _, fp = mant.partition(".")
    digits = int(ip + fp) if ip + fp else 0
    return neg, digits, int(ex or 0) - len(fp)


def extended_range(digits, q):
    """The range check of the first 18 significant digits against the extended format: 0 in
    range, 1 below it (the result is +0), 2 above it (OVERFLOW)."""
    s = str(digits)
    d18 = int(s[:18])
    e = q + max(0, len(s) - 18)
    if e >= 0:
        k = e - 4915
        return 0 if k < 0 else 2 if k > 17 else (2 if d18 > 118973149535723176 // 10 ** k else 0)
    k = e + 4949
    return 1 if k < 0 else 0 if k > 17 else (1 if d18 < 336210314311209351 // 10 ** k else 0)


def random_value(r, form):
    p, lsb, emax, fb = FORMS[form]
    kind = r.random()
    if kind < 0.6:  # every bit pattern alike: every exponent
        while True:
            bits = r.getrandbits({"short": 32, "long": 64, "extended": 80}[form])
            if form == "extended" and ((bits >> 64) & 0x7FFF) != 0:
                bits |= 1 << 63  # the integer bit of a normal extended value
            if form == "extended" and ((bits >> 64) & 0x7FFF) == 0:
                bits &= ~(1 << 63)
            neg, m, e = decode(form, bits)
            if ((bits >> (p - 1 if form != "extended" else 64)) & ((1 << fb) - 1)) != (1 << fb) - 1 and m:
                return bits
    neg = r.random() < 0.5
    if kind < 0.7:  # subnormal
        m = r.getrandbits(p - 1) or 1
        return encode(form, neg, m, lsb)
    if kind < 0.75:  # the ends of the range
        m = [1, (1 << p) - 1, 1 << (p - 1), r.getrandbits(3) + 1][r.randrange(4)]
        rr = lsb if m < 1 << (p - 1) else r.choice([lsb, emax - p + 1])
        return encode(form, neg, m, rr)
    if kind < 0.85:  # near a power of ten
        k = r.randint(int(lsb * LOG10_2) + 2, int(emax * LOG10_2) - 1)
        num, den = (10 ** k, 1) if k >= 0 else (1, 10 ** -k)
        bits = nearest(form, neg, num, den)
        return bits + r.randint(-2, 2) if (bits & ((1 << (p - 1)) - 1)) > 4 else bits
    # a short integer or dyadic fraction: output ties at few digits
    v = r.randint(1, 10 ** r.randint(1, 7))
    sh = r.randint(0, 12)
    return nearest(form, neg, v, 1 << sh)


def text_cases(r, form, bits):
    p, lsb, emax, fb = FORMS[form]
    neg, m, e = decode(form, bits)
    sign = "-" if neg else ""
    kind = r.random()
    if kind < 0.4:  # the value's own digits
        d, k = digits_of(m, e, r.randint(1, 25))
        return sign + d[0] + "." + d[1:] + "E" + str(k - 1)
    if kind < 0.7:  # digits of any magnitude
        n = r.randint(1, 25)
        d = str(r.randint(1, 9)) + "".join(r.choice("0123456789") for _ in range(n - 1))
        x = r.randint(int(lsb * LOG10_2) - 2, int(emax * LOG10_2))
        return sign + d[0] + "." + d[1:] + "E" + str(x)
    # the halfway point above the value, whole when short enough, else cut; a last digit changed
    mid_num, shift = 2 * m + 1, e - 1
    if shift >= 0:
        if mid_num.bit_length() + shift > 2300:
            return text_cases(r, form, encode(form, neg, 1 << (p - 1), r.randint(max(lsb, -600), min(emax - p + 1, 600))))
        digits = str(mid_num << shift)
        text = digits
        point = len(digits)
    else:
        if -shift > 700:
            return text_cases(r, form, encode(form, neg, 1 << (p - 1), r.randint(max(lsb, -600), min(emax - p + 1, 600))))
        digits = str(mid_num * 5 ** -shift)
        point = len(digits) + shift
        text = digits
    change = r.random()
    if change < 0.3 and len(text) > 1:
        last = int(text[-1])
        text = text[:-1] + str((last + r.choice([1, 9])) % 10)
    elif change < 0.5:
        text = text + "0" * r.randint(0, 3) + str(r.randint(1, 9))
    x = point - 1
    text = text.rstrip("0") or "0"
    return sign + text[0] + "." + text[1:] + "E" + str(x)


def form_cases(job):
    form, count, seed = job
    r = random.Random("%d %s" % (seed, form))
    out = []
    if True:
        for i in range(count):
            bits = random_value(r, form)
            neg, m, e = decode(form, bits)
            s = r.choice([0, 0, r.randint(1, 17)])
            digits = LIST_DIGITS[form] if s == 0 else s
            text = e_text(neg, m, e, digits)
            out.append("out %s %s %d %s" % (form, image_hex(form, bits), s, text))
            if m and m.bit_length() + e < 83 and i % 4 == 0:
                dd = r.randint(0, 12)
                out.append("fix %s %s %d %s" % (form, image_hex(form, bits), dd, f_text(neg, m, e, dd)))
            t = text_cases(r, form, bits)
            tn, digits, q = text_value(t)
            if digits == 0:
                continue
            rc = extended_range(digits, q)
            if rc == 1:
                want = image_hex(form, 0)
            elif rc == 2:
                want = "overflow"
            else:
                num, den = (digits * pow10(q), 1) if q >= 0 else (digits, pow10(-q))
                want = image_hex(form, nearest(form, tn, num, den))
            out.append("in %s %s %s" % (form, t, want))
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=19)
    ap.add_argument("--forms", default="short,long,extended")
    a = ap.parse_args()
    jobs = []
    # Each form in slices of at most 20000 values, each slice from its own seed, in parallel.
    for form in a.forms.split(","):
        for start in range(0, a.count, 20000):
            jobs.append((form, min(20000, a.count - start), a.seed * 1000003 + start))
    with multiprocessing.Pool(min(len(jobs), 4)) as pool:
        for text in pool.imap(form_cases, jobs):
            sys.stdout.write(text)


if __name__ == "__main__":
    main()
