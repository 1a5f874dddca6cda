#!/usr/bin/env python3
"""The transpose of arrays of every element type and shape, as the test of ZARTRN checks it.

usage: transpose_model.py [COUNT]

Prints one case a line: element type code, element length field, element size in bytes, the
dimension count, the lower bounds and extents of the source's dimensions, the source bytes and
the target bytes that the transpose gives, as hexadecimal. Target element (i1, ..., in) is source
element (in, ..., i1); both arrays are stored with their last dimension varying fastest. The cases
come from a fixed seed, so that every run checks the same ones.
"""
import itertools
import random
import sys


def offsets(extents):
    """Element index (in storage order) of every subscript tuple, last dimension fastest."""
    index = {}
    for n, subscripts in enumerate(itertools.product(*[range(e) for e in extents])):
        index[subscripts] = n
    return index


def transpose(data, extents, size):
    src = offsets(extents)
    tgt = offsets(list(reversed(extents)))
    out = bytearray(len(data))
    for subscripts, n in tgt.items():
        m = src[tuple(reversed(subscripts))]
        out[n * size:(n + 1) * size] = data[m * size:(m + 1) * size]
    return bytes(out)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    rng = random.Random(20261227)
    shapes = [[1], [7], [2, 3], [3, 2], [1, 5], [4, 1], [2, 3, 4], [3, 1, 2], [2, 2, 2, 2], [2, 3, 1, 2, 2]]
    cases = []
    for kind in range(1, 9):
        for shape in shapes:
            cases.append((kind, shape))
    while len(cases) < count:
        n = rng.randint(1, 5)
        cases.append((rng.randint(1, 8), [rng.randint(1, 4) for _ in range(n)]))
    for kind, extents in cases[:count]:
        if kind >= 6:
            length = rng.choice([1, 8, 10, 16, 17, 32])      # bits
            size = (length + 7) // 8                         # aligned: whole bytes apart
        else:
            length = rng.choice([1, 2, 4, 8, 10, 16])
            size = length
        lowers = [rng.randint(-3, 3) for _ in extents]
        total = size
        for e in extents:
            total *= e
        data = bytes(rng.randrange(256) for _ in range(total))
        print(kind, length, size, len(extents), " ".join(map(str, lowers)), " ".join(map(str, extents)),
              data.hex(), transpose(data, extents, size).hex())


main()
