// Complex tangent and hyperbolic tangent kernels of the extended complex type (R): _ZARTRTAN and
// _ZARTRTNH. Called by the register-form entries and the callable services ZARSRTAN, ZARSRTNH
// (generated), in the kernel calling form: x at 8(%ebp) (sign and exponent at 16), y at 24 (32);
// the real part of the result in ST0, the imaginary part in ST1.
//
// Both are w = tanh(h + ic) of a hyperbolic part h and a circular part c: TNH(x + iy) takes h = x,
// c = y and returns (Re w, Im w); TAN takes h = y, c = x and returns (Im w, Re w), since
// tan(x + iy) = Im w + i·Re w. With a = |h| and b = |c| (the signs come last, so that both are odd
// to the last bit), every value is a pair of a head and an extended tail:
//
//   small form, a < 0.703125: Re w = sh·ch/D, Im w = X·Y/D, D = sh² + Y², with sh, ch the sinh and
//     cosh pairs of a (the series) and X, Y the sine and cosine pairs of b. Below 2^-34, sh is the
//     significand m of a with its exponent e a scale of Re w, ch = 1; Y² and X·Y are then taken
//     times 2^20 (Y scaled by 2^10, X by 2^10), so that next to a pole, where cos b can be near
//     2^-66, D still has a single head; sh² is m²·2^(2e + 20), dropped below e = -100.
//   middle form, a < 12.5: Re w = sinh 2a/D, Im w = sin 2b/D, D = cosh 2a + cos 2b, the pairs of
//     2a from the exponential core, those of 2b from 2b reduced by π/2.
//   large form, a up to about 5999.03: with E = e^-2a / 2^n from the exponential core on -2a and
//     v = 2 e^-2a·cos 2b, Re w = 1 - v and Im w = (1 - v)·2 e^-2a·sin 2b up to 25; beyond, where
//     v is below 2^-72 of 1, Re w = 1 and Im w = 2 e^-2a·sin 2b, its power of two applied last.
//   beyond: (±1, c) for a zero c, ZAR2029 (TNH) or ZAR2028 (TAN) otherwise.
//
// Each quotient N/D is q + ((N head - D head·q) - D tail·q + N tail)/(D head + D tail) with q the
// quotient of the heads rounded to single: D's head is a single, so that D head·q and the
// difference are exact. From 2^63 on, 2b would leave the range of the reduction: b itself is
// reduced and sin 2b, cos 2b come from the sine and cosine pairs of its remainder r by the
// double angle (cos 2b only counts next to cosh 2a >= 2.16 or times 2e^-25, where its absolute
// error of 2^-64 is what matters), the quadrant doubled.
//
// Signs: Im w negated when (c < 0) differs from bit 1 of the quadrant (of 2b; of b doubled in the
// small form), cos 2b negated when that quadrant modulo 4 is 1 or 2; Re w negated when h < 0.
//
// Conditions: invalid parts ZAR2073 (x), ZAR2074 (y), ZAR2075 (both); an infinite h gives (±1, c)
// for a zero c, ZAR2030 (TNH) or ZAR2031 (TAN) otherwise; b >= 2^64 or an infinite c ZAR2015
// (TNH) or ZAR2019 (TAN). Only the last scaling of a part can underflow (x87 exception there).
//
// Locals: -12 token copy, -16 to -224 those of extended_sine_cosine.inc, -240 on below.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "math_tables.inc"
#include "exponential_core.inc"
#include "complex_exponential.inc"
#include "extended_sine_cosine.inc"
#include "extended_sinh_cosh_pairs.inc"

#define TOKEN_ZAR2015 160
#define TOKEN_ZAR2019 164
#define TOKEN_ZAR2028 193
#define TOKEN_ZAR2029 194
#define TOKEN_ZAR2031 196

