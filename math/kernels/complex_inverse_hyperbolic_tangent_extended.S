// The inverse hyperbolic tangent of the complex extended type, atanh z for z = a + b i, a at
// 8(%ebp) and b at 24(%ebp) in 16-byte slots. Called by the register-form entry _ZARTRATH and the
// callable service ZARSRATH (generated), in the kernel calling form; the real part comes back in
// ST0 and the imaginary part in ST1.
//
// The parts are screened first: an invalid real part signals ZAR2073, an invalid imaginary part
// ZAR2074, both ZAR2075; otherwise an infinite part signals ZAR2031. z = +-1 (b = +-0) gives
// (+-inf, b) with ZAR2095.
//
// The work is done on A = |a| and B = |b|; the parts take the signs of a and b at the end.
//
//   real part       (1/4) ln(1 + 4A/((1 - A)^2 + B^2)) = (1/2) atanh(s), s = 2A / (1 + A^2 + B^2),
//                   a quotient of positive terms formed as a pair (the squares exact): s itself
//                   below 2^-100 or from A or B at 2^70 on (then A and B scaled by the larger
//                   one's power of two, and the result by 2^(e(A) - 2k) in one step, so that only
//                   a result below the normal range underflows); the odd series to s^15 up to
//                   1/33; beyond, where N = (1 + A)^2 + B^2 and D = (1 - A)^2 + B^2 lie a factor
//                   1.0625 or more apart, ln(N/D)/4 from the double-length quotient (1 +- A to
//                   double length): the extended logarithm kernel of its head and the tail's
//                   share; for A = 1, where D = B^2 may lie below the format,
//                   (ln|(2, B)| - ln B) / 2 from the extra-precision logarithms of the moduli.
//   imaginary part  (1/2) atan2(2B, x), x = 1 - A^2 - B^2 as a pair from the exact squares: the
//                   extended two-argument arctangent kernel of (2B, x head) less the share of x's
//                   tail, and where 2B and x lie 2^42 or more apart, 2B/x, pi - 2B/|x| or
//                   pi/2 - x/2B directly (2B/x scaled, so that a tiny B keeps its bits). pi/2
//                   from A or B at 2^70 on, 0 or pi/2 for B = 0.
//
// Both parts below 2^-40 give z itself (the terms beyond are below 2^-80 of each part). Squares
// far below their partners in a sum are left out, so that none underflows.
//
// Locals: -12 token copy, -24 to -120 and -244 to -292 extended cells, -124 and -344 integer
// cells, -148 to -220, -316 and -340 double-length pairs.

#include "kernel_frame.inc"
#include "kernel_data.inc"
#include "screening.inc"
#include "double_length.inc"

	.hidden zar2math_kernel_CREXTLN
	.hidden zar2math_kernel_SPEXTLN
	.hidden zar2math_kernel_ZARTQAT2
	.hidden zar2math_kernel_ZARTQLOG

#define TOKEN_ZAR2031 196

#define CELL_A -24(%ebp)
#define CELL_B -36(%ebp)
#define CELL_RE -48(%ebp)
#define OFF_U -60
#define OFF_V -72
#define CELL_U OFF_U(%ebp)
#define CELL_V OFF_V(%ebp)
#define CELL_E1 -84(%ebp)               // an exponent: of A, then of x
#define CELL_E2 -96(%ebp)               // the exponent of B
#define CELL_X2 -108(%ebp)
#define CELL_1A -120(%ebp)
#define CELL_K -124(%ebp)               // the scaling power k, then the exponent distance
#define P_T -148, %ebp                  // a square
#define P_DEN -172, %ebp                // 1 + A^2 + B^2, scaled
#define P_Q -196, %ebp                  // the quotient of the real part, then of the imaginary
#define P_X -220, %ebp                  // x = 1 - A^2 - B^2
#define Q_HEAD -196(%ebp)
#define Q_TAIL -184(%ebp)
#define X_HEAD -220(%ebp)
#define X_TAIL -208(%ebp)
#define CELL_TA -244(%ebp)
#define CELL_1B -256(%ebp)
#define CELL_TB -268(%ebp)
#define CELL_L1H -280(%ebp)
#define CELL_L1T -292(%ebp)
#define P_A2 -316, %ebp                 // A^2 and B^2 exact, where the parts lie from 2^-80 to 2^70
#define P_B2 -340, %ebp
#define CELL_SQUARES -344(%ebp)         // 1 once P_A2 and P_B2 hold them
#define CELL_L2H CELL_U
#define CELL_L2T CELL_V
#define C(sym) sym@GOTOFF(%ecx)
#include "moduli_logarithms.inc"
#define ONE .Lrath_one@GOTOFF, %ecx

	.section .rodata
	.balign 4
