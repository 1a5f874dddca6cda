#!/usr/bin/env python3
"""Builds the math frame of RBMATH from its master list, math/function_codes.txt.

usage: gen_math.py LIST EXPORTS_DIR OUT_DIR

Writes into OUT_DIR:
  kernel_constants.inc  assembler constants of each written kernel: function code, argument
                        bytes, trailer flags and frame size (read by math/kernels/kernel_frame.inc)
  register_entries.S    the register-form entries, one procedure with the trailer "MathASMStubPIT"
                        but for the instructions the S exponential, power and logarithms run
                        before they lay a frame, each a procedure of its own without a standard
                        frame (the S, D and Q square roots, absolute values, remainders and
                        nearest whole numbers compute the result of ordinary operands themselves
                        and call their kernel for every other one)
  callable_services.S   the callable services: the S, D, Q and I services with the complex ABS
                        and IMG ones in one procedure ("AWISNAME"), every other complex service
                        with its own static block and trailer
  function_tables.cpp   the tables indexed by function code 0-190
  include/rbmath/entries.h
                        C++ declarations of the exported entries and services (public)
  include/rbmath/function_names.inc
                        the type letter and mnemonic of every function code (public)
  math_kernels.h        C++ declarations of the kernels (inside the library)

Entries and services exist for the lines whose kernel is written; the name tables and the
feedback offsets answer every code. The build fails when an exported name of math/exports is
missing or when an export names a math routine that does not exist.
"""
import os
import re
import sys

CODES = 191
WIDTH = {"S": 4, "D": 8, "Q": 16, "T": 4, "E": 8, "R": 16, "I": 4}   # part width
COMPLEX = set("TER")
CTYPE = {"S": "float", "D": "double", "Q": "long double", "T": "MathComplexS",
         "E": "MathComplexD", "R": "MathComplexQ", "I": "int32_t"}
PART_CTYPE = {"T": "float", "E": "double", "R": "long double"}
SAVE_FLAG = {"b": 0x800, "s": 0x1000, "d": 0x2000}
BASE_FLAGS = 0x283
STANDARD_FRAME_FLAG = 0x200     # the trailer's flag of a procedure that keeps EBP as its frame


class Row:
    pass


def fail(msg):
    sys.exit(f"gen_math.py: {msg}")


def read_list(path):
    rows = {}
    for lineno, raw in enumerate(open(path, encoding="ascii"), 1):
        line = raw.split("#", 1)[0].split()
        if not line:
            continue
        code = int(line[0])
        if code in rows or not 0 <= code < CODES:
            fail(f"{path}:{lineno}: code {code} repeated or out of range")
        if line[1:] == ["-"]:
            rows[code] = None
            continue
        if len(line) != 10:
            fail(f"{path}:{lineno}: expected 10 columns")
        r = Row()
        r.code = code
        r.type, r.entry, r.service, r.shape, r.result = line[1:6]
        r.args = int(line[6])
        r.saves, frame, r.kernel = line[7], line[8], line[9]
        r.built = r.kernel != "-"
        r.frame = int(frame) if frame != "-" else None
        if r.type not in WIDTH or r.shape not in "12NP" or r.result not in "VRI":
            fail(f"{path}:{lineno}: bad type, shape or result")
        m = re.fullmatch(r"_ZAR([T2])([SDQTERI])([A-Z0-9]{3})", r.entry)
        if not m or m.group(2) != r.type:
            fail(f"{path}:{lineno}: entry name {r.entry} does not fit type {r.type}")
        r.mnemonic = m.group(3)
        r.register_only = m.group(1) == "2"
        want_service = "-" if r.register_only else "ZARS" + r.type + r.mnemonic
        if r.service != want_service:
            fail(f"{path}:{lineno}: service should be {want_service}")
        if r.args != arg_bytes(r):
            fail(f"{path}:{lineno}: argument bytes should be {arg_bytes(r)}")
        if r.built:
            if r.frame is None or r.frame < 12:
                fail(f"{path}:{lineno}: a written kernel needs a frame of at least 12 bytes")
            if r.saves != "-" and (set(r.saves) - set("bsd")):
                fail(f"{path}:{lineno}: saves are letters of b, s, d")
        rows[code] = r
    if sorted(rows) != list(range(CODES)):
        fail(f"{path}: codes missing: {sorted(set(range(CODES)) - set(rows))}")
    return rows


def parts(r):
    """Floating-point parts of the argument list in order, and the number of integer slots."""
    if r.type == "I":
        return 0, (1 if r.shape == "1" else 2)
    per = 2 if r.type in COMPLEX else 1
    if r.shape == "1":
        return per, 0
    if r.shape == "2":
        return 2 * per, 0
    return per, 1


def arg_bytes(r):
    n, ints = parts(r)
    return n * WIDTH[r.type] + 4 * ints


def flags(r):
    f = BASE_FLAGS
    if r.saves != "-":
        for c in r.saves:
            f |= SAVE_FLAG[c]
    return f


def kernel_symbol(r):
    return "zar2math_kernel" + r.entry


def framed_symbol(r):
    """The first instruction of a frameless entry's code in the register-form entries' procedure
    (FRAMELESS_FAST_PATHS): the way that lays the frame."""
    return "zar2math_framed" + r.entry


def result_count(r):
    if r.result == "I":
        return 0
    if r.result == "R":
        return 1
    return 2 if r.type in COMPLEX else 1


def feedback_offset(r):
    return 12 if r.shape == "1" else 16


def read_exports(folder):
    names = set()
    for fn in sorted(os.listdir(folder)):
        if fn.endswith(".txt"):
            for raw in open(os.path.join(folder, fn), encoding="ascii"):
                line = raw.split("#", 1)[0].strip()
                if line:
                    names.add(line)
    return names


def check_exports(rows, exported):
    built = set()
    math_name = re.compile(r"_ZAR[T2][SDQTERI][A-Z0-9]{3}|ZARS[SDQTERI][A-Z0-9]{3}")
    for r in rows.values():
        if r and r.built:
            built.add(r.entry)
            if r.service != "-":
                built.add(r.service)
    missing = built - exported
    if missing:
        fail(f"not exported in math/exports: {', '.join(sorted(missing))}")
    stray = {n for n in exported if math_name.fullmatch(n)} - built
    if stray:
        fail(f"exported but not written: {', '.join(sorted(stray))}")


HEADER = "Generated by tools/gen_math.py from math/function_codes.txt; do not edit."


# The routines whose trailers hold addresses are laid after all other code of the library, each
# in section zar_trailed_code.<key>, and their trailers in relocated read-only data, so that the
# code carries no relocation (cmake/library_layout.ld sorts both by name). A routine's pair runs
# from its code to its trailer, over the routines laid after it: so the trailers are laid in the
# opposite order of the code (section zar_trailers.<trailer key>), and so are the pairs (section
# zar_ranges.<trailer key>), and the first pair that holds an address, or the last address
# before a trailer, is its own routine's. Keys are four digits, so that names sort as numbers.
KERNEL_KEY_BASE = 1000          # a kernel: 1000 + its function code
# 2000 to 2003: the extra-precision routines of math/kernels/extra_precision.S (no function code)
REGISTER_ENTRIES_KEY = 3000
SHARED_SERVICES_KEY = 3001
# The register-form entries' instructions that lay no frame: 3002 + the entry's place in
# FRAMELESS_FAST_PATHS, a key each, since one section's pairs would find the first entry's trailer
# for the code of every later one (its pair reaches over them to its trailer).
FRAMELESS_ENTRIES_KEY = 3002
OWN_SERVICE_KEY_BASE = 3100     # a service with a trailer of its own: 3100 + its function code


def layout_key(key):
    return f"{key:04d}"


def trailer_key(key):
    return f"{9999 - key:04d}"


def emit_trailer(label, handler, flag_word, args, name_label, frame, key):
    """The routine's trailer at label, laid apart from its code."""
    return [f'\t.pushsection zar_trailers.{trailer_key(key)}, "aw", @progbits', "\t.balign 4", f"{label}:",
            f"\t.long {handler}", f"\t.long {flag_word:#x}", '\t.ascii "ZAR\\0"',
            f"\t.long {args}", f"\t.long {name_label}", f"\t.long {frame}", "\t.long 0",
            "\t.popsection"]


def emit_pair(start, end, key):
    return [f'\t.pushsection zar_ranges.{trailer_key(key)}, "aw", @progbits', f"\t.long {start}, {end}",
            "\t.popsection"]


def kernel_constants(rows):
    out = [f"// {HEADER}", "// Static-block and trailer values of every written kernel."]
    for r in rows.values():
        if r and r.built:
            k = r.entry
            out += [f"#define KERNEL_CODE_{k} {r.code}", f"#define KERNEL_ARGS_{k} {r.args}",
                    f"#define KERNEL_FLAGS_{k} {flags(r):#x}",
                    f"#define KERNEL_FRAME_{k} {r.frame}",
                    f"#define KERNEL_KEY_{k} {layout_key(KERNEL_KEY_BASE + r.code)}",
                    f"#define KERNEL_TRAILER_KEY_{k} {trailer_key(KERNEL_KEY_BASE + r.code)}"]
    return "\n".join(out) + "\n"


# Frame of every register-form entry: -4 the caller's control word, -8 the masked one, then an
# extended scratch cell of 16 bytes per operand part (at most four).
ENTRY_FRAME = 80
# The frame the ordinary path of an entry whose fast path lays none lays first, in the
# register-form entries' procedure.
LAY_FRAME = ["\tpushl %ebp", "\tmovl %esp, %ebp", f"\tsubl ${ENTRY_FRAME}, %esp"]
# The single power's fast path keeps its cells below its return address without a frame: the
# frame's cells from -4 to -40 off EBP (-40 the deepest, 4 bytes) at their own addresses, ESP
# lowered by as many bytes as reach them.
SINGLE_POWER_CELLS = 44
# The single logarithms' the same way: the cells -4, -16 and -20, -20 the deepest.
SINGLE_LOG_CELLS = 24


def masks_precision_and_denormal(cell, label, byte_test=False):
    """The caller's control word stored into cell (FNSTCW does not wait) and a jump to label
    unless it masks the precision and denormal-operand exceptions; on the way on, the test's
    zero result leaves the parity flag set."""
    test = "\ttestb $0x22, %al" if byte_test else "\ttestl $0x22, %eax"
    return [f"\tfnstcw {cell}", f"\tmovzbl {cell}, %eax", "\tnotl %eax", test, f"\tjnz {label}"]


def clear_pending(label, out):
    """At label: an unmasked exception that a compare or store raised is pending where the status
    word's error summary bit is set, which FNSTSW finds and FNCLEX clears (neither waits), so that
    the next x87 instruction does not trap; without one, a jump to out."""
    return [f"{label}:", "\tfnstsw %ax", "\ttestb $0x80, %al", f"\tjz {out}", "\tfnclex"]


def unframed_cell(cells, offset):
    """The frame's cell offset bytes from where the frame's EBP would be, by ESP lowered by
    cells bytes below the return address."""
    return f"{cells - 4 + offset}(%esp)"
# Biased extended exponents whose values store into the slot width without overflow or
# underflow: single [2^-126, 2^127), double [2^-1022, 2^1023).
NARROW_RANGE = {4: (0x3F81, 0x407D), 8: (0x3C01, 0x43FD)}


def narrow_stores(r, n, w, total):
    """Stores n register parts into 4- or 8-byte slots. Rounding an extended value to the slot
    width must neither trap nor leave the value on the x87 stack. Each part is first stored into
    its slot without popping it; a part the slot format cannot hold (beyond its range, below its
    normal range, a NaN or an unsupported encoding) raises overflow, underflow or invalid
    operation there, which stays pending until the next waiting instruction: the status word,
    read next without waiting, shows it. When none was raised the parts are popped into the
    kernel's copies. Otherwise the pending flags are cleared and the parts stored again with
    underflow, overflow and invalid operation masked (an out-of-range value arrives as infinity
    or a denormal, a signalling NaN as a quiet one), and the flags that raises are dropped before
    the caller's control word returns."""
    e = r.entry
    fst, op = ("fsts", "fstps") if w == 4 else ("fstl", "fstpl")
    out = four_part_fast_path(r, w) if n == 4 else []
    # Every x87 instruction but the no-wait ones traps on a pending exception: the status word
    # is read after each store, before the exchange that brings the next part to the top.
    undo = []
    for k in range(n):
        swap = [f"\tfxch %st({k})"] if k else []
        stored = [f".L{e}_slot_stored:"] if k == 0 else []
        out += swap + [f"\t{fst} {8 + k * w}(%ebp)", "\tfnstsw %ax"] + stored + ["\ttestb $0x19, %al",
                       f"\tjnz .L{e}_masked{k}"] + swap
        if k:
            undo += [f".L{e}_masked{k}:", "\tfnclex", f"\tfxch %st({k})", f"\tjmp .L{e}_masked"]
    # Stored: each part goes from the register into the kernel's copy (a copy read back from the
    # slot in 4-byte pieces would stall the kernel's 8-byte load); the copies of the integer
    # arguments follow.
    out.append(f"\tsubl ${total}, %esp")
    for k in range(n):
        out.append(f"\t{op} {k * w}(%esp)")
    for off in range(n * w, total, 4):
        out += [f"\tmovl {8 + off}(%ebp), %ecx", f"\tmovl %ecx, {off}(%esp)"]
    out.append(f"\tjmp .L{e}_call")
    out += undo
    out.append(f".L{e}_masked0:")
    out.append(f".L{e}_masked:")
    out += ["\tfnclex", "\tfnstcw -4(%ebp)", "\tmovzwl -4(%ebp), %ecx", "\torl $0x19, %ecx",
            "\tmovw %cx, -8(%ebp)", "\tfldcw -8(%ebp)"]
    for k in range(n):
        out.append(f"\t{op} {8 + k * w}(%ebp)")
    out += ["\tfnclex", "\tfldcw -4(%ebp)"]
    return out


