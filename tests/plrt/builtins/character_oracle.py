"""Python's answers to the character-string built-ins, for the random differential test.

Reads lines of tab-separated fields (the operation, then its operands as hexadecimal bytes or
decimal numbers) from the file named first and writes one answer a line to the file named second.
"""
import sys


def verify_scan(x, chars, start, forward, stop_in_set):
    stops = (lambda c: c in chars) if stop_in_set else (lambda c: c not in chars)
    positions = range(start, len(x) + 1) if forward else range(start, 0, -1)
    for p in positions:
        if stops(x[p - 1]):
            return p
    return 0


def translate(x, to, frm):
    table = bytearray(range(256))
    for i in range(len(frm) - 1, -1, -1):
        table[frm[i]] = to[i] if i < len(to) else 0x20
    return x.translate(bytes(table))


def assign(s, n, fill, kind):
    if len(s) >= n:
        e = len(s) - n
        drop = {2: e, 254: 0, 1: (e + 1) // 2}.get(kind, e // 2)
        return s[drop:drop + n]
    p = n - len(s)
    left = n if not s else {254: 0, 2: p, 1: (p + 1) // 2}.get(kind, p // 2)
    return bytes([fill]) * left + s + bytes([fill]) * (n - left - len(s))


def compare(x, y, blank):
    n = max(len(x), len(y))
    a, b = x.ljust(n, bytes([blank])), y.ljust(n, bytes([blank]))
    return (a > b) - (a < b)


def answer(f):
    op = f[0]
    b = lambda i: bytes.fromhex(f[i])
    if op == "index":
        x, y, start = b(1), b(2), int(f[3])
        return str(x.find(y, start - 1) + 1) if y else "0"
    if op == "tally":
        x, y = b(1), b(2)
        return str(sum(1 for i in range(len(x)) if y and x.startswith(y, i)))
    if op in ("verify", "search"):
        x, chars, start, forward = b(1), set(b(2)), int(f[3]), int(f[4]) > 0
        if forward and start > len(x) or not forward and start == 0:
            return "0"
        return str(verify_scan(x, chars, start, forward, op == "search"))
    if op == "translate":
        return translate(b(1), b(2), b(3)).hex().upper()
    if op == "hex":
        return b(1).hex().upper()
    if op == "compare":
        return str(compare(b(1), b(2), int(f[3])))
    if op == "assign":
        return assign(b(1), int(f[2]), int(f[3]), int(f[4])).hex().upper()
    if op == "reverse":
        return b(1)[::-1].hex().upper()
    raise ValueError(op)


with open(sys.argv[1]) as inp, open(sys.argv[2], "w") as out:
    for line in inp:
        out.write(answer(line.rstrip("\n").split("\t")) + "\n")