.Lrath_series:
#include "complex_atanh_series.inc"
.Lrath_one:	.long 0x00000000, 0x80000000    // 1, 0: a pair
	.short 0x3FFF, 0
	.long 0, 0, 0
.Lrath_inf:	.long 0x00000000, 0x80000000
	.short 0x7FFF
	.balign 4
.Lsplit:	.double 4294967297.0            // 2^32 + 1
.Lrath_half:	.float 0.5
.Lrath_quarter:	.float 0.25
.Lrath_bound:	.float 0.0303030303             // 1/33: s beyond it takes the logarithms
	.text

// EAX := the biased exponent of the extended value at off(%ebp).
.macro EXPONENT off
	movzwl \off+8(%ebp), %eax
	andl $0x7FFF, %eax
.endm

// EAX := the larger biased exponent of a and b.
.macro LARGER_EXPONENT
	EXPONENT 24
	movl %eax, %edx
	EXPONENT 8
	cmpl %edx, %eax
	jae .Lhave\@
	movl %edx, %eax
.Lhave\@:
.endm

// Jumps to target when the extended value at off(%ebp) is +-0.
.macro IF_ZERO off, target
	EXPONENT \off
	orl \off(%ebp), %eax
	orl \off+4(%ebp), %eax
	jz \target
.endm

// The pair at P_T := the exact square of the cell c scaled by 2^-k, k the integer at CELL_K.
.macro SCALED_SQUARE c
	fildl CELL_K
	fchs
	fldt \c
	fscale
	fstp %st(1)
	fld %st(0)
	EXACT_PRODUCT
	STORE_PAIR P_T
.endm

// The pair at dest := the square of the pair (c, t) from the cells c and t, to the tail's first
// order: c^2 exact and 2c·t added to its error (t is at most 2^-64 of c).
.macro SQUARE_WITH_TAIL c, t, do, dr
	fldt \c
	fld %st(0)
	EXACT_PRODUCT                   // p, e
	fxch
	fldt \c
	fldt \t
	fmulp
	fadd %st(0), %st
	faddp                           // e + 2c·t, p
	fxch
	STORE_PAIR \do, \dr
.endm

// P_A2 := A^2 where A is at least 2^-80, P_B2 := B^2 where B is, once (A and B below 2^70).
.macro SHARED_SQUARES
	cmpl $0, CELL_SQUARES
	jne .Lhave\@
	movl $1, CELL_SQUARES
	EXPONENT 8
	cmpl $0x3FFF - 80, %eax
	jb .Lno_a\@
	fldt CELL_A
	fld %st(0)
	EXACT_PRODUCT
	STORE_PAIR P_A2
.Lno_a\@:
	EXPONENT 24
	cmpl $0x3FFF - 80, %eax
	jb .Lhave\@
	fldt CELL_B
	fld %st(0)
	EXACT_PRODUCT
	STORE_PAIR P_B2
.Lhave\@:
.endm

// d := d + s for the pair d and the shared square s of the part at off(%ebp) where it holds one
// (sign fchs: d - s).
.macro ADD_SQUARE off, do, dr, so, sr, sign=
	EXPONENT \off
	cmpl $0x3FFF - 80, %eax
	jb .Lnone\@
	DL_ADD \do, \dr, \do, \dr, \so, \sr, \sign
.Lnone\@:
.endm

KERNEL_BEGIN(_ZARTRATH)
	EXT_CLASS 24
	movl %eax, %edx                 // the class of b
	EXT_CLASS 8                     // of a
	cmpl $2, %edx
	jne 1f
	cmpl $2, %eax
	je .Lboth_invalid
	SIGNAL TOKEN_ZAR2074
1:	cmpl $2, %eax
	je .Lreal_invalid
	orl %edx, %eax
	jnz .Linfinite

	IF_ZERO 24, .Lzero_b
	jmp .Lnot_pole
