#!/usr/bin/env python3
"""Builds the static tables of the debugger's command language from their transcriptions in
debug/data/: the lexer's character classes and automaton, the parser's action rows and return
states, the digit tables of the literal converters, and the built-in name table with its
argument attribute tables.

usage: gen_command_tables.py DATA_DIR OUT_HEADER OUT_CPP

The tests read the same files (through the parsing functions below) to check the tables that
the library was built with.
"""
import os
import re
import sys

# ---------------------------------------------------------------------------------------------
# Reading the transcriptions


def _lines(path):
    for raw in open(path, encoding="ascii"):
        line = raw.split("#", 1)[0].rstrip()
        if line.strip():
            yield line


def read_token_kinds(data):
    kinds = {}
    for line in _lines(os.path.join(data, "token_kinds.txt")):
        num, name = line.split()
        kinds[name] = int(num)
    if sorted(kinds.values()) != list(range(37)):
        sys.exit("token_kinds.txt: kinds must be 0-36")
    return kinds


CHAR_NAMES = {"blank": 0x20, "apostrophe": 0x27, "quote": 0x22, "sub": 0x1A, "semi": 0x3B}


def read_base_classes(data):
    table = [0] * 256
    for line in _lines(os.path.join(data, "character_classes.txt")):
        cls, *chars = line.split()
        for ch in chars:
            if ch in CHAR_NAMES:
                codes = [CHAR_NAMES[ch]]
            elif len(ch) == 1 and ch.isalpha():
                codes = [ord(ch.upper()), ord(ch.lower())]
            elif len(ch) == 1:
                codes = [ord(ch)]
            else:
                sys.exit(f"character_classes.txt: cannot read '{ch}'")
            for c in codes:
                if table[c]:
                    sys.exit(f"character_classes.txt: character 0x{c:02X} given twice")
                table[c] = int(cls)
    return table


# Class groups by which the lexer's rows name their columns.
CLASS_GROUPS = {
    "invalid": [0], "OR": [1], "NOT": [2], "national": [3], "lead": [8],
    "letter": [9, 15, 20, 22], "DEQ": [11, 12, 18], "B": [10], "G": [13], "I": [14],
    "M": [16], "N": [17], "S": [19], "X": [21], "digit": [23], "4": [24],
    "+": [4], "-": [5], "*": [6], "/": [7], "_": [25], ">": [26], "<": [27], "=": [28],
    "&": [29], "(": [30], ")": [31], ".": [32], ",": [33], "semi": [34], ":": [35],
    "blank": [36], "apostrophe": [37], "end": [38], "%": [39], "quote": [40],
}
LEX_STATES = 50          # rows 0-49; rows 0, 8 and 30 stay empty
LEX_CLASSES = 41


def _cell(text):
    action, arg = text.split(":")
    return int(action), int(arg)


def read_lexer_states(data):
    """{state: [(action, arg)] * 41}"""
    states = {}
    for line in _lines(os.path.join(data, "lexer_states.txt")):
        head, *groups = [p.strip() for p in line.split("|")]
        state, default = head.split()
        row = [_cell(default)] * LEX_CLASSES
        for group in groups:
            *names, cell = group.split()
            for name in names:
                if name not in CLASS_GROUPS:
                    sys.exit(f"lexer_states.txt: state {state}: unknown class '{name}'")
                for cls in CLASS_GROUPS[name]:
                    row[cls] = _cell(cell)
        states[int(state)] = row
    return states


PARSE_STATES = 58
PARSE_ROW = 40           # 37 token kinds, padded


def _kind_group(name, kinds):
    if name == "literal":
        return [kinds[k] for k in ("INTEGER", "REAL", "IMAG", "STRING", "BIT_STR", "GRAPHIC_STR", "NATURAL")]
    if name == "relation":
        return [kinds[k] for k in ("EQUALS", "GT", "GE", "LT", "LE", "NE")]
    return [kinds[name]]


def _parse_actions(text, kinds):
    row = [None] * 37
    default = None
    for item in [p.strip() for p in text.split(";")]:
        if item == "operand start" or item.startswith("operand start, and "):
            for k in kinds.values():
                row[k] = 59
            row[kinds["IDENTIFIER"]] = 3
            for k in _kind_group("literal", kinds):
                row[k] = 6
            row[kinds["LPAREN"]] = 23
            for k in ("PLUS", "MINUS", "NOT"):
                row[kinds[k]] = 7
            item = item[len("operand start, and "):] if item.startswith("operand start, and ") else ""
            if not item:
                continue
        words = item.split()
        if words[0] in ("else", "always"):
            default = int(words[1])
            continue
        target = int(words[-1])
        for name in words[:-1]:
            for k in _kind_group(name, kinds):
                row[k] = target
    return [default if a is None else a for a in row]


