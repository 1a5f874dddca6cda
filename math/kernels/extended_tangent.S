// The extended tangent and cotangent kernels, _ZARTQTAN and _ZARTQCTN, in radians. Called by
// their register-form entries and callable services (generated), in the kernel calling form:
// the operand by value at 8(%ebp) (16 bytes), the result in ST0.
//
// All in software. a = |x| is reduced by its magnitude key to a pair (r, c), r + c = a less a
// multiple of pi/2 to well beyond extended precision: up to 0.9 not at all; up to 7.18 by
// reflections about pi/2, pi, 3 pi/2 and 2 pi (P, 2P and 4P with the excess of P over pi/2
// as the correction; 3 pi/2 as a double and its rest); above, as extended_reduction.inc says,
// every stage ending in a pair. The kernel keeps a role (tangent or cotangent: the function
// evaluated on the pair), which the reflections about pi/2 and 3 pi/2 and an odd n switch, and
// the sign of the result, which the reflections about pi and 2 pi and an odd n flip.
//
// The pair is evaluated by a polynomial for |r| <= 1/16: u = c + r z (1/3 + z (d4 + ...)), z =
// r^2, the tangent r + u; the cotangent the reciprocal of r + u with one correction step, whose
// remainder 1 - q r is formed from the rounded product and the direction of its rounding. Else
// from the row k = floor(128 |r|) - 8 of the radian tangent table, x_k next to |r|, T = tan x_k,
// U = cot x_k, V = T + U: with d = |r| - x_k + c and t = tan d by its short polynomial,
// tan(x_k + d) = T + t V/(U - t), cot(x_k + d) = U - t V/(T + t).
//
// Below 2^-32 the tangent is x (ZAR2058 for a denormal or unnormal one) and the cotangent 1/x (a
// zero divides by zero, a denormal overflows). From 2^64 on, infinities included, ZAR2017, after
// an ordered compare with 1 that raises invalid operation for a NaN.
//
// Locals: -12 token copy, the reduction's (extended_reduction.inc) from -16 to -76, -80 the
// polynomial's key limit.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "pi_reduction.inc"
#include "radian_trig_tables.inc"
#include "extended_reduction.inc"

#define TOKEN_ZAR2058 254
#define POLY_LIMIT -80(%ebp)

	.section .rodata
	.balign 16
// 1/3, and 1 - 2^-63, the dividend of the cotangent's first quotient.
.Lthird:	.long 0xAAAAAAAB, 0xAAAAAAAA
	.short 0x3FFD
	.balign 16
.Lone_less:	.long 0xFFFFFFFE, 0xFFFFFFFF
	.short 0x3FFE
	.balign 8
.Lthree_half_pi_d:	.long 0x7F3321D2, 0x4012D97C   // 4.71238898038469
.Lthree_half_pi_dm:	.double 1.8369701987210297e-16
.Ltd4:	.double 0.1333333333333334
.Ltd3:	.double 0.05396825396810032
.Ltd2:	.double 0.02186948869998339
.Ltd1:	.double 0.008863156585845584
.Ltt3:	.long 0x55555555, 0x3FD55555   // 1/3 as a double
.Ltt5:	.double 0.1333333333301841
.Ltd0:	.float 0.0036096523981541395
.Ltt7:	.float 0.05396877974271774
.Lthree_half_pi_m:	.long 0x2553D000    // 1.8371805812766873e-16
.Ltwo_m66:	.long 0x1E800000            // 2^-66
.Lone:	.float 1.0
.Ltwo:	.float 2.0
.Lfour:	.float 4.0
	.balign 8
.Lradian_tangent_table:
	RADIAN_TANGENT_TABLE
	.text

