// Complex divide kernels T and E: (a + b·i) / (c + d·i) = ((ac + bd) + (bc - ad)·i) / (c² + d²),
// with a, b, c, d at 8(%ebp) on, one part width apart. The result goes back real part on top of
// the x87 stack, imaginary part below it.
//
// Both kernels screen b, d, a, c (a NaN raises invalid-operation there) and take these branches
// for infinite parts:
//   b infinite                                 ZAR2047
//   d infinite                                 none: the formula raises invalid-operation
//   a infinite, b or d not zero                ZAR2047
//   a infinite, c zero or infinite             ZAR2046
//   a infinite, otherwise                      (a/c, +0) and ZAR2095, the result on the stack
//   c infinite (a finite), b or d not zero     ZAR2047
//   c infinite (a finite), otherwise           (a/c, +0), that is a signed zero, no condition
// A zero divisor divides by zero in the formula, which raises the x87 exception.
//
// The single kernel's numerators and denominator are exact or rounded once in extended
// precision, and both go times the denominator's reciprocal, one division (so does the double
// kernel); a zero or infinite divisor is divided by, as the formula reads, so that 0/0 or ∞/∞
// raises the invalid operation. The double kernel adds the rounding errors of both products
// back into a numerator that cancels, as the double multiply kernel does.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "complex_parts.inc"
#include "double_length.inc"
#include "complex_arithmetic.inc"

// The infinite-operand branches: the kernel jumps to 1f (a infinite), 6f (c infinite) or 2f
// (ZAR2047).
.macro INFINITE_PARTS sfx, w, nonzero, zero, inf, flags, frame
1:	\nonzero 8+\w, 2f
	\nonzero 8+3*\w, 2f
	\zero 8+2*\w, 3f
	\inf 8+2*\w, 3f
	fldz
	fld\sfx 8(%ebp)
	fdiv\sfx 8+2*\w(%ebp)
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
6:	\nonzero 8+\w, 2f
	\nonzero 8+3*\w, 2f
	fldz
	fld\sfx 8(%ebp)
	fdiv\sfx 8+2*\w(%ebp)
	fwait
	KERNEL_RETURN_ \flags, \frame
2:	SIGNAL TOKEN_ZAR2047
3:	SIGNAL TOKEN_ZAR2046
.endm

// ---------------------------------------------------------------------------------------------
// T: a 8, b 12, c 16, d 20.
#define PROBE_S -16(%ebp)

KERNEL_BEGIN(_ZARTTDVD)
	SCREEN_S 12, 2f
	SCREEN_S 20, 4f
4:	SCREEN_S 8, 1f
	SCREEN_S 16, 6f
	movl 20(%ebp), %eax             // d infinite, or c = d = 0: the formula's own quotients
	addl %eax, %eax
	cmpl $0xFF000000, %eax
	je 9f
	movl 16(%ebp), %ecx
	addl %ecx, %ecx
	orl %ecx, %eax
	jz 9f
	T_DIVIDE PROBE_S
	fwait
	KERNEL_RETURN(_ZARTTDVD)
9:	T_DIVIDE PROBE_S, , quotient
	fwait
	KERNEL_RETURN(_ZARTTDVD)
	INFINITE_PARTS s, 4, NONZERO_S, ZERO_S, INF_S, KERNEL_FLAGS__ZARTTDVD, KERNEL_FRAME__ZARTTDVD
KERNEL_END(_ZARTTDVD)

// ---------------------------------------------------------------------------------------------
// E: a 8, b 16, c 24, d 32.

KERNEL_BEGIN(_ZARTEDVD)
	movl $0x43FA0000, FIVE_HUNDRED
	SCREEN_D 16, 2f
	SCREEN_D 32, 4f
4:	SCREEN_D 8, 1f
	SCREEN_D 24, 6f
	movl 36(%ebp), %eax             // d infinite, or c = d = 0: the formula's own quotients
	addl %eax, %eax
	cmpl $0xFFE00000, %eax
	je 9f
	movl 28(%ebp), %ecx
	addl %ecx, %ecx
	orl %ecx, %eax
	orl 24(%ebp), %eax
	orl 32(%ebp), %eax
	jz 9f
	E_DIVIDE PROBE_D, FIVE_HUNDRED, 5f, 7f
8:	E_DIVIDE_END PROBE_D
	fwait
	KERNEL_RETURN(_ZARTEDVD)
