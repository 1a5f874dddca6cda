// Tangent and cotangent kernels of the short and long types: TAN and CTN in radians, TND and CTD
// in degrees. Called by the register-form entries _ZARTtTAN, _ZARTtCTN, _ZARTtTND, _ZARTtCTD and
// the callable services ZARStTAN ... (generated), in the kernel calling form: the operand by
// value at 8(%ebp), the result in ST0 in extended precision.
//
// Locals: -12 token copy, -16 the quadrant (32-bit integer), -24 range-probe cell (the
// extended degree forms: -20 a double, -24 and -28 singles).
//
// Radians. The operand is reduced by pi/2 as the sine and cosine kernels reduce it
// (pi_reduction.inc), and the tangent of the reduced operand r is the quotient of the sine and
// cosine polynomials of r in extended precision: sin r / cos r in an even quadrant,
// -cos r / sin r in an odd one (the cotangent the other way round). Every operand below 2^63 is
// reduced, so that the points next to the poles, where the tangent is largest, keep the
// accuracy of r. Operands of 2^63 or more raise ZAR2017; below 2^-32 the tangent is x and the
// cotangent 1/x (the cotangent of a zero divides by zero). The result is stored once into a
// cell of the operand's format, so that a result the format cannot hold raises overflow or
// underflow there.
//
// Degrees. Every finite operand is reduced exactly with the partial remainder. The short
// kernels reduce |x| by 45 and evaluate a polynomial of the tangent in degrees, then the
// addition formulas of the octant; the long ones reduce x by 90 and take the x87 tangent of the
// reduced value in radians. Odd multiples of 90 degrees are poles of the tangent and multiples
// of 180 of the cotangent: the reciprocal of a zero raises zero divide there.

#include "kernel_frame.inc"
#include "operand_width.inc"
#include "kernel_data.inc"

#include "pi_reduction.inc"
#include "degree_tangent_table.inc"

	.section .rodata
	.balign 4
// The tangent in degrees on [-22.5, 22.5], r * (p1 + z*(p3 + z*(p5 + z*(p7 + z*p9)))), z = r^2,
// single-precision coefficients.
.Lt1:	.float 0.01745329238474369
.Lt3:	.float 1.7721891936162137e-06
.Lt5:	.float 2.1598478561202228e-10
.Lt7:	.float 2.63613390556576e-14
.Lt9:	.float 3.858927424916045e-18
.Lforty_five:	.float 45.0
	.text

// ---------------------------------------------------------------------------------------------
// Radian kernels. cot: 0 for TAN, 1 for CTN; width: s or d; reduce: the reduction below 2^31.
.macro TANGENT name, code, args, flags, frame, key, trailer_key, width, cot, reduce
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	REDUCE_RADIANS \width, \reduce, 8f, 3f
	fld %st(0)
	SINE_\width                     // s r
	fxch %st(1)
	COSINE_\width                   // c s
	testl $1, %eax
	jnz 6f
	.if \cot
	fdiv %st(1), %st                // c / s
	.else
	fdivr %st(1), %st               // s / c
	.endif
	jmp 7f
6:
	.if \cot
	fdivr %st(1), %st               // -s / c
	.else
	fdiv %st(1), %st                // -c / s
	.endif
	fchs
7:	fstp %st(1)
	jmp 4f
3:                                      // |x| < 2^-32: tan x = x, cot x = 1/x
	.if \cot
	fld1
	fdiv %st(1), %st
	fstp %st(1)
	.endif
4:	PROBE_OPERAND \width, PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame

8:	RADIANS_SPECIAL \width, \flags, \frame, fsin
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ---------------------------------------------------------------------------------------------
// Degree kernels. cot: 0 for TND, 1 for CTD.
//
// A NaN goes to an ordered compare, which raises invalid operation also for a quiet one; an
// infinity raises it in the partial remainder.

// Short forms: r = |x| reduced by 45, q the quotient mod 4 (C1 bit 0, C3 bit 1), t = tan r in
// degrees. Tangent by q: t, (1 + t)/(1 - t), -1/t, (t - 1)/(t + 1), negated for a negative x;
// the cotangent: -1/t, (t - 1)/(t + 1), t, (t + 1)/(1 - t), negated for x positive or +0.
.macro DEGREES_SHORT name, code, args, flags, frame, key, trailer_key, cot
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	CONSTANTS_BASE
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7F800000, %eax
	ja 8f                           // NaN
	flds C(.Lforty_five)
	flds 8(%ebp)
	fabs                            // |x| 45
	REMAINDER_LOOP                  // an infinity raises invalid operation
	fstp %st(1)                     // r in [-22.5, 22.5]
	QUOTIENT_BITS
	fld %st(0)
	fmul %st(0), %st                // z r
	HORNER_SINGLE .Lt9, .Lt7, .Lt5, .Lt3, .Lt1
	fmul %st(2), %st                // t z r
	fstp %st(2)
	fstp %st(0)
	.if \cot
	cmpl $2, %eax
	je 5f                           // q = 2: t
	jb 2f
	ONE_PLUS_OVER_ONE_MINUS         // q = 3: (1 + t)/(1 - t)
	jmp 5f