#define TX_SHH -240(%ebp)               // sinh pair (middle form: sinh 2a; large: E)
#define TX_SHT -256(%ebp)
#define TX_CHH -272(%ebp)               // cosh pair (middle form: cosh 2a)
#define TX_CHT -288(%ebp)
#define TX_KH -292(%ebp)                // scale of Re w
#define TX_KC -296(%ebp)                // scale of Im w
#define TX_N -300(%ebp)
#define TX_S -304(%ebp)                 // single cell
#define TX_FORM -308(%ebp)              // 0 small, 1 small split, 2 middle, 3 large to 25, 4 beyond
#define TX_DOUBLE -312(%ebp)            // 1: sin 2b, cos 2b by the double angle
#define TX_E -316(%ebp)                 // exponent of a split a
#define TX_B_AT -336                    // the argument of the reduction, |c| or 2|c|
#define TX_DH -352(%ebp)                // denominator pair
#define TX_DT -368(%ebp)
#define TX_PH -384(%ebp)                // scratch pair
#define TX_PT -400(%ebp)

	.section .rodata
	.balign 4
.Lrtan_2p10:
	.long 0x44800000                // 2^10
	.text

// ST0 := the pair product (ph + pt)·(qh + qt) of four cells as a pair: the tail below the head,
// the head ph·qh (exact for single heads), the tail the other three products, smallest first.
.macro TX_PAIR_PRODUCT ph, pt, qh, qt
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
.endm

// ST0 := (nh + nt)/(TX_DH + TX_DT), TX_DH a single: q + ((nh - DH·q) - DT·q + nt)/(DH + DT).
.macro TX_DIVIDE nh, nt
	fldt \nh
	fld %st(0)
	fldt TX_DH
	fdivrp                          // nh/DH, nh
	R_SINGLE TX_S                   // q, nh
	fldt TX_DH
	fmul %st(1), %st
	fsubr %st(2), %st               // nh - DH·q (exact), q, nh
	fstp %st(2)
	fldt TX_DT
	fmul %st(1), %st
	fsubr %st(2), %st               // ... - DT·q, q, r
	fstp %st(2)
	fldt \nt
	faddp %st, %st(2)               // q, r + nt
	fldt TX_DH
	fldt TX_DT
	faddp
	fdivr %st(2), %st               // correction, q, r
	fstp %st(2)
	faddp
.endm

// Exchanges the extended cells p and q.
.macro TX_SWAP p, q
	fldt \p
	fldt \q
	fstpt \p
	fstpt \q
.endm

// ST0 := ST0·2^n for the integer n in cell.
.macro TX_SCALE cell
	fildl \cell
	fxch
	fscale
	fstp %st(1)
.endm

// The pair (TX_DH single, TX_DT) := ST0 + ST1 (popped, ST0 the larger) + the tail t at the cell:
// the head the sum rounded to single, the tail the rest of the sum plus t.
.macro TX_DENOMINATOR t
	fld %st(0)
	fadd %st(2), %st                // s, L, S
	R_SINGLE TX_S
	fld %st(0)
	fstpt TX_DH                     // head, L, S
	fsubr %st(1), %st               // L - head (exact), L, S
	fstp %st(1)
	faddp                           // (L - head) + S
	fldt \t
	faddp
	fstpt TX_DT
.endm

// hoff, coff: the offsets of h and c; tangent: 1 for TAN; the tokens of an infinite h, of a too
// large a and of a too large b.
.macro COMPLEX_TANGENT_R name, code, args, flags, frame, key, trailer_key, hoff, coff, tangent, t_inf, t_large, t_range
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
	.if \tangent
	cmpl $1, RX_CLASS
	.else
	cmpl $1, %eax
	.endif
	je 80f                          // h infinite
	GOT_BASE
	xorl %eax, %eax
	movl %eax, TX_KH
	movl %eax, TX_KC
	movl %eax, TX_DOUBLE
	movl %eax, TX_FORM
	movl \hoff+6(%ebp), %edx
	andl $0x7FFFFFFF, %edx          // the magnitude key of a
	cmpl $0x3FDD8000, %edx
	jae 2f
	// a < 2^-34: sh = the significand m of a (its exponent e, plus 20, the scale of Re w), ch = 1.
	movl $1, TX_FORM
	fld1
	fstpt TX_CHH
	fldz
	fstpt TX_CHT
	movl \hoff(%ebp), %eax
	orl \hoff+4(%ebp), %eax
	jnz 11f
	fldz                            // a zero: sh = 0, no sh² in D
	fld %st(0)
	fstpt TX_SHH
	fstpt TX_SHT
	movl $-1000, TX_E
	jmp 12f
11:	fldt \hoff(%ebp)
	fabs
	fxtract
	fxch
	fistpl TX_E
	fld %st(0)
	R_SINGLE TX_S
	fld %st(0)
	fstpt TX_SHH
	fsubrp                          // m - head
	fstpt TX_SHT
