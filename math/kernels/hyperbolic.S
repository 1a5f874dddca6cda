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
#define TOKEN_ZAR2058 254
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
// The power-of-two pairs: row n (1 to 36) holds M_n = 2^(n-1) and K_n = 4^-n as singles.
	.balign 4
.Lpow2_pairs:
	.set .Lpair_n, 1
	.rept 36
	.long (127 + .Lpair_n - 1) << 23
	.long (127 - 2 * .Lpair_n) << 23
	.set .Lpair_n, .Lpair_n + 1
	.endr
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

	.section .note.GNU-stack, "", @progbits
