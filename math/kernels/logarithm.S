// Logarithm kernels: LOG (natural), LG1 (base 10) and LG2 (base 2) of the real types. Called by
// the register-form entries _ZARTtLOG, _ZARTtLG1, _ZARTtLG2 and the callable services in the
// kernel calling form: the operand by value at 8(%ebp), the result in ST0.
//
// Locals: -12 token copy; extended kernels: -28 the exponent n.

#include "kernel_frame.inc"

// ---------------------------------------------------------------------------------------------
// Single: a positive normal operand takes its logarithm by the table and series of
// single_logarithm.inc (SINGLE_LOG_TREE), which raise nothing but the precision exception, and
// so does a positive denormal one through its product with 2^64 (its load raises the
// denormal-operand exception, as FYL2X's would); every other one goes the way of the double
// kernels below.
//
// Locals of the single kernels: -16 and -20 the cells of SINGLE_LOG_TREE.

#include "kernel_data.inc"
#include "single_logarithm.inc"

	.section .rodata
#include "single_logarithm_table.inc"

// Each power 10^k at its row, the biased exponent of 10^k less SINGLE_LOG_TEN_FIRST.
	.globl zar2math_single_log_tens
	.balign 8
zar2math_single_log_tens:
.macro SINGLE_LOG_TEN k, row
	.org zar2math_single_log_tens + 8 * \row
	.float 1e\k
	.long \k
.endm
	SINGLE_LOG_TEN 1, 0
	SINGLE_LOG_TEN 2, 3
	SINGLE_LOG_TEN 3, 6
	SINGLE_LOG_TEN 4, 10
	SINGLE_LOG_TEN 5, 13
	SINGLE_LOG_TEN 6, 16
	SINGLE_LOG_TEN 7, 20
	SINGLE_LOG_TEN 8, 23
	SINGLE_LOG_TEN 9, 26
	SINGLE_LOG_TEN 10, 30
	.org zar2math_single_log_tens + 8 * SINGLE_LOG_TEN_ROWS
	.text

// Double (and single operands but positive normal ones): one FYL2X with the multiplier of the
// base (ln 2, log10 2 or 1), then the operand's image decides what follows. A zero operand raises zero divide in FYL2X and a
// negative one invalid operation; both trap at the final wait. +inf returns +inf with ZAR2095;
// -inf has raised invalid operation, which traps at the wait ahead of the signal. A NaN goes
// through the ordered compare, so that a quiet one traps with invalid operation too.

.macro REAL_LOG_S name, code, args, flags, frame, key, trailer_key, multiplier, base
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	movl 8(%ebp), %eax
	leal -0x00800000(%eax), %edx
	cmpl $0x7F000000, %edx
	jae 3f                          // not positive normal
	GOT_BASE
	SINGLE_LOG_TREE \base, -16(%ebp), -20(%ebp)
	fwait
	KERNEL_RETURN_ \flags, \frame
3:	leal -1(%eax), %edx
	cmpl $0x007FFFFE, %edx
	ja 4f                           // not a positive denormal
	GOT_BASE
	flds 8(%ebp)
	fmuls zar2math_single_log_\base+SINGLE_LOG_SCALE@GOTOFF(%ecx)
	fstps -20(%ebp)                 // x·2^64, exact and normal
	movl -20(%ebp), %eax
	SINGLE_LOG_TREE \base, -16(%ebp), -20(%ebp), $-64
	fwait
	KERNEL_RETURN_ \flags, \frame