# Four-part entries (complex multiply, divide and power of T and E). The bounds of the parts'
# magnitudes within which their stores into the slots raise nothing: single [2^-126, 2^127),
# as single-precision images stored into the frame; double [2^-1022, 2^1023), read from the
# library's constants (.Lfour_part_bounds_d); zeros pass too.
FOUR_PART_BOUNDS = {4: (0x00800000, 0x7F000000)}
# The threads' control word: 64-bit precision, the precision and denormal-operand exceptions
# masked, rounding to nearest.
THREAD_CW = 0x0362
# The entries that compute themselves: the macros of math/kernels/complex_arithmetic.inc that
# their kernels use and the number of values on the x87 stack where a part cancels (real,
# imaginary; E only). They take every part the check lets through (zero or a normal number of
# the format: no product, sum or quotient of such parts leaves the extended range), the divides
# no zero divisor. Within a range of the stored parts' binary exponents [low, low + size) (size
# a power of two; `unguarded`) the result cannot leave the format and they compute it without
# probes; beyond it they guard their probes, so that a part beyond the format goes to the
# kernel, as does an E part that cancels where its halves do not fit doubles:
#   TMLT [2^-32, 2^32): a product of two parts is a multiple of 2^-110 below 2^64, so that
#        neither part of the result can overflow or be a nonzero value below 2^-126;
#   TDVD [2^-38, 2^38) (its window alone, below): four nonzero parts whose binary exponents lie
#        within [L, H - 1], H - L = 76; M the larger of c's and d's. A numerator x·y ± z·w (the
#        products exact) whose products' exponent sums are P and Q <= P is zero or at least
#        2^(P - 48): above 2^(P - 1) where Q <= P - 3 (the larger product at least 2^P, the
#        smaller below 2^(Q + 2)), else a multiple of 2^(Q - 46). Each numerator has a product
#        of a or b with the divisor part of exponent M (the real a·c or b·d, the imaginary b·c
#        or a·d), so that P >= L + M; c² + d² lies within [2^2M, 2^(2M + 3)], its reciprocal at
#        least 2^-(2M + 3), and a part that is not zero at least 2^(L - M - 51) >= 2^(L - H - 50)
#        = 2^-126, rounded however the control word rounds. No part exceeds, but for its
#        roundings, |a + bi| / |c + di| < 2^(H + 1/2) / 2^L, below 2^77;
#   EMLT [2^-256, 2^256): a part that does not cancel is at least 1/500 of its first product,
#        2^-521, and below 2^513;
#   EDVD [2^-128, 2^128): a numerator that does not cancel lies within [2^-265, 2^257], its
#        quotient by c² + d² within [2^-522, 2^513].
# Before the check against the format's bounds, the parts' magnitudes are compared with a
# window of binary exponents [lo, hi) (`window`, four_part_window) within that range (the T
# divide's is its range): four parts within it are stored and computed unguarded at once. The divides
# and the E multiply count the parts beyond their window and leave once, after the fourth
# (`one_exit`): a branch per part, taken at whichever part lies beyond, is mispredicted on
# parts of random magnitudes and costs the E entries more than the window saves (the T
# multiply, whose window path is the shortest, measures better with a branch per part). Past
# the window the T divide counts its parts beyond the format's bounds so too (`counted`; none
# is a NaN there) and compares each with its branches only where one is; parts within them all
# (none zero) it computes from its divisor held on the x87 stack (`held`), as within the
# window, each probe guarded: one path beyond the window, with no test of the stored images,
# whose branch would be mispredicted between parts near and far apart. Its counts run down from
# the first compare's borrow (four_part_counted), and with `thread_word` it recognises the
# threads' control word by one compare.
FOUR_PART_FORMS = {
    "TMLT": dict(body="T_MULTIPLY", cancel=None, guard="FOUR_PART_GUARD_S", unguarded=(-32, 64), window=(-32, 32)),
    "TDVD": dict(body="T_DIVIDE", cancel=None, guard="FOUR_PART_GUARD_S", divisor=True,
                 window=(-38, 38), held=True, one_exit=True, counted=True, thread_word=True),
    "EMLT": dict(body="E_MULTIPLY", cancel=(3, 4), guard="FOUR_PART_GUARD_D", unguarded=(-256, 512),
                 window=(-256, 256), one_exit=True),
    "EDVD": dict(body="E_DIVIDE", cancel=(3, 5), guard="FOUR_PART_GUARD_D", divisor=True, unguarded=(-128, 256),
                 window=(-128, 128), one_exit=True),
}
# Where the stored images hold their exponent: single (the word, bit 23 on, bias 127), double
# (the high word, bit 20 on, bias 1023).
IMAGE_EXPONENT = {4: (0, 23, 127), 8: (4, 20, 1023)}
# The guard of a probe (math/kernels/complex_arithmetic.inc) of the entries whose bounds alone
# do not keep the result within the format: the part on top must be zero or lie within the
# single bounds at -12 and -16 of the entry's frame (S), or the double bounds of the library's
# constants, ECX the global offset table (D), or the entry jumps to 9n with the n values and
# the part's copy on the stack.
FOUR_PART_GUARDS = """
.macro FOUR_PART_GUARD_D n
	fld %st(0)
	fabs
	fldl .Lfour_part_bounds_d+8@GOTOFF(%ecx)
	fucomip %st(1), %st
	jbe 9\\n\\()f
	fldl .Lfour_part_bounds_d@GOTOFF(%ecx)
	fucomip %st(1), %st
	jbe 8f
	fldz
	fucomip %st(1), %st
	jne 9\\n\\()f
8:	fstp %st(0)
.endm
.macro FOUR_PART_GUARD_S n
	fld %st(0)
	fabs
	flds -16(%ebp)
	fucomip %st(1), %st
	jbe 9\\n\\()f
	flds -12(%ebp)
	fucomip %st(1), %st
	jbe 8f
	fldz
	fucomip %st(1), %st
	jne 9\\n\\()f
8:	fstp %st(0)
.endm
"""


def four_part_body(e, form, guard=""):
    """The multiply's or divide's own computation from the slots (unguarded where `guard` is
    empty), to its return."""
    name, cancel = form["body"], form["cancel"]
    if not cancel:
        return [f"\t{name} -20(%ebp){guard}", "\tleave", "\tret"]
    return [f"\t{name} -20(%ebp), -24(%ebp), .L{e}_cancel{cancel[0]}, .L{e}_cancel{cancel[1]}{guard}, apart=E_APART",
            f"\t{name}_END -20(%ebp){guard}", "\tleave", "\tret"]


def held_divisor(e, tag, body, guard, slots):
    """The T divide's stores of its four parts (a on top) where the divisor's parts stay on the
    x87 stack wherever each equals its slot's value (as a part loaded from a single does): c² +
    d² and its reciprocal start from them while the stores complete, and the result is
    computed (with `guard` before each probe; no wait follows: the guards leave no probe that
    could raise a condition, and no product, sum or quotient of the nonzero singles can). c is
    squared in its place once it is found exact, and d brought to the top (T_DIVIDE's held
    form). A part the slot rounds takes the divide from the slots (`slots`, jumped to with every
    slot written and the x87 stack empty)."""
    out = ["\tfstps 8(%ebp)", "\tfstps 12(%ebp)"]
    for k, exit in ((2, "c"), (3, "d")):
        out += ["\tfmul %st(0), %st", "\tfxch"] if k == 3 else []
        out += [f"\tfsts {8 + 4 * k}(%ebp)", f"\tflds {8 + 4 * k}(%ebp)", "\tfucomip %st(1), %st",
                f"\tjne .L{e}{tag}_rounds_{exit}"]
    out += [f"\t{body} -20(%ebp){guard}, held=1", "\tleave", "\tret",
            f".L{e}{tag}_rounds_c:", "\tfstp %st(0)", "\tfstps 20(%ebp)", f"\tjmp {slots}",
            f".L{e}{tag}_rounds_d:", "\tfstp %st(0)", "\tfstp %st(0)", f"\tjmp {slots}"]
    return out


def four_part_window_bounds(form, w):
    """The images of the window's bounds in the slot format: 2^lo and the format's largest
    number below 2^hi."""
    lo, hi = form["window"]
    bias, at = (127, 23) if w == 4 else (1023, 52)
    return (bias + lo) << at, ((bias + hi) << at) - 1


def four_part_window(r, w, form):
    """The multiply's and divide's path for parts whose magnitudes all lie within the
    form's window [2^lo, 2^hi) (`window`): below the format's largest number under 2^hi, so
    that a part's image in its slot, however the control word rounds, lies in the same range,
    where the result cannot leave the format (for the divides nor can the divisor be zero):
    the general four-part path below would take them to the same unguarded computation, with
    the same compares (none of which raises anything on such parts) and stores. A part beyond
    the window (with `one_exit`, once all four are compared) leaves the x87 stack as it came
    and goes to that path (.L<entry>_wide), a NaN to its NaN exit before any other part is
    compared."""
    e = r.entry
    if w == 4:
        # The bounds' images in the cells of the full check's, which writes its own there.
        low, high = four_part_window_bounds(form, w)
        out = [f"\tmovl ${low:#x}, -12(%ebp)", f"\tmovl ${high:#x}, -16(%ebp)", "\tflds -16(%ebp)",
               "\tflds -12(%ebp)"]
    else:
        # The library's constants (.L<entry>_window); the full check and the cancelling parts'
        # path below read the global offset table from ECX too.
        out = ["\tcall zar2math_pc_ecx", "\taddl $_GLOBAL_OFFSET_TABLE_, %ecx",
               f"\tfldl .L{r.type + r.mnemonic}_window+8@GOTOFF(%ecx)", f"\tfldl .L{r.type + r.mnemonic}_window@GOTOFF(%ecx)"]
    checks, _ = four_part_checks(e, False, window="once" if form.get("one_exit") else "each",
                                 counted=form.get("counted"))
    out += checks
    if form.get("held"):
        out += held_divisor(e, "", form["body"], "", f".L{e}_unguarded")[:-1]
    else:
        out += [f"\t{'fstps' if w == 4 else 'fstpl'} {8 + w * k}(%ebp)" for k in range(4)]
    if form["cancel"]:
        out.append("\tmovl $0x43FA0000, -24(%ebp)")
    out += [f".L{e}_unguarded:"] + four_part_body(e, form)
    return out + [f".L{e}_wide_low:", f"\tjp .L{e}_nan", "\tfstp %st(0)", f".L{e}_wide_bounds:", "\tfstp %st(0)",
                  "\tfstp %st(0)", f".L{e}_wide:"]


def four_part_fast_path(r, w):
    """The stores of four parts that lie within the slot format's range, and, for the multiply
    and divide, their result. The general path reads the status word after each store, which
    waits for the store; parts checked beforehand need no such read.

    The check runs under a control word of 64-bit precision that masks the precision and
    denormal-operand exceptions (any other takes the general path). It compares each part's
    magnitude with the two bounds (an unordered compare: a quiet NaN raises nothing there, and
    the branch taken on the result is no x87 instruction, so that the invalid operation that a
    signalling NaN or an unsupported encoding raises stays pending until the NaN path reads the
    status word and clears it, as the general path does for the store that raises it). A part out of the bounds
    but zero, or a NaN, takes the general path that follows, the x87 stack as it came.

    Checked parts are stored into their slots. The multiply and divide entries take every
    checked part, the divides no zero divisor, and compute the result from the slots with their
    kernel's own code, whose only exception on such parts is the masked inexact result. Where
    the stored parts' exponents lie in the range the result cannot leave (each image doubled,
    which drops the sign, less the range's lowest biased exponent in the same place, and ORed:
    the top bits are clear only when every exponent lies in the range) they need no guard nor a
    wait; elsewhere they guard their probes, so that a part beyond the format goes to the
    kernel, as does an E part that cancels where its halves do not fit doubles: the x87 stack is
    emptied and the kernel called with copies of the slots (.L<entry>_copies), with no status
    word read. The power entries call their kernel so."""
    e = r.entry
    form = FOUR_PART_FORMS.get(r.type + r.mnemonic)
    op = "fstps" if w == 4 else "fstpl"
    # 64-bit precision only: under 53 bits the E multiply's own code and the kernel's can differ
    # in the precision flag.
    cw = ["\tmovzwl -4(%ebp), %eax", "\tandl $0x0322, %eax", "\tcmpl $0x0322, %eax", f"\tjne .L{e}_general"]
    # With `thread_word` the thread's control word (include/rt/x87.h) is recognised by one compare
    # and any other checked out of line (.L<entry>_control, laid before the exits).
    other = []
    if form and form.get("thread_word"):
        out = ["\tfnstcw -4(%ebp)", f"\tcmpw ${THREAD_CW:#06x}, -4(%ebp)", f"\tjne .L{e}_control",
               f".L{e}_controlled:"]
        other = [f".L{e}_control:"] + cw + [f"\tjmp .L{e}_controlled"]
    else:
        out = ["\tfnstcw -4(%ebp)"] + cw
    window = form and form.get("window")
    if window:
        out += four_part_window(r, w, form)
    if w == 8:
        out += [] if window else ["\tcall zar2math_pc_ecx", "\taddl $_GLOBAL_OFFSET_TABLE_, %ecx"]
        out += ["\tfldl .Lfour_part_bounds_d@GOTOFF(%ecx)", "\tfldl .Lfour_part_bounds_d+8@GOTOFF(%ecx)"]
    counted = form and form.get("counted")
    if w == 4:
        # Counted, the bounds the other way up (low on top), as the window's.
        low, high = FOUR_PART_BOUNDS[w]
        loads = ["\tflds -12(%ebp)", "\tflds -16(%ebp)"]
        out += [f"\tmovl ${low:#x}, -12(%ebp)", f"\tmovl ${high:#x}, -16(%ebp)"] + (loads[::-1] if counted else loads)
    if counted:
        # Every part has passed the window's compares, none a NaN: the parts the format's bounds
        # pass are counted without a branch, and any other sends them all to the compares below,
        # laid after the path (high on top again), which find that part zero, tiny or beyond the
        # format. The T divide computes from its held divisor there, with its probes guarded (no
        # part is zero).
        out += four_part_counted(e) + [f"\tjnz .L{e}_each", "\tfstp %st(0)", "\tfstp %st(0)"]
        if form.get("held"):
            out += held_divisor(e, "_wide", form["body"], f", {form['guard']}", f".L{e}_guarded")
        out.append(f".L{e}_normal:")
        each = [f".L{e}_each:", "\tfxch"]
    else:
        each = out
    if form:
        each.append(f"\tmovl $0, {TINY_MASK}(%ebp)")
    checks, small = four_part_checks(e, True, tiny=bool(form))
    each += checks
    if form:
        each += [f"\tcmpl $0, {TINY_MASK}(%ebp)", f"\tjne .L{e}_tiny"]
        small += tiny_parts(e, w, op)
    if counted:
        small = each + [f"\tjmp .L{e}_normal"] + small
    for k in range(4):
        out.append(f"\t{op} {8 + k * w}(%ebp)")
    if form:
        name, cancel, guard = form["body"], form["cancel"], form["guard"]
        at, bit, bias = IMAGE_EXPONENT[w]
        shift = bit + 1
        # With a window the path within it computes the result: the test here rejoins it.
        within, jump = (f".L{e}_unguarded", "jz") if window else (None, "jnz")

        def exponents_within(lowest, size, beyond):
            # EDX, so that ECX keeps the global offset table of the double entries.
            test = []
            for k in range(4):
                reg = "%eax" if k == 0 else "%edx"
                test += [f"\tmovl {8 + k * w + at}(%ebp), {reg}",
                         f"\tleal {-((bias + lowest) << shift)}({reg},{reg}), {reg}"]
                if k:
                    test.append("\torl %edx, %eax")
            return test + [f"\ttestl ${-(size << shift) & 0xFFFFFFFF:#x}, %eax", f"\t{jump} {within or beyond}"]

        if form.get("divisor"):
            # c = d = 0: each image doubled (which drops the sign), ORed with its low word (D).
            low = lambda k: [f"\torl {8 + k * w}(%ebp), {'%eax' if k == 2 else '%edx'}"] if w == 8 else []
            out += ([f"\tmovl {8 + 2 * w + at}(%ebp), %eax", "\taddl %eax, %eax"] + low(2) +
                    [f"\tmovl {8 + 3 * w + at}(%ebp), %edx", "\taddl %edx, %edx"] + low(3) +
                    ["\torl %edx, %eax", f"\tjz .L{e}_copies"])
        if cancel:
            g = f", {guard}" if guard else ""
            out.append("\tmovl $0x43FA0000, -24(%ebp)")
            if form.get("unguarded"):
                # Unguarded: no probe can raise a condition, and nothing is left to wait for.
                out += exponents_within(*form["unguarded"], f".L{e}_guarded")
                if not window:
                    out += four_part_body(e, form)
                out.append(f".L{e}_guarded:")
            out += [four_part_body(e, form, g)[0], f".L{e}_join:", f"\t{name}_END -20(%ebp){g}", "\tfwait"]
        elif guard:
            if form.get("unguarded"):
                out += exponents_within(*form["unguarded"], f".L{e}_guarded")
                if not window:
                    out += four_part_body(e, form)
            if form.get("unguarded") or form.get("held"):
                out.append(f".L{e}_guarded:")
            # The held divide's guarded parts wait for nothing, as its held path does.
            out += [f"\t{name} -20(%ebp), {guard}"] + ([] if form.get("held") else ["\tfwait"])
        else:
            out.append(f"\t{name} -20(%ebp)")
        out += ["\tleave", "\tret"]
        # The guards' exits (a part and its copy) and the cancelling parts' (E), which first
        # try their compensated part.
        exits = [(f"9{n}", n + 1) for n in ((1, 2) if guard else ())]
        exits += [(f".L{e}_cancel{n}_kernel", n) for n in sorted(set(cancel or ()))]
        if cancel:
            out += compensated_parts(e, name, guard)
        for label, pops in exits:
            out += [f"{label}:"] + ["\tfstp %st(0)"] * pops + [f"\tjmp .L{e}_copies"]
    else:
        out.append(f"\tjmp .L{e}_copies")
    return out + small + other + four_part_exits(e)


# The cells of the E entries' compensated parts: the halves of a, b, c, d (16 bytes a part),
# below the entry's frame.
HALVES = {"a": -96, "b": -80, "c": -64, "d": -48}
# The compensated parts of the E multiply and divide, as the kernels form them, from the stack
# each cancelling part leaves (math/kernels/complex_arithmetic.inc) to the body's end
# (.L<entry>_join); "error x y" pushes the exact error of the product x·y on top.
COMPENSATED = {
    ("E_MULTIPLY", 3): """\tfxch                            // ac, r, bd
error a c
\tfstp %st(1)                     // e(ac), r, bd
\tfxch %st(2)                     // bd, r, e(ac)
error b d
\tfstp %st(1)                     // e(bd), r, e(ac)
\tfsubr %st(2), %st               // e(ac) - e(bd), r, e(ac)
\tfaddp
\tfstp %st(1)
\tGUARDED {guard}, 1
\tfstl -20(%ebp)
\tfldl 16(%ebp)                   // the imaginary part cannot cancel as well
\tfmull 24(%ebp)
\tfldl 8(%ebp)
\tfmull 32(%ebp)
\tfaddp""",
    ("E_MULTIPLY", 4): """\tfxch                            // ad, i, bc, r
error a d
\tfstp %st(1)                     // e(ad), i, bc, r
\tfxch %st(2)                     // bc, i, e(ad), r
error b c
\tfstp %st(1)                     // e(bc), i, e(ad), r
\tfaddp %st, %st(2)               // i, e(bc) + e(ad), r
\tfaddp""",
    ("E_DIVIDE", 3): """\tfxch                            // ac, nr, bd
error a c
\tfstp %st(1)                     // e(ac), nr, bd
\tfxch %st(2)                     // bd, nr, e(ac)
error b d
\tfstp %st(1)                     // e(bd), nr, e(ac)
\tfadd %st(2), %st
\tfaddp
\tfstp %st(1)                     // nr
\tE_DENOMINATOR reciprocal
\tfxch
\tfmul %st(1), %st                // real, q
\tGUARDED {guard}, 2
\tfstl -20(%ebp)
\tfxch
\tfldl 24(%ebp)                   // ni = c·b - a·d (the imaginary numerator cannot cancel too)
\tfmull 16(%ebp)
\tfldl 8(%ebp)
\tfmull 32(%ebp)
\tfsubr %st(1), %st
\tfstp %st(1)""",
    ("E_DIVIDE", 5): """\tfxch                            // ad, ni, bc, q, real
error a d
\tfstp %st(1)                     // e(ad), ni, bc, q, real
\tfxch %st(2)                     // bc, ni, e(ad), q, real
error b c
\tfstp %st(1)                     // e(bc), ni, e(ad), q, real
\tfsub %st(2), %st
\tfaddp
\tfstp %st(1)                     // ni, q, real""",
}


