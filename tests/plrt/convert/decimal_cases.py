#!/usr/bin/env python3
"""Random cases of the decimal engine's add, subtract, multiply, divide (with remainder and
modulus) and compare, with their expected results computed by Python's decimal module in an
exact context. Run by decimal_differential_test.cpp, which executes each case as a decimal
program and compares every stored byte.

The model below is the engine's own rule set, written from its description, on (negative,
magnitude) pairs; the magnitudes are computed by decimal with Inexact and Rounded trapped, so
nothing is rounded that the rules do not round. Where the engine's signs of zero differ from
decimal's (a product or quotient of zero is +0; x - x is +0), the model follows the engine.

Line format (space separated):
  form op round p1 s1 p2 s2 p3 s3 left right target loss value [remainder modulus]
form 2: operand 1 (p1, s1) is the left operand and the target, operand 2 the right one;
form 3: operand 1 is the target, operand 2 (p2, s2) the right and operand 3 (p3, s3) the left
operand. left/right/target are packed bytes in hex; value is the end value of the program
(end code 0x21 for stores, 0x00 for compares); remainder and modulus are stored as packed 63.
"""
import argparse
import random
from decimal import Context, Decimal, Inexact, Rounded, ROUND_DOWN

EXACT = Context(prec=1000, traps=[Inexact, Rounded])
ZERO = Decimal(0)
OPS = {"add": 0x81, "sub": 0x82, "mul": 0x83, "div": 0x84, "cmp": 0x85}


def ndigits(m):
    return len(str(m)) if m else 0


def work_len(m):
    """Bytes of the work value of magnitude m (no leading zero bytes)."""
    return ndigits(m) // 2 + 1


def shift(neg, mag, length, n):
    """DECIMAL_SHIFT keeping the sign, on a value of `length` bytes."""
    if n > 0:
        return neg, EXACT.scaleb(mag, n)
    if n < 0:
        if -n >= 2 * length - 1:
            return False, ZERO
        return neg, EXACT.scaleb(mag, n).to_integral_value(rounding=ROUND_DOWN, context=EXACT)
    return neg, mag


def load(neg, mag, p, s):
    # The p/2 + 1 stored bytes are scaled before their leading zero bytes go.
    return shift(neg, mag, p // 2 + 1, s) if s else (neg, mag)


def store(neg, mag, p, s, rnd):
    """Returns (negative, magnitude, loss) as the store leaves the value."""
    m = int(mag)
    length = work_len(m)
    positions = 2 * length - 1
    special = False
    due = rnd and 1 <= s <= positions and (m // 10 ** (s - 1)) % 10 >= 5
    if due and s < positions:
        neg, mag = shift(neg, mag, length, -s)
        mag = EXACT.add(mag, 1)
    elif due:
        mag, special = Decimal(1), True
    elif s > positions:
        neg, mag, special = False, ZERO, True
    else:
        neg, mag = shift(neg, mag, length, -s)
    m = int(mag)
    n = 1 if special else ndigits(m)
    if p < 2 * work_len(m) - 1:
        m %= 10 ** p
        if neg and m == 0:
            neg = False
    return neg, Decimal(m), n > p


def add(x, y):
    (nx, mx), (ny, my) = x, y
    if nx == ny:
        return nx, EXACT.add(mx, my)
    if mx == my:
        return False, ZERO
    return (nx, EXACT.subtract(mx, my)) if mx > my else (ny, EXACT.subtract(my, mx))


def sub(x, y):
    return add(x, (not y[0], y[1]))


def mul(x, y):
    if x[1] == 0 or y[1] == 0:
        return False, ZERO
    return x[0] != y[0], EXACT.multiply(x[1], y[1])


def div(x, y):
    """Quotient, remainder and modulus; y is not zero."""
    (nx, mx), (ny, my) = x, y
    q = EXACT.divide_int(mx, my)
    r = EXACT.remainder(mx, my)
    quotient = (nx != ny and q != 0, q)
    remainder = (nx and r != 0, r)
    modulus = (False, EXACT.subtract(my, r)) if remainder[0] else remainder
    return quotient, remainder, modulus


def sign(neg, mag):
    return 0 if mag == 0 else (-1 if neg else 1)


def packed_hex(neg, mag, p, sign_nibble=None):
    nbytes = p // 2 + 1
    digits = str(int(mag)).rjust(2 * nbytes - 1, "0")
    assert len(digits) == 2 * nbytes - 1, (mag, p)
    nib = sign_nibble if sign_nibble is not None else (0xD if neg else 0xC)
    return digits + "%X" % nib


SMALL = False   # --small: the short operands of everyday programs (at most 18 digits)


def random_operand(rng):
    p = rng.randint(1, 18 if SMALL else 63)
    r = rng.random()
    nd = p if r < 0.4 else (0 if r < 0.45 else rng.randint(1, p))
    mag = int("".join(rng.choice("0123456789") for _ in range(nd)) or "0")
    nib = rng.choice([0xA, 0xB, 0xC, 0xD, 0xE, 0xF])
    return p, Decimal(mag), nib


def random_shift(rng):
    r = rng.random()
    if SMALL:
        return 0 if r < 0.5 else rng.randint(-3, 4)
    if r < 0.5:
        return 0
    if r < 0.85:
        return rng.randint(-6, 6)
    return rng.randint(-64, 63)


def make_case(rng):
    op = rng.choice(["add", "sub", "mul", "div", "cmp"])
    form = 2 if op == "cmp" else rng.choice([2, 3])
    rnd = op != "cmp" and rng.random() < 0.5
    pl, ml, nl = random_operand(rng)
    pr, mr, nr = random_operand(rng)
    sl, sr = random_shift(rng), random_shift(rng)
    left = load(nl in (0xB, 0xD), ml, pl, sl)
    right = load(nr in (0xB, 0xD), mr, pr, sr)
    if op == "div" and right[1] == 0:
        return None
    if form == 2:
        p1, s1, p2, s2, p3, s3 = pl, sl, pr, sr, 0, 0
    else:
        p1, s1 = rng.randint(1, 18 if SMALL else 63), random_shift(rng)
        p2, s2, p3, s3 = pr, sr, pl, sl
    fields = [form, OPS[op], int(rnd), p1, s1, p2, s2, p3, s3,
              packed_hex(False, ml, pl, nl), packed_hex(False, mr, pr, nr)]
    if op == "cmp":
        return fields + ["-", 0, sign(*sub(right, left))]
    extra = []
    if op == "add":
        result = add(left, right)
    elif op == "sub":
        result = sub(left, right)
    elif op == "mul":
        result = mul(left, right)
    else:
        result, remainder, modulus = div(left, right)
        for v in (remainder, modulus):
            neg, mag, _ = store(v[0], v[1], 63, 0, False)
            extra.append(packed_hex(neg, mag, 63))
    neg, mag, loss = store(result[0], result[1], p1, s1, rnd)
    value = 2 if loss else sign(neg, mag)
    return fields + [packed_hex(neg, mag, p1), int(loss), value] + extra


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=3000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", required=True)
    ap.add_argument("--small", action="store_true")
    args = ap.parse_args()
    global SMALL
    SMALL = args.small
    rng = random.Random(args.seed)
    with open(args.out, "w") as f:
        written = 0
        while written < args.count:
            case = make_case(rng)
            if case is None:
                continue
            f.write(" ".join(str(x) for x in case) + "\n")
            written += 1


if __name__ == "__main__":
    main()
