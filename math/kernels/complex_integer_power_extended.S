// Complex extended integer power: XPI of R, z ** n with z = re + im·i (re at 8(%ebp), im at 24,
// each in a 16-byte slot) and a 32-bit exponent n at 40(%ebp). Called by the register-form entry
// _ZARTRXPI and the callable service ZARSRXPI in the kernel calling form; the result goes back
// real part on top of the x87 stack, imaginary part below it, in extended precision.
//
// Polar form, |z|^n·(cos nθ + i·sin nθ), with both factors carried beyond extended precision:
//   - The parts are screened first: an invalid im gives ZAR2074 (ZAR2075 with an invalid re
//     too), an infinite im ZAR2049, an invalid re ZAR2073. An infinite re gives ZAR2049 when im
//     is not zero (its significand not zero: -0 is zero) or n = 0, and otherwise ZAR2095 with
//     (±inf, +0) for n > 0 or (±0, +0) for n < 0, negative for a negative re and odd n.
//   - z = 0 gives (+0, +0) for n > 0 and ZAR2048 otherwise; n = 0 gives (1, +0).
//   - A = max(|re|, |im|), B = min. ln|z| comes from the extra-precision logarithm as a head and
//     a tail: of A alone when B is zero or 65 or more binades below it (B²/2A² is then below
//     2^-128), else of sqrt(A² + B²) from exact squares. W = n·log2|z| = (ln|z|·log2 e)·n in
//     double-length. W > 2^20 is ZAR2094, W < -2^20 ZAR2061. W = N + i/32 + f (W's head plus
//     1.5·2^47 stored as a double), |z|^n = 2^(i/32)·(1 + (2^f - 1))·2^N with 2^(i/32) from the
//     power-of-two table and 2^f - 1 from a polynomial of degree 7: the modulus is kept
//     unscaled as a single head and a tail, and 2^N applied to each part at the end, where
//     overflow and underflow of the extended range trap.
//   - A base on an axis or a diagonal points in an exact multiple d of π/4, and so does its
//     power: the sine and cosine of (n·d mod 8)·π/4 come from the diagonal table as zero, ±1 or
//     ±√2/2 (a single head and a double tail), so that a part that is zero is an exact zero.
//   - Otherwise θ' = atan(B/A) in (0, π/4] from the extra-precision argument (A and B scaled by
//     2^∓12000 beyond 2^±8000, where its exact products would leave the range); φ = n·θ' as a
//     head and a tail (θ's head split in 32-bit halves, each product with n exact); q = φ/(π/2)
//     double-length, k = q rounded, r = ((q - k) + tail)·π/2 double-length, |r| <= π/4; its
//     sine and cosine by the series or the split table of the extended sine and cosine, or
//     (r, 1) below 2^-34. With B more than 100 binades below A, θ' = B/A and n·θ' is below
//     2^-68: the sine is n·B/A kept as a significand and a binary exponent of its own, so that
//     a part whose direction underflows extended on its way is still formed when the result's
//     part lies in the range.
//   - arg z = s1·(j·π/2 + s2·θ'): for |im| <= |re|, j = 0 and s2 = 1 when re > 0, j = 2 and
//     s2 = -1 when re < 0; for |im| > |re|, j = 1 and s2 = -1 or 1 for re positive or negative;
//     s1 the sign of im. So n·arg z = s1·((n·j + s2·k)·π/2 + s2·r): the quadrant Q = n·j + s2·k
//     exchanges and negates the parts of the modulus times (cos r, s2·sin r), and s1 negates the
//     imaginary part.
// Every intermediate value lives in the call's frame.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"
#include "complex_exponential.inc"
#include "extended_sine_cosine.inc"

#define TOKEN_ZAR2048 213
#define TOKEN_ZAR2049 214
#define TOKEN_ZAR2061 257
#define TOKEN_ZAR2094 314

