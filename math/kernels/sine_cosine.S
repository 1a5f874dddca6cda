// Sine and cosine kernels of the short and long types: SIN and COS in radians, SND and CSD in
// degrees. Called by the register-form entries _ZARTtSIN, _ZARTtCOS, _ZARTtSND, _ZARTtCSD and
// the callable services ZARStSIN ... (generated), in the kernel calling form: the operand by
// value at 8(%ebp), the result in ST0 in extended precision.
//
// Locals: -12 token copy, -16 the quadrant (32-bit integer), -20 the control word (short
// radian kernels), -24 range-probe cell.
//
// Radians. Every operand is reduced by pi/2 in software: below 2^31 by n * pi/2 in pieces
// whose products with n are exact (Cody-Waite), from 2^31 on by the partial remainder of the
// extended pi/2 P, corrected for the excess of P over pi/2 with an exact product; polynomials in
// extended precision give the sine or cosine of the reduced value. The short kernels, under
// rounding to nearest, reduce from 2^31 on by pieces of 2/pi instead, and choose the polynomial
// and the sign without a branch on the quadrant (short_sine_cosine.inc), from 2^-32 to 2^38 on
// a processor with AVX-512 in doubles that round to nearest whatever the control word says,
// elsewhere from 2^-32 to 2^23 under 64-bit precision by a table of 512 points (leaving a value
// next to a single's rounding boundary to the fitted polynomials);
// their entries run the same code themselves on operands that cannot raise a condition. Operands of 2^63 or more
// raise ZAR2017.
//
// Degrees. |x| is reduced by 90 with the partial remainder, which is exact for every finite
// operand; the short kernels evaluate polynomials in degrees, the long ones the x87 sine or
// cosine of the reduced value in radians.

#include "kernel_frame.inc"
#include "operand_width.inc"
#include "kernel_data.inc"

#include "pi_reduction.inc"
#include "short_sine_cosine.inc"
#include "embedded_rounding.inc"

#define CONTROL_CELL -20(%ebp)
#define CONTROL_CELL_HIGH -19(%ebp)

	.section .rodata
	.balign 4
// Short polynomials in degrees, single-precision coefficients.
.Ls1:	.float 0.01745329238474369
.Ls3:	.float -8.860952789291332e-07
.Ls5:	.float 1.3493916921347715e-11
.Ls7:	.float -9.622009068933644e-17
.Lc2:	.float -1.5230871213134378e-4
.Lc4:	.float 3.866319264744789e-09
.Lc6:	.float -3.925190318718359e-14
.Lc8:	.float 2.0991881977580443e-19
#include "short_sine_cosine_table.inc"
	.text


// ---------------------------------------------------------------------------------------------
// Radian kernels. sine: 1 for SIN, 0 for COS; width: s or d; reduce: the reduction below 2^31.
//
// Exceptional operands first, on the operand's image: NaNs and infinities go to the x87 sine,
// which raises invalid operation for an infinity, and an ordered compare, which raises it for a
// quiet NaN; finite operands of 2^63 or more raise ZAR2017. Below 2^31, n = x * 2/pi rounded to
// an integer (by adding and subtracting 1.5 * 2^63) and the Cody-Waite reduction; from 2^31 on,
// n = x / P rounded and the partial remainder. The sine is stored once into a cell of the
// operand's format, so that a result too small for it raises underflow.
.macro RADIANS name, code, args, flags, frame, key, trailer_key, width, sine, reduce
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	.if \sine                       // below 2^-32 the sine is x (and keeps the sign of a zero)
	REDUCE_RADIANS \width, \reduce, 8f, 3f
	.else
	REDUCE_RADIANS \width, \reduce, 8f
	.endif
	QUADRANT_SINE_COSINE \width, \sine
	.if \sine
3:
	PROBE_OPERAND \width, PROBE_CELL
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame

8:	RADIANS_SPECIAL \width, \flags, \frame, fsin
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// The sine (sine 1) or cosine (sine 0) of the reduced operand in ST0 whose quadrant is in EAX,
// by the polynomial of the width its parity asks for, negated by the quadrant's bit 1.
.macro QUADRANT_SINE_COSINE width, sine
	.if \sine
	testl $1, %eax
	jnz 6f
	SINE_\width
	jmp 7f
