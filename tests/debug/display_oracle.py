"""Checks the values LIST gave for random expressions over the fixture program's data.

Input lines: the expression, a tab, the listed text. The expression is evaluated exactly with
Python's decimal, the fixture's variables replaced by their values (A(i,j) = 10i + j,
TABLE(k) = 10k, COUNT = 7, B.C = 1.25, 'hh'XN the signed 32-bit value of its digits), and
compared with the listed text as a number. Prints one line per expression that differs, then
how many differ.
"""
import decimal
import re
import sys

decimal.getcontext().prec = 200
D = decimal.Decimal

TOKEN = re.compile(r"A\((\d),(\d)\)|TABLE\((\d)\)|COUNT|B\.C|'([0-9A-F]+)'XN|(\d+(?:\.\d+)?)|([-+*()])|\s+")


def natural(digits):
    v = int(digits, 16)
    return v - (1 << 32) if v >= 1 << 31 else v


def python_text(expression):
    out = []
    pos = 0
    while pos < len(expression):
        m = TOKEN.match(expression, pos)
        if not m:
            raise ValueError("unexpected text in %r at %d" % (expression, pos))
        pos = m.end()
        if m.group(1):
            out.append("D(%d)" % (10 * int(m.group(1)) + int(m.group(2))))
        elif m.group(3):
            out.append("D(%d)" % (10 * int(m.group(3))))
        elif m.group(0) == "COUNT":
            out.append("D(7)")
        elif m.group(0) == "B.C":
            out.append("D('1.25')")
        elif m.group(4):
            out.append("D(%d)" % natural(m.group(4)))
        elif m.group(5):
            out.append("D('%s')" % m.group(5))
        elif m.group(6):
            out.append(m.group(6))
    return "".join(out)


differ = 0
for line in open(sys.argv[1]):
    expression, listed = line.rstrip("\n").split("\t")
    expected = eval(python_text(expression), {"D": D})
    try:
        got = D(listed.strip())
    except decimal.InvalidOperation:
        got = None
    if got != expected:
        differ += 1
        print("  %s: listed %r, Python's decimal %s" % (expression, listed, expected))
print("  %d differ from Python's decimal" % differ)