def compensated_parts(e, name, guard):
    """The E entries' cancelling parts (.L<entry>_cancel<n>, n values on the x87 stack): where
    every part's exponent lies within [-970, 1022] (biased 53 to 2045; zero goes to the kernel),
    its halves fit doubles: the parts are split below the frame and the cancelling part formed
    from the exact errors of its products, as the kernel forms it, then the body's end. Other
    parts go to the kernel (.L<entry>_cancel<n>_kernel)."""
    out = []
    for (body, n), text in COMPENSATED.items():
        if body != name:
            continue
        out.append(f".L{e}_cancel{n}:")
        for k in range(4):
            out += [f"\tmovl {12 + 8 * k}(%ebp), %eax", "\tshrl $20, %eax", "\tandl $0x7FF, %eax",
                    "\tsubl $53, %eax", "\tcmpl $2045 - 53, %eax", f"\tja .L{e}_cancel{n}_kernel"]
        out.append("\tsubl $16, %esp")
        for k, part in enumerate("abcd"):
            out.append(f"\tE_SPLIT_HALVES {8 + 8 * k}, {HALVES[part]}, .Lfour_part_bounds_x+16@GOTOFF(%ecx)")
        for line in text.format(guard=guard).split("\n"):
            if line.startswith("error "):
                _, x, y = line.split()
                line = f"\tE_HALVES_ERROR {HALVES[x]}, {HALVES[y]}"
            out.append(line)
        out.append(f"\tjmp .L{e}_join")
    return out


# The cell of the multiply and divide entries' mask of parts below the format's normal range
# (bit k for part k), and their extended scratch cell.
TINY_MASK, TINY_CELL = -44, -40
# Per slot width: the biased extended exponent less which a tiny part's exponent gives the
# shift of its 64-bit significand onto the format's least denormal (2^-149, 2^-1074), and the
# bit of the image's sign in the word that holds it.
TINY_SHIFT = {4: 16383 + 63 - 149, 8: 16383 + 63 - 1074}


def tiny_parts(e, w, op):
    """The multiply and divide entries' path for nonzero parts below the normal range of the
    slot format (the mask at TINY_MASK), whose stores would raise underflow. Each such part is
    copied into an extended cell, which raises nothing, and where it is a denormal number of
    the format (its significand shifted onto the format's least denormal loses no bit) its
    image is formed in integer registers and written into its slot; the other parts are stored
    into theirs, and the kernel is called with the slots as the general path would call it,
    but without a status word read or a control word load. A part the format cannot hold
    exactly takes the general path, the x87 stack as it came."""
    out = [f".L{e}_tiny:"]
    c = TINY_CELL
    for k in range(4):
        slot = 8 + k * w
        out += [f"\ttestl ${1 << k}, {TINY_MASK}(%ebp)", f"\tjz .L{e}_tiny_next{k}", f"\tfld %st({k})",
                f"\tfstpt {c}(%ebp)", f"\tmovzwl {c + 8}(%ebp), %edx", "\tmovl %edx, %ecx", "\tandl $0x7FFF, %ecx",
                f"\tnegl %ecx", f"\taddl ${TINY_SHIFT[w]}, %ecx", "\tcmpl $63, %ecx", f"\tja .L{e}_general",
                # The significand's trailing zeros (its top bit is set) must cover the shift.
                f"\tbsfl {c}(%ebp), %eax", f"\tjnz .L{e}_tiny_zeros{k}", f"\tbsfl {c + 4}(%ebp), %eax",
                "\taddl $32, %eax", f".L{e}_tiny_zeros{k}:", "\tcmpl %ecx, %eax", f"\tjb .L{e}_general"]
        if w == 4:
            # A shift of 41 or more: the image is the high word shifted by the rest.
            out += [f"\tmovl {c + 4}(%ebp), %eax", "\tshrl %cl, %eax", "\ttestl $0x8000, %edx", f"\tjz .L{e}_tiny_plus{k}",
                    "\torl $0x80000000, %eax", f".L{e}_tiny_plus{k}:", f"\tmovl %eax, {slot}(%ebp)"]
        else:
            out += ["\tpushl %edx", f"\tmovl {c}(%ebp), %eax", f"\tmovl {c + 4}(%ebp), %edx",
                    "\tshrdl %cl, %edx, %eax", "\tshrl %cl, %edx", "\ttestb $32, %cl", f"\tjz .L{e}_tiny_shifted{k}",
                    "\tmovl %edx, %eax", "\txorl %edx, %edx", f".L{e}_tiny_shifted{k}:", "\tpopl %ecx",
                    "\ttestl $0x8000, %ecx", f"\tjz .L{e}_tiny_plus{k}", "\torl $0x80000000, %edx",
                    f".L{e}_tiny_plus{k}:", f"\tmovl %eax, {slot}(%ebp)", f"\tmovl %edx, {slot + 4}(%ebp)"]
        out.append(f".L{e}_tiny_next{k}:")
    # Every image formed: the tiny parts are dropped, the others stored.
    for k in range(4):
        out += [f"\ttestl ${1 << k}, {TINY_MASK}(%ebp)", f"\tjz .L{e}_tiny_store{k}", "\tfstp %st(0)",
                f"\tjmp .L{e}_tiny_stored{k}", f".L{e}_tiny_store{k}:", f"\t{op} {8 + k * w}(%ebp)",
                f".L{e}_tiny_stored{k}:"]
    return out + [f"\tjmp .L{e}_copies"]


def four_part_checks(e, zeros, tiny=False, window=False, counted=False):
    """The compares of the four parts under the bounds high and low on top of the x87 stack:
    a part whose magnitude is below high and not below low passes, and so does a zero
    where `zeros` holds; any other goes to the exits, with the part's copy, high and low on the
    stack (.L<entry>_nan, .L<entry>_out) or high and low (.L<entry>_bounds). Returns the checks,
    which end with the bounds popped, and the code of the zero tests, laid after the path.

    With `window` the bounds lie the other way up (low on top) and each part is compared with
    low first. With window="each" a NaN, unordered, leaves by the same branch as a part below
    it, to .L<entry>_wide_low, which sends it on to .L<entry>_nan before any other x87
    instruction; a part not below high leaves for .L<entry>_wide_bounds with the bounds on the
    stack. With window="once" only a NaN leaves at once (.L<entry>_wide_low); EAX counts the
    parts' compares that fail (a carry below low, none below high) and a count not zero leaves
    for .L<entry>_wide_bounds after the fourth part; with `counted`, EAX counts them down
    (four_part_counted) and that branch takes the flags of the count's last add."""
    if window == "once" and counted:
        return four_part_counted(e, f".L{e}_wide_low") + [f"\tjnz .L{e}_wide_bounds", "\tfstp %st(0)",
                                                          "\tfstp %st(0)"], []
    if window:
        out = ["\txorl %eax, %eax"] if window == "once" else []
        for k in range(4):
            out += [f"\tfld %st({2 + k})", "\tfabs", "\tfucomi %st(1), %st"]
            out += ([f"\tjp .L{e}_wide_low", "\tadcl $0, %eax", "\tfucomip %st(2), %st", "\tsbbl $-1, %eax"]
                    if window == "once" else
                    [f"\tjb .L{e}_wide_low", "\tfucomip %st(2), %st", f"\tjae .L{e}_wide_bounds"])
        if window == "once":
            out += ["\ttestl %eax, %eax", f"\tjnz .L{e}_wide_bounds"]
        return out + ["\tfstp %st(0)", "\tfstp %st(0)"], []
    # Stack: high, low, a, b, c, d. A part below the low bound may be a zero (which no compare
    # leaves unordered any more).
    out, small = [], []
    for k in range(4):
        below = f".L{e}_small{k}" if zeros else f".L{e}_bounds"
        out += [f"\tfld %st({2 + k})", "\tfabs", "\tfucomi %st(1), %st", f"\tjp .L{e}_nan", f"\tjae .L{e}_out",
                "\tfucomip %st(2), %st", f"\tjb {below}"]
        if zeros:
            out.append(f".L{e}_checked{k}:")
            small += [f".L{e}_small{k}:", "\tfldz", f"\tfucomip %st({3 + k}), %st", f"\tje .L{e}_checked{k}"]
            # With `tiny`, a part below the low bound that is not zero is marked at TINY_MASK.
            small += ([f"\torl ${1 << k}, {TINY_MASK}(%ebp)", f"\tjmp .L{e}_checked{k}"] if tiny
                      else [f"\tjmp .L{e}_bounds"])
    return out + ["\tfstp %st(0)", "\tfstp %st(0)"], small


def four_part_counted(e, nan=None):
    """The compares of four parts under the bounds low and high on top of the x87 stack (low
    on top), each part with low first, without a branch but to `nan` where a part is unordered
    (none with nan=None: the parts are ordered): EAX counts down the parts below low and those
    not below high, from the first compare's borrow, and the count's last add sets the flags
    (not zero: a part to look at)."""
    out = []
    for k in range(4):
        out += [f"\tfld %st({2 + k})", "\tfabs", "\tfucomi %st(1), %st"] + ([f"\tjp {nan}"] if nan else [])
        out += ["\tsbbl %eax, %eax" if k == 0 else "\tsbbl $0, %eax", "\tfucomip %st(2), %st", "\tadcl $-1, %eax"]
    return out


def four_part_exits(e):
    """The exits of four_part_checks, which end at .L<entry>_general with the x87 stack as the
    entry received it."""
    # A NaN: its copy, high and low on the stack, an invalid operation perhaps pending.
    return [*clear_pending(f".L{e}_nan", f".L{e}_out"),
            f".L{e}_out:", "\tfstp %st(0)", f".L{e}_bounds:", "\tfstp %st(0)", "\tfstp %st(0)", f".L{e}_general:"]


# The R multiply's and divide's own range: parts within [2^-500, 2^500), where their halves
# fit doubles and nothing overflows or underflows; with Veltkamp's constant 2^32 + 1
# (.Lfour_part_bounds_x). The divide keeps three more values below the frame.
EXTENDED_FORMS = {"MLT": "R_MULTIPLY -80", "DVD": "R_DIVIDE -80, -128"}
# Their far paths' cells (the kernels' RM_FAR and RD_FAR) and the room below the frame for them.
FAR_CELLS = {"MLT": (-120, 48), "DVD": (-180, 112)}


def extended_multiply_fast_path(r):
    """The R multiply or divide of four parts that cannot raise a condition, computed in the
    entry on the x87 stack with its kernel's own code (R_MULTIPLY, R_DIVIDE of
    math/kernels/complex_arithmetic.inc),
    under a control word of 64-bit precision, rounding to nearest and masked precision and
    denormal-operand exceptions: every part a number of magnitude within [2^-500, 2^500),
    checked by unordered compares as the T and E entries check theirs (a signalling NaN's or an
    unsupported encoding's invalid operation is cleared where it is found). Normal parts beyond
    that range take the kernel's far code (R_FAR_ENTRY) where the result stays within the
    format. Any other part or control word takes the entry's general path to the kernel, the
    x87 stack as it came."""
    e = r.entry
    # Each part is compared with the low bound first (the bounds the other way up), so that a
    # NaN leaves by the same branch as a part below it: two branches a part, not three.
    bounds = ["\tfldl .Lfour_part_bounds_x+8@GOTOFF(%ecx)", "\tfldl .Lfour_part_bounds_x@GOTOFF(%ecx)"]
    out = ["\tfnstcw -4(%ebp)", "\tmovzwl -4(%ebp), %eax", "\tandl $0x0F22, %eax", "\tcmpl $0x0322, %eax",
           f"\tjne .L{e}_general", "\tcall zar2math_pc_ecx", "\taddl $_GLOBAL_OFFSET_TABLE_, %ecx"]
    out += bounds
    checks, _ = four_part_checks(e, False, window="each")
    below = ["\tsubl $48, %esp"] if r.mnemonic == "DVD" else []
    out += checks + below + [f"\t{EXTENDED_FORMS[r.mnemonic]}, .Lfour_part_bounds_x+16@GOTOFF(%ecx)", "\tfwait",
                             "\tleave", "\tret"]
    # Parts beyond the range: the kernel's far path where all are normal and the result stays
    # within the format (R_FAR_ENTRY), else the general path.
    # A NaN's exit goes to the general path itself.
    exits = four_part_exits(e)
    exits[exits.index(f"\tjz .L{e}_out")] = f"\tjz .L{e}_nan_quiet"
    exits[exits.index(f".L{e}_out:")-1:exits.index(f".L{e}_out:")] = [
        "\tfnclex", f".L{e}_nan_quiet:", "\tfstp %st(0)", "\tfstp %st(0)", "\tfstp %st(0)", f"\tjmp .L{e}_general"]
    exits[exits.index(f".L{e}_out:"):exits.index(f".L{e}_out:")] = [f".L{e}_wide_low:", f"\tjp .L{e}_nan"]
    exits[exits.index(f".L{e}_bounds:"):exits.index(f".L{e}_bounds:")] = [f".L{e}_wide_bounds:"]
    far = [f"\tsubl ${FAR_CELLS[r.mnemonic][1]}, %esp",
           f"\tR_FAR_ENTRY {r.mnemonic}, -80, -128, {FAR_CELLS[r.mnemonic][0]}, "
           f".Lfour_part_bounds_x+16@GOTOFF(%ecx), .L{e}_general", "\tfwait", "\tleave", "\tret"]
    return out + exits[:-1] + far + exits[-1:]


# Square-root fast path of the S and D entries: the biased extended exponents of the values
# the slot format holds exactly (its least denormal up to its largest binade), the extended
# exponent of its least normal value and the significand bits it keeps from that binade up.
SLOT_FORMAT = {4: (0x3F6A, 0x407E, 0x3F81, 24), 8: (0x3BCD, 0x43FE, 0x3C01, 53)}


