// Arctangent kernels of the extended type: ATN and ATD (degrees) of one argument, AT2 and A2D
// (degrees) of two. Called by the register-form entries _ZARTQATN, _ZARTQATD, _ZARTQAT2,
// _ZARTQA2D and the callable services ZARSQATN ... (generated), in the kernel calling form: the
// operands by value from 8(%ebp) in 16-byte slots (a, then b at 24(%ebp) for the two-argument
// forms), the result in ST0. The two-argument forms return the angle of the point (b, a).
//
// The ranges are chosen by the magnitude key, the top 32 bits of the operand without the sign
// (biased exponent and the 16 leading significand bits). Near zero a series; beyond, the nearest
// point t of a table whose arctangent is held to well beyond extended precision, and the x87
// two-argument arctangent of the small rest: atan a = atan t + atan((a - t) / (1 + a t)), whose
// numerator is exact. The tables are those of tools/gen_inverse_trig_tables.c.
//
// Locals: -12 token copy, -16 index cell, -20 single cell, -24 and -28 the sign words of the
// AT2 entry for the short and long kernels, -44 extended cell, -48 quadrant of A2D, -52 single
// cell.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "inverse_trig_tables.inc"
#include "extended_tiny.inc"
#include "arctangent_series.inc"

#define C(sym) sym@GOTOFF(%ecx)
#define INDEX -16(%ebp)
#define SINGLE -20(%ebp)
#define CELL_B -44(%ebp)
#define SPLIT_CELL -52(%ebp)
#define SIGN_A -24(%ebp)
#define SIGN_B -28(%ebp)

	.section .rodata
	.balign 16
// The arctangent and reciprocal tables serve the complex extended arctangent too.
	.globl zar2math_atan_table, zar2math_atan_recip_table
	.hidden zar2math_atan_table, zar2math_atan_recip_table
zar2math_atan_table:
.Latn_table:	ARCTANGENT_TABLE
zar2math_atan_recip_table:
.Lrecip_table:	RECIPROCAL_TABLE
.Ldeg_table:	DEGREE_TABLE
.Lt1:	QUOTIENT_TABLE_1
.Lt2:	QUOTIENT_TABLE_2
.Lt3:	QUOTIENT_TABLE_3
.Lt4:	QUOTIENT_TABLE_4
// The arctangent series S(z) and the degree series D(z) (atan t in degrees = t (64 + (m + z D(z)))
// with m = 180/pi - 64), z = t^2.
#include "inverse_trig_coefficients.inc"
.Lsplit:	.long 0x0F8211E8, 0xD688F967    // 180/pi - 64 = -0x1.ad11f2ce1f0423dp+2
	.short 0xC001
.Ldeg:	.long 0x1E0FBDC3, 0xE52EE0D3    // 180/pi
	.short 0x4004
.Lp:	.long 0x2168C235, 0xC90FDAA2    // P, pi/2 rounded to extended
	.short 0x3FFF
.Lpi:	.long 0x2168C235, 0xC90FDAA2    // pi rounded to extended
	.short 0x4000
	.balign 8
.Lpio2_d:	.double 1.5707963267948966       // pi/2 as a double (0x1.921fb54442d18p+0), and the rest
.Lpio2_lo:	.double 6.123233995736766e-17
.Lp_excess:	.float 2.5082788353727258e-20   // P - pi/2
.Lpi_excess:	.float 5.0165576707454515e-20   // extended pi - pi
.L64:	.float 64.0
.L90:	.float 90.0
.L180:	.float 180.0
.L128:	.float 128.0
.L160:	.float 160.0
.L16:	.float 16.0
.Lsixteenth:	.float 0.0625
.Lplace:	.float 0.0, 180.0, 90.0, 90.0
	.text