2:	testl %eax, %eax
	jnz 3f
	MINUS_RECIPROCAL                // q = 0: -1/t
	jmp 5f
3:	MINUS_ONE_OVER_PLUS_ONE         // q = 1: (t - 1)/(t + 1)
5:	testb $0x80, 11(%ebp)
	jnz 6f
	fchs
	.else
	testl %eax, %eax
	je 5f                           // q = 0: t
	cmpl $2, %eax
	jb 3f
	je 2f
	MINUS_ONE_OVER_PLUS_ONE         // q = 3: (t - 1)/(t + 1)
	jmp 5f
2:	MINUS_RECIPROCAL                // q = 2: -1/t
	jmp 5f
3:	ONE_PLUS_OVER_ONE_MINUS         // q = 1: (1 + t)/(1 - t)
5:	testb $0x80, 11(%ebp)
	jz 6f
	fchs
	.endif
6:	PROBE_SINGLE PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame

8:	flds 8(%ebp)                    // NaN: the ordered compare raises invalid operation and
	fcoms C(.Lforty_five)           // keeps the NaN, the result when invalid is masked
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// The addition formulas of the octant, on t in ST0.
.macro ONE_PLUS_OVER_ONE_MINUS
	fld1
	fsub %st(1), %st                // 1 - t, t
	fld1
	fadd %st(2), %st                // 1 + t, 1 - t, t
	fdiv %st(1), %st
	fstp %st(2)
	fstp %st(0)
.endm
.macro MINUS_ONE_OVER_PLUS_ONE
	fld1
	fadd %st(1), %st                // t + 1, t
	fld1
	fsubr %st(2), %st               // t - 1, t + 1, t
	fdiv %st(1), %st
	fstp %st(2)
	fstp %st(0)
.endm
.macro MINUS_RECIPROCAL
	fld1
	fchs
	fdiv %st(1), %st
	fstp %st(1)
.endm