def square_root_fast_path(r):
    """The square root of an operand that cannot raise a condition, computed in the entry: a
    positive finite value that the slot format holds (S, D), or one the x87 supports (Q), under
    a control word that masks the precision and denormal-operand exceptions, the only ones the
    root of such a value raises. The root is the kernel's, the x87 root of the operand as the
    kernel receives it: a value the slot holds exactly is its own slot value; another one in the
    slot format's normal range is rounded through the slot. A D root exactly halfway between two
    doubles, which the kernel moves toward the exact root, and every other operand or control
    word take the entry's ordinary path to the kernel, which owns the conditions; it starts at
    .L<entry>_full with the operand on top of the x87 stack."""
    e = r.entry
    out = [*masks_precision_and_denormal("-4(%ebp)", f".L{e}_full"),
           "\tfld %st(0)", "\tfstpt -32(%ebp)", "\tmovzwl -24(%ebp), %ecx"]
    # The sign bit puts a negative operand's exponent word above each range below.
    if r.type == "Q":
        # Biased exponent 0 (zero, denormal) to 0x7FFE, the integer bit set above 0.
        return out + ["\tcmpl $0x7FFE, %ecx", f"\tja .L{e}_full", "\ttestl %ecx, %ecx", f"\tjz .L{e}_root",
                      "\tcmpl $0, -28(%ebp)", f"\tjns .L{e}_full", f".L{e}_root:", "\tfsqrt", "\tleave",
                      "\tret", f".L{e}_full:"]
    w = WIDTH[r.type]
    least, top, normal, kept = SLOT_FORMAT[w]
    hi = NARROW_RANGE[w][1]
    sfx = "s" if w == 4 else "l"
    # A normal slot value holds the operand exactly when the significand bits below its
    # precision are zero (D: the low 11 bits; S: the low 40).
    exact_normal = (["\ttestl $0x7FF, -32(%ebp)"] if w == 8 else
                    ["\tmovl -28(%ebp), %eax", "\tandl $0xFF, %eax", "\torl -32(%ebp), %eax"])
    # An unnormal (the integer bit clear under a nonzero exponent) is no value the x87 computes
    # with: its root would raise invalid operation in the entry; the kernel refuses it.
    out += [f"\tcmpl ${top:#x}, %ecx", f"\tja .L{e}_full", "\tcmpl $0, -28(%ebp)", f"\tjns .L{e}_full",
            f"\tcmpl ${normal:#x}, %ecx", f"\tjb .L{e}_tiny"]
    out += exact_normal + [f"\tjz .L{e}_exact",
            # Not held exactly: rounded through the slot where that cannot overflow.
            f"\tcmpl ${hi:#x}, %ecx", f"\tja .L{e}_full", f"\tfstp{sfx} 8(%ebp)", f"\tfld{sfx} 8(%ebp)",
            f".L{e}_exact:", "\tfsqrt"]
    # Below the normal range the slot holds the operand exactly when the lowest bit set (EDX)
    # lies at or above the bits the denormal drops (EAX); the integer bit is set in this range.
    # Any other tiny operand underflows in its slot and goes to the kernel.
    tiny = [f".L{e}_tiny:", f"\tcmpl ${least:#x}, %ecx", f"\tjb .L{e}_full",
            f"\tmovl ${normal + 64 - kept:#x}, %eax", "\tsubl %ecx, %eax", "\tbsfl -32(%ebp), %edx",
            f"\tjnz .L{e}_low", "\tbsfl -28(%ebp), %edx", "\taddl $32, %edx", f".L{e}_low:",
            "\tcmpl %eax, %edx", f"\tjae .L{e}_exact", f"\tjmp .L{e}_full"]
    if w == 4:
        return out + ["\tleave", "\tret"] + tiny + [f".L{e}_full:"]
    # Halfway: the 11 bits of the extended root below double precision are 10000000000. The
    # operand is still in its cell.
    return out + ["\tfld %st(0)", "\tfstpt -48(%ebp)", "\tmovl -48(%ebp), %ecx", "\tandl $0x7FF, %ecx",
                  "\tcmpl $0x400, %ecx", f"\tje .L{e}_halfway", "\tleave", "\tret",
                  f".L{e}_halfway:", "\tfstp %st(0)", "\tfldt -32(%ebp)", f"\tjmp .L{e}_full"] + tiny + [
                  f".L{e}_full:"]


def operand_in_range(r, cell, least, label, base="%ebp"):
    """Jumps to label unless the extended image at cell({base}) is a zero (least is None) or a
    normal value whose biased exponent lies in [least, the slot format's top], with the integer
    bit set (every normal value the x87 holds has it; an unnormal does not). EAX, ECX. The cell is
    addressed from base."""
    hi = NARROW_RANGE[WIDTH[r.type]][1] if r.type != "Q" else 0x7FFE
    out = [f"\tmovzwl {cell + 8}({base}), %ecx", "\tandl $0x7FFF, %ecx"]
    if least is None:
        ok = f".L{r.entry}_zero{-cell}"
        out += ["\tmovl %ecx, %eax", f"\torl {cell}({base}), %eax", f"\torl {cell + 4}({base}), %eax", f"\tjz {ok}"]
        least = NARROW_RANGE[WIDTH[r.type]][0] if r.type != "Q" else 1
    else:
        ok = None
    out += [f"\tsubl ${least:#x}, %ecx", f"\tcmpl ${hi - least:#x}, %ecx", f"\tja {label}",
            f"\tcmpl $0, {cell + 4}({base})", f"\tjns {label}"]
    if ok:
        out.append(f"{ok}:")
    return out


def absolute_value_fast_path(r):
    """ABS of a Q operand that cannot raise a condition, before the entry lays any frame: a normal
    value (the integer bit set under an exponent from 1 to 0x7FFE) or a zero, by its 80-bit image
    stored into the caller's slot, as the ordinary path stores it there first, has its sign
    cleared. The integer bit is tested first: among the images that have it set only the
    exponent tells a normal value from an infinity, a NaN or a pseudo-denormal; a zero is looked
    for among the others. FLD of a register (the caller leaves the entry seven free), FSTPT and
    FABS raise nothing, so that nothing here can trap; no compare looks at the operand, as one
    raises the denormal-operand exception on a denormal or pseudo-denormal, whose masked flag the
    kernel never sets, and no status word is read. Any other operand takes the entry's ordinary
    path to the kernel, which owns the conditions and lays the frame first (.L<entry>_frame):
    the instructions before it are a procedure of their own (FRAMELESS_FAST_PATHS), its slot at
    4(%esp)."""
    e = r.entry
    head = ["\tfld %st(0)", "\tfstpt 4(%esp)", "\tmovzwl 12(%esp), %ecx", "\tandl $0x7FFF, %ecx",
            "\tcmpl $0, 8(%esp)", f"\tjns .L{e}_unset", "\tsubl $1, %ecx", "\tcmpl $0x7FFD, %ecx",
            f"\tja .L{e}_frame", f".L{e}_pass:", "\tfabs", "\tret",
            f".L{e}_unset:", "\torl 4(%esp), %ecx", "\torl 8(%esp), %ecx", f"\tjz .L{e}_pass", f"\tjmp .L{e}_frame"]
    return head, [f".L{e}_frame:"] + LAY_FRAME


# The least difference of the biased exponents of an S or D dividend and divisor from which the
# entry reduces the dividend by quotients of 40 bits (fused_quotient_remainder) rather than by the
# partial remainder alone, which takes about 1.5 cycles per bit of the quotient. Both widths
# measured their crossing at 44 to 48: two fused steps cost about what the partial remainder
# takes for 46 bits of quotient.
FUSED_QUOTIENT_FROM = 48


def fused_quotient_remainder(e, w):
    """The remainder of an S or D (w = 4, 8) dividend x by a divisor y whose exponents lie
    FUSED_QUOTIENT_FROM or more apart (a D x below 2^1022, so that 1/(|y|·2^k) below stays
    normal; S parts are exact doubles, their quotients far from that bound), both in their slots,
    where the fused multiply-add may be used and the SSE control register rounds to nearest with
    every exception masked: |x| is reduced, in doubles, in m = ceil((d + 1) / 40) steps (d the
    difference of the exponents) by Y = |y|·2^k, k = 40(m - 1), ..., 40, 0. Each step takes the
    quotient q, R·(1/Y) rounded to the nearest integer (R below 2^40 Y, the reciprocal's and the
    product's rounding within 2^-12 of the quotient), and R - q·Y by one fused multiply-add, which
    is exact: the difference is a multiple of Y's last place within (0.5 + 2^-12) Y. A negative
    last R takes |y| once more, and x's sign is put on it: x - trunc(x/y)·y exactly, the partial
    remainder's result. The SSE control register is loaded back as it was, its flags with it. Any
    other operands take the partial remainder (.L<entry>_partial)."""
    # The words holding x's and y's signs and exponents, the exponent's place and its mask.
    hx, hy, shift, mask = (12, 20, 20, 0x7FF) if w == 8 else (8, 12, 23, 0xFF)
    out = [f"\tmovl {hx}(%ebp), %ecx", f"\tshrl ${shift}, %ecx", f"\tandl ${mask:#x}, %ecx"]
    if w == 8:
        out += ["\tcmpl $0x7FC, %ecx", f"\tja .L{e}_partial"]
    out += [f"\tmovl {hy}(%ebp), %edx", f"\tshrl ${shift}, %edx", f"\tandl ${mask:#x}, %edx",
            "\tsubl %edx, %ecx", f"\tcmpl ${FUSED_QUOTIENT_FROM}, %ecx", f"\tjl .L{e}_partial",
            "\tmovl %ecx, -40(%ebp)", "\tGOT_BASE", f"\tIF_FUSED_MULTIPLY .L{e}_fused, -44(%ebp)",
            f"\tjmp .L{e}_partial",
            # m = ceil((d + 1) / 40) = (d + 40)·1639 >> 16 for d up to 2046; Y = |y|·2^(40(m - 1)),
            # |x| in XMM0.
            f".L{e}_fused:", "\tmovl -40(%ebp), %ecx", "\taddl $40, %ecx", "\timull $1639, %ecx, %ecx",
            "\tshrl $16, %ecx", "\tleal -1(%ecx), %edx", "\timull $40 << 20, %edx, %edx"]
    if w == 8:
        out += ["\tmovl 20(%ebp), %eax", "\tandl $0x7FFFFFFF, %eax", "\taddl %edx, %eax", "\tvmovd 16(%ebp), %xmm1",
                "\tvpinsrd $1, %eax, %xmm1, %xmm1", "\tvmovsd 8(%ebp), %xmm0", "\tvpsllq $1, %xmm0, %xmm0",
                "\tvpsrlq $1, %xmm0, %xmm0"]
    else:
        out += ["\tvmovd %edx, %xmm2", "\tvpsllq $32, %xmm2, %xmm2", "\tvmovss 12(%ebp), %xmm1",
                "\tvcvtss2sd %xmm1, %xmm1, %xmm1", "\tvpsllq $1, %xmm1, %xmm1", "\tvpsrlq $1, %xmm1, %xmm1",
                "\tvpaddq %xmm2, %xmm1, %xmm1", "\tvmovss 8(%ebp), %xmm0", "\tvcvtss2sd %xmm0, %xmm0, %xmm0",
                "\tvpsllq $1, %xmm0, %xmm0", "\tvpsrlq $1, %xmm0, %xmm0"]
    return out + [
            "\tmovl $0x3FF00000, %eax", "\tvmovd %eax, %xmm2", "\tvpsllq $32, %xmm2, %xmm2",
            "\tvdivsd %xmm1, %xmm2, %xmm2", "\tmovl $0x3D700000, %eax", "\tvmovd %eax, %xmm3",
            "\tvpsllq $32, %xmm3, %xmm3", "\tmovl $0x42700000, %eax", "\tvmovd %eax, %xmm4", "\tvpsllq $32, %xmm4, %xmm4",
            f".L{e}_step:", "\tvmulsd %xmm2, %xmm0, %xmm5", "\tvroundsd $8, %xmm5, %xmm5, %xmm5",
            "\tvfnmadd231sd %xmm5, %xmm1, %xmm0", "\tdecl %ecx", f"\tjz .L{e}_stepped", "\tvmulsd %xmm3, %xmm1, %xmm1",
            "\tvmulsd %xmm4, %xmm2, %xmm2", f"\tjmp .L{e}_step",
            f".L{e}_stepped:", "\tvxorpd %xmm5, %xmm5, %xmm5", "\tvucomisd %xmm5, %xmm0", f"\tjae .L{e}_reduced",
            "\tvaddsd %xmm1, %xmm0, %xmm0",
            f".L{e}_reduced:", "\tvmovsd %xmm0, -16(%ebp)", "\tvldmxcsr -44(%ebp)", "\tfstp %st(0)", "\tfstp %st(0)",
            "\tfldl -16(%ebp)", "\tfabs", f"\ttestl $0x80000000, {hx}(%ebp)", f"\tjz .L{e}_signed", "\tfchs",
            f".L{e}_signed:", "\tleave", "\tret"]


def remainder_fast_path(r):
    """MOD of operands that cannot raise a condition, in the entry: a dividend that is zero (Q) or
    normal in the slot format's range, a divisor normal and at least 2^p above the format's least
    normal value, so that the remainder (the dividend itself, or a multiple of the divisor's last
    place) is no denormal; both rounded through their slots (S, D) as the kernel receives them.
    The partial remainder is exact and raises nothing on such operands. Any other operands take
    the entry's ordinary path (.L<entry>_full) to the kernel. S and D screen each operand by its
    slot's own store, as the one-operand entries do (slot_screen), under a control word that masks
    the precision and denormal-operand exceptions: the store, without popping, of a value the slot
    holds as a normal value (the least one left out) raises no unmasked exception; a store that
    raises one writes nothing over the slot's all-ones exponent word and leaves it pending, and
    the way to the ordinary path clears it, whose own stores raise it again and end in clearing
    the flags."""
    e = r.entry
    w = WIDTH[r.type]
    p = {4: 24, 8: 53, 16: 64}[w]
    if r.type == "Q":
        out = ["\tfld %st(0)", "\tfstpt -32(%ebp)", "\tfld %st(1)", "\tfstpt -48(%ebp)"]
        out += operand_in_range(r, -32, None, f".L{e}_full") + operand_in_range(r, -48, 1 + p, f".L{e}_full")
    else:
        sfx = "s" if w == 4 else "l"
        low, span, word = SLOT_NORMALS[w]
        least = (1 + p) << (24 if w == 4 else 21)
        top = low + span
        out = [*masks_precision_and_denormal("-4(%ebp)", f".L{e}_full", True),
               f"\tmovl $-1, {word}(%ebp)", f"\tmovl $-1, {word + w}(%ebp)", f"\tfst{sfx} 8(%ebp)",
               f"\tmovl {word}(%ebp), %edx", "\taddl %edx, %edx", f"\tsubl ${low:#x}, %edx", f"\tcmpl ${span:#x}, %edx",
               f"\tja .L{e}_dividend",
               # Stored without an exception pending: the divisor is brought to the top.
               "\tfxch %st(1)", f"\tfst{sfx} {8 + w}(%ebp)", f"\tmovl {word + w}(%ebp), %edx", "\taddl %edx, %edx",
               f"\tsubl ${least:#x}, %edx", f"\tcmpl ${top - least:#x}, %edx", f"\tja .L{e}_divisor",
               "\tfstp %st(0)", "\tfstp %st(0)", f"\tfld{sfx} {8 + w}(%ebp)", f"\tfld{sfx} 8(%ebp)"]
        out += fused_quotient_remainder(e, w)
    out += [f".L{e}_partial:", "\tfprem", "\tfnstsw %ax", "\ttestl $0x400, %eax", f"\tjnz .L{e}_partial",
            "\tfstp %st(1)", "\tleave", "\tret"]
    if r.type != "Q":
        out += [*clear_pending(f".L{e}_divisor", f".L{e}_divisor_swap"),
                f".L{e}_divisor_swap:", "\tfxch %st(1)", f"\tjmp .L{e}_full",
                *clear_pending(f".L{e}_dividend", f".L{e}_full")]
    return out + [f".L{e}_full:"]


def nearest_whole_fast_path(r):
    """NWN of an operand that cannot raise a condition, in the entry, under a control word that
    masks the precision and denormal-operand exceptions, the only ones the round instruction
    raises on such a value: S and D, a zero or a normal value in the slot format's range, rounded
    through its slot as the kernel receives it; Q, a zero, denormal or normal value (by the x87's
    own examination, which raises nothing). Any other operand or control word takes the entry's
    ordinary path (.L<entry>_full) to the kernel."""
    e = r.entry
    out = [*masks_precision_and_denormal("-4(%ebp)", f".L{e}_full")]
    if r.type != "Q":
        sfx = "s" if r.type == "S" else "l"
        return out + ["\tfld %st(0)", "\tfstpt -32(%ebp)"] + operand_in_range(r, -32, None, f".L{e}_full") + [
            f"\tfstp{sfx} 8(%ebp)", f"\tfld{sfx} 8(%ebp)", "\tfrndint", "\tleave", "\tret", f".L{e}_full:"]
    return out + ["\tfxam", "\tfnstsw %ax", "\tandl $0x4500, %eax",
                  "\tcmpl $0x0400, %eax", f"\tje .L{e}_round",            # normal
                  "\tcmpl $0x4000, %eax", f"\tje .L{e}_round",            # zero
                  "\tcmpl $0x4400, %eax", f"\tjne .L{e}_full",            # denormal
                  f".L{e}_round:", "\tfrndint", "\tleave", "\tret", f".L{e}_full:"]


