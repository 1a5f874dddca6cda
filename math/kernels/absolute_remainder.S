// Absolute value, remainder, truncation and imaginary-part kernels: ABS of the real types and the
// modulus of the complex ones, MOD and INT of the real types, IMG of the complex types. Kernel
// calling form: operands by value from 8(%ebp), the result on the x87 stack (the complex ABS and
// IMG leave one real value).
//
// Locals: -12 token copy, -36 the range-probe cell, -38 and -40 control words; the extended modulus uses the hypotenuse's locals.

#include "kernel_frame.inc"
#include "screening.inc"
#include "hypotenuse.inc"

#define TOKEN_ZAR2022 167
#define TOKEN_ZAR2058 254
#define TOKEN_ZAR2063 259
#define TOKEN_ZAR2094 314

#define PROBE_AT -36
#define CW -38(%ebp)
#define CW_CHOP -40(%ebp)

// ---------------------------------------------------------------------------------------------
// ABS S and D: the operand loaded with its sign cleared (its slot keeps its sign). Infinity:
// ZAR2095 with +inf; a NaN takes the NaN probe; a denormal raises underflow in the range probe.

KERNEL_BEGIN(_ZARTSABS)
	flds 8(%ebp)
	fabs
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x00800000, %eax
	jb 3f                           // zero or denormal
	cmpl $0x7F800000, %eax
	jae 1f
	fwait
	KERNEL_RETURN(_ZARTSABS)
1:	ja 2f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	ftst                            // NaN probe
	fwait
	KERNEL_RETURN(_ZARTSABS)
3:	PROBE s, PROBE_AT
	fwait
	KERNEL_RETURN(_ZARTSABS)
KERNEL_END(_ZARTSABS)

