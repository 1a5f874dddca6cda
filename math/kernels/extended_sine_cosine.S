// The extended sine and cosine kernels, _ZARTQSIN and _ZARTQCOS in radians and _ZARTQSND and
// _ZARTQCSD in degrees. Called by their register-form entries and callable services
// (generated), in the kernel calling form: the operand by value at 8(%ebp) (16 bytes), the
// result in ST0.
//
// All in software. a = |x| is reduced by its magnitude key to a pair (r, c) with r + c = a less
// a multiple of pi/2 to well beyond extended precision: up to 0.8 not at all; up to 7.09 by
// reflections about pi/2, pi, 3 pi/2 and 2 pi, each multiple in three parts whose first
// difference with a is exact; above, as extended_reduction.inc says. The kernel keeps a role
// (sine or cosine: the function evaluated on the pair) and the sign of the result, which the
// reflections and n change by sin(pi/2 - t) = cos t, sin(pi - t) = sin t, sin(3 pi/2 - t) =
// -cos t, sin(2 pi - t) = -sin t and their cosine counterparts.
//
// The pair is evaluated by polynomials for |r| <= 0.5 (the sine to r^15, the cosine to r^14),
// else from the row of the sine-cosine table whose point x_i lies next to |r|: with d = |r| -
// x_i + c, sin(x_i + d) = sin x_i + (sin x_i (cos d - 1) + cos x_i sin d), cos(x_i + d) =
// cos x_i + (cos x_i (cos d - 1) - sin x_i sin d). A reduction that ends in the second exact
// stage leaves |r| < 2^-24, whose sine needs the polynomial's first term only.
//
// Below 2^-32 the sine is x (ZAR2058 for a denormal or unnormal one) and the cosine 1 (an
// ordered compare first: an unnormal raises invalid operation). From 2^64 on, infinities
// included, ZAR2017, after an ordered compare with 1 that raises invalid operation for a NaN.
//
// Locals: -12 token copy, the reduction's (extended_reduction.inc) from -16 to -76.
//
// Degrees. |x| is reduced by 90 with the partial remainder, exact for every finite operand, to r
// in [-45, 45] and the quotient's low bits q; the sine form of r is r/64 + r (a1 + z (a3 + ...)),
// z = r^2, a1 = pi/180 - 1/64 so that the leading part r/64 is exact; the cosine form 1 + z (b2 +
// z (b4 + ...)), whose leading part 1 + b2 z is B + b2 (|r| - A)(|r| + A) above z = 820 (B =
// 1 + b2 A^2 a double), where the difference |r| - A is exact. The quadrant picks the form and
// the sign as for the short and long degree kernels. Below 2^-34 the sine is x pi/180 (an
// underflow for a result below the extended range), below 2^-27 the cosine 1 (an unnormal
// raises invalid operation in an ordered compare with 90, as a NaN does in either kernel).

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "pi_reduction.inc"
#include "radian_trig_tables.inc"
#include "extended_reduction.inc"
#include "degree_sine_cosine_coefficients.inc"

#define TOKEN_ZAR2058 254

	.section .rodata
	.balign 16
// The reflections: pi and 2 pi as two doubles (the extended rest in the generated data), 3 pi/2
// as a double and a single.
.Lpi_h:	.double 3.141592653589793
.Lpi_m:	.double 1.2246063538223773e-16
.Ltwo_pi_h:	.double 6.283185307179586
.Ltwo_pi_m:	.double 2.4492127076447545e-16
.Lthree_half_pi_h:	.double 4.71238898038469
.Lthree_half_pi_m:	.long 0x2553D000    // 1.8371805812766873e-16
.Lone:	.float 1.0
	.balign 16
// The sine polynomial S(z), z = r^2: -1/6 and 1/120 extended, then doubles and a single.
.Lqs3:	.long 0xAAAAAAAB, 0xAAAAAAAA    // -0x1.5555555555555556p-3
	.short 0xBFFC
	.balign 16
.Lqs5:	.long 0x88888845, 0x88888888    // 0x1.111111111111108ap-7
	.short 0x3FF8
	.balign 16
// The cosine polynomial: 1/24 extended.
.Lqc4:	.long 0xAAAAAA82, 0xAAAAAAAA    // 0x1.5555555555555504p-5
	.short 0x3FFA
	.balign 8
