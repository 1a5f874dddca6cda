// Exponential kernels: EXP of the real types S, D and Q and of the complex types T and E. Called
// by the register-form entries _ZARTtEXP and the callable services ZARStEXP (generated), in the
// kernel calling form: the operand by value at 8(%ebp), the result in ST0 (complex: the real
// part on top, the imaginary part below).
//
// Locals: -12 token copy, -20 a double cell (constant or index image), -24 range-probe cell.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"
#include "single_power_of_two.inc"
#include "single_exponential.inc"

#define TOKEN_ZAR2010 155
#define TOKEN_ZAR2015 160
#define TOKEN_ZAR2034 199
#define TOKEN_ZAR2069 265

#define DBL_CELL -20(%ebp)
#define DBL_CELL_BYTE5 -15(%ebp)
#define PROBE_CELL -24(%ebp)

// ---------------------------------------------------------------------------------------------
// Single and double: t = x·log2 e, 2^t, and one store of the result in the operand's format, so
// that overflow and underflow of that format trap inside the kernel. -inf gives +0 and +inf
// +inf with ZAR2095; a NaN goes through the ordered compare (invalid operation, also for a
// quiet NaN), and returns itself where invalid operation is masked. The single kernel takes
// an x whose result is a normal single under rounding to nearest by SINGLE_EXP and
// SINGLE_EXP_EDGE (single_exponential.inc), as its register-form entry does, and every other
// x, rounding and the precision of 24 bits by the x87 power of two.

	.section .rodata
	.p2align 3
	.globl zar2math_single_exp
zar2math_single_exp:
	.long 0x652B82FE, 0x3FF71547    // log2 e as a double
	.long 0x00800000                // 2^-126
	.long SINGLE_EXP_BOUND_IMAGE    // 86.64
	.long SINGLE_EXP_UPPER_IMAGE    // 88.72283
	.long SINGLE_EXP_LOWER_IMAGE    // -87.33654
	.long 0x44000000, 0xC4000000    // 512, -512
	.long 0x41800000, 0x3D800000    // 16, 1/16
	.long 0x652B82FE, 0x40671547    // 128·log2 e as a double
	.text

// t := x·log2 e: the double log2 e for S, the x87 constant for D.
.macro SEXP_TIMES_LOG2E
	GOT_BASE
	flds 8(%ebp)
	fmull zar2math_single_exp+SINGLE_EXP_LOG2E@GOTOFF(%ecx)
.endm

// The single kernel's ordinary way, under rounding to nearest and a precision of 53 or 64 bits
// (the control word's bits 9 to 11 are 001), under which the series keeps its accuracy: an x
// from -87.33654 to 88.72283 (EDX its image without the sign), whose result is a normal single.
// No probe: nothing on this way can overflow or underflow.
.macro SEXP_ORDINARY flags, frame
	fnstcw PROBE_CELL
	movzwl PROBE_CELL, %eax
	andl $0x0E00, %eax
	cmpl $0x0200, %eax
	jne 4f
	GOT_BASE
	cmpl $SINGLE_EXP_BOUND_IMAGE, %edx
	ja 5f
	flds 8(%ebp)
	SINGLE_EXP PROBE_CELL
	jmp 7f
5:	movl 8(%ebp), %eax
	cmpl $SINGLE_EXP_UPPER_IMAGE, %eax
	jbe 6f                          // up to 88.72283
	cmpl $0x80000000, %eax
	jb 4f                           // beyond: overflows
	cmpl $SINGLE_EXP_LOWER_IMAGE, %eax
	ja 4f                           // below -87.33654: underflows
6:	flds 8(%ebp)
	SINGLE_EXP_EDGE PROBE_CELL
7:	fwait
	KERNEL_RETURN_ \flags, \frame
4:
.endm
.macro DEXP_ORDINARY flags, frame          // the double kernel has no other way
.endm
.macro DEXP_TIMES_LOG2E
	fldl2e
	fmull 8(%ebp)
.endm

