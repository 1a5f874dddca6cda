// Rounding and scaling kernels of the real types: ceiling, floor, fraction and binary exponent,
// scale by a power of two, integer part and fraction, and the extended hypotenuse. They have
// register-form entries and no callable services. Kernel calling form: the operand by value at
// 8(%ebp), a pointer or 32-bit integer right after it, the result on the x87 stack.
//
// Locals: -12 token copy, -36 the range-probe cell, -38 and -40 control words, -44 the single
// 0.5; the hypotenuse uses its own locals.

#include "kernel_frame.inc"
#include "screening.inc"
#include "hypotenuse.inc"

#define TOKEN_ZAR2022 167
#define TOKEN_ZAR2023 183

#define PROBE_AT -36
#define CW -38(%ebp)
#define CW_ROUND -40(%ebp)
#define HALF -44(%ebp)

// ---------------------------------------------------------------------------------------------
// Ceiling and floor: the rounding field of the caller's control word replaced by up (0x0800) or
// down (0x0400) around one round instruction, then the caller's control word again. The field
// is replaced, never ORed into: ORed into a caller's round-down field, up would become chop.
// The result keeps the sign of x (the ceiling of -0.5 is -0). Infinity: ZAR2022 with an empty
// x87 stack; a NaN raises invalid operation in the screening.
.macro ROUND_DIRECTED name, code, args, flags, frame, key, trailer_key, w, field
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN \w, 8, 1f
	LOAD \w, 8
	fnstcw CW
	movzwl CW, %eax
	andl $0xF3FF, %eax
	orl $\field, %eax
	movw %ax, CW_ROUND
	fldcw CW_ROUND
	frndint
	fldcw CW
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	SIGNAL TOKEN_ZAR2022
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	ROUND_DIRECTED _ZAR2SCEL, KERNEL_CONSTANTS(_ZAR2SCEL), s, 0x0800
	ROUND_DIRECTED _ZAR2DCEL, KERNEL_CONSTANTS(_ZAR2DCEL), d, 0x0800
	ROUND_DIRECTED _ZAR2QCEL, KERNEL_CONSTANTS(_ZAR2QCEL), q, 0x0800
	ROUND_DIRECTED _ZAR2SFLR, KERNEL_CONSTANTS(_ZAR2SFLR), s, 0x0400
	ROUND_DIRECTED _ZAR2DFLR, KERNEL_CONSTANTS(_ZAR2DFLR), d, 0x0400
	ROUND_DIRECTED _ZAR2QFLR, KERNEL_CONSTANTS(_ZAR2QFLR), q, 0x0400

// ---------------------------------------------------------------------------------------------
// Fraction and binary exponent of (x, int32_t* e): x = f·2^k with 0.5 <= |f| < 1; f is the
// result and k goes to *e. A zero is its own fraction with exponent 0 (tested first: the extract
// instruction would raise zero divide on it); the test makes a NaN raise invalid operation; an
// infinity signals ZAR2022 with an empty x87 stack.
.macro FRACTION_EXPONENT name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	LOAD \w, 8
	ftst
	fstsw %ax
	andl $0x4500, %eax
	cmpl $0x4000, %eax
	je 2f
	REAL_CLASS_OR_EXT \w, 8
	cmpl $1, %eax
	je 3f
	movl $0x3F000000, HALF
	fxtract                         // s (1 <= |s| < 2), k
	fmuls HALF
	fxch
	fld1
	faddp
	movl 8+\size(%ebp), %ecx
	fistpl (%ecx)
	fwait
	KERNEL_RETURN_ \flags, \frame
2:	movl 8+\size(%ebp), %ecx
	movl $0, (%ecx)
	fwait
	KERNEL_RETURN_ \flags, \frame
3:	SIGNAL TOKEN_ZAR2022
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// EAX := 1 when the operand of width w at off(%ebp) is infinite (the real classes for s and d,
// the extended class for q).
.macro REAL_CLASS_OR_EXT w, off
	.ifc \w, q
	EXT_CLASS \off
	.else
	REAL_CLASS \w, \off
	.endif
.endm

	FRACTION_EXPONENT _ZAR2SFXP, KERNEL_CONSTANTS(_ZAR2SFXP), s, 4
	FRACTION_EXPONENT _ZAR2DFXP, KERNEL_CONSTANTS(_ZAR2DFXP), d, 8
	FRACTION_EXPONENT _ZAR2QFXP, KERNEL_CONSTANTS(_ZAR2QFXP), q, 16

// ---------------------------------------------------------------------------------------------
// Scale by a power of two, (x, int32_t n): x·2^n by the x87 scale instruction. S and D store the
// result once in their own format, so that a result beyond its range raises overflow or
// underflow; the extended result stays on the stack. Q: the scale instruction raises them for
// the extended range. An infinite x signals ZAR2095 with x, the only value on the stack.
.macro SCALE name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN \w, 8, 1f
	fildl 8+\size(%ebp)
	LOAD \w, 8
	fscale
	fstp %st(1)
	PROBE \w, PROBE_AT
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	LOAD \w, 8
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	SCALE _ZAR2SLXP, KERNEL_CONSTANTS(_ZAR2SLXP), s, 4
	SCALE _ZAR2DLXP, KERNEL_CONSTANTS(_ZAR2DLXP), d, 8
	SCALE _ZAR2QLXP, KERNEL_CONSTANTS(_ZAR2QLXP), q, 16

// ---------------------------------------------------------------------------------------------
// Integer part and fraction of (x, pointer to a value of x's format): t = x chopped to an
// integral value (the rounding field set to chop, OR 0x0C00, around one round instruction) goes
// through the pointer; the result is x - t. S and D store the fraction once in their own format,
// where a fraction of a denormal x raises underflow. Infinity: ZAR2022 with an empty x87 stack.
.macro INTEGER_FRACTION name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN \w, 8, 1f
	LOAD \w, 8
	fld %st(0)
	fnstcw CW
	movzwl CW, %eax
	orl $0x0C00, %eax
	movw %ax, CW_ROUND
	fldcw CW_ROUND
	frndint                         // t, x
	fldcw CW
	movl 8+\size(%ebp), %ecx
	STORE_AT \w, %ecx
	fsubr %st(1), %st               // x - t, x
	fstp %st(1)
	PROBE \w, PROBE_AT
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	SIGNAL TOKEN_ZAR2022
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	INTEGER_FRACTION _ZAR2SMDF, KERNEL_CONSTANTS(_ZAR2SMDF), s, 4
	INTEGER_FRACTION _ZAR2DMDF, KERNEL_CONSTANTS(_ZAR2DMDF), d, 8
	INTEGER_FRACTION _ZAR2QMDF, KERNEL_CONSTANTS(_ZAR2QMDF), q, 16

// ---------------------------------------------------------------------------------------------
// Hypotenuse of two extended values; a result beyond the extended range after rescaling signals
// ZAR2023 with an empty x87 stack.
KERNEL_BEGIN(_ZAR2QHPT)
	HYPOTENUSE TOKEN_ZAR2023
	fwait
	KERNEL_RETURN(_ZAR2QHPT)
KERNEL_END(_ZAR2QHPT)

	.section .note.GNU-stack, "", @progbits
