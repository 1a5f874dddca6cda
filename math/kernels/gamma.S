// Gamma and log-gamma kernels: GMA (Γ) and LGM (ln Γ) of the real types S and D. Called by the
// register-form entries _ZARTtGMA, _ZARTtLGM and the callable services in the kernel calling
// form: the operand by value at 8(%ebp), the result in ST0.
//
// One design for all four, on positive operands only (x <= 0, -0 and -inf included: ZAR2012):
//   x < 3        the upward recurrence A = x·(x + 1)·..., until x >= 3, then Γ = G(x - 3)/A
//   3 <= x < 10  the downward recurrence A = (x - 1)·(x - 2)·..., until x < 4, Γ = A·G(x - 3)
//   x >= 10      Stirling's form y = (x - 0.5)·ln x - x + St(1/x²)/x: Γ = √(2π)·e^y and
//                ln Γ = y + (1/2)·ln(2π)
// with G the polynomial of Γ on [3, 4) and St Stirling's correction (gamma_coefficients.inc,
// written by tools/gen_gamma_coefficients.py). LGM D takes ln Γ from 1/2 to 10 from the anchored
// intervals of the extended log-gamma kernel (log_gamma_intervals.inc), so that its zeros at 1
// and 2 come out exactly and their neighbours to full relative accuracy, and below 1/2
// ln Γ(1 + x) from the same intervals less ln x by FYL2X. LGM S takes them from 34 short rows
// of eight doubles (short_log_gamma_table.inc, written by tools/gen_short_log_gamma_table.py),
// the row indexed by the single's image without a search, anchored on 1 and 2 beside them, and
// its ln x below 1/2 and in Stirling's form (with a correction of four doubles) from the single
// logarithms' table (single_logarithm.inc); FYL2X only for a denormal x. +inf gives +inf with ZAR2095; a NaN raises invalid
// operation in the first compare; the range probe of the result raises overflow (GMA from 35.04
// (S) and 171.62 (D) on, LGM only for huge operands).
//
// Locals: -12 token copy, -16 and -20 (LGM S) the single logarithm's cells, -24 the range-probe
// cell.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "two_chains.inc"
#include "log_gamma_intervals.inc"
#include "single_logarithm.inc"

#define PROBE_CELL -24(%ebp)
#define K_CELL -16(%ebp)
#define Z_CELL -20(%ebp)
#define SLGM_ROW 80                     // bytes of a short row: anchor, C, 8 coefficients
#define SLGM_ONE_ROW 8                  // [1, 9/8), anchored on 1
#define CONST(name) .L##name@GOTOFF(%ecx)

	.section .rodata
#include "gamma_coefficients.inc"
#include "short_log_gamma_table.inc"
	.balign 4
.Lhalf:		.float 0.5
.Lone:		.float 1.0
.Lthree:	.float 3.0
.Lfour:		.float 4.0
.Lten:		.float 10.0
.Ltwo:		.float 2.0
	.text

// ST0 := the polynomial `name` of `count` coefficients at ST0 (Horner's rule, the coefficients
// stored highest degree first), the variable dropped.
.macro POLY name, count
	fldt .Lgamma_\name@GOTOFF(%ecx)
	.set .Lat, 12
	.rept \count - 1
	fmul %st(1), %st
	fldt .Lgamma_\name@GOTOFF + .Lat(%ecx)
	faddp
	.set .Lat, .Lat + 12
	.endr
	fstp %st(1)
.endm

// ST0 = t, the offset from the anchor of the short row at EDX, becomes C + t·P(t).
.macro SLGM_ROW_VALUE
	fld %st(0)
	POLY2D 16, %edx, 8
	fmulp
	faddl 8(%edx)
.endm

// The common start on x, loaded by `load`: a NaN raises invalid operation in the compare with 0
// (masked, the NaN goes back); x <= 0 signals ZAR2012; otherwise the kernel goes on at `up`
// (x < 3), `down` (3 <= x < 10) or after the macro (x >= 10), x in ST0.
.macro SCREEN load, up, down, flags, frame
	GOT_BASE
	\load 8(%ebp)
	fldz
	fcomip %st(1), %st
	fwait
	jp .Lnan\@
	jb .Lpositive\@
	fstp %st(0)
	SIGNAL TOKEN_ZAR2012