.Lzero_b:
	cmpl $0, 8(%ebp)                // a = +-1, b = +-0: (+-inf, b)
	jne .Lnot_pole
	cmpl $0x80000000, 12(%ebp)
	jne .Lnot_pole
	EXPONENT 8
	cmpl $0x3FFF, %eax
	jne .Lnot_pole
	fldt 24(%ebp)
	GOT_BASE
	fldt C(.Lrath_inf)
	testb $0x80, 17(%ebp)
	jz 2f
	fchs
2:	SIGNAL_WITH_RESULT TOKEN_ZAR2095

.Lnot_pole:
	LARGER_EXPONENT
	cmpl $0x3FFF - 40, %eax
	jae 3f
	fldt 24(%ebp)                   // both parts below 2^-40: z
	fldt 8(%ebp)
	jmp .Lreturn
3:	fldt 8(%ebp)
	fabs
	fstpt CELL_A
	fldt 24(%ebp)
	fabs
	fstpt CELL_B
	GOT_BASE
	movl $0, CELL_SQUARES

	// The real part. den = c + A'^2 + B'^2 with A' = A·2^-k, B' = B·2^-k: k = 0 and c = 1 below
	// 2^70, else k the larger exponent and c = 0; a square below 2^-80 of the sum left out.
	IF_ZERO 8, .Lreal_zero
	// A plain s = 2A / (1 + A^2 + B^2) for A in [2^-7, 2^7) and B below 2^7 (where s can pass
	// 1/33) sends the operands beyond 1/33 to the logarithms at once; both methods hold on
	// either side of the bound, so that the rounding of this s does not matter.
	EXPONENT 8
	subl $0x3FFF - 7, %eax
	cmpl $14, %eax
	jae 15f
	EXPONENT 24
	cmpl $0x3FFF + 7, %eax
	jae 15f
	fld1
	cmpl $0x3FFF - 40, %eax
	jb 16f
	fldt CELL_B
	fmul %st(0), %st
	faddp
16:	fldt CELL_A
	fmul %st(0), %st
	faddp                           // 1 + A^2 + B^2
	fldt CELL_A
	fadd %st(0), %st
	fdivp                           // s
	flds C(.Lrath_bound)
	fcomip %st(1), %st
	fstp %st(0)
	jb .Lreal_logarithms
15:	movl $0, CELL_K
	fld1
	LARGER_EXPONENT
	cmpl $0x3FFF + 70, %eax
	jb 4f
	subl $0x3FFF, %eax
	movl %eax, CELL_K
	fstp %st(0)
	fldz
4:	STORE_PLAIN P_DEN
	cmpl $0, CELL_K
	jne 17f
	SHARED_SQUARES                  // k = 0: den = 1 + A^2 + B^2
	ADD_SQUARE 8, P_DEN, P_A2
	ADD_SQUARE 24, P_DEN, P_B2
	jmp 6f
17:	movl CELL_K, %edx
	addl $0x3FFF - 40, %edx         // the least exponent whose square counts
	EXPONENT 8
	cmpl %edx, %eax
	jl 5f
	SCALED_SQUARE CELL_A
	DL_ADD P_DEN, P_DEN, P_T
5:	movl CELL_K, %edx
	addl $0x3FFF - 40, %edx
	EXPONENT 24
	cmpl %edx, %eax
	jl 6f
	SCALED_SQUARE CELL_B
	DL_ADD P_DEN, P_DEN, P_T
6:	cmpl $0, CELL_K
	jne 7f
	EXPONENT 8
	cmpl $0x3FFF - 100, %eax
	jb 7f
	fldt CELL_A                     // s = 2A / den
	fadd %st(0), %st
	STORE_PLAIN P_Q
	DL_DIV P_Q, P_Q, P_DEN
	jmp 8f
7:	fldt CELL_A                     // atanh(s)/2 = s/2 = q·2^(e(A) - 2k), q = m(A) / den
	fxtract
	STORE_PLAIN P_Q
	fstpt CELL_E1
	DL_DIV P_Q, P_Q, P_DEN
	fildl CELL_K
	fadd %st(0), %st
	fldt CELL_E1
	fsubp                           // e(A) - 2k
	fldt Q_TAIL
	fldt Q_HEAD
	faddp
	fscale                          // underflows only where the part lies below the normal range
	fstp %st(1)
	jmp .Lreal_done