// ST0 = a becomes [r, c] = [m P - a, -m D] for m = 1, 2 or 4 (at 1, 2 or 4 in memory).
.macro REFLECT_P multiple
	fldt C(.Lpi_2)
	fmuls C(\multiple)
	fsub %st(1), %st
	fstp %st(1)                     // m P - a (exact)
	fldt C(.Ldelta)
	fmuls C(\multiple)
	fchs
	fxch
.endm

.macro TANGENT_Q name, code, args, flags, frame, key, trailer_key, cot
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	CONSTANTS_BASE
	movl 14(%ebp), %eax
	andl $0x7FFFFFFF, %eax          // the key of a
	movl %eax, KEY_A
	movzbl 17(%ebp), %edx
	shrl $6, %edx
	andl $2, %edx                   // the sign of x
	.if \cot
	orl $1, %edx                    // the cotangent's role
	.endif
	movl %edx, STATE
	movl $0x3FFB8000, POLY_LIMIT
	cmpl $0x3FDF8000, %eax          // 2^-32
	jl 20f
	cmpl $0x403F8000, %eax          // 2^64
	jge 22f
	fldt 8(%ebp)
	fabs                            // a
	cmpl $0x3FFEE666, %eax          // 0.9
	jg 1f
	fldz
	fxch                            // r = a, c = 0
	jmp 10f
1:	cmpl $0x40009000, %eax          // 2.25: about pi/2
	jge 2f
	REFLECT_P .Lone
	xorl $1, STATE
	decl POLY_LIMIT
	jmp 10f
2:	cmpl $0x40018000, %eax          // 4: about pi
	jge 3f
	REFLECT_P .Ltwo
	xorl $2, STATE
	jmp 10f
3:	cmpl $0x4001ACCC, %eax          // 5.4: about 3 pi/2
	jge 4f
	xorl $1, STATE
	decl POLY_LIMIT
	fsubrl C(.Lthree_half_pi_d)     // r = D3 - a (exact)
	KEY_OF_TOP
	cmpl $0x3FFB8000, %eax          // 1/16
	jl 5f
	fldl C(.Lthree_half_pi_dm)
	fxch
	jmp 10f
5:	fadds C(.Lthree_half_pi_m)
	fldt C(.Lthree_half_pi_l)
	fxch
	jmp 10f
4:	cmpl $0x4001E5C2, %eax          // 7.18: about 2 pi
	jge 6f
	REFLECT_P .Lfour
	xorl $2, STATE
	jmp 10f
6:	REDUCE_LARGE 0, 10f, 10f

10:	KEY_OF_TOP                      // the pair (r, c)
	cmpl POLY_LIMIT, %eax
	jg 14f
	fld %st(0)                      // the polynomial
	fmul %st(0), %st                // z r c
	flds C(.Ltd0)
	.irp k, .Ltd1, .Ltd2, .Ltd3, .Ltd4
	fmul %st(1), %st
	faddl C(\k)
	.endr
	fmul %st(1), %st
	fldt C(.Lthird)
	faddp
	fmulp                           // z (...), r, c
	fmul %st(1), %st
	faddp %st, %st(2)               // r, u = c + r z (...)
	testl $1, STATE
	jnz 11f
	faddp                           // the tangent: r + u
	jmp 18f
11:	fld %st(1)                      // the cotangent: q = (1 - 2^-63)/(r + u)
	fadd %st(1), %st
	fldt C(.Lone_less)
	fdiv %st(1), %st
	fstp %st(1)                     // q r u
	fld %st(0)
	fmul %st(2), %st                // p = q r
	fnstsw %ax
	fld1
	fsub %st(1), %st
	fstp %st(1)                     // 1 - p (exact), q, r, u
	testb $0x02, %ah                // C1: p was rounded up
	jz 12f
	fadds C(.Ltwo_m66)
	jmp 13f
12:	fsubs C(.Ltwo_m66)              // e q r u
13:	fld %st(1)
	fmul %st(4), %st                // u q, e, q, r, u
	fsubr %st(1), %st               // e - u q
	fmul %st(2), %st
	fadd %st(2), %st                // q + q (e - u q)
	fstp %st(4)
	fstp %st(0)
	fstp %st(0)
	fstp %st(0)
	jmp 18f