def single_log_fast_path(r):
    """LOG, LG1 and LG2 of an S operand that cannot raise a condition, in the entry, by the
    kernel's own code (SINGLE_LOG_TREE of math/kernels/single_logarithm.inc): under a control
    word that masks the precision and denormal-operand exceptions, an operand from the least
    normal single (by an unordered compare with the bound in the base's table, which raises
    nothing on a quiet NaN) to the largest one rounds into its slot raising no more than the
    precision exception, and its logarithm is the result; an operand below the least normal
    single that rounds to a denormal one takes the kernel's way for it. The upper bound is told
    by the slot's image, -1 before the store: one below the largest single's comes from an
    operand below it; at that image the operand's compare with the bound decides; above it lie
    an infinity and an operand whose store overflowed (masked, the infinity's image; unmasked,
    the exception pending and the slot as it was, whose error summary bit FNSTSW finds and
    FNCLEX clears, so that the ordinary path's store raises it again). No status word is read
    on the way of an operand in range. Any other
    operand or control word takes the entry's ordinary path (.L<entry>_full). A quiet NaN
    leaves the first compare unordered; a signalling NaN or an unsupported encoding raises
    invalid operation there, which, unmasked, leaves the flags as they were (the parity flag set
    beforehand sends it the NaN's way) and the bound on the stack: the flag is cleared and the
    bound dropped, so that the slot's store raises the exception again on the ordinary path.

    All of that runs without a frame, as the single power's entry does: the frame's cells (-4,
    -16 and -20 off the EBP a frame would have) and the caller's slot are reached from ESP,
    lowered by SINGLE_LOG_CELLS bytes, at the same addresses, and the tables from a label of
    the code (CODE_BASE) with no global offset table. Those instructions are a procedure of
    their own whose trailer has no standard frame and a frame of SINGLE_LOG_CELLS bytes; the
    ordinary path raises ESP again and jumps back into the register-form entries' procedure,
    which lays the frame (.L<entry>_frame). Nothing there can trap: the control word masks the
    precision and denormal-operand exceptions, the only ones that the compares of an ordered
    operand, the slot's store of one in the single range and the logarithm's arithmetic on
    normal values can raise, and the invalid operation of a NaN's compare and the overflow of
    the slot's store are met by FNSTSW and FNCLEX, which do not wait, with only integer
    instructions between."""
    e = r.entry
    base = {"LOG": "ln", "LG1": "log10", "LG2": "log2"}[r.mnemonic]
    code = f".L{e}_code"
    bounds = f"zar2math_single_log_{base}+SINGLE_LOG_BOUNDS-{code}(%ecx)"
    unlay = f"\taddl ${SINGLE_LOG_CELLS}, %esp"

    def at(offset):
        return unframed_cell(SINGLE_LOG_CELLS, offset)
    tree = f"\tSINGLE_LOG_TREE {base}, {at(-16)}, {at(-20)}"
    head = [f"\tsubl ${SINGLE_LOG_CELLS}, %esp", *masks_precision_and_denormal(at(-4), f".L{e}_unlaid"),
            f"\tCODE_BASE {code}", f"\tflds {bounds}",
            "\txorl %eax, %eax", "\tfucomip %st(1), %st", f"\tjp .L{e}_nan", f"\tja .L{e}_tiny",
            f"\tmovl $-1, {at(8)}", f"\tfsts {at(8)}", f"\tmovl {at(8)}, %eax", "\tcmpl $0x7F7FFFFF, %eax",
            f"\tjae .L{e}_top", "\tfstp %st(0)", f".L{e}_stored:", f"{tree}, , -{code}", unlay, "\tret",
            # The largest single's image: the operand's compare with it decides, as below it.
            f".L{e}_top:", f"\tja .L{e}_over", f"\tflds 4+{bounds}", "\tfucomip %st(1), %st", f"\tjb .L{e}_unlaid",
            "\tfstp %st(0)", f"\tjmp .L{e}_stored",
            # Beyond: an infinity, or the store's overflow, pending where unmasked (the slot's
            # image of a NaN kept), cleared before the ordinary path stores again.
            *clear_pending(f".L{e}_over", f".L{e}_unlaid"), f"\tjmp .L{e}_unlaid",
            # Below the least normal single, under 64-bit precision: x + 2^-86 rounds x to the
            # denormal singles' unit as the slot's store would, and the difference is that
            # slot's value, exact; its logarithm is the kernel's, through its product with 2^64.
            f".L{e}_tiny:", f"\tmovzwl {at(-4)}, %eax", "\tandl $0x300, %eax", "\tcmpl $0x300, %eax",
            f"\tjne .L{e}_unlaid", "\tfldz", "\tfucomip %st(1), %st", f"\tjae .L{e}_unlaid", "\tfld %st(0)",
            f"\tfadds 12+{bounds}", f"\tfsubs 12+{bounds}", "\tfldz", "\tfucomip %st(1), %st", f"\tjae .L{e}_zero",
            "\tfstp %st(1)", f"\tfmuls 8+{bounds}", f"\tfstps {at(-20)}", f"\tmovl {at(-20)}, %eax",
            f"{tree}, $-64, -{code}", unlay, "\tret",
            f".L{e}_zero:", "\tfstp %st(0)", f"\tjmp .L{e}_unlaid",
            *clear_pending(f".L{e}_nan", f".L{e}_unlaid"), "\tfstp %st(0)",
            f".L{e}_unlaid:", unlay, f"\tjmp .L{e}_frame"]
    return head, [f".L{e}_frame:"] + LAY_FRAME + [f".L{e}_full:"]


SINGLE_LOG_FAST = ("SLOG", "SLG1", "SLG2")


def single_power_fast_path(r):
    """XPS of a base and an exponent that cannot raise a condition, in the entry, by the
    kernel's own code: under a control word that masks the precision and denormal-operand
    exceptions, a base from the least normal single to the largest one (two unordered compares,
    as the single logarithms' entries make them) rounds into its slot, popped, raising no more
    than the precision exception. The exponent goes into its slot without popping, its image read back
    whole, as the short sine's entry does: an image whose magnitude is a normal single above
    the least one was stored raising no more than the precision exception. A store that raises
    overflow, underflow or invalid operation leaves, unmasked, the slot's image of a NaN,
    stored first, and the exception pending; masked, its infinity, denormal, zero or NaN; the
    image then fails, the flags of those three cleared, as the ordinary path's store finds and
    clears them, and the exponent is taken by the same two compares. (A base below the least
    normal single is not stored: a store raising underflow costs many times a compare.)
    Then an integral exponent of magnitude up to 63, known from its slot's image (its exponent
    and the fraction's bits below its integral ones, by a mask; its magnitude the significand
    times 2^e, shifted), raises the base by repeated squaring (SQUARINGS, of 1/x for a
    negative exponent), as the kernel does up to 1024, and the result is returned when it lies
    within the single range; an integral exponent of magnitude 64 or more goes to the kernel;
    any other exponent takes 2^(y·log2 x) by
    SINGLE_POWER_DOUBLE where the SSE2 doubles may be used (where the processor has not been
    asked yet, the kernel, which asks in its frame, not below these cells; the x87 precision
    exception raised by a sum of the exponent and 2^-200, below half a unit of any normal single
    at any precision, which pops with the exponent), else by SINGLE_LOG and
    SINGLE_POWER_OF_TWO, as the kernel does, when |y·log2 x| < 125, after the precision
    exception that the kernel's rounding of a fractional exponent of 1 or more to an integer
    raises (1 ** 0.5 is exact on the x87 way, 1 ** 1.5 inexact). A positive base below the
    least normal single with an exponent that is not integral takes the kernel's way for it in
    the doubles, under 64-bit precision: x + 2^-86 rounds x to the denormal singles' unit as the
    slot's store would (which would raise the underflow exception), and the difference, that
    slot's value, times 2^64 is a normal single, with the operands kept on the x87 stack until
    the result is there. Any other operand, control word or result takes the entry's ordinary
    path (.L<entry>_full), or calls the kernel with the slots (.L<entry>_slots), which owns the
    conditions.

    All of that but the ordinary path and the kernel's call runs without a frame, as the single
    exponential's entry does: EBP is neither saved nor reloaded, and the frame's cells (-4 to
    -40 off the EBP a frame would have) and the caller's slots are reached from ESP, lowered
    by SINGLE_POWER_CELLS bytes, at the same addresses. Those instructions are a procedure of
    their own whose trailer has no standard frame and a frame of SINGLE_POWER_CELLS bytes, so
    that a walk from an interruption there finds the return address above them. The ordinary
    path (.L<entry>_unlaid) and the kernel's call (.L<entry>_kernel) raise ESP again and jump
    back into the register-form entries' procedure, which lays the frame
    (.L<entry>_frame, .L<entry>_kernel_framed). Nothing there can trap: the control word masks
    the precision and denormal-operand exceptions, the one store that may raise another (the
    exponent's) is followed by integer instructions only until FNSTSW and FNCLEX, which do not
    wait, as is a compare of a signalling NaN, and the arithmetic is on normal singles whose
    powers, logarithms and squarings lie well within the x87 range."""
    e = r.entry
    bounds = "zar2math_single_log_log2+SINGLE_LOG_BOUNDS@GOTOFF(%ecx)"
    exp2 = "zar2math_single_exp2+SINGLE_EXP2_{}@GOTOFF(%ecx)"
    power = "zar2math_single_power+SINGLE_POWER_{}@GOTOFF(%ecx)"
    integral = ["\tfld %st(0)", "\tfrndint", "\tfucomip %st(1), %st"]
    # |y| (below x) within the single range, else to the ordinary path.
    exponent = ["\tfld %st(1)", "\tfabs", f"\tflds {bounds}", "\txorl %eax, %eax", "\tfucomip %st(1), %st",
                f"\tjp .L{e}_nan1", f"\tja .L{e}_drop", f"\tflds 4+{bounds}", "\tfucomip %st(1), %st",
                f"\tjb .L{e}_drop", "\tfstp %st(0)"]
    unlay = f"\taddl ${SINGLE_POWER_CELLS}, %esp"

    def at(offset):
        return unframed_cell(SINGLE_POWER_CELLS, offset)
    head = [f"\tsubl ${SINGLE_POWER_CELLS}, %esp", *masks_precision_and_denormal(at(-4), f".L{e}_unlaid"),
            "\tcall zar2math_pc_ecx", "\taddl $_GLOBAL_OFFSET_TABLE_, %ecx",
           # x (ST0) by compares, then |y|'s image from 0x00800001 to 0x7F7FFFFF.
           f"\tflds {bounds}", "\txorl %eax, %eax", "\tfucomip %st(1), %st", f"\tjp .L{e}_nan", f"\tja .L{e}_tiny",
           f"\tflds 4+{bounds}", "\tfucomip %st(1), %st", f"\tjb .L{e}_unlaid", f"\tfstps {at(8)}",
           f"\tmovl $-1, {at(12)}", f"\tfsts {at(12)}",
           f"\tmovl {at(12)}, %eax", "\tmovl %eax, %edx", "\tandl $0x7FFFFFFF, %edx", "\tcmpl $0x7F800000, %edx",
           f"\tjae .L{e}_exponent", "\tcmpl $0x00800000, %edx", f"\tjbe .L{e}_exponent",
           # y (ST0, x popped) and x in their slots, y's image in EAX, its magnitude in EDX. An
           # integral exponent? From its
           # image, raising nothing, and by one branch: a mask for each biased exponent E of the
           # fraction's bits below the integral ones (E - 127 from 0 to 22), all bits below 1
           # (never integral), none from 2^23 on (always). Integral and up to 63 in magnitude
           # (E <= 132) by the squarings; beyond, to the kernel.
           f".L{e}_stored:", "\tshrl $23, %edx",
           f"\ttestl .L{e}_fractions@GOTOFF(%ecx,%edx,4), %eax", f"\tjz .L{e}_whole",
           f"\tIF_SSE_DOUBLES_ANSWERED .L{e}_doubles, {at(-16)}, .L{e}_slots", "\tfstp %st(0)",
           # The x87 way raises the precision exception where the kernel's rounding of the
           # exponent to an integer does (from 1 on; the doubles' way raises it anyway).
           f"\tmovl {at(12)}, %eax", "\tandl $0x7FFFFFFF, %eax", "\tcmpl $0x3F800000, %eax", f"\tjb .L{e}_below_one",
           "\tfld1", f"\tfadds {power.format('TINY')}", "\tfstp %st(0)", f".L{e}_below_one:",
           f"\tmovl {at(8)}, %eax", f"\tSINGLE_LOG log2, {at(-16)}, {at(-20)}", f"\tfmuls {at(12)}",
           "\tfld %st(0)", "\tfabs", f"\tflds {exp2.format('BOUND')}", "\tfucomip %st(1), %st", "\tfstp %st(0)",
           f"\tjbe .L{e}_slots", f"\tSINGLE_POWER_OF_TWO {at(-24)}", unlay, "\tret",
           f".L{e}_doubles:", f"\tfaddl .L{e}_inexact@GOTOFF(%ecx)", "\tfstp %st(0)",
           f"\tSINGLE_POWER_DOUBLE {at(8)}, {at(12)}, {at(-32)}, .L{e}_kernel, , raised, leaves, ${SINGLE_POWER_CELLS}",
           f".L{e}_whole:", "\tfstp %st(0)", "\tcmpl $132, %edx", f"\tja .L{e}_kernel",
           # |y| = m·2^(e - 23) with m the significand, times 1/x for a negative y.
           f"\tflds {at(8)}", "\ttestl %eax, %eax", f"\tjns .L{e}_positive", "\tfld1", "\tfdivp",
           f".L{e}_positive:", "\tandl $0x7FFFFF, %eax", "\torl $0x800000, %eax",
           f"\timull .L{e}_units-4*127@GOTOFF(%ecx,%edx,4), %eax", "\tshrl $23, %eax",
           "\tSQUARINGS_6",
           # Within the single range, or to the kernel, which raises the condition.
           f"\tflds {bounds}", "\tfucomip %st(1), %st", f"\tja .L{e}_slots", f"\tflds 4+{bounds}",
           "\tfucomip %st(1), %st", f"\tjb .L{e}_slots", unlay, "\tret",
           f".L{e}_slots:", "\tfstp %st(0)", f".L{e}_kernel:", unlay, f"\tjmp .L{e}_kernel_framed",
           # A failed image of y (ST0, x in its slot): the flags of a store that could not be
           # made cleared, as the ordinary path clears them; then x from its slot above y (as
           # the ordinary path would take it: its store is exact), |y| by the compares and,
           # within the range, y's store again.
           f".L{e}_exponent:", "\tfnstsw %ax", "\ttestb $0x19, %al", f"\tjz .L{e}_compares", "\tfnclex",
           f".L{e}_compares:", f"\tflds {at(8)}"] + exponent + ["\tfstp %st(0)", f"\tfsts {at(12)}", f"\tmovl {at(12)}, %eax",
           "\tmovl %eax, %edx", "\tandl $0x7FFFFFFF, %edx", f"\tjmp .L{e}_stored",
           # A positive x below the least normal single, under 64-bit precision; its exponent
           # is checked as the others are, its slot stored and tested for an integral value.
           f".L{e}_tiny:", f"\tmovzwl {at(-4)}, %eax", "\tandl $0x300, %eax", "\tcmpl $0x300, %eax",
           f"\tjne .L{e}_unlaid", "\tfldz", "\tfucomip %st(1), %st", f"\tjae .L{e}_unlaid"] + exponent + [
           "\tfld %st(1)", f"\tfstps {at(12)}", f"\tflds {at(12)}"] + integral + [
           "\tfstp %st(0)", f"\tje .L{e}_unlaid", "\tfld %st(0)", f"\tfadds {power.format('UNIT')}",
           f"\tfsubs {power.format('UNIT')}", "\tfldz", "\tfucomip %st(1), %st", f"\tjae .L{e}_drop",
           f"\tfmuls {power.format('TWO64')}", f"\tfstps {at(-40)}",
           f"\tIF_SSE_DOUBLES_ANSWERED .L{e}_tiny_doubles, {at(-16)}, .L{e}_unlaid",
           f"\tjmp .L{e}_unlaid", f".L{e}_tiny_doubles:",
           f"\tSINGLE_POWER_DOUBLE {at(-40)}, {at(12)}, {at(-32)}, .L{e}_unlaid, $-64", "\tfstp %st(1)", "\tfstp %st(1)",
           unlay, "\tret",
           # A NaN exponent: its invalid operation, if raised, is cleared, as for the base.
           *clear_pending(f".L{e}_nan1", f".L{e}_drop"), "\tfstp %st(0)",
           f".L{e}_drop:", "\tfstp %st(0)", f"\tjmp .L{e}_unlaid",
           *clear_pending(f".L{e}_nan", f".L{e}_unlaid"), "\tfstp %st(0)",
           f".L{e}_unlaid:", unlay, f"\tjmp .L{e}_frame"]
    out = [f".L{e}_kernel_framed:"] + LAY_FRAME + ["\tpushl 12(%ebp)", "\tpushl 8(%ebp)", f"\tjmp .L{e}_call",
                                                   f".L{e}_frame:"] + LAY_FRAME + [f".L{e}_full:"]
    # The double 2^-200, the fractions' masks of the integral exponents' test by biased
    # exponent, 0x7FFFFF >> e for e = E - 127 from 0 to 22, and the units 2^e up to 5.
    masks = ", ".join(f"{0x7FFFFF >> k:#08x}" for k in range(23))
    units = ", ".join(str(1 << k) for k in range(6))
    out += ["\t.section .rodata", "\t.p2align 3", f".L{e}_inexact:", "\t.quad 0x3370000000000000",
            f".L{e}_fractions:", "\t.fill 127, 4, 0xFFFFFFFF",
            f"\t.long {masks}", "\t.fill 106, 4, 0", f".L{e}_units:", f"\t.long {units}", "\t.previous"]
    return head, out