// Frame below the cells of the extended sine and cosine (-12 to -224): the pairs of ln|z| and
// W, the exponent n, φ, q and r, the modulus's 2^f - 1, the parts A and B, and integer cells.
#define LN -248, %ebp
#define NP -272, %ebp
#define WP -296, %ebp
#define W_HEAD -296(%ebp)
#define W_SIGN -287(%ebp)               // the byte with the sign of W's head
#define W_TAIL -284(%ebp)
#define PHI -320, %ebp
#define QP -344, %ebp
#define Q_HEAD -344(%ebp)
#define Q_TAIL -332(%ebp)
#define RP -368, %ebp
#define R_HEAD -368(%ebp)
#define R_TAIL -356(%ebp)
#define ML -380(%ebp)                   // the modulus unscaled: its tail
#define MH -464(%ebp)                   // and its head
#define A_CELL -392(%ebp)
#define A_FIELD -384(%ebp)              // its exponent field (A is not negative)
#define B_CELL -404(%ebp)
#define B_FIELD -396(%ebp)
#define K_CELL -412(%ebp)               // k, 64 bits
#define N_CELL -416(%ebp)               // the scale 2^N of the modulus
#define SC_S -420(%ebp)                 // the sine's own binary exponent (B far below A)
#define SC_RE -424(%ebp)
#define SC_IM -428(%ebp)
#define SWAP -432(%ebp)                 // 1 when |im| > |re|
#define SIGN1 -436(%ebp)                // 1 when im is negative on the general path
#define RE_SIG -440(%ebp)               // nonzero when re's significand is
#define IM_SIG -444(%ebp)
#define EXP_A -448(%ebp)
#define EXP_B -452(%ebp)
#define HALF_PI .Lrxpi_half_pi@GOTOFF, %ecx
#define LOG2E .Lrxpi_log2e@GOTOFF, %ecx
#define CONST(name) .L##name@GOTOFF(%ecx)

#include "double_length.inc"

	.hidden zar2math_kernel_CREXTLN
	.hidden zar2math_kernel_SPEXTLN
	.hidden zar2math_kernel_EXTATN

	.section .rodata
#include "complex_integer_power_extended_tables.inc"
// By n·d mod 8: the code of sin((n·d mod 8)·π/4), then that of its cosine.
.Lrxpi_diagonal:
	.byte 0, 1,  3, 3,  1, 0,  3, 4,  0, 2,  4, 4,  2, 0,  4, 3
.Lrxpi_2_20:	.long 0x49800000               // 2^20
	.balign 8
.Lrxpi_shift:	.quad 0x42E8000000000000       // 1.5·2^47
.Lrxpi_down:	.float -12000.0
.Lrxpi_up:	.float 12000.0
.Lsplit:	.double 4294967297.0           // 2^32 + 1
	.text

// ST0 := (head + tail)·(MH + ML) for the pair at head, tail: ((tail·ML + tail·MH) + head·ML) +
// head·MH.
.macro PART_TIMES_MODULUS head, tail
	fldt \tail
	fldt ML
	fmulp
	fldt \tail
	fldt MH
	fmulp
	faddp
	fldt \head
	fldt ML
	fmulp
	faddp
	fldt \head
	fldt MH
	fmulp
	faddp
.endm

KERNEL_BEGIN(_ZARTRXPI)
	R_CLASS 24
	movl %eax, RX_CLASS
	R_CLASS 8
	cmpl $2, RX_CLASS
	jne 1f
	cmpl $2, %eax
	je 91f
	jmp 92f
1:	cmpl $1, RX_CLASS
	je 90f                          // im infinite
	cmpl $2, %eax
	je 93f
	cmpl $1, %eax
	je 80f                          // re infinite
	movl 8(%ebp), %edx
	orl 12(%ebp), %edx
	movl %edx, RE_SIG
	movl 24(%ebp), %eax
	orl 28(%ebp), %eax
	movl %eax, IM_SIG
	orl %edx, %eax
	jz 85f                          // z = 0
	cmpl $0, 40(%ebp)
	je 87f                          // n = 0
	GOT_BASE
	// A and B, and which part is the larger.
	movl $0, SWAP
	fldt 24(%ebp)
	fabs
	fldt 8(%ebp)
	fabs                            // |re|, |im|
	fucomi %st(1), %st
	jae 2f
	fxch
	movl $1, SWAP
