// The complex arctangent of the complex extended type, atan z for z = x + y i, x at 8(%ebp) and
// y at 24(%ebp) in 16-byte slots. Called by the register-form entry _ZARTRATN and the callable
// service ZARSRATN (generated), in the kernel calling form; the real part comes back in ST0 and
// the imaginary part in ST1.
//
// The parts are screened first: an invalid imaginary part signals ZAR2074 (ZAR2075 with an
// invalid real part too), an invalid real part ZAR2073, an infinite imaginary part ZAR2030; an
// infinite real part signals ZAR2030 unless the imaginary part is +0, which gives (+-P, +0).
//
// The work is done on X = |x| and Y = |y|; the parts take the signs of x and y at the end. Values
// are carried as a head and a tail (double_length.inc) where a rounding would show:
//
//   real part       atan2(2X, 1 - X^2 - Y^2) / 2. The denominator is accumulated from the
//                   exact squares of the 32-bit halves of X and Y, so that nothing is lost near
//                   the unit circle; the quotient q is taken to double length and its arctangent
//                   is a large part T (a table value of the extended arctangent kernels, or pi/2
//                   as a double) and a small one, by the arctangent series below 1/16, the
//                   table row round(128 q) below 1, the reciprocal row round(16 / q) below 16,
//                   pi/2 - atan(1 / q) below 2^65. For a negative denominator the angle is
//                   (pi - T) - small with pi as a double and its rest. Parts beyond 2^1024 give
//                   P; a part below 2^-1024 leaves its square out (X itself when both are).
//   imaginary part  ln(1 + w) / 4 with w = 4Y / (X^2 + (1 - Y)^2). Where w <= 1/16, that is
//                   (Y - 33)^2 + X^2 >= 1088, w is formed to double length and ln(1 + w) by the
//                   series w + w^2 L(w) (w itself below 2^-126), with the operands scaled by
//                   their exponents beyond 2^1024 and below 2^-1024. Nearer +-i the logarithm
//                   of one ratio v of exact sums of squares, (X^2 + (1 + Y)^2) / (X^2 +
//                   (1 - Y)^2), taken to double length: ln v_h by the core of the extended
//                   logarithm and the tail as ln(1 + d / v_h). Y = 1 takes v = 1 + 4 / X^2, or
//                   (ln 2 - ln X) / 2 for X below 2^-1024; a smaller X takes
//                   v = (1 + Y) / |1 - Y| with a half in place of the quarter.
//
// No intermediate value falls below the normal range where the result does not, so that the
// underflow exception is the result's own. z = +-i raises zero divide in the exponent extraction
// of zero, with (NaN, inf) where it is masked.
//
// Locals: -12 token copy, -24 to -216 and -244 to -268 extended cells, -220 to -232, -272 and
// -276 integer cells.

#define CONST(name) .L##name@GOTOFF(%ecx)

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "screening.inc"
#include "double_length.inc"
#include "arctangent_series.inc"
#include "logarithm_core.inc"

	.hidden zar2math_atan_table
	.hidden zar2math_atan_recip_table
	.hidden zar2math_log_table
	.hidden zar2math_log_poly_above
	.hidden zar2math_log_poly_below

#define CELL_X -24(%ebp)
#define OFF_X -24
#define CELL_Y -36(%ebp)
#define CELL_RE -48(%ebp)
#define CELL_XD -60(%ebp)
#define CELL_YD -72(%ebp)
#define CELL_DH -84(%ebp)
#define CELL_DT -96(%ebp)
#define OFF_T3 -108
#define CELL_T3 -108(%ebp)
#define OFF_T4 -120
#define CELL_T4 -120(%ebp)
#define CELL_NUM -132(%ebp)
#define CELL_NT -144(%ebp)
#define CELL_X2H -156(%ebp)
#define CELL_X2T -168(%ebp)
#define CELL_A -180(%ebp)
#define CELL_AT -192(%ebp)
#define OFF_V -204
#define CELL_V -204(%ebp)
#define CELL_C -216(%ebp)
#define INDEX -220(%ebp)
#define SCALE -224(%ebp)
#define N_CELL -228(%ebp)
#define TWICE_K -232(%ebp)
#define CELL_RDH -244(%ebp)
#define CELL_RDT -256(%ebp)
#define CELL_RNUM -268(%ebp)
#define PENDING -272(%ebp)
#define NEGATIVE -276(%ebp)
#define C(sym) sym@GOTOFF(%ecx)

	.section .rodata
	.balign 4