6:	COSINE_\width
7:	testl $2, %eax
	jz 1f
	fchs
1:
	.else
	testl $1, %eax
	jnz 6f
	COSINE_\width
	jmp 7f
6:	SINE_\width
7:	incl %eax                       // q mod 4 in {1, 2}: (q + 1) mod 4 in {2, 3}
	testl $2, %eax
	jz 1f
	fchs
1:
	.endif
.endm

// The short radian kernels. From 2^-32 to 2^38, on a processor with AVX-512, in doubles by
// instructions that round to nearest themselves (SHORT_SINE_COSINE_EMBEDDED), whatever the
// control word says; the entries compute the same on the same operands. Otherwise, under
// rounding to nearest (the control word's rounding bits clear),
// x * 2/pi is rounded to the nearest n, below 2^31 by the Cody-Waite reduction and from 2^31 on
// by the pieces of 2/pi of short_sine_cosine.inc, r lies within pi/4 and the fitted polynomials
// give the result without a branch on the quadrant; the entries run the same code on operands
// that cannot raise a condition. From 2^-32 to 2^23 under 64-bit precision, with the precision
// and denormal-operand exceptions masked (a control word that unmasks the latter keeps the fitted
// polynomials, which is how the tests compare the two), the table of SHORT_SINE_COSINE_TABLE
// gives the value, unless it lies next to a single's rounding boundary: there the operand is
// loaded again for the fitted polynomials. A directed rounding mode can move n by one, r up to pi/2:
// there the Taylor polynomials of pi_reduction.inc take it, below 2^31 after the Cody-Waite
// reduction and from 2^31 on after the partial remainder, whose correction for the excess of P
// over pi/2 moves r up to 0.93 (n * (P - pi/2) reaches 0.147 below 2^63).
.macro RADIANS_SHORT name, code, args, flags, frame, key, trailer_key, sine
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	CONSTANTS_BASE
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x5F000000, %eax          // 2^63
	jae 8f
	leal -0x2F800000(%eax), %edx
	cmpl $0x23000000, %edx          // 2^-32 <= |x| < 2^38
	jae 1f
	IF_EMBEDDED_ROUNDING .L\name\()_embedded
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
1:	flds 8(%ebp)
	fnstcw CONTROL_CELL
	cmpl $0x4F000000, %eax          // 2^31
	jae 5f
	.if \sine                       // below 2^-32 the sine is x (and keeps the sign of a zero)
	cmpl $0x2F800000, %eax
	jb 3f
	.endif
	testb $0x0C, CONTROL_CELL_HIGH
	jnz 4f
	cmpl $0x4B000000, %eax          // 2^23
	jae 2f
	cmpl $0x2F800000, %eax
	jb 2f
	movzwl CONTROL_CELL, %edx
	andl $0xF22, %edx
	cmpl $0x322, %edx
	jne 2f
	SHORT_SINE_COSINE_TABLE \sine, 9f
	jmp 3f
9:	fstp %st(0)                     // next to a rounding boundary: the fitted polynomials
	flds 8(%ebp)
2:	SHORT_QUOTIENT
	SHORT_REDUCE
	movl QUADRANT, %eax
	SHORT_SINE_COSINE_OF_QUADRANT \sine
	jmp 3f
4:	fld %st(0)                      // n = x * 2/pi rounded in the caller's direction
	fmull C(.Ltwo_over_pi)
	faddl C(.Lround_63)
	fsubl C(.Lround_63)
	REDUCE_TWO_PIECES
	movl QUADRANT, %eax
	QUADRANT_SINE_COSINE s, \sine
	jmp 3f
5:	testb $0x0C, CONTROL_CELL_HIGH
	jnz 5f
	SHORT_REDUCE_LARGE
	movl QUADRANT_WIDE, %eax
	SHORT_SINE_COSINE_OF_QUADRANT \sine
	jmp 3f
5:	fldt C(.Lpi_2)
	fld %st(1)
	fdiv %st(1), %st
	frndint                         // n P x
	fstp %st(1)
	fxch %st(1)                     // x n
	REDUCE_PARTIAL_REMAINDER 11
	movl QUADRANT, %eax
	QUADRANT_SINE_COSINE s, \sine