2:	fstpt A_CELL
	fstpt B_CELL
	// ln|z|.
	movzwl A_FIELD, %eax
	movzwl B_FIELD, %edx
	subl %edx, %eax
	cmpl $0, IM_SIG
	je 3f
	cmpl $0, RE_SIG
	je 3f
	cmpl $65, %eax
	jge 3f
	fldt B_CELL
	fldt A_CELL
	call zar2math_kernel_CREXTLN    // ln sqrt(A² + B²), head and tail
	jmp 4f
3:	fldz
	fldt A_CELL
	call zar2math_kernel_SPEXTLN    // ln A, head and tail
4:	GOT_BASE
	STORE_PAIR LN
	DL_MUL LN, LN, LOG2E
	fildl 40(%ebp)
	STORE_PLAIN NP
	DL_MUL WP, LN, NP               // W = n·log2|z|
	fldt W_HEAD
	fld %st(0)
	fabs
	fcomps CONST(rxpi_2_20)
	fnstsw %ax
	testl $0x4500, %eax
	jz 94f                          // |W| > 2^20
	// 2^W = 2^N·2^(i/32)·2^f: W's head plus 1.5·2^47 as a double keeps K = 32·N + i in the
	// low bits of its significand, |f| <= 1/64.
	fld %st(0)
	faddl CONST(rxpi_shift)
	fstpl RX_RD
	fldl RX_RD
	fsubl CONST(rxpi_shift)         // K/32, W head
	fsubrp                          // head - K/32
	fldt W_TAIL
	faddp                           // f
	fldl .Lrxpi_c@GOTOFF+32(%ecx)   // 2^f - 1 by its polynomial
	fmul %st(1), %st
	faddl .Lrxpi_c@GOTOFF+24(%ecx)
	fmul %st(1), %st
	faddl .Lrxpi_c@GOTOFF+16(%ecx)
	fmul %st(1), %st
	faddl .Lrxpi_c@GOTOFF+8(%ecx)
	fmul %st(1), %st
	faddl .Lrxpi_c@GOTOFF(%ecx)
	fmul %st(1), %st
	fldt CONST(rxpi_c2)
	faddp
	fmul %st(1), %st
	fldt CONST(rxpi_c1)
	faddp
	fmulp                           // p = 2^f - 1
	movl RX_RD, %eax                // K
	movl %eax, %edx
	sarl $5, %edx
	movl %edx, N_CELL
	andl $31, %eax
	imull $22, %eax, %eax
	fldt .Lrxpi_power_of_two@GOTOFF+12(%ecx,%eax)
	fmulp
	faddl .Lrxpi_power_of_two@GOTOFF+4(%ecx,%eax)
	fstpt ML                        // the modulus's tail, 2^(i/32)·p + the table's tail
	flds .Lrxpi_power_of_two@GOTOFF(%ecx,%eax)
	fstpt MH                        // its head, 2^(i/32) as a single
	movl $0, SC_S
	movl $0, SIGN1
	movl $0, RX_Q
	// An exact direction: d·π/4 on an axis or a diagonal.
	cmpl $0, IM_SIG
	jne 5f
	xorl %edx, %edx                 // im = 0: d = 0 or 4
	testb $0x80, 17(%ebp)
	jz 7f
	movl $4, %edx
	jmp 7f
5:	cmpl $0, RE_SIG
	jne 6f
	movl $2, %edx                   // re = 0: d = 2 or 6
	testb $0x80, 33(%ebp)
	jz 7f
	movl $6, %edx
	jmp 7f
6:	fldt A_CELL
	fldt B_CELL
	fucomip %st(1), %st
	fstp %st(0)
	jne 10f
	movl $1, %edx                   // the diagonals: 1, 3, 5, 7
	testb $0x80, 17(%ebp)
	jz 61f
	movl $3, %edx
