"""A model of an AREA's free chain, replayed against the trace of the library's AREA routines.

The trace (from area_test.cpp) has one line per operation:
    A size -> offset|FULL ; extent | off:size off:size ...
    F offset size -> ; extent | chain          (offset -1: a null pointer)
    M -> largest ; extent | chain
The model keeps the chain as a list of [offset, size] in chain order and the extent, applies
each operation by the allocation rules (best fit in the chain, else the tail; a FREE merges its
free neighbours, shrinks the extent at the end, and is ignored outside [16, extent) or over free
space) and compares its own result and state with the traced ones. Exit status 1 at the first
difference.
"""
import sys

HEADER = 16


class Area:
    def __init__(self, size):
        self.size = size
        self.extent = HEADER
        self.chain = []

    def insert(self, offset, size):
        i = 0
        while i < len(self.chain) and self.chain[i][1] > size:
            i += 1
        self.chain.insert(i, [offset, size])

    def allocate(self, size):
        if size < 0 or size > self.size:
            return None
        request = max(8, (size + 7) // 8 * 8)
        fits = [i for i, (_, s) in enumerate(self.chain) if s >= request]
        if fits:
            offset, s = self.chain.pop(fits[-1])
            if s > request:
                self.insert(offset + request, s - request)
            return offset
        if self.size + HEADER - self.extent >= request:
            offset = self.extent
            self.extent += request
            return offset
        return None

    def free(self, r, size):
        if r < 0 or size < 0:
            return
        c = r + max(8, (size + 7) // 8 * 8)
        if r < HEADER or r % 8 or c > self.extent:
            return
        if any(o < c and o + s > r for o, s in self.chain):
            return
        for element in list(self.chain):
            o, s = element
            if o == c:
                c = o + s
                self.chain.remove(element)
            elif o + s == r:
                r = o
                self.chain.remove(element)
        if c == self.extent:
            self.extent = r
        else:
            self.insert(r, c - r)

    def largest(self):
        tail = self.size + HEADER - self.extent
        if self.chain:
            tail = max(tail, self.chain[0][1])
        return max(tail, 0) & ~7

    def state(self):
        return f"{self.extent} |" + "".join(f" {o}:{s}" for o, s in self.chain)


def main(path):
    with open(path) as f:
        lines = f.read().splitlines()
    area = Area(int(lines[0].split()[1]))
    for number, line in enumerate(lines[1:], 2):
        op, expected = line.split(" -> ")
        words = op.split()
        if words[0] == "A":
            offset = area.allocate(int(words[1]))
            result = "FULL" if offset is None else str(offset)
        elif words[0] == "F":
            area.free(int(words[1]), int(words[2]))
            result = ""
        else:
            result = str(area.largest())
        mine = (result + " " if result else "") + f"; {area.state()}"
        if mine != expected:
            print(f"line {number}: {op}\n  library: {expected}\n  model:   {mine}")
            return 1
    print(f"{len(lines) - 1} operations agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