.Lqs7:	.double -0.0001984126984126966
.Lqs9:	.double 2.755731922370167e-06
.Lqs11:	.double -2.5052108143366063e-08
.Lqs13:	.double 1.605892956781486e-10
.Lqc6:	.double -0.00138888888888888
.Lqc8:	.double 2.4801587301373507e-05
.Lqc10:	.double -2.755731897959979e-07
.Lqc12:	.double 2.0876613569860898e-09
// The short polynomials of d = |r| - x_i + c in the table's range.
.Lts3:	.double -0.16666666666663052
.Lts5:	.double 0.008333327976192094
.Ltc4:	.double 0.04166666666666215
.Ltc6:	.double -0.001388888224028051
.Lminus_half:	.double -0.5
.Lqs15:	.float -7.619061631602975e-13
.Lqc14:	.float -1.1428999240059579e-11
.Lqs_short:	.float -0.1666666716337204
	.balign 8
.Lsine_cosine_table:
	SINE_COSINE_TABLE
	DEGREE_SINE_COSINE_COEFFICIENTS
	.balign 16
.Ldegrees_to_radians:	.long 0x94E9C8AE, 0x8EFA3512    // pi/180
	.short 0x3FF9
	.balign 8
.Lsplit_a:	.double 36.66929889424842
.Lsplit_b:	.double 0.7951999999343674
.Lone_64th:	.float 0.015625
.Lsplit_z:	.float 820.0
	.text

// ST0 := r + c = the reflection's r and c: r = (h - a) + m, c = the extended rest.
.macro REFLECT high, middle, middle_op, rest
	fsubrl C(\high)                 // h - a (exact)
	\middle_op C(\middle)
	fldt C(\rest)
	fxch                            // r c
.endm

// The role and sign changes of a reflection: role switch (1 to switch) and the roles whose
// result sign flips (0 none, 1 the sine's, 2 the cosine's, 3 both).
.macro REFLECTED switch, flip
	.if \flip == 3
	xorl $2, STATE
	.elseif \flip
	movl STATE, %eax
	andl $1, %eax
	.if \flip == 1
	xorl $1, %eax                   // 1 in the sine role
	.endif
	addl %eax, %eax
	xorl %eax, STATE
	.endif
	.if \switch
	xorl $1, STATE
	.endif
.endm

.macro SINE_COSINE name, code, args, flags, frame, key, trailer_key, cos
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	CONSTANTS_BASE
	movl 14(%ebp), %eax
	andl $0x7FFFFFFF, %eax          // the key of a
	movl %eax, KEY_A
	.if \cos
	movl $1, STATE                  // the cosine role, a positive result
	.else
	movzbl 17(%ebp), %edx
	shrl $6, %edx
	andl $2, %edx                   // the sine role, the sign of x
	movl %edx, STATE
	.endif
	cmpl $0x3FDF8000, %eax          // 2^-32
	jl 20f
	cmpl $0x403F8000, %eax          // 2^64
	jge 22f
	fldt 8(%ebp)
	fabs                            // a
	cmpl $0x3FFECCCC, %eax          // 0.8
	jg 1f
	fldz
	fxch                            // r = a, c = 0
	jmp 10f
1:	cmpl $0x40009851, %eax          // 2.38: about pi/2
	jge 2f
	fldt C(.Lpi_2)
	fsub %st(1), %st
	fstp %st(1)                     // P - a (exact)
	fldt C(.Ldelta)
	fchs
	fxch                            // r, c = -(P - pi/2)
	REFLECTED 1, 0
	jmp 10f
2:	cmpl $0x4000FCCC, %eax          // 3.95: about pi
	jge 3f
	REFLECT .Lpi_h, .Lpi_m, faddl, .Lpi_l
	REFLECTED 0, 2
	jmp 10f
3:	cmpl $0x4001B000, %eax          // 5.5: about 3 pi/2
	jge 4f
	REFLECT .Lthree_half_pi_h, .Lthree_half_pi_m, fadds, .Lthree_half_pi_l
	REFLECTED 1, 3
	jmp 10f
4:	cmpl $0x4001E2E1, %eax          // 7.09: about 2 pi
	jge 5f
	REFLECT .Ltwo_pi_h, .Ltwo_pi_m, faddl, .Ltwo_pi_l
	REFLECTED 0, 1
	jmp 10f
5:	REDUCE_LARGE 1, 10f, 18f

