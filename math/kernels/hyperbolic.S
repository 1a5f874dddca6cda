// Hyperbolic sine, cosine and tangent kernels of the short and long types: SNH, CSH and TNH.
// Called by the register-form entries _ZARTtSNH, _ZARTtCSH, _ZARTtTNH and the callable services
// ZARStSNH ... (generated), in the kernel calling form: the operand by value at 8(%ebp), the
// result in ST0 in extended precision.
//
// Locals: -12 token copy, -24 range-probe cell (the long tangent: -40 and -52 extended cells).
//
// Sine and cosine, with y = x * log2 e: the sine of |y| < 1 is e1 (e1 + 2) / (2 (e1 + 1)) with
// e1 = 2^y - 1 by the x87 instruction, exact for small x; up to |x| = L (12 short, 22 long)
// both are (E -/+ 1/E) / 2 with E = 2^y = e^x; beyond L, where 1/E no longer counts, they are
// 2^|y| / 2 with the sign of the function. (With L at 9.5 and 19.5 the dropped 1/E would still
// be e^-2L = 2^-27.4 and 2^-56.3 of the result: a tenth of a unit of its last place.) An infinity raises ZAR2095 with the infinite result
// (the sine the sign of x, the cosine +inf) on the x87 stack. The result is stored once into a
// cell of the operand's format, so that a result the format cannot hold raises overflow (or
// underflow, for the sine of a denormal) there.
//
// Tangent: the short one below ln 2 e1 (e1 + 2) / (e1 (e1 + 2) + 2) with e1 = e^|x| - 1, the
// long one below 1 the odd polynomial (up to 0.1875) and the table form of the extended
// tangent (then the store as above, for the tangent of a denormal); up to 9.5 (short) or 20
// (long), 1 - 2 / (e^(2|x|) + 1); beyond, where the tangent rounds to 1 in the format, 1 (an
// infinity too); the sign of x in every range. (Up to 9.011 the short tangent still rounds to
// 1 - 2^-24, not 1.) The long tangent's e1 form would leave errors of a unit and more of the
// extended result's last place, which glibc's tanh does better than once rounded to a double. A NaN goes through an ordered compare, which raises invalid operation also for a quiet
// one.

#include "kernel_frame.inc"
#include "operand_width.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"
#include "tanh_table.inc"

#define TOKEN_ZAR2015 160
#define TOKEN_ZAR2019 164
#define TOKEN_ZAR2058 254
#define TOKEN_ZAR2031 196
#define TOKEN_ZAR2069 265

#define PROBE_CELL -24(%ebp)

#include "complex_exponential.inc"

	.section .rodata
	.balign 4
.Lhalf:	.float 0.5
// The odd polynomial of the long tangent up to 0.1875: x + x*z*(-1/3 + z*(t5 + ... + z*t17)),
// z = x^2, -1/3 and t5 extended, t7 to t15 doubles, t17 single.
.Ltnh17:	.float 0.000557215535081923
	.balign 8
.Ltnh15:	.double -0.0014539636048557325
.Ltnh13:	.double 0.0035920721792572705
.Ltnh11:	.double -0.008863234603920687
.Ltnh9:	.double 0.021869488527810396
.Ltnh7:	.double -0.05396825396821702
	.balign 16
.Ltnh5:	.long 0x88887690, 0x88888888    // 0.13333333333333327
	.short 0x3FFC
	.balign 16
.Ltnh3:	.long 0xAAAAAAAA, 0xAAAAAAAA    // -1/3
	.short 0xBFFD
	.text