def read_parser_states(data, kinds):
    """(rows {state: [37 actions]}, returns [58])"""
    rows, returns = {}, [None] * PARSE_STATES
    for line in _lines(os.path.join(data, "parser_states.txt")):
        state, ret, actions = [p.strip() for p in line.split("|")]
        m = re.fullmatch(r"as (\d+)-(\d+), with every target n in \d+-\d+ replaced by n \+ (\d+)", actions)
        if m:
            lo, hi, shift = int(m.group(1)), int(m.group(2)), int(m.group(3))
            first, last = map(int, state.split("-"))
            rets = [int(r) for r in ret.split(",")]
            if last - first != hi - lo or len(rets) != last - first + 1:
                sys.exit(f"parser_states.txt: range {state} does not match")
            for i in range(hi - lo + 1):
                src = rows[lo + i]
                rows[first + i] = [a + shift if lo <= a <= hi else a for a in src]
                returns[first + i] = rets[i]
            continue
        rows[int(state)] = _parse_actions(actions, kinds)
        returns[int(state)] = int(ret)
    if sorted(rows) != list(range(PARSE_STATES)) or None in returns:
        sys.exit("parser_states.txt: states 0-57 must all be given")
    for s, row in rows.items():
        if None in row:
            sys.exit(f"parser_states.txt: state {s} has kinds without an action")
    return rows, returns


def read_digits(data):
    tables = {}
    for line in _lines(os.path.join(data, "literal_digits.txt")):
        name, chars, value = line.split()
        table = tables.setdefault(name, [None] * 256)
        if chars == "other":
            tables[name] = [int(value) if v is None else v for v in table]
            continue
        for i, ch in enumerate(chars):
            table[ord(ch)] = int(value) + i
    return tables


def read_builtins(data):
    """[(number, name, family, index, least, greatest, aggregate)]"""
    out = []
    for line in _lines(os.path.join(data, "builtin_names.txt")):
        m = re.fullmatch(r"family (\d+): (.*)", line.strip())
        if not m:
            sys.exit(f"builtin_names.txt: cannot read '{line}'")
        family = int(m.group(1))
        for index, item in enumerate([p.strip() for p in m.group(2).split(",")], start=1):
            mm = re.fullmatch(r"(\d+) ([A-Z0-9_]+) (\d+)-(\d+)(\*?)", item)
            if not mm:
                sys.exit(f"builtin_names.txt: cannot read '{item}'")
            out.append((int(mm.group(1)), mm.group(2), family, index,
                        int(mm.group(3)), int(mm.group(4)), mm.group(5) == "*"))
    numbers = sorted(b[0] for b in out)
    if numbers != list(range(1, 244)):
        sys.exit("builtin_names.txt: the numbers must be 1-243, each once")
    return out


def build_dbn_table(builtins):
    """The byte image of the built-in name table."""
    by_number = {b[0]: b for b in builtins}
    bucket_start = 76
    buckets_size = 31 * 2 + 4 * len(builtins)
    name_index = bucket_start + buckets_size
    family_table = name_index + 2 * 243
    names_area = family_table + 2 * 243
    if (name_index, family_table, names_area) != (1110, 1596, 2082):
        sys.exit("builtin name table: offsets come out wrong")
    name_offset, pos = {}, names_area
    for n in range(1, 244):
        name_offset[n] = pos
        pos += 2 + len(by_number[n][1])
    image = bytearray(pos)

    def word(off, value):
        image[off:off + 2] = value.to_bytes(2, "little")

    word(0, name_index)
    word(2, 0)
    word(66, family_table)
    image[68:76] = b"bif_dcl "
    off = bucket_start
    for length in range(1, 32):
        word(2 + 2 * length, off)
        members = sorted((b for b in builtins if len(b[1]) == length), key=lambda b: b[1].encode())
        word(off, len(members))
        off += 2
        for b in members:
            word(off, b[0])
            word(off + 2, name_offset[b[0]])
            off += 4
    assert off == name_index
    for n in range(1, 244):
        word(name_index + 2 * (n - 1), name_offset[n])
        image[family_table + 2 * (n - 1)] = by_number[n][2]
        image[family_table + 2 * (n - 1) + 1] = by_number[n][3]
        name = by_number[n][1].encode()
        word(name_offset[n], len(name))
        image[name_offset[n] + 2:name_offset[n] + 2 + len(name)] = name
    return bytes(image)


# ---------------------------------------------------------------------------------------------
# Writing the C++


