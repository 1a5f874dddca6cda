// Tangent and cotangent kernels of the short and long types: TAN and CTN in radians, TND and CTD
// in degrees. Called by the register-form entries _ZARTtTAN, _ZARTtCTN, _ZARTtTND, _ZARTtCTD and
// the callable services ZARStTAN ... (generated), in the kernel calling form: the operand by
// value at 8(%ebp), the result in ST0 in extended precision.
//
// Locals: -12 token copy, -16 the quadrant (32-bit integer), -24 range-probe cell.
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
1:	fprem1                          // an infinity raises invalid operation
	fnstsw %ax
	testb $0x04, %ah
	jnz 1b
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

8:	flds 8(%ebp)                    // NaN: the ordered compare raises invalid operation
	fcomps C(.Lforty_five)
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
2:	fprem1                          // an infinity raises invalid operation
	fnstsw %ax
	testb $0x04, %ah
	jnz 2b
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

8:	fldl 8(%ebp)                    // NaN: the ordered compare raises invalid operation
	fcompl C(.Lninety)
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

	.section .note.GNU-stack, "", @progbits
