// Exponential kernels: EXP of the real types S, D and Q and of the complex types T and E. Called
// by the register-form entries _ZARTtEXP and the callable services ZARStEXP (generated), in the
// kernel calling form: the operand by value at 8(%ebp), the result in ST0 (complex: the real
// part on top, the imaginary part below).
//
// Locals: -12 token copy, -20 a double cell (constant or index image), -24 range-probe cell.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"

#define TOKEN_ZAR2010 155
#define TOKEN_ZAR2015 160
#define TOKEN_ZAR2069 265

#define DBL_CELL -20(%ebp)
#define DBL_CELL_BYTE5 -15(%ebp)
#define PROBE_CELL -24(%ebp)

// ---------------------------------------------------------------------------------------------
// Single and double: t = x·log2 e, 2^t, and one store of the result in the operand's format, so
// that overflow and underflow of that format trap inside the kernel. -inf gives +0 and +inf
// +inf with ZAR2095; a NaN goes through the ordered compare (invalid operation, also for a
// quiet NaN), and returns itself where invalid operation is masked.

	.section .rodata
	.p2align 3
.Lsexp_log2e:
	.long 0x652B82FE, 0x3FF71547    // log2 e as a double
	.text

// t := x·log2 e: the double log2 e for S, the x87 constant for D.
.macro SEXP_TIMES_LOG2E
	GOT_BASE
	flds 8(%ebp)
	fmull .Lsexp_log2e@GOTOFF(%ecx)
.endm
.macro DEXP_TIMES_LOG2E
	fldl2e
	fmull 8(%ebp)
.endm

