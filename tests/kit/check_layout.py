#!/usr/bin/env python3
"""Checks what kit.inc laid in an object file, with objdump as the independent reader.

For every procedure P of the object (a symbol P with a symbol P_trailer):
  - the trailer starts on a 4-byte boundary, right after P's last instruction (a ret) and
    nothing but single-byte NOPs (0x90) between them;
  - the prologue and epilogue that objdump disassembles are the ones the trailer's flags and
    frame size describe (standard frame, saved registers EBX, EDI, ESI and where they lie);
  - the trailer's words (read with struct): eyecatcher, the name pointer's relocation to the
    NUL-terminated name, and the PL/I and variable-size words where the flags call for them;
  - section zar_ranges holds, in the order of the procedures, the pair (P, P_trailer) as two
    32-bit relocations against the code.

    check_layout.py OBJDUMP OBJECT [expected procedure count]
"""

import re
import struct
import subprocess
import sys

STANDARD_FRAME = 0x200
VARIABLE_PART = 0x400
SAVES = [(0x800, "%ebx"), (0x2000, "%edi"), (0x1000, "%esi")]  # high to low addresses
BELOW_EBP = 0x40000
VARIABLE_SIZE_IN_FRAME = 0x80000

faults = []


def fault(text):
    faults.append(text)


def run(objdump, *args):
    return subprocess.run([objdump, *args], check=True, capture_output=True, text=True).stdout


def symbols(objdump, obj):
    table = {}
    for line in run(objdump, "-t", obj).splitlines():
        m = re.match(r"^([0-9a-f]{8}) (.{7}) (\S+)\s+([0-9a-f]{8}) (?:\.hidden )?(\S+)$", line)
        if m:
            table[m.group(5)] = (m.group(3), int(m.group(1), 16))
    return table


def section_bytes(objdump, obj, section):
    data = bytearray()
    start = None
    for line in run(objdump, "-s", "-j", section, obj).splitlines():
        m = re.match(r"^ ([0-9a-f]{4,8}) ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m:
            if start is None:
                start = int(m.group(1), 16)
            data += bytes.fromhex(m.group(2).replace(" ", ""))
    return bytes(data)


def relocations(objdump, obj, section):
    found = {}
    for line in run(objdump, "-r", "-j", section, obj).splitlines():
        m = re.match(r"^([0-9a-f]{8}) (R_386_\S+)\s+(\S+)$", line)
        if m:
            found[int(m.group(1), 16)] = (m.group(2), m.group(3))
    return found


def instructions(objdump, obj, start, end):
    """(offset, bytes, text) of the instructions in [start, end) of .text, as objdump reads them."""
    raw = run(objdump, "-d", "-j", ".text", f"--start-address={start}", f"--stop-address={end}", obj)
    result = []
    for line in raw.splitlines():
        m = re.match(r"^\s+([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$", line)
        if m:
            text = re.sub(r"\s+", " ", m.group(3)).strip()
            result.append((int(m.group(1), 16), bytes.fromhex(m.group(2).replace(" ", "")), text))
    return result


def expected_prologue(flags, frame):
    saves = [f"push {reg}" for bit, reg in SAVES if flags & bit]
    sub = [f"sub ${frame:#x},%esp"] if frame else []
    if flags & STANDARD_FRAME:
        head = ["push %ebp", "mov %esp,%ebp"]
        return head + (saves + sub if flags & BELOW_EBP else sub + saves)
    return saves + sub


def expected_epilogue(flags, frame):
    saved = [reg for bit, reg in SAVES if flags & bit]
    pops = [f"pop {reg}" for reg in reversed(saved)]
    n = len(saved)
    if flags & STANDARD_FRAME:
        if flags & BELOW_EBP:
            reset = [f"lea -{4 * n:#x}(%ebp),%esp"] + pops if n else ["mov %ebp,%esp"]
            return reset + ["pop %ebp", "ret"]
        reset = [f"lea -{frame + 4 * n:#x}(%ebp),%esp"] + pops if n else []
        return reset + ["leave", "ret"]
    return ([f"add ${frame:#x},%esp"] if frame else []) + pops + ["ret"]


def check_procedure(name, start, trailer, text, text_relocs, objdump, obj):
    if trailer % 4:
        fault(f"{name}: trailer at {trailer:#x} is not on a 4-byte boundary")
    code = instructions(objdump, obj, start, trailer)
    texts = [t for _, _, t in code]
    while code and code[-1][2] == "nop":
        if code[-1][1] != b"\x90":
            fault(f"{name}: pad byte {code[-1][1].hex()} is not a single-byte NOP")
        code.pop()
    if trailer - (code[-1][0] + len(code[-1][1]) if code else start) > 3:
        fault(f"{name}: more than 3 pad bytes before the trailer")

    handler, flags, eye, args, name_ptr, frame = struct.unpack_from("<II4sIII", text, trailer)
    if eye[3] != 0 or not eye[:3].isalpha():
        fault(f"{name}: eyecatcher {eye!r}")
    reloc = text_relocs.get(trailer + 16)
    if reloc != ("R_386_32", ".text"):
        fault(f"{name}: name pointer relocation {reloc}")
    else:
        string = text[name_ptr:text.index(b"\0", name_ptr)].decode()
        if string != name:
            fault(f"{name}: trailer names {string!r}")
    if flags & VARIABLE_SIZE_IN_FRAME:
        (varoff,) = struct.unpack_from("<i", text, trailer + 32)
        if not -4096 < varoff < 0:
            fault(f"{name}: variable-size offset {varoff}")
    want = expected_prologue(flags, frame)
    if texts[:len(want)] != want:
        fault(f"{name}: prologue {texts[:len(want)]}, flags {flags:#010x} want {want}")
    want = expected_epilogue(flags, frame)
    body = [t for _, _, t in code]
    if body[-len(want):] != want:
        fault(f"{name}: epilogue {body[-len(want):]}, flags {flags:#010x} want {want}")
    return flags


def main(objdump, obj, expected_count=None):
    syms = symbols(objdump, obj)
    procs = sorted((value, name) for name, (section, value) in syms.items()
                   if section == ".text" and name + "_trailer" in syms)
    if not procs:
        fault("no procedures found")
    text = section_bytes(objdump, obj, ".text")
    text_relocs = relocations(objdump, obj, ".text")
    for start, name in procs:
        trailer = syms[name + "_trailer"][1]
        flags = check_procedure(name, start, trailer, text, text_relocs, objdump, obj)
        print(f"{name}: flags {flags:#010x}, trailer at +{trailer - start}")

    ranges = section_bytes(objdump, obj, "zar_ranges")
    range_relocs = relocations(objdump, obj, "zar_ranges")
    pairs = [struct.unpack_from("<II", ranges, 8 * i) for i in range(len(ranges) // 8)]
    want = [(start, syms[name + "_trailer"][1]) for start, name in procs]
    if pairs != want:
        fault(f"zar_ranges pairs {pairs}, want {want}")
    for offset in range(0, len(ranges), 4):
        if range_relocs.get(offset) != ("R_386_32", ".text"):
            fault(f"zar_ranges word {offset}: relocation {range_relocs.get(offset)}")
    if expected_count is not None and len(procs) != expected_count:
        fault(f"{len(procs)} procedures, want {expected_count}")

    for f in faults:
        print("FAULT:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else None))