.Lnan\@:
	KERNEL_RETURN_ \flags, \frame
.Lpositive\@:
	flds CONST(three)
	fcomip %st(1), %st
	ja \up
	flds CONST(ten)
	fcomip %st(1), %st
	ja \down
.endm

// x in ST0, 0 < x < 3: leaves A = 1/(x·(x + 1)·...) and the moved x in [3, 4).
.macro UPWARD
	fld1
.Lloop\@:
	fmul %st(1), %st                // A·x, x
	fxch
	fld1
	faddp
	fxch                            // A, x + 1
	flds CONST(three)
	fcomip %st(2), %st
	ja .Lloop\@
	fld1
	fdiv %st(1), %st
	fstp %st(1)                     // 1/A, x
.endm

// x in ST0, 3 <= x < 10: leaves A = (x - 1)·...·(x - k) and x - k in [3, 4).
.macro DOWNWARD
	fld1
.Lloop\@:
	flds CONST(four)
	fcomip %st(2), %st
	ja .Ldone\@                     // x < 4
	fxch
	fld1
	fsubr %st(1), %st
	fstp %st(1)                     // x - 1, A
	fxch
	fmul %st(1), %st                // A·(x - 1), x - 1
	jmp .Lloop\@
.Ldone\@:
.endm

// A, x in ST0, ST1 with x in [3, 4): leaves A·G(x - 3).
.macro GAMMA_3_4
	fxch
	fsubs CONST(three)
	POLY2 .Lgamma_G@GOTOFF, %ecx, 17, 12
	fmulp
.endm

// x in ST0 (10 <= x < inf): leaves y = (x - 0.5)·ln x - x + St(1/x²)/x.
.macro STIRLING
	fld %st(0)
	fmul %st(0), %st
	fld1
	fdiv %st(1), %st
	fstp %st(1)                     // 1/x², x
	POLY St, 10
	fdiv %st(1), %st                // St/x, x
	fld %st(1)
	fldln2
	fxch
	fyl2x                           // ln x, St/x, x
	fld %st(2)
	fsubs CONST(half)
	fmulp                           // (x - 0.5)·ln x, St/x, x
	fsub %st(2), %st
	faddp
	fstp %st(1)                     // y
.endm

// +inf goes back with ZAR2095; the magnitude image is in EDX, infinity's in `inf`.
.macro INFINITE_RESULT inf
	cmpl $\inf, %edx
	jne .Lfinite\@
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
.Lfinite\@:
.endm

.macro GMA_KERNEL name, code, args, flags, frame, key, trailer_key, load, probe, image_at, inf
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN \load, 1f, 2f, \flags, \frame
	movl \image_at(%ebp), %edx
	INFINITE_RESULT \inf
	STIRLING
	fldl2e
	fmulp
	POWER_OF_TWO                    // e^y
	fldt CONST(gamma_sqrt_2pi)
	fmulp
	jmp 4f
1:	UPWARD
	jmp 3f
2:	DOWNWARD
3:	GAMMA_3_4
4:	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// EAX := the top word of the positive x at image_at(%ebp) as an extended (exponent and the first
// 16 significand bits), from its image: `shift` significand bits below the exponent, `bias`.
.macro TOP_WORD image_at, shift, bias
	movl \image_at(%ebp), %eax
	movl %eax, %edx
	andl $((1 << \shift) - 1), %edx
	shrl $(\shift - 15), %edx
	shrl $\shift, %eax
	addl $(16383 - \bias), %eax
	shll $16, %eax
	orl %edx, %eax
	orl $0x8000, %eax
.endm

.macro LGM_KERNEL name, code, args, flags, frame, key, trailer_key, load, probe, image_at, inf, shift, bias, eighth, quarter, three_eighths
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN \load, 1f, 2f, \flags, \frame
	movl \image_at(%ebp), %edx
	INFINITE_RESULT \inf
	STIRLING
	fldt CONST(gamma_half_ln_2pi)
	faddp
	jmp 4f
1:	flds CONST(half)
	fcomip %st(1), %st
	ja 3f                           // x < 1/2
2:	fstp %st(0)                     // 1/2 <= x < 10
	TOP_WORD \image_at, \shift, \bias
	LGM_INTERVALS \load, 8(%ebp)
	jmp 4f