14:	movl %eax, %edx                 // the table: k = floor(128 |r|) - 8
	cmpl $0x3FFF0000, %eax
	jge 16f                         // |r| >= 1 only under another control word
	pushl %ecx
	movl %eax, %ecx
	shrl $16, %ecx
	negl %ecx
	addl $0x4007, %ecx              // 0x4007 - the biased exponent
	andl $0xFFFF, %edx
	shrl %cl, %edx
	popl %ecx
	subl $8, %edx
	jge 15f
	xorl %edx, %edx
15:	cmpl $120, %edx
	jbe 17f
16:	movl $120, %edx
17:	leal (%edx, %edx, 4), %edx
	shll $3, %edx                   // 40 bytes a row
	leal .Lradian_tangent_table@GOTOFF(%ecx,%edx), %edx
	testb $0x80, KEY_CELL_SIGN
	jz 19f
	fchs                            // r < 0: |r| and -c, the value negated
	fxch
	fchs
	fxch
	xorl $2, STATE
19:	fsubl (%edx)
	faddp                           // d = (|r| - x_k) + c
	fld %st(0)
	fmul %st(0), %st                // z d
	flds C(.Ltt7)
	fmul %st(1), %st
	faddl C(.Ltt5)
	fmul %st(1), %st
	faddl C(.Ltt3)
	fmulp
	fmul %st(1), %st
	faddp                           // t = d + d z (...)
	fldt 30(%edx)
	fmul %st(1), %st                // t V, t
	testl $1, STATE
	jnz 21f
	fldt 20(%edx)                   // the tangent: T + t V/(U - t)
	fsub %st(2), %st
	fdivr %st(1), %st
	fldt 8(%edx)
	faddp
	jmp 23f
21:	fldt 8(%edx)                    // the cotangent: U - t V/(T + t)
	fadd %st(2), %st
	fdivr %st(1), %st
	fldt 20(%edx)
	fsubp_top
23:	fstp %st(2)
	fstp %st(0)

18:	testl $2, STATE                 // the value, its sign
	jz 9f
	fchs
9:	fwait
	KERNEL_RETURN_ \flags, \frame

20:	fldt 8(%ebp)                    // below 2^-32
	.if \cot
	fld1
	fdiv %st(1), %st                // 1/x: a zero divides by zero
	fstp %st(1)
	.else
	testb $0x80, 15(%ebp)
	jnz 9b                          // normal: x
	movl 8(%ebp), %edx
	orl 12(%ebp), %edx
	jnz 24f
	testl $0x7FFF0000, %eax
	jz 9b                           // a zero
24:	fstp %st(0)
	SIGNAL TOKEN_ZAR2058
	.endif
	jmp 9b

22:	fldt 8(%ebp)                    // 2^64 and above, infinities and NaNs
	fcoms C(.Lone)                  // a NaN raises invalid operation
	fwait
	cmpl $0x7FFF0000, %eax
	jl 25f                          // finite
	cmpl $0x80000000, 12(%ebp)
	jne 9b                          // a NaN: no further condition
	cmpl $0, 8(%ebp)
	jne 9b
25:	fstp %st(0)
	SIGNAL TOKEN_ZAR2017
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ST0 := ST0 - ST1, ST1 popped (the difference of the top two, spelt without the AT&T operand
// order of the popping forms).
.macro fsubp_top
	fsub %st(1), %st
	fstp %st(1)
.endm

	TANGENT_Q _ZARTQTAN, KERNEL_CONSTANTS(_ZARTQTAN), 0
	TANGENT_Q _ZARTQCTN, KERNEL_CONSTANTS(_ZARTQCTN), 1

	.section .note.GNU-stack, "", @progbits
