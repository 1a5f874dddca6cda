// The complex extended power _ZARTRXPR: z1 ** z2 for z1 = a + b·i and z2 = c + d·i, a at
// 8(%ebp), b at 24, c at 40 and d at 56 in 16-byte slots (each part's sign and exponent 8 bytes
// in). Called by the register-form entry _ZARTRXPR and the callable service ZARSRXPR in the
// kernel calling form; the real part goes back on top of the x87 stack, the imaginary part
// below it.
//
// z1 ** z2 = e^u·(cos v + i sin v) with L = ln|z1|, θ = arg z1, u = c·L - d·θ, v = c·θ + d·L,
// everything in double-length arithmetic (pairs of extended values, some 128 bits): a result
// of some 64 bits needs u to about 2^-78 absolute for |u| up to 11357, and v to about 2^-70 for
// |v| up to 2^55, beyond what an extended head with a single-precision split would carry.
//   - A NaN or unsupported part signals the token of the invalid parts. Of the infinities only a
//     real infinite c on a real positive base other than 1 (b and d +0) has a value: a^(+inf)
//     is +0 for a < 1 and +inf with ZAR2095 for a > 1, the other way round for -inf; any other
//     infinite part is ZAR2051.
//   - A zero base gives (+0, +0) for c > 0 and d = 0, ZAR2052 otherwise.
//   - A base on an axis of the unit circle (its larger part of magnitude exactly 1, the other
//     below 2^-130) has its tests first. For a = 1 the result is 1 when b = 0; otherwise the
//     exponent sums of c·b and d·b are tested: above 55 for v ZAR2050, above 14 for u ZAR2094
//     or ZAR2061 by the sign of u; then θ = b and L = b²/2, whose products c·L and d·L can
//     matter beside c·b (the exponent d a large one). For a = -1 or b = ±1 (θ = ±π or ±π/2 by
//     the sign of b, -0 counting as not negative as for the other bases): |c| >= 2^56 is
//     ZAR2050, |d| >= 16384 ZAR2094 or ZAR2061 by the sign of u = -d·θ; then L and θ as for any
//     base (for a zero smaller part exactly 0 and ±π or ±π/2 as pairs), so that a nonzero
//     smaller part counts in both.
//   - Any other base: |c| or |d| of 2^210 or more is ZAR2092 or ZAR2093. L from the
//     extra-precision logarithm of the larger and the smaller magnitude (of the larger alone
//     when their exponents lie 300 or more apart, as the modulus next to one for a larger part
//     in [1/2, 2), where ln m + e·ln 2 would cancel); θ from the extra-precision argument of a and
//     b scaled alike (the larger to exponent 0), or, 300 or more binary orders apart, from the
//     quotient t of the smaller by the larger: t, π - t, π/2 ± t, signed by b (a quotient
//     beyond 2^-16000 is left out). A product c·L, c·θ, d·L or d·θ whose binary order would lie
//     below -16200 contributes nothing.
//   - |u| > 11357 is ZAR2094 for u > 0 and ZAR2061 for u < 0. e^u = 2^n·e^s: n = u·log2 e
//     rounded, s = u - n·ln 2 double-length, e^s by the exponential core and the tail of s;
//     for |u| below 2^-100 the factor is 1.
//   - |v| > 2^55 is ZAR2050. Otherwise q = v/(π/2) double-length, k its head rounded, and r =
//     ((q - k) + tail)·π/2, |r| <= π/4, as a pair; the sine and cosine of r as single heads
//     and extended tails (extended_sine_cosine.inc).
//   - Each part is e^s·(cos or sin) from the heads and tails, scaled by 2^n, where overflow and
//     underflow raise their x87 exceptions; the pair is exchanged for odd k, the cosine's part
//     negated for k mod 4 = 1 or 2 and the sine's for k mod 4 = 2 or 3.
//
// Locals: -12 token copy, -16 to -224 the sine and cosine pairs' cells
// (extended_sine_cosine.inc), then the pairs and cells below. The extra-precision routines are
// called with nothing on the x87 stack but their operands.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"
#include "complex_parts.inc"
#include "complex_exponential.inc"
#include "extended_sine_cosine.inc"

