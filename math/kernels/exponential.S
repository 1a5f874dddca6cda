// Exponential kernels: EXP of the real types S, D and Q and of the complex types T and E. Called
// by the register-form entries _ZARTtEXP and the callable services ZARStEXP (generated), in the
// kernel calling form: the operand by value at 8(%ebp), the result in ST0 (complex: the real
// part on top, the imaginary part below).
//
// Locals: -12 token copy, -20 a double cell (constant or index image), -24 range-probe cell.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"

#define TOKEN_ZAR2010 155
#define TOKEN_ZAR2015 160
#define TOKEN_ZAR2034 199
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
	QEXP_CORE DBL_CELL, DBL_CELL_BYTE5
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

#include "complex_exponential.inc"

	COMPLEX_EXP _ZARTTEXP, KERNEL_CONSTANTS(_ZARTTEXP), 4, s, PROBE_SINGLE, IF_SPECIAL_S, .Lcexp_factor_t, \
		CEXP_PIECES_T, CEXP_LOG2E_T, 0x7F800000
	COMPLEX_EXP _ZARTEEXP, KERNEL_CONSTANTS(_ZARTEEXP), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, .Lcexp_factor_e, \
		CEXP_PIECES_E, CEXP_LOG2E_E, 0x7FF00000

// ---------------------------------------------------------------------------------------------
// Complex extended: e^(a + b·i) with a at 8(%ebp) (sign and exponent at 16) and b at 24 (32).
// e^a is kept unscaled as a single head Eh, a tail El and the exponent N; |b| is reduced by π/2
// to a head rh and a tail rl with the quadrant n; the sine and cosine of r come as single heads
// and tails, by a series for |rh| <= 0.25 and around the points of the split sine-cosine table
// otherwise; each part is (Eh·head + ((tail·El + El·head) + tail·Eh))·2^N, exchanged and
// negated by the quadrant and the sign of b. Beyond 2^31 the reduction takes the exact
// partial remainder by π/2 in extended and adds n times the error of that π/2 as an exact
// product (n split in halves, the error as two doubles) plus its next term, the sum kept as a
// head and a tail; n is the quotient computed apart, moved to agree with the three quotient
// bits the remainder instruction reports.

#define RX_RS -16(%ebp)                 // single cell
#define RX_RD -24(%ebp)                 // double cell
#define RX_RD_HIGH -20(%ebp)
#define RX_RD_BYTE5 -19(%ebp)
#define RX_Q -28(%ebp)                  // quadrant n (its low bits)
#define RX_CLASS -32(%ebp)
#define RX_EH -48(%ebp)
#define RX_EL -64(%ebp)
#define RX_EN -80(%ebp)
#define RX_RH -96(%ebp)
#define RX_RH_TOP -90(%ebp)                 // its sign and exponent with the top 16 significand bits
#define RX_RH_SE -88(%ebp)
#define RX_RL -112(%ebp)
#define RX_CH -128(%ebp)
#define RX_CT -144(%ebp)
#define RX_SH -160(%ebp)
#define RX_ST -176(%ebp)
#define RX_X1 -192(%ebp)
#define RX_X2 -208(%ebp)
#define RX_N -224(%ebp)

	.section .rodata
	.p2align 4
.Lrexp_ext:                             // extended constants, 16 bytes apart
.Lrexp_pio2 = .Lrexp_ext + 0            // π/2
	.long 0x2168C235, 0xC90FDAA2
	.short 0x3FFF, 0, 0, 0
.Lrexp_2_pi = .Lrexp_ext + 16           // 2/π
	.long 0x4E441529, 0xA2F9836E
	.short 0x3FFE, 0, 0, 0
.Lrexp_p2x = .Lrexp_ext + 32            // π/2 - P1
	.long 0x13198A2E, 0x85A308D3
	.short 0x3FDD, 0, 0, 0
.Lrexp_p3x = .Lrexp_ext + 48            // π/2 - P1 - P2
	.long 0x1B839A25, 0x98CC5170
	.short 0x3FBA, 0, 0, 0
.Lrexp_p4 = .Lrexp_ext + 64
	.long 0x024E088A, 0xDC1CD129
	.short 0x3F97, 0, 0, 0
.Lrexp_d = .Lrexp_ext + 80              // (π/2 in extended) - π/2
	.long 0xFC8F8CBB, 0xECE675D1
	.short 0x3FBD, 0, 0, 0
.Lrexp_d3 = .Lrexp_ext + 96
	.long 0xACC19C60, 0xB7ED8FBB
	.short 0x3F7C, 0, 0, 0