KERNEL_BEGIN(_ZARTDABS)
	fldl 8(%ebp)
	fabs
	movl 12(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x00100000, %eax
	jb 3f                           // zero or denormal
	cmpl $0x7FF00000, %eax
	jae 1f
	fwait
	KERNEL_RETURN(_ZARTDABS)
1:	ja 2f
	cmpl $0, 8(%ebp)
	jne 2f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	ftst                            // NaN probe
	fwait
	KERNEL_RETURN(_ZARTDABS)
3:	PROBE d, PROBE_AT
	fwait
	KERNEL_RETURN(_ZARTDABS)
KERNEL_END(_ZARTDABS)

// ABS Q: the operand loaded with its sign cleared (the slot keeps its sign). Infinity: ZAR2095 with +inf;
// a NaN or unnormal takes the NaN probe; a denormal (integer bit clear, significand not zero)
// signals ZAR2058.
KERNEL_BEGIN(_ZARTQABS)
	fldt 8(%ebp)
	fabs
	movl 8(%ebp), %ecx
	movl 12(%ebp), %edx
	movzwl 16(%ebp), %eax
	andl $0x7FFF, %eax
	jz 3f                           // exponent field 0: zero or denormal
	cmpl $0x7FFF, %eax
	je 1f
	testl %edx, %edx
	jns 2f                          // unnormal
	fwait
	KERNEL_RETURN(_ZARTQABS)
1:	cmpl $0x80000000, %edx
	jne 2f
	testl %ecx, %ecx
	jnz 2f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	ftst                            // NaN probe
	fwait
	KERNEL_RETURN(_ZARTQABS)
3:	testl %edx, %edx
	js 4f                           // pseudo-denormal: its value
	orl %edx, %ecx
	jz 4f                           // +0
	SIGNAL TOKEN_ZAR2058
4:	fwait
	KERNEL_RETURN(_ZARTQABS)
KERNEL_END(_ZARTQABS)

// ABS T and E: sqrt(a² + b²) in extended precision, where neither square overflows; the range
// probe in the part's format raises overflow or underflow; then the stored image: infinite (a
// part was) gives ZAR2095 with +inf, a NaN the NaN probe.
.macro COMPLEX_ABS name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	LOAD \w, 8
	fmul %st(0), %st
	LOAD \w, 8+\size
	fmul %st(0), %st
	faddp
	fsqrt
	PROBE \w, PROBE_AT
	fwait
	REAL_CLASS \w, PROBE_AT
	cmpl $1, %eax
	je 1f
	cmpl $2, %eax
	je 2f
	KERNEL_RETURN_ \flags, \frame
1:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	ftst                            // NaN probe
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	COMPLEX_ABS _ZARTTABS, KERNEL_CONSTANTS(_ZARTTABS), s, 4
	COMPLEX_ABS _ZARTEABS, KERNEL_CONSTANTS(_ZARTEABS), d, 8

// ABS R: the careful hypotenuse; a modulus beyond the extended range signals ZAR2094.
KERNEL_BEGIN(_ZARTRABS)
	HYPOTENUSE TOKEN_ZAR2094
	fwait
	KERNEL_RETURN(_ZARTRABS)
KERNEL_END(_ZARTRABS)

// ---------------------------------------------------------------------------------------------
// MOD: x - y·trunc(x / y) by the x87 partial remainder, repeated until the reduction is complete
// (C2 clear); exact, with the sign of x, and the quotient never formed. A zero divisor or an
// infinite dividend raises invalid operation in the partial remainder. S and D range-probe the
// remainder (a denormal remainder raises underflow) and test it against zero, which makes a NaN
// raise invalid operation. Q screens both operands first: a NaN or unnormal takes the NaN probe.
.macro REMAINDER name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	.ifc \w, q
	EXT_CLASS 8
	cmpl $2, %eax
	jne 1f
	fldt 8(%ebp)
	ftst
	fstp %st(0)
1:	EXT_CLASS 24
	cmpl $2, %eax
	jne 2f
	fldt 24(%ebp)
	ftst
	fstp %st(0)
2:
	.endif
	LOAD \w, 8+\size
	LOAD \w, 8
3:	fprem
	fnstsw %ax
	testl $0x0400, %eax
	jnz 3b
	fstp %st(1)
	.ifnc \w, q
	PROBE \w, PROBE_AT
	ftst
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	REMAINDER _ZARTSMOD, KERNEL_CONSTANTS(_ZARTSMOD), s, 4
	REMAINDER _ZARTDMOD, KERNEL_CONSTANTS(_ZARTDMOD), d, 8
	REMAINDER _ZARTQMOD, KERNEL_CONSTANTS(_ZARTQMOD), q, 16

// ---------------------------------------------------------------------------------------------
// INT: rounded to an integral value toward zero. The rounding field is set to chop (OR 0x0C00)
// around the one round instruction and the caller's control word loaded again, so the caller's
// rounding mode is unchanged. Infinity: ZAR2022 with an empty x87 stack; a NaN takes the probe.
.macro TRUNCATE name, code, args, flags, frame, key, trailer_key, w
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN \w, 8, 1f
	LOAD \w, 8
	fnstcw CW
	movzwl CW, %eax
	orl $0x0C00, %eax
	movw %ax, CW_CHOP
	fldcw CW_CHOP
	frndint
	fldcw CW
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	SIGNAL TOKEN_ZAR2022
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	TRUNCATE _ZARTSINT, KERNEL_CONSTANTS(_ZARTSINT), s
	TRUNCATE _ZARTDINT, KERNEL_CONSTANTS(_ZARTDINT), d
	TRUNCATE _ZARTQINT, KERNEL_CONSTANTS(_ZARTQINT), q

// ---------------------------------------------------------------------------------------------
// IMG T and E: the real part a takes the NaN probe (an infinite a is accepted); b: a NaN takes
// the probe, an infinity gives ZAR2095 with b, otherwise b is range-probed (a denormal b raises
// underflow) and returned.
.macro IMAGINARY name, code, args, flags, frame, key, trailer_key, w, size
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN \w, 8, 1f
1:	REAL_CLASS \w, 8+\size
	LOAD \w, 8+\size
	cmpl $1, %eax
	je 2f
	cmpl $2, %eax
	je 3f
	PROBE \w, PROBE_AT
	fwait
	KERNEL_RETURN_ \flags, \frame
2:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
3:	ftst                            // NaN probe
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	IMAGINARY _ZARTTIMG, KERNEL_CONSTANTS(_ZARTTIMG), s, 4
	IMAGINARY _ZARTEIMG, KERNEL_CONSTANTS(_ZARTEIMG), d, 8

// IMG R: b classified, then a: a NaN or unnormal b gives ZAR2075 (a one too) or ZAR2074, such an
// a ZAR2073; a denormal b (integer bit clear, significand not zero) ZAR2063; an infinite b
// ZAR2095 with b.
KERNEL_BEGIN(_ZARTRIMG)
	EXT_CLASS 24
	movl %eax, %edx
	EXT_CLASS 8
	cmpl $2, %edx
	je 4f
	cmpl $2, %eax
	je 6f
	cmpl $1, %edx
	je 3f
	testw $0x7FFF, 32(%ebp)
	jnz 1f
	testl $0x80000000, 28(%ebp)
	jnz 1f
	movl 24(%ebp), %ecx
	orl 28(%ebp), %ecx
	jnz 7f
1:	fldt 24(%ebp)
	fwait
	KERNEL_RETURN(_ZARTRIMG)
3:	fldt 24(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
4:	cmpl $2, %eax
	jne 5f
	SIGNAL TOKEN_ZAR2075
5:	SIGNAL TOKEN_ZAR2074
6:	SIGNAL TOKEN_ZAR2073
7:	SIGNAL TOKEN_ZAR2063
KERNEL_END(_ZARTRIMG)

	.section .note.GNU-stack, "", @progbits