61:	testb $0x80, 33(%ebp)
	jz 7f
	negl %edx
	addl $8, %edx
7:	imull 40(%ebp), %edx
	andl $7, %edx                   // n·d mod 8
	movzbl .Lrxpi_diagonal@GOTOFF(%ecx,%edx,2), %eax
	imull $12, %eax, %eax
	flds .Lrxpi_values@GOTOFF(%ecx,%eax)
	fstpt RX_SH
	fldl .Lrxpi_values@GOTOFF+4(%ecx,%eax)
	fstpt RX_ST
	movzbl .Lrxpi_diagonal@GOTOFF+1(%ecx,%edx,2), %eax
	imull $12, %eax, %eax
	flds .Lrxpi_values@GOTOFF(%ecx,%eax)
	fstpt RX_CH
	fldl .Lrxpi_values@GOTOFF+4(%ecx,%eax)
	fstpt RX_CT
	jmp 50f
	// The general direction: θ' = atan(B/A).
10:	movzwl A_FIELD, %eax
	movzwl B_FIELD, %edx
	subl %eax, %edx
	cmpl $-100, %edx
	jl 20f                          // B more than 100 binades below A
	fldz
	cmpl $0x3FFF + 8000, %eax
	jbe 11f
	fstp %st(0)
	flds CONST(rxpi_down)
	jmp 12f
11:	cmpl $0x3FFF - 8000, %eax
	jae 12f
	fstp %st(0)
	flds CONST(rxpi_up)
12:	fldt B_CELL
	fscale                          // B', s
	fxch
	fldt A_CELL
	fscale
	fstp %st(1)                     // A', B'
	call zar2math_kernel_EXTATN     // θ' head, tail
	GOT_BASE
	// φ = n·θ': with θ's head split into 32-bit halves, each half's product with n (31 bits at
	// most) is exact, so p = n·head has the error (n·hh - p) + n·hl.
	fld %st(0)
	SPLIT_TOP                       // hh, hl, head, tail
	fld %st(2)
	fimull 40(%ebp)                 // p
	fld %st(1)
	fimull 40(%ebp)
	fsub %st(1), %st
	fld %st(3)
	fimull 40(%ebp)
	faddp                           // e, p, hh, hl, head, tail
	fld %st(5)
	fimull 40(%ebp)
	faddp                           // e + n·tail, p, hh, hl, head, tail
	fstp %st(5)
	fstp %st(3)                     // hh, hl, p, t
	fstp %st(0)
	fstp %st(0)
	FAST_TWO_SUM
	STORE_PAIR PHI
	DL_DIV QP, PHI, HALF_PI
	fldt Q_HEAD
	frndint                         // k
	fld %st(0)
	fistpll K_CELL
	fldt Q_HEAD
	fsubp                           // q head - k (exact)
	fldt Q_TAIL
	fxch
	FAST_TWO_SUM
	STORE_PAIR QP
	DL_MUL RP, QP, HALF_PI          // r
	fldt R_HEAD
	fstpt RX_RH
	fldt R_TAIL
	fstpt RX_RL
	movl RX_RH_TOP, %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x3FDD0000, %eax
	jb 15f                          // |r| < 2^-34
	EXTENDED_SINCOS_OF_R 40f
	jmp 40f
15:	fldt RX_RH                      // (r, 1)
	fsts RX_RS
	flds RX_RS
	fld %st(0)
	fstpt RX_SH
	fsubrp                          // rh - its head
	fldt RX_RL
	faddp
	fstpt RX_ST
	jmp 21f
	// B far below A: (1, n·B/A), the sine as significand and binary exponent.
20:	fldt A_CELL
	fxtract                         // mA, eA
	fxch
	fistpl EXP_A
	fldt B_CELL
	fxtract                         // mB, eB, mA
	fxch
	fistpl EXP_B
	fdivp                           // mB/mA
	fimull 40(%ebp)                 // s
	fsts RX_RS
	flds RX_RS
	fld %st(0)
	fstpt RX_SH
	fsubrp
	fstpt RX_ST
	movl EXP_B, %eax
	subl EXP_A, %eax
	movl %eax, SC_S
	movl $0, K_CELL
