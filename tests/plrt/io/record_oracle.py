#!/usr/bin/env python3
"""The bytes a native consecutive record file holds, built with struct from a list of records.

    record_oracle.py FORMAT RECSIZE RECORDS OUT

RECORDS holds one record a line in hexadecimal (an empty line is an empty record); OUT receives
the file's bytes as the record formats lay them:
  F   exactly RECSIZE bytes              U, T  the data, CR LF (T: one 0x1A at the end)
  Z   >H length + 4, >H 0, the data      Y     >H length + 2, the data
  X   <H length, the data                W     >H length, the data
"""
import struct
import sys


def pack(fmt, recsize, records):
    out = bytearray()
    for r in records:
        if fmt == 'F':
            out += r + bytes(recsize - len(r))
        elif fmt in 'UT':
            out += r + b'\r\n'
        elif fmt == 'Z':
            out += struct.pack('>HH', len(r) + 4, 0) + r
        elif fmt == 'Y':
            out += struct.pack('>H', len(r) + 2) + r
        elif fmt == 'X':
            out += struct.pack('<H', len(r)) + r
        elif fmt == 'W':
            out += struct.pack('>H', len(r)) + r
        else:
            raise SystemExit('unknown format ' + fmt)
    if fmt == 'T':
        out += b'\x1a'
    return bytes(out)


def main():
    fmt, recsize, records_path, out_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    with open(records_path) as f:
        records = [bytes.fromhex(line.strip()) for line in f.read().split('\n')[:-1]]
    with open(out_path, 'wb') as f:
        f.write(pack(fmt, recsize, records))


if __name__ == '__main__':
    main()