// hw: the offset of the operand's word with the sign and exponent; inf_word: its image for
// infinity (without the sign).
.macro REAL_EXP name, code, args, flags, frame, key, trailer_key, sfx, hw, inf_word, times_log2e, probe
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	movl 8+\hw(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $\inf_word, %edx
	jae 1f                          // infinity or NaN
	\times_log2e
	POWER_OF_TWO
	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	ja 3f
	.if \hw
	cmpl $0, 8(%ebp)
	jne 3f
	.endif
	testl $0x80000000, 8+\hw(%ebp)
	jnz 2f
	fld\sfx 8(%ebp)                 // +inf, and ZAR2095 with it
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
2:	fldz                            // -inf
	fwait
	KERNEL_RETURN_ \flags, \frame
3:	fld\sfx 8(%ebp)                 // NaN: itself, after the probe
	fld\sfx 8(%ebp)
	fldz
	fcompp
	fwait
	KERNEL_RETURN_ \flags, \frame
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	REAL_EXP _ZARTSEXP, KERNEL_CONSTANTS(_ZARTSEXP), s, 0, 0x7F800000, SEXP_TIMES_LOG2E, PROBE_SINGLE
	REAL_EXP _ZARTDEXP, KERNEL_CONSTANTS(_ZARTDEXP), l, 4, 0x7FF00000, DEXP_TIMES_LOG2E, PROBE_DOUBLE

// ---------------------------------------------------------------------------------------------
// Extended: x = N·ln 2 + c_j + r with N = x·log2 e rounded (adding and subtracting 1.5·2^63),
// r1 = x - N·(ln 2 head) exact, j from the bits of r1 + 16.375 as a double (the eight bits of
// r1 + 0.375 after the radix point), r = (r1 - c_j) - N·(ln 2 tail); the result is
// (e^c_j + e^c_j·p(r))·2^N, p(r) ≈ e^r - 1 of degree 5. Overflow and underflow of the extended
// range trap in the final scaling. The index is kept within the table whatever the rounding
// the caller set, and an x of 12000 or more, whose result overflows, takes 2^16384 so that
// the overflow is the scaling's rather than a reduction's far outside the table.

	.section .rodata
	.p2align 3
.Lqexp_ln2_tail:
	.long 0x0CA86C39, 0xBE205C61
.Lqexp_b2:
	.long 0xFFFFFF7B, 0x3FDFFFFF
.Lqexp_b3:
	.long 0x555554F3, 0x3FC55555
.Lqexp_b4:
	.long 0x92C9E52B, 0x3FA55555
.Lqexp_log2e:
	.long 0x3FB8AA3B                // 1.44269502162933349609375
.Lqexp_ln2_head:
	.long 0x3F317218                // 0.693147182464599609375
.Lqexp_round:
	.long 0x5F400000                // 1.5·2^63
.Lqexp_offset:
	.long 0x41830000                // 16.375
.Lqexp_lower:
	.long 0xC63B8000                // -12000
.Lqexp_upper:
	.long 0x463B8000                // 12000
.Lqexp_overflow_scale:
	.long 0x46800000                // 16384
.Lqexp_b5:
	.long 0x3C08888A
	.p2align 2
.Lqexp_table:
	EXP_TABLE

	.text

KERNEL_BEGIN(_ZARTQEXP)
	GOT_BASE
	movzwl 16(%ebp), %edx           // sign and exponent
	andl $0x7FFF, %edx
	cmpl $0x7FFF, %edx
	je 20f                          // infinity or NaN
	testl %edx, %edx
	jz 1f                           // zero or denormal
	testl $0x80000000, 12(%ebp)
	jz 22f                          // integer bit clear: not a valid encoding
1:	movl 14(%ebp), %edx             // sign and exponent with the top 16 significand bits
	andl $0x7FFFFFFF, %edx
	cmpl $0x3F9B8000, %edx
	jbe 24f                         // |x| <= 2^-100: exactly 1
	fldt 8(%ebp)
	flds .Lqexp_lower@GOTOFF(%ecx)
	fcomip %st(1), %st
	jae 21f                         // x <= -12000
	flds .Lqexp_upper@GOTOFF(%ecx)
	fcomip %st(1), %st
	jbe 25f                         // x >= 12000
	flds .Lqexp_log2e@GOTOFF(%ecx)
	fmul %st(1), %st
	fadds .Lqexp_round@GOTOFF(%ecx)
	fsubs .Lqexp_round@GOTOFF(%ecx) // N, x
	fld %st(0)
	fmuls .Lqexp_ln2_head@GOTOFF(%ecx)
	fsubr %st(2), %st               // r1 = x - N·ln2h, N, x
	fstp %st(2)
	fxch                            // r1, N
	fld %st(0)
	fadds .Lqexp_offset@GOTOFF(%ecx)
	fstpl DBL_CELL
	movzbl DBL_CELL_BYTE5, %eax         // bits 40-47 of the double
	cmpl $191, %eax
	jbe 2f
	movl $191, %eax
2:	imull $14, %eax
	leal .Lqexp_table@GOTOFF(%ecx,%eax), %eax
	fsubs (%eax)                    // r1 - c_j, N
	fld %st(1)
	fmull .Lqexp_ln2_tail@GOTOFF(%ecx)
	fsubrp                          // r = (r1 - c_j) - N·ln2t, N
	flds .Lqexp_b5@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqexp_b4@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqexp_b3@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqexp_b2@GOTOFF(%ecx)
	fmul %st(1), %st
	fld1
	faddp
	fmulp                           // p(r), N
	fldt 4(%eax)                    // e^c_j, p, N
	fmul %st, %st(1)
	faddp                           // e^c_j + e^c_j·p, N
	fscale
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTQEXP)
20:	cmpl $0x80000000, 12(%ebp)
	jne 22f
	cmpl $0, 8(%ebp)
	jne 22f
	testl $0x8000, 16(%ebp)
	jnz 23f
	fldt 8(%ebp)                    // +inf, and ZAR2095 with it
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
21:	SIGNAL TOKEN_ZAR2010
22:	SIGNAL TOKEN_ZAR2069
23:	fldz                            // -inf
	fwait
	KERNEL_RETURN(_ZARTQEXP)
24:	fld1
	fwait
	KERNEL_RETURN(_ZARTQEXP)