#define TOKEN_ZAR2050 215
#define TOKEN_ZAR2051 216
#define TOKEN_ZAR2052 217
#define TOKEN_ZAR2061 257
#define TOKEN_ZAR2092 312
#define TOKEN_ZAR2093 313
#define TOKEN_ZAR2094 314

#define LN -264, %ebp
#define TH -288, %ebp
#define X1 -360, %ebp
#define X2 -384, %ebp
#define VP -408, %ebp
#define V_HEAD -408(%ebp)
#define UP -432, %ebp
#define U_HEAD -432(%ebp)
#define R_TAIL -468(%ebp)               // the tail of s
#define U_TAIL -420(%ebp)
#define K_CELL -512(%ebp)               // k, 64 bits
#define B_LARGER -516(%ebp)             // 1 when |b| > |a|
#define A_CELL -544(%ebp)               // the larger magnitude
#define A_HIGH -540(%ebp)
#define A_SE -536(%ebp)
#define B_CELL -556(%ebp)               // the smaller
#define B_SE -548(%ebp)
#define HALF_PI .Lrxpr_half_pi@GOTOFF, %ecx
#define PI_PAIR .Lrxpr_pi@GOTOFF, %ecx
#define RXPR(name) .Lrxpr_##name@GOTOFF(%ecx)

#include "double_length.inc"

	.hidden zar2math_kernel_CREXTLN
	.hidden zar2math_kernel_SPEXTLN
	.hidden zar2math_kernel_EXTATN

	.section .rodata
	.balign 4
.Lrxpr_half_pi:	.quad 0xC90FDAA22168C235       // π/2 rounded to extended
		.short 0x3FFF, 0
		.quad 0xECE675D1FC8F8CBB       // the rest, -2.508278806334166e-20
		.short 0xBFBD, 0
.Lrxpr_pi:	.quad 0xC90FDAA22168C235       // π
		.short 0x4000, 0
		.quad 0xECE675D1FC8F8CBB       // the rest, -5.016557612668332e-20
		.short 0xBFBE, 0
.Lrxpr_ln2_3:	.quad 0xFCBDABD03CD0C99D       // ln 2 - L1 - L2 rounded to extended
		.short 0x3F98, 0
	.balign 8
.Lsplit:	.double 4294967297.0           // 2^32 + 1
.Lrxpr_ln2_1:	.quad 0x3FE62E42FEFA39E0       // ln 2 to 48 bits
.Lrxpr_ln2_2:	.quad 0x3CDE6AF278ECE600       // the next 48 bits
.Lrxpr_inf:	.long 0x7F800000
.Lrxpr_2p56:	.long 0x5B800000               // 2^56
.Lrxpr_2p55:	.long 0x5B000000               // 2^55
.Lrxpr_16384:	.long 0x46800000
.Lrxpr_limit:	.long 0x46317400               // 11357
.Lrxpr_half:	.long 0x3F000000
	.text
	INVALID_PART_TOKENS

// Jumps to target when the significand of the extended part at off(%ebp) is zero (for a valid
// part: the part is ±0).
.macro XPR_IF_ZERO off, target
	movl \off(%ebp), %eax
	orl \off+4(%ebp), %eax
	jz \target
.endm

// Jumps to target when the extended part at off(%ebp) is negative and not zero.
.macro XPR_IF_NEGATIVE off, target
	testb $0x80, \off+9(%ebp)
	jz .Lnot\@
	movl \off(%ebp), %eax
	orl \off+4(%ebp), %eax
	jnz \target
.Lnot\@:
.endm

// EAX := the exponent field of the extended value at off(%ebp).
.macro XPR_FIELD off
	movzwl \off+8(%ebp), %eax
	andl $0x7FFF, %eax
.endm