// Jumps to target unless the operand's image without the sign (its high word for a double,
// hw = 4) is below limit. Clobbers EAX.
.macro IF_AT_LEAST hw, limit, target
	movl 8+\hw(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $\limit, %eax
	jae \target
.endm

// ST0 := A + B for ST0 = A, ST1 = B, |A| >= |B|, in a form whose rounding to a double is
// A + B rounded once: s = A + B in extended and its error t = (A - s) + B (exact); where s lies
// just halfway between two doubles, the double rounding of s would lose t, and s moves by one
// unit of its last place towards t (any rounding then takes the side of A + B). The cells at
// -40(%ebp) and -52(%ebp) hold s and t (extended). Clobbers EAX.
.macro SUM_ROUNDED_ONCE
	fld %st(0)
	fadd %st(2), %st                // s A B
	fxch %st(1)
	fsub %st(1), %st                // A - s, s, B
	faddp %st, %st(2)               // s, t
	fld %st(0)
	fstpt -40(%ebp)
	movl -40(%ebp), %eax
	andl $0x7FF, %eax
	cmpl $0x400, %eax
	jne .Lonce\@                    // not a midpoint: s rounds as A + B
	fld %st(1)
	fstpt -52(%ebp)
	movl -52(%ebp), %eax
	orl -48(%ebp), %eax
	jz .Lonce\@                     // t = 0: s is A + B
	movb -43(%ebp), %al
	xorb -31(%ebp), %al
	testb $0x80, %al
	jnz .Ltoward_zero\@
	addl $1, -40(%ebp)
	jmp .Lmoved\@
.Ltoward_zero\@:
	subl $1, -40(%ebp)
.Lmoved\@:
	fstp %st(0)
	fldt -40(%ebp)
.Lonce\@:
	fstp %st(1)
.endm

// ST0 := 1/ST0 combined with ST0 (E): op fadd gives E + 1/E, fsubr E - 1/E.
.macro WITH_RECIPROCAL op
	fld1
	fdiv %st(1), %st                // 1/E E
	\op %st(1), %st
	fstp %st(1)
.endm

// ---------------------------------------------------------------------------------------------
// Sine (cosine 0) and cosine (cosine 1), both on |y|: the sine takes the sign of x at the end,
// so that it is odd to the last bit. sfx: s or l; hw: 0 or 4; inf: the image of an infinity
// (its high word for a double); large: the image of L.
.macro SINH_COSH name, code, args, flags, frame, key, trailer_key, width, sfx, hw, inf, large, cosine
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	.if \cosine
	IF_AT_LEAST \hw, \inf, 8f
	.endif
	fldl2e
	fmul\sfx 8(%ebp)
	fabs                            // |y|
	.if !\cosine
	fld1
	fcomip %st(1), %st              // ordered: a NaN raises invalid operation
	jbe 3f
	f2xm1                           // |y| < 1: e1
	fld1
	fadd %st(1), %st                // e1 + 1, e1
	fld1
	fadd %st(1), %st                // e1 + 2, e1 + 1, e1
	fmul %st(2), %st                // e1 (e1 + 2)
	fdiv %st(1), %st                // / (e1 + 1)
	fstp %st(1)
	fstp %st(1)
	jmp 5f
3:
	.endif
	IF_AT_LEAST \hw, \large, 4f
	POWER_OF_TWO                    // E = e^|x|
	.if \cosine
	WITH_RECIPROCAL fadd
	.else
	WITH_RECIPROCAL fsubr
	.endif
	jmp 5f
4:                                      // |x| >= L: 2^|y| / 2, or ZAR2095 for an infinity
	.if !\cosine
	cmpl $\inf, %eax
	jne 6f
	.if \hw
	cmpl $0, 8(%ebp)
	jne 6f
	.endif
	testb $0x80, 8+\hw+3(%ebp)
	jz 7f
	fchs
7:	SIGNAL_WITH_RESULT TOKEN_ZAR2095   // the infinity of x
6:
	.endif
	POWER_OF_TWO
5:	fmuls .Lhalf@GOTOFF(%ecx)
	.if !\cosine
	testb $0x80, 8+\hw+3(%ebp)
	jz 6f
	fchs
6:
	.endif
	PROBE_OPERAND \width, PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
	.if \cosine
8:	fld\sfx 8(%ebp)                 // NaN or infinity: the ordered compare raises invalid
	fabs                            // operation for a NaN, an infinity gives +inf and ZAR2095
	fldz
	fcomip %st(1), %st
	jp 9f
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
9:	fwait
	KERNEL_RETURN_ \flags, \frame
	.endif
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ---------------------------------------------------------------------------------------------
// The odd polynomial of the tangent on h = ST0 up to 0.1875, but for its last addition: leaves
// h z (...) above h.
.macro TANH_POLYNOMIAL
	fld %st(0)
	fmul %st(0), %st                // z h
	HORNER_DOUBLES .Ltnh17, .Ltnh15, .Ltnh13, .Ltnh11, .Ltnh9, .Ltnh7
	ADD_EXTENDED_TIMES_Z .Ltnh5
	ADD_EXTENDED_TIMES_Z .Ltnh3
	fmulp                           // z * (...), h
	fmul %st(1), %st
.endm

// The table form of the tangent on h = ST0 in (0.1875, 1), EAX = floor(128 h) (kept to the
// table's rows), ECX the global offset table: ST0 = tanh h on exit. double: 1 when the last
// addition is made for one rounding to the double (SUM_ROUNDED_ONCE). Clobbers EAX.
.macro TANH_TABLE_STEP double=0
	subl $24, %eax                  // k = floor(128 h) - 24, 0 to 103
	jae .Lk_low\@
	xorl %eax, %eax
.Lk_low\@:
	cmpl $103, %eax
	jbe .Lk_high\@
	movl $103, %eax
.Lk_high\@:
	imull $24, %eax
	leal .Ltanh_table@GOTOFF(%ecx,%eax), %eax
	fsubs (%eax)                    // d = h - c_k
	fldt .Ltwo_over_ln2@GOTOFF(%ecx)
	fmulp
	f2xm1                           // e1 = e^(2d) - 1
	fldt 14(%eax)                   // G e1
	fld %st(0)
	fmul %st(2), %st
	fadd %st(1), %st
	fld1
	faddp                           // G e1 + G + 1, G, e1
	fld1
	fadd %st(2), %st
	fmulp                           // (G + 1)(G e1 + G + 1), G, e1
	fxch %st(2)
	fmulp                           // G e1, den
	fadd %st(0), %st
	fdiv %st(1), %st
	fstp %st(1)
	fldt 4(%eax)
	.if \double
	SUM_ROUNDED_ONCE                // tanh c_k + 2 G e1 / den
	.else
	faddp
	.endif
.endm

// Tangent, on |x|, with the sign of x at the end (odd to the last bit). small: the image of
// ln 2; one: the image beyond which the result is 1; poly: when given, the image up to which
// the odd polynomial takes the place of e1 (the long tangent: its rounding errors stay below a
// unit of the extended result's last place, where those of e1 (e1 + 2) / (e1 (e1 + 2) + 2) add
// up to more).
.macro TANH name, code, args, flags, frame, key, trailer_key, width, sfx, hw, small, one, poly
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	IF_AT_LEAST \hw, \small, 3f
	.ifnb \poly
	GOT_BASE
	fld\sfx 8(%ebp)
	fabs
	cmpl $\poly, %eax
	ja 2f
	TANH_POLYNOMIAL
	fxch %st(1)
	SUM_ROUNDED_ONCE                // h + h*z*(...)
	jmp 1f
2:	pushl %ecx                      // floor(128 h) from the high word
	movl %eax, %ecx
	shrl $20, %ecx
	negl %ecx
	addl $1023 + 8, %ecx            // 8 - exponent
	shrl $5, %eax
	andl $0x7FFF, %eax
	orl $0x8000, %eax
	shrl %cl, %eax
	popl %ecx
	TANH_TABLE_STEP 1
	jmp 1f
	.else
	fldl2e
	fmul\sfx 8(%ebp)
	fabs
	f2xm1                           // e1 = e^|x| - 1
	fld1
	fadd %st(0), %st
	fadd %st(1), %st                // e1 + 2, e1
	fmulp                           // P = e1 (e1 + 2) = e^2|x| - 1
	fld1
	fadd %st(0), %st
	fadd %st(1), %st                // P + 2, P
	fdivr %st(1), %st
	fstp %st(1)
	.endif
1:	testb $0x80, 8+\hw+3(%ebp)
	jz 2f
	fchs
2:	PROBE_OPERAND \width, PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
3:	cmpl $\one, %eax
	ja 4f
	fldl2e
	fmul\sfx 8(%ebp)
	fabs
	fadd %st(0), %st                // 2 |x| log2 e
	POWER_OF_TWO                    // E = e^(2|x|)
	fld1
	faddp                           // E + 1
	fld1
	fadd %st(0), %st
	fdiv %st(1), %st                // 2 / (E + 1)
	.ifnb \poly
	fld %st(0)
	fchs
	fld1
	SUM_ROUNDED_ONCE                // 1 - 2 / (E + 1)
	.else
	fld1
	fsub %st(1), %st                // 1 - 2 / (E + 1)
	.endif
	fstp %st(2)
	fstp %st(0)
	jmp 5f
4:	fld\sfx 8(%ebp)                 // 1 beyond; a NaN raises invalid operation in the ordered
	fldz                            // compare and, invalid operation masked, is the result
	fcomip %st(1), %st
	jp 6f
	fstp %st(0)
	fld1
5:	testb $0x80, 8+\hw+3(%ebp)
	jz 6f
	fchs
6:	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm


// ---------------------------------------------------------------------------------------------
// Extended sine and cosine, on h = |x| (the sine takes the sign of x at the end):
//   h < 2^-32: the sine is x (ZAR2058 for a denormal), the cosine 1;
//   h <= 0.703125: odd and even polynomials in z = h^2;
//   otherwise the exponential core gives N and T + U = e^h / 2^N, E = T + U:
//     the sine below 0.890625 with N = 1: (T - 1/4) + U + (E - 1)/(4 E);
//     h < 25: M (T + (U -/+ K/E)) with M = 2^(N-1), K = 4^-N from row N of the pair table
//       (an N of 37, which an upward rounding gives next to 25, takes the form beyond: K/E is
//       below 2^-74 there);
//     beyond: E 2^(N-1); from 12000 on, where the result overflows, 2^16384.
// A NaN or an invalid encoding raises ZAR2069; an infinity ZAR2095 with the infinite result.
//
// Locals: -12 token copy, -20 double cell of the core, -28 N.

	.section .rodata
	.balign 16
.Lqsnh3:	.long 0xAAAAAAB1, 0xAAAAAAAA    // 1/6
	.short 0x3FFC
	.balign 16
.Lqsnh5:	.long 0x888877D0, 0x88888888    // 1/120
	.short 0x3FF8
	.balign 16
.Lqcsh2:	.long 0x0000001B, 0x80000000    // 1/2
	.short 0x3FFE
	.balign 16
.Lqcsh4:	.long 0xAAAA638C, 0xAAAAAAAA    // 1/24
	.short 0x3FFA
	.balign 8
.Lqsnh7:	.double 1.9841269841275642e-4
.Lqsnh9:	.double 2.755731921942978e-06
.Lqsnh11:	.double 2.5052110328634305e-08
.Lqsnh13:	.double 1.605858481807813e-10
.Lqcsh6:	.double 0.0013888888888898756
.Lqcsh8:	.double 2.4801587293836706e-05
.Lqcsh10:	.double 2.755732252948212e-07
.Lqcsh12:	.double 2.087597622350565e-09
.Lqsnh15:	.float 7.703590911879721e-13
.Lqcsh14:	.float 1.1566711997923473e-11
.Lquarter:	.float 0.25
.Lq16384:	.float 16384
	.text

#define QDBL_CELL -20(%ebp)
#define QDBL_CELL_BYTE5 -15(%ebp)
#define QN -28(%ebp)

// Classification of the extended operand at 8(%ebp): infinities and NaNs to inf_nan, invalid
// encodings (the integer bit clear above the denormals) to invalid; otherwise EDX = the
// magnitude key (the top 32 bits without the sign).
.macro Q_CLASSIFY inf_nan, invalid
	movzwl 16(%ebp), %edx
	andl $0x7FFF, %edx
	cmpl $0x7FFF, %edx
	je \inf_nan
	testl %edx, %edx
	jz .Lvalid\@
	testl $0x80000000, 12(%ebp)
	jz \invalid
.Lvalid\@:
	movl 14(%ebp), %edx
	andl $0x7FFFFFFF, %edx
.endm

// An odd function of an extended operand below 2^-32: the operand itself (a zero, a normal
// number, a pseudo-denormal, whose integer bit is set), ZAR2058 for a denormal.
.macro Q_TINY_ODD
	testw $0x7FFF, 16(%ebp)
	jnz .Lself\@                    // normal
	testl $0x80000000, 12(%ebp)
	jnz .Lself\@                    // pseudo-denormal
	movl 8(%ebp), %eax
	orl 12(%ebp), %eax
	jz .Lself\@                     // zero
	SIGNAL TOKEN_ZAR2058
.Lself\@:
	fldt 8(%ebp)
.endm

// Horner's scheme from a single-precision highest coefficient through doubles, in z = ST0.
.macro HORNER_DOUBLES highest, rest:vararg
	flds \highest@GOTOFF(%ecx)
	.irp c, \rest
	fmul %st(1), %st
	faddl \c@GOTOFF(%ecx)
	.endr
.endm
.macro ADD_EXTENDED_TIMES_Z c
	fmul %st(1), %st
	fldt \c@GOTOFF(%ecx)
	faddp
.endm

.macro SINH_COSH_Q name, code, args, flags, frame, key, trailer_key, cosine
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	Q_CLASSIFY 20f, 22f
	cmpl $0x3FDF8000, %edx
	jb 10f
	fldt 8(%ebp)
	fabs                            // h
	cmpl $0x3FFEB400, %edx
	ja 3f
	fld %st(0)
	fmul %st(0), %st                // z h
	.if \cosine
	HORNER_DOUBLES .Lqcsh14, .Lqcsh12, .Lqcsh10, .Lqcsh8, .Lqcsh6
	ADD_EXTENDED_TIMES_Z .Lqcsh4
	ADD_EXTENDED_TIMES_Z .Lqcsh2
	fmulp                           // z (...), h
	fld1
	faddp
	fstp %st(1)
	.else
	HORNER_DOUBLES .Lqsnh15, .Lqsnh13, .Lqsnh11, .Lqsnh9, .Lqsnh7
	ADD_EXTENDED_TIMES_Z .Lqsnh5
	ADD_EXTENDED_TIMES_Z .Lqsnh3
	fmulp                           // z (...), h
	fmul %st(1), %st
	faddp                           // h + h z (...)
	.endif
	jmp 8f
3:	cmpl $0x400CBB80, %edx          // 12000
	jae 19f
	QEXP_CORE QDBL_CELL, QDBL_CELL_BYTE5
	fmul %st, %st(1)                // T U N
	fxch %st(2)
	fistl QN
	fxch %st(2)                     // T U N
	cmpl $0x4003C800, %edx          // 25
	jae 6f
	movl QN, %eax
	cmpl $36, %eax
	ja 6f
	.if !\cosine
	cmpl $0x3FFEE400, %edx          // 0.890625
	jae 4f
	cmpl $1, %eax
	jne 4f
	fld %st(1)
	fadd %st(1), %st                // E T U N
	fld %st(0)
	fld1
	fsubr %st(1), %st               // E - 1, E, E, T, U, N
	fxch %st(1)
	fadd %st(0), %st
	fadd %st(0), %st                // 4 E, E - 1, E, T, U, N
	fdivr %st(1), %st               // (E - 1)/(4 E)
	fstp %st(1)
	fstp %st(1)                     // q T U N
	fxch %st(1)
	fsubs .Lquarter@GOTOFF(%ecx)    // T - 1/4, q, U, N
	faddp %st, %st(2)               // q, (T - 1/4) + U, N
	faddp                           // ..., N
	fstp %st(1)
	jmp 8f
4:
	.endif
	leal .Lpow2_pairs-8@GOTOFF(%ecx,%eax,8), %eax
	fld %st(1)
	fadd %st(1), %st                // E T U N
	flds 4(%eax)
	fdiv %st(1), %st
	fstp %st(1)                     // K/E T U N
	.if !\cosine
	fchs
	.endif
	faddp %st, %st(2)               // T, U -/+ K/E, N
	faddp                           // T + (U -/+ K/E), N
	fmuls (%eax)                    // M (...)
	fstp %st(1)
	jmp 8f
6:	faddp                           // E N
	fxch %st(1)
	fld1
	fsubr %st(1), %st
	fstp %st(1)                     // N - 1, E
	fxch %st(1)
	fscale
	fstp %st(1)
	jmp 8f
19:	fstp %st(0)                     // h >= 12000: 2^16384 overflows
	flds .Lq16384@GOTOFF(%ecx)
	fld1
	fscale
	fstp %st(1)
8:
	.if !\cosine
	testb $0x80, 17(%ebp)
	jz 7f
	fchs
7:
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
10:                                     // h < 2^-32
	.if \cosine
	fld1
	.else
	Q_TINY_ODD
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
20:	cmpl $0x80000000, 12(%ebp)      // infinity or NaN
	jne 22f
	cmpl $0, 8(%ebp)
	jne 22f
	fldt 8(%ebp)
	.if \cosine
	fabs
	.endif
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
22:	SIGNAL TOKEN_ZAR2069
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ---------------------------------------------------------------------------------------------
// Extended tangent, on h = |x| with the sign of x at the end:
//   h < 2^-32: x (ZAR2058 for a denormal);
//   h <= 0.1875: the odd polynomial;
//   h < 1: row k = floor(128 h) - 24 of the table (c_k, tanh c_k, G = e^(2 c_k)), d = h - c_k,
//     e1 = 2^(d * 2/ln 2) - 1 = e^(2d) - 1: tanh c_k + 2 G e1 / ((G + 1)(G e1 + G + 1));
//   h < 23: 1 - 2/(E + 1) with E = e^(2h) from the exponential core;
//   beyond (an infinity too): 1.
// A NaN or an invalid encoding raises ZAR2069.

	.section .rodata
	.balign 16
.Ltwo_over_ln2:	.long 0x5C17F0BC, 0xB8AA3B29    // 2/ln 2
	.short 0x4000
	.balign 4
.Ltanh_table:
	TANH_TABLE
	.text

.macro TANH_Q name, code, args, flags, frame, key, trailer_key
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	Q_CLASSIFY 20f, 22f
	cmpl $0x3FDF8000, %edx
	jb 10f
	cmpl $0x4003B800, %edx          // 23
	jae 15f
	fldt 8(%ebp)
	fabs                            // h
	cmpl $0x3FFCC000, %edx
	ja 3f
	TANH_POLYNOMIAL
	faddp
	jmp 8f
3:	cmpl $0x3FFF8000, %edx
	jae 5f
	pushl %ecx
	movl %edx, %eax
	shrl $16, %eax
	movl $0x4007, %ecx
	subl %eax, %ecx
	movzwl %dx, %eax
	shrl %cl, %eax
	popl %ecx
	TANH_TABLE_STEP
	jmp 8f
5:	fadd %st(0), %st                // 2h
	QEXP_CORE QDBL_CELL, QDBL_CELL_BYTE5
	fmul %st, %st(1)
	faddp                           // T + U, N
	fscale
	fstp %st(1)                     // E
	fld1
	faddp
	fld1
	fadd %st(0), %st
	fdiv %st(1), %st                // 2/(E + 1), E + 1
	fld1
	fsub %st(1), %st
	fstp %st(2)
	fstp %st(0)
	jmp 8f
15:	fld1
8:	testb $0x80, 17(%ebp)
	jz 7f
	fchs
7:	fwait
	KERNEL_RETURN_ \flags, \frame
10:	Q_TINY_ODD
	fwait
	KERNEL_RETURN_ \flags, \frame
20:	cmpl $0x80000000, 12(%ebp)      // infinity or NaN
	jne 22f
	cmpl $0, 8(%ebp)
	je 15b
22:	SIGNAL TOKEN_ZAR2069
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

// ---------------------------------------------------------------------------------------------
// Complex extended sine and cosine, z = x + y·i with x at 8(%ebp) (sign and exponent at 16) and
// y at 24 (32), a = |x|. sinh a and cosh a come as pairs of a single head and an extended tail:
//   a < 2^-33: sinh a = a (its significand, the exponent a scale of the part it multiplies),
//     cosh a = 1;
//   a <= 0.703125: the odd and even series in z = a², the heads rounded to single;
//   otherwise the exponential core gives N and T + U = e^a / 2^N, E = T + U, and row N of the
//   power-of-two pairs M = 2^(N-1), K = 4^-N:
//     a <= 2.5·ln 2: M·((T -/+ K) +/- K·(E - 1)/E + U), the heads the brackets rounded to
//       single;
//     a < 25: the heads M·T rounded to single, the tails M·(U -/+ K/E) + (M·T - head);
//     beyond (and from N = 37 on): both (T, U) with the scale N - 1 for both parts; from 65536
//       on, where every nonzero part overflows, (1, 0) with the scale 65536.
// sin y and cos y come as pairs with the quadrant n (extended_sine_cosine.inc); |y| < 2^-33 gives
// sin = the significand of |y| (its exponent a scale of the imaginary part), cos = 1. An odd n
// exchanges the sine and cosine pairs. SNH: real sinh·cos, imaginary cosh·sin; CSH: real
// cosh·cos, imaginary sinh·sin, each product summed smallest terms first. Signs: SNH real
// negated when (n mod 4 is 1 or 2) differs from x < 0, imaginary when bit 1 of n differs from
// y < 0; CSH real negated when n mod 4 is 1 or 2, imaginary for an odd count of bit 1 of n,
// x < 0 and y < 0. Each part is scaled at the end (overflow and underflow there).
// An invalid part raises ZAR2073 (real), ZAR2074 (imaginary) or ZAR2075 (both); an infinite x
// ZAR2095 with (x, y) (SNH) or (+inf, y) (CSH) when y is zero, else ZAR2030; |y| >= 2^64 or an
// infinite y ZAR2015.
//
// With trig set the same kernel gives the complex sine and cosine of z = x + y·i as sinh and
// cosh of y + x·i (a = |y| at 24, the sine and cosine of x at 8): sin z is sinh(y + x·i) with
// its parts exchanged, cos z the conjugate of cosh(y + x·i). An infinite y raises ZAR2031 (after
// the invalid parts), |x| >= 2^64 or an infinite x ZAR2019.
//
// A zero a stands as sinh = (1, 0) with its product multiplied by +0 before the scale, so that
// the zero part takes the sign of the other factor (the four products of a zero pair can sum
// to +0 whatever their signs: sinh(0 + 2^63·i) came out as -0 + 0.99993i).

#include "extended_sine_cosine.inc"
#include "extended_sinh_cosh_pairs.inc"

#define HY_SHH -240(%ebp)
#define HY_SHT -256(%ebp)
#define HY_CHH -272(%ebp)
#define HY_CHT -288(%ebp)
#define HY_KRE -292(%ebp)
#define HY_KIM -296(%ebp)
#define HY_N -300(%ebp)
#define HY_S -304(%ebp)

// ST0 := the pair product (ph + pt)·(qh + qt) of four cells, smallest terms first.
.macro PAIR_PRODUCT ph, pt, qh, qt
	fldt \pt
	fldt \qt
	fmulp
	fldt \pt
	fldt \qh
	fmulp
	faddp
	fldt \ph
	fldt \qt
	fmulp
	faddp
	fldt \ph
	fldt \qh
	fmulp
	faddp
.endm

// ST0 := ST0 scaled by 2^n for the integer n in cell.
.macro HY_SCALE cell
	fildl \cell
	fxch
	fscale
	fstp %st(1)
.endm

// ST0 := ST0 rounded to single (through HY_S), the value below it kept.
.macro HY_SINGLE
	fstps HY_S
	flds HY_S
.endm

// The real part (ph, pt)·(cos or sin) and the imaginary part (qh, qt)·(sin or cos) by the
// quadrant, scaled, imaginary below real; then to signs.
// With zero_p or zero_q the offset of a part, the real or imaginary product is multiplied by +0
// when that part is zero: the pair (1, 0) stands for its sinh, so that the zero takes the sign
// of the other factor.
.macro HY_PARTS ph, pt, qh, qt, zero_p=0, zero_q=0
	testl $1, RX_Q
	jnz .Lodd\@
	PAIR_PRODUCT \qh, \qt, RX_SH, RX_ST
	HY_ZERO_IF \zero_q
	HY_SCALE HY_KIM
	PAIR_PRODUCT \ph, \pt, RX_CH, RX_CT
	jmp .Ljoin\@
.Lodd\@:
	PAIR_PRODUCT \qh, \qt, RX_CH, RX_CT
	HY_ZERO_IF \zero_q
	HY_SCALE HY_KIM
	PAIR_PRODUCT \ph, \pt, RX_SH, RX_ST
.Ljoin\@:
	HY_ZERO_IF \zero_p
	HY_SCALE HY_KRE
.endm

// ST0 := ST0·(+0) when the extended part at at(%ebp) is zero (at 0: nothing).
.macro HY_ZERO_IF at
	.if \at
	movl \at(%ebp), %eax
	orl \at+4(%ebp), %eax
	jnz .Lnonzero\@
	fldz
	fmulp
.Lnonzero\@:
	.endif
.endm

.macro SINH_COSH_R name, code, args, flags, frame, key, trailer_key, cosine, trig=0
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	R_CLASS 24
	movl %eax, RX_CLASS
	R_CLASS 8
	cmpl $2, RX_CLASS
	jne 1f
	cmpl $2, %eax
	je 91f
	jmp 92f
1:	cmpl $2, %eax
	je 93f
	.if \trig
	cmpl $1, RX_CLASS
	je 97f                          // y infinite
	.else
	cmpl $1, %eax
	je 80f                          // x infinite
	.endif
	GOT_BASE
	movl $0, HY_KRE
	movl $0, HY_KIM
	movl 14+16*\trig(%ebp), %edx
	andl $0x7FFFFFFF, %edx          // the magnitude key of a
	cmpl $0x3FDE8000, %edx
	jae 2f
	// a < 2^-33: sinh a = a as its significand and exponent, cosh a = 1.
	fld1
	fstpt HY_CHH
	fldz
	fstpt HY_CHT
	movl 8+16*\trig(%ebp), %eax
	orl 12+16*\trig(%ebp), %eax
	jnz 11f
	fld1                            // a zero: (1, 0), the product multiplied by +0
	fstpt HY_SHH
	fldz
	fstpt HY_SHT
	jmp 5f
11:	fldt 8+16*\trig(%ebp)
	fabs
	fxtract
	fxch
	.if \cosine
	fistpl HY_KIM
	.else
	fistpl HY_KRE
	.endif
	fld %st(0)
	HY_SINGLE
	fld %st(0)
	fstpt HY_SHH
	fsubrp                          // m - head
	fstpt HY_SHT
	jmp 5f
2:	fldt 8+16*\trig(%ebp)
	fabs                            // a
	cmpl $0x3FFEB400, %edx
	ja 3f
	// a <= 0.703125: the series in z = a².
	R_SINH_COSH_SERIES HY_SHH, HY_SHT, HY_CHH, HY_CHT, HY_S, .Lhalf
	jmp 5f
3:	cmpl $0x400F8000, %edx
	jae 4f
	R_SINH_COSH_EXP HY_SHH, HY_SHT, HY_CHH, HY_CHT, HY_S, HY_N, 30f
	jmp 5f
	// a >= 25: both (T rounded to single, (T - head) + U), both parts scaled by 2^(N - 1).
30:	fld %st(0)
	HY_SINGLE
	fld %st(0)
	fstpt HY_SHH
	fld %st(0)
	fstpt HY_CHH
	fsubrp                          // T - head, U
	faddp
	fld %st(0)
	fstpt HY_SHT
	fstpt HY_CHT
	movl HY_N, %eax
	decl %eax
	jmp 31f
4:	fstp %st(0)                     // a >= 65536: (1, 0) scaled by 2^65536
	fld1
	fld %st(0)
	fstpt HY_SHH
	fstpt HY_CHH
	fldz
	fld %st(0)
	fstpt HY_SHT
	fstpt HY_CHT
	movl $65536, %eax
31:	movl %eax, HY_KRE
	movl %eax, HY_KIM
	// The sine and cosine of y.
5:	EXTENDED_SINCOS_PAIRS 40f, 95f, 50f, 24-16*\trig
	jmp 50f
	// |y| < 2^-33: sin = the significand of |y| (its exponent scales the imaginary part), cos 1.
40:	movl $0, RX_Q
	fld1
	fstpt RX_CH
	fldz
	fstpt RX_CT
	movl 24-16*\trig(%ebp), %eax
	orl 28-16*\trig(%ebp), %eax
	jnz 41f
	fldz
	fstpt RX_SH
	fldz
	fstpt RX_ST
	jmp 50f
41:	fldt 24-16*\trig(%ebp)
	fabs
	fxtract
	fxch
	fistpl HY_N
	movl HY_N, %eax
	addl %eax, HY_KIM
	fld %st(0)
	HY_SINGLE
	fld %st(0)
	fstpt RX_SH
	fsubrp
	fstpt RX_ST
	// The parts and their signs.
50:
	.if \cosine
	HY_PARTS HY_CHH, HY_CHT, HY_SHH, HY_SHT, 0, 8+16*\trig
	.else
	HY_PARTS HY_SHH, HY_SHT, HY_CHH, HY_CHT, 8+16*\trig
	.endif
	movl RX_Q, %eax                 // real: bit 0 of n xor bit 1 (n mod 4 is 1 or 2)
	movl %eax, %edx
	shrl $1, %edx
	xorl %eax, %edx
	.if !\cosine
	movzwl 16+16*\trig(%ebp), %ecx  // sinh: the sign of a too
	shrl $15, %ecx
	xorl %ecx, %edx
	.endif
	testl $1, %edx
	jz 51f
	fchs
51:	shrl $1, %eax                   // imaginary: bit 1 of n xor y < 0 (cosh: xor x < 0)
	movzwl 32-16*\trig(%ebp), %edx
	shrl $15, %edx
	xorl %edx, %eax
	.if \cosine
	movzwl 16+16*\trig(%ebp), %edx
	shrl $15, %edx
	xorl %edx, %eax
	.endif
	testl $1, %eax
	.if \trig && \cosine
	jnz 52f                         // cos z is the conjugate of cosh(y + x·i)
	.else
	jz 52f
	.endif
	fxch
	fchs
	fxch
52:
	.if \trig && !\cosine
	fxch                            // sin z: the parts of sinh(y + x·i) exchanged
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
	// x infinite: ZAR2095 with (x, y) (sinh) or (+inf, y) (cosh) for a zero y, else ZAR2030.
	.if \trig
95:	SIGNAL TOKEN_ZAR2019
97:	SIGNAL TOKEN_ZAR2031
	.else
80:	movl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 96f
	fldt 24(%ebp)
	fldt 8(%ebp)
	.if \cosine
	fabs
	.endif
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
	.endif
91:	SIGNAL TOKEN_ZAR2075
92:	SIGNAL TOKEN_ZAR2074
93:	SIGNAL TOKEN_ZAR2073
	.if !\trig
95:	SIGNAL TOKEN_ZAR2015
96:	SIGNAL TOKEN_ZAR2030
	.endif
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	SINH_COSH _ZARTSSNH, KERNEL_CONSTANTS(_ZARTSSNH), s, s, 0, 0x7F800000, 0x41400000, 0
	SINH_COSH _ZARTDSNH, KERNEL_CONSTANTS(_ZARTDSNH), d, l, 4, 0x7FF00000, 0x40360000, 0
	SINH_COSH _ZARTSCSH, KERNEL_CONSTANTS(_ZARTSCSH), s, s, 0, 0x7F800000, 0x41400000, 1
	SINH_COSH _ZARTDCSH, KERNEL_CONSTANTS(_ZARTDCSH), d, l, 4, 0x7FF00000, 0x40360000, 1
	SINH_COSH_Q _ZARTQSNH, KERNEL_CONSTANTS(_ZARTQSNH), 0
	SINH_COSH_Q _ZARTQCSH, KERNEL_CONSTANTS(_ZARTQCSH), 1
	TANH_Q _ZARTQTNH, KERNEL_CONSTANTS(_ZARTQTNH)
	COMPLEX_EXP _ZARTTSNH, KERNEL_CONSTANTS(_ZARTTSNH), 4, s, PROBE_SINGLE, IF_SPECIAL_S, .Lcexp_factor_t, \
		CEXP_PIECES_T, CEXP_LOG2E_T, 0x7F800000, snh
	COMPLEX_EXP _ZARTTCSH, KERNEL_CONSTANTS(_ZARTTCSH), 4, s, PROBE_SINGLE, IF_SPECIAL_S, .Lcexp_factor_t, \
		CEXP_PIECES_T, CEXP_LOG2E_T, 0x7F800000, csh
	COMPLEX_EXP _ZARTESNH, KERNEL_CONSTANTS(_ZARTESNH), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, .Lcexp_factor_e, \
		CEXP_PIECES_E, CEXP_LOG2E_E, 0x7FF00000, snh, 1
	COMPLEX_EXP _ZARTECSH, KERNEL_CONSTANTS(_ZARTECSH), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, .Lcexp_factor_e, \
		CEXP_PIECES_E, CEXP_LOG2E_E, 0x7FF00000, csh
	TANH _ZARTSTNH, KERNEL_CONSTANTS(_ZARTSTNH), s, s, 0, 0x3F317218, 0x41180000
	TANH _ZARTDTNH, KERNEL_CONSTANTS(_ZARTDTNH), d, l, 4, 0x3FF00000, 0x40340000, 0x3FC80000
	SINH_COSH_R _ZARTRSNH, KERNEL_CONSTANTS(_ZARTRSNH), 0
	SINH_COSH_R _ZARTRCSH, KERNEL_CONSTANTS(_ZARTRCSH), 1
	SINH_COSH_R _ZARTRSIN, KERNEL_CONSTANTS(_ZARTRSIN), 0, 1
	SINH_COSH_R _ZARTRCOS, KERNEL_CONSTANTS(_ZARTRCOS), 1, 1

	.section .note.GNU-stack, "", @progbits