3:
	.if \sine
	PROBE_OPERAND s, PROBE_CELL
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame

.L\name\()_embedded:
	SHORT_SINE_COSINE_EMBEDDED \sine, 8(%ebp), QUADRANT_WIDE
	KERNEL_RETURN_ \flags, \frame

8:	RADIANS_SPECIAL s, \flags, \frame, fsin
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ---------------------------------------------------------------------------------------------
// Degree kernels. cosine: 0 for SND, 1 for CSD; probe: 1 when the result is stored once into
// the operand's format.
.macro DEGREES name, code, args, flags, frame, key, trailer_key, width, cosine, probe
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	CONSTANTS_BASE
	.ifc \width, s
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7F800000, %eax
	ja 8f                           // NaN
	flds 8(%ebp)
	.else
	movl 12(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7FF00000, %eax
	ja 8f                           // NaN
	jb 1f
	cmpl $0, 8(%ebp)
	jne 8f
1:	fldl 8(%ebp)
	.endif
	fabs
	fldl C(.Lninety)
	fxch %st(1)                     // |x| 90
	REMAINDER_LOOP                  // an infinity raises invalid operation
	fstp %st(1)                     // r in [-45, 45]
	QUOTIENT_BITS
	.if \cosine
	testl $1, %eax
	jnz 3f
	COSINE_FORM_\width
	testl $2, %eax                  // negated when bit 1 is set
	jz 5f
	fchs
	jmp 5f
3:	SINE_FORM_\width
	testl $2, %eax                  // negated when bit 1 is clear
	jnz 5f
	fchs
	.else
	testl $1, %eax
	jnz 3f
	SINE_FORM_\width
	jmp 4f
3:	COSINE_FORM_\width
4:	testl $2, %eax
	jz 6f
	fchs
6:
	.ifc \width, s
	testb $0x80, 11(%ebp)
	.else
	testb $0x80, 15(%ebp)
	.endif
	jz 5f
	fchs
	.endif
5:
	.if \probe
	PROBE_OPERAND \width, PROBE_CELL
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame

8:                                      // NaN: the ordered compare raises invalid operation and
	LOAD_OPERAND \width, 8         // keeps the NaN, the result when invalid is masked
	fcoml C(.Lninety)
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// Short forms: polynomials in degrees, z = r^2.
.macro SINE_FORM_s
	fld %st(0)
	fmul %st(0), %st                // z r
	HORNER_SINGLE .Ls7, .Ls5, .Ls3, .Ls1
	fmul %st(2), %st                // r * (s1 + z*(...)) z r
	fstp %st(2)
	fstp %st(0)
.endm
.macro COSINE_FORM_s
	fmul %st(0), %st                // z
	HORNER_SINGLE .Lc8, .Lc6, .Lc4, .Lc2
	fmulp_top                       // z * (c2 + ...)
	fld1
	faddp_top
.endm
// Long forms: the x87 instruction on the value in radians.
.macro SINE_FORM_d
	fmull C(.Ldeg_to_rad)
	fsin
.endm
.macro COSINE_FORM_d
	fmull C(.Ldeg_to_rad)
	fcos
.endm

	RADIANS_SHORT _ZARTSSIN, KERNEL_CONSTANTS(_ZARTSSIN), 1
	RADIANS _ZARTDSIN, KERNEL_CONSTANTS(_ZARTDSIN), d, 1, REDUCE_FOUR_PIECES
	RADIANS_SHORT _ZARTSCOS, KERNEL_CONSTANTS(_ZARTSCOS), 0
	RADIANS _ZARTDCOS, KERNEL_CONSTANTS(_ZARTDCOS), d, 0, REDUCE_FOUR_PIECES
	DEGREES _ZARTSSND, KERNEL_CONSTANTS(_ZARTSSND), s, 0, 1
	DEGREES _ZARTDSND, KERNEL_CONSTANTS(_ZARTDSND), d, 0, 1
	DEGREES _ZARTSCSD, KERNEL_CONSTANTS(_ZARTSCSD), s, 1, 0
	DEGREES _ZARTDCSD, KERNEL_CONSTANTS(_ZARTDCSD), d, 1, 1

	.section .note.GNU-stack, "", @progbits