// Jumps to target when |part at off(%ebp)| compares as cond (an x87 jump after fcomi of the
// constant against the magnitude) with the single at name.
.macro XPR_MAGNITUDE off, name, jcc, target
	fldt \off(%ebp)
	fabs
	flds .Lrxpr_\name@GOTOFF(%ecx)
	fcomip %st(1), %st
	fstp %st(0)
	\jcc \target
.endm

// The product of the factor f (the part at f_off(%ebp)) and the pair x left on the stack as a
// pair, or 0 when the binary orders of f and x's head add up below -16200: the product lies far
// below what u and v need, and its pieces would underflow.
.macro XPR_TERM f_off, xo, xr
	XPR_FIELD \f_off
	movl %eax, %edx
	movzwl \xo+8(\xr), %eax
	andl $0x7FFF, %eax
	leal (%eax,%edx), %eax
	cmpl $2*16383-16200, %eax
	jge .Lproduct\@
	fldz
	fldz
	jmp .Ldone\@
.Lproduct\@:
	PLAIN_MUL \f_off, %ebp, \xo, \xr
.Ldone\@:
.endm

KERNEL_BEGIN(_ZARTRXPR)
	xorl %edx, %edx                 // two bits a class: a, b, c, d from high to low
	.irp off, 8, 24, 40, 56
	EXT_CLASS \off
	leal (%eax,%edx,4), %edx
	.endr
	testl $0xAA, %edx
	jnz .Lxpr_invalid
	testl $0x55, %edx
	jnz .Lxpr_infinite
	movl 8(%ebp), %eax
	orl 12(%ebp), %eax
	orl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jz .Lxpr_zero_base
	GOT_BASE
	// The larger and the smaller magnitude.
	fldt 24(%ebp)
	fabs
	fldt 8(%ebp)
	fabs                            // |a|, |b|
	xorl %eax, %eax
	fcomi %st(1), %st
	jae 1f
	fxch
	movl $1, %eax
1:	movl %eax, B_LARGER
	fstpt A_CELL
	fstpt B_CELL
	// A base on an axis of the unit circle.
	cmpl $0, A_CELL
	jne .Lxpr_general
	cmpl $0x80000000, A_HIGH
	jne .Lxpr_general
	cmpw $0x3FFF, A_SE
	jne .Lxpr_general
	cmpw $0x3F7D, B_SE
	jae .Lxpr_general               // the smaller at 2^-130 or more
	cmpl $0, B_LARGER
	jne .Lxpr_turn
	testb $0x80, 17(%ebp)
	jnz .Lxpr_turn
	// a = 1: θ = b, L = b²/2 (b⁴/4 lies below the pair's last place), after the exponent tests
	// of the exact products c·b and d·b.
	XPR_IF_ZERO 24, .Lxpr_one
	XPR_IF_ZERO 40, 2f
	XPR_FIELD 40
	movl %eax, %edx
	XPR_FIELD 24
	leal -2*16383(%eax,%edx), %edx  // the exponent sum of c·b
	cmpl $55, %edx
	jg .Lxpr_far_direction
2:	XPR_IF_ZERO 56, 3f
	XPR_FIELD 56
	movl %eax, %edx
	XPR_FIELD 24
	leal -2*16383(%eax,%edx), %edx  // of d·b
	cmpl $14, %edx
	jg .Lxpr_axis_modulus_out
3:	fldt 24(%ebp)
	STORE_PLAIN TH
	fldz
	STORE_PLAIN LN
	XPR_FIELD 24
	cmpl $16383-8100, %eax
	jb .Lxpr_products               // b² would underflow
	DL_MUL LN, TH, TH
	DL_SCALE LN, .Lrxpr_half@GOTOFF(%ecx)
	jmp .Lxpr_products
	// |u| beyond 2^14 from d·b: the sign of u = -d·b.