def single_exp_fast_path(r):
    """EXP of an S operand whose result is a normal single, in the entry, by the kernel's own
    code (SINGLE_EXP and SINGLE_EXP_EDGE of math/kernels/single_exponential.inc): under a
    control word that rounds to nearest with a precision of 53 or 64 bits (its bits 9 to 11 are
    001), as the kernel's way needs, and masks the precision and denormal-operand exceptions, an
    operand of magnitude from the least normal single to 86.64 (two unordered compares with the
    bounds in the kernel's constants, which raise nothing on a quiet NaN), or from there to
    88.72283 or -87.33654 (two more), rounds into its slot raising no more than the precision
    exception, and the kernel's way for that slot is the result: within 86.64 from the operand
    itself when the slot holds it exactly (its reload compared with it, beside the chain rather
    than in it), else from the slot's value; one below the least normal single, whose slot is a
    zero or a denormal, gives 1, as the kernel does. No status word is read on that path.

    Up to 86.64 and for the tiny operands the entry lays no frame: the caller's slot is its
    only cell (the control word's image, the operand, then n), and EBP is neither saved nor
    restored. A caller that leaves its own frame by EBP after the call would otherwise wait
    for the reload of the EBP the entry saved, a store and load in its chain from call to call.
    Those frameless instructions are a procedure of their own (a FRAMELESS_ENTRIES_KEY), whose
    trailer says it has no standard frame and keeps nothing on the stack, so that a walk from
    an interruption there finds the return address at the stack pointer and goes on to the
    caller's own frame. The operands beyond 86.64 and the entry's ordinary path (.L<entry>_full)
    jump back into the register-form entries' procedure, which lays the frame first
    (.L<entry>_edge_framed, .L<entry>_frame), the ordinary path with the operand as it came. A
    signalling NaN or an unsupported encoding that raises an unmasked invalid operation at the
    first compare leaves the flags of the test before it (parity set: the NaN's way), the bound
    on the stack and the error summary bit set: the flag is cleared and the bound dropped, so
    that the slot's store raises the exception again on the ordinary path."""
    e = r.entry
    c = "zar2math_single_exp+SINGLE_EXP_{}@GOTOFF(%ecx)"
    return (["\tfnstcw 4(%esp)", "\tmovzwl 4(%esp), %eax", "\tandl $0xE22, %eax", "\tcmpl $0x222, %eax",
            f"\tjne .L{e}_frame", "\tcall zar2math_pc_ecx", "\taddl $_GLOBAL_OFFSET_TABLE_, %ecx",
            "\tfld %st(0)", "\tfabs", f"\tflds {c.format('LEAST')}", "\txorl %eax, %eax", "\tfucomip %st(1), %st",
            f"\tjp .L{e}_nan", f"\tja .L{e}_tiny", f"\tflds {c.format('BOUND')}", "\tfucomip %st(1), %st",
            f"\tjb .L{e}_edge", "\tfstp %st(0)", "\tfsts 4(%esp)", "\tflds 4(%esp)", "\tfucomip %st(1), %st",
            f"\tjne .L{e}_wide", f".L{e}_single:", "\tSINGLE_EXP 4(%esp)", "\tret",
            # An operand with more bits than its slot keeps: the slot's value instead.
            f".L{e}_wide:", "\tfstp %st(0)", "\tflds 4(%esp)", f"\tjmp .L{e}_single",
            # Beyond 86.64: from -87.33654 to 88.72283, whose results are still normal singles.
            f".L{e}_edge:", "\tfstp %st(0)", f"\tflds {c.format('UPPER')}", "\tfucomip %st(1), %st",
            f"\tjb .L{e}_frame", f"\tflds {c.format('LOWER')}", "\tfucomip %st(1), %st", f"\tja .L{e}_frame",
            f"\tjmp .L{e}_edge_framed",
            f".L{e}_tiny:", "\tfstp %st(0)", "\tfstp %st(0)", "\tfld1", "\tret",
            *clear_pending(f".L{e}_nan", f".L{e}_out"), "\tfstp %st(0)",
            f".L{e}_out:", "\tfstp %st(0)", f"\tjmp .L{e}_frame"],
            [f".L{e}_edge_framed:"] + LAY_FRAME + ["\tfstps 8(%ebp)", "\tflds 8(%ebp)", "\tSINGLE_EXP_EDGE -24(%ebp)",
             "\tleave", "\tret", f".L{e}_frame:"] + LAY_FRAME + [f".L{e}_full:"])


def integer_power_fast_path(r):
    """XPI of I with an exponent from 1 to 30 whose power fits, in the entry, by the kernel's own
    code (INTEGER_POWER of math/kernels/integer_power.inc). Any other exponent, and a power
    that does not fit, takes the entry's ordinary path (.L<entry>_full) to the kernel, which
    raises the conditions, with the operands as they came."""
    e = r.entry
    return ["\tmovl %eax, 8(%ebp)", "\tmovl %edx, 12(%ebp)", "\tleal -1(%edx), %ecx", "\tcmpl $29, %ecx",
            f"\tja .L{e}_full", "\tpushl %ebx", f"\tINTEGER_POWER .L{e}_over, %ebx", "\tpopl %ebx", "\tleave",
            "\tret", f".L{e}_over:", "\tpopl %ebx", "\tmovl 8(%ebp), %eax", "\tmovl 12(%ebp), %edx",
            f".L{e}_full:"]

def short_sine_cosine_fast_path(r):
    """SIN and COS of a short operand that cannot raise a condition, in the entry, by the
    kernel's own code for it (math/kernels/short_sine_cosine.inc). The operand is stored into
    its slot as the ordinary path stores it, and the slot's image read back whole (a 4-byte
    store forwards to the 4-byte load; the 10-byte image of an extended store does not forward
    to narrower loads). A single value with 2^-32 <= |x| < 2^38 there, on a processor with
    AVX-512, takes the kernel's double evaluation of the slot's value, whose instructions round
    to nearest and raise nothing whatever the control registers say, and neither the control
    word nor the register is read again: a register value that is no single is the kernel's
    operand as the slot holds it (its store, which the ordinary path makes too, raised the
    precision exception; unmasked, that is pending and traps in the entry at its next x87
    instruction, as it traps in the ordinary path). Otherwise, from 2^-32 to below 2^63 (from
    2^31 on by the large reduction), under a control word that rounds to nearest, as the x87
    reductions and fitted polynomials need, with 64-bit precision, under which the second piece
    of pi/2 is the exact sum of two doubles (SHORT_REDUCE_PAIRED: its extended load is the
    slowest instruction of the path), and masks the precision and denormal-operand exceptions
    (the kernel takes the table only with the latter masked), the x87 code runs on the register,
    whose value, loaded again from the slot, must equal it, so that the register holds a single
    value: below 2^23 the kernel's table (SHORT_SINE_COSINE_TABLE), whose value next to a single's
    rounding boundary is dropped for the fitted polynomials of the operand loaded again from the
    slot, from 2^23 the fitted polynomials. Below 2^23 the processor's answer is first compared
    with no (one compare and a branch not taken where it is no; the answer asked or yes goes out
    of line); that way addresses the table from a label of the entry (CODE_BASE, a call to the
    next instruction and a pop), the others add the global offset table's distance to it when
    they leave it. The result is the kernel's:
    the same operations on the same values. The status word is not read, the result
    not probed (a sine of 2^-32 or more is no tiny value) and no wait is needed. Any other
    operand or control word takes the entry's ordinary path (.L<entry>_full) to the kernel,
    which owns the conditions; the quadrant goes to -16(%ebp) (-32(%ebp), 64 bits, from 2^31
    on), where the kernel keeps it. An operand the slot cannot hold (beyond its range, below
    its normal range, a NaN or an unsupported encoding) raised overflow, underflow or invalid
    operation at that store, which, unmasked, leaves the slot as it was (a NaN image, stored
    first, so that the range check fails rather than read the caller's last value) and stays
    pending, and would trap at the next x87 instruction: the flags are cleared before the
    ordinary path's own store (that path, seeing one of them, clears the flags anyway and
    stores again with the exceptions masked)."""
    e = r.entry
    sine = 1 if r.mnemonic == "SIN" else 0
    # Rounding to nearest (bits 10 and 11 clear), 64-bit precision (bits 8 and 9 set) and the
    # precision exception masked (bit 5).
    x87 = ["\tfnstcw -4(%ebp)", "\tmovzwl -4(%ebp), %edx", "\tandl $0xF22, %edx", "\tcmpl $0x322, %edx",
           f"\tjne .L{e}_full", "\tflds 8(%ebp)", "\tfucomip %st(1), %st", f"\tjne .L{e}_full"]
    # ECX the address of .L<entry>_code on the table way, whose constants are addressed from it;
    # the global offset table's address on the others.
    code = f".L{e}_code"
    return [f"\tCODE_BASE {code}", "\tmovl $-1, 8(%ebp)", "\tfsts 8(%ebp)", "\tmovl 8(%ebp), %eax",
            # Single images 0x2F800000 (2^-32) to below 0x5F000000 (2^63), from 0x4F000000 (2^31)
            # on by the large reduction: twice the image without its sign, less 0x5F000000.
            # From 2^-32 to below 2^38 (image 0x52800000) by the double evaluation; the image is not
            # needed after the processor's answer. Below 2^23 (image 0x4B000000) by the table, which
            # one compare tells (the others are out of line); the answer no is asked first, in one
            # compare too.
            "\tleal -0x5F000000(%eax,%eax), %eax", "\tcmpl $0x37000000, %eax", f"\tjae .L{e}_wide",
            f"\tcmpb $0, zar2math_embedded_rounding-{code}(%ecx)", f"\tjne .L{e}_answer",
            f".L{e}_narrow:"] + x87 + [
            f"\tSHORT_SINE_COSINE_TABLE {sine}, .L{e}_hard, -{code}", "\tleave", "\tret",
            f".L{e}_answer:", f"\tGOT_FROM_CODE_BASE {code}", f"\tIF_EMBEDDED_ROUNDING .L{e}_embedded",
            f"\tCODE_BASE_FROM_GOT {code}", f"\tjmp .L{e}_narrow",
            f".L{e}_hard:", "\tfstp %st(0)", "\tflds 8(%ebp)", f"\tGOT_FROM_CODE_BASE {code}",
            f".L{e}_fitted:", "\tSHORT_QUOTIENT", "\tSHORT_REDUCE_PAIRED", "\tmovl QUADRANT, %eax",
            f".L{e}_reduced:", f"\tSHORT_SINE_COSINE_OF_QUADRANT {sine}", "\tleave", "\tret",
            f".L{e}_embedded:", "\tfstp %st(0)", f"\tSHORT_SINE_COSINE_EMBEDDED {sine}, 8(%ebp), QUADRANT_WIDE",
            "\tleave", "\tret",
            f".L{e}_wide:", f"\tGOT_FROM_CODE_BASE {code}", "\tcmpl $0x5F000000, %eax", f"\tjae .L{e}_stored",
            "\tcmpl $0x46000000, %eax", f"\tjae .L{e}_large",
            f"\tIF_EMBEDDED_ROUNDING .L{e}_embedded", "\tmovl 8(%ebp), %eax", "\tandl $0x7FFFFFFF, %eax",
            "\tcmpl $0x4F000000, %eax", f"\tjae .L{e}_large"] + x87 + [f"\tjmp .L{e}_fitted",
            f".L{e}_large:"] + x87 + ["\tSHORT_REDUCE_LARGE", "\tmovl QUADRANT_WIDE, %eax", f"\tjmp .L{e}_reduced",
            f".L{e}_stored:", "\tfnstsw %ax", "\ttestb $0x19, %al", f"\tjz .L{e}_full", "\tfnclex",
            f".L{e}_full:"]


def extended_integer_power_fast_path(r):
    """XPI of Q with 2 <= |n| <= 1024 on a normal base whose partial powers stay within 2^±960,
    under a control word that masks the precision exception, by the kernel's own power by pairs
    (math/kernels/power_by_pairs.inc), which raises no other exception on such operands. The
    base's image goes to its slot for the screens (biased exponent, integer bit). Any other
    operand, control word or processor takes the entry's ordinary path (.L<entry>_full) to the
    kernel, with the operands as they came."""
    e = r.entry
    return ["\tmovl %eax, 24(%ebp)", "\tfld %st(0)", "\tfstpt 8(%ebp)", f"\tPAIRS_SCREEN 16(%ebp), .L{e}_n",
            "\ttestl $0x80000000, 12(%ebp)", f"\tjz .L{e}_n", "\tfnstcw -4(%ebp)", "\ttestb $0x20, -4(%ebp)",
            f"\tjz .L{e}_n", "\tGOT_BASE",
            f"\tPOWER_BY_PAIRS 24(%ebp), -32(%ebp), -24(%ebp), -48(%ebp), -40(%ebp), .L{e}_n, -8(%ebp)", "\tleave",
            "\tret", f".L{e}_n:", "\tmovl 24(%ebp), %eax", f".L{e}_full:"]


# The screen in front of the ordinary path of the commonest one-operand entries: the result's
# instruction, whether the operand's magnitude is screened (ABS, NWN) or the operand itself
# (SQT), the bounds [low, high) from .Lscreen_bounds ("zero": above 0; None: no lower bound),
# and whether a zero passes too.
SCREENED = {
    "QNWN": ("frndint", True, None, ("s", 0), False),
    "QSQT": ("fsqrt", False, "zero", ("s", 0), False),
}
# The S and D square roots' screen (slot_root_screen): the slot's width, the image word (the
# single, or the double's high word) of 2^127 or 2^1023, below which the image is that of an
# operand the slot holds without overflow, and where the least normal value of the slot format
# lies in .Lscreen_bounds.
SLOT_ROOTS = {"SSQT": (4, 0x7F000000, 4), "DSQT": (8, 0x7FE00000, 8)}
# The screen of the S and D absolute values and nearest whole numbers, which is the slot's own
# store (slot_screen): the result's instruction.
SLOT_SCREENED = {"SABS": "fabs", "DABS": "fabs", "SNWN": "frndint", "DNWN": "frndint"}
# The images of the slot formats' normal values that the slot screen takes, shifted left by one
# (the sign dropped): the least normal value's image plus one unit (the least normal value
# itself can be the rounded result of a tiny operand, which flags underflow where it is masked),
# and the span up to the largest finite value's image; the word of the image that holds the
# exponent.
SLOT_NORMALS = {4: (0x01000002, 0xFEFFFFFE - 0x01000002, 8), 8: (0x00200002, 0xFFDFFFFE - 0x00200002, 12)}
# The screens' bounds: single +infinity, the least normal single and double.
SCREEN_BOUNDS = [".Lscreen_bounds:", "\t.long 0x7F800000, 0x00800000", "\t.quad 0x0010000000000000"]
# The bytes a frameless screen keeps below its return address for an 80-bit image: the D
# square root's root (halfway_root); the other screens keep none (the Q absolute value stores its
# operand's image into its slot).
IMAGE_CELLS = 12


def slot_screen(r):
    """The result of an ordinary operand, computed before the entry lays any frame, by the
    store into the slot that the ordinary path makes first: under a control word that masks the
    precision exception (read without waiting; a rounding store or the round instruction raises
    it on an operand that is no value of the slot format or no whole number), the operand is
    stored into its slot as the ordinary path stores it, without popping it, and its image read
    back: a normal value of the slot format (but its least normal value) or a zero that the
    operand is (checked by an unordered compare: a tiny operand stores a zero too) is the
    kernel's operand, and the result is computed from it. No status word is read on this path
    and no 80-bit image is stored. A store that raises an unmasked exception (invalid operation,
    a denormal operand, overflow, underflow) writes nothing and leaves the exception pending:
    the slot's exponent word is set to all ones first, so that the image read back is a NaN's,
    and only integer instructions and the status word's read (FNSTSW, which does not wait)
    follow on the way out. Every other operand goes on to the ordinary path after its own store
    and status read (.L<entry>_slot_stored), with the x87 stack, the slot and the status word
    as that store leaves them; another control word to the ordinary path with the operand as it
    came. Both ways lay the frame first (.L<entry>_frame_stored, .L<entry>_frame): the screen
    is a procedure of its own without a frame (FRAMELESS_FAST_PATHS), its slot at 4(%esp)."""
    e = r.entry
    w = WIDTH[r.type]
    low, span, word = SLOT_NORMALS[w]
    word -= 4
    sfx = "s" if w == 4 else "l"
    out = ["\tfnstcw 4(%esp)", "\ttestb $0x20, 4(%esp)", f"\tjz .L{e}_frame", f"\tmovl $-1, {word}(%esp)",
           f"\tfst{sfx} 4(%esp)", f"\tmovl {word}(%esp), %edx", "\taddl %edx, %edx", f"\tjz .L{e}_screen_zero",
           f"\tsubl ${low:#x}, %edx", f"\tcmpl ${span:#x}, %edx", f"\tja .L{e}_screen_out",
           f".L{e}_screen_pass:", "\tfstp %st(0)", f"\tfld{sfx} 4(%esp)", f"\t{SLOT_SCREENED[r.type + r.mnemonic]}",
           "\tret", f".L{e}_screen_zero:"]
    if w == 8:
        out += ["\tcmpl $0, 4(%esp)", f"\tjne .L{e}_screen_out"]
    # The store completed: no exception is pending; a tiny operand's compare raises no more
    # than the denormal-operand flag its store raised already.
    out += ["\tfldz", "\tfucomip %st(1), %st", f"\tje .L{e}_screen_pass", f".L{e}_screen_out:", "\tfnstsw %ax",
            f"\tjmp .L{e}_frame_stored"]
    return out, ([f".L{e}_frame_stored:"] + LAY_FRAME + [f"\tjmp .L{e}_slot_stored", f".L{e}_frame:"] + LAY_FRAME)