#include "inverse_trig_coefficients.inc"
#include "complex_arctangent_coefficients.inc"
.Lratn_p:	.long 0x2168C235, 0xC90FDAA2    // P, pi/2 rounded to extended
	.short 0x3FFF
	.balign 4
.Lratn_nan:	.long 0x00000000, 0xC0000000    // a quiet NaN
	.short 0x7FFF
	.balign 4
.Lratn_four:	.long 0x00000000, 0x80000000    // 4
	.short 0x4001
	.balign 8
.Lsplit:	.double 4294967297.0                // 2^32 + 1
.Lratn_pio2_d:	.double 1.5707963267948966      // pi/2 as a double, and the rest
.Lratn_pio2_lo:	.double 6.123233995736766e-17
.Lratn_pi_d:	.double 3.141592653589793       // pi as a double, and the rest
.Lratn_pi_lo:	.double 1.2246467991473532e-16
.Lratn_ln2_head: .quad 0x3FE62E42FEFA39F0       // ln 2 in 49 bits, and the rest
.Lratn_ln2_tail: .quad 0xBC9950D871319FF0
.Lhalf:	.float 0.5
.Lratn_quarter:	.float 0.25
.Lratn_sixteenth:	.float 0.0625
.Lratn_4:	.float 4.0
.Lratn_16:	.float 16.0
.Lratn_128:	.float 128.0
.Lratn_2p65:	.long 0x60000000                // 2^65
.Lratn_2m126:	.long 0x00800000                // 2^-126
.Lratn_33:	.float 33.0
.Lratn_1088:	.float 1088.0
	.text

// EAX := the biased exponent of the extended value at off(%ebp) (reg for another register).
.macro EXPONENT off, reg=%eax
	movzwl \off+8(%ebp), \reg
	andl $0x7FFF, \reg
.endm

// x, h, l on top, (h, l) a pair: h + x exactly, its error added to l; the pair on top.
.macro ADD_TO_PAIR
	fxch                            // h, x, l
	TWO_SUM                         // h', e, l
	fxch
	faddp %st, %st(2)               // h', l + e
.endm

// 1 - XD^2 - YD^2 for the cells XD and YD as a pair on top (head first). Each is split into 32-bit
// halves h + l, whose products h^2, 2hl and l^2 are exact; their differences from 1 are exact
// sums, and only the tails' sum is rounded, at 2^-64 of the tails.
.macro ONE_LESS_SQUARES
	fldt CELL_YD
	SPLIT_TOP                       // yh, yl
	fld %st(0)
	fmul %st(0), %st                // B = yh^2, yh, yl
	fxch
	fmul %st(2), %st
	fadd %st(0), %st                // D = 2 yh yl, B, yl
	fstpt CELL_T4
	fxch
	fmul %st(0), %st                // F = yl^2, B
	fldt CELL_XD
	SPLIT_TOP                       // xh, xl, F, B
	fld %st(0)
	fmul %st(0), %st                // A, xh, xl, F, B
	fxch
	fmul %st(2), %st
	fadd %st(0), %st                // C, A, xl, F, B
	fstpt CELL_T3
	fxch
	fmul %st(0), %st                // E, A, F, B
	faddp %st, %st(2)               // A, E + F, B
	fxch
	fchs
	fxch
	fchs                            // -A, -(E + F), B
	fld1
	TWO_SUM                         // h, e, l, B
	fxch
	faddp %st, %st(2)               // h, l, B
	fxch %st(2)
	fchs                            // -B, l, h
	fxch
	fxch %st(2)                     // h, -B, l
	TWO_SUM
	fxch
	faddp %st, %st(2)               // h, l: less B
	fldt CELL_T3
	fchs
	ADD_TO_PAIR                     // less C
	fldt CELL_T4
	fchs
	ADD_TO_PAIR                     // less D
	TWO_SUM                         // the pair, renormalised