10:	KEY_OF_TOP                      // the pair (r, c)
	cmpl $0x3FFE8000, %eax          // 0.5
	jg 14f
	testl $1, STATE
	jnz 12f
	fld %st(0)                      // the sine polynomial: r + (c + r z S(z))
	fmul %st(0), %st                // z r c
	testl $4, STATE
	jnz 11f
	flds C(.Lqs15)
	.irp k, .Lqs13, .Lqs11, .Lqs9, .Lqs7
	fmul %st(1), %st
	faddl C(\k)
	.endr
	fmul %st(1), %st
	fldt C(.Lqs5)
	faddp
	fmul %st(1), %st
	fldt C(.Lqs3)
	faddp                           // S z r c
	jmp 13f
11:	flds C(.Lqs_short)
13:	fmulp                           // z S, r, c
	fmul %st(1), %st                // r z S, r, c
	fadd %st(2), %st
	faddp                           // r + (c + r z S), c
	fstp %st(1)
	jmp 18f
12:	fstp %st(1)                     // the cosine polynomial, c dropped
	fmul %st(0), %st                // z
	flds C(.Lqc14)
	.irp k, .Lqc12, .Lqc10, .Lqc8, .Lqc6
	fmul %st(1), %st
	faddl C(\k)
	.endr
	fmul %st(1), %st
	fldt C(.Lqc4)
	faddp
	fmul %st(1), %st
	faddl C(.Lminus_half)
	fmulp
	fld1
	faddp
	jmp 18f

14:	movl %eax, %edx                 // the table: row i by the six bits after the leading one
	shrl $9, %edx
	andl $0x3F, %edx
	cmpl $0x3FFF0000, %eax
	jl 15f
	movl $58, %edx                  // |r| >= 1 only under another control word
15:	cmpl $58, %edx
	jbe 16f
	movl $58, %edx
16:	shll $5, %edx
	leal .Lsine_cosine_table@GOTOFF(%ecx,%edx), %edx
	testb $0x80, KEY_CELL_SIGN
	jz 17f
	fchs                            // r < 0: |r| and -c; the sine flips
	fxch
	fchs
	fxch
	REFLECTED 0, 1
17:	fsubl (%edx)
	faddp                           // d = (|r| - x_i) + c
	fld %st(0)
	fmul %st(0), %st                // z d
	fldl C(.Lts5)
	fmul %st(1), %st
	faddl C(.Lts3)
	fmul %st(1), %st
	fmul %st(2), %st
	fadd %st(2), %st                // sin d, z, d
	fxch %st(2)
	fstp %st(0)                     // z sin d
	fldl C(.Ltc6)
	fmul %st(1), %st
	faddl C(.Ltc4)
	fmul %st(1), %st
	faddl C(.Lminus_half)
	fmulp                           // cos d - 1, sin d
	testl $1, STATE
	jnz 19f
	fldt 20(%edx)
	fmulp                           // sin x_i (cos d - 1), sin d
	fxch
	fldt 8(%edx)
	fmulp
	faddp
	fldt 20(%edx)
	faddp                           // sin x_i + (...)
	jmp 18f
19:	fldt 8(%edx)
	fmulp                           // cos x_i (cos d - 1), sin d
	fxch
	fldt 20(%edx)
	fmulp                           // sin x_i sin d, cos x_i (cos d - 1)
	fsubr %st(1), %st
	fstp %st(1)
	fldt 8(%edx)
	faddp                           // cos x_i + (...)

18:	testl $2, STATE                 // the value, its sign
	jz 9f
	fchs
9:	fwait
	KERNEL_RETURN_ \flags, \frame

20:	fldt 8(%ebp)                    // below 2^-32
	.if \cos
	fabs
	fcomps C(.Lone)                 // an unnormal raises invalid operation
	fld1
	.else
	testb $0x80, 15(%ebp)
	jnz 9b                          // normal: x
	movl 8(%ebp), %edx
	orl 12(%ebp), %edx
	jnz 21f
	testl $0x7FFF0000, %eax
	jz 9b                           // a zero
21:	fstp %st(0)
	SIGNAL TOKEN_ZAR2058
	.endif
	jmp 9b

22:	fldt 8(%ebp)                    // 2^64 and above, infinities and NaNs
	fcoms C(.Lone)                  // a NaN raises invalid operation
	fwait
	cmpl $0x7FFF0000, %eax
	jl 23f                          // finite
	cmpl $0x80000000, 12(%ebp)
	jne 9b                          // a NaN: no further condition
	cmpl $0, 8(%ebp)
	jne 9b
