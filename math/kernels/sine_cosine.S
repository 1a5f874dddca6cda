// Sine and cosine kernels of the short and long types: SIN and COS in radians, SND and CSD in
// degrees. Called by the register-form entries _ZARTtSIN, _ZARTtCOS, _ZARTtSND, _ZARTtCSD and
// the callable services ZARStSIN ... (generated), in the kernel calling form: the operand by
// value at 8(%ebp), the result in ST0 in extended precision.
//
// Locals: -12 token copy, -16 the quadrant (32-bit integer), -24 range-probe cell.
//
// Radians. The x87 sine or cosine of the operand is taken as it is when the result is large
// against the operand (|f(x)| * 4 >= |x|): the instruction reduces by its own 66-bit pi, whose
// error, relative to the result, is at most 4 * 2^-66 there. Otherwise the operand is reduced
// by pi/2 in software: below 2^31 by n * pi/2 in pieces whose products with n are exact
// (Cody-Waite), from 2^31 on by the partial remainder of the extended pi/2 P, corrected for the
// excess of P over pi/2 with an exact product. Operands of 2^63 or more raise ZAR2017.
//
// Degrees. |x| is reduced by 90 with the partial remainder, which is exact for every finite
// operand; the short kernels evaluate polynomials in degrees, the long ones the x87 sine or
// cosine of the reduced value in radians.

#include "kernel_frame.inc"
#include "operand_width.inc"
#include "kernel_data.inc"

#define QUADRANT -16(%ebp)
#define PROBE_CELL -24(%ebp)

	.section .rodata
	.balign 16
// P: pi/2 rounded to extended, 0x1.921fb54442d1846ap+0.
.Lpi_2:	.long 0x2168C235, 0xC90FDAA2
	.short 0x3FFF
	.balign 8
// 2/pi as a double, and 1.5 * 2^63, which rounds the extended values below 2^62 that are
// added to it to integers.
.Ltwo_over_pi:	.long 0x6DC9C883, 0x3FE45F30   // 0x1.45f306dc9c883p-1
.Lround_63:	.long 0x00000000, 0x43E80000   // 0x1.8p+63
// pi/2 in four pieces: P1 (31 bits), P2 (32 bits), P3 (28 bits), P4 (extended).
.Lp1:	.long 0x54400000, 0x3FF921FB     // 0x1.921fb544p+0
.Lp2:	.long 0x1A600000, 0x3DD0B461     // 0x1.0b4611a6p-34
.Lp3:	.long 0x2E000000, 0x3BA3198A     // 0x1.3198a2ep-69
	.balign 16
.Lp4:	.long 0x024E088A, 0xDC1CD129     // 0x1.b839a252049c1114p-104
	.short 0x3F97
	.balign 16
// P2': pi/2 - P1 rounded to extended, 0x1.0b4611a62633145cp-34.
.Lp2s:	.long 0x13198A2E, 0x85A308D3
	.short 0x3FDD
	.balign 16
// The excess of P over pi/2: D = 0x1.d9cceba3f91f1976p-66 (extended), its halves
// Dh = 0x1.d9cceba2p-66 and Dl = 0x1.f91f1976p-98 (doubles), and the rest
// D3 = 0x1.6fdb1f77598338cp-131 (extended).
.Ldelta:	.long 0xFC8F8CBB, 0xECE675D1
	.short 0x3FBD
	.balign 16
.Ldelta3:	.long 0xACC19C60, 0xB7ED8FBB
	.short 0x3F7C
	.balign 8
.Ldelta_h:	.long 0xBA200000, 0x3BDD9CCE
.Ldelta_l:	.long 0x97600000, 0x39DF91F1
.Lsplit:	.double 4294967297.0        // 2^32 + 1
// Degrees.
.Lninety:	.double 90.0
.Ldeg_to_rad:	.long 0xA2529D39, 0x3F91DF46   // 0x1.1df46a2529d39p-6, pi/180
// The polynomials of the radian kernels, written by tools/gen_trig_coefficients.py.
	.balign 16
.Lsin3:	.long 0xAAAAAAAB, 0xAAAAAAAA    // -1/3!
	.short 0xBFFC
	.balign 16