12:	movl TX_E, %eax
	addl $20, %eax
	movl %eax, TX_KH
	jmp 40f
2:	fldt \hoff(%ebp)
	fabs                            // a
	cmpl $0x3FFEB400, %edx
	jae 3f
	// a < 0.703125: the series pairs.
	R_SINH_COSH_SERIES TX_SHH, TX_SHT, TX_CHH, TX_CHT, TX_S, .Lrexp_half
	jmp 40f
3:	cmpl $0x4002C800, %edx
	jae 4f
	// a < 12.5: the pairs of sinh 2a and cosh 2a (2a below 25, N at most 36).
	fadd %st(0), %st
	addl $0x10000, %edx
	movl $2, TX_FORM
	R_SINH_COSH_EXP TX_SHH, TX_SHT, TX_CHH, TX_CHT, TX_S, TX_N, 39f
	jmp 40f
39:	fstp %st(0)                     // (2a of 25 and more does not come here)
	fstp %st(0)
	subl $0x10000, %edx
	fldt \hoff(%ebp)
	fabs
4:	cmpl $0x400BBB78, %edx
	ja 85f                          // a beyond about 5999.03 (or 2a at 25 and more)
	// The large form: E = e^-2a / 2^N as (T rounded to single, (T - head) + U), the scale of Im w
	// N + 1.
	movl $3, TX_FORM
	cmpl $0x4003C800, %edx
	jbe 5f
	movl $4, TX_FORM
5:	fadd %st(0), %st
	fchs
	QEXP_CORE RX_RD, RX_RD_BYTE5    // T, p, N
	fmul %st, %st(1)                // T, U, N
	fxch %st(2)
	fistpl TX_N
	fxch                            // T, U
	fld %st(0)
	R_SINGLE TX_S
	fld %st(0)
	fstpt TX_SHH                    // head, T, U
	fsubrp                          // T - head, U
	faddp
	fstpt TX_SHT
	movl TX_N, %eax
	incl %eax
	movl %eax, TX_KC
	// The circular part: the small form on b, the others on 2b.
40:	movl \coff+6(%ebp), %eax
	andl $0x7FFFFFFF, %eax
	fldt \coff(%ebp)
	fabs
	cmpl $1, TX_FORM
	jbe 44f
	cmpl $0x3FDD8000, %eax
	ja 41f
	fstp %st(0)                     // b <= 2^-34: sin 2b = the significand of b, scale e + 1
	movl $1, %edx
	jmp 47f
41:	cmpl $0x403DFFFF, %eax
	ja 42f
	fadd %st(0), %st                // b < 2^63: 2b
	jmp 44f
42:	movl $1, TX_DOUBLE              // from 2^63: b, then the double angle
44:	fstpt TX_B_AT(%ebp)
	EXTENDED_SINCOS_PAIRS 46f, 95f, 45f, TX_B_AT
45:	cmpl $0, TX_DOUBLE
	je 50f
	// sin 2r = 2 (SH + ST)(CH + CT); cos 2r = (CH² - SH²) + (2 CH·CT + CT²) - (2 SH·ST + ST²),
	// CH² - SH² a head and its exact error (|SH| < 2 |CH| for |r| <= 0.8).
	fldt RX_ST
	fld %st(0)
	fmul %st(0), %st                // ST², ST
	fldt RX_SH
	fadd %st(0), %st
	fmulp %st, %st(2)               // ST², 2 SH·ST
	faddp                           // s2
	fldt RX_CT
	fld %st(0)
	fmul %st(0), %st                // CT², CT, s2
	fldt RX_CH
	fadd %st(0), %st
	fmulp %st, %st(2)
	faddp                           // c2, s2
	fsubp                           // c2 - s2
	fldt RX_CH
	fmul %st(0), %st                // A = CH², t
	fldt RX_SH
	fmul %st(0), %st
	fchs                            // B = -SH², A, t
	fld %st(1)
	fadd %st(1), %st                // head, B, A, t
	fld %st(0)
	fstpt TX_PH
	fsubr %st(2), %st               // A - head, B, A, t
	faddp                           // (A - head) + B, A, t
	fstp %st(1)
	faddp
	fstpt TX_PT                     // cos 2r: (TX_PH, TX_PT)
	TX_PAIR_PRODUCT RX_SH, RX_ST, RX_CH, RX_CT   // SH·CH, tail
	fadd %st(0), %st
	fstpt RX_SH
	fadd %st(0), %st
	fstpt RX_ST
	fldt TX_PH
	fstpt RX_CH
	fldt TX_PT
	fstpt RX_CT
	shll $1, RX_Q
	jmp 50f
	// b below 2^-33 (small form): sin b the significand of b, its exponent a scale of Im w.
