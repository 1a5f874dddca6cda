// Arcsine and arccosine kernels of the short and long types: ASN and ACS in radians, ASD and
// ACD in degrees. Called by the register-form entries _ZARTtASN, _ZARTtACS, _ZARTtASD,
// _ZARTtACD and the callable services ZARStASN ... (generated), in the kernel calling form: the
// operand by value at 8(%ebp), the result in ST0.
//
// A normal operand up to 1 in radians goes to the extended kernel under its control word
// (extended_route.inc), whose table method is faster than the x87 instruction. Otherwise the
// radian forms and the long degree forms take the x87 two-argument arctangent of x and
// sqrt(1 - x^2) (arguments exchanged for the arccosine). 1 - x^2 is exact for a single x; for a
// double it is formed as (x + 1) * (2 - (x + 1)) (radians) or (1 - x) * (1 + x) (degrees), whose
// factors are exact where the result needs them. An operand beyond 1 in magnitude (an infinity
// too) makes the radicand negative, and its square root raises invalid operation. The short
// degree forms evaluate a polynomial in degrees, with the half-angle form above 0.5. The
// arcsine is stored once into a cell of the operand's format, so that a result too small for
// it raises underflow.
//
// Locals: -12 token copy, -16 the control word, -24 range-probe cell.

#include "kernel_frame.inc"
#include "operand_width.inc"
#include "kernel_data.inc"
#include "extended_route.inc"

#define PROBE_CELL -24(%ebp)
#define CONTROL_CELL -16(%ebp)

	.hidden zar2math_kernel_ZARTQASN
	.hidden zar2math_kernel_ZARTQACS
#define C(sym) sym@GOTOFF(%ecx)

	.section .rodata
	.balign 8
.Ldeg_d:	.double 57.29577951308232       // 180/pi
.Lpd0:	.double 57.29577925399634       // the degree polynomial pd(z), highest last
.Lpd1:	.float 9.549368858337402
.Lpd2:	.float 4.293956279754639
.Lpd3:	.float 2.6102635860443115
.Lpd4:	.float 1.3650109767913818
.Lpd5:	.float 2.445974349975586
.Lninety:	.float 90.0
.Lone_eighty:	.float 180.0
.Lhalf:	.float 0.5