.Lxpr_axis_modulus_out:
	movzbl 65(%ebp), %eax
	xorb 33(%ebp), %al
	testb $0x80, %al
	jnz .Lxpr_overflow              // d and b of opposite signs: u > 0
	jmp .Lxpr_underflow
	// a = -1: θ = ±π, b = ±1: θ = ±π/2, both by the sign of b: the tests of c and d; then L
	// and θ as for any base.
.Lxpr_turn:
	XPR_MAGNITUDE 40, 2p56, jbe, .Lxpr_far_direction
	XPR_MAGNITUDE 56, 16384, jbe, 4f
	jmp .Lxpr_logarithm
4:	xorl %edx, %edx
	XPR_IF_NEGATIVE 24, 5f
	jmp 6f
5:	movl $0x80, %edx                // θ < 0
6:	movzbl 65(%ebp), %eax
	xorl %edx, %eax
	testb $0x80, %al
	jnz .Lxpr_overflow              // d·θ < 0: u > 0
	jmp .Lxpr_underflow

	// Any other base.
.Lxpr_general:
	XPR_FIELD 40
	cmpl $0x40D1, %eax
	jae .Lxpr_c_large
	XPR_FIELD 56
	cmpl $0x40D1, %eax
	jae .Lxpr_d_large
.Lxpr_logarithm:
	movzwl A_SE, %eax
	movzwl B_SE, %edx
	subl %edx, %eax
	movl %eax, K_CELL               // the exponents' distance
	cmpl $300, %eax
	jge 1f
	fldt B_CELL
	fldt A_CELL
	call zar2math_kernel_CREXTLN
	jmp 2f
1:	movzwl A_SE, %eax
	subl $0x3FFE, %eax
	cmpl $1, %eax
	jbe 3f                          // 1/2 <= A < 2: ln A cancels against the exponent's ln 2
	fldz
	fldt A_CELL
	call zar2math_kernel_SPEXTLN
	jmp 2f
3:	fldz                            // (B/A)² lies far below the pair's last place
	fldt A_CELL
	call zar2math_kernel_CREXTLN
2:	GOT_BASE
	STORE_PAIR LN
	// θ: a and b scaled by the larger's exponent.
	fldt A_CELL
	fxtract
	fstp %st(0)
	fchs                            // -e
	cmpl $300, K_CELL
	jge 3f
	fldt 24(%ebp)
	fscale
	fxch
	fldt 8(%ebp)
	fscale
	fstp %st(1)                     // a', b'
	call zar2math_kernel_EXTATN
	GOT_BASE
	STORE_PAIR TH
	jmp 9f
	// 300 or more binary orders apart: atan t = t to far beyond the pair's precision.
3:	cmpl $16000, K_CELL
	jle 4f
	fstp %st(0)
	fldz
	STORE_PLAIN TH                  // t = 0
	jmp 5f
4:	fldt B_CELL
	fscale
	STORE_PLAIN X1
	fldt A_CELL
	fscale
	STORE_PLAIN X2
	fstp %st(0)
	DL_DIV TH, X1, X2               // t
5:	cmpl $0, B_LARGER
	jne 6f
	testb $0x80, 17(%ebp)
	jz 8f                           // a > 0: t
	DL_SUB TH, PI_PAIR, TH          // a < 0: π - t
	jmp 8f
6:	testb $0x80, 17(%ebp)
	jnz 7f
	DL_SUB TH, HALF_PI, TH          // π/2 - t
	jmp 8f
7:	DL_ADD TH, HALF_PI, TH          // a < 0: π/2 + t
8:	XPR_IF_NEGATIVE 24, 10f
	jmp 9f
10:	DL_NEGATE TH
	// u = c·L - d·θ and v = c·θ + d·L, the second product of each sum kept on the stack.
9:
.Lxpr_products:
	XPR_IF_ZERO 56, 3f              // a real exponent: u = c·L, v = c·θ
	XPR_TERM 56, LN
	STORE_PAIR X1                   // d·L
	XPR_TERM 40, TH
	STACK_ADD X1
	STORE_PAIR VP
	XPR_TERM 56, TH
	STORE_PAIR X2                   // d·θ
	XPR_TERM 40, LN
	STACK_ADD X2, fchs
	STORE_PAIR UP
	jmp .Lxpr_exponential
