// Gamma and log-gamma kernels of the extended type: GMA Q and LGM Q. Called by the register-form
// entries _ZARTQGMA, _ZARTQLGM and the callable services in the kernel calling form: the operand
// by value at 8(%ebp) (a 16-byte slot), the result in ST0.
//
// GMA, on the top word of x (its sign, exponent and first 16 significand bits, a signed compare):
//   x < 0 (-0 too)       NaN probe, then ZAR2012
//   +inf                 ZAR2095 with +inf (a NaN raises invalid operation in the compare)
//   x >= 1755.5625       ZAR2011: Γ lies above the extended range
//   x < 2^-66            1/x (+0 raises division by zero, a denormal overflows)
//   x < 1/2              1/x + P1(x) with Γ(1 + u) = 1 + u·P1(u); 1/x = h + (1 - x·h)/x with
//                        h = 1/x rounded to single and 1 - x·h exact from x's single head and
//                        tail
//   x < 8                30 anchored intervals of width 1/4: Γ(a + t) = C_h + (C_t + t·P(t)),
//                        a the interval's middle
//   x >= 8               Stirling's form: y = (x - 1/2)·ln x - x + ln sqrt(2π) + S(1/x²)/x
//                        as a head and a tail (ln x of twice extended precision from the
//                        extra-precision routine, the product and sums exact), then e^y by
//                        the exponential core of the extended exponential with the tail
//                        folded into its polynomial; Γ above the range (from 1755.55) overflows
//                        in the final scaling
//
// LGM, on the top word:
//   x <= the largest denormal, negative x, zeros and NaNs included: NaN probe, then -ln x by
//                        FYL2X (a negative x raises invalid operation, a zero division by zero)
//   +inf                 ZAR2095 with +inf (a NaN raises invalid operation in the compare)
//   x < 2^-63            -ln x
//   x < 1/2              -ln x + x·S(x), S the polynomial of ln Γ(1 + x)/x
//   x < 17               42 anchored intervals: ln Γ(a + t) = C_h + (C_t + t·P(t)); the ones
//                        around 1 and 2 are anchored there with C = 0
//   x < 2^64             Stirling's form y as GMA forms it, rounded once
//   beyond               x·(ln x - 1) - (1/2)·ln x, which overflows when ln Γ does
// with ln x as a head and a tail within 2^-69 of its magnitude from a table of 256 cells and a
// short series (LN_PAIR), and the long polynomials in two chains side by side (POLY2)
// (gamma_extended_tables.inc, written by tools/gen_gamma_extended_tables.py).
//
// Locals: -12 token copy, -16 single cell, -20 single cell, -32 the exponential core's double
// cell (GMA) or Stirling's correction (LGM), -44 y's head.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"
#include "double_length.inc"
#include "two_chains.inc"
#include "log_gamma_intervals.inc"

#define TOKEN_ZAR2011 156
#define CELL_S -16(%ebp)
#define CELL_S2 -20(%ebp)
#define CELL_D -32(%ebp)
#define CELL_D_BYTE5 -27(%ebp)
#define CELL_Y -44(%ebp)
#define CELL_C -32(%ebp)
#define CONST(name) .L##name@GOTOFF(%ecx)

#define INTERVAL_COUNT 21
#define P1_COUNT 22
#define INTERVAL_SIZE (16+10*INTERVAL_COUNT)
#define SERIES_COUNT 22

	.hidden zar2math_kernel_SPEXTLN

	.section .rodata
#include "gamma_extended_tables.inc"
	.balign 4
.Lsplit:	.double 4294967297.0            // 2^32 + 1
.Lhalf:		.float 0.5
	.text

// ST0 := the polynomial of `count` coefficients at off(reg), `stride` bytes apart, highest
// degree first (Horner's rule) at ST0, the variable dropped.
.macro POLY off, reg, count, stride
	fldt \off(\reg)
	.set .Lat, \stride
	.rept \count - 1
	fmul %st(1), %st
	fldt \off + .Lat(\reg)
	faddp
	.set .Lat, .Lat + \stride
	.endr
	fstp %st(1)