.endm

// (a + at)^2 + X2, with a and its tail at in cells (at left out when not given) and X2 the pair
// CELL_X2H, CELL_X2T: the pair on top, from exact squares and sums of positive terms.
.macro SQUARES_SUM a, at=
	fldt \a
	fld %st(0)
	EXACT_PRODUCT                   // p, e
	.ifnb \at
	fldt \a
	fldt \at
	fmulp
	fadd %st(0), %st                // 2 a at, p, e
	faddp %st, %st(2)               // p, e + 2 a at
	.endif
	fldt CELL_X2H
	TWO_SUM                         // s, f, e
	fxch
	faddp %st, %st(2)               // s, e + f
	fldt CELL_X2T
	faddp %st, %st(2)               // s, tail
	FAST_TWO_SUM
.endm

// The square of the cell at as the pair CELL_X2H, CELL_X2T.
.macro SQUARE_TO_X2 at
	fldt \at
	fld %st(0)
	EXACT_PRODUCT
	fstpt CELL_X2H
	fstpt CELL_X2T
.endm

// (n + nt) / (dh + dt) to double length, the pair on top: q = n / dh, its remainder
// n - q dh exact by the product's error, less q dt, plus nt, over dh. Eight registers.
.macro DIVIDE n, dh, dt, nt=
	fldt \dh
	fldt \n
	fdivp                           // q = n / dh
	fld %st(0)
	fldt \dh
	EXACT_PRODUCT                   // p, e, q
	fldt \n
	fsubp                           // n - p, e, q
	fsubp                           // r = (n - p) - e, q
	.ifnb \nt
	fldt \nt
	faddp
	.endif
	fld %st(1)
	fldt \dt
	fmulp                           // q dt, r, q
	fsubrp                          // r - q dt, q
	fldt \dh
	fdivrp                          // tail, q
	fxch
	FAST_TWO_SUM
.endm

// ST0 := atan ST0 by the short series t + t z (a1 + ... + z a_n), z = t^2, for the small
// angles of the table steps: n = 3 for |t| <= 2^-8, 6 for |t| <= 1/32.
.macro SMALL_ATAN n
	fld %st(0)
	fmul %st(0), %st                // z, t
	fldl C(.Lratn_a\n)
	.if \n == 6
	.irp k, 5, 4, 3
	fmul %st(1), %st
	faddl C(.Lratn_a\k)
	.endr
	.endif
	.irp k, 2, 1
	fmul %st(1), %st
	faddl C(.Lratn_a\k)
	.endr
	fmulp
	fmul %st(1), %st
	faddp                           // t + t z (...)
.endm

// The row index above the pair (qh, qt) becomes atan t, atan((q - t) / (1 + q t)) for the row
// of the table at that index (rounded; the double t, then the extended atan t); the small angle
// by SMALL_ATAN n. Changes EAX.
.macro TABLE_STEP table, n
	fistpl INDEX
	movl INDEX, %eax
	leal (%eax,%eax,2), %eax
	leal \table@GOTOFF(%ecx,%eax,8), %eax
	fldl (%eax)                     // t, qh, qt
	fld %st(1)
	fsub %st(1), %st                // qh - t (exact), t, qh, qt
	faddp %st, %st(3)               // t, qh, (qh - t) + qt
	fmulp
	fld1
	faddp                           // 1 + qh t, numerator
	fdivrp
	SMALL_ATAN \n
	fldt 8(%eax)                    // atan t
.endm

// The pair (qh, qt) on top, qh positive, becomes T, s with atan q = T + s: T a table value of
// the extended arctangent kernels or pi/2 as a double, s small beside it. Changes EAX.
.macro ATAN_PAIR
	flds C(.Lratn_sixteenth)
	fcomip %st(1), %st
	ja .Lseries\@                   // qh < 1/16
	fld1
	fcomip %st(1), %st
	ja .Ltable\@
	flds C(.Lratn_16)
	fcomip %st(1), %st
	ja .Lreciprocal\@
	flds C(.Lratn_2p65)
	fcomip %st(1), %st
	ja .Lcomplement\@
	fstp %st(0)                     // beyond 2^65: pi/2
	fstp %st(0)
	fldl C(.Lratn_pio2_lo)
	fldl C(.Lratn_pio2_d)
	jmp .Ldone\@