3:	XPR_TERM 40, TH
	STORE_PAIR VP
	XPR_TERM 40, LN
	STORE_PAIR UP

	// The modulus e^u as a single head RX_EH, a tail RX_EL and the exponent RX_EN.
.Lxpr_exponential:
	fldt U_HEAD
	fabs
	flds RXPR(limit)
	fcomip %st(1), %st
	jb .Lxpr_modulus_out
	fldt V_HEAD
	fabs
	flds RXPR(2p55)
	fcomip %st(1), %st
	fstp %st(0)
	jb .Lxpr_far_direction_popped
	movzwl -424(%ebp), %eax         // u's sign and exponent
	andl $0x7FFF, %eax
	cmpl $0x3F9B, %eax
	jae 1f
	fstp %st(0)                     // |u| < 2^-100: the factor 1
	fld1
	fstpt RX_EH
	fldz
	fstpt RX_EL
	fldz
	fstpt RX_EN
	jmp 2f
1:	fstp %st(0)
	fldt U_HEAD
	fldl2e
	fmulp
	frndint                         // n
	fld %st(0)
	fstpt RX_EN
	// s = u - n·ln 2 with ln 2 in three pieces, the first two of 48 bits: n·L1 and n·L2 are
	// exact (|n| < 2^15), and so is u's head less n·L1, which lies within a factor 2 of it.
	fld %st(0)
	fmull RXPR(ln2_1)
	fldt U_HEAD
	fsubp                           // s1 = head - n·L1, n
	fld %st(1)
	fmull RXPR(ln2_2)
	fchs
	fxch                            // s1, -n·L2, n
	TWO_SUM                         // h, e, n
	fldt U_TAIL
	faddp %st, %st(2)               // h, e + tail, n
	fxch %st(2)
	fldt RXPR(ln2_3)
	fmulp                           // n·L3, e + tail, h
	fsubrp                          // (e + tail) - n·L3, h
	fxch
	FAST_TWO_SUM
	fxch
	fstpt R_TAIL                    // s's head goes on to the core
	QEXP_CORE RX_RD, RX_RD_BYTE5    // T, p, n'
	fxch %st(2)
	fldt RX_EN
	faddp
	fstpt RX_EN                     // p, T
	fxch
	fmul %st, %st(1)                // T, T·p
	fsts RX_RS
	flds RX_RS                      // Eh, T, T·p
	fld %st(0)
	fstpt RX_EH
	fsubrp                          // T - Eh, T·p
	faddp                           // El
	fldt R_TAIL
	fldt RX_EH
	fadd %st(2), %st
	fmulp                           // e^s·(s's tail), El
	faddp
	fstpt RX_EL

	// The direction: k and r = x·π/2 for x = (q - k) + q's tail, all on the stack (the products
	// and sums of DL_MUL of x and π/2).
2:	STACK_DIV VP, HALF_PI           // q head, q tail
	fld %st(0)
	frndint                         // k
	fld %st(0)
	fistpll K_CELL
	fxch
	fsubp                           // q head - k (exact), q tail
	TWO_SUM                         // xh, xl
	fld %st(1)
	fldt RXPR(half_pi)
	fmulp                           // xl·(π/2)h, xh, xl
	fldt .Lrxpr_half_pi@GOTOFF+12(%ecx)
	fmul %st(2), %st
	faddp                           // xl·(π/2)h + (π/2)l·xh, xh, xl
	fstp %st(2)
	fldt RXPR(half_pi)
	fxch                            // xh, (π/2)h, cross terms
	EXACT_PRODUCT                   // p, e, cross terms
	fxch %st(2)
	faddp
	fxch                            // p, e + cross terms
	FAST_TWO_SUM                    // r
	fstpt RX_RH
	fstpt RX_RL
	movl RX_RH_TOP, %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x3FDD8000, %eax
	jb .Lxpr_tiny_r                 // |r| < 2^-34
	EXTENDED_SINCOS_OF_R .Lxpr_parts
	jmp .Lxpr_parts
	// |r| < 2^-34: sin r = r (all in the tail, whose head could underflow as a single) and cos
	// r = 1, r²/2 lying below the last place.