.endm

// ST0 := the anchored polynomial of x in the interval of the top word in EAX, over the bounds
// and entries of `name` (entries of `size` bytes with `count` coefficients), searched in the
// halving steps that follow.
.macro ANCHORED name, size, count, steps:vararg
	xorl %edx, %edx
	.irp step, \steps
	cmpl .L\name\()_bounds@GOTOFF + 4 * (\step - 1)(%ecx,%edx,4), %eax
	jl .Lnext\@_\step
	addl $\step, %edx
.Lnext\@_\step:
	.endr
	imull $\size, %edx, %edx
	leal .L\name\()_intervals@GOTOFF(%ecx,%edx), %edx
	fldt 8(%ebp)
	fsubs (%edx)                    // t = x - a
	fld %st(0)
	POLY 16, %edx, \count, 10
	fmulp
	fadds 12(%edx)
	faddl 4(%edx)                   // C_h + (C_t + t·P(t))
.endm

// Lh, Lt := ln x in twice extended precision, on an empty stack; ECX the offset table again.
.macro LN_X
	fldz
	fldt 8(%ebp)
	call zar2math_kernel_SPEXTLN    // Lh, Lt
	GOT_BASE
.endm

// Lh, Lt := ln x as a head and a tail on an empty stack, for a normal positive x whose top word
// is in EAX, the table method of the log-gamma kernel: x = m·2^e (FXTRACT), the row of a, the
// middle of m's cell of width 1/256, from the 8 bits after the leading one; r = (m - a)·c with
// m - a exact and c = 1/a, so that |r| <= 2^-9 with an error below 2^-72; then
// ln x = (e·ln 2 + ln a) + r + r²·Q(r) + (e·ln 2's tail + ln a's tail), the first sums exact
// with their errors (e·ln 2's head is exact). The pair's error stays below 2^-70, within 2^-69
// of ln x's magnitude for every x outside (1/2, 2), where the kernel uses it.
.macro LN_PAIR
	movl %eax, %edx
	shrl $2, %edx
	andl $0x1FE0, %edx              // the row: 32 bytes each
	leal .Llgmq_log_rows@GOTOFF(%ecx,%edx), %edx
	fldt 8(%ebp)
	fxtract                         // m, e
	fsubs 24(%edx)
	fldt (%edx)
	fmulp                           // r, e
	fld %st(0)
	POLY2 .Llgmq_log_q@GOTOFF, %ecx, 6, 12
	fmul %st(1), %st
	fmul %st(1), %st                // r²·Q(r), r, e
	fxch %st(2)                     // e, r, r²·Q(r)
	fld %st(0)
	fmull .Llgmq_ln2@GOTOFF(%ecx)   // e·ln 2's head (exact), e, r, r²·Q(r)
	fxch
	fldt .Llgmq_ln2@GOTOFF + 8(%ecx)
	fmulp
	fadds 28(%edx)
	faddp %st, %st(3)               // A = e·ln 2's head, r, the tails
	fldt 12(%edx)
	fxch                            // A, ln a, r, the tails
	FAST_TWO_SUM                    // s1, e1, r, the tails (|A| >= ln a unless e is 0)
	fxch
	faddp %st, %st(3)               // s1, r, the tails
	TWO_SUM                         // s2, e2, the tails
	fxch
	faddp %st, %st(2)
	FAST_TWO_SUM                    // Lh, Lt
.endm