// [t] := [64 t, t (m + z D(z))], the two parts of atan t in degrees by the degree series, for
// |t| < 0.125: the first exact, the second a tenth of the sum or less.
.macro DEGREE_SERIES_PARTS
	fld %st(0)
	fmul %st(0), %st                // z t
	fldt C(.Ld7)
	.irp c, .Ld6, .Ld5, .Ld4, .Ld3, .Ld2, .Ld1, .Ld0
	fmul %st(1), %st
	fldt C(\c)
	faddp
	.endr
	fmulp                           // z D, t
	fldt C(.Lsplit)
	faddp
	fmul %st(1), %st
	fxch %st(1)
	fmuls C(.L64)                   // 64 t, t (m + z D)
.endm
// ST0 := atan ST0 in degrees by the degree series.
.macro DEGREE_SERIES
	DEGREE_SERIES_PARTS
	faddp
.endm

// ST0 := atan t_j + atan((a - t_j) / (1 + a t_j)) for a in ST0 and the row at EAX (double t_j,
// then extended atan t_j): the table step of the one-argument arctangent. The quotient is below
// 1/32 in magnitude: the series takes its arctangent.
.macro TABLE_STEP
	fldl (%eax)                     // t a
	fld %st(1)
	fsub %st(1), %st                // a - t, t, a
	fxch %st(1)
	fmulp %st, %st(2)               // a - t, a t
	fld1
	faddp %st, %st(2)               // a - t, 1 + a t
	fdivp
	ATAN_SERIES                     // theta
	fldt 8(%eax)
	faddp
.endm

.macro POP_TWO
	fstp %st(0)
	fstp %st(0)
.endm

// EAX := the integer nearest ST0 (in the thread's rounding), ST0 popped.
.macro TO_INDEX
	fistpl INDEX
	movl INDEX, %eax
.endm