def _bytes(values, per_line=16, indent="    "):
    out = []
    for i in range(0, len(values), per_line):
        out.append(indent + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(out)


def main():
    data, out_h, out_cpp = sys.argv[1:4]
    kinds = read_token_kinds(data)
    classes = read_base_classes(data)
    lexer = read_lexer_states(data)
    rows, returns = read_parser_states(data, kinds)
    digits = read_digits(data)
    builtins = read_builtins(data)
    dbn = build_dbn_table(builtins)

    with open(out_h, "w") as f:
        f.write("// Generated by tools/gen_command_tables.py from debug/data/; do not edit.\n")
        f.write("// The static tables of the debugger's command language.\n#pragma once\n\n#include <cstdint>\n\n")
        f.write("// Token kinds of the command lexer.\nenum LexKind : uint16_t {\n")
        for name, num in sorted(kinds.items(), key=lambda kv: kv[1]):
            f.write(f"    LEX_{name} = {num},\n")
        f.write("};\n\n")
        f.write("struct LexCell {\n    uint8_t action;\n    uint8_t arg;\n};\n\n")
        f.write(f"inline constexpr int kLexStates = {LEX_STATES};\ninline constexpr int kLexClasses = {LEX_CLASSES};\n")
        f.write(f"inline constexpr int kParseStates = {PARSE_STATES};\ninline constexpr int kParseRow = {PARSE_ROW};\n")
        f.write(f"inline constexpr int kDbnTableSize = {len(dbn)};\ninline constexpr int kBuiltinCount = {len(builtins)};\n\n")
        f.write("// The lexer's base character classes (every byte not listed is class 0).\n")
        f.write("extern const uint8_t CHT_TBL[256];\n")
        f.write("// The automaton: cell (state, class); states 0, 8 and 30 are empty rows.\n")
        f.write("extern const LexCell kLexTable[kLexStates][kLexClasses];\n")
        f.write("// The parser: one row of actions per state, indexed by token kind, and the return states.\n")
        f.write("extern const uint8_t kParseActions[kParseStates][kParseRow];\n")
        f.write("extern const uint8_t kParseReturn[kParseStates];\n")
        f.write("// Digit values of the hexadecimal and bit literal converters.\n")
        f.write("extern const uint8_t kHexDigitValue[256];\nextern const uint8_t kBitDigitValue[256];\n")
        f.write("// The built-in name table and the argument attribute tables (indexed by built-in number).\n")
        f.write("extern const uint8_t DBN_TABLE[kDbnTableSize];\n")
        f.write("extern const uint8_t kBifAggregate[248];\nextern const uint8_t kBifLeast[248];\nextern const uint8_t kBifGreatest[248];\n")

    with open(out_cpp, "w") as f:
        f.write("// Generated by tools/gen_command_tables.py from debug/data/; do not edit.\n")
        f.write('#include "command_tables.h"\n\n')
        f.write("const uint8_t CHT_TBL[256] = {\n" + _bytes(classes) + "\n};\n\n")
        f.write("const LexCell kLexTable[kLexStates][kLexClasses] = {\n")
        for s in range(LEX_STATES):
            row = lexer.get(s)
            if row is None:
                f.write(f"    {{}},  // {s}\n")
                continue
            cells = ", ".join(f"{{{a}, {g}}}" for a, g in row)
            f.write(f"    {{{cells}}},  // {s}\n")
        f.write("};\n\n")
        f.write("const uint8_t kParseActions[kParseStates][kParseRow] = {\n")
        for s in range(PARSE_STATES):
            f.write(f"    {{{', '.join(str(a) for a in rows[s])}, 0, 0, 0}},  // {s}\n")
        f.write("};\n\n")
        f.write("const uint8_t kParseReturn[kParseStates] = {\n" + _bytes(returns) + "\n};\n\n")
        f.write("const uint8_t kHexDigitValue[256] = {\n" + _bytes(digits["hex"]) + "\n};\n\n")
        f.write("const uint8_t kBitDigitValue[256] = {\n" + _bytes(digits["bit"]) + "\n};\n\n")
        f.write("const uint8_t DBN_TABLE[kDbnTableSize] = {\n" + _bytes(list(dbn), 20) + "\n};\n\n")
        agg, least, greatest = [0] * 248, [0] * 248, [0] * 248
        for number, _name, _fam, _idx, lo, hi, aggregate in builtins:
            agg[number], least[number], greatest[number] = int(aggregate), lo, hi
        f.write("const uint8_t kBifAggregate[248] = {\n" + _bytes(agg) + "\n};\n\n")
        f.write("const uint8_t kBifLeast[248] = {\n" + _bytes(least) + "\n};\n\n")
        f.write("const uint8_t kBifGreatest[248] = {\n" + _bytes(greatest) + "\n};\n")


if __name__ == "__main__":
    main()