// Lh, Lt (ln x) on top become Stirling's y = (x - 1/2)·ln x - x + ln sqrt(2π) + S(1/x²)/x as
// its head and a tail: the product exact, the sums of the large parts with their errors. The
// log-gamma kernel's form (short=1) takes S(u)/x and ln sqrt(2π)'s tail from CELL_C, where
// STIRLING_CORRECTION left them.
.macro STIRLING short=0
	fldt 8(%ebp)
	fsubs CONST(half)               // w = x - 1/2 (exact), Lh, Lt
	fmul %st, %st(2)                // w, Lh, w·Lt
	EXACT_PRODUCT                   // p, e, w·Lt
	fldt 8(%ebp)
	fchs
	TWO_SUM                         // s1 = p - x, e1, e, w·Lt
	fldt .Lgammaq_half_ln_2pi@GOTOFF(%ecx)
	TWO_SUM                         // s2, e2, e1, e, w·Lt
	.if \short
	fxch %st(4)
	faddp
	faddp
	faddp
	fldt CELL_C
	faddp                           // the tail, s2
	fxch
	.else
	fstpt CELL_Y
	fldt 8(%ebp)
	fmul %st(0), %st
	fld1
	fdivp                           // u = 1/x², e2, e1, e, w·Lt
	POLY .Lgmaq_stirling@GOTOFF, %ecx, 10, 12
	fldt 8(%ebp)
	fdivrp                          // S(u)/x, e2, e1, e, w·Lt
	fldt .Lgammaq_half_ln_2pi@GOTOFF + 12(%ecx)
	faddp
	faddp
	faddp
	faddp
	faddp                           // the tail
	fldt CELL_Y                     // s2, tail
	.endif
.endm

// CELL_C := S(u)/x + ln sqrt(2π)'s tail for the log-gamma kernel's Stirling form, on an empty
// stack and ahead of the logarithm, whose chain it does not wait for: S(u)/x as S(u)·v with
// v = 1/x and u = v² (an error near 2^-63 of S(u)/x, which lies below 1/200 of y from 17 on).
.macro STIRLING_CORRECTION
	fldt 8(%ebp)
	fld1
	fdivp                           // v = 1/x
	fld %st(0)
	fmul %st(0), %st                // u = v², v
	POLY2 .Lgmaq_stirling@GOTOFF, %ecx, 10, 12
	fmulp
	fldt .Lgammaq_half_ln_2pi@GOTOFF + 12(%ecx)
	faddp
	fstpt CELL_C
.endm

// +inf (the top word at least that of infinity): ZAR2095 with +inf after the compare that makes
// a NaN raise invalid operation (a masked one goes back).
.macro INFINITE flags, frame
	fldt 8(%ebp)
	fld %st(0)
	fcomip %st(1), %st
	fwait
	jp .Lnan\@
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
.Lnan\@:
	KERNEL_RETURN_ \flags, \frame
.endm

KERNEL_BEGIN(_ZARTQGMA)
	GOT_BASE
	movl 14(%ebp), %eax             // the top word, signed
	testl %eax, %eax
	js .Lnegative
	cmpl $0x7FFF0000, %eax
	jae .Linfinite
	cmpl $0x4009DB72, %eax
	jae .Ltoo_large
	cmpl $0x3FBD8000, %eax
	jb .Ltiny
	cmpl $0x3FFE8000, %eax
	jb .Lsmall
	cmpl $0x40028000, %eax
	jae .Lstirling
	// 1/2 <= x < 8: the anchored interval of the top word (the bounds padded to 32).
	ANCHORED gmaq, INTERVAL_SIZE, INTERVAL_COUNT, 16, 8, 4, 2, 1
	fwait
	KERNEL_RETURN(_ZARTQGMA)

.Lsmall:
	fldt 8(%ebp)
	fld1
	fdivp                           // 1/x
	fstps CELL_S
	flds CELL_S                     // h
	fldt 8(%ebp)
	fsts CELL_S2
	flds CELL_S2                    // xh, x, h
	fld %st(1)
	fsub %st(1), %st                // xl, xh, x, h
	fmul %st(3), %st                // xl·h (exact)
	fxch
	fmul %st(3), %st                // xh·h (exact), xl·h, x, h
	fld1
	fsubp                           // 1 - xh·h (exact)
	fsubp                           // d = 1 - x·h (exact), x, h
	fdivp                           // d/x, h
	fldt 8(%ebp)
	POLY .Lgmaq_p1@GOTOFF, %ecx, P1_COUNT, 10
	faddp                           // d/x + P1(x), h
	faddp
	fwait
	KERNEL_RETURN(_ZARTQGMA)