def halfway_root(e, label, kept):
    """After the D root of the screen: a root exactly halfway between two doubles, which the
    kernel moves toward the exact root, found by the kernel's own test of the root's 80-bit
    image (its 11 bits below double precision are 10000000000, one root in about two thousand),
    goes on to the entry's checks with the operand the kernel receives on top: the operand kept
    below the root (kept) or else the slot value. The image is stored in the IMAGE_CELLS bytes
    the D screen keeps below its return address. A double root stored, reloaded and subtracted
    to find it costs more (each store's forwarding lies on the root's path), and so does the
    same test on the x87 stack, from the root's significand (FXTRACT) rounded to double
    precision by adding and subtracting 2048."""
    back = ["\tfstp %st(0)"] + ([] if kept else [f"\tfldl {4 + IMAGE_CELLS}(%esp)"])
    return (["\tfld %st(0)", "\tfstpt (%esp)", "\tmovl (%esp), %eax", "\tandl $0x7FF, %eax", "\tcmpl $0x400, %eax",
             f"\tje .L{e}_{label}"] + (["\tfstp %st(1)"] if kept else []) +
            [f"\taddl ${IMAGE_CELLS}, %esp", "\tret", f".L{e}_{label}:"] + back + [f"\tjmp .L{e}_frame"])


# The square roots' operands below the screen's lower bound that the slot holds exactly, a
# denormal of the slot format: x·2^149 (S) or x·2^1074 (D) is a whole number, as adding and
# subtracting 1.5·2^63 under extended precision shows.
ROOT_TINY = {"SSQT": 0, "DSQT": 16}
ROOT_TINY_DATA = [".Lroot_tiny:\t// 2^149, 2^1074 (extended), 1.5 * 2^63", "\t.quad 0x8000000000000000",
                  "\t.short 0x4094, 0, 0, 0", "\t.quad 0x8000000000000000", "\t.short 0x4431, 0, 0, 0",
                  "\t.quad 0x43E8000000000000"]


def tiny_root(r):
    """The root of a positive operand below the S or D screen's lower bound that the slot holds
    exactly, as a denormal (ROOT_TINY): the kernel's operand is the operand itself, whose root
    is the x87 root of the register (an extended normal value: FSQRT raises nothing but the
    precision exception); the D root halfway between doubles goes on with the operand on top.
    A zero, a negative operand or one the slot would round go on to the entry's checks
    (.L<entry>_screen_out). The scale and the whole-number test raise at most the
    denormal-operand and precision exceptions, masked here; under a precision control below
    extended the test fails and the operand goes on."""
    e = r.entry
    k = r.type + r.mnemonic
    const = f"-.L{e}_code(%ecx)"
    out = [f".L{e}_screen_tiny:", "\tfldz", "\tfucomip %st(1), %st",
           f"\tjae .L{e}_screen_out", "\tfld %st(0)",
           f"\tfldt .Lroot_tiny+{ROOT_TINY[k]}{const}", "\tfmulp %st, %st(1)", "\tfld %st(0)",
           f"\tfaddl .Lroot_tiny+32{const}", f"\tfsubl .Lroot_tiny+32{const}", "\tfucomip %st(1), %st",
           "\tfstp %st(0)", f"\tjne .L{e}_screen_out", "\tfld %st(0)", "\tfsqrt"]
    if k == "DSQT":
        return out + halfway_root(e, "tiny_halfway", True)
    return out + ["\tfstp %st(1)", "\tret"]


def screen_exits(e):
    """A screen's way out after its compares: a NaN's compare that raised an unmasked invalid
    operation (the error summary bit) left the bound on the stack and the exception pending,
    which FNSTSW and FNCLEX, which do not wait, find and clear before the ordinary path's own
    store raises it again."""
    return [*clear_pending(f".L{e}_screen_nan", f".L{e}_screen_out"),
            "\tfstp %st(0)", f".L{e}_screen_out:"]


def screened_fast_path(r):
    """The result of an ordinary operand, computed before the entry lays any frame: under a
    control word that masks the precision and denormal-operand exceptions, an operand whose
    magnitude (NWN) or value (SQT) lies within [low, high), or a zero where that passes, gives
    the result at once: Q NWN takes any finite value, Q SQT (0, +inf). The bounds are compared on
    the x87 stack with unordered compares: no status word is read on this path. Each such
    operand is one the entry's own checks that follow would pass, with the same result; every
    other operand and control word goes on to them with the x87 stack as it came. A compare
    raises invalid operation for a signalling NaN or an unsupported encoding (an unnormal, a
    pseudo-infinity or pseudo-NaN): masked, it leaves the flags unordered and pops the bound;
    unmasked, it leaves the flags as they were (the parity flag, set by the control word's test,
    sends it the NaN's way), the bound on the stack and the error summary bit set in the status
    word, and is cleared there (screen_exits) before the next x87 instruction. A denormal's
    denormal-operand exception is masked. The slot at 4(%esp) serves as the control word's cell:
    the screen is a procedure of its own without a frame (FRAMELESS_FAST_PATHS), and the way to
    the entry's checks lays the frame first (.L<entry>_frame). The bound is addressed from a
    label of the entry (CODE_BASE, a call to the next instruction and a pop), not through the
    global offset table's thunk."""
    e = r.entry
    op, magnitude, low, high, zero = SCREENED[r.type + r.mnemonic]
    out = [f"\tCODE_BASE .L{e}_code", *masks_precision_and_denormal("4(%esp)", f".L{e}_frame", True)]
    # From here the parity flag is set (the test's zero result) for the first compare.
    if magnitude:
        out += ["\tfld %st(0)", "\tfabs"]

    def bound(b):
        sfx, off = b
        return f"\tfld{sfx} .Lscreen_bounds+{off}-.L{e}_code(%ecx)"
    small = f".L{e}_screen_small" if zero else f".L{e}_screen_out"
    if low == "zero":
        out += ["\tfldz", "\tfucomip %st(1), %st", f"\tjp .L{e}_screen_nan", f"\tjae .L{e}_screen_out"]
    elif low:
        out += [bound(low), "\tfucomip %st(1), %st", f"\tjp .L{e}_screen_nan", f"\tja {small}"]
    out += [bound(high), "\tfucomip %st(1), %st"]
    if low is None:
        out.append(f"\tjp .L{e}_screen_nan")
    out += [f"\tjbe .L{e}_screen_out", f".L{e}_screen_pass:"]
    if magnitude:
        out.append("\tfstp %st(0)")
    out += [f"\t{op}", "\tret"]
    if zero:
        out.append(f".L{e}_screen_small:")
        out += ["\tfldz", "\tfucomip %st(1), %st", f"\tje .L{e}_screen_pass", f"\tjmp .L{e}_screen_out"]
    out += screen_exits(e)
    if magnitude:
        out.append("\tfstp %st(0)")
    return out + [f"\tjmp .L{e}_frame"], [f".L{e}_frame:"] + LAY_FRAME


def slot_root_screen(r):
    """The S or D root of an ordinary operand, computed before the entry lays any frame: under a
    control word that masks the precision and denormal-operand exceptions, an operand from the
    least normal value of the slot format (SLOT_ROOTS) to below 2^127 or 2^1023 is rounded
    through its slot, as the kernel receives it, and its root taken: of the register itself when
    the slot's reload equals it (compared beside the root's chain rather than in it), else of the
    reload; a D root halfway between two doubles goes on (halfway_root). The lower bound is an
    unordered compare with the least normal value in .Lscreen_bounds, which raises nothing on a
    quiet NaN; a smaller operand takes tiny_root. The upper bound is told by the slot's image,
    its exponent word laid all ones first: an image word below that of 2^127 or 2^1023 is that of
    an operand below it that the store held without overflow (a load, a compare and a branch the
    processor fuses, where a second bound's load and compare cost more). At the bound's own image
    (D: the low word zero) the reload's compare with the operand decides, as the compare with the
    bound did. Any other image word (an operand at or above the bound, an infinity, an overflow's
    result where it is masked, or the word as laid where it is not and the store wrote nothing)
    goes on to the entry's checks with the operand as it came; an overflow left pending there
    (the error summary bit) is cleared by FNSTSW and FNCLEX, which do not wait, so that the
    ordinary path's store raises it again, and the flags the store raised where it is masked
    (overflow, precision) the ordinary path's store raises again. No status word is read on the
    way of an operand in range.

    Nothing there can trap. A pending exception can meet a waiting instruction only after the
    control word's test (FNSTCW does not wait) has found the precision and denormal-operand
    exceptions masked. The bound's compare raises nothing on an ordered operand but the
    denormal-operand exception, masked, and invalid operation on a signalling NaN or an
    unsupported encoding, which, unmasked, leaves the flags as they were (the parity flag from
    the control word's test sends it the NaN's way) and is cleared before the next x87
    instruction (screen_exits). The slot's store of an operand at or above the least normal
    value raises at most the precision exception, masked, and overflow: that, unmasked, is met
    by the image word as laid and FNSTSW and FNCLEX, with only integer instructions between;
    past the image's test nothing is pending, and the reload's compares and FSQRT of a normal
    value raise at most the precision exception."""
    e = r.entry
    k = r.type + r.mnemonic
    w, top, least = SLOT_ROOTS[k]
    sfx = {4: "s", 8: "l"}[w]
    if w == 8:
        cells, slot, word = [f"\tsubl ${IMAGE_CELLS}, %esp"], f"{4 + IMAGE_CELLS}(%esp)", f"{8 + IMAGE_CELLS}(%esp)"
    else:
        cells, slot, word = [], "4(%esp)", "4(%esp)"
    out = cells + [*masks_precision_and_denormal(slot, f".L{e}_frame", True), f"\tCODE_BASE .L{e}_code",
                   f"\tfld{sfx} .Lscreen_bounds+{least}-.L{e}_code(%ecx)",
                   "\tfucomip %st(1), %st", f"\tjp .L{e}_screen_nan", f"\tja .L{e}_screen_tiny", f"\tmovl $-1, {word}",
                   f"\tfst{sfx} {slot}", f"\tmovl {word}, %eax", f"\tcmpl ${top:#x}, %eax", f"\tjae .L{e}_screen_over",
                   f"\tfld{sfx} {slot}", "\tfucomip %st(1), %st", f"\tjne .L{e}_screen_rounded", f".L{e}_screen_exact:",
                   "\tfsqrt"]
    out += halfway_root(e, "screen_halfway", False) if cells else ["\tret"]
    out += [f".L{e}_screen_rounded:", "\tfstp %st(0)", f"\tfld{sfx} {slot}", f"\tjmp .L{e}_screen_exact"]
    out += tiny_root(r)
    # The bound's own image (D: its high word, the low one zero) is also that of an operand
    # below the bound that the store rounded up: the reload's compare with the operand decides.
    low_word = [f"\tcmpl $0, {slot}", f"\tjne .L{e}_screen_out"] if cells else []
    out += [f".L{e}_screen_over:", f"\tje .L{e}_screen_top", "\tfnstsw %ax", "\ttestb $0x80, %al",
            f"\tjz .L{e}_screen_out", "\tfnclex", f"\tjmp .L{e}_screen_out", f".L{e}_screen_top:"] + low_word + [
            f"\tfld{sfx} {slot}", "\tfucomip %st(1), %st", f"\tja .L{e}_screen_rounded", f"\tjmp .L{e}_screen_out"]
    out += screen_exits(e) + [f"\tjmp .L{e}_frame"]
    return out, [f".L{e}_frame:"] + ([f"\taddl ${IMAGE_CELLS}, %esp"] if cells else []) + LAY_FRAME


def short_error_function_fast_path(r):
    """ERF and ERC of a short operand that cannot raise a condition, in the entry, by the
    kernels' own code (SHORT_ERF of math/kernels/short_error_function.inc): under a control word
    that masks the precision and denormal-operand exceptions, an operand whose magnitude lies
    from the least normal single to 6.6 (ERF) or 10 (ERC), by two unordered compares as the
    single logarithms' entries make them, rounds into its slot raising no more than the
    precision exception; ERC takes it only up to 9.125, below the operands whose result leaves
    the single's range. The kernel's result of that slot is the result. Any other operand or
    control word takes the entry's ordinary path (.L<entry>_full) with the operand as it came."""
    e = r.entry
    erf = 1 if r.mnemonic == "ERF" else 0
    bound = 0x40D33333 if erf else 0x41200000
    out = [*masks_precision_and_denormal("-4(%ebp)", f".L{e}_full"),
           "\tmovl $0x00800000, -16(%ebp)", f"\tmovl ${bound:#010x}, -20(%ebp)",
           "\tfld %st(0)", "\tfabs", "\tflds -16(%ebp)", "\txorl %eax, %eax", "\tfucomip %st(1), %st",
           f"\tjp .L{e}_nan", f"\tja .L{e}_pop", "\tflds -20(%ebp)", "\tfucomip %st(1), %st", f"\tjb .L{e}_pop",
           "\tfstp %st(0)", "\tfsts 8(%ebp)", "\tmovl 8(%ebp), %edx"]
    if not erf:
        out += ["\tcmpl $0x41120000, %edx", f"\tjg .L{e}_full"]
    out += ["\tfstp %st(0)", "\tflds 8(%ebp)", "\tfabs", "\tandl $0x7FFFFFFF, %edx", "\tGOT_BASE",
            f"\tSHORT_ERF {erf}, -16(%ebp), -20(%ebp), SERF_NO_PROBE, -24(%ebp)", "\ttestb $0x80, 11(%ebp)",
            f"\tjz .L{e}_positive"]
    out += ["\tfchs"] if erf else ["\tfsubrs .Lserf_two@GOTOFF(%ecx)"]
    return out + [f".L{e}_positive:", "\tleave", "\tret", *clear_pending(f".L{e}_nan", f".L{e}_pop"),
                  "\tfstp %st(0)", f".L{e}_pop:", "\tfstp %st(0)", f".L{e}_full:"]


# Entries that compute their result themselves when the operand cannot raise a condition.
FAST_PATHS = {"IXPI": integer_power_fast_path,
              "QXPI": extended_integer_power_fast_path,
              "SSQT": square_root_fast_path, "DSQT": square_root_fast_path,
              "QSQT": square_root_fast_path, "RMLT": extended_multiply_fast_path,
              "RDVD": extended_multiply_fast_path,
              "SMOD": remainder_fast_path, "DMOD": remainder_fast_path, "QMOD": remainder_fast_path,
              "QNWN": nearest_whole_fast_path,
              "SSIN": short_sine_cosine_fast_path, "SCOS": short_sine_cosine_fast_path,
              "SERF": short_error_function_fast_path, "SERC": short_error_function_fast_path}
# Those that run before the entry's frame is laid, with the bytes each keeps below its return
# address there, and lay the frame where they leave for the ordinary path.
FRAMELESS_FAST_PATHS = {"SEXP": (single_exp_fast_path, 0), "SXPS": (single_power_fast_path, SINGLE_POWER_CELLS),
                        **{k: (screened_fast_path, 0) for k in SCREENED},
                        **{k: (slot_root_screen, IMAGE_CELLS if k == "DSQT" else 0) for k in SLOT_ROOTS},
                        **{k: (slot_screen, 0) for k in SLOT_SCREENED}, "QABS": (absolute_value_fast_path, 0)}
FRAMELESS_FAST_PATHS.update((name, (single_log_fast_path, SINGLE_LOG_CELLS)) for name in SINGLE_LOG_FAST)