9:	E_DIVIDE PROBE_D, FIVE_HUNDRED, 5f, 7f, , quotient   // neither numerator cancels here
	E_DIVIDE_END PROBE_D, , quotient
	fwait
	KERNEL_RETURN(_ZARTEDVD)
7:	SPLIT_D 8, AH, AT               // the imaginary numerator cancels: (e(bc) - e(ad)) + (bc - ad)
	SPLIT_D 16, BH, BT
	SPLIT_D 24, CH, CT
	SPLIT_D 32, DH, DT
	fxch                            // ad, ni, bc, q, real
	PRODUCT_ERROR AH, AT, DH, DT
	fstp %st(1)                     // e(ad), ni, bc, q, real
	fxch %st(2)                     // bc, ni, e(ad), q, real
	PRODUCT_ERROR BH, BT, CH, CT
	fstp %st(1)                     // e(bc), ni, e(ad), q, real
	fsub %st(2), %st
	faddp
	fstp %st(1)                     // ni, q, real
	jmp 8b
5:	SPLIT_D 8, AH, AT               // the real numerator cancels: (e(bd) + e(ac)) + (ac + bd)
	SPLIT_D 16, BH, BT
	SPLIT_D 24, CH, CT
	SPLIT_D 32, DH, DT
	fxch                            // ac, nr, bd
	PRODUCT_ERROR AH, AT, CH, CT
	fstp %st(1)                     // e(ac), nr, bd
	fxch %st(2)                     // bd, nr, e(ac)
	PRODUCT_ERROR BH, BT, DH, DT
	fstp %st(1)                     // e(bd), nr, e(ac)
	fadd %st(2), %st
	faddp
	fstp %st(1)                     // nr
	E_DENOMINATOR reciprocal
	fxch
	fmul %st(1), %st                // real, q
	PROBE_DOUBLE PROBE_D
	fxch
	fldl 24(%ebp)                   // ni = c·b - a·d (the imaginary numerator cannot cancel too)
	fmull 16(%ebp)
	fldl 8(%ebp)
	fmull 32(%ebp)
	fsubr %st(1), %st
	fstp %st(1)
	jmp 8b
	INFINITE_PARTS l, 8, NONZERO_D, ZERO_D, INF_D, KERNEL_FLAGS__ZARTEDVD, KERNEL_FRAME__ZARTEDVD
KERNEL_END(_ZARTEDVD)

// ---------------------------------------------------------------------------------------------
// R: a 8, b 24, c 40, d 56, each in a 16-byte slot.
//
// The parts are classified b, d, a, c: an invalid part signals the token of all the invalid
// parts (ZAR2076 to ZAR2090); an infinite b or d is ZAR2047; then by a and c:
//   c = d = 0                                  ZAR2067, or ZAR2046 when a = b = 0 as well
//   c infinite, a finite: b or d not zero      ZAR2047; otherwise (a/c, +0), no condition
//   a infinite, c finite: b or d not zero      ZAR2047; c zero ZAR2046; else (a/c, +0), ZAR2095
//   a and c infinite                           ZAR2047 when b or d is not zero, else ZAR2046
//
// The numerators ac + bd and bc - ad and the denominator c² + d² are formed as double-length
// values (head and tail) from the products of the parts' halves, a numerator that cancels from
// exact products. A part is r + (((Nh - D1·r) - D2·r) + Nl)·q (in R_DIVIDE, one dependent step
// shorter, r + ((Nh - D1·r) + (Nl - D2·r))·q) with
// q = 1/Dh (in R_DIVIDE 1/(c·c + d·d) rounded at each step, within 2^-62 of the
// denominator), r the 32-bit head of Nh·q, D1 a 32-bit head of the denominator (of Dh; in
// R_DIVIDE of the sum of its heads' squares) and D2 the rest of the denominator: D1·r is exact, and the remainder of the numerator after r is found to the
// precision of its own 64 bits. Parts within [2^-500, 2^500) are computed so on the x87 stack
// (R_DIVIDE, which the register-form entry runs as well), each split once into halves kept as
// doubles; other normal parts are moved into that range each by its own power of two and
// computed by the same code (R_FAR_DIVIDE), the same bits scaled, the x87 raising overflow and
// underflow as each part is moved back; where a divisor part lies so far above the other that
// each part is one quotient, a/c and b/c or b/d and -a/d (R_FAR_DIVIDE_APART), those are
// divided as the zero d or c below. With a zero or denormal part the parts are scaled: a
// zero c or d gives the parts
// by one division each; otherwise every part is split into its significand and exponent (a
// zero a or b gets the significand 0 and the exponent -50000), a sum whose terms lie apart by
// more than 35 binary orders (the denominator) or 70 (a numerator) is its larger term, and the
// significands' quotient is scaled by 2^(kN - kD) at the end, where the x87 raises overflow and
// underflow.
//
// Locals: -12 token copy, -16 scratch integer, -20 kD, -24 kN, -28 to -40 the exponents of
// a, b, c, d; extended cells 16 bytes apart below.