3:	fldln2                          // x < 1/2: ln Γ(1 + x) - ln x
	fxch
	fyl2x                           // ln x
	movl \image_at(%ebp), %eax
	movl $LGMQ_ONE_ROW + 3, %edx
	cmpl $\eighth, %eax             // less one row for each of 1/8, 1/4, 3/8 above x
	sbbl $0, %edx
	cmpl $\quarter, %eax
	sbbl $0, %edx
	cmpl $\three_eighths, %eax
	sbbl $0, %edx
	LGM_ROW %edx
	\load 8(%ebp)
	fld1
	fsubs (%edx)
	faddp                           // t = x + (1 - a)
	LGM_ROW_VALUE POLY2
	fsubp
4:	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	GMA_KERNEL _ZARTSGMA, KERNEL_CONSTANTS(_ZARTSGMA), flds, PROBE_SINGLE, 8, 0x7F800000
	GMA_KERNEL _ZARTDGMA, KERNEL_CONSTANTS(_ZARTDGMA), fldl, PROBE_DOUBLE, 12, 0x7FF00000
// LGM S: ln Γ from 1/2 to 10 from the short rows by the index of x's image; below 1/2
// ln Γ(1 + x) from the rows of [1, 3/2) less ln x (by the single logarithms' table, FYL2X for a
// denormal x); from 10 Stirling's form with ln x by the same table and the short correction.
.macro SHORT_LGM_KERNEL name, code, args, flags, frame, key, trailer_key
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	SCREEN flds, 1f, 2f, \flags, \frame
	movl 8(%ebp), %edx
	INFINITE_RESULT 0x7F800000
	fld1
	fdiv %st(1), %st                // w = 1/x, x
	fld %st(0)
	fmul %st(0), %st
	POLY2D .Lslgm_St@GOTOFF, %ecx, 4
	fmulp                           // w·St(w²), x
	fxch
	movl 8(%ebp), %eax
	SINGLE_LOG ln, K_CELL, Z_CELL   // ln x, x, w·St
	fld %st(1)
	fsubs CONST(half)
	fmulp                           // (x - 0.5)·ln x, x, w·St
	fsub %st(1), %st
	fstp %st(1)
	fxch
	faddl .Lslgm_half_ln_2pi@GOTOFF(%ecx)
	faddp                           // ln Γ(x)
	jmp 4f
1:	flds CONST(half)
	fcomip %st(1), %st
	ja 3f                           // x < 1/2
2:	movl 8(%ebp), %eax              // 1/2 <= x < 10
	shrl $20, %eax
	subl $0x3F0, %eax
	imull $SLGM_ROW, %eax, %edx
	leal .Lslgm_rows@GOTOFF(%ecx,%edx), %edx
	fsubl (%edx)                    // t = x - a
	SLGM_ROW_VALUE
	jmp 4f
3:	movl 8(%ebp), %eax              // x < 1/2: ln Γ(1 + x) - ln x
	cmpl $0x00800000, %eax
	jb 5f
	fstp %st(0)
	SINGLE_LOG ln, K_CELL, Z_CELL
	jmp 6f
5:	fldln2
	fxch
	fyl2x
6:	movl 8(%ebp), %eax              // ln x
	movl $SLGM_ONE_ROW + 3, %edx
	cmpl $0x3E000000, %eax          // less one row for each of 1/8, 1/4, 3/8 above x
	sbbl $0, %edx
	cmpl $0x3E800000, %eax
	sbbl $0, %edx
	cmpl $0x3EC00000, %eax
	sbbl $0, %edx
	imull $SLGM_ROW, %edx, %edx
	leal .Lslgm_rows@GOTOFF(%ecx,%edx), %edx
	fld1
	fsubl (%edx)
	fadds 8(%ebp)                   // t = x + (1 - a), exact
	SLGM_ROW_VALUE                  // ln Γ(1 + x), ln x
	fsub %st(1), %st
	fstp %st(1)
4:	PROBE_SINGLE PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	SHORT_LGM_KERNEL _ZARTSLGM, KERNEL_CONSTANTS(_ZARTSLGM)
	LGM_KERNEL _ZARTDLGM, KERNEL_CONSTANTS(_ZARTDLGM), fldl, PROBE_DOUBLE, 12, 0x7FF00000, 20, 1023, 0x3FC00000, 0x3FD00000, 0x3FD80000

	.section .note.GNU-stack, "", @progbits