.Lsin5:	.long 0x88888889, 0x88888888    // 1/5!
	.short 0x3FF8
	.balign 16
.Lcos4:	.long 0xAAAAAAAB, 0xAAAAAAAA    // 1/4!
	.short 0x3FFA
	.balign 16
.Lcos6:	.long 0x0B60B60B, 0xB60B60B6    // -1/6!
	.short 0xBFF5
	.balign 16
.Lsin7:	.long 0x1A01A01A, 0xBF2A01A0    // -1/7!
.Lsin9:	.long 0xA556C734, 0x3EC71DE3    // 1/9!
.Lsin11:	.long 0x67F544E4, 0xBE5AE645    // -1/11!
.Lsin13:	.long 0x13A86D09, 0x3DE61246    // 1/13!
.Lsin15:	.long 0xE733B81F, 0xBD6AE7F3    // -1/15!
.Lsin17:	.long 0x7030AD4A, 0x3CE952C7    // 1/17!
.Lsin19:	.long 0x46814157, 0xBC62F49B    // -1/19!
.Lcos8:	.long 0x1A01A01A, 0x3EFA01A0    // 1/8!
.Lcos10:	.long 0xB7789F5C, 0xBE927E4F    // -1/10!
.Lcos12:	.long 0xEFF8D898, 0x3E21EED8    // 1/12!
.Lcos14:	.long 0xA8C07C9D, 0xBDA93974    // -1/14!
.Lcos16:	.long 0xE733B81F, 0x3D2AE7F3    // 1/16!
.Lcos18:	.long 0x63B97D97, 0xBCA68278    // -1/18!
.Lcos2:	.long 0x00000000, 0xBFE00000    // -1/2!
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

// The constants through the global offset table, whose address GOT_BASE loads into ECX.
#define CONSTANTS_BASE GOT_BASE
#define C(sym) sym@GOTOFF(%ecx)

// The two low quotient bits of the partial remainder whose status word is in AX, into EAX:
// C1 gives bit 0, C3 bit 1. Clobbers EDX.
.macro QUOTIENT_BITS
	movzbl %ah, %edx
	movl %edx, %eax
	shrl $1, %edx
	andl $1, %edx
	shrl $5, %eax
	andl $2, %eax
	orl %edx, %eax
.endm

// ---------------------------------------------------------------------------------------------
// Reductions by pi/2. On entry ST0 = x (|x| < 2^63), ST1 = n = x / P rounded to an integer;
// on exit ST0 = r, the reduced operand, the rest popped, and QUADRANT holds n mod 4 (its two
// low bits).

// Cody-Waite with the four pieces (long kernels), for |x| < 2^31. Every difference but the
// last is exact: each product n * Pk is exact in extended and cancels its leading part.
.macro REDUCE_FOUR_PIECES
	fistl QUADRANT                  // n x
	fld %st(0)
	fmull C(.Lp1)
	fsubr %st(2), %st               // b = x - n*P1
	fld %st(1)
	fmull C(.Lp2)
	fsubr %st(1), %st
	fstp %st(1)                     // b - n*P2
	fld %st(1)
	fmull C(.Lp3)
	fsubr %st(1), %st
	fstp %st(1)                     // - n*P3
	fldt C(.Lp4)
	fmul %st(2), %st
	fsubr %st(1), %st
	fstp %st(1)                     // - n*P4: r n x
	fstp %st(2)
	fstp %st(0)
.endm

// Cody-Waite with two pieces (short kernels), for |x| < 2^31.
.macro REDUCE_TWO_PIECES
	fistl QUADRANT                  // n x
	fld %st(0)
	fmull C(.Lp1)
	fsubr %st(2), %st               // b = x - n*P1
	fldt C(.Lp2s)
	fmul %st(2), %st
	fsubr %st(1), %st
	fstp %st(1)                     // r = b - n*P2': r n x
	fstp %st(2)
	fstp %st(0)
.endm

// Partial remainder by P for 2^31 <= |x| < 2^63 (one FPREM1 completes there; the loop is for
// the rounding modes that round n the other way). The quotient bits give the quadrant, negated
// for a negative x; r = (rem + n*D) + e + n*D3, e the exact error of the product n*D, formed
// from the halves of n (Dekker split) and of D.
.macro REDUCE_PARTIAL_REMAINDER sign_byte
	fldt C(.Lpi_2)                  // P x n
	fld %st(1)                      // x P x n