25:	fstp %st(0)                     // x >= 12000: 2^16384 overflows
	flds .Lqexp_overflow_scale@GOTOFF(%ecx)
	fld1
	fscale
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTQEXP)
KERNEL_END(_ZARTQEXP)

// ---------------------------------------------------------------------------------------------
// Complex single and double: e^(a + b·i) = e^a·(cos b + i·sin b), a at 8(%ebp) and b one part
// width above. The x87 sine and cosine of b are kept when they are accurate enough: m·factor
// >= |b|, m the smaller-looking of |cos b| (below 0.8) and |sin b|, factor 2^44 (T) or 2^15 (E).
// Otherwise b is reduced by π/2: below 2^31 by the pieces of π/2 (two for T, four for E);
// beyond, by the x87 partial remainder by π/2 in extended, corrected by n times the error of
// that π/2 (the product formed exactly), with n the quotient whose low three bits the
// remainder instruction reports (the quotient computed apart is moved to agree with them).
// Each part is stored once in the operand's format, so that its overflow and underflow trap
// inside the kernel.
//
// Locals: -12 token copy, -20 double cell, -24 range-probe cell, -28 quadrant, -40 64-bit
// integer, -56 n, -72 h, -88 e, -104 the remainder (extended).

#define CX_QUADRANT -28(%ebp)
#define CX_I64 -40(%ebp)
#define CX_I64_HIGH -36(%ebp)
#define CX_N -56(%ebp)
#define CX_H -72(%ebp)
#define CX_E -88(%ebp)
#define CX_R -104(%ebp)

	.section .rodata
	.p2align 4
.Lcexp_pio2:                            // π/2 in extended
	.long 0x2168C235, 0xC90FDAA2
	.short 0x3FFF
	.p2align 4
.Lcexp_t_p2:
	.long 0x13198A2E, 0x85A308D3
	.short 0x3FDD
	.p2align 4
.Lcexp_e_p4:
	.long 0x024E088A, 0xDC1CD129
	.short 0x3F97
	.p2align 4
.Lcexp_d:                               // (π/2 in extended) - π/2
	.long 0xFC8F8CBB, 0xECE675D1
	.short 0x3FBD
	.p2align 4
.Lcexp_d3:
	.long 0xACC19C60, 0xB7ED8FBB
	.short 0x3F7C
	.p2align 3
.Lcexp_p1:
	.long 0x54400000, 0x3FF921FB
.Lcexp_e_p2:
	.long 0x1A600000, 0x3DD0B461
.Lcexp_e_p3:
	.long 0x2E000000, 0x3BA3198A
.Lcexp_d1:
	.long 0xBA200000, 0x3BDD9CCE
.Lcexp_d2:
	.long 0x97600000, 0x39DF91F1
.Lcexp_split:                           // 2^32 + 1
	.long 0x00100000, 0x41F00000
.Lcexp_log2e:
	.long 0x652B82FE, 0x3FF71547
.Lcexp_select:
	.long 0x3F4CCCCD                // 0.8
.Lcexp_factor_t:
	.long 0x55800000                // 2^44
.Lcexp_factor_e:
	.long 0x47000000                // 2^15
.Lcexp_bound:
	.long 0x4F000000                // 2^31
	.text

// r := b - n·P1 - n·P2 (T) on the x87 stack, n at CX_N, b below it.
.macro CEXP_PIECES_T
	fldt CX_N
	fmull .Lcexp_p1@GOTOFF(%ecx)
	fsubrp
	fldt CX_N
	fldt .Lcexp_t_p2@GOTOFF(%ecx)
	fmulp
	fsubrp
.endm
.macro CEXP_PIECES_E
	fldt CX_N
	fmull .Lcexp_p1@GOTOFF(%ecx)
	fsubrp
	fldt CX_N
	fmull .Lcexp_e_p2@GOTOFF(%ecx)
	fsubrp
	fldt CX_N
	fmull .Lcexp_e_p3@GOTOFF(%ecx)
	fsubrp
	fldt CX_N
	fldt .Lcexp_e_p4@GOTOFF(%ecx)
	fmulp
	fsubrp
