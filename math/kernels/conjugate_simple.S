// Conjugate and simple real kernels: CJG of the complex types, and NWN (nearest whole number),
// NIN (nearest integer), DIM (positive difference) and SGN (transfer of sign) of the real types.
// Kernel calling form: operands by value from 8(%ebp); real results on the x87 stack, the
// conjugate as real part on top and imaginary part below, the nearest integer in EAX.
//
// Locals: -12 token copy, -28 a 16-byte cell, -36 the range-probe cell, -40 an integer cell.

#include "kernel_frame.inc"
#include "screening.inc"

#define TOKEN_ZAR2022 167
#define TOKEN_ZAR2064 260
#define TOKEN_ZAR2066 262
#define TOKEN_ZAR2070 266
#define TOKEN_ZAR2071 267
#define TOKEN_ZAR2072 268

#define CELL -28
#define PROBE_AT -36
#define INT_CELL -40(%ebp)

// ---------------------------------------------------------------------------------------------
// CJG T and E: the result (re, -im) is loaded first. Then every NaN part raises invalid operation
// (an ordered test), every denormal part underflow (a store in its own format), before an
// infinite part signals ZAR2095 with the result: an x87 exception is delivered at the next
// waiting instruction, so a NaN part takes precedence over a denormal one, and both over an
// infinity.
.macro CONJUGATE name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	LOAD \w, 8+\size
	fchs
	LOAD \w, 8                      // re, -im
	REAL_CLASS \w, 8
	movl %eax, %edx
	REAL_CLASS \w, 8+\size          // EDX class of re, EAX of im
	cmpl $2, %edx
	jne 1f
	ftst
1:	cmpl $2, %eax
	jne 2f
	fxch
	ftst
	fxch
2:	cmpl $3, %edx
	jne 3f
	PROBE \w, PROBE_AT
3:	cmpl $3, %eax
	jne 4f
	fxch
	PROBE \w, PROBE_AT
	fxch
4:	fwait
	cmpl $1, %edx
	je 5f
	cmpl $1, %eax
	je 5f
	KERNEL_RETURN_ \flags, \frame
5:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	CONJUGATE _ZARTTCJG, KERNEL_CONSTANTS(_ZARTTCJG), s, 4
	CONJUGATE _ZARTECJG, KERNEL_CONSTANTS(_ZARTECJG), d, 8

// CJG R: im classified, then re (ZAR2074 for an invalid im, ZAR2075 when re is one too, ZAR2073
// for an invalid re); then (re, -im), ZAR2064 for a part with exponent field 0 and a nonzero
// significand, ZAR2095 with the result for an infinite part.
KERNEL_BEGIN(_ZARTRCJG)
	EXT_CLASS 24
	movl %eax, %edx
	EXT_CLASS 8
	cmpl $2, %edx
	je 4f
	cmpl $2, %eax
	je 6f
	orl %eax, %edx                  // 1: a part is infinite
	fldt 24(%ebp)
	fchs
	fldt 8(%ebp)
	IF_EXT_TINY 8, 7f
	IF_EXT_TINY 24, 7f
	testl %edx, %edx
	jnz 3f
	fwait
	KERNEL_RETURN(_ZARTRCJG)
3:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
4:	cmpl $2, %eax
	jne 5f
	SIGNAL TOKEN_ZAR2075
5:	SIGNAL TOKEN_ZAR2074
6:	SIGNAL TOKEN_ZAR2073
7:	SIGNAL TOKEN_ZAR2064
KERNEL_END(_ZARTRCJG)

// ---------------------------------------------------------------------------------------------
// NWN: rounded to an integral value in the caller's rounding mode (to nearest, ties to even,
// under the thread's control word). Infinity: ZAR2022 with an empty x87 stack.
.macro NEAREST_WHOLE name, code, args, flags, frame, key, trailer_key, w
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN \w, 8, 1f
	LOAD \w, 8
	frndint
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	SIGNAL TOKEN_ZAR2022
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	NEAREST_WHOLE _ZARTSNWN, KERNEL_CONSTANTS(_ZARTSNWN), s
	NEAREST_WHOLE _ZARTDNWN, KERNEL_CONSTANTS(_ZARTDNWN), d
	NEAREST_WHOLE _ZARTQNWN, KERNEL_CONSTANTS(_ZARTQNWN), q