46:	xorl %edx, %edx
47:	movl $0, RX_Q
	fld1
	fstpt RX_CH
	fldz
	fstpt RX_CT
	movl \coff(%ebp), %eax
	orl \coff+4(%ebp), %eax
	jnz 48f
	fldz
	fld %st(0)
	fstpt RX_SH
	fstpt RX_ST
	jmp 50f
48:	fldt \coff(%ebp)
	fabs
	fxtract
	fxch
	fistpl RX_CLASS
	movl RX_CLASS, %eax
	addl %edx, %eax
	addl %eax, TX_KC
	fld %st(0)
	R_SINGLE TX_S
	fld %st(0)
	fstpt RX_SH
	fsubrp
	fstpt RX_ST
	// An odd quadrant exchanges the pairs: X = (RX_SH, RX_ST), Y = (RX_CH, RX_CT) from here.
50:	testl $1, RX_Q
	jz 51f
	TX_SWAP RX_SH, RX_CH
	TX_SWAP RX_ST, RX_CT
51:	movl TX_FORM, %eax
	cmpl $1, %eax
	ja 60f
	// Small form. The quadrant doubled for the sign rule of Im w.
	shll $1, RX_Q
	fldt TX_SHH                     // the pair sq whose square goes into D
	fldt TX_SHT
	cmpl $0, %eax
	je 53f
	flds .Lrtan_2p10@GOTOFF(%ecx)   // split: X and Y times 2^10, sq = m·2^(e + 10)
	fldt RX_SH
	fmul %st(1), %st
	fstpt RX_SH
	fldt RX_ST
	fmul %st(1), %st
	fstpt RX_ST
	fldt RX_CH
	fmul %st(1), %st
	fstpt RX_CH
	fldt RX_CT
	fmul %st(1), %st
	fstpt RX_CT
	fstp %st(0)
	movl TX_E, %eax
	cmpl $-100, %eax
	jge 52f
	fstp %st(0)                     // e < -100: no sh² in D
	fstp %st(0)
	fldz
	fldz
	jmp 53f
52:	addl $10, %eax
	movl %eax, TX_N
	TX_SCALE TX_N
	fxch
	TX_SCALE TX_N
	fxch
53:	fstpt TX_PT
	fstpt TX_PH
	// The tail of D: sq tail², Y tail², 2 sq head·sq tail, 2 Y head·Y tail, smallest first.
	fldt TX_PT
	fmul %st(0), %st
	fldt RX_CT
	fmul %st(0), %st
	faddp
	fldt TX_PH
	fldt TX_PT
	fmulp
	fadd %st(0), %st
	faddp
	fldt RX_CH
	fldt RX_CT
	fmulp
	fadd %st(0), %st
	faddp
	fstpt TX_DT
	fldt TX_PH
	fmul %st(0), %st                // sq head² (exact)
	fldt RX_CH
	fmul %st(0), %st                // Y head² (exact), sq head²
	fcomi %st(1), %st
	jae 54f
	fxch
54:	TX_DENOMINATOR TX_DT
	// Im w = X·Y/D, Re w = sh·ch/D.
	TX_PAIR_PRODUCT RX_SH, RX_ST, RX_CH, RX_CT
	fstpt TX_PH
	fstpt TX_PT
	TX_DIVIDE TX_PH, TX_PT          // Im w
	TX_PAIR_PRODUCT TX_SHH, TX_SHT, TX_CHH, TX_CHT
	fstpt TX_PH
	fstpt TX_PT
	TX_DIVIDE TX_PH, TX_PT          // Re w, Im w
	jmp 70f
	// Middle and large forms: cos 2b negated when the quadrant modulo 4 is 1 or 2.
