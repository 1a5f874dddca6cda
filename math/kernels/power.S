// Power kernels of the real types: XPI, x ** n with a 32-bit integer exponent (S, D, Q), and
// XPS, XPD, XPQ, x ** y with an exponent of the base's type. Called by the register-form
// entries of the same names and the callable services, in the kernel calling form: the base by
// value at 8(%ebp), then the exponent; the result in ST0.
//
// Locals of the S and D kernels: -12 token copy, -24 range-probe cell.
// Locals of the Q kernels: see the defines of the extended base-2 logarithm below.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "single_logarithm.inc"
#include "single_power_of_two.inc"
#include "sse_doubles.inc"
#include "single_power.inc"
#include "power_by_pairs.inc"

#define TOKEN_ZAR2004 149
#define TOKEN_ZAR2023 183
#define TOKEN_ZAR2041 206
#define TOKEN_ZAR2043 208
#define TOKEN_ZAR2044 209
#define TOKEN_ZAR2045 210
#define TOKEN_ZAR2066 262
#define TOKEN_ZAR2068 264

#define PROBE_CELL -24(%ebp)

	.section .rodata
#include "single_power_of_two_table.inc"
#include "single_power_table.inc"
	.text

// ---------------------------------------------------------------------------------------------
// Operand tests of the S and D kernels on the image of the operand at off(%ebp).