.Lseries\@:
	ATAN_SERIES_PARTS               // qh z S, qh, qt
	faddp %st, %st(2)               // qh, qt + qh z S
	jmp .Ldone\@
.Ltable\@:
	fld %st(0)
	fmuls C(.Lratn_128)
	TABLE_STEP zar2math_atan_table, 3
	jmp .Ldone\@
.Lreciprocal\@:
	fld1
	fdiv %st(1), %st
	fmuls C(.Lratn_16)
	TABLE_STEP zar2math_atan_recip_table, 6
	jmp .Ldone\@
.Lcomplement\@:
	fstp %st(1)
	fld1
	fdivp                           // 1 / qh, below 1/16
	ATAN_SERIES
	fsubrl C(.Lratn_pio2_lo)
	fldl C(.Lratn_pio2_d)
.Ldone\@:
.endm

// The pair (wh, wt) on top becomes ln(1 + w) = wh + (wt + w^2 L(w)), for w <= 1/16.
.macro LOG1P_SERIES
	fld %st(0)
	fmul %st(0), %st                // z = w^2, wh, wt
	fldl C(.Lratn_c14)
	.irp c, 13, 12, 11, 10, 9, 8, 7, 6, 5
	fmul %st(2), %st
	faddl C(.Lratn_c\c)
	.endr
	.irp c, 4, 3, 2
	fmul %st(2), %st
	fldt C(.Lratn_c\c)
	faddp
	.endr
	fmulp                           // z L, wh, wt
	faddp %st, %st(2)
	faddp
.endm

// CELL_NUM := the significand of the value in cell, SCALE := its exponent (less the integer at
// less when given); works for denormals too.
.macro SIGNIFICAND cell, less=
	fldt \cell
	fxtract
	fxch
	.ifnb \less
	fisubl \less
	.endif
	fistpl SCALE
	fstpt CELL_NUM
.endm

// ST0 := CELL_NUM / (CELL_DH + CELL_DT) times 2^SCALE: the quotient rounded once, then scaled
// (where the result is tiny, its underflow arises here).
.macro SCALED_QUOTIENT
	DIVIDE CELL_NUM, CELL_DH, CELL_DT
	faddp
	fildl SCALE
	fxch
	fscale
	fstp %st(1)
.endm

// The cell at off2 := the extended value at off(%ebp) scaled by the same power of two that
// brings the exponent EAX to that of 1, or zero when it lies more than 40 binades below EAX (its
// square then counts for less than 2^-80). Changes EDX.
.macro SCALED off, off2
	EXPONENT \off, %edx
	subl %eax, %edx
	cmpl $-40, %edx
	jl .Lzero\@
	addl $0x3FFF, %edx
	movw %dx, \off2+8(%ebp)
	movl \off(%ebp), %edx
	movl %edx, \off2(%ebp)
	movl \off+4(%ebp), %edx
	movl %edx, \off2+4(%ebp)
	jmp .Ldone\@
.Lzero\@:
	fldz
	fstpt \off2(%ebp)
.Ldone\@:
.endm

KERNEL_BEGIN(_ZARTRATN)
	EXT_CLASS 24
	movl %eax, %edx                 // the class of y
	EXT_CLASS 8                     // of x
	cmpl $2, %edx
	jne 1f
	cmpl $2, %eax
	je 92f
	SIGNAL TOKEN_ZAR2074
1:	cmpl $2, %eax
	je 91f
	cmpl $1, %edx
	je 93f
	cmpl $1, %eax
	jne 3f
	testb $0x80, 33(%ebp)           // x infinite: y = +0 only
	jnz 93f
	movzwl 32(%ebp), %eax
	orl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 93f
	GOT_BASE
	fldz
	fldt C(.Lratn_p)
	jmp 60f