.endm
.macro CEXP_LOG2E_T
	fmull .Lcexp_log2e@GOTOFF(%ecx)
.endm
.macro CEXP_LOG2E_E
	fldl2e
	fmulp
.endm

.macro COMPLEX_EXP name, code, args, flags, frame, key, trailer_key, w, sfx, probe, special, factor, pieces, log2e, inf_word
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	GOT_BASE
	movl $0, CX_QUADRANT
	fld\sfx 8+\w(%ebp)
	fld %st(0)
	fsincos                         // cos b, sin b, b (b out of range: b, b)
	fnstsw %ax
	\special 8+\w, 60f              // b infinite or NaN: the probe
61:	\special 8, 70f                 // a infinite or NaN
	testl $0x0400, %eax
	jnz 75f                         // |b| >= 2^63: ZAR2015
	// Acceptance of the hardware sine and cosine.
	fld %st(0)
	fabs
	flds .Lcexp_select@GOTOFF(%ecx)
	fcomip %st(1), %st
	ja 1f
	fstp %st(0)
	fld %st(1)
	fabs
1:	fmuls \factor@GOTOFF(%ecx)
	fld %st(3)
	fabs
	fcomip %st(1), %st
	fstp %st(0)
	ja 10f                          // not accurate enough: reduce
	fxch %st(2)
	fstp %st(0)
	fxch                            // cos b, sin b
	jmp 30f
	// Reduction of b by π/2.
10:	fstp %st(0)
	fstp %st(0)                     // b
	fld %st(0)
	fabs
	flds .Lcexp_bound@GOTOFF(%ecx)
	fcomip %st(1), %st
	fstp %st(0)
	jbe 20f
	fld %st(0)
	fldt .Lcexp_pio2@GOTOFF(%ecx)
	fdivrp
	frndint                         // n, b
	fld %st(0)
	fstpt CX_N
	fistpl CX_QUADRANT
	\pieces                         // r
	jmp 25f
	// |b| >= 2^31: the partial remainder and its correction.
20:	fldt .Lcexp_pio2@GOTOFF(%ecx)
	fxch                            // b, π/2
21:	fprem1
	fnstsw %ax
	testl $0x0400, %eax
	jnz 21b
	fstpt CX_R
	fstp %st(0)
	movl %eax, %edx                 // the low quotient bits: C0 Q2, C3 Q1, C1 Q0
	shrl $8, %edx
	andl $1, %edx
	shll $2, %edx
	testl $0x4000, %eax
	jz 22f
	orl $2, %edx
22:	testl $0x0200, %eax
	jz 23f
	orl $1, %edx
23:	fld\sfx 8+\w(%ebp)              // k = |b|/(π/2) rounded, moved to agree with the bits
	fabs
	fldt .Lcexp_pio2@GOTOFF(%ecx)
	fdivrp
	frndint
	fistpll CX_I64
	movl CX_I64, %eax
	subl %eax, %edx
	andl $7, %edx
	cmpl $4, %edx
	jbe 24f
	subl $8, %edx
24:	movl %edx, %eax
	sarl $31, %eax
	addl %edx, CX_I64
	adcl %eax, CX_I64_HIGH
	fildll CX_I64                   // |n|
	movl CX_I64, %eax
	testl $0x80000000, 8+\w+\w-4(%ebp)
	jz 26f
	fchs
	negl %eax