#define TOKEN_ZAR2067 263

#define RD_N -16(%ebp)
#define RD_KD -20(%ebp)
#define RD_KN -24(%ebp)
#define RD_E0 -28                       // the exponents of a, b, c, d, 4 bytes apart
#define RD_EA -28(%ebp)
#define RD_EB -32(%ebp)
#define RD_EC -36(%ebp)
#define RD_ED -40(%ebp)
#define RD_M0 -56                       // the significands of a, b, c, d, 16 bytes apart
#define RD_MA -56(%ebp)
#define RD_MB -72(%ebp)
#define RD_MC -88(%ebp)
#define RD_MD -104(%ebp)
#define RD_H1 -120(%ebp)
#define RD_L1 -136(%ebp)
#define RD_H2 -152(%ebp)
#define RD_L2 -168(%ebp)
#define RD_X -184(%ebp)
#define RD_Y -200(%ebp)
#define RD_D1 -216(%ebp)
#define RD_D2 -232(%ebp)
#define RD_Q -248(%ebp)
#define RD_REAL -264(%ebp)
#define RD_HALVES -80                   // on the stack path: the halves of a, b, c, d as doubles,
#define RD_CELLS -128                   // q and D1 (at +32; D2 stays on the x87 stack)
#define RD_FAR -180                     // beyond that range: indices, exponents back, powers

	.section .rodata
	.balign 8
.Lsplit: .double 4294967297.0           // 2^32 + 1
	.text
	INVALID_PART_TOKENS
	R_POWERS

// (H, L) := x·y exactly for the extended values at x and y (y negated by neg=fchs), stored at
// h and l.
.macro RD_PRODUCT x, y, h, l, neg=
	fldt \x
	fldt \y
	\neg
	EXACT_PRODUCT
	fstpt \h
	fstpt \l
.endm

// ST0 := ST0·2^n for n = EAX - EDX (EAX and EDX kept), through RD_N.
.macro RD_SCALE_BY_DIFFERENCE
	movl %eax, RD_N
	subl %edx, RD_N
	SCALE_BY RD_N
.endm

KERNEL_BEGIN(_ZARTRDVD)
	EXT_CLASS 24
	movl %eax, %edx
	EXT_CLASS 56
	cmpl $2, %edx
	je 90f
	cmpl $2, %eax
	je 90f
	orl %eax, %edx
	jnz 91f                         // b or d infinite
	xorl %edx, %edx                 // EDX: b or d not zero
	NONZERO_Q 24, 1f
	NONZERO_Q 56, 1f
	jmp 2f
1:	incl %edx
2:	EXT_CLASS 8
	cmpl $2, %eax
	je 90f
	movl %eax, RD_N                 // the class of a
	EXT_CLASS 40
	cmpl $2, %eax
	je 90f
	cmpl $1, RD_N
	je 80f                          // a infinite
	cmpl $1, %eax
	je 85f                          // c infinite
	NONZERO_Q 40, 3f
	NONZERO_Q 56, 3f
	testl %edx, %edx                // zero divisor
	jnz 93f
	NONZERO_Q 8, 93f
	jmp 92f
3:	GOT_BASE
	// Parts within [2^-500, 2^500): on the x87 stack.
	R_STACK_PARTS 10f
	R_DIVIDE RD_HALVES, RD_CELLS, .Lsplit@GOTOFF(%ecx)
	fwait
	KERNEL_RETURN(_ZARTRDVD)
	// Normal parts beyond that range: each moved into it by its own power of two.
10:
	.irp off, 16, 32, 48, 64
	testw $0x7FFF, \off(%ebp)
	jz 20f
	.endr
	R_FAR_DIVIDE_APART 21f, 22f, RD_N
	R_FAR_DIVIDE RD_HALVES, RD_CELLS, RD_FAR, .Lsplit@GOTOFF(%ecx)
	fwait
	KERNEL_RETURN(_ZARTRDVD)

	// Scaled path: a zero d or c first.