// hw: the offset of the operand's word with the sign and exponent; inf_word: its image for
// infinity (without the sign); ordinary: the kernel's way for the operands it takes without the
// x87 power of two.
.macro REAL_EXP name, code, args, flags, frame, key, trailer_key, sfx, hw, inf_word, times_log2e, probe, ordinary
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	movl 8+\hw(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $\inf_word, %edx
	jae 1f                          // infinity or NaN
	\ordinary \flags, \frame
	\times_log2e
	POWER_OF_TWO
	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	ja 3f
	.if \hw
	cmpl $0, 8(%ebp)
	jne 3f
	.endif
	testl $0x80000000, 8+\hw(%ebp)
	jnz 2f
	fld\sfx 8(%ebp)                 // +inf, and ZAR2095 with it
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	fldz                            // -inf
	fwait
	KERNEL_RETURN_ \flags, \frame
3:	fld\sfx 8(%ebp)                 // NaN: itself, after the probe
	fld\sfx 8(%ebp)
	fldz
	fcompp
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	REAL_EXP _ZARTSEXP, KERNEL_CONSTANTS(_ZARTSEXP), s, 0, 0x7F800000, SEXP_TIMES_LOG2E, PROBE_SINGLE, \
		SEXP_ORDINARY
	REAL_EXP _ZARTDEXP, KERNEL_CONSTANTS(_ZARTDEXP), l, 4, 0x7FF00000, DEXP_TIMES_LOG2E, PROBE_DOUBLE, \
		DEXP_ORDINARY

// ---------------------------------------------------------------------------------------------
// Extended: x = N·ln 2 + c_j + r with N = x·log2 e rounded (adding and subtracting 1.5·2^63),
// r1 = x - N·(ln 2 head) exact, j from the bits of r1 + 16.375 as a double (the eight bits of
// r1 + 0.375 after the radix point), r = (r1 - c_j) - N·(ln 2 tail); the result is
// (e^c_j + e^c_j·p(r))·2^N, p(r) ≈ e^r - 1 of degree 5. Overflow and underflow of the extended
// range trap in the final scaling. The index is kept within the table whatever the rounding
// the caller set, and an x of 12000 or more, whose result overflows, takes 2^16384 so that
// the overflow is the scaling's rather than a reduction's far outside the table.

KERNEL_BEGIN(_ZARTQEXP)
	GOT_BASE
	movzwl 16(%ebp), %edx           // sign and exponent
	andl $0x7FFF, %edx
	cmpl $0x7FFF, %edx
	je 20f                          // infinity or NaN
	testl %edx, %edx
	jz 1f                           // zero or denormal
	testl $0x80000000, 12(%ebp)
	jz 22f                          // integer bit clear: not a valid encoding
1:	movl 14(%ebp), %edx             // sign and exponent with the top 16 significand bits
	andl $0x7FFFFFFF, %edx
	cmpl $0x3F9B8000, %edx
	jbe 24f                         // |x| <= 2^-100: exactly 1
	fldt 8(%ebp)
	flds .Lqexp_lower@GOTOFF(%ecx)
	fcomip %st(1), %st
	jae 21f                         // x <= -12000
	flds .Lqexp_upper@GOTOFF(%ecx)
	fcomip %st(1), %st
	jbe 25f                         // x >= 12000
	QEXP_CORE DBL_CELL, DBL_CELL_BYTE5
	fmul %st, %st(1)
	faddp                           // e^c_j + e^c_j·p, N
	fscale
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTQEXP)
20:	cmpl $0x80000000, 12(%ebp)
	jne 22f
	cmpl $0, 8(%ebp)
	jne 22f
	testl $0x8000, 16(%ebp)
	jnz 23f
	fldt 8(%ebp)                    // +inf, and ZAR2095 with it
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
21:	SIGNAL TOKEN_ZAR2010
22:	SIGNAL TOKEN_ZAR2069
23:	fldz                            // -inf
	fwait
	KERNEL_RETURN(_ZARTQEXP)
24:	fld1
	fwait
	KERNEL_RETURN(_ZARTQEXP)
25:	fstp %st(0)                     // x >= 12000: 2^16384 overflows
	flds .Lqexp_overflow_scale@GOTOFF(%ecx)
	fld1
	fscale
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTQEXP)
KERNEL_END(_ZARTQEXP)

#include "complex_exponential.inc"

	COMPLEX_EXP _ZARTTEXP, KERNEL_CONSTANTS(_ZARTTEXP), 4, s, PROBE_SINGLE, IF_SPECIAL_S, .Lcexp_factor_t, \
		CEXP_PIECES_T, CEXP_LOG2E_T, 0x7F800000
	COMPLEX_EXP _ZARTEEXP, KERNEL_CONSTANTS(_ZARTEEXP), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, .Lcexp_factor_e, \
		CEXP_PIECES_E, CEXP_LOG2E_E, 0x7FF00000

// ---------------------------------------------------------------------------------------------
// Complex extended: e^(a + b·i) with a at 8(%ebp) (sign and exponent at 16) and b at 24 (32).
// e^a is kept unscaled as a single head Eh, a tail El and the exponent N; the sine and cosine
// of b come as single heads and tails with the quadrant n (extended_sine_cosine.inc); each part
// is (Eh·head + ((tail·El + El·head) + tail·Eh))·2^N, exchanged and negated by the quadrant and
// the sign of b.