4:	\multiplier
	flds 8(%ebp)
	fyl2x
	movl 8(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x7F800000, %edx
	jae 1f                          // infinity or NaN
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	ja 2f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	flds 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

.macro REAL_LOG_D name, code, args, flags, frame, key, trailer_key, multiplier
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	\multiplier
	fldl 8(%ebp)
	fyl2x
	movl 12(%ebp), %edx             // high word
	andl $0x7FFFFFFF, %edx
	cmpl $0x7FF00000, %edx
	jae 1f                          // infinity or NaN
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	ja 2f
	cmpl $0, 8(%ebp)
	jne 2f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	fldl 8(%ebp)                    // NaN probe
	fldz
	fcompp
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	REAL_LOG_S _ZARTSLOG, KERNEL_CONSTANTS(_ZARTSLOG), fldln2, ln
	REAL_LOG_S _ZARTSLG1, KERNEL_CONSTANTS(_ZARTSLG1), fldlg2, log10
	REAL_LOG_S _ZARTSLG2, KERNEL_CONSTANTS(_ZARTSLG2), fld1, log2
	REAL_LOG_D _ZARTDLOG, KERNEL_CONSTANTS(_ZARTDLOG), fldln2
	REAL_LOG_D _ZARTDLG1, KERNEL_CONSTANTS(_ZARTDLG1), fldlg2
	REAL_LOG_D _ZARTDLG2, KERNEL_CONSTANTS(_ZARTDLG2), fld1

// ---------------------------------------------------------------------------------------------
// Extended: x = 2^n·y with y in (0.7071, 1.4142]. Near 1 (y within 0.0195 of it) f = y - 1 and
// ln y = f + P(f), P a polynomial fitted to each side of 1; elsewhere the table row k nearest
// y gives ln y = ln c_k + ln(1 + (y - c_k)/c_k) by a series. The core leaves u (the small part),
// v (the large part) and n on the stack, ST0 to ST2, and each kernel combines them so that the
// sum's rounding errors stay in the last place of the extended result.

#define N_CELL -28(%ebp)
#define CONST(name) .L##name@GOTOFF(%ecx)

// ECX := the global offset table's address, by a call to the next instruction and a pop: the
// processors keep such a call out of their return prediction, and the logarithm benchmark
// measures it some 5% faster in these kernels than a call to a routine that returns its return
// address.
.macro LOG_GOT_BASE
	call .Lpc\@
.Lpc\@:
	popl %ecx
	addl $_GLOBAL_OFFSET_TABLE_ + (. - .Lpc\@), %ecx
.endm

	.section .rodata
	.balign 4
// Rows of 26 bytes: the double c_k, the double ln c_k, the extended 1/c_k.
	.globl zar2math_log_table
	.hidden zar2math_log_table
zar2math_log_table:
.Llog_table:
#include "logarithm_table.inc"
	.balign 4
.Lln2_head:	.quad 0x3FE62E42FEFA39F0
.Lln2_tail:	.quad 0xBC9950D871319FF0
.Llog10_2_head:	.quad 0x3FD34413509F7A00
.Llog10_2_tail:	.quad 0xBC90CEE0ED4CA7E9
.Llog10_e:	.quad 0xDE5BD8A937287195
		.short 0x3FFD
.Llog10_e_rest:	.quad 0xD213AB646BC73565       // log10 e - 0.4375
		.short 0xBFF6
.Llog2_e_rest:	.quad 0xAA3B295C17F0BBBF       // log2 e - 1.4375
		.short 0x3FF7
.Lhalf:		.float 0.5
.L0_4375:	.float 0.4375
.L1_4375:	.float 1.4375
// P(f) = f²·(a7 + f·(a6 + ... + f·a0)): a0 single, a1 to a6 doubles, a7 extended, from a0 up.
	.globl zar2math_log_poly_below, zar2math_log_poly_above
	.hidden zar2math_log_poly_below, zar2math_log_poly_above
zar2math_log_poly_below:
.Lpoly_below:	.float 0.12056200951337814
		.double -0.1246397738961484, 0.1428644882874108, -0.1666665796459562
		.double 0.20000000060465256, -0.24999999999764194, 0.3333333333333379
		.quad 0xFFFFFFFFFFFFFF80
		.short 0xBFFD
zar2math_log_poly_above:
.Lpoly_above:	.float 0.10252944380044937
		.double -0.12468338282329315, 0.14285079325133557, -0.1666665922180155
		.double 0.19999999948645408, -0.24999999999800845, 0.3333333333333295
		.quad 0xFFFFFFFFFFFFFF95
		.short 0xBFFD

#include "logarithm_series.inc"
#include "logarithm_core.inc"

// Sorts the operand: a set sign bit raises ZAR2012 (a negative NaN traps on invalid operation
// first); +inf raises ZAR2095 with +inf on the stack after the compare with 1, where a positive
// NaN traps; an encoding without its integer bit goes through the NaN probe and traps; +0
// raises zero divide in FXTRACT and a denormal takes its logarithm by FXTRACT and FYL2X (u =
// 0). Otherwise the core. Then combine, the kernel's own sum of u, v and n.
.macro EXTENDED_LOG name, code, args, flags, frame, key, trailer_key, combine, multiplier, poly_scale, step
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	LOG_GOT_BASE
	movzwl 16(%ebp), %edx
	testl $0x8000, %edx
	jnz 5f                          // negative
	cmpl $0x7FFF, %edx
	je 3f                           // infinity or NaN
	testl %edx, %edx
	jz 2f                           // zero or denormal
	testl $0x80000000, 12(%ebp)
	jz 4f                           // an unnormal: no number
	LOG_CORE \multiplier, \poly_scale, step=\step
1:	\combine
	fwait
	KERNEL_RETURN_ \flags, \frame
2:	movl 8(%ebp), %eax
	orl 12(%ebp), %eax
	jz 6f                           // +0
	fldt 8(%ebp)
	fxtract                         // s, n
	fldln2
	fxch
	fyl2x                           // v = ln s
	fldz                            // u = 0
	jmp 1b
3:	fldt 8(%ebp)
	fld1
	fcomp %st(1)                    // a NaN traps here (ordered compare)
	fwait
	cmpl $0x80000000, 12(%ebp)
	jne 7f
	cmpl $0, 8(%ebp)
	jne 7f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
4:	fldt 8(%ebp)                    // NaN probe; masked, the NaN it loads is the result
	fld %st(0)
	fldz
	fcompp
7:	fwait
	KERNEL_RETURN_ \flags, \frame
5:	cmpl $0xFFFF, %edx
	jne 8f
	cmpl $0x80000000, 12(%ebp)
	jne 4b                          // a negative NaN
	cmpl $0, 8(%ebp)
	jne 4b
8:	SIGNAL TOKEN_ZAR2012
6:	fldt 8(%ebp)
	fxtract                         // zero divide; masked, -inf below the zero significand
	fstp %st(0)
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ln x = (v + (u + n·tail)) + n·head, with the two parts of ln 2.
.macro COMBINE_LOG
	fld %st(2)
	fmull CONST(ln2_tail)
	faddp
	faddp
	fxch
	fmull CONST(ln2_head)
	faddp
.endm

// log10 x = n·log10(2)head + (((n·log10(2)tail + u·log10 e) + (log10 e - 0.4375)·v) + 0.4375·v).
.macro COMBINE_LG1
	fldt CONST(log10_e)
	fmulp
	fld %st(2)
	fmull CONST(log10_2_tail)
	faddp
	fld %st(1)
	fldt CONST(log10_e_rest)
	fmulp
	faddp
	fxch
	fmuls CONST(0_4375)
	faddp
	fxch
	fmull CONST(log10_2_head)
	faddp
.endm

// u·log2 e, with log2 e = 1.4375 + its rest.
.macro TIMES_LOG2_E
	fldt CONST(log2_e_rest)
	fadds CONST(1_4375)
	fmulp
.endm

// log2 x = n + ((u·log2 e + (log2 e - 1.4375)·v) + 1.4375·v). The core has taken u·log2 e
// itself: the table step by LOG2_SERIES, whose one rounding spares those of ln(1 + t) and of its
// product with log2 e, and the polynomials by one multiplication. The
// two last additions keep their rounding errors (each sum's larger part comes first), which go
// into the result at the end: without them their two roundings would add a quarter of a unit
// in the last place to the final one.
.macro COMBINE_LG2
	fld %st(1)
	fldt CONST(log2_e_rest)
	fmulp
	faddp                           // A, v, n
	fxch
	fmuls CONST(1_4375)             // 1.4375·v, exact
	fld %st(0)
	fadd %st(2), %st                // B = 1.4375·v + A
	fxch %st(1)
	fsubr %st(1), %st
	fsubr %st(2), %st               // its error A - (B - 1.4375·v)
	fstp %st(2)                     // B, error, n
	fld %st(0)
	fadd %st(3), %st                // R = n + B
	fld %st(0)
	fsub %st(4), %st
	fsubr %st(2), %st               // its error B - (R - n)
	faddp %st, %st(3)
	fstp %st(1)                     // R, both errors, n
	faddp
	fstp %st(1)
.endm

// ---------------------------------------------------------------------------------------------
// Complex single and double, z = re + im·i with re at 8(%ebp) and im one part width above:
// ln|z| + i·arg z. s = re² + im² in extended precision; away from the unit circle
// ln|z| = (ln 2)/2 · log2 s, near it (ln 2)/2 · log2(1 + t) by FYL2XP1 with t = s - 1 formed
// without the cancellation of s - 1. arg z by FPATAN. Both parts are stored rounded to the
// operand's type, so that an underflow of either traps in the kernel.

#define PROBE_CELL -20(%ebp)
#include "complex_log_modulus.inc"

// Single: re = +inf gives ZAR2095 with (+inf, im) when im is ±0 and ZAR2030 otherwise; -inf
// is caught after the computation.
.macro FIRST_CHECKS_S
	cmpl $0x7F800000, 8(%ebp)
	jne .Lgo\@
	JUMP_IF_NONZERO_S 12, 8f, %edx
	jmp 9f
.Lgo\@:
.endm
// Double: an infinite re gives ZAR2030 when it is -inf or im is not ±0, else ZAR2095.
.macro FIRST_CHECKS_D
	JUMP_IF_INF_D 8, .Linf\@, %edx
	jmp .Lgo\@
.Linf\@:
	testl $0x80000000, 12(%ebp)
	jnz 8f
	JUMP_IF_NONZERO_D 16, 8f, %edx
	jmp 9f
.Lgo\@:
.endm

.macro COMPLEX_LOG name, code, args, flags, frame, key, trailer_key, w, sfx, first, near, threshold, inf
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	LOG_GOT_BASE
	\first
	LOG_MODULUS \sfx, \w, \near, \threshold
	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	fpatan                          // arg z, ln|z|
	\inf 8+\w, 8f, %edx   // ECX holds the GOT address
	.ifc \sfx, s
	cmpl $0xFF800000, 8(%ebp)
	je 8f
	.endif
	fst\sfx PROBE_CELL
	fxch
	fst\sfx PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
8:	SIGNAL TOKEN_ZAR2030
9:	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	EXTENDED_LOG _ZARTQLOG, KERNEL_CONSTANTS(_ZARTQLOG), COMBINE_LOG, fldln2, , LOG_SERIES
	EXTENDED_LOG _ZARTQLG1, KERNEL_CONSTANTS(_ZARTQLG1), COMBINE_LG1, fldln2, , LOG_SERIES
	EXTENDED_LOG _ZARTQLG2, KERNEL_CONSTANTS(_ZARTQLG2), COMBINE_LG2, fld1, TIMES_LOG2_E, LOG2_SERIES
	COMPLEX_LOG _ZARTTLOG, KERNEL_CONSTANTS(_ZARTTLOG), 4, s, FIRST_CHECKS_S, NEAR_T_S, near_single, JUMP_IF_INF_S
	COMPLEX_LOG _ZARTELOG, KERNEL_CONSTANTS(_ZARTELOG), 8, l, FIRST_CHECKS_D, NEAR_T_D, near_double, JUMP_IF_INF_D

	.section .note.GNU-stack, "", @progbits