8:
	flds C(.Lrath_bound)
	fldt Q_HEAD
	fcomip %st(1), %st
	fstp %st(0)
	ja .Lreal_logarithms
	fldt Q_HEAD                     // (s + (s_tail + s·z·P(z))) / 2
	fmul %st(0), %st                // z
	fldt C(.Lrath_series)
	fmul %st(1), %st
	.irp k, 1, 2, 3, 4, 5
	fldt C(.Lrath_series + 12 * \k)
	faddp
	fmul %st(1), %st
	.endr
	fldt C(.Lrath_series + 72)
	faddp                           // P, z
	fmulp                           // z·P
	fldt Q_HEAD
	fmulp
	fldt Q_TAIL
	faddp
	fldt Q_HEAD
	faddp
	fmuls C(.Lrath_half)
	jmp .Lreal_done

.Lreal_logarithms:                      // N/D, the moduli of 1 + z and 1 - z squared
	fldt CELL_A
	fld1
	TWO_SUM                         // 1 + A, its tail
	fstpt CELL_1A
	fstpt CELL_TA
	fldt CELL_A
	fchs
	fld1
	TWO_SUM                         // 1 - A, its tail
	fstpt CELL_1B
	fstpt CELL_TB
	IF_ZERO -256, .Lreal_a_one
	// N = (1 + A)^2 + B^2 and D = (1 - A)^2 + B^2 as pairs, B^2 left out below 2^-200 of
	// (1 - A)^2; the real part (ln(N/D))/4 from the extra-precision logarithm of the quotient's
	// head and the tail's share.
	SQUARE_WITH_TAIL CELL_1A, CELL_TA, P_X
	SQUARE_WITH_TAIL CELL_1B, CELL_TB, P_DEN
	movzwl -256+8(%ebp), %edx
	andl $0x7FFF, %edx
	subl $100, %edx
	EXPONENT 24
	cmpl %edx, %eax
	jl 14f
	movl $0, CELL_K
	SCALED_SQUARE CELL_B
	DL_ADD P_X, P_X, P_T
	DL_ADD P_DEN, P_DEN, P_T
14:	DL_DIV P_Q, P_X, P_DEN
	subl $16, %esp
	fldt Q_HEAD
	fstpt (%esp)
	call zar2math_kernel_ZARTQLOG   // ln of the head
	addl $16, %esp
	fldt Q_TAIL
	fldt Q_HEAD
	fdivrp                          // the tail's share
	faddp
	GOT_BASE
	fmuls C(.Lrath_quarter)
	jmp .Lreal_done

.Lreal_a_one:                           // A = 1: (ln|(2, B)| - ln B) / 2
	fldz
	EXPONENT 24
	cmpl $0x3FFF - 40, %eax
	jb 9f
	fstp %st(0)
	fldt CELL_B
	fmul %st(0), %st
9:	fstpt CELL_X2
	LN_MODULUS CELL_1A, CELL_B, CELL_L1H, CELL_L1T
	fldt CELL_1B
	fabs
	fstpt CELL_U
	LN_MODULUS CELL_U, CELL_B, CELL_L2H, CELL_L2T
	TAIL_SHARE CELL_1A, CELL_TA
	TAIL_SHARE CELL_1B, CELL_TB
	fsubrp                          // the tails' shares: 1 + A's less 1 - A's
	fldt CELL_L1T
	fldt CELL_L2T
	fsubrp
	faddp                           // the tails
	fldt CELL_L2H
	fchs
	fldt CELL_L1H
	TWO_SUM                         // the heads' difference, its error, the tails
	fxch
	faddp %st, %st(2)
	faddp
	GOT_BASE
	fmuls C(.Lrath_half)
	jmp .Lreal_done
.Lreal_zero:
	fldz
