#!/usr/bin/env python3
"""The expected outputs of the io process tests, written out by hand from the rules of list
output, tab stops (25, 49, 73, 97, 121), LINESIZE breaks and print control. Run it to rewrite
the .out files of this folder."""
import os

here = os.path.dirname(os.path.abspath(__file__))
CRLF = b"\r\n"

def tab(text, start, stop):
    # an item that starts in column `start`, and the fill up to the next stop
    return text.ljust(stop - start)

L1 = (tab("A ", 1, 25) + tab("BB ", 25, 49) + "CCC ").encode()
L3 = (tab("'1011'B ", 1, 25) + "it's ").encode()
X = b"x"

files = {
    # the console: a terminal PRINT file, no ASA characters, LINESIZE 120
    "list_console.out": L1 + CRLF + X * 120 + CRLF + X * 10 + b" " + CRLF + L3 + CRLF + CRLF + CRLF + b"P " + CRLF,
    # RECSIZE(44): LINESIZE 40; CCC does not reach its stop within the line
    "list_recsize.out": tab("A ", 1, 25).encode() + b"BB " + CRLF + b"CCC " + CRLF + (X * 40 + CRLF) * 3
        + X * 10 + b" " + CRLF + L3 + CRLF + CRLF + CRLF + b"P " + CRLF,
    # a disk PRINT file: each line begins with the advance its ASA character asks for
    "list_print_file.out": b"\f" + L1 + CRLF + X * 120 + CRLF + X * 10 + b" " + CRLF + L3 + b"\f" + b"P ",
    # ASA(Y): the ASA character in front of each record, CR LF after it
    "list_print_asa.out": b"1" + L1 + CRLF + b" " + X * 120 + CRLF + b" " + X * 10 + b" " + CRLF
        + b" " + L3 + CRLF + b"1P " + CRLF,
    # PAGESIZE(3): the advance of 'd' passes line 3; without an ON-unit page 2 begins with it.
    # Then OUTF, found through TITLE('report') as DD:REPORT.
    "page.out": b"\fa \r\nb \r\nc \fd \r\n\ne " + b"\ft ",
}
# PUT STRING(S) LIST('ab', '1'B) into CHAR(20), then PUT LIST(S) to a non-PRINT FIXED file of 30.
string_line = ("'" + "'ab' '1'B ".ljust(20).replace("'", "''") + "' ").ljust(30)
files["string_native.out"] = string_line.encode("ascii")
# the host file: the same text in code page 037 (Python's codec is the oracle)
files["string_ebcdic.out"] = string_line.encode("cp037")
for name, data in files.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