20:	ZERO_Q 56, 21f
	ZERO_Q 40, 22f
	jmp 23f
21:	fldt 24(%ebp)                   // d zero: (a/c, b/c)
	fldt 40(%ebp)
	fdivrp
	fldt 8(%ebp)
	fldt 40(%ebp)
	fdivrp
	fwait
	KERNEL_RETURN(_ZARTRDVD)
22:	fldt 8(%ebp)                    // c zero: (b/d, -a/d)
	fchs
	fldt 56(%ebp)
	fdivrp
	fldt 24(%ebp)
	fldt 56(%ebp)
	fdivrp
	fwait
	KERNEL_RETURN(_ZARTRDVD)
	// Significands and exponents; a zero a or b: 0 and -50000, both zero: (+0, +0).
23:	movl $0, %edx
	ZERO_Q 8, 24f
	incl %edx
24:	ZERO_Q 24, 25f
	incl %edx
25:	testl %edx, %edx
	jnz 26f
	fldz
	fldz
	fwait
	KERNEL_RETURN(_ZARTRDVD)
26:	.irp part, 0, 1, 2, 3
	ZERO_Q 8+16*\part, 27f
	fldt 8+16*\part(%ebp)
	fxtract
	fstpt RD_M0-16*\part(%ebp)
	fistpl RD_E0-4*\part(%ebp)
	jmp 28f
27:	fldz
	fstpt RD_M0-16*\part(%ebp)
	movl $-50000, RD_E0-4*\part(%ebp)
28:
	.endr
	// The denominator: mc² + (md·2^(ed - ec))², or its larger term alone.
	movl RD_EC, %eax
	movl RD_ED, %edx
	movl %eax, %ecx
	subl %edx, %ecx
	cmpl $35, %ecx
	jg 30f
	cmpl $-35, %ecx
	jl 31f
	fldt RD_MD
	xchgl %eax, %edx
	RD_SCALE_BY_DIFFERENCE          // 2^(ed - ec)
	xchgl %eax, %edx
	jmp 32f
30:	fldz                            // mc² alone
	jmp 32f
31:	fldt RD_MD                      // md² alone
	fstpt RD_X
	fldz
	movl %edx, %eax
	jmp 33f
32:	fldt RD_MC
	fstpt RD_X
33:	fstpt RD_Y
	addl %eax, %eax
	movl %eax, RD_KD
	GOT_BASE
	call 70f
	// Real numerator: kA = ea + ec, kB = eb + ed.
	movl RD_EA, %eax
	addl RD_EC, %eax
	movl RD_EB, %edx
	addl RD_ED, %edx
	movl %eax, RD_N
	subl %edx, RD_N
	cmpl $70, RD_N
	jg 40f
	cmpl $-70, RD_N
	jl 41f
	RD_PRODUCT RD_MC, RD_MA, RD_H1, RD_L1
	fldt RD_MD
	xchgl %eax, %edx
	RD_SCALE_BY_DIFFERENCE          // 2^(kB - kA)
	xchgl %eax, %edx
	fldt RD_MB
	EXACT_PRODUCT
	fstpt RD_H2
	fstpt RD_L2
	call 50f
	jmp 43f
40:	fldt RD_MC                      // ma·mc alone
	fldt RD_MA
	EXACT_PRODUCT
	jmp 43f
41:	fldt RD_MD                      // mb·md alone
	fldt RD_MB
	EXACT_PRODUCT
	movl %edx, %eax
43:	movl %eax, RD_KN
	call 60f
	movl RD_KN, %eax
	movl RD_KD, %edx
	RD_SCALE_BY_DIFFERENCE
	fstpt RD_REAL
	// Imaginary numerator: kA = ea + ed, kB = eb + ec.
	movl RD_EA, %eax
	addl RD_ED, %eax
	movl RD_EB, %edx
	addl RD_EC, %edx
	movl %eax, RD_N
	subl %edx, RD_N
	cmpl $70, RD_N
	jg 44f
	cmpl $-70, RD_N
	jl 45f
	fldt RD_MC
	xchgl %eax, %edx
	RD_SCALE_BY_DIFFERENCE          // 2^(kB - kA)
	xchgl %eax, %edx
	fldt RD_MB
	EXACT_PRODUCT
	fstpt RD_H1
	fstpt RD_L1
	RD_PRODUCT RD_MD, RD_MA, RD_H2, RD_L2, fchs
	call 50f
	jmp 47f