.Lrexp_sixth = .Lrexp_ext + 112         // -1/6
	.long 0xAAAAAAAB, 0xAAAAAAAA
	.short 0xBFFC, 0, 0, 0
	.p2align 3
.Lrexp_2_pi_d:
	.long 0x6DC9C883, 0x3FE45F30
.Lrexp_p1:
	.long 0x54400000, 0x3FF921FB
.Lrexp_p2:
	.long 0x1A600000, 0x3DD0B461
.Lrexp_p3:
	.long 0x2E000000, 0x3BA3198A
.Lrexp_d1:
	.long 0xBA200000, 0x3BDD9CCE
.Lrexp_d2:
	.long 0x97600000, 0x39DF91F1
.Lrexp_split:
	.long 0x00100000, 0x41F00000    // 2^32 + 1
.Lrexp_s1:
	.long 0x11111111, 0x3F811111
.Lrexp_s2:
	.long 0x1A019F6A, 0xBF2A01A0
.Lrexp_s3:
	.long 0xA54B03BF, 0x3EC71DE3
.Lrexp_s4:
	.long 0xB2731426, 0xBE5AE644
.Lrexp_c1:
	.long 0x55555555, 0x3FA55555
.Lrexp_c2:
	.long 0x16C16879, 0xBF56C16C
.Lrexp_c3:
	.long 0x19D846E1, 0x3EFA01A0
.Lrexp_c4:
	.long 0xC4DE77D9, 0xBE927E4E
.Lrexp_ts3:
	.long 0x555551AD, 0xBFC55555    // -0.16666666666664068
.Lrexp_tc4:
	.long 0x55555145, 0x3FA55555    // 0.04166666666665945
.Lrexp_s5:
	.long 0x2F3069D9
.Lrexp_c5:
	.long 0x310F4AA9
.Lrexp_ts5:
	.long 0x3C088884                // 0.0083333291
.Lrexp_tc6:
	.long 0xBAB60B5A                // -0.0013888881
.Lrexp_2p63:
	.long 0x5F000000
.Lrexp_2p32:
	.long 0x4F800000
.Lrexp_eighth:
	.long 0x3E000000
.Lrexp_half:
	.long 0x3F000000
.Lrexp_big_n:
	.long 0x47000000                // 32768
	.p2align 3
.Lrexp_sincos:
	SINCOS_TABLE
	.text

// EAX := class of the extended part at off(%ebp): 0 finite, 1 infinite, 2 NaN or unsupported.
// Clobbers EDX.
.macro R_CLASS off
	movzwl \off+8(%ebp), %edx
	andl $0x7FFF, %edx
	xorl %eax, %eax
	cmpl $0x7FFF, %edx
	je .Ltop\@
	testl %edx, %edx
	jz .Ldone\@
	testl $0x80000000, \off+4(%ebp)
	jnz .Ldone\@
	movl $2, %eax
	jmp .Ldone\@
.Ltop\@:
	movl $2, %eax
	cmpl $0x80000000, \off+4(%ebp)
	jne .Ldone\@
	cmpl $0, \off(%ebp)
	jne .Ldone\@
	movl $1, %eax
.Ldone\@:
.endm

// rh, rl := t0 - ST0·piece with ST0 the product n·piece (popped), t0 at the given cell:
// rh the rounded difference, rl what it lost.
.macro R_LAST_PIECE cell
	fldt \cell                      // t0, p
	fld %st(0)
	fsub %st(2), %st                // rh, t0, p
	fld %st(0)
	fstpt RX_RH
	fsubrp                          // t0 - rh, p
	fsubp                           // (t0 - rh) - p: FSUBP is top minus below
	fstpt RX_RL
.endm