21:	fld1
	fstpt RX_CH
	fldz
	fstpt RX_CT
	// The symmetries: j, s2 and the quadrant Q = n·j + s2·k; s1 the sign of im.
40:	movzbl 17(%ebp), %edx
	shrl $7, %edx                   // re negative
	movl SWAP, %eax
	testl %eax, %eax
	jnz 41f
	leal (%edx,%edx), %eax          // j = 0 or 2, s2 negative for a negative re
	jmp 42f
41:	xorl $1, %edx                   // j = 1, s2 negative for a positive re
42:	imull 40(%ebp), %eax            // n·j
	testl %edx, %edx
	jz 43f
	subl K_CELL, %eax
	fldt RX_SH
	fchs
	fstpt RX_SH
	fldt RX_ST
	fchs
	fstpt RX_ST
	jmp 44f
43:	addl K_CELL, %eax
44:	movl %eax, RX_Q
	movzbl 33(%ebp), %eax
	shrl $7, %eax
	movl %eax, SIGN1
	// The parts unscaled, the modulus times (cos, sin) as pairs: with single heads the product
	// of the heads is exact, the smaller terms are added first.
50:	PART_TIMES_MODULUS RX_SH, RX_ST  // imaginary
	PART_TIMES_MODULUS RX_CH, RX_CT  // real, imaginary
	movl N_CELL, %eax
	movl %eax, SC_RE
	addl SC_S, %eax
	movl %eax, SC_IM
	movl RX_Q, %eax
	testl $1, %eax
	jz 51f
	fxch                            // odd quadrant: the parts exchanged, with their scales
	movl SC_RE, %edx
	pushl SC_IM
	popl SC_RE
	movl %edx, SC_IM
51:	andl $3, %eax
	leal -1(%eax), %edx
	cmpl $1, %edx
	ja 52f
	fchs                            // quadrant 1 or 2: the real part negated
52:	cmpl $2, %eax
	jb 53f
	fxch                            // quadrant 2 or 3: the imaginary part negated
	fchs
	fxch
53:	cmpl $0, SIGN1
	je 54f
	fxch
	fchs
	fxch
54:	fildl SC_RE
	fxch
	fscale
	fstp %st(1)                     // real, imaginary
	fxch
	fildl SC_IM
	fxch
	fscale
	fstp %st(1)
	fxch
	fwait
	KERNEL_RETURN(_ZARTRXPI)
	// re infinite: ZAR2049 for a nonzero im or n = 0; otherwise ZAR2095 with the limit.
80:	movl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jnz 90f
	movl 40(%ebp), %eax
	testl %eax, %eax
	jz 90f
	fldz                            // the imaginary part +0
	js 81f
	fldt 8(%ebp)                    // n > 0: ±inf
	testl $1, %eax
	jnz 82f
	fabs
	jmp 82f
81:	fldz                            // n < 0: ±0
	testl $1, %eax
	jz 82f
	testb $0x80, 17(%ebp)
	jz 82f
	fchs
82:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
85:	cmpl $0, 40(%ebp)               // z = 0
	jle 86f
	fldz
	fldz
	fwait
	KERNEL_RETURN(_ZARTRXPI)
86:	SIGNAL TOKEN_ZAR2048
87:	fldz                            // n = 0: (1, +0)
	fld1
	fwait
	KERNEL_RETURN(_ZARTRXPI)
90:	SIGNAL TOKEN_ZAR2049
91:	SIGNAL TOKEN_ZAR2075
92:	SIGNAL TOKEN_ZAR2074
93:	SIGNAL TOKEN_ZAR2073
94:	testb $0x80, W_SIGN
	jnz 95f
	SIGNAL TOKEN_ZAR2094
95:	SIGNAL TOKEN_ZAR2061
KERNEL_END(_ZARTRXPI)

	.section .note.GNU-stack, "", @progbits