.Lreal_done:
	fstpt CELL_RE

	// The imaginary part.
	IF_ZERO 24, .Limag_zero_b
	LARGER_EXPONENT
	cmpl $0x3FFF + 70, %eax
	jae .Lhalf_pi
	SHARED_SQUARES                  // x = 1 - A^2 - B^2, a square below 2^-160 left out
	fld1
	STORE_PLAIN P_X
	ADD_SQUARE 8, P_X, P_A2, fchs
	ADD_SQUARE 24, P_X, P_B2, fchs
	fldz
	fldt X_HEAD
	fcomip %st(1), %st
	fstp %st(0)
	je .Lquarter_pi                 // x = 0: atan2(2B, 0) = pi/2
	movzwl -220+8(%ebp), %edx       // e(2B) - e(x) by the exponent fields (a denormal B's
	andl $0x7FFF, %edx              // below its own, which only takes it further down)
	EXPONENT 24
	incl %eax
	subl %edx, %eax
	cmpl $-42, %eax
	jl .Lsmall_angle
	cmpl $42, %eax
	jg .Lnear_right_angle
	subl $32, %esp                  // the argument of (x head, 2B), less 2B·x_tail / |x|^2
	fldt CELL_B
	fadd %st(0), %st
	fstpt (%esp)
	fldt X_HEAD
	fstpt 16(%esp)
	call zar2math_kernel_ZARTQAT2
	addl $32, %esp
	fstpt CELL_L1H
	fldz
	fstpt CELL_L1T
	fldt CELL_B
	fadd %st(0), %st                // y = 2B
	fld %st(0)
	fmul %st(0), %st
	fldt X_HEAD
	fmul %st(0), %st
	faddp                           // x^2 + y^2, y
	fxch
	fldt X_TAIL
	fmulp                           // y·x_tail, x^2 + y^2
	fdivp                           // the correction
	fldt CELL_L1T
	fsubp
	fldt CELL_L1H
	faddp
	GOT_BASE
	fmuls C(.Lrath_half)
	jmp .Limag_done

.Lsmall_angle:                          // 2B/|x| below 2^-41: atan t = t
	fldz
	fldt X_HEAD
	fcomip %st(1), %st
	fstp %st(0)
	jb 12f
	fldt X_HEAD                     // x > 0: B/x = (m(B) / (x·2^-e(x)))·2^(e(B) - e(x))
	fxtract
	fstp %st(0)
	fstpt CELL_E1
	fldt CELL_B
	fxtract
	STORE_PLAIN P_T
	fstpt CELL_E2
	fldt CELL_E1
	fchs
	fldt X_HEAD
	fscale
	fstpt Q_HEAD
	fldt X_TAIL
	fscale
	fstpt Q_TAIL
	fstp %st(0)
	DL_DIV P_Q, P_T, P_Q
	fldt CELL_E1
	fldt CELL_E2
	fsubp                           // e(B) - e(x)
	fldt Q_TAIL
	fldt Q_HEAD
	faddp
	fscale                          // underflows only where the part lies below the normal range
	fstp %st(1)
	jmp .Limag_done
12:	cmpl $-70, %eax                 // x < 0: pi/2 - B/|x|
	jl .Lhalf_pi
	fldt CELL_B
	fldt X_HEAD
	fabs
	fdivrp                          // B/|x|
	fldt C(.Lrath_half_pi + 12)
	fsubp
	fldt C(.Lrath_half_pi)
	faddp
	jmp .Limag_done

.Lnear_right_angle:                     // |x|/2B below 2^-41: pi/4 - x/4B
	cmpl $70, %eax
	jg .Lquarter_pi
	fldt CELL_B
	fadd %st(0), %st
	fadd %st(0), %st
	fldt X_HEAD
	fdivp                           // x/4B
	fldt C(.Lrath_half_pi + 12)
	fmuls C(.Lrath_half)
	fsubp
	fldt C(.Lrath_half_pi)
	fmuls C(.Lrath_half)
	faddp
	jmp .Limag_done

.Limag_zero_b:                          // b = 0: 0 inside the unit interval, pi/2 beyond it
	EXPONENT 8
	cmpl $0x3FFF, %eax
	jae .Lhalf_pi
	fldz
	jmp .Limag_done
.Lquarter_pi:
	GOT_BASE
	fldt C(.Lrath_half_pi)
	fmuls C(.Lrath_half)
	jmp .Limag_done
.Lhalf_pi:
	GOT_BASE
	fldt C(.Lrath_half_pi)

.Limag_done:
	fldt CELL_RE                    // re im: the signs of a and b
	testb $0x80, 17(%ebp)
	jz 13f
	fchs
13:	testb $0x80, 33(%ebp)
	jz .Lreturn
	fxch %st(1)
	fchs
	fxch %st(1)
.Lreturn:
	fwait
	KERNEL_RETURN(_ZARTRATH)
.Lreal_invalid:
	SIGNAL TOKEN_ZAR2073
.Lboth_invalid:
	SIGNAL TOKEN_ZAR2075
.Linfinite:
	SIGNAL TOKEN_ZAR2031
KERNEL_END(_ZARTRATH)

	.section .note.GNU-stack, "", @progbits