1:	fprem1
	fnstsw %ax
	testb $0x04, %ah
	jnz 1b
	fstp %st(1)                     // rem x n
	QUOTIENT_BITS
	testb $0x80, \sign_byte(%ebp)
	jz 2f
	negl %eax
2:	movl %eax, QUADRANT
	fstp %st(1)                     // rem n
	fld %st(1)
	fmull C(.Lsplit)                // t = n * (2^32 + 1)
	fld %st(0)
	fsub %st(3), %st                // t - n
	fsubr %st(1), %st               // hi = t - (t - n)
	fstp %st(1)                     // hi rem n
	fld %st(2)
	fsub %st(1), %st                // lo = n - hi: lo hi rem n
	fldt C(.Ldelta)
	fmul %st(4), %st                // nD lo hi rem n
	fld %st(2)
	fmull C(.Ldelta_h)
	fsub %st(1), %st                // hi*Dh - nD
	fld %st(3)
	fmull C(.Ldelta_l)
	faddp_top                       // + hi*Dl
	fld %st(2)
	fmull C(.Ldelta_h)
	faddp_top                       // + lo*Dh
	fld %st(2)
	fmull C(.Ldelta_l)
	faddp_top                       // + lo*Dl: e nD lo hi rem n
	fstp %st(2)                     // nD e hi rem n
	fstp %st(2)                     // e nD rem n
	fld %st(2)
	fadd %st(2), %st                // rem + nD
	fadd %st(1), %st                // + e: s e nD rem n
	fldt C(.Ldelta3)
	fmul %st(5), %st                // n*D3 s e nD rem n
	faddp_top                       // r e nD rem n
	fstp %st(4)
	fstp %st(0)
	fstp %st(0)
	fstp %st(0)
.endm

// ST0 = ST0 + ST1, ST1 popped (the addition of the top two, spelt without the AT&T operand
// order of the popping forms).
.macro faddp_top
	fadd %st(1), %st
	fstp %st(1)
.endm

// ---------------------------------------------------------------------------------------------
// Sine and cosine of r, |r| <= pi/4 (a little more where n was rounded the other way), by the
// polynomials of the coefficients below, in extended precision. ST0 = r on entry, the value on
// exit.

// SINE_POLY r + r*z*(s3 + z*(s5 + z*(s7 + ...))), z = r^2; the doubles from the highest down.
.macro SINE_POLY highest, rest:vararg
	fld %st(0)
	fmul %st(0), %st                // z r
	fldl C(\highest)
	.irp c, \rest
	fmul %st(1), %st
	faddl C(\c)
	.endr
	fmul %st(1), %st
	fldt C(.Lsin5)
	faddp_top
	fmul %st(1), %st
	fldt C(.Lsin3)
	faddp_top
	fmulp_top                       // z*S r
	fmul %st(1), %st
	faddp_top                       // r + r*z*S
.endm

// COSINE_POLY 1 + z*(-1/2 + z*(c4 + z*(c6 + z*(c8 + ...)))).
.macro COSINE_POLY highest, rest:vararg
	fmul %st(0), %st                // z
	fldl C(\highest)
	.irp c, \rest
	fmul %st(1), %st
	faddl C(\c)
	.endr
	fmul %st(1), %st
	fldt C(.Lcos6)
	faddp_top
	fmul %st(1), %st
	fldt C(.Lcos4)
	faddp_top
	fmul %st(1), %st
	faddl C(.Lcos2)
	fmulp_top
	fld1
	faddp_top
.endm

.macro SINE_s
	SINE_POLY .Lsin11, .Lsin9, .Lsin7
.endm
.macro COSINE_s
	COSINE_POLY .Lcos12, .Lcos10, .Lcos8
.endm
.macro SINE_d
	SINE_POLY .Lsin19, .Lsin17, .Lsin15, .Lsin13, .Lsin11, .Lsin9, .Lsin7
.endm
.macro COSINE_d
	COSINE_POLY .Lcos18, .Lcos16, .Lcos14, .Lcos12, .Lcos10, .Lcos8
