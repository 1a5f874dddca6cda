"""Checks the library's aligned structure mappings against ctypes' layout of the same structure.

Each line of the file (from mapping_test.cpp) is
    spec | offset offset ... | length | multipliers
where spec is the structure as items "level:kind" in declaration order (S a structure, U an
overlay structure, cN CHARACTER(N), s2, i4, d8 aligned 2-, 4- and 8-byte members, vN
CHARACTER(N) VARYING; "xE" a dimension of extent E, "xL:H" one of bounds L:H), the offsets are
the items' offsets from the major structure's start (the first element of an array), the length
is the major structure's, and the multipliers those of each dimensioned item in order,
innermost last. Only structures whose every structure has its most aligned member first are
compared: they need no start shift, and ctypes always starts a structure on its own alignment.
Nor are those where a structure or array that another member follows ends in padding: ctypes
counts that padding in its size, while the mapping lets the next member start before it. Exit
status 1 at the first difference.
"""
import ctypes
import sys

SCALARS = {"s2": ctypes.c_int16, "i4": ctypes.c_int32, "d8": ctypes.c_int64}


def parse(spec):
    items = []
    for word in spec.split():
        level, rest = word.split(":", 1)
        parts = rest.split("x")
        dims = []
        for d in parts[1:]:
            lo, hi = (int(v) for v in d.split(":")) if ":" in d else (1, int(d))
            dims.append(hi - lo + 1)
        items.append((int(level), parts[0], dims))
    return items


def build(items, i):
    """The ctypes type of item i and the index after its members."""
    level, kind, dims = items[i]
    if kind in ("S", "U"):
        fields = []
        j = i + 1
        while j < len(items) and items[j][0] > level:
            t, j2 = build(items, j)
            fields.append((f"f{j}", t))
            j = j2
        base = ctypes.Structure if kind == "S" else ctypes.Union
        t = type(f"T{i}", (base,), {"_fields_": fields})
        nxt = j
    else:
        nxt = i + 1
        if kind[0] == "c":
            t = ctypes.c_char * int(kind[1:])
        elif kind[0] == "v":
            t = type(f"V{i}", (ctypes.Structure,), {"_fields_": [("n", ctypes.c_int16), ("t", ctypes.c_char * int(kind[1:]))]})
        else:
            t = SCALARS[kind]
    for extent in reversed(dims):
        t = t * extent
    return t, nxt


def alignment(items, i):
    level, kind, _ = items[i]
    if kind[0] == "c":
        return 1
    if kind[0] == "v":
        return 2
    if kind in SCALARS:
        return ctypes.alignment(SCALARS[kind])
    return max(alignment(items, j) for j in members(items, i))


def members(items, i):
    level = items[i][0]
    j = i + 1
    while j < len(items) and items[j][0] > level:
        if items[j][0] == level + 1:
            yield j
        j += 1


def shift_free(items):
    for i, (_, kind, _) in enumerate(items):
        if kind in ("S", "U"):
            first = next(members(items, i))
            if kind == "S" and alignment(items, first) != alignment(items, i):
                return False
    return True


def raw(t):
    """The size of t without the padding at its end."""
    if issubclass(t, ctypes.Array):
        return (t._length_ - 1) * ctypes.sizeof(t._type_) + raw(t._type_)
    if issubclass(t, (ctypes.Structure, ctypes.Union)):
        return max(getattr(t, n).offset + raw(ft) for n, ft in t._fields_)
    return ctypes.sizeof(t)


def padded_inside(t):
    """True when a field that another field follows ends in padding."""
    t = element(t)
    if not issubclass(t, (ctypes.Structure, ctypes.Union)):
        return False
    fields = t._fields_
    for k, (n, ft) in enumerate(fields):
        if padded_inside(ft):
            return True
        if issubclass(t, ctypes.Structure) and k + 1 < len(fields) and raw(ft) != ctypes.sizeof(ft):
            return True
    return False


def element(t):
    while issubclass(t, ctypes.Array):
        t = t._type_
    return t


def layout(items, t, i, base, offsets, multipliers):
    """Offsets of items i.. inside the structure type t placed at base."""
    j = i + 1
    for name, ft in element(t)._fields_:
        at = base + getattr(element(t), name).offset
        offsets.append(at)
        dims = items[j][2]
        if dims:
            et = ft
            for _ in dims:
                et = et._type_
            stride = ctypes.sizeof(et)
            ms = []
            for extent in reversed(dims):
                ms.append(stride)
                stride *= extent
            multipliers.extend(reversed(ms))
        if items[j][1] in ("S", "U"):
            j = layout(items, ft, j, at, offsets, multipliers)
        else:
            j += 1
    return j


def main(path, least):
    count = skipped = 0
    for number, line in enumerate(open(path).read().splitlines(), 1):
        spec, offsets, length, multipliers = (p.strip() for p in line.split("|"))
        items = parse(spec)
        if not shift_free(items):
            skipped += 1
            continue
        t, _ = build(items, 0)
        if padded_inside(t):
            skipped += 1
            continue
        mine_offsets, mine_multipliers = [], []
        layout(items, t, 0, 0, mine_offsets, mine_multipliers)
        align = ctypes.alignment(t)
        ours = int(length)
        rounded = (ours + align - 1) // align * align
        checks = [
            ("offsets", " ".join(map(str, mine_offsets)), offsets),
            ("multipliers", " ".join(map(str, mine_multipliers)), multipliers),
            ("size", str(ctypes.sizeof(t)), str(rounded)),
        ]
        for what, want, got in checks:
            if want != got:
                print(f"line {number}: {spec}: {what}: ctypes {want!r}, library {got!r}")
                return 1
        count += 1
    print(f"{count} structures agree with ctypes ({skipped} with start shifts or inner padding not compared)")
    return 0 if count >= least else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1))