// Long forms: r = x reduced by 90, the quotient's bit 0 from C1; the x87 tangent of r * pi/180.
// Tangent: tan in an even quadrant, -1/tan in an odd one; the cotangent 1/tan and -tan.
.macro DEGREES_LONG name, code, args, flags, frame, key, trailer_key, cot
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	CONSTANTS_BASE
	movl 12(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7FF00000, %eax
	ja 8f                           // NaN
	jb 1f
	cmpl $0, 8(%ebp)
	jne 8f
1:	fldl C(.Lninety)
	fldl 8(%ebp)                    // x 90
	REMAINDER_LOOP                  // an infinity raises invalid operation
	fstp %st(1)                     // r in [-45, 45]
	fmull C(.Ldeg_to_rad)
	fptan
	fstp %st(0)                     // the 1.0 the instruction pushes
	testb $0x02, %ah                // C1: bit 0 of the quotient
	.if \cot
	jnz 3f
	fld1                            // 1/tan
	fdiv %st(1), %st
	fstp %st(1)
	jmp 5f
3:	fchs                            // -tan
	.else
	jz 5f
	fld1                            // -1/tan
	fchs
	fdiv %st(1), %st
	fstp %st(1)
	.endif
5:	PROBE_DOUBLE PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame

8:	fldl 8(%ebp)                    // NaN: the ordered compare raises invalid operation and
	fcoml C(.Lninety)               // keeps the NaN, the result when invalid is masked
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm


// ---------------------------------------------------------------------------------------------
// Extended degree forms: a NaN goes to an ordered compare (invalid operation). Below 2^-34 the
// tangent is x pi/180 (2^-33: the cotangent (180/pi)/x, a zero divides by zero). Otherwise r
// = x reduced exactly by 90 with the partial remainder, the quotient's bit 0 from C1.
//   |r| < 3.60546875 (r rounded to a double): S = r/64 + r (c0 + z (c1 + ... z c5)), z = r^2,
//     c0 = pi/180 - 1/64, so that the leading part r/64 is exact; the tangent is S in an even
//     quadrant, -1/S in an odd one; the cotangent -S and 1/S. The reciprocal is corrected:
//     with s and q the singles nearest S and +-1/S and Q = +-1/S, q + Q ((1 +- s q) +- ((r/64
//     - s) + g) q), the products of singles exact.
//   beyond, row n - 3 (n = floor |r|, 3 to 45) of the degree tangent table: x_n, T = tan x_n°,
//     U = cot x_n°; d = |r| - x_n, t = tan d° by its odd polynomial; A = T + t (T + U)/(U - t)
//     = tan |r|°, B = t (T + U)/(T + t) - U = -cot |r|°. The tangent is A in an even quadrant
//     and B in an odd one, negated for a negative r; the cotangent B and A, negated for r
//     positive or +0.
//
// Locals: -12 token copy, -20 r as a double, -24 and -28 singles.

	.section .rodata
	.balign 16
.Lq_deg_to_rad:	.long 0x94E9C8AE, 0x8EFA3512    // pi/180
	.short 0x3FF9
	.balign 16
.Lq_rad_to_deg:	.long 0x1E0FBDC3, 0xE52EE0D3    // 180/pi
	.short 0x4004
	.balign 16
.Lq_c0:	.long 0x4E9C8AE0, 0xEFA35129    // pi/180 - 1/64
	.short 0x3FF5
	.balign 16
.Lq_c1:	.long 0xA17BDC99, 0xEDDC106C    // 1.7721923114025967e-06
	.short 0x3FEB
	.balign 8
.Lq_c2:	.double 2.1593625970553104e-10
.Lq_c3:	.double 2.662440701709254e-14
.Lq_c4:	.double 3.2864811334526785e-18
.Lq_k3:	.double 1.7721923114026088e-06
.Lq_k5:	.double 2.1593625944934676e-10
.Lq_c5:	.float 4.076953569910762e-22
.Lq_k7:	.float 2.6626050404201726e-14
.Lq_one_64th:	.float 0.015625
	.balign 8
.Ldegree_tangent_table:
	DEGREE_TANGENT_TABLE
	.text

#define R_DOUBLE -20(%ebp)
#define R_DOUBLE_HIGH -16(%ebp)
#define R_DOUBLE_SIGN -13(%ebp)
#define S_SINGLE -24(%ebp)
#define Q_SINGLE -28(%ebp)

// The corrected reciprocal of the short range: [S, h, g] on entry (S = h + g), the value on exit.
// sign: - for -1/S (with e = (s q + 1) + ((h - s) + g) q), + for 1/S (e = (1 - s q) - ...).
.macro CORRECTED_RECIPROCAL sign
	fsts S_SINGLE
	fld1
	.ifc \sign, -
	fchs
	.endif
	fdiv %st(1), %st                // Q S h g
	fstp %st(1)                     // Q h g
	fxch %st(2)                     // g h Q
	fxch %st(1)                     // h g Q
	fsubs S_SINGLE
	faddp                           // (h - s) + g, Q
	fld %st(1)
	fstps Q_SINGLE
	fmuls Q_SINGLE                  // ((h - s) + g) q, Q
	flds S_SINGLE
	fmuls Q_SINGLE                  // s q, ...
	fld1
	.ifc \sign, -
	faddp                           // s q + 1
	faddp
	.else
	fsub %st(1), %st
	fstp %st(1)                     // 1 - s q
	fsub %st(1), %st
	fstp %st(1)
	.endif
	fmulp                           // Q e
	fadds Q_SINGLE
.endm

.macro DEGREES_Q name, code, args, flags, frame, key, trailer_key, cot
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	CONSTANTS_BASE
	movl 14(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x7FFF8000, %edx
	ja 18f                          // NaN
	.if \cot
	cmpl $0x3FDD8000, %edx
	.else
	cmpl $0x3FDD0000, %edx
	.endif
	jb 17f
	fldl C(.Lninety)
	fldt 8(%ebp)                    // x 90
	REMAINDER_LOOP                  // an infinity raises invalid operation
	fstp %st(1)                     // r in [-45, 45]
	movzbl %ah, %edx
	andl $0x02, %edx                // C1: the quadrant is odd
	fstl R_DOUBLE
	movl R_DOUBLE_HIGH, %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x400CD800, %eax          // 3.60546875
	jae 5f
	fld %st(0)
	fmul %st(0), %st                // z r
	flds C(.Lq_c5)
	.irp c, .Lq_c4, .Lq_c3, .Lq_c2
	fmul %st(1), %st
	faddl C(\c)
	.endr
	fmul %st(1), %st
	fldt C(.Lq_c1)
	faddp
	fmul %st(1), %st
	fldt C(.Lq_c0)
	faddp
	fmul %st(2), %st                // g z r
	fstp %st(1)                     // g r
	fxch %st(1)
	fmuls C(.Lq_one_64th)           // h g
	fld %st(0)
	fadd %st(2), %st                // S h g
	.if \cot
	testl %edx, %edx
	jz 3f
	fchs                            // odd: -S
	jmp 4f
3:	CORRECTED_RECIPROCAL +
	jmp 8f
	.else
	testl %edx, %edx
	jnz 3f
	jmp 4f                          // even: S
3:	CORRECTED_RECIPROCAL -
	jmp 8f
	.endif
4:	fstp %st(1)
	fstp %st(1)
	jmp 8f

5:	pushl %ecx                      // n = floor |r| from the double
	movl %eax, %ecx
	shrl $20, %ecx
	subl $1023, %ecx
	negl %ecx
	addl $20, %ecx                  // 20 - exponent
	andl $0x000FFFFF, %eax
	orl $0x00100000, %eax
	shrl %cl, %eax
	popl %ecx
	subl $3, %eax
	jae 6f
	xorl %eax, %eax
6:	cmpl $42, %eax
	jbe 7f
	movl $42, %eax
7:	shll $5, %eax
	leal .Ldegree_tangent_table@GOTOFF(%ecx,%eax), %eax
	fabs
	fsubl (%eax)                    // d = |r| - x_n
	fld %st(0)
	fmul %st(0), %st                // z d
	flds C(.Lq_k7)
	fmul %st(1), %st
	faddl C(.Lq_k5)
	fmul %st(1), %st
	faddl C(.Lq_k3)
	fmul %st(1), %st
	fldt C(.Lq_deg_to_rad)
	faddp
	fmul %st(2), %st
	fstp %st(1)
	fstp %st(1)                     // t
	fldt 8(%eax)
	fldt 20(%eax)
	faddp
	fmul %st(1), %st                // t V, t
	testl %edx, %edx
	.if \cot
	jnz 10f                         // odd: A
	.else
	jz 10f                          // even: A
	.endif
	fldt 8(%eax)                    // B = t V/(T + t) - U
	fadd %st(2), %st
	fdivr %st(1), %st
	fldt 20(%eax)
	fsubr %st(1), %st
	jmp 11f
10:	fldt 20(%eax)                   // A = T + t V/(U - t)
	fsub %st(2), %st
	fdivr %st(1), %st
	fldt 8(%eax)
	faddp
	fld %st(0)                      // (two entries, as B leaves)
11:	fstp %st(3)
	fstp %st(0)
	fstp %st(0)                     // the value
	testb $0x80, R_DOUBLE_SIGN
	.if \cot
	jnz 8f                          // negated for r positive or +0
	.else
	jz 8f                           // negated for r negative
	.endif
	fchs
8:	fwait
	KERNEL_RETURN_ \flags, \frame

17:	fldt 8(%ebp)                    // tiny
	.if \cot
	fldt C(.Lq_rad_to_deg)
	fdiv %st(1), %st
	fstp %st(1)
	.else
	fldt C(.Lq_deg_to_rad)
	fmulp
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
18:	fldt 8(%ebp)                    // NaN: the ordered compare raises invalid operation and
	fcoml C(.Lninety)               // keeps the NaN, the result when invalid is masked
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	TANGENT _ZARTSTAN, KERNEL_CONSTANTS(_ZARTSTAN), s, 0, REDUCE_TWO_PIECES
	TANGENT _ZARTDTAN, KERNEL_CONSTANTS(_ZARTDTAN), d, 0, REDUCE_FOUR_PIECES
	TANGENT _ZARTSCTN, KERNEL_CONSTANTS(_ZARTSCTN), s, 1, REDUCE_TWO_PIECES
	TANGENT _ZARTDCTN, KERNEL_CONSTANTS(_ZARTDCTN), d, 1, REDUCE_FOUR_PIECES
	DEGREES_SHORT _ZARTSTND, KERNEL_CONSTANTS(_ZARTSTND), 0
	DEGREES_SHORT _ZARTSCTD, KERNEL_CONSTANTS(_ZARTSCTD), 1
	DEGREES_LONG _ZARTDTND, KERNEL_CONSTANTS(_ZARTDTND), 0
	DEGREES_LONG _ZARTDCTD, KERNEL_CONSTANTS(_ZARTDCTD), 1
	DEGREES_Q _ZARTQTND, KERNEL_CONSTANTS(_ZARTQTND), 0
	DEGREES_Q _ZARTQCTD, KERNEL_CONSTANTS(_ZARTQCTD), 1

	.section .note.GNU-stack, "", @progbits