def register_entry(r):
    n, ints = parts(r)
    w = WIDTH[r.type]
    out = [f"\t.globl {r.entry}", f"\t.type {r.entry}, @function"]
    frameless = r.type + r.mnemonic in FRAMELESS_FAST_PATHS
    if frameless:
        # The entry's frameless instructions, laid apart as a procedure without a standard
        # frame; the rest lays the frame and stays in the register-form entries' procedure.
        fast, cells = FRAMELESS_FAST_PATHS[r.type + r.mnemonic]
        head, framed = fast(r)
        key = FRAMELESS_ENTRIES_KEY + list(FRAMELESS_FAST_PATHS).index(r.type + r.mnemonic)
        out += (frameless_procedure(r.entry, head, cells, key) +
                [f"\t.globl {framed_symbol(r)}", f"\t.hidden {framed_symbol(r)}", f"{framed_symbol(r)}:"] + framed)
    else:
        out += [f"{r.entry}:"] + LAY_FRAME
    fast = FAST_PATHS.get(r.type + r.mnemonic)
    if fast:
        out += fast(r)
    int_regs = ["%eax", "%edx"]
    int_base = 8 + n * w
    for i in range(ints):
        out.append(f"\tmovl {int_regs[i]}, {int_base + 4 * i}(%ebp)")
    total = n * w + 4 * ints
    narrowed = n and w in (4, 8)
    if n:
        if narrowed:
            out += narrow_stores(r, n, w, total)
        else:
            # Extended parts go to their slots and to the kernel's copies from the register.
            out.append(f"\tsubl ${total}, %esp")
            for k in range(n):
                out += ["\tfld %st(0)", f"\tfstpt {8 + k * w}(%ebp)", f"\tfstpt {k * w}(%esp)"]
            for off in range(n * w, total, 4):
                out += [f"\tmovl {8 + off}(%ebp), %ecx", f"\tmovl %ecx, {off}(%esp)"]
            out.append("\tfwait")
    if n == 4 and narrowed:
        out.append(f".L{r.entry}_copies:")
    if not n or narrowed:
        for off in range(total - 4, -4, -4):
            out.append(f"\tpushl {8 + off}(%ebp)")
    if narrowed:
        out.append(f".L{r.entry}_call:")
    out += [f"\tcall {kernel_symbol(r)}", "\tleave", "\tret"]
    if not frameless:
        out.append(f"\t.size {r.entry}, .-{r.entry}")
    return out + [""]


def frameless_procedure(entry, code, cells, key):
    """An entry's instructions that run before any frame is laid, as a procedure of their own
    in the section of its key (FRAMELESS_ENTRIES_KEY on): its trailer has no standard-frame flag and a frame
    of the cells bytes the code keeps below its return address, so that the stack walk reads
    the return address at the stack pointer plus cells of an interruption there."""
    trailer = f".L{entry}_frameless_trailer"
    return ([f'\t.pushsection zar_trailed_code.{layout_key(key)}, "ax", @progbits',
             "\t.p2align 4", f"{entry}:"] + code + [f"\t.size {entry}, .-{entry}"]
            + emit_trailer(trailer, "zar2math_stub_handler", BASE_FLAGS & ~STANDARD_FRAME_FLAG, 0, ".Lstub_name",
                           cells, key)
            + emit_pair(entry, trailer, key) + ["\t.popsection"])


def register_entries(rows):
    built = [r for r in rows.values() if r and r.built]
    out = [f"// {HEADER}",
           "// Register-form entries: arguments on the x87 stack (first part on top) and in EAX, EDX;",
           "// each stores them into the slots its caller reserved and calls its kernel with copies.",
           "// The S, D and Q square roots, absolute values, remainders and nearest whole numbers, and",
           "// the T, E and R complex multiplies and divides, first compute the result of operands",
           "// that cannot raise a condition themselves.",
           "// All entries are one procedure with one trailer, which names the stub handler, but for",
           "// the frameless fast paths of FRAMELESS_FAST_PATHS, each a procedure of its own.", ""]
    if not built:
        return "\n".join(out) + "\n"
    if any(r.type + r.mnemonic in FOUR_PART_FORMS for r in built):
        out += ['#include "double_length.inc"', '#include "complex_arithmetic.inc"', FOUR_PART_GUARDS, "\tR_POWERS",
                "\t.hidden zar2math_pc_ecx", "\t.section .rodata", "\t.balign 8", ".Lfour_part_bounds_d:",
                "\t.quad 0x0010000000000000, 0x7FE0000000000000",
                ".Lfour_part_bounds_x:\t// 2^-500, 2^500, 2^32 + 1",
                "\t.quad 0x20B0000000000000, 0x5F30000000000000, 0x41F0000000100000"]
        for name, form in FOUR_PART_FORMS.items():
            if name[0] == "E" and form.get("window") and any(r.type + r.mnemonic == name for r in built):
                out += [f".L{name}_window:\t// 2^{form['window'][0]}, the largest double below 2^{form['window'][1]}",
                        "\t.quad " + ", ".join(f"{b:#018x}" for b in four_part_window_bounds(form, 8))]
        out.append("")
    if any(r.type + r.mnemonic in (*SCREENED, *SLOT_ROOTS) for r in built):
        out += ["\t.hidden zar2math_pc_ecx", "\t.section .rodata", "\t.balign 8"] + SCREEN_BOUNDS + ROOT_TINY_DATA + [""]
    if any(r.type + r.mnemonic in SINGLE_LOG_FAST + ("SXPS",) for r in built):
        out += ['#include "single_logarithm.inc"', ""]
    if any(r.type + r.mnemonic in ("SXPS", "SEXP") for r in built):
        out += ['#include "single_power_of_two.inc"', '#include "squarings.inc"', ""]
    if any(r.type + r.mnemonic == "SXPS" for r in built):
        out += ['#include "sse_doubles.inc"', '#include "single_power.inc"', ""]
    if any(r.type + r.mnemonic == "SEXP" for r in built):
        out += ['#include "single_exponential.inc"', ""]
    if any(r.type + r.mnemonic == "IXPI" for r in built):
        out += ['#include "integer_power.inc"', ""]
    if any(r.type + r.mnemonic in ("SSIN", "SCOS", "QXPI", "SERF", "SERC", "SMOD", "DMOD", *SCREENED, *SLOT_ROOTS)
           + SINGLE_LOG_FAST for r in built):
        out += ['#include "kernel_data.inc"']
    if any(r.type + r.mnemonic in ("SMOD", "DMOD") for r in built):
        out += ['#include "fused_multiply.inc"', ""]
    if any(r.type + r.mnemonic in ("SSIN", "SCOS") for r in built):
        out += ['#include "pi_reduction.inc"', '#include "short_sine_cosine.inc"', '#include "embedded_rounding.inc"', ""]
    if any(r.type + r.mnemonic == "QXPI" for r in built):
        out += ['#include "power_by_pairs.inc"', ""]
    if any(r.type + r.mnemonic in ("SERF", "SERC") for r in built):
        out += ['#include "two_chains.inc"', '#include "short_error_function.inc"', ""]
    out += [f'\t.section zar_trailed_code.{layout_key(REGISTER_ENTRIES_KEY)}, "ax", @progbits', "\t.p2align 4",
            "zar2math_register_entries_start:"]
    for r in built:
        out.append(f"\t.hidden {kernel_symbol(r)}")
    for r in built:
        out += register_entry(r)
    out += emit_trailer(".Lstub_trailer", "zar2math_stub_handler", BASE_FLAGS, 0, ".Lstub_name", ENTRY_FRAME,
                        REGISTER_ENTRIES_KEY)
    out += emit_pair("zar2math_register_entries_start", ".Lstub_trailer", REGISTER_ENTRIES_KEY)
    out += ["\t.section .rodata", '.Lstub_name:\t.asciz "MathASMStubPIT"',
            "\t.section .note.GNU-stack, \"\", @progbits"]
    return "\n".join(out) + "\n"


def push_operand(t):
    """Pushes the operand that %eax points at by value, in the kernel's slot widths."""
    if t in "SI":
        return ["\tpushl (%eax)"]
    if t in "DT":
        return ["\tpushl 4(%eax)", "\tpushl (%eax)"]
    if t == "E":
        return [f"\tpushl {o}(%eax)" for o in (12, 8, 4, 0)]
    # Extended parts: exactly the 10 bytes of each value, padded with zeros to 16.
    out = []
    nparts = 2 if t == "R" else 1
    out.append(f"\tsubl ${16 * nparts}, %esp")
    for p in range(nparts):
        s = 16 * p
        out += [f"\tmovl {s}(%eax), %ecx", f"\tmovl %ecx, {s}(%esp)",
                f"\tmovl {s + 4}(%eax), %ecx", f"\tmovl %ecx, {s + 4}(%esp)",
                f"\tmovzwl {s + 8}(%eax), %ecx", f"\tmovl %ecx, {s + 8}(%esp)",
                f"\tmovl $0, {s + 12}(%esp)"]
    return out


def store_result(r):
    if r.result == "I":
        return ["\tmovl %eax, (%ecx)"]
    op = {4: "fstps", 8: "fstpl", 16: "fstpt"}[WIDTH[r.type]]
    if r.result == "R" or r.type not in COMPLEX:
        return [f"\t{op} (%ecx)"]
    return [f"\t{op} (%ecx)", f"\t{op} {WIDTH[r.type]}(%ecx)"]


def service(r):
    fb = feedback_offset(r)
    out = [f"\t.globl {r.service}", f"\t.type {r.service}, @function", f"{r.service}:",
           "\tpushl %ebp", "\tmovl %esp, %ebp", "\tsubl $12, %esp",
           f"\tmovl {fb}(%ebp), %eax", "\ttestl %eax, %eax", f"\tjz .L{r.service}_args",
           "\tmovl $0, (%eax)", "\tmovl $0, 4(%eax)", "\tmovl $0, 8(%eax)",
           f".L{r.service}_args:"]
    operands = [r.type] if r.shape == "1" else ([r.type, r.type] if r.shape == "2" else [r.type, "I"])
    pushed = 0
    for i in reversed(range(len(operands))):
        out.append(f"\tmovl {8 + 4 * i}(%ebp), %eax")
        out += push_operand(operands[i])
        pushed += WIDTH[operands[i]] * (2 if operands[i] in COMPLEX else 1)
    out += [f"\tcall {kernel_symbol(r)}", f"\taddl ${pushed}, %esp", f"\tmovl {fb + 4}(%ebp), %ecx"]
    out += store_result(r)
    out += ["\tfwait", "\tleave", "\tret", f"\t.size {r.service}, .-{r.service}", ""]
    return out


def callable_services(rows):
    built = [r for r in rows.values() if r and r.built and r.service != "-"]
    shared = [r for r in built if r.type not in COMPLEX or r.mnemonic in ("ABS", "IMG")]
    own = [r for r in built if r not in shared]
    out = [f"// {HEADER}",
           "// Callable services: every argument by reference, the optional feedback code, the result.",
           "// Each clears the feedback code, pushes its operands by value, calls its kernel and",
           "// stores the result; the trailers name the service handler.", ""]
    for r in built:
        out.append(f"\t.hidden {kernel_symbol(r)}")
    if shared:
        key = SHARED_SERVICES_KEY
        out += [f'\t.section zar_trailed_code.{layout_key(key)}, "ax", @progbits', "\t.p2align 4",
                "zar2math_shared_services_start:"]
        for r in shared:
            out += service(r)
        out += emit_trailer(".Lshared_services_trailer", "zar2math_service_handler", BASE_FLAGS, 16,
                            ".Lawis_name", 12, key)
        out += emit_pair("zar2math_shared_services_start", ".Lshared_services_trailer", key)
    for r in own:
        key = OWN_SERVICE_KEY_BASE + r.code
        start, trailer = f"zar2math_service_start_{r.service}", f".Lservice_trailer_{r.service}"
        out += [f'\t.section zar_trailed_code.{layout_key(key)}, "ax", @progbits', "\t.p2align 4",
                f"{start}:"] + service(r)
        # The trailer's argument word carries the kernel's argument bytes.
        out += emit_trailer(trailer, "zar2math_service_handler", BASE_FLAGS, r.args,
                            f".Lstatic_{r.service}", 12, key)
        out += emit_pair(start, trailer, key)
    out.append("\t.section .rodata")
    if shared:
        out.append('.Lawis_name:\t.asciz "AWISNAME"')
    for r in own:
        # Static block: the name with a leading underscore, then code 191, unaligned.
        out += [f'.Lstatic_{r.service}:\t.asciz "_{r.service}"', "\t.long 191"]
    out.append("\t.section .note.GNU-stack, \"\", @progbits")
    return "\n".join(out) + "\n"


def declarations(rows):
    out = [f"// {HEADER}", "// Entries and callable services of the math functions written so far.",
           "#pragma once", "", '#include "rbmath/types.h"', '#include "rt/token.h"', "",
           'extern "C" {', "",
           "// Register-form entries (x87 arguments; call them through an assembly thunk)."]
    built = [r for r in rows.values() if r and r.built]
    for r in built:
        out.append(f"void {r.entry}();")
    out += ["", "// Callable services."]
    for r in built:
        if r.service == "-":
            continue
        t = CTYPE[r.type]
        if r.shape == "1":
            ops = [f"const {t}* x"]
        elif r.shape == "2":
            ops = [f"const {t}* x", f"const {t}* y"]
        else:
            ops = [f"const {t}* x", "const int32_t* n"]
        res = "int32_t" if r.result == "I" else (PART_CTYPE[r.type] if r.result == "R" else t)
        out.append(f"void {r.service}({', '.join(ops)}, ConditionToken* feedback, {res}* result);")
    out += ["", '}  // extern "C"']
    return "\n".join(out) + "\n"


def kernel_declarations(rows):
    out = [f"// {HEADER}", "// Kernels of the math functions written so far (not exported): operands by value,",
           "// result on the x87 stack.", "#pragma once", "", '#include "rbmath/entries.h"', "",
           'extern "C" {', ""]
    for r in rows.values():
        if r and r.built:
            out.append(f"void {kernel_symbol(r)}();")
    for r in rows.values():
        if r and r.built and r.type + r.mnemonic in FRAMELESS_FAST_PATHS:
            out.append(f"void {framed_symbol(r)}();")
    out += ["", '}  // extern "C"']
    return "\n".join(out) + "\n"


def tables(rows):
    out = [f"// {HEADER}", '#include "math_internal.h"', '#include "math_kernels.h"', ""]

    def table(decl, cell):
        lines = [f"{decl} = {{"]
        for c in range(CODES):
            r = rows[c]
            lines.append(f"    {cell(r)},  // {c}{' ' + r.entry if r else ''}")
        lines.append("};")
        return lines

    out += table("extern const char* const zar2math_service_names[191]",
                 lambda r: f'"{r.service}"' if r and r.service != "-" else "nullptr")
    out += table("extern const void* const zar2math_service_addresses[191]",
                 lambda r: f"reinterpret_cast<const void*>(&{r.service})"
                 if r and r.built and r.service != "-" else "nullptr")
    out += table("extern const void* const zar2math_register_addresses[191]",
                 lambda r: f"reinterpret_cast<const void*>(&{r.entry})" if r and r.built else "nullptr")
    out += table("extern const void* const zar2math_register_framed_parts[191]",
                 lambda r: f"reinterpret_cast<const void*>(&{framed_symbol(r)})"
                 if r and r.built and r.type + r.mnemonic in FRAMELESS_FAST_PATHS else "nullptr")
    out += table("extern const uint32_t zar2math_feedback_offsets[191]",
                 lambda r: str(feedback_offset(r)) if r else "0")
    out += table("extern const char* const zar2math_entry_names[191]",
                 lambda r: f'"{r.entry}"' if r else "nullptr")
    out += table("extern const uint8_t zar2math_result_counts[191]",
                 lambda r: str(result_count(r)) if r else "0")
    return "\n".join(out) + "\n"


def function_names(rows):
    """Type letter and mnemonic of every function code ("DLOG", "QSQT"), "" for an empty code:
    the PL/I member reads them to map math conditions to its own."""
    out = [f"// {HEADER}"]
    for c in range(CODES):
        r = rows[c]
        out.append(f'"{r.entry[5:9] if r else ""}",  // {c}')
    return "\n".join(out) + "\n"


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def main():
    src, exports_dir, outdir = sys.argv[1:4]
    rows = read_list(src)
    check_exports(rows, read_exports(exports_dir))
    os.makedirs(outdir, exist_ok=True)
    write(os.path.join(outdir, "kernel_constants.inc"), kernel_constants(rows))
    write(os.path.join(outdir, "register_entries.S"), register_entries(rows))
    write(os.path.join(outdir, "callable_services.S"), callable_services(rows))
    write(os.path.join(outdir, "function_tables.cpp"), tables(rows))
    public = os.path.join(outdir, "include", "rbmath")
    os.makedirs(public, exist_ok=True)
    write(os.path.join(public, "entries.h"), declarations(rows))
    write(os.path.join(public, "function_names.inc"), function_names(rows))
    write(os.path.join(outdir, "math_kernels.h"), kernel_declarations(rows))


if __name__ == "__main__":
    main()