// Jumps to inf when the operand is infinite and to nan when it is a NaN. Clobbers EDX.
.macro CLASS_S off, inf, nan
	movl \off(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x7F800000, %edx
	je \inf
	ja \nan
.endm
.macro CLASS_D off, inf, nan
	movl \off+4(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $0x7FF00000, %edx
	jb .Lfinite\@
	ja \nan
	cmpl $0, \off(%ebp)
	jne \nan
	jmp \inf
.Lfinite\@:
.endm
// Jumps to target when the operand is ±0. Clobbers EDX.
.macro IF_ZERO_S off, target
	testl $0x7FFFFFFF, \off(%ebp)
	jz \target
.endm
.macro IF_ZERO_D off, target
	movl \off+4(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	orl \off(%ebp), %edx
	jz \target
.endm

#include "squarings.inc"

// Jumps to target unless the single at off(%ebp) is normal. Clobbers EDX.
.macro UNLESS_NORMAL_S off, target
	movl \off(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	subl $0x00800000, %edx
	cmpl $0x7F000000, %edx
	jae \target
.endm

// ---------------------------------------------------------------------------------------------
// XPI of S and D: x at 8(%ebp), n right after it. -512 <= n <= 1024 by repeated squaring (of
// 1/x for n < 0, where a zero x raises zero divide); otherwise 2^(n·log2|x|), negated for a
// negative x and odd n. One store of the result in the operand's format, so that overflow and
// underflow of that format trap inside the kernel.

.macro REAL_XPI name, code, args, flags, frame, key, trailer_key, w, sfx, probe, class, if_zero
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	\class 8, 30f, 40f
	movl 8+\w(%ebp), %eax           // n
	cmpl $-512, %eax
	jl 20f
	cmpl $1024, %eax
	jg 20f
	testl %eax, %eax
	jnz 2f
	\if_zero 8, 45f                 // 0 ** 0
	fld1
	fwait
	KERNEL_RETURN_ \flags, \frame
2:	fld\sfx 8(%ebp)
	testl %eax, %eax
	jns 3f
	fld1
	fdivp                           // 1/x
	negl %eax
3:	SQUARINGS
	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
20:	\if_zero 8, 25f
	fildl 8+\w(%ebp)
	fld\sfx 8(%ebp)
	fabs
	fyl2x                           // n·log2|x|
	POWER_OF_TWO
	testl $1, %eax
	jz 21f
	testl $0x80000000, 8+\w-4(%ebp)
	jz 21f
	fchs
21:	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
25:	testl %eax, %eax                // zero base, large |n|: +0 for n > 0
	jle 45f
	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
	// Infinite base: ZAR2043 for n = 0, ±0 for n < 0, ±inf with ZAR2095 for n > 0; negative
	// for a negative base and odd n.
30:	movl 8+\w(%ebp), %eax
	testl %eax, %eax
	jz 46f
	js 31f
	fld\sfx 8(%ebp)
	testl $1, %eax
	jnz 32f
	fabs
32:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
31:	fldz
	testl $1, %eax
	jz 33f
	testl $0x80000000, 8+\w-4(%ebp)
	jz 33f
	fchs
33:	fwait
	KERNEL_RETURN_ \flags, \frame
40:	fld\sfx 8(%ebp)                 // NaN: itself, after the probe
	fld\sfx 8(%ebp)
	fldz
	fcompp
	fwait
	KERNEL_RETURN_ \flags, \frame
45:	SIGNAL TOKEN_ZAR2004
46:	SIGNAL TOKEN_ZAR2043
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	REAL_XPI _ZARTSXPI, KERNEL_CONSTANTS(_ZARTSXPI), 4, s, PROBE_SINGLE, CLASS_S, IF_ZERO_S
	REAL_XPI _ZARTDXPI, KERNEL_CONSTANTS(_ZARTDXPI), 8, l, PROBE_DOUBLE, CLASS_D, IF_ZERO_D

// ---------------------------------------------------------------------------------------------
// The extended base-2 logarithm and power of two of the Q kernels.
//
// log2 x of a positive finite x is carried as LS, a head of 24 bits, and LT, the rest, so that
// a multiplier of up to 40 bits times LS is exact. x = 2^e·m with m in [0.75, 1.5), t = m - 1.
// For t outside (-2^-9, 2^-8) a row of the logarithm table with c near t gives
// log2(1 + c) as a head and a tail, and d = t - c; otherwise c = 0 (the all-zero row). Then
// log2((1 + t)/(1 + c)) as a head H and a rest R: by a series while |y·t| < 76 (y the
// multiplier), by the form in s = d/(2 + t + c) beyond, where the fraction of y·log2 x needs
// every bit of the head and tail.

#define QX -48(%ebp)                    // the operand |x|, extended
#define QY -64(%ebp)                    // the multiplier, full (extended)
#define QYS -80(%ebp)                   // its head (24 bits)
#define QYT -96(%ebp)                   // its rest
#define QT -112(%ebp)                   // t, then d
#define QE -128(%ebp)                   // e
#define QH -144(%ebp)                   // H
#define QR -160(%ebp)                   // R
#define QLS -176(%ebp)                  // LS
#define QLT -192(%ebp)                  // LT
#define QS -208(%ebp)                   // s of the atanh form
#define QST -224(%ebp)                  // s_t
#define QNEG -228(%ebp)                 // 1 when the result is negated
#define QSCELL -232(%ebp)               // a single cell
#define QDCELL -240(%ebp)               // a double cell
#define QDCELL_HIGH -236(%ebp)
#define QI64 -248(%ebp)                 // a 64-bit integer cell

	.section .rodata
	.p2align 4
	QLOG_CONSTANTS
	.p2align 3
.Lqlog_c3:
	.double 0.48089834696298794
.Lqlog_c4:
	.double -0.3606737602222412
.Lqlog_c5:
	.double 0.2885390081309589
.Lqlog_c6:
	.double -0.24044917340983782
.Lqlog_c7:
	.double 0.20610418915748596
.Lqlog_a2:
	.double 0.5770780163555862
.Lqlog_a3:
	.double 0.41219858296423584
.Lqlog_2_ln2_tail:
	.double 3.851925982253235e-08
.Lqlog_u1:
	.double 0.16015100463940046
.Lqlog_u2:
	.double -0.0832561629972462
.Lqlog_u3:
	.double 0.04616701971663482
.Lqlog_u4:
	.double -0.026667116063183904
.Lqlog_u5:
	.double 0.015843631042603532
.Lqlog_u6:
	.double -0.009610779163984772
	.p2align 4
.Lqlog_u0:                              // -0x1.62e42fefa39ef342p-2
	.long 0xD1CF79A1, 0xB17217F7
	.short 0xBFFD
	.p2align 2
.Lqlog_c8:
	.float -0.1803423911333084
.Lqlog_a4:
	.float 0.3206093907356262
.Lqlog_u7:
	.float 0.005921715404838324
.Lqlog_c1:
	.float 1.44140625
.Lqlog_2_ln2_head:
	.float 2.8853900432586669921875
.Lq_three_halves:
	.float 1.5
.Lq_half:
	.float 0.5
.Lq_two:
	.float 2.0
.Lq_76:
	.float 76.0
.Lq_round:
	.long 0x5F400000                // 1.5·2^63
.Lq_2p62:
	.long 0x5E800000                // 2^62
.Lq_scale_out:
	.long 0x47000000                // 32768
	.p2align 3
.Lqpow_pivots:
	PIVOT_TABLE
	.p2align 2
.Lqlog_table:
	QLOG_TABLE

	.text

// QLS, QLT := log2 of the positive finite QX, for the multiplier whose magnitude is at QY.
// Needs ECX (GOT_BASE); clobbers EAX, EDX; the x87 stack is empty before and after.
.macro QLOG2
	fldt QX
	fxtract                         // m in [1, 2), e (a denormal x is normalised)
	flds .Lq_three_halves@GOTOFF(%ecx)
	fcomip %st(1), %st
	ja .Lhalf\@
	fmuls .Lq_half@GOTOFF(%ecx)     // m >= 1.5: m/2, e + 1
	fxch
	fld1
	faddp
	fxch
.Lhalf\@:
	fxch
	fstpt QE
	fld1
	fsubrp                          // t = m - 1 (exact)
	fstl QDCELL
	fstpt QT
	// The row: from t as a double, its exponent field and four leading fraction bits.
	movl QDCELL_HIGH, %edx
	movl %edx, %eax
	shrl $16, %eax
	andl $0x7FFF, %eax
	testl %edx, %edx
	js .Lnegative\@
	subl $0x3F70, %eax
	jl .Lnone\@                     // t < 2^-8
	cmpl $111, %eax
	jbe .Lrow\@
	movl $111, %eax
	jmp .Lrow\@
.Lnegative\@:
	subl $0x3EF0, %eax
	cmpl $112, %eax
	jl .Lnone\@                     // |t| < 2^-9
	cmpl $224, %eax
	jbe .Lrow\@
	movl $224, %eax
	jmp .Lrow\@
.Lnone\@:
	movl $225, %eax
.Lrow\@:
	imull $34, %eax, %edx
	leal .Lqlog_table@GOTOFF(%ecx,%edx), %edx
	// d = t - c; |y·t| against 76.
	fldt QT
	fld %st(0)
	fabs
	fldt QY
	fabs
	fmulp
	flds .Lq_76@GOTOFF(%ecx)
	fcomip %st(1), %st
	fstp %st(0)                     // t
	jbe .Latanh\@
	cmpl $225, %eax
	jne .Lentry\@
	// No row, series: H = 1.44140625·t, R = t·(q + t·(c2 + ... + t·c8)).
	fld %st(0)
	fmuls .Lqlog_c1@GOTOFF(%ecx)
	fstpt QH
	flds .Lqlog_c8@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_c7@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_c6@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_c5@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_c4@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_c3@GOTOFF(%ecx)
	fmul %st(1), %st
	fldt .Lqlog_c2@GOTOFF(%ecx)
	faddp
	fmul %st(1), %st
	fldt .Lqlog_q@GOTOFF(%ecx)
	faddp
	fmulp
	fstpt QR
	jmp .Lsum\@
	// Row, series: u = d·h + d·l, H = d·h (exact), R = d·l + u²·U(u) + tail of log2(1 + c).
.Lentry\@:
	fsubs (%edx)                    // d
	fld %st(0)
	fmuls 20(%edx)                  // H, d
	fxch
	fldt 24(%edx)
	fmulp                           // d·l, H
	fld %st(1)
	fstpt QH
	fld %st(0)
	faddp %st, %st(2)               // d·l, u
	fxch                            // u, d·l
	flds .Lqlog_u7@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_u6@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_u5@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_u4@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_u3@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_u2@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_u1@GOTOFF(%ecx)
	fmul %st(1), %st
	fldt .Lqlog_u0@GOTOFF(%ecx)
	faddp                           // U(u), u, d·l
	fxch
	fmul %st(0), %st
	fmulp                           // u²·U(u), d·l
	faddp
	faddl 12(%edx)
	fstpt QR
	jmp .Lsum\@
	// The atanh form, with or without a row: den = 2c + 2 + d, carried exactly as den_s (a
	// single) and den_t = ((2c + 2) - den_s) + d; s = d/den and its head s_s (a single) and
	// tail s_t = ((d - s_s·den_s) - s_s·den_t)/den; H = s_s·(2/ln 2 head) (exact),
	// R = s³·(a1 + s²·(a2 + s²·(a3 + s²·a4))) + ((s_t·2/ln 2 + tail of log2(1 + c))
	// + s_s·(2/ln 2 tail)).
.Latanh\@:
	fsubs (%edx)                    // d
	flds (%edx)
	fadd %st(0), %st
	fadds .Lq_two@GOTOFF(%ecx)      // 2c + 2, d
	fld %st(0)
	fadd %st(2), %st                // den, 2c + 2, d
	fsts QDCELL                     // den_s, a single in QDCELL's low word
	flds QDCELL
	fsubr %st(2), %st               // (2c + 2) - den_s, den, 2c + 2, d
	fadd %st(3), %st                // den_t
	fstp %st(2)                     // den, den_t, d
	fld %st(2)
	fdiv %st(1), %st                // s, den, den_t, d
	fld %st(0)
	fstpt QS
	fstps QSCELL                    // s_s; den, den_t, d
	flds QSCELL
	fmul %st, %st(2)                // s_s, den, s_s·den_t, d
	flds QDCELL
	fmulp                           // s_s·den_s, den, s_s·den_t, d
	fsubr %st(3), %st               // d - s_s·den_s
	fsub %st(2), %st                // (d - s_s·den_s) - s_s·den_t
	fdiv %st(1), %st                // s_t, den, s_s·den_t, d
	fstpt QST
	fstp %st(0)
	fstp %st(0)
	fstp %st(0)
	flds QSCELL
	fmuls .Lqlog_2_ln2_head@GOTOFF(%ecx)
	fstpt QH
	fldt QS
	fld %st(0)
	fmul %st(0), %st                // s², s
	flds .Lqlog_a4@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_a3@GOTOFF(%ecx)
	fmul %st(1), %st
	faddl .Lqlog_a2@GOTOFF(%ecx)
	fmul %st(1), %st
	fldt .Lqlog_a1@GOTOFF(%ecx)
	faddp                           // poly, s², s
	fmulp
	fmulp                           // s³·poly
	fldt QST
	fldt .Lqlog_2_ln2@GOTOFF(%ecx)
	fmulp
	faddl 12(%edx)
	flds QSCELL
	fmull .Lqlog_2_ln2_tail@GOTOFF(%ecx)
	faddp
	faddp
	fstpt QR
	// LS = single(((e + head) + H) + R), LT = (((e - LS) + head) + H) + R.
.Lsum\@:
	fldt QE
	faddl 4(%edx)
	fldt QH
	faddp
	fldt QR
	faddp
	fstps QSCELL
	flds QSCELL
	fld %st(0)
	fstpt QLS
	fldt QE
	fsubp                           // e - LS (top minus below)
	faddl 4(%edx)
	fldt QH
	faddp
	fldt QR
	faddp
	fstpt QLT
.endm

// ST0 := 2^(y·L) for y = QYS + QYT (QY = y) and L = QLS + QLT: N = QYS·QLS rounded (exact
// product), g = QYS·QLS - N, a pivot (c, 2^c) by |g| and its sign, f = (g - c) + (y·LT +
// QYT·LS), and 2^c·(2^f - 1) + 2^c scaled by 2^N. A product of 2^62 or more, which adding
// 1.5·2^63 no longer rounds, gives 2^(±32768), so that the scaling overflows or underflows
// as the power does. Needs ECX; clobbers EAX, EDX.
.macro QPOW2
	fldt QYS
	fldt QLS
	fmulp                           // P
	fld %st(0)
	fabs
	flds .Lq_2p62@GOTOFF(%ecx)
	fcomip %st(1), %st
	fstp %st(0)
	ja .Lin_range\@
	ftst
	fnstsw %ax
	fstp %st(0)
	flds .Lq_scale_out@GOTOFF(%ecx)
	testl $0x0100, %eax
	jz .Lpositive\@
	fchs
.Lpositive\@:
	fld1
	fscale
	fstp %st(1)
	jmp .Lend\@
.Lin_range\@:
	fld %st(0)
	fadds .Lq_round@GOTOFF(%ecx)
	fsubs .Lq_round@GOTOFF(%ecx)    // N, P
	fld %st(0)
	fsubr %st(2), %st               // g = P - N, N, P
	fstp %st(2)
	fxch                            // g, N
	fstl QDCELL
	movl QDCELL_HIGH, %edx
	movl %edx, %eax
	andl $0x7FFFFFFF, %eax
	shrl $31, %edx                  // the sign of g
	cmpl $0x3FC00000, %eax          // |g| <= 0.125
	jbe .Lpivot\@
	addl $2, %edx
	cmpl $0x3FD00000, %eax          // <= 0.25
	jbe .Lpivot\@
	addl $2, %edx
	cmpl $0x3FD80000, %eax          // <= 0.375
	jbe .Lpivot\@
	addl $2, %edx
.Lpivot\@:
	shll $4, %edx
	leal .Lqpow_pivots@GOTOFF(%ecx,%edx), %edx
	fsubl (%edx)                    // g - c, N
	fldt QY
	fldt QLT
	fmulp
	fldt QYT
	fldt QLS
	fmulp
	faddp
	faddp                           // f, N
	f2xm1
	fmull 8(%edx)
	faddl 8(%edx)
	fscale
	fstp %st(1)
.Lend\@:
.endm

// ---------------------------------------------------------------------------------------------
// XPI of Q: x at 8(%ebp) (sign and exponent at 16), n at 24.

// The opening of the Q kernels: jumps to inf for an infinite base; otherwise the base is
// compared with zero, where a NaN or an unsupported encoding traps (and jumps to nan under a
// masked invalid operation), and the kernel goes on at zero or positive with the base on the
// x87 stack, or right after the macro for a negative base (for any sign without positive).
.macro Q_BASE inf, nan, zero, positive
	GOT_BASE
	movl $0, QNEG
	movzwl 16(%ebp), %edx
	andl $0x7FFF, %edx
	cmpl $0x7FFF, %edx
	jne .Lfinite\@
	cmpl $0x80000000, 12(%ebp)
	jne .Lfinite\@
	cmpl $0, 8(%ebp)
	je \inf
.Lfinite\@:
	fldt 8(%ebp)
	fldz
	fcomip %st(1), %st
	fwait
	jp \nan
	je \zero
	.ifnb \positive
	jb \positive
	.endif
.endm

#define QFX -64(%ebp)                   // the pairs of the power by pairs
#define QFX_TAIL -56(%ebp)
#define QFR -80(%ebp)
#define QFR_TAIL -72(%ebp)

KERNEL_BEGIN(_ZARTQXPI)
	Q_BASE 30f, 48f, 25f
	movl 24(%ebp), %eax             // x on the stack, neither zero nor NaN
	testl %eax, %eax
	jz 10f
	cmpl $2, %eax
	je 12f
	cmpl $-1, %eax
	je 13f
	cmpl $1, %eax
	je 14f
	PAIRS_SCREEN 16(%ebp), 1f
	POWER_BY_PAIRS 24(%ebp), QFX, QFX_TAIL, QFR, QFR_TAIL, 1f, QSCELL
	jmp 91f
1:	movl 24(%ebp), %eax
	testl $0x8000, 16(%ebp)
	jz 2f
	fabs                            // negative base: |x|, negated for odd n
	testl $1, %eax
	jz 2f
	movl $1, QNEG
2:	fstpt QX
	fildl 24(%ebp)
	fld %st(0)
	fstpt QY
	fstpt QYS
	fldz
	fstpt QYT
	QLOG2
	QPOW2
	cmpl $0, QNEG
	je 91f
	fchs
	jmp 91f
10:	fstp %st(0)                     // n = 0: 1
	fld1
	jmp 91f
12:	fmul %st(0), %st                // n = 2
	jmp 91f
13:	fld1                            // n = -1
	fdivp
	jmp 91f
14:	testl $0x80000000, 12(%ebp)     // n = 1: x, unless its integer bit is clear
	jz 47f
91:	fwait
	KERNEL_RETURN(_ZARTQXPI)
25:	fstp %st(0)                     // zero base: +0 for n > 0
	cmpl $0, 24(%ebp)
	jle 45f
	fldz
	fwait
	KERNEL_RETURN(_ZARTQXPI)
30:	movl 24(%ebp), %eax             // infinite base, as the S and D kernels
	testl %eax, %eax
	jz 46f
	js 31f
	fldt 8(%ebp)
	testl $1, %eax
	jnz 32f
	fabs
32:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
31:	fldz
	testl $1, %eax
	jz 33f
	testl $0x8000, 16(%ebp)
	jz 33f
	fchs
33:	fwait
	KERNEL_RETURN(_ZARTQXPI)
45:	SIGNAL TOKEN_ZAR2004
46:	SIGNAL TOKEN_ZAR2043
47:	SIGNAL TOKEN_ZAR2066
48:	fld1                            // the default NaN
	fmulp
	fwait
	KERNEL_RETURN(_ZARTQXPI)
KERNEL_END(_ZARTQXPI)

// ---------------------------------------------------------------------------------------------
// XPS and XPD: x at 8(%ebp), y right after it. An integral y (tested below 2^24 for S, 2^53 for
// D) of at most 1024 in magnitude powers by repeated squaring; a larger integral y through
// 2^(y·log2|x|) with the sign of an odd power; any other y through 2^(y·log2 x) on x itself,
// where a negative x raises invalid operation and a zero x with y < 0 zero divide. One store
// of the result in the operand's format.
//
// Locals: -12 token copy, -16 and -20 the cells of SINGLE_LOG (S), -24 range-probe cell, -32
// the integral y as a 64-bit integer.

#define YINT -32(%ebp)

// REAL_XPS: limit is the image of 1024 (S: the word; D: the high word), big that of the
// first magnitude treated as non-integral (2^24, 2^53), one that of 1.0 and inf_word that of
// infinity; hw the offset of the word that holds the sign, exponent and leading fraction bits
// within the operand.
.macro REAL_XPS name, code, args, flags, frame, key, trailer_key, w, sfx, probe, if_special, if_zero, class, hw, limit, big, one, inf_word
	KERNEL_BEGIN_ \name, \code, \args, \flags, \frame, \key, \trailer_key
	// NaN tests: an infinite or NaN operand is compared with zero.
	\if_special 8, 1f
2:	\if_special 8+\w, 3f
4:	\if_zero 8+\w, 10f              // y = ±0
	movl 8+\w+\hw(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $\big, %eax
	jae 40f                         // too large to be examined: not integral
	cmpl $\one, %eax
	jb 40f                          // |y| < 1
	fld\sfx 8+\w(%ebp)
	fld %st(0)
	fistpll YINT
	fildll YINT
	fucomip %st(1), %st
	fstp %st(0)
	jne 40f                         // not integral
	\class 8, 30f, 50f
	cmpl $\limit, %eax
	ja 20f
	// Integral y, |y| <= 1024: squaring, of 1/x for y < 0.
	movl YINT, %eax
	fld\sfx 8(%ebp)
	testl %eax, %eax
	jns 5f
	fld1
	fdivp
	negl %eax
5:	SQUARINGS
	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
	// Integral y, |y| > 1024: 2^(y·log2|x|), negated for a negative x and odd y.
20:	\if_zero 8, 25f
	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	fabs
	fyl2x
	POWER_OF_TWO
	testl $1, YINT
	jz 21f
	testl $0x80000000, 8+\hw(%ebp)
	jz 21f
	fchs
21:	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
25:	testl $0x80000000, 8+\w+\hw(%ebp)   // zero x: +0 for y > 0, ZAR2068 for y < 0
	jnz 68f
	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
	// Integral y, infinite x: ±0 for y < 0, ±inf with ZAR2095 for y > 0.
30:	testl $0x80000000, 8+\w+\hw(%ebp)
	jnz 31f
	fld\sfx 8(%ebp)
	testl $1, YINT
	jnz 32f
	fabs
32:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
31:	fldz
	testl $1, YINT
	jz 33f
	testl $0x80000000, 8+\hw(%ebp)
	jz 33f
	fchs
33:	fwait
	KERNEL_RETURN_ \flags, \frame
	// y = ±0: ZAR2068 for a zero x, ZAR2043 for an infinite x, otherwise 1.
10:	\if_zero 8, 68f
	movl 8+\hw(%ebp), %edx
	andl $0x7FFFFFFF, %edx
	cmpl $\inf_word, %edx
	jne 11f
	.ifc \sfx, l
	cmpl $0, 8(%ebp)
	jne 11f
	.endif
	SIGNAL TOKEN_ZAR2043
11:	fld1
	fwait
	KERNEL_RETURN_ \flags, \frame
	// Other y (not integral, below 1, too large, or infinite).
40:	\if_zero 8, 45f
	movl 8+\w+\hw(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $\inf_word, %eax
	jne 50f
	.ifc \sfx, l
	cmpl $0, 8+\w(%ebp)
	jne 50f
	.endif
	// y = ±inf: ZAR2068 for a negative x, ZAR2045 for x = 1, the general formula for +inf
	// (invalid operation), otherwise +inf with ZAR2095 or +0 by |x| against 1.
	testl $0x80000000, 8+\hw(%ebp)
	jnz 68f
	\if_special 8, 50f
	fld\sfx 8(%ebp)
	fld1
	fcomip %st(1), %st
	fstp %st(0)
	je 69f
	seta %al                        // x < 1
	movl 8+\w+\hw(%ebp), %edx
	shrl $31, %edx                  // y = -inf
	xorb %dl, %al
	jz 46f
	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
46:	movl $0x7F800000, PROBE_CELL
	flds PROBE_CELL
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
45:	testl $0x80000000, 8+\w+\hw(%ebp)   // zero x: +0 for y > 0, ZAR2068 for y = -inf
	jz 47f
	movl 8+\w+\hw(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $\inf_word, %eax
	jne 50f
	.ifc \sfx, l
	cmpl $0, 8+\w(%ebp)
	jne 50f
	.endif
	jmp 68f
47:	fldz
	fwait
	KERNEL_RETURN_ \flags, \frame
	// The general formula on x itself; log2 of a positive normal single by the single
	// logarithms' table and series (no exception but precision) and then 2^t by the short
	// power of two where |t| < 125, any other x by FYL2X and any other t by POWER_OF_TWO.
50:	.ifc \sfx, s
	movl 8(%ebp), %eax
	leal -0x00800000(%eax), %edx
	cmpl $0x7F000000, %edx
	jae 56f
	GOT_BASE
	UNLESS_NORMAL_S 8+\w, 53f       // y normal: the doubles, when the SSE control register allows
	IF_SSE_DOUBLES 54f, -16(%ebp)
	movl 8(%ebp), %eax
53:	SINGLE_LOG log2, -16(%ebp), -20(%ebp)
	fmuls 8+\w(%ebp)               // t
	fld %st(0)
	fabs
	flds zar2math_single_exp2+SINGLE_EXP2_BOUND@GOTOFF(%ecx)
	fucomip %st(1), %st
	fstp %st(0)
	jbe 52f                         // |t| >= 125 (or a NaN): F2XM1 and FSCALE, and the probe
	SINGLE_POWER_OF_TWO PROBE_CELL  // within the single range
	fwait
	KERNEL_RETURN_ \flags, \frame
54:	SINGLE_POWER_DOUBLE 8(%ebp), 8+\w(%ebp), YINT, 55f
	fwait
	KERNEL_RETURN_ \flags, \frame
55:	fldl YINT                       // |t| >= 125: F2XM1 and FSCALE, and the probe
	jmp 52f
	// A positive denormal x and a normal y: x·2^64 in the doubles, when they may be used.
56:	decl %eax
	cmpl $0x007FFFFF, %eax
	jae 51f
	UNLESS_NORMAL_S 8+\w, 51f
	GOT_BASE
	IF_SSE_DOUBLES 57f, -16(%ebp)
	jmp 51f
57:	flds 8(%ebp)                    // the denormal operand, as the x87 way takes it
	fmuls zar2math_single_power+SINGLE_POWER_TWO64@GOTOFF(%ecx)
	fstps -20(%ebp)
	SINGLE_POWER_DOUBLE -20(%ebp), 8+\w(%ebp), YINT, 55b, $-64
	fwait
	KERNEL_RETURN_ \flags, \frame
	.endif
51:	fld\sfx 8+\w(%ebp)
	fld\sfx 8(%ebp)
	fyl2x
52:	POWER_OF_TWO
	\probe PROBE_CELL
	fwait
	KERNEL_RETURN_ \flags, \frame
1:	fld\sfx 8(%ebp)                 // x infinite or NaN
	fldz
	fcompp
	fwait
	\class 8, 2b, 50b               // a NaN under a masked invalid operation: the formula
3:	fld\sfx 8+\w(%ebp)              // y infinite or NaN
	fldz
	fcompp
	fwait
	\class 8+\w, 4b, 50b
68:	SIGNAL TOKEN_ZAR2068
69:	SIGNAL TOKEN_ZAR2045
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	REAL_XPS _ZARTSXPS, KERNEL_CONSTANTS(_ZARTSXPS), 4, s, PROBE_SINGLE, IF_SPECIAL_S, IF_ZERO_S, CLASS_S, 0, \
		0x44800000, 0x4B800000, 0x3F800000, 0x7F800000
	REAL_XPS _ZARTDXPD, KERNEL_CONSTANTS(_ZARTDXPD), 8, l, PROBE_DOUBLE, IF_SPECIAL_D, IF_ZERO_D, CLASS_D, 4, \
		0x40900000, 0x43400000, 0x3FF00000, 0x7FF00000

// ---------------------------------------------------------------------------------------------
// XPQ: x at 8(%ebp) (sign and exponent at 16), y at 24 (sign and exponent at 32; its
// magnitude key, the sign-and-exponent word with the top 16 significand bits, at 30).

// EDX := 1 for an odd integral y, 0 for an even one; jumps to nonint when y is not integral
// (|y| >= 2^64 counts as not integral). A NaN y traps here. The x87 stack is kept.
.macro Q_INTEGRAL_Y nonint
	fldt 24(%ebp)
	fldz
	fcomip %st(1), %st
	fwait
	jp .Lpop_out\@
	movl 30(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x403F8000, %eax
	jae .Lpop_out\@                 // |y| >= 2^64
	xorl %edx, %edx
	cmpl $0x403E8000, %eax
	jae .Leven\@                    // 2^63 <= |y| < 2^64: even
	fld %st(0)
	fistpll QI64
	fildll QI64
	fucomip %st(1), %st
	jne .Lpop_out\@
	movl QI64, %edx
	andl $1, %edx
.Leven\@:
	fstp %st(0)
	jmp .Ldone\@
.Lpop_out\@:
	fstp %st(0)
	jmp \nonint
.Ldone\@:
.endm

KERNEL_BEGIN(_ZARTQXPQ)
	Q_BASE 80f, 95f, 20f, 4f
	fabs                            // x < 0: y must be integral; |x|, negated for odd y
	Q_INTEGRAL_Y 68f
	movl %edx, QNEG
4:	movl 30(%ebp), %eax             // x > 0 from here
	andl $0x7FFFFFFF, %eax
	cmpl $0x3FAF8000, %eax
	jbe 30f                         // |y| below about 2^-80: 1
	cmpl $0x404F8000, %eax
	jae 50f                         // |y| >= 2^80, infinite or NaN
	fstpt QX
	fldt 24(%ebp)
	fld %st(0)
	fstpt QY
	fsts QSCELL
	flds QSCELL
	fld %st(0)
	fstpt QYS
	fsubrp                          // y - y_s
	fstpt QYT
	QLOG2
	QPOW2
90:	cmpl $0, QNEG
	je 91f
	fchs
91:	fwait
	KERNEL_RETURN(_ZARTQXPQ)
	// x = 0: +0 for y > 0; otherwise ZAR2068 (a NaN y traps first).
20:	fstp %st(0)
	fldt 24(%ebp)
	fldz
	fcomip %st(1), %st
	fstp %st(0)
	fwait
	jp 68f
	jae 68f
	fldz
	jmp 91b
30:	fstp %st(0)
	fld1
	jmp 91b
	// |y| >= 2^80: y = ±inf below; a NaN traps; x = 1 gives 1, otherwise ZAR2023 or ZAR2041
	// by the direction of the result.
50:	cmpl $0x7FFF8000, %eax
	jne 51f
	cmpl $0, 24(%ebp)
	jne 51f
	testl $0xFFFF, 28(%ebp)
	jz 85f                          // y = ±inf
51:	fldt 24(%ebp)
	fldz
	fcomip %st(1), %st
	fstp %st(0)
	fwait
	jp 95f
	fld1
	fcomip %st(1), %st
	je 90b                          // x = 1: x itself
	seta %al                        // x < 1
	movzwl 32(%ebp), %edx
	shrl $15, %edx                  // y < 0
	xorb %dl, %al
	jz 52f
	SIGNAL TOKEN_ZAR2041
52:	SIGNAL TOKEN_ZAR2023
	// x = ±inf: y integral, else ZAR2044; y = 0 ZAR2043; ±0 for y < 0; ±inf with ZAR2095 for
	// y > 0, negative for -inf and odd y.
80:	Q_INTEGRAL_Y 64f
	testl $0x8000, 16(%ebp)
	jnz 81f
	xorl %edx, %edx
81:	movl 24(%ebp), %eax
	orl 28(%ebp), %eax
	jz 63f                          // y = 0
	testl $0x8000, 32(%ebp)
	jz 82f
	fldz
	testl %edx, %edx
	jz 91b
	fchs
	jmp 91b
82:	fldt 8(%ebp)
	testl %edx, %edx
	jnz 83f
	fabs
83:	SIGNAL_WITH_RESULT TOKEN_ZAR2095
	// y = ±inf, x finite positive: ZAR2045 for x = 1; +inf with ZAR2095 or +0 by |x| against 1.
85:	fld1
	fcomip %st(1), %st
	fstp %st(0)
	je 69f
	seta %al                        // x < 1
	movzwl 32(%ebp), %edx
	shrl $15, %edx                  // y = -inf
	xorb %dl, %al
	jz 86f
	fldz
	jmp 91b
86:	movl $0x7F800000, QSCELL
	flds QSCELL
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
95:	fstp %st(0)                     // a NaN under a masked invalid operation: the default NaN
	movl $0xFFC00000, QSCELL
	flds QSCELL
	jmp 91b
63:	SIGNAL TOKEN_ZAR2043
64:	SIGNAL TOKEN_ZAR2044
68:	SIGNAL TOKEN_ZAR2068
69:	SIGNAL TOKEN_ZAR2045
KERNEL_END(_ZARTQXPQ)

	.section .note.GNU-stack, "", @progbits