// NIN: the x87 32-bit integer store in the caller's rounding mode, the integer in EAX and the
// x87 stack empty. A NaN, an infinity or a value outside the 32-bit range raises invalid
// operation in the store.
.macro NEAREST_INTEGER name, code, args, flags, frame, key, trailer_key, w
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	LOAD \w, 8
	fistpl INT_CELL
	fwait
	movl INT_CELL, %eax
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	NEAREST_INTEGER _ZARTSNIN, KERNEL_CONSTANTS(_ZARTSNIN), s
	NEAREST_INTEGER _ZARTDNIN, KERNEL_CONSTANTS(_ZARTDNIN), d
	NEAREST_INTEGER _ZARTQNIN, KERNEL_CONSTANTS(_ZARTQNIN), q

// ---------------------------------------------------------------------------------------------
// DIM S and D: d = x - y in extended precision, tested against zero (a NaN raises invalid
// operation there); a negative d gives +0. Otherwise d is stored once in the operand's format (a
// difference beyond its range raises overflow, one in its denormal range underflow); a stored
// +inf signals ZAR2095 with d. A zero d keeps its sign: DIM(-0, +0) is -0.
// With d = x - y rounded to extended in ST0: when d lies exactly halfway between two values of
// the operands' format, it was rounded (an exact difference there would be held in that format
// only if the operand format had the bits) or it is exact; a rounded one is moved one unit of
// its last place toward the exact difference, so that the caller's store in the operands'
// format rounds like the exact difference and not twice. The rounding error comes from the
// two-sum of x and -y. Clobbers EAX and the cell.
.macro MIDPOINT_TO_EXACT w, size
	fld %st(0)
	fstpt CELL(%ebp)
	.ifc \w, s
	cmpl $0, CELL(%ebp)             // the 40 bits below single precision: 0x8000000000
	jne .Lkeep\@
	movzbl CELL+4(%ebp), %eax
	cmpl $0x80, %eax
	jne .Lkeep\@
	.else
	movl CELL(%ebp), %eax           // the 11 bits below double precision: 0x400
	andl $0x7FF, %eax
	cmpl $0x400, %eax
	jne .Lkeep\@
	.endif
	fld %st(0)
	LOAD_SUB \w, fsub, 8           // bb = d - x, d
	fld %st(1)
	fsub %st(1), %st
	LOAD_SUB \w, fsubr, 8          // x - (d - bb), bb, d
	fxch
	LOAD_SUB \w, fadd, 8+\size     // bb + y, x - (d - bb), d
	fsubr %st(1), %st               // the error: (x - (d - bb)) - (bb + y)
	fstp %st(1)
	ftst
	fnstsw %ax
	fstp %st(0)
	testl $0x4000, %eax
	jnz .Lkeep\@                   // exact
	.ifc \w, s
	testl $0x0100, %eax
	jnz .Lbelow\@
	incl CELL(%ebp)
	jmp .Lmoved\@
.Lbelow\@:
	decl CELL(%ebp)
	decl CELL+4(%ebp)
	.else
	testl $0x0100, %eax
	jnz .Lbelow\@
	incl CELL(%ebp)
	jmp .Lmoved\@
.Lbelow\@:
	decl CELL(%ebp)
	.endif
.Lmoved\@:
	fstp %st(0)
	fldt CELL(%ebp)
.Lkeep\@:
.endm

// op w, at: the arithmetic op of ST0 with the operand of width w at at(%ebp) (s or d).
.macro LOAD_SUB w, op, at
	.ifc \w, s
	\op\()s \at(%ebp)
	.else
	\op\()l \at(%ebp)
	.endif
.endm

.macro POSITIVE_DIFFERENCE name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	LOAD \w, 8
	.ifc \w, s
	fsubs 8+\size(%ebp)
	.else
	fsubl 8+\size(%ebp)
	.endif
	ftst
	fstsw %ax
	andl $0x4500, %eax
	cmpl $0x0100, %eax
	je 2f
	MIDPOINT_TO_EXACT \w, \size
	PROBE \w, PROBE_AT
	fwait
	REAL_CLASS \w, PROBE_AT
	cmpl $1, %eax
	je 1f
	KERNEL_RETURN_ \flags, \frame
1:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	fstp %st(0)
	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	POSITIVE_DIFFERENCE _ZARTSDIM, KERNEL_CONSTANTS(_ZARTSDIM), s, 4
	POSITIVE_DIFFERENCE _ZARTDDIM, KERNEL_CONSTANTS(_ZARTDDIM), d, 8

