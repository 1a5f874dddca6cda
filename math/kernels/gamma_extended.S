// Gamma kernel of the extended type: GMA Q. Called by the register-form entry _ZARTQGMA and the
// callable service in the kernel calling form: the operand by value at 8(%ebp) (a 16-byte
// slot), the result in ST0.
//
// On the top word of x (its sign, exponent and first 16 significand bits, a signed compare):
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
// (gamma_extended_tables.inc, written by tools/gen_gamma_extended_tables.py).
//
// Locals: -12 token copy, -16 single cell, -20 single cell, -32 the exponential core's double
// cell, -44 y's head.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"
#include "double_length.inc"

#define TOKEN_ZAR2011 156
#define CELL_S -16(%ebp)
#define CELL_S2 -20(%ebp)
#define CELL_D -32(%ebp)
#define CELL_D_BYTE5 -27(%ebp)
#define CELL_Y -44(%ebp)
#define CONST(name) .L##name@GOTOFF(%ecx)

#define INTERVAL_COUNT 21
#define P1_COUNT 22
#define INTERVAL_SIZE (16+10*INTERVAL_COUNT)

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
	xorl %edx, %edx
	.irp step, 16, 8, 4, 2, 1
	cmpl .Lgmaq_bounds@GOTOFF + 4 * (\step - 1)(%ecx,%edx,4), %eax
	jl .Lnext\step
	addl $\step, %edx
.Lnext\step:
	.endr
	imull $INTERVAL_SIZE, %edx, %edx
	leal .Lgmaq_intervals@GOTOFF(%ecx,%edx), %edx
	fldt 8(%ebp)
	fsubs (%edx)                    // t = x - a
	fld %st(0)
	POLY 16, %edx, INTERVAL_COUNT, 10
	fmulp
	fadds 12(%edx)
	faddl 4(%edx)                   // C_h + (C_t + t·P(t))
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
	fldz
	fldt 8(%ebp)
	call zar2math_kernel_SPEXTLN    // Lh, Lt: ln x
	GOT_BASE
	fldt 8(%ebp)
	fsubs CONST(half)               // w = x - 1/2 (exact), Lh, Lt
	fmul %st, %st(2)                // w, Lh, w·Lt
	EXACT_PRODUCT                   // p, e, w·Lt
	fldt 8(%ebp)
	fchs
	TWO_SUM                         // s1 = p - x, e1, e, w·Lt
	fldt .Lgammaq_half_ln_2pi@GOTOFF(%ecx)
	TWO_SUM                         // s2, e2, e1, e, w·Lt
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
	fldt CELL_Y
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
.Linfinite:
	fldt 8(%ebp)
	fld %st(0)
	fcomip %st(1), %st              // a NaN raises invalid operation
	fwait
	jp 1f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
1:	fwait
	KERNEL_RETURN(_ZARTQGMA)
.Ltoo_large:
	SIGNAL TOKEN_ZAR2011
KERNEL_END(_ZARTQGMA)

	.section .note.GNU-stack, "", @progbits