3:	GOT_BASE
	movl $0, PENDING
	fldt 8(%ebp)
	fabs
	fstpt CELL_X
	fldt 24(%ebp)
	fabs
	fstpt CELL_Y
	EXPONENT 8                      // XD, YD: X, Y, or 0 below 2^-1024
	fldt CELL_X
	cmpl $0x3BFF, %eax
	jae 4f
	fstp %st(0)
	fldz
4:	fstpt CELL_XD
	EXPONENT 24
	fldt CELL_Y
	cmpl $0x3BFF, %eax
	jae 5f
	fstp %st(0)
	fldz
5:	fstpt CELL_YD
	EXPONENT 8
	orl 8(%ebp), %eax
	orl 12(%ebp), %eax
	jnz 10f
	fld1                            // x = 0: 0 for Y < 1, P for Y > 1, Y = 1 a pole
	fldt CELL_Y
	fcomip %st(1), %st
	fstp %st(0)
	ja 18f
	jb 6f
	fldz
	fxtract                         // zero divide; -inf where it is masked
	fstp %st(0)
	fchs
	fmuls C(.Lhalf)
	fldt C(.Lratn_nan)
	jmp 60f
6:	fldz
	jmp 19f

	// The real part.
10:	EXPONENT 8
	EXPONENT 24, %edx
	cmpl $0x3FFF + 66, %eax         // a part of 2^66 or more: 2X / |den| is below 2^-65
	jae 18f
	cmpl $0x3FFF + 66, %edx
	jae 18f
	cmpl $0x3BFF, %eax
	jae 12f
	cmpl $0x3BFF, %edx              // X below 2^-1024
	jb 11f
	fld1
	fldt CELL_Y
	fcomip %st(1), %st
	fstp %st(0)
	ja 18f                          // Y > 1: P
	je 17f                          // Y = 1: pi/4
	cmpl $0x3FFF - 40, %edx
	jb 11f                          // 1 - Y^2 = 1 beside 2^-80
	fldt CELL_Y                     // X / (1 - Y^2), the quotient of X's significand
	fld %st(0)                      // scaled back
	EXACT_PRODUCT                   // p, e
	fchs
	fxch
	fchs
	fxch
	fld1
	TWO_SUM                         // 1 - p, its error, -e
	fxch
	faddp %st, %st(2)
	TWO_SUM
	fstpt CELL_DH
	fstpt CELL_DT
	SIGNIFICAND CELL_X
	SCALED_QUOTIENT
	jmp 19f
11:	fldt CELL_X                     // X itself (times 1, so that a denormal underflows)
	fld1
	fmulp
	jmp 19f
12:	ONE_LESS_SQUARES
	fstpt CELL_RDH
	fstpt CELL_RDT
	fldz
	fldt CELL_RDH
	fcomip %st(1), %st
	fstp %st(0)
	je 17f                          // 2X / 0: pi/4
	setb %dl
	movzbl %dl, %edx                // 1 for a negative denominator
	movl %edx, NEGATIVE
	fldt CELL_X
	fadd %st(0), %st
	fstpt CELL_RNUM
	movl $1, PENDING                // the quotient and its angle follow in the imaginary part
	jmp 29f
17:	fldt C(.Lratn_p)                // pi/4
	fmuls C(.Lhalf)
	jmp 19f
18:	fldt C(.Lratn_p)
19:	fstpt CELL_RE

	// The imaginary part. Where the real part has left its quotient and angle (PENDING), they
	// are taken by the routine at 80 once the imaginary part's own quotient has its operands,
	// so that the two long chains of dependent operations overlap.
29:	EXPONENT 24
	orl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 20f
	call 80f
	fldz                            // y = 0
	jmp 50f
20:	EXPONENT 8
	EXPONENT 24, %edx
	cmpl %edx, %eax
	jae 21f
	movl %edx, %eax                 // EAX the larger exponent