// Jumps to nan when the operand is a NaN, to inf when it is an infinity (EAX, ECX clobbered).
.macro CLASSIFY width, nan, inf
	.ifc \width, s
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7F800000, %eax
	ja \nan
	je \inf
	.else
	movl 12(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7FF00000, %eax
	ja \nan
	jb 1f
	cmpl $0, 8(%ebp)
	jne \nan
	jmp \inf
1:
	.endif
.endm

// ST0 := sqrt(1 - x^2), x in ST0 kept below it.
.macro ROOT width, degrees
	.ifc \width, s
	fld %st(0)
	fmul %st(0), %st                // x^2 x
	fld1
	fsub %st(1), %st
	fstp %st(1)                     // 1 - x^2
	.else
	.if \degrees
	fld1
	fsub %st(1), %st                // 1 - x
	fld1
	fadd %st(2), %st                // 1 + x
	.else
	fld1
	fadd %st(1), %st                // x + 1
	fld1
	fadd %st(0), %st
	fsub %st(1), %st                // 2 - (x + 1)
	.endif
	fmul %st(1), %st
	fstp %st(1)
	.endif
	fsqrt                           // root x
.endm

// ---------------------------------------------------------------------------------------------
// Radians, and the long degree forms. A NaN is compared with zero (radians) or 1.0 (degrees),
// which raises invalid operation; an infinity goes on to the square root.
.macro BY_ARCTANGENT name, code, args, flags, frame, key, trailer_key, width, arcsine, degrees
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	CLASSIFY \width, 8f, 2f
2:
	.if \degrees == 0               // a normal operand up to 1: the extended kernel
	UNLESS_NORMAL \width, 8, 3f
	.ifc \width, s
	cmpl $0x3F800000 - 0x00800000, %eax
	.else
	cmpl $0x3FF00000 - 0x00100000, %eax   // the high word of 1
	.endif
	ja 3f
	.ifc \width, d
	cmpl $0x3FF00000 - 0x00100000, %eax
	jne 5f
	cmpl $0, 8(%ebp)
	jne 3f                          // above 1
5:
	.endif
	UNLESS_EXTENDED_NEAREST CONTROL_CELL, 3f
	.if \arcsine
	ROUTE_TO_EXTENDED \width, zar2math_kernel_ZARTQASN, 3f, 8
	.else
	ROUTE_TO_EXTENDED \width, zar2math_kernel_ZARTQACS, 3f, 8
	.endif
	jmp 4f
3:
	.endif
	LOAD_OPERAND \width
	ROOT \width, \degrees
	.if \arcsine
	fpatan                          // atan2(x, root)
	.else
	fxch %st(1)
	fpatan                          // atan2(root, x)
	.endif
	.if \degrees
	GOT_BASE
	fmull C(.Ldeg_d)
	.endif
4:
	.if \arcsine
	PROBE_OPERAND \width, PROBE_CELL
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
8:	LOAD_OPERAND \width
	.if \degrees
	fld1
	.else
	fldz
	.endif
	fcomip %st(1), %st
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ---------------------------------------------------------------------------------------------
// Short degree forms. |x| <= 0.5: e = x * pd(x^2); above: t = 2 * s * pd(w), s = sqrt(w),
// w = (1 - |x|) / 2, the arcsine of s doubled. A NaN is compared with 1.0.

// ST0 := ST0 * pd(ST1) (z in ST1 kept).
.macro DEGREE_POLY
	flds C(.Lpd5)
	fmul %st(2), %st
	fadds C(.Lpd4)
	fmul %st(2), %st
	fadds C(.Lpd3)
	fmul %st(2), %st
	fadds C(.Lpd2)
	fmul %st(2), %st
	fadds C(.Lpd1)
	fmul %st(2), %st
	faddl C(.Lpd0)
	fmul %st(1), %st
	fstp %st(1)
.endm

.macro SHORT_DEGREES name, code, args, flags, frame, key, trailer_key, arcsine
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	movl 8(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7F800000, %eax
	ja 8f
	GOT_BASE
	flds 8(%ebp)
	cmpl $0x3F000000, %eax
	ja 3f
	fld %st(0)
	fmul %st(0), %st                // z x
	fxch %st(1)
	DEGREE_POLY                     // e z
	fstp %st(1)
	.if \arcsine
	PROBE_SINGLE PROBE_CELL
	.else
	fsubrs C(.Lninety)              // 90 - e
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
3:	fabs                            // |x|
	fld1
	fsub %st(1), %st
	fmuls C(.Lhalf)                 // w |x|
	fstp %st(1)
	fld %st(0)
	fsqrt                           // s w (invalid operation for |x| > 1)
	DEGREE_POLY                     // h w
	fstp %st(1)
	fadd %st(0), %st                // t
	.if \arcsine
	fsubrs C(.Lninety)              // 90 - t
	testb $0x80, 11(%ebp)
	jz 4f
	fchs
	.else
	testb $0x80, 11(%ebp)
	jz 4f
	fsubrs C(.Lone_eighty)          // 180 - t
	.endif
4:	fwait
	KERNEL_RETURN_ \flags, \frame
8:	flds 8(%ebp)                    // NaN
	fld1
	fcomip %st(1), %st
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	BY_ARCTANGENT _ZARTSASN, KERNEL_CONSTANTS(_ZARTSASN), s, 1, 0
	BY_ARCTANGENT _ZARTDASN, KERNEL_CONSTANTS(_ZARTDASN), d, 1, 0
	BY_ARCTANGENT _ZARTSACS, KERNEL_CONSTANTS(_ZARTSACS), s, 0, 0
	BY_ARCTANGENT _ZARTDACS, KERNEL_CONSTANTS(_ZARTDACS), d, 0, 0
	BY_ARCTANGENT _ZARTDASD, KERNEL_CONSTANTS(_ZARTDASD), d, 1, 1
	BY_ARCTANGENT _ZARTDACD, KERNEL_CONSTANTS(_ZARTDACD), d, 0, 1
	SHORT_DEGREES _ZARTSASD, KERNEL_CONSTANTS(_ZARTSASD), 1
	SHORT_DEGREES _ZARTSACD, KERNEL_CONSTANTS(_ZARTSACD), 0

	.section .note.GNU-stack, "", @progbits