23:	fstp %st(0)
	SIGNAL TOKEN_ZAR2017
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// The degree forms: [r] becomes the value of the form.
.macro DEGREE_SINE_FORM
	fld %st(0)
	fmul %st(0), %st                // z r
	fldl C(.Lqa15)
	.irp k, .Lqa13, .Lqa11, .Lqa9, .Lqa7
	fmul %st(1), %st
	faddl C(\k)
	.endr
	.irp k, .Lqa5, .Lqa3, .Lqa1
	fmul %st(1), %st
	fldt C(\k)
	faddp
	.endr
	fmul %st(2), %st
	fstp %st(1)                     // r (a1 + ...), r
	fxch
	fmuls C(.Lone_64th)
	faddp                           // r/64 + r (a1 + ...)
.endm
.macro DEGREE_COSINE_FORM
	fabs
	fld %st(0)
	fmul %st(0), %st                // z |r|
	fcoms C(.Lsplit_z)
	fnstsw %ax
	fldl C(.Lqb16)
	.irp k, .Lqb14, .Lqb12, .Lqb10, .Lqb8, .Lqb6
	fmul %st(1), %st
	faddl C(\k)
	.endr
	fmul %st(1), %st
	fldt C(.Lqb4)
	faddp                           // I = b4 + z (...), z, |r|
	testb $0x45, %ah
	jz .Lsplit\@                   // z > 820
	fmul %st(1), %st
	fldt C(.Lqb2)
	faddp
	fmulp                           // z (b2 + z I), |r|
	fld1
	faddp
	fstp %st(1)
	jmp .Lformed\@
.Lsplit\@:
	fmul %st(1), %st
	fmulp                           // z^2 I, |r|
	fxch
	fld %st(0)
	fsubl C(.Lsplit_a)              // |r| - A (exact), |r|, z^2 I
	fxch
	faddl C(.Lsplit_a)
	fmulp
	fldt C(.Lqb2)
	fmulp
	faddl C(.Lsplit_b)              // B + b2 (|r| - A)(|r| + A), z^2 I
	faddp
.Lformed\@:
.endm

.macro DEGREES_Q name, code, args, flags, frame, key, trailer_key, cos
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	CONSTANTS_BASE
	movl 14(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7FFF8000, %eax
	ja 8f                           // NaN
	.if \cos
	cmpl $0x3FE40000, %eax          // 2^-27
	.else
	cmpl $0x3FDD0000, %eax          // 2^-34
	.endif
	jb 7f
	fldl C(.Lninety)
	fldt 8(%ebp)
	fabs                            // |x| 90
	REMAINDER_LOOP                  // an infinity raises invalid operation
	fstp %st(1)                     // r in [-45, 45]
	QUOTIENT_BITS
	movl %eax, STATE
	.if \cos
	testl $1, %eax
	jnz 3f
	DEGREE_COSINE_FORM
	testl $2, STATE                 // negated when bit 1 is set
	jz 5f
	fchs
	jmp 5f
3:	DEGREE_SINE_FORM
	testl $2, STATE                 // negated when bit 1 is clear
	jnz 5f
	fchs
	.else
	testl $1, %eax
	jnz 3f
	DEGREE_SINE_FORM
	jmp 4f
3:	DEGREE_COSINE_FORM
4:	testl $2, STATE
	jz 6f
	fchs
6:	testb $0x80, 17(%ebp)           // negated again for a negative x
	jz 5f
	fchs
	.endif
5:	fwait
	KERNEL_RETURN_ \flags, \frame

7:	fldt 8(%ebp)                    // tiny
	.if \cos
	testb $0x80, 15(%ebp)
	jnz 9f                          // normal
	testl $0x7FFF0000, %eax
	jz 9f                           // zero or denormal
	fcoml C(.Lninety)               // an unnormal raises invalid operation
9:	fstp %st(0)
	fld1
	.else
	fldt C(.Ldegrees_to_radians)
	fmulp
	.endif
	jmp 5b
8:	fldt 8(%ebp)                    // NaN: the ordered compare raises invalid operation
	fcoml C(.Lninety)
	jmp 5b
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	SINE_COSINE _ZARTQSIN, KERNEL_CONSTANTS(_ZARTQSIN), 0
	SINE_COSINE _ZARTQCOS, KERNEL_CONSTANTS(_ZARTQCOS), 1
	DEGREES_Q _ZARTQSND, KERNEL_CONSTANTS(_ZARTQSND), 0
	DEGREES_Q _ZARTQCSD, KERNEL_CONSTANTS(_ZARTQCSD), 1

	.section .note.GNU-stack, "", @progbits