#include "extended_sine_cosine.inc"

KERNEL_BEGIN(_ZARTREXP)
	R_CLASS 24
	movl %eax, RX_CLASS
	R_CLASS 8
	cmpl $2, RX_CLASS
	jne 1f
	cmpl $2, %eax
	je 91f
	jmp 92f
1:	cmpl $2, %eax
	je 93f
	cmpl $1, %eax
	je 80f                          // a infinite
	GOT_BASE
	// e^a as Eh + El and N.
	movl 14(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3F9B8000, %edx
	ja 2f
	fld1                            // |a| <= 2^-100: e^a = 1
	fstpt RX_EH
	fldz
	fstpt RX_EL
	fldz
	fstpt RX_EN
	jmp 5f
2:	fldt 8(%ebp)
	flds .Lqexp_lower@GOTOFF(%ecx)
	fcomip %st(1), %st
	jae 94f                         // a <= -12000
	flds .Lqexp_upper@GOTOFF(%ecx)
	fcomip %st(1), %st
	ja 3f
	fstp %st(0)                     // a >= 12000: the result's scaling overflows
	fld1
	fstpt RX_EH
	fldz
	fstpt RX_EL
	flds .Lrexp_big_n@GOTOFF(%ecx)
	fstpt RX_EN
	jmp 5f
3:	QEXP_CORE RX_RD, RX_RD_BYTE5    // T, p, N
	fxch %st(2)
	fstpt RX_EN
	fxch                            // T, p
	fmul %st, %st(1)                // T, U
	fsts RX_RS
	flds RX_RS                      // Eh, T, U
	fld %st(0)
	fstpt RX_EH
	fsubrp                          // T - Eh, U
	faddp
	fstpt RX_EL
	// The sine and cosine of the imaginary part.
5:	EXTENDED_SINCOS_PAIRS 40f, 95f, 50f
	// The parts: (Eh·head + ((tail·El + El·head) + tail·Eh))·2^N, the imaginary one first.
50:	EXTENDED_SCALED_PARTS
	movl RX_Q, %eax
	testl $1, %eax
	jz 51f
	fxch
51:	leal -1(%eax), %edx
	andl $3, %edx
	cmpl $1, %edx
	ja 52f
	fchs                            // n mod 4 = 1 or 2: the real part
52:	shrl $1, %eax
	movzwl 32(%ebp), %edx
	shrl $15, %edx
	xorl %edx, %eax
	testl $1, %eax
	jz 53f
	fxch
	fchs                            // the sign of b differs from bit 1 of n: the imaginary part
	fxch
53:	fwait
	KERNEL_RETURN(_ZARTREXP)
	// |b| < 2^-33: real (Eh + El)·2^N; imaginary b for a zero b, else (s·E)·2^(N + k).
40:	movl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 41f
	fldt 24(%ebp)
	jmp 42f
41:	fldt 24(%ebp)
	fxtract                         // s, k
	fld %st(0)
	fstps RX_RS
	flds RX_RS                      // s_h, s, k
	fsubr %st(1), %st               // s_t, s, k
	fldt RX_EH
	fmulp                           // s_t·Eh, s, k
	fxch
	fldt RX_EL
	fmulp
	faddp                           // s_t·Eh + s·El, k
	flds RX_RS
	fldt RX_EH
	fmulp
	faddp                           // s·E, k
	fxch
	fldt RX_EN
	faddp
	fxch
	fscale
	fstp %st(1)
42:	fldt RX_EH                      // real, imaginary
	fldt RX_EL
	faddp
	fldt RX_EN
	fxch
	fscale
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTREXP)
	// a infinite: ZAR2030 for a non-zero b; (+0, b) for -inf; (+inf, b) with ZAR2095 for +inf.
80:	movl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 96f
	fldt 24(%ebp)
	testl $0x8000, 16(%ebp)
	jz 81f
	fldz
	fwait
	KERNEL_RETURN(_ZARTREXP)
81:	fldt 8(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
91:	SIGNAL TOKEN_ZAR2075
92:	SIGNAL TOKEN_ZAR2074
93:	SIGNAL TOKEN_ZAR2073
94:	SIGNAL TOKEN_ZAR2034
95:	SIGNAL TOKEN_ZAR2015
96:	SIGNAL TOKEN_ZAR2030
KERNEL_END(_ZARTREXP)

	.section .note.GNU-stack, "", @progbits