.endm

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
	CONSTANTS_BASE
	.ifc \width, s
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x5F000000, %eax          // 2^63
	jae 8f
	flds 8(%ebp)
	cmpl $0x4F000000, %eax          // 2^31
	jae 4f
	.else
	movl 12(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x43E00000, %eax          // 2^63
	jae 8f
	fldl 8(%ebp)
	cmpl $0x41E00000, %eax          // 2^31
	jae 4f
	.endif
	.if \sine                       // below 2^-32 the sine is x (and keeps the sign of a zero)
	.ifc \width, s
	cmpl $0x2F800000, %eax
	.else
	cmpl $0x3DF00000, %eax
	.endif
	jb 3f
	.endif
	fld %st(0)
	fmull C(.Ltwo_over_pi)
	faddl C(.Lround_63)
	fsubl C(.Lround_63)             // n x
	\reduce
	jmp 5f
4:	fldt C(.Lpi_2)
	fld %st(1)
	fdiv %st(1), %st
	frndint                         // n P x
	fstp %st(1)                     // n x
	fxch %st(1)                     // x n
	.ifc \width, s
	REDUCE_PARTIAL_REMAINDER 11
	.else
	REDUCE_PARTIAL_REMAINDER 15
	.endif
5:	movl QUADRANT, %eax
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
3:
	PROBE_OPERAND \width, PROBE_CELL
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
	fwait
	KERNEL_RETURN_ \flags, \frame

8:
	.ifc \width, s
	cmpl $0x7F800000, %eax
	.else
	cmpl $0x7FF00000, %eax
	.endif
	jae 9f
	SIGNAL TOKEN_ZAR2017
9:                                      // NaN or infinity
	LOAD_OPERAND \width, 8
	fsin
	fld1
	fcomip %st(1), %st
	fwait
	KERNEL_RETURN_ \flags, \frame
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
2:	fprem1                          // an infinity raises invalid operation
	fnstsw %ax
	testb $0x04, %ah
	jnz 2b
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

8:                                      // NaN: the ordered compare raises invalid operation
	LOAD_OPERAND \width, 8
	fcompl C(.Lninety)
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// Short forms: polynomials in degrees, z = r^2.
.macro SINE_FORM_s
	fld %st(0)
	fmul %st(0), %st                // z r
	flds C(.Ls7)
	fmul %st(1), %st
	fadds C(.Ls5)
	fmul %st(1), %st
	fadds C(.Ls3)
	fmul %st(1), %st
	fadds C(.Ls1)
	fmul %st(2), %st                // r * (s1 + z*(...)) z r
	fstp %st(2)
	fstp %st(0)
.endm
.macro COSINE_FORM_s
	fmul %st(0), %st                // z
	flds C(.Lc8)
	fmul %st(1), %st
	fadds C(.Lc6)
	fmul %st(1), %st
	fadds C(.Lc4)
	fmul %st(1), %st
	fadds C(.Lc2)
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

.macro fmulp_top
	fmul %st(1), %st
	fstp %st(1)
.endm

	RADIANS _ZARTSSIN, KERNEL_CONSTANTS(_ZARTSSIN), s, 1, REDUCE_TWO_PIECES
	RADIANS _ZARTDSIN, KERNEL_CONSTANTS(_ZARTDSIN), d, 1, REDUCE_FOUR_PIECES
	RADIANS _ZARTSCOS, KERNEL_CONSTANTS(_ZARTSCOS), s, 0, REDUCE_TWO_PIECES
	RADIANS _ZARTDCOS, KERNEL_CONSTANTS(_ZARTDCOS), d, 0, REDUCE_FOUR_PIECES
	DEGREES _ZARTSSND, KERNEL_CONSTANTS(_ZARTSSND), s, 0, 1
	DEGREES _ZARTDSND, KERNEL_CONSTANTS(_ZARTDSND), d, 0, 1
	DEGREES _ZARTSCSD, KERNEL_CONSTANTS(_ZARTSCSD), s, 1, 0
	DEGREES _ZARTDCSD, KERNEL_CONSTANTS(_ZARTDCSD), d, 1, 1

	.section .note.GNU-stack, "", @progbits