.Lstirling:
	LN_X
	STIRLING
	FAST_TWO_SUM                    // yh, yl
	QEXP_CORE CELL_D, CELL_D_BYTE5  // T, p, N, yl
	fld %st(1)
	fld1
	faddp                           // 1 + p, T, p, N, yl
	fmulp %st, %st(4)               // T, p, N, yl·(1 + p)
	fxch %st(3)
	faddp                           // p + yl·(1 + p), N, T
	fmul %st(2), %st
	faddp %st, %st(2)               // N, T + T·(p + yl·(1 + p))
	fxch
	fscale
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTQGMA)

.Ltiny:
	fldt 8(%ebp)
	fld1
	fdivp                           // 1/x
	fwait
	KERNEL_RETURN(_ZARTQGMA)

.Lnegative:
	fldt 8(%ebp)
	fldz
	fcomip %st(1), %st              // NaN probe
	fwait
	jp 1f                           // unordered (invalid masked): the NaN goes back
	fstp %st(0)
	SIGNAL TOKEN_ZAR2012
1:	fwait
	KERNEL_RETURN(_ZARTQGMA)
.Linfinite:
	INFINITE KERNEL_FLAGS__ZARTQGMA, KERNEL_FRAME__ZARTQGMA
.Ltoo_large:
	SIGNAL TOKEN_ZAR2011
KERNEL_END(_ZARTQGMA)

KERNEL_BEGIN(_ZARTQLGM)
	GOT_BASE
	movl 14(%ebp), %eax             // the top word, signed
	cmpl $0x10000, %eax
	jle .Llgm_log
	cmpl $0x7FFF0000, %eax
	jae .Llgm_infinite
	cmpl $0x3FC08000, %eax
	jb .Llgm_tiny
	cmpl $0x3FFE8000, %eax
	jb .Llgm_small
	cmpl $0x40038800, %eax
	jae .Llgm_large
	LGM_INTERVALS fldt, 8(%ebp), POLY
	fwait
	KERNEL_RETURN(_ZARTQLGM)
.Llgm_large:
	cmpl $0x403F8000, %eax
	jae .Llgm_huge
	STIRLING_CORRECTION
	LN_PAIR
	STIRLING 1
	faddp
	fwait
	KERNEL_RETURN(_ZARTQLGM)
.Llgm_huge:
	LN_PAIR
	fld %st(0)
	fmuls CONST(half)               // Lh/2, Lh, Lt
	fxch
	fld1
	fsubrp                          // Lh - 1, Lh/2, Lt
	faddp %st, %st(2)               // Lh/2, Lh - 1 + Lt
	fxch
	fldt 8(%ebp)
	fmulp                           // x·(ln x - 1), Lh/2
	fsubp
	fwait
	KERNEL_RETURN(_ZARTQLGM)
.Llgm_small:
	LN_PAIR
	fldt 8(%ebp)
	POLY2 .Llgmq_series@GOTOFF, %ecx, SERIES_COUNT, 10
	fldt 8(%ebp)
	fmulp                           // x·S(x), Lh, Lt
	fsub %st(2), %st
	fsubp                           // (x·S(x) - Lt) - Lh
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTQLGM)
.Llgm_tiny:
	LN_PAIR
	faddp
	fchs
	fwait
	KERNEL_RETURN(_ZARTQLGM)
.Llgm_log:
	fldt 8(%ebp)
	fldz
	fcomip %st(1), %st              // NaN probe
	fwait
	jp 1f                           // unordered (invalid masked): the NaN goes back
	fldln2
	fxch
	fyl2x
	fchs
1:	fwait
	KERNEL_RETURN(_ZARTQLGM)
.Llgm_infinite:
	INFINITE KERNEL_FLAGS__ZARTQLGM, KERNEL_FRAME__ZARTQLGM
KERNEL_END(_ZARTQLGM)

	.section .note.GNU-stack, "", @progbits