60:	movl RX_Q, %edx
	movl %edx, %eax
	shrl $1, %eax
	xorl %edx, %eax
	testl $1, %eax
	jz 61f
	fldt RX_CH
	fchs
	fstpt RX_CH
	fldt RX_CT
	fchs
	fstpt RX_CT
61:	cmpl $2, TX_FORM
	jne 65f
	// Middle form: D = cosh 2a + cos 2b, Re w = sinh 2a/D, Im w = sin 2b/D.
	fldt RX_CT
	fldt TX_CHT
	faddp
	fstpt TX_PT
	fldt RX_CH
	fldt TX_CHH                     // cosh 2a head (>= 2.16 > |cos 2b|), Y head
	TX_DENOMINATOR TX_PT
	TX_DIVIDE RX_SH, RX_ST          // Im w
	TX_DIVIDE TX_SHH, TX_SHT        // Re w, Im w
	jmp 70f
	// Large form: P = E·X; to 25 v = E·Y·2^(N + 1), Re w = 1 - v, Im w = (P head + (P tail - P·v))·2^(N + 1);
	// beyond Re w = 1, Im w = P·2^(N + 1).
65:	TX_PAIR_PRODUCT TX_SHH, TX_SHT, RX_SH, RX_ST   // P head, P tail
	cmpl $3, TX_FORM
	jne 66f
	fldt TX_SHH
	fldt TX_SHT
	faddp
	fldt RX_CH
	fldt RX_CT
	faddp
	fmulp
	incl TX_N
	TX_SCALE TX_N                   // v, P head, P tail
	fld %st(1)
	fadd %st(3), %st
	fmul %st(1), %st                // P·v (the tail of E, up to 2^-9 of it, counts), v, P head, P tail
	fchs
	faddp %st, %st(3)               // v, P head, P tail - P·v
	fld1
	fsubp                           // 1 - v, P head, t
	fxch %st(2)
	faddp                           // P, 1 - v
	jmp 67f
66:	faddp                           // P
	fld1
	fxch                            // P, 1
67:	TX_SCALE TX_KC                  // Im w, Re w
	fxch
	jmp 72f
	// Signs and scales: Im w (ST1) negated when (c < 0) differs from bit 1 of the quadrant, Re w
	// (ST0) when h < 0.
70:	fxch
	TX_SCALE TX_KC
	fxch
	TX_SCALE TX_KH                  // Re w, Im w
72:	movl RX_Q, %eax
	shrl $1, %eax
	movzwl \coff+8(%ebp), %edx
	shrl $15, %edx
	xorl %edx, %eax
	testl $1, %eax
	jz 73f
	fxch
	fchs
	fxch
73:	testb $0x80, \hoff+9(%ebp)
	jz 74f
	fchs
74:
	.if \tangent
	fxch                            // TAN: (Im w, Re w)
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
	// h infinite: (±1, c) for a zero c, else the condition.
80:	movl \coff(%ebp), %eax
	orl \coff+4(%ebp), %eax
	jnz 81f
82:	call zar2math_clear_FPU_stack
	fldt \coff(%ebp)
	fld1
	testb $0x80, \hoff+9(%ebp)
	jz 83f
	fchs
83:
	.if \tangent
	fxch
	.endif
	fwait
	KERNEL_RETURN_ \flags, \frame
81:	SIGNAL \t_inf
	// a beyond about 5999.03: (±1, c) for a zero c, else the condition.
85:	movl \coff(%ebp), %eax
	orl \coff+4(%ebp), %eax
	jz 82b
	SIGNAL \t_large
91:	SIGNAL TOKEN_ZAR2075
92:	SIGNAL TOKEN_ZAR2074
93:	SIGNAL TOKEN_ZAR2073
95:	SIGNAL \t_range
	KERNEL_END_ \name, \args, \flags, \frame, \key, \trailer_key
.endm

	COMPLEX_TANGENT_R _ZARTRTNH, KERNEL_CONSTANTS(_ZARTRTNH), 8, 24, 0, TOKEN_ZAR2030, TOKEN_ZAR2029, TOKEN_ZAR2015
	COMPLEX_TANGENT_R _ZARTRTAN, KERNEL_CONSTANTS(_ZARTRTAN), 24, 8, 1, TOKEN_ZAR2031, TOKEN_ZAR2028, TOKEN_ZAR2019

	.section .note.GNU-stack, "", @progbits