// Signals ZAR2071 for an invalid second operand (ZAR2072 when the first, of class EAX, is one
// too) and ZAR2070 for an invalid first operand, by the classes EDX (second) and EAX (first).
.macro INVALID_PAIR_TOKENS
	cmpl $2, %edx
	jne .Lfirst\@
	cmpl $2, %eax
	jne .Lsecond\@
	SIGNAL TOKEN_ZAR2072
.Lsecond\@:
	SIGNAL TOKEN_ZAR2071
.Lfirst\@:
	cmpl $2, %eax
	jne .Lvalid\@
	SIGNAL TOKEN_ZAR2070
.Lvalid\@:
.endm

// DIM Q: y classified, then x. x and y are ordered by their leading words (sign, exponent and top
// 16 significand bits) as signed integers, and by their full values where the leading words are
// equal; x not above y gives +0 (so DIM(-0, +0) is +0 here). A difference of +inf signals ZAR2095.
KERNEL_BEGIN(_ZARTQDIM)
	EXT_CLASS 24
	movl %eax, %edx
	EXT_CLASS 8
	INVALID_PAIR_TOKENS
	movl 14(%ebp), %eax             // leading word of x
	movl 30(%ebp), %edx             // of y
	testl %eax, %eax
	js 1f
	cmpl %edx, %eax
	jg 3f
	jl 5f
	jmp 2f
1:	testl %edx, %edx                // x negative
	jns 5f
	cmpl %edx, %eax
	je 2f
	jg 5f
	jmp 3f
2:	fldt 24(%ebp)                   // equal leading words: the full values
	fldt 8(%ebp)
	fucomi %st(1), %st
	jb 4f
	jmp 6f
3:	fldt 24(%ebp)
	fldt 8(%ebp)
6:	fsub %st(1), %st                // x - y, y
	fstp %st(1)
	fxam
	fnstsw %ax
	andl $0x4700, %eax
	cmpl $0x0500, %eax              // +inf
	je 7f
	fwait
	KERNEL_RETURN(_ZARTQDIM)
4:	fcompp
5:	fldz
	fwait
	KERNEL_RETURN(_ZARTQDIM)
7:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
KERNEL_END(_ZARTQDIM)

// ---------------------------------------------------------------------------------------------
// SGN S and D: x screened (a NaN raises invalid operation, an infinity passes); t = |x| with the
// sign bit of y, loaded; a NaN y signals ZAR2071 with an empty x87 stack; t is stored once in its
// format (a denormal raises underflow) and an infinite t signals ZAR2095 with t.
.macro TRANSFER_SIGN name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN \w, 8, 1f
1:	.ifc \w, s
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	movl 12(%ebp), %edx
	andl $0x80000000, %edx
	orl %edx, %eax
	movl %eax, CELL(%ebp)
	.else
	movl 8(%ebp), %eax
	movl %eax, CELL(%ebp)
	movl 12(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	movl 20(%ebp), %edx
	andl $0x80000000, %edx
	orl %edx, %eax
	movl %eax, CELL+4(%ebp)
	.endif
	LOAD \w, CELL
	REAL_CLASS \w, 8+\size
	cmpl $2, %eax
	je 3f
	PROBE \w, PROBE_AT
	fwait
	REAL_CLASS \w, CELL
	cmpl $1, %eax
	je 2f
	KERNEL_RETURN_ \flags, \frame
2:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
3:	SIGNAL TOKEN_ZAR2071
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	TRANSFER_SIGN _ZARTSSGN, KERNEL_CONSTANTS(_ZARTSSGN), s, 4
	TRANSFER_SIGN _ZARTDSGN, KERNEL_CONSTANTS(_ZARTDSGN), d, 8

// SGN Q: y classified, then x; |x| with the sign of y; a denormal x (exponent field 0, nonzero
// significand) signals ZAR2066, an infinite x ZAR2095 with the result.
KERNEL_BEGIN(_ZARTQSGN)
	EXT_CLASS 24
	movl %eax, %edx
	EXT_CLASS 8
	INVALID_PAIR_TOKENS
	fldt 8(%ebp)
	fabs
	testw $0x8000, 32(%ebp)
	jz 1f
	fchs
1:	IF_EXT_TINY 8, 3f
	cmpl $1, %eax
	je 2f
	fwait
	KERNEL_RETURN(_ZARTQSGN)
2:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
3:	SIGNAL TOKEN_ZAR2066
KERNEL_END(_ZARTQSGN)

	.section .note.GNU-stack, "", @progbits