44:	fldt RD_MD                      // (-ma)·md alone
	fldt RD_MA
	fchs
	EXACT_PRODUCT
	jmp 47f
45:	fldt RD_MC                      // mb·mc alone
	fldt RD_MB
	EXACT_PRODUCT
	movl %edx, %eax
47:	movl %eax, RD_KN
	call 60f
	movl RD_KN, %eax
	movl RD_KD, %edx
	RD_SCALE_BY_DIFFERENCE
	fldt RD_REAL
	fwait
	KERNEL_RETURN(_ZARTRDVD)

	// (head, tail) on an empty stack := (H1, L1) + (H2, L2): h = H1 + H2 with its error e;
	// h inexact: (h, e + (L1 + L2)); exact: t = L1 + L2 with its error et, s = h + t with its
	// error e3, (s, e3 + et).
50:	fldt RD_H2
	fldt RD_H1
	TWO_SUM                         // h, e
	fldz
	fcomip %st(2), %st
	jne 51f
	fstp %st(1)                     // h
	fldt RD_L2
	fldt RD_L1
	TWO_SUM                         // t, et, h
	fxch
	fxch %st(2)                     // h, t, et
	TWO_SUM                         // s, e3, et
	fxch
	faddp %st, %st(2)
	ret
51:	fldt RD_L1
	fldt RD_L2
	faddp
	faddp %st, %st(2)
	ret

	// ST0 := (Nh + Nl)/D for the numerator's head and tail on top, the denominator's pieces
	// in RD_D1, RD_D2 and RD_Q; ECX the global offset table.
60:	fld %st(0)
	fldt RD_Q
	fmulp                           // Nh·q, Nh, Nl
	SPLIT_TOP
	fstp %st(1)                     // r, Nh, Nl
	fldt RD_D1
	fmul %st(1), %st                // D1·r, r, Nh, Nl
	fxch %st(2)
	fsub %st(2), %st                // Nh - D1·r, r, D1·r, Nl
	fldt RD_D2
	fmul %st(2), %st
	fsubrp                          // (Nh - D1·r) - D2·r, r, D1·r, Nl
	fadd %st(3), %st
	fldt RD_Q
	fmulp
	faddp
	fstp %st(1)
	fstp %st(1)
	ret

	// The denominator x² + y² for the values in RD_X and RD_Y: Dh = x² + y² rounded,
	// q = 1/Dh, D1 the 32-bit head of Dh, D2 = (Dh - D1) + Dl; on an empty stack.
70:	RD_PRODUCT RD_X, RD_X, RD_H1, RD_L1
	fldt RD_Y
	fld %st(0)
	EXACT_PRODUCT                   // Hy, Ly
	fldt RD_H1
	TWO_SUM                         // Dh, e, Ly
	fxch %st(2)
	fldt RD_L1
	faddp
	faddp                           // Dl, Dh
	fxch
	fld1
	fdiv %st(1), %st
	fstpt RD_Q
	fld %st(0)
	SPLIT_TOP
	fstp %st(1)                     // D1, Dh, Dl
	fld %st(0)
	fstpt RD_D1
	fsubrp
	faddp
	fstpt RD_D2
	ret

	// a infinite: ZAR2047 when b or d is not zero, ZAR2046 for an infinite or zero c, else
	// (a/c, +0) with ZAR2095.
80:	testl %edx, %edx
	jnz 91f
	cmpl $1, %eax
	je 92f
	ZERO_Q 40, 92f
	fldz
	fldt 8(%ebp)
	fldt 40(%ebp)
	fdivrp
	SIGNAL_WITH_RESULT TOKEN_ZAR2095
	// c infinite, a finite: ZAR2047 when b or d is not zero, else (a/c, +0).
85:	testl %edx, %edx
	jnz 91f
	fldz
	fldt 8(%ebp)
	fldt 40(%ebp)
	fdivrp
	fwait
	KERNEL_RETURN(_ZARTRDVD)
90:	SIGNAL_INVALID_PARTS
91:	SIGNAL TOKEN_ZAR2047
92:	SIGNAL TOKEN_ZAR2046
93:	SIGNAL TOKEN_ZAR2067
KERNEL_END(_ZARTRDVD)

	.section .note.GNU-stack, "", @progbits