21:	cmpl $0x43FF, %eax
	jb 22f
	EXPONENT 8, %edx
	addl $40, %edx
	cmpl %eax, %edx
	jae 25f
	call 80f
	fldt CELL_Y                     // Y beyond 2^1024, X 40 binades or more below: 1 / Y
	fld1
	fdivp
	jmp 50f
25:	SCALED 8, OFF_T3                // beyond 2^1024: Y / (X^2 + Y^2) with both scaled by
	SCALED 24, OFF_T4               // 2^-k to the binade of 1, 2k taken off at the end
	SQUARE_TO_X2 CELL_T3
	SQUARES_SUM CELL_T4
	fstpt CELL_DH
	fstpt CELL_DT
	subl $0x3FFF, %eax
	addl %eax, %eax
	movl %eax, TWICE_K
	jmp 33f
22:	SQUARE_TO_X2 CELL_XD
	EXPONENT 24
	cmpl $0x3BFF, %eax
	jae 23f
	EXPONENT 8                      // Y below 2^-1024: Y / (1 + X^2), Y for X below 2^-40
	cmpl $0x3FFF - 40, %eax
	jae 26f
	call 80f
	fldt CELL_Y
	fld1
	fmulp
	jmp 50f
26:	fldt CELL_X2H
	fld1
	TWO_SUM
	fxch
	fldt CELL_X2T
	faddp
	fxch
	FAST_TWO_SUM
	fstpt CELL_DH
	fstpt CELL_DT
	movl $0, TWICE_K
33:	SIGNIFICAND CELL_Y, TWICE_K     // Y's significand / the pair, times 2^(e - 2k)
	call 80f
	SCALED_QUOTIENT
	jmp 50f
23:	fldt CELL_Y                     // w <= 1/16 where (Y - 33)^2 + X^2 >= 1088
	fsubs C(.Lratn_33)
	fmul %st(0), %st
	fldt CELL_X2H
	faddp
	flds C(.Lratn_1088)
	fcomip %st(1), %st
	fstp %st(0)
	ja 40f
	fldt CELL_Y
	fchs
	fld1
	TWO_SUM                         // 1 - Y
	fstpt CELL_A
	fstpt CELL_AT
	SQUARES_SUM CELL_A, CELL_AT
	fstpt CELL_DH
	fstpt CELL_DT
	fldt CELL_Y
	fmuls C(.Lratn_4)
	fstpt CELL_NUM
	call 80f
	DIVIDE CELL_NUM, CELL_DH, CELL_DT    // w
	flds C(.Lratn_2m126)
	fcomip %st(1), %st
	jae 24f
	LOG1P_SERIES
	fmuls C(.Lratn_quarter)
	jmp 50f
24:	faddp                           // w itself
	fmuls C(.Lratn_quarter)
	jmp 50f

	// Near +-i: the logarithm of one ratio v, as v_h and its tail.
40:	fld1
	fldt CELL_Y
	fcomip %st(1), %st
	fstp %st(0)
	jne 42f
	EXPONENT 8
	cmpl $0x3BFF, %eax
	jb 46f
	fldt CELL_X2H                   // Y = 1: v = 1 + 4 / X^2
	fstpt CELL_DH
	fldt CELL_X2T
	fstpt CELL_DT
	call 80f
	DIVIDE C(.Lratn_four), CELL_DH, CELL_DT
	fld1
	TWO_SUM                         // 1 + qh, e, qt
	fxch
	faddp %st, %st(2)
	FAST_TWO_SUM
	movl $0, TWICE_K
	jmp 45f
42:	EXPONENT 8
	cmpl $0x3BFF, %eax
	jae 43f
	fldt CELL_Y                     // X below 2^-1024: v = (1 + Y) / |1 - Y|, a half of ln v
	fld1
	TWO_SUM
	fstpt CELL_NUM
	fstpt CELL_NT
	fldt CELL_Y
	fchs
	fld1
	TWO_SUM
	fldz
	fcomip %st(1), %st
	jb 41f
	fchs
	fxch
	fchs
	fxch
41:	fstpt CELL_DH
	fstpt CELL_DT
	movl $1, TWICE_K
	jmp 44f