26:	movl %eax, CX_QUADRANT
	fld %st(0)
	fstpt CX_N
	fldt .Lcexp_d@GOTOFF(%ecx)
	fmul %st(1), %st                // h = n·D, n
	fld %st(0)
	fstpt CX_H
	fstp %st(0)                     // n
	fld %st(0)
	fmull .Lcexp_split@GOTOFF(%ecx)
	fld %st(0)
	fsub %st(2), %st
	fsubrp                          // nh, n
	fld %st(1)
	fsub %st(1), %st                // nl, nh, n
	fstp %st(2)                     // nh, nl
	fld %st(0)
	fmull .Lcexp_d1@GOTOFF(%ecx)
	fldt CX_H
	fsubrp                          // nh·D1 - h
	fld %st(1)
	fmull .Lcexp_d2@GOTOFF(%ecx)
	faddp
	fld %st(2)
	fmull .Lcexp_d1@GOTOFF(%ecx)
	faddp
	fld %st(2)
	fmull .Lcexp_d2@GOTOFF(%ecx)
	faddp                           // e, nh, nl
	fstp %st(2)
	fstp %st(0)                     // e
	fldt CX_R
	fldt CX_H
	faddp
	faddp
	fldt CX_N
	fldt .Lcexp_d3@GOTOFF(%ecx)
	fmulp
	faddp                           // r
25:	fsincos                         // cos r, sin r
	testl $1, CX_QUADRANT
	jz 30f
	fxch
	// e^a, the parts and their signs by the quadrant.
30:	fld\sfx 8(%ebp)
	\log2e
	POWER_OF_TWO                    // E, cos, sin
	fmul %st, %st(1)
	fmulp %st, %st(2)               // E·cos, E·sin
	movl CX_QUADRANT, %eax
	andl $3, %eax
	leal -1(%eax), %edx
	cmpl $1, %edx
	ja 31f
	fchs                            // quadrant 1 or 2: the real part
31:	cmpl $2, %eax
	jb 32f
	fxch
	fchs                            // quadrant 2 or 3: the imaginary part
	fxch
32:	\probe PROBE_CELL
	fxch
	\probe PROBE_CELL
	fxch
	fwait
	KERNEL_RETURN_ \flags, \frame
	// b infinite or NaN: the ordered compare raises invalid operation for a quiet NaN too.
60:	fld\sfx 8+\w(%ebp)
	fldz
	fcompp
	fwait
	jmp 61b
	// a infinite or NaN (b finite, or under a masked invalid operation).
70:	movl 8+\w-4(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $\inf_word, %edx
	jne 71f
	.ifc \sfx, l
	cmpl $0, 8(%ebp)
	jne 71f
	.endif
	.ifc \sfx, l
	movl 8+\w+4(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	orl 8+\w(%ebp), %edx
	.else
	movl 8+\w(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	.endif
	testl %edx, %edx
	jnz 72f                         // b not zero: ZAR2030
	call zar2math_clear_FPU_stack
	fld\sfx 8+\w(%ebp)              // (±0 or inf, b)
	testl $0x80000000, 8+\w-4(%ebp)
	jz 73f
	fldz                            // -inf: (+0, b)
	fwait
	KERNEL_RETURN_ \flags, \frame
73:	fld\sfx 8(%ebp)                 // +inf: (+inf, b) with ZAR2095
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
71:	fld\sfx 8(%ebp)                 // a NaN: the probe; masked, the NaN in both parts
	fldz
	fcompp
	fwait
	call zar2math_clear_FPU_stack
	fld\sfx 8(%ebp)
	fld %st(0)
	fwait
	KERNEL_RETURN_ \flags, \frame
72:	SIGNAL TOKEN_ZAR2030
75:	SIGNAL TOKEN_ZAR2015
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	COMPLEX_EXP _ZARTTEXP, KERNEL_CONSTANTS(_ZARTTEXP), 4, s, PROBE_SINGLE, IF_SPECIAL_S, .Lcexp_factor_t, \
		CEXP_PIECES_T, CEXP_LOG2E_T, 0x7F800000
	COMPLEX_EXP _ZARTEEXP, KERNEL_CONSTANTS(_ZARTEEXP), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, .Lcexp_factor_e, \
		CEXP_PIECES_E, CEXP_LOG2E_E, 0x7FF00000

	.section .note.GNU-stack, "", @progbits