.Lxpr_tiny_r:
	fldz
	fstpt RX_SH
	fldz
	fstpt RX_CT
	fldt RX_RL
	fldt RX_RH
	faddp
	fstpt RX_ST
	fld1
	fstpt RX_CH

	// The parts: (Eh·head + ((tail·El + El·head) + tail·Eh))·2^n, the imaginary one first.
.Lxpr_parts:
	EXTENDED_SCALED_PARTS
	movl K_CELL, %eax
	testl $1, %eax
	jz 1f
	fxch
1:	leal -1(%eax), %edx
	andl $3, %edx
	cmpl $1, %edx
	ja 2f
	fchs                            // k mod 4 = 1 or 2: the real part
2:	testl $2, %eax
	jz 3f
	fxch
	fchs                            // k mod 4 = 2 or 3: the imaginary part
	fxch
3:	fwait
	KERNEL_RETURN(_ZARTRXPR)

.Lxpr_one:
	fldz
	fld1
	fwait
	KERNEL_RETURN(_ZARTRXPR)
	// z1 = 0: c > 0 and d = 0 give (+0, +0).
.Lxpr_zero_base:
	XPR_IF_ZERO 40, 1f
	testb $0x80, 49(%ebp)
	jnz 1f
	XPR_IF_ZERO 56, .Lxpr_zeros
1:	SIGNAL TOKEN_ZAR2052
.Lxpr_zeros:
	fldz
	fldz
	fwait
	KERNEL_RETURN(_ZARTRXPR)
	// Infinite parts: c alone, on a real base a > 0 other than 1 with b and d +0.
.Lxpr_infinite:
	cmpl $0x04, %edx
	jne .Lxpr_no_limit
	movl 24(%ebp), %eax
	orl 28(%ebp), %eax
	movzwl 32(%ebp), %edx
	orl %edx, %eax
	orl 56(%ebp), %eax
	orl 60(%ebp), %eax
	movzwl 64(%ebp), %edx
	orl %edx, %eax
	jnz .Lxpr_no_limit
	testb $0x80, 17(%ebp)
	jnz .Lxpr_no_limit
	XPR_IF_ZERO 8, .Lxpr_no_limit
	fldt 8(%ebp)
	fld1
	fcomip %st(1), %st
	fstp %st(0)
	je .Lxpr_no_limit               // a = 1
	setb %al                        // a > 1
	movzbl 49(%ebp), %edx
	shrl $7, %edx                   // c = -inf
	cmpb %al, %dl
	je .Lxpr_zeros
	GOT_BASE
	fldz
	flds RXPR(inf)                  // a > 1 with +inf, a < 1 with -inf
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
.Lxpr_no_limit:
	SIGNAL TOKEN_ZAR2051
.Lxpr_invalid:
	SIGNAL_INVALID_PARTS
.Lxpr_modulus_out:
	fstp %st(0)
	fldz
	fldt U_HEAD
	fcomip %st(1), %st
	fstp %st(0)
	jb .Lxpr_underflow
.Lxpr_overflow:
	SIGNAL TOKEN_ZAR2094
.Lxpr_underflow:
	SIGNAL TOKEN_ZAR2061
.Lxpr_far_direction_popped:
	fstp %st(0)
.Lxpr_far_direction:
	SIGNAL TOKEN_ZAR2050
.Lxpr_c_large:
	SIGNAL TOKEN_ZAR2092
.Lxpr_d_large:
	SIGNAL TOKEN_ZAR2093
KERNEL_END(_ZARTRXPR)

	.section .note.GNU-stack, "", @progbits