// ---------------------------------------------------------------------------------------------
// ATN, on a = |x| with the sign of x put back at the end:
//   a < 2^-32           x itself (ZAR2058 for a denormal);
//   a < 0.0625          the series;
//   a < 1               the arctangent table, row round(128 a);
//   a < 16              the reciprocal table, row round(16 / a);
//   a < 2^65            pi/2 - atan(1 / a), with pi/2 as a double and its rest;
//   beyond, inf, NaN    P (a NaN raises invalid operation in a compare with 1).
// For a in [2^64, 2^65) pi/2 - 1/a is P less one unit of its last place, so the complement
// form reaches 2^65 rather than 2^64.
KERNEL_BEGIN(_ZARTQATN)
	GOT_BASE
	movl 14(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3FDF8000, %edx
	jb 10f
	fldt 8(%ebp)
	fabs                            // a
	cmpl $0x3FFB8000, %edx
	jb 2f
	cmpl $0x3FFF8000, %edx
	jb 3f
	cmpl $0x40038000, %edx
	jb 4f
	cmpl $0x40408000, %edx
	jb 5f
	fld1
	fcomip %st(1), %st
	jp 8f                           // a NaN (invalid operation masked) is its own result
	fstp %st(0)
	fldt C(.Lp)
	jmp 8f
2:	ATAN_SERIES
	jmp 8f
3:	fld %st(0)
	fmuls C(.L128)
	TO_INDEX
	leal (%eax,%eax,2), %eax
	leal .Latn_table@GOTOFF(%ecx,%eax,8), %eax
	TABLE_STEP
	jmp 8f
4:	fld1
	fdiv %st(1), %st
	fmuls C(.L16)
	TO_INDEX
	leal (%eax,%eax,2), %eax
	leal .Lrecip_table@GOTOFF(%ecx,%eax,8), %eax
	TABLE_STEP
	jmp 8f
5:	fld1
	fdivp
	ATAN_SERIES                     // atan(1 / a)
	fsubrl C(.Lpio2_lo)
	faddl C(.Lpio2_d)
8:	testb $0x80, 17(%ebp)
	jz 9f
	fchs
9:	fwait
	KERNEL_RETURN(_ZARTQATN)
10:	TINY_SELF
	fwait
	KERNEL_RETURN(_ZARTQATN)
KERNEL_END(_ZARTQATN)

// ---------------------------------------------------------------------------------------------
// ATD, on |x| with the sign of x put back at the end:
//   |x| >= 2^66, inf, NaN   90 (a NaN raises invalid operation in a compare with 90);
//   |x| >= 8                90 less the degree series of 1 / |x|;
//   |x| < 2^-34             x times 180/pi;
//   |x| < 0.125             the degree series;
//   otherwise               the degree table, row 16 e + f for |x| in [(1 + f/16) 2^(e-3), ...):
//                           atan2(|x| - t, 1 + |x| t) in degrees plus atan t in degrees.
KERNEL_BEGIN(_ZARTQATD)
	GOT_BASE
	movl 14(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x40418000, %edx
	jae 5f
	cmpl $0x3FDD0000, %edx
	jb 6f
	fldt 8(%ebp)
	fabs
	cmpl $0x40028000, %edx
	jae 4f
	cmpl $0x3FFC8000, %edx
	jb 2f
	movl %edx, %eax
	shrl $11, %eax
	andl $15, %eax                  // f
	shrl $16, %edx
	subl $0x3FFC, %edx              // e
	shll $4, %edx
	addl %edx, %eax
	leal (%eax,%eax,2), %eax
	leal .Ldeg_table@GOTOFF(%ecx,%eax,8), %eax
	fldl (%eax)                     // t a
	fld %st(1)
	fsub %st(1), %st
	fxch %st(1)
	fmulp %st, %st(2)
	fld1
	faddp %st, %st(2)
	fdivp
	ATAN_SERIES
	fldt C(.Ldeg)
	fmulp
	fldt 8(%eax)
	faddp
	jmp 8f
2:	DEGREE_SERIES
	jmp 8f
4:	fld1
	fdivp                           // u = 1 / |x|
	DEGREE_SERIES
	fsubrs C(.L90)
	jmp 8f
5:	flds C(.L90)
	fldt 8(%ebp)
	fcomi %st(1), %st
	jp 7f                           // a NaN (invalid operation masked) is its own result
	fstp %st(0)
	jmp 8f
7:	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTQATD)
8:	testb $0x80, 17(%ebp)
	jz 9f
	fchs
9:	fwait
	KERNEL_RETURN(_ZARTQATD)
6:	fldt 8(%ebp)
	fldt C(.Ldeg)
	fmulp
	fwait
	KERNEL_RETURN(_ZARTQATD)
KERNEL_END(_ZARTQATD)

// ---------------------------------------------------------------------------------------------
// AT2: the angle of the point (b, a), with the sign of a put back at the end. b and then a are
// compared with zero (a NaN raises invalid operation; the result is then a + b). Zeros and
// infinities give 0, pi or P (two zeros or two infinities signal ZAR2057). An exponent of a 65
// or more below b's gives a / b (b > 0) or pi; 66 or more above, P (at 65 above, pi/2 - b/a can
// round to the value below P). Otherwise both are scaled so that b' = b 2^-e lies in [1, 2) in
// magnitude, and with a' = |a| 2^-e (with both operands within 2^+-120 they are taken as they
// are, b' = b, a' = |a|: the single parts below exist, and the result is the same):
//   I   b > 0 and |b'| >= a': q = a' / b', the series on q formed to double length below
//       0.0625, else T1 row round(160 q): atan t + atan2(a' - b' t, b' + a' t);
//   II  |b'| < a': q2 = b' / a', P - atan q2 below 0.0625, else T2 (b > 0) or T3 row
//       round(16 |q2|): (pi/2 - atan t) - atan2(b' - a' t, a' + b' t);
//   III otherwise (b < 0): q = a' / b', pi + atan q below 0.0625, else T4 row round(160 |q|):
//       (pi - atan |t|) - atan2(a' - b' t, -(b' + a' t)).
// The regions and the series' bounds are told by x87 compares of the values on the stack: an
// integer key read from an extended value just stored would wait for the store to complete
// (the store cannot forward into a load across its two parts), with the divisions before it.
// The products of a' or b' by a single t are formed exactly as the sum of two: the single part
// of the operand times t and the rest times t (a 40-bit rest times a 24-bit t).

// ST0 := the single part of ST0 (through SPLIT_CELL), ST1 := the rest.
.macro SPLIT_SINGLE
	fld %st(0)
	fstps SPLIT_CELL
	flds SPLIT_CELL
	fsubr %st, %st(1)               // s, x - s
.endm

// With a' and b' on the stack and t at EAX (single): ST0 := atan2(n, d) for
// n = (x - y_s t) - y_l t and d = s (y + t x), where y is ST(y), x and y are ST(x2) and ST(y2)
// two places further down, and s the sign of the denominator; the operands are kept below.
.macro QUOTIENT_THETA y, x2, y2, negate
	fld %st(\y)
	SPLIT_SINGLE                    // y_s y_l . .
	fmuls (%eax)
	fsubr %st(\x2), %st            // x - y_s t, y_l, . .
	fxch %st(1)
	fmuls (%eax)
	fsubrp                          // n . .
	flds (%eax)
	fmul %st(\x2), %st
	fadd %st(\y2), %st             // y + t x, n, . .
	.if \negate
	fchs
	.endif
	fdivrp
	ATAN_SERIES_SHORT               // theta a' b' (the quotient below 1/32 in magnitude)
.endm

// The regions of AT2 for a' (above) and b' on the x87 stack and the signs of a and b in bit 7
// of the bytes a_sign and b_sign: the result in ST0, and the kernel's return.
.macro AT2_REGIONS a_sign, b_sign
34:	fld %st(1)
	fabs
	fcomip %st(1), %st              // |b'| with a'
	jb 40f
	testb $0x80, \b_sign
	jnz 50f
	jmp 30f

	// Region I.
30:	fld %st(0)
	fdiv %st(2), %st                // q a' b'
	flds C(.Lsixteenth)
	fcomip %st(1), %st
	ja 32f                          // q < 1/16
	fld %st(0)
	fmuls C(.L160)
	TO_INDEX
	cmpl $160, %eax
	jbe 31f
	movl $160, %eax
31:	fstp %st(0)                     // a' b'
	shll $4, %eax
	leal .Lt1@GOTOFF(%ecx,%eax), %eax
	QUOTIENT_THETA 1, 2, 3, 0
	fldt 4(%eax)
	faddp
	jmp 78f
32:	fld %st(0)                      // q q a' b'
	fstps SINGLE
	flds SINGLE                     // q_s q a' b'
	fld %st(3)
	SPLIT_SINGLE                    // b_s b_l q_s q a' b'
	fmul %st(2), %st
	fsubr %st(4), %st               // a' - b_s q_s
	fxch %st(1)
	fmul %st(2), %st
	fsubrp                          // a' - b_s q_s - b_l q_s, q_s q a' b'
	fdiv %st(4), %st                // remainder r q_s q a' b'
	fxch %st(3)
	fstp %st(0)
	fxch %st(3)
	fstp %st(0)                     // q r q_s
	ATAN_SERIES_PARTS_SHORT         // q z S, q, r, q_s
	fstp %st(1)
	faddp                           // r + q z S, q_s
	faddp                           // q_s + (r + q z S)
	jmp 80f

	// Region II.
40:	fld %st(1)
	fdiv %st(1), %st                // q2 a' b'
	fld %st(0)
	fabs
	flds C(.Lsixteenth)
	fcomip %st(1), %st
	ja 42f                          // |q2| < 1/16
	fmuls C(.L16)
	TO_INDEX                        // q2 a' b'
	fstp %st(0)
	cmpl $16, %eax
	jbe 43f
	movl $16, %eax
43:
	shll $4, %eax
	leal .Lt2@GOTOFF(%ecx,%eax), %edx
	testb $0x80, \b_sign
	jz 41f
	leal .Lt3@GOTOFF(%ecx,%eax), %edx
41:	movl %edx, %eax
	QUOTIENT_THETA 0, 3, 2, 0
	fldt 4(%eax)
	fsubp                           // T - theta
	jmp 78f
42:	fstp %st(0)                     // q2 a' b'
	ATAN_SERIES_SHORT               // atan q2
	fadds C(.Lp_excess)
	fchs                            // -(P - pi/2) - atan q2
	fldt C(.Lp)
	faddp
	jmp 78f

	// Region III.
50:	fld %st(0)
	fdiv %st(2), %st                // q a' b' (q < 0)
	fld %st(0)
	fabs
	flds C(.Lsixteenth)
	fcomip %st(1), %st
	ja 52f                          // |q| < 1/16
	fmuls C(.L160)
	TO_INDEX
	fstp %st(0)
	cmpl $160, %eax
	jbe 51f
	movl $160, %eax
51:	shll $4, %eax
	leal .Lt4@GOTOFF(%ecx,%eax), %eax
	QUOTIENT_THETA 1, 2, 3, 1
	fldt 4(%eax)
	fsubp
	jmp 78f
52:	fstp %st(0)                     // q a' b'
	ATAN_SERIES_SHORT               // atan q
	fsubs C(.Lpi_excess)
	fldt C(.Lpi)
	faddp

78:	fstp %st(1)
	fstp %st(1)
80:	testb $0x80, \a_sign
	jz 81f
	fchs
81:	fwait
	KERNEL_RETURN(_ZARTQAT2)
.endm

KERNEL_BEGIN(_ZARTQAT2)
	GOT_BASE
	fldt 8(%ebp)                    // a
	fldt 24(%ebp)                   // b a
	fldz
	fcomi %st(1), %st               // 0 with b
	setp %al
	sete %dl
	fcomip %st(2), %st              // 0 with a
	setp %ah
	sete %dh
	orb %ah, %al
	jnz 90f
	movzwl 16(%ebp), %eax
	andl $0x7FFF, %eax              // biased exponent of a
	testb %dh, %dh
	jnz 20f                         // a = 0
	testb %dl, %dl
	jnz 22f                         // b = 0: P
	movzwl 32(%ebp), %edx
	andl $0x7FFF, %edx              // biased exponent of b
	cmpl $0x7FFF, %eax
	je 23f                          // a infinite
	cmpl $0x7FFF, %edx
	je 21f                          // b infinite, a finite: as for a = 0
	subl %edx, %eax                 // d
	cmpl $66, %eax
	jge 27f                         // P
	cmpl $-65, %eax
	jle 25f
	subl $0x3FFF-120, %edx
	cmpl $240, %edx
	ja 33f
	addl %edx, %eax
	cmpl $240, %eax
	ja 33f
	fxch %st(1)                     // both within 2^+-120: a' = |a|, b' = b
	fabs
	jmp 34f
33:	fxtract                         // s e a
	fxch %st(2)
	fabs                            // |a| e s
	fxch %st(1)
	fchs
	fxch %st(1)
	fscale
	fstp %st(1)                     // a' b'
	AT2_REGIONS 17(%ebp), 33(%ebp)

20:	testb %dl, %dl                  // a = 0: ZAR2057 when b = 0 too
	jnz 29f
21:	POP_TWO                         // a = 0 or b infinite: 0 or pi
	testb $0x80, 33(%ebp)
	jnz 24f
	fldz
	jmp 80b
24:	fldt C(.Lpi)
	jmp 80b
22:	testb %dh, %dh                  // b = 0 or d >= 65: P; both zero: ZAR2057
	jnz 29f
	POP_TWO
	fldt C(.Lp)
	jmp 80b
23:	cmpl $0x7FFF, %edx              // a infinite: P, or ZAR2057 with b infinite too
	je 29f
	POP_TWO
	fldt C(.Lp)
	jmp 80b
27:	POP_TWO                         // d >= 65: P
	fldt C(.Lp)
	jmp 80b
25:	testb $0x80, 33(%ebp)           // d <= -65: a / b for b > 0, pi for b < 0
	jnz 26f
	fdivrp                          // a / b, its sign already a's
	fwait
	KERNEL_RETURN(_ZARTQAT2)
26:	POP_TWO
	fldt C(.Lpi)
	jmp 80b
29:	SIGNAL TOKEN_ZAR2057
90:	faddp                           // a NaN: a + b
	fwait
	KERNEL_RETURN(_ZARTQAT2)

// The short and long AT2 enter here, by a call, for two normal operands within 2^+-120 whose
// exponents differ by -64 to 65, which pass the checks above unscaled: a' = |a| above b on the
// x87 stack, and in EAX and EDX the words of a and b that hold their signs in bit 31. The frame
// is the kernel's, so that its trailer holds for this entry as well.
	.globl zar2math_at2_regions
	.hidden zar2math_at2_regions
zar2math_at2_regions:
	pushl %ebp
	movl %esp, %ebp
	subl $KERNEL_FRAME__ZARTQAT2, %esp
	movl %eax, SIGN_A
	movl %edx, SIGN_B
	GOT_BASE
	AT2_REGIONS -21(%ebp), -25(%ebp)         // the sign bytes of SIGN_A and SIGN_B
KERNEL_END(_ZARTQAT2)

// ---------------------------------------------------------------------------------------------
// A2D: the angle of the point (b, a) in degrees, with the sign of a put back at the end. With
// A = |a|, B = |b| (compared first: a NaN raises invalid operation, the result is then A + B):
//   B >= A, b infinite              A / B (invalid operation for two infinities), + 180 for b < 0;
//   B >= A, exponents 67 apart      180 for b < 0, 0 for a = 0, else A / B in degrees formed from
//                                   the significands to double length and scaled back;
//   B < A, a infinite               B / A + 90;
//   B < A, exponents 67 apart       90;
//   otherwise                       q + c = S / L (the smaller magnitude over the larger, both
//                                   scaled by L's exponent, whose extraction raises zero divide
//                                   for two zeros) to double length, its arctangent phi in
//                                   degrees by the degree series or the degree table (row by
//                                   the single q), placed by the quadrant: phi, 180 - phi,
//                                   90 - phi or 90 + phi, the constant added to the table value
//                                   first.
#define PLACE -48(%ebp)

// [L, S] := [q, c]: q = S / L, q_s = q rounded to single (left in SINGLE), and the correction
// c = ((S - L_s q_s) - L_l q_s) / L + (q_s - q) with L split into a single part and the rest.
.macro DOUBLE_LENGTH_QUOTIENT
	fld %st(1)
	fdiv %st(1), %st                // q L S
	fld %st(0)
	fstps SINGLE
	flds SINGLE                     // q_s q L S
	fld %st(2)
	SPLIT_SINGLE                    // L_s L_l q_s q L S
	fmul %st(2), %st
	fsubr %st(5), %st               // S - L_s q_s
	fxch %st(1)
	fmul %st(2), %st
	fsubrp                          // (S - L_s q_s) - L_l q_s, q_s q L S
	fdiv %st(3), %st
	fld %st(1)
	fsub %st(3), %st                // q_s - q
	faddp                           // c q_s q L S
	fstp %st(1)                     // c q L S
	fxch %st(2)
	fstp %st(0)                     // q c S
	fxch %st(2)
	fstp %st(0)                     // c q
	fxch %st(1)                     // q c
.endm

// [u, v] := [K + s u, s v] for the placement in PLACE (bit 0 a negative b, bit 1 B < A): K 0,
// 180, 90, 90 and s +, -, -, +.
.macro PLACE_ANGLE
	movl PLACE, %edx
	cmpl $1, %edx
	je .Lminus\@
	cmpl $2, %edx
	jne .Lplus\@
.Lminus\@:
	fchs
	fxch %st(1)
	fchs
	fxch %st(1)
.Lplus\@:
	fadds .Lplace@GOTOFF(%ecx,%edx,4)
.endm

KERNEL_BEGIN(_ZARTQA2D)
	GOT_BASE
	movzbl 33(%ebp), %eax
	shrl $7, %eax                   // 1 for a negative b
	movzwl 32(%ebp), %edx
	andl $0x7FFF, %edx              // biased exponent of b
	fldt 8(%ebp)
	fabs                            // A
	fldt 24(%ebp)
	fabs                            // B A
	fcomi %st(1), %st
	jp 90f
	jb 60f
	cmpl $0x7FFF, %edx
	je 51f
	movzwl 16(%ebp), %ecx
	andl $0x7FFF, %ecx
	subl %ecx, %edx
	GOT_BASE
	cmpl $67, %edx
	jge 53f
	movl %eax, PLACE                // [L, S] = [B, A]
	jmp 70f
51:	fdivrp                          // A / B
	testl %eax, %eax
	jz 80f
	fadds C(.L180)
	jmp 80f
53:	testl %eax, %eax
	jz 54f
	POP_TWO
	flds C(.L180)
	jmp 80f
54:	movl 8(%ebp), %edx
	orl 12(%ebp), %edx
	jnz 55f
	POP_TWO
	fldz
	jmp 80f
55:	fxtract                         // sB eB A
	fxch %st(2)
	fxtract                         // sA eA eB sB
	fxch %st(2)
	fsubrp                          // eA - eB, sA, sB
	fstpt CELL_B
	fxch %st(1)                     // sB sA
	DOUBLE_LENGTH_QUOTIENT
	flds SINGLE
	fsubr %st, %st(1)               // q_s, q - q_s, c
	fstp %st(0)
	faddp                           // the rest of the quotient beyond q_s
	fldt C(.Ldeg)
	fmulp
	flds SINGLE
	fldt C(.Lsplit)
	fmulp
	faddp
	flds SINGLE
	fmuls C(.L64)
	faddp                           // the quotient in degrees, unscaled
	fldt CELL_B
	fxch %st(1)
	fscale
	fstp %st(1)
	jmp 80f

60:	movzwl 16(%ebp), %ecx
	andl $0x7FFF, %ecx              // biased exponent of a
	cmpl $0x7FFF, %ecx
	je 61f
	subl %edx, %ecx
	movl %ecx, %edx
	GOT_BASE
	cmpl $67, %edx
	jge 62f
	orl $2, %eax
	movl %eax, PLACE
	fxch %st(1)                     // [L, S] = [A, B]
	jmp 70f
61:	GOT_BASE
	fdivp                           // B / A
	fadds C(.L90)
	jmp 80f
62:	POP_TWO
	flds C(.L90)
	jmp 80f

70:	fxtract                         // sL eL S
	fxch %st(2)
	fxch %st(1)
	fchs                            // -eL S sL
	fxch %st(1)
	fscale
	fstp %st(1)
	fxch %st(1)                     // L' S'
	DOUBLE_LENGTH_QUOTIENT          // q c
	movl SINGLE, %eax
	cmpl $0x3E000000, %eax
	jb 75f
	movl %eax, %edx
	shrl $19, %edx
	andl $15, %edx                  // f
	shrl $23, %eax
	subl $124, %eax                 // binade from 0.125
	shll $4, %eax
	addl %edx, %eax
	leal (%eax,%eax,2), %eax
	leal .Ldeg_table@GOTOFF(%ecx,%eax,8), %eax
	fldl (%eax)                     // t q c
	fld %st(1)
	fsub %st(1), %st                // q - t, t, q, c
	faddp %st, %st(3)               // t q (q - t) + c
	fmulp
	fld1
	faddp                           // 1 + q t, n
	fdivrp
	ATAN_SERIES
	fldt C(.Ldeg)
	fmulp                           // theta
	fldt 8(%eax)                    // atan t (degrees), theta
	PLACE_ANGLE
	faddp
	jmp 80f
75:	DEGREE_SERIES_PARTS             // 64 q, q (m + z D), c
	fxch %st(2)
	fldt C(.Ldeg)
	fmulp
	faddp
	faddp                           // phi
	fldz
	PLACE_ANGLE
	faddp

80:	testb $0x80, 17(%ebp)
	jz 81f
	fchs
81:	fwait
	KERNEL_RETURN(_ZARTQA2D)
90:	faddp
	fwait
	KERNEL_RETURN(_ZARTQA2D)
KERNEL_END(_ZARTQA2D)

	.section .note.GNU-stack, "", @progbits