43:	fldt CELL_Y                     // v = (X^2 + (1 + Y)^2) / (X^2 + (1 - Y)^2)
	fld1
	TWO_SUM
	fstpt CELL_A
	fstpt CELL_AT
	SQUARES_SUM CELL_A, CELL_AT
	fstpt CELL_NUM
	fstpt CELL_NT
	fldt CELL_Y
	fchs
	fld1
	TWO_SUM
	fstpt CELL_A
	fstpt CELL_AT
	SQUARES_SUM CELL_A, CELL_AT
	fstpt CELL_DH
	fstpt CELL_DT
	movl $0, TWICE_K
44:	call 80f
	DIVIDE CELL_NUM, CELL_DH, CELL_DT, CELL_NT
45:	fxch                            // vt, vh: c = r - r^2/2 with r = vt / vh
	fdiv %st(1), %st
	fld %st(0)
	fmul %st(0), %st
	fmuls C(.Lhalf)
	fsubrp
	fstpt CELL_C
	fstpt CELL_V
	LOG_CORE fldln2, , OFF_V, N_CELL, zar2math_log_table, zar2math_log_poly_above, zar2math_log_poly_below
	LOG_SUM CELL_C, C(.Lratn_ln2_head), C(.Lratn_ln2_tail)
	cmpl $0, TWICE_K
	jne 47f
	fmuls C(.Lratn_quarter)
	jmp 50f
46:	call 80f
	EXPONENT 8                      // Y = 1, X below 2^-1024: ((1 - n) ln 2 - ln m) / 2
	testl %eax, %eax                // for X = 2^n m
	jz 48f
	LOG_CORE fldln2, , OFF_X, N_CELL, zar2math_log_table, zar2math_log_poly_above, zar2math_log_poly_below
	fstp %st(2)
	fxch                            // u, v
	movl N_CELL, %eax
	negl %eax
	incl %eax
	movl %eax, N_CELL
	jmp 49f
48:	fldt CELL_X                     // a denormal X: ln m by FYL2X
	fxtract
	fxch
	fld1
	fsubp
	fistpl N_CELL
	fldln2
	fxch
	fyl2x
	fldz
49:	fildl N_CELL                    // (1 - n) ln2_head - (v + (u - (1 - n) ln2_tail))
	fmull C(.Lratn_ln2_tail)
	fsubrp
	faddp
	fildl N_CELL
	fmull C(.Lratn_ln2_head)
	fsubp
47:	fmuls C(.Lhalf)

50:	fldt CELL_RE                    // re im: the signs of x and y
60:	testb $0x80, 17(%ebp)
	jz 61f
	fchs
61:	testb $0x80, 33(%ebp)
	jz 62f
	fxch %st(1)
	fchs
	fxch %st(1)
62:	fwait
	KERNEL_RETURN(_ZARTRATN)

	// The real part's quotient 2X / den and its angle, on an empty stack, when PENDING: the
	// angle of a negative denominator is (pi - T) - s, with pi as a double and its rest.
80:	cmpl $0, PENDING
	je 89f
	movl $0, PENDING
	DIVIDE CELL_RNUM, CELL_RDH, CELL_RDT
	cmpl $0, NEGATIVE
	je 81f
	fchs
	fxch
	fchs
	fxch                            // |q|
81:	ATAN_PAIR                       // T, s
	cmpl $0, NEGATIVE
	jne 82f
	faddp
	fmuls C(.Lhalf)
	fstpt CELL_RE
	ret
82:	fchs
	fldl C(.Lratn_pi_d)
	FAST_TWO_SUM                    // pi_d - T as a pair, s
	fxch %st(2)
	fsubrl C(.Lratn_pi_lo)          // pi_lo - s, e, pi_d - T
	faddp
	faddp
	fmuls C(.Lhalf)
	fstpt CELL_RE
89:	ret

91:	SIGNAL TOKEN_ZAR2073
92:	SIGNAL TOKEN_ZAR2075
93:	SIGNAL TOKEN_ZAR2030
KERNEL_END(_ZARTRATN)

	.section .note.GNU-stack, "", @progbits