KERNEL_BEGIN(_ZARTREXP)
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
	cmpl $1, %eax
	je 80f                          // a infinite
	GOT_BASE
	// e^a as Eh + El and N.
	movl 14(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3F9B8000, %edx
	ja 2f
	fld1                            // |a| <= 2^-100: e^a = 1
	fstpt RX_EH
	fldz
	fstpt RX_EL
	fldz
	fstpt RX_EN
	jmp 5f
2:	fldt 8(%ebp)
	flds .Lqexp_lower@GOTOFF(%ecx)
	fcomip %st(1), %st
	jae 94f                         // a <= -12000
	flds .Lqexp_upper@GOTOFF(%ecx)
	fcomip %st(1), %st
	ja 3f
	fstp %st(0)                     // a >= 12000: the result's scaling overflows
	fld1
	fstpt RX_EH
	fldz
	fstpt RX_EL
	flds .Lrexp_big_n@GOTOFF(%ecx)
	fstpt RX_EN
	jmp 5f
3:	QEXP_CORE RX_RD, RX_RD_BYTE5    // T, p, N
	fxch %st(2)
	fstpt RX_EN
	fxch                            // T, p
	fmul %st, %st(1)                // T, U
	fsts RX_RS
	flds RX_RS                      // Eh, T, U
	fld %st(0)
	fstpt RX_EH
	fsubrp                          // T - Eh, U
	faddp
	fstpt RX_EL
	// The imaginary part.
5:	movl 30(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x3FDE8000, %eax
	jb 40f                          // |b| < 2^-33
	cmpl $0x403F8000, %eax
	jae 95f                         // |b| >= 2^64 or infinite: ZAR2015
	movl $0, RX_Q
	fldt 24(%ebp)
	fabs                            // |b|
	cmpl $0x3FFECCCC, %eax
	ja 10f
	fstpt RX_RH                     // |b| <= 0.8: no reduction
	fldz
	fstpt RX_RL
	jmp 30f
10:	cmpl $0x401E8000, %eax
	ja 20f
	// |b| <= 2^31: n = |b|·2/π rounded, then the pieces of π/2.
	fld %st(0)
	fmull .Lrexp_2_pi_d@GOTOFF(%ecx)
	fadds .Lrexp_2p63@GOTOFF(%ecx)
	fsubs .Lrexp_2p63@GOTOFF(%ecx)  // n, |b|
	fld %st(0)
	fistpl RX_Q
	fld %st(0)
	fstpt RX_N
	fmull .Lrexp_p1@GOTOFF(%ecx)
	fsubr %st(1), %st               // r1 = |b| - n·P1, |b|
	fld %st(0)
	fabs
	fmuls .Lrexp_2p32@GOTOFF(%ecx)
	fcomip %st(2), %st              // |r1|·2^32 against |b|
	jb 11f
	fstp %st(1)                     // r1: not more than 32 bits lost
	fstpt RX_X1
	fldt RX_N
	fldt .Lrexp_p2x@GOTOFF(%ecx)
	fmulp
	R_LAST_PIECE RX_X1
	jmp 30f
11:	fldt RX_N                       // r1, |b|: more than 32 bits lost
	fmull .Lrexp_p2@GOTOFF(%ecx)
	fsubrp                          // r2, |b|
	fld %st(0)
	fabs
	fmuls .Lrexp_2p63@GOTOFF(%ecx)  // |r2|·2^63
	fcomip %st(2), %st
	fstp %st(1)                     // r2
	jb 12f
	fstpt RX_X1                     // not more than 63 bits lost
	fldt RX_N
	fldt .Lrexp_p3x@GOTOFF(%ecx)
	fmulp
	R_LAST_PIECE RX_X1
	jmp 30f
12:	fldt RX_N
	fmull .Lrexp_p3@GOTOFF(%ecx)
	fsubrp                          // r3
	fstpt RX_X1
	fldt RX_N
	fldt .Lrexp_p4@GOTOFF(%ecx)
	fmulp
	R_LAST_PIECE RX_X1
	jmp 30f
	// 2^31 < |b| < 2^64: the partial remainder by π/2 in extended, and its correction.
20:	PIO2_REMAINDER .Lrexp_pio2, RX_X1
	movl %edx, RX_Q
	// n = |b|·2/π rounded, moved to agree with the quotient bits: m = n - 8·round(n/8).
	fldt 24(%ebp)
	fabs
	fldt .Lrexp_2_pi@GOTOFF(%ecx)
	fmulp
	fadds .Lrexp_2p63@GOTOFF(%ecx)
	fsubs .Lrexp_2p63@GOTOFF(%ecx)  // n
	fld %st(0)
	fmuls .Lrexp_eighth@GOTOFF(%ecx)
	fadds .Lrexp_2p63@GOTOFF(%ecx)
	fsubs .Lrexp_2p63@GOTOFF(%ecx)
	fadd %st(0), %st
	fadd %st(0), %st
	fadd %st(0), %st
	fsubr %st(1), %st               // m, n
	fistpl RX_CLASS
	movl RX_Q, %edx
	subl RX_CLASS, %edx
	andl $7, %edx
	cmpl $4, %edx
	jbe 24f
	subl $8, %edx
24:	movl %edx, RX_CLASS
	fildl RX_CLASS
	faddp                           // n
	fld %st(0)
	fstpt RX_N
	// h = n·D and its exact error e: n split in halves, D as D1 + D2.
	N_TIMES_D .Lrexp_d, .Lrexp_d1, .Lrexp_d2, .Lrexp_split, RX_X2
	fldt RX_N
	fldt .Lrexp_d3@GOTOFF(%ecx)
	fmulp
	faddp                           // e + n·D3
	// rh + rl = remainder + h + (e + n·D3), the first sum exact as head and tail.
	fldt RX_X1
	fldt RX_X2                      // h, rem, t
	fld %st(1)
	fadd %st(1), %st                // s, h, rem, t
	fld %st(0)
	fsub %st(3), %st                // bb = s - rem, s, h, rem, t
	fld %st(1)
	fsub %st(1), %st                // s - bb
	fsubr %st(4), %st               // rem - (s - bb), bb, s, h, rem, t
	fxch
	fsubr %st(3), %st               // h - bb
	faddp                           // err, s, h, rem, t
	faddp %st, %st(4)               // s, h, rem, t + err
	fstp %st(1)
	fstp %st(1)                     // s, t + err
	fld %st(0)
	fadd %st(2), %st                // rh, s, t + err
	fld %st(0)
	fstpt RX_RH
	fsubrp                          // s - rh, t + err
	faddp                           // rl
	fstpt RX_RL
	// Beyond 2^62·π/2 the correction can carry r past 0.8: one more π/2 off (in extended,
	// exact, with its error D into the tail), and the quadrant moved on by one.
	movl RX_RH_TOP, %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x3FFECCCC, %eax
	jbe 30f
	fldt RX_RH
	fldt .Lrexp_pio2@GOTOFF(%ecx)
	fldt .Lrexp_d@GOTOFF(%ecx)
	testl $0x8000, RX_RH_SE
	jz 28f
	fchs
	fxch
	fchs
	fxch
	decl RX_Q
	decl RX_Q
28:	incl RX_Q                       // ±D, ±P, rh
	fldt RX_RL
	faddp
	fstpt RX_RL
	fsubrp                          // rh - ±P
	fstpt RX_RH
	// The sine and cosine of r = rh + rl, each as a single head and a tail.
30:	fldt RX_RH
	fld %st(0)
	fabs
	fstl RX_RD
	movl RX_RD_HIGH, %eax
	movl RX_RH_TOP, %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x3FFD8000, %edx          // |rh| <= 0.25
	ja 35f
	fstp %st(0)                     // rh
	fld %st(0)
	fmul %st(0), %st                // h2, rh
	flds .Lrexp_s5@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_s4@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_s3@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_s2@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_s1@GOTOFF(%ecx)
	fmul %st(1), %st
	fldt .Lrexp_sixth@GOTOFF(%ecx)
	faddp                           // sp, h2, rh
	fmul %st(1), %st
	fmul %st(2), %st                // rh·h2·sp, h2, rh
	fldt RX_RL
	faddp                           // rl + rh·h2·sp, h2, rh
	fld %st(2)
	fsts RX_RS
	flds RX_RS                      // SH, rh, q, h2, rh
	fld %st(0)
	fstpt RX_SH
	fsubrp                          // rh - SH, q, h2, rh
	faddp
	fstpt RX_ST                     // h2, rh
	flds .Lrexp_c5@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_c4@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_c3@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_c2@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_c1@GOTOFF(%ecx)
	fmul %st(1), %st
	fsubs .Lrexp_half@GOTOFF(%ecx)
	fmulp                           // CT, rh
	fstpt RX_CT
	fstp %st(0)
	fld1
	fstpt RX_CH
	jmp 50f
	// Around the table's point c_i: i from the leading bits of |rh|.
35:	movl %eax, %edx
	shrl $14, %edx
	andl $63, %edx
	cmpl $0x3FE00000, %eax
	jb 36f
	addl $64, %edx
36:	cmpl $127, %edx
	jbe 37f
	movl $127, %edx
37:	shll $5, %edx
	leal .Lrexp_sincos@GOTOFF(%ecx,%edx), %edx
	fsubl (%edx)                    // |rh| - c_i, rh
	fldt RX_RL
	testl $0x8000, RX_RH_SE
	jz 38f
	fchs
38:	faddp                           // d, rh
	fstp %st(1)                     // d
	fld %st(0)
	fmul %st(0), %st                // d², d
	flds .Lrexp_ts5@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_ts3@GOTOFF(%ecx)
	fmul %st(1), %st
	fmul %st(2), %st                // d³·(..), d², d
	faddp %st, %st(2)               // d², sd
	flds .Lrexp_tc6@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lrexp_tc4@GOTOFF(%ecx)
	fmul %st(1), %st
	fsubs .Lrexp_half@GOTOFF(%ecx)
	fmulp                           // cd1, sd
	// Cc = Ch + Cl, Sc = Sh + Sl.
	flds 8(%edx)
	faddl 12(%edx)                  // Cc, cd1, sd
	flds 20(%edx)
	faddl 24(%edx)                  // Sc, Cc, cd1, sd
	fld %st(3)
	fmul %st(2), %st                // sd·Cc
	fld %st(3)
	fmul %st(2), %st                // cd1·Sc, sd·Cc, Sc, Cc, cd1, sd
	faddp
	faddl 24(%edx)                  // ST, Sc, Cc, cd1, sd
	fstpt RX_ST
	flds 20(%edx)
	fstpt RX_SH
	fmul %st(3), %st                // sd·Sc, Cc, cd1, sd
	fxch
	fmulp %st, %st(2)               // sd·Sc, cd1·Cc, sd
	fsubrp                          // cd1·Cc - sd·Sc, sd
	faddl 12(%edx)
	fstpt RX_CT
	fstp %st(0)
	flds 8(%edx)
	fstpt RX_CH
	testl $0x8000, RX_RH_SE
	jz 50f
	fldt RX_SH
	fchs
	fstpt RX_SH
	fldt RX_ST
	fchs
	fstpt RX_ST
	// The parts: (Eh·head + ((tail·El + El·head) + tail·Eh))·2^N, the imaginary one first.
50:	fldt RX_EN
	fldt RX_ST
	fldt RX_EL
	fmulp
	fldt RX_EL
	fldt RX_SH
	fmulp
	faddp
	fldt RX_ST
	fldt RX_EH
	fmulp
	faddp
	fldt RX_EH
	fldt RX_SH
	fmulp
	faddp
	fscale                          // imaginary, N
	fxch
	fldt RX_CT
	fldt RX_EL
	fmulp
	fldt RX_EL
	fldt RX_CH
	fmulp
	faddp
	fldt RX_CT
	fldt RX_EH
	fmulp
	faddp
	fldt RX_EH
	fldt RX_CH
	fmulp
	faddp
	fscale
	fstp %st(1)                     // real, imaginary
	movl RX_Q, %eax
	testl $1, %eax
	jz 51f
	fxch
51:	leal -1(%eax), %edx
	andl $3, %edx
	cmpl $1, %edx
	ja 52f
	fchs                            // n mod 4 = 1 or 2: the real part
52:	shrl $1, %eax
	movzwl 32(%ebp), %edx
	shrl $15, %edx
	xorl %edx, %eax
	testl $1, %eax
	jz 53f
	fxch
	fchs                            // the sign of b differs from bit 1 of n: the imaginary part
	fxch
53:	fwait
	KERNEL_RETURN(_ZARTREXP)
	// |b| < 2^-33: real (Eh + El)·2^N; imaginary b for a zero b, else (s·E)·2^(N + k).
40:	movl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 41f
	fldt 24(%ebp)
	jmp 42f
41:	fldt 24(%ebp)
	fxtract                         // s, k
	fld %st(0)
	fstps RX_RS
	flds RX_RS                      // s_h, s, k
	fsubr %st(1), %st               // s_t, s, k
	fldt RX_EH
	fmulp                           // s_t·Eh, s, k
	fxch
	fldt RX_EL
	fmulp
	faddp                           // s_t·Eh + s·El, k
	flds RX_RS
	fldt RX_EH
	fmulp
	faddp                           // s·E, k
	fxch
	fldt RX_EN
	faddp
	fxch
	fscale
	fstp %st(1)
42:	fldt RX_EH                      // real, imaginary
	fldt RX_EL
	faddp
	fldt RX_EN
	fxch
	fscale
	fstp %st(1)
	fwait
	KERNEL_RETURN(_ZARTREXP)
	// a infinite: ZAR2030 for a non-zero b; (+0, b) for -inf; (+inf, b) with ZAR2095 for +inf.
80:	movl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 96f
	fldt 24(%ebp)
	testl $0x8000, 16(%ebp)
	jz 81f
	fldz
	fwait
	KERNEL_RETURN(_ZARTREXP)
81:	fldt 8(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
91:	SIGNAL TOKEN_ZAR2075
92:	SIGNAL TOKEN_ZAR2074
93:	SIGNAL TOKEN_ZAR2073
94:	SIGNAL TOKEN_ZAR2034
95:	SIGNAL TOKEN_ZAR2015
96:	SIGNAL TOKEN_ZAR2030
KERNEL_END(_ZARTREXP)

	.section .note.GNU-stack, "", @progbits
