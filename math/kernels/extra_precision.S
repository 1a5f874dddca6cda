// Extra-precision logarithm and argument routines: the logarithm of the modulus and the argument
// of a complex value to about twice extended precision, as a head and a tail whose sum is the
// result. The complex power kernels call them; they are no math functions (no register-form
// entry, no callable service) and their static blocks carry the function code 0xFFFFFFFF, so
// that the kernel handler lets an exception raised inside go on to the calling kernel's frame.
//
//   _EXTLN    x, y      ln sqrt(x² + y²)                   (x, y parts of a single or double)
//   _EXTATN   x, y      the argument of x + iy in (-pi, pi] (y = -0 counts as not negative)
//   _CREXTLN  u, v      ln sqrt(u² + v²), u >= v >= 0, u finite and not zero
//   _SPEXTLN  u, v      ln u, v negligible beside u (taken off and not used)
//
// The operands come on the x87 stack, the first on top; the head of the result goes back on
// top and its tail below it, in the operands' places. The routines check nothing and call
// nothing; their callers screen the operands. They take the operands off the stack first and
// then use all eight x87 registers: a caller keeps nothing else on the stack. They change EAX,
// ECX and EDX.

#include "kernel_frame.inc"
#include "kernel_data.inc"
// Frame: the operands, scratch cells and pairs.
#define OP_X -88(%ebp)
#define OP_Y -100(%ebp)
#define NEGATE -104(%ebp)               // 1 when the logarithm's result is negated
#define CELL_A -116(%ebp)
#define CELL_B -128(%ebp)
#define P_W -152, %ebp
#define P_A -176, %ebp
#define P_S -200, %ebp
#define P_Z -224, %ebp
#define P_P -248, %ebp
#define P_T1 -272, %ebp
#define P_T2 -296, %ebp
#define P_G -344, %ebp
#define W_HEAD -152(%ebp)
#define W_TAIL -140(%ebp)
#define Z_HEAD -224(%ebp)
#define G_HEAD -344(%ebp)
#define T2_HEAD -296(%ebp)
#define T2_TAIL -284(%ebp)
#define CELL_C -356(%ebp)
#define CELL_D -368(%ebp)
#define FRAME 368

#include "double_length.inc"

// Constant pairs by name.
#define ONE .Lxp_one@GOTOFF, %ecx
#define TWO .Lxp_two@GOTOFF, %ecx
#define FOUR .Lxp_four@GOTOFF, %ecx
#define LN2 .Lxp_ln2@GOTOFF, %ecx
#define HALF_PI .Lxp_half_pi@GOTOFF, %ecx
#define PI .Lxp_pi@GOTOFF, %ecx
#define CONST(name) .L##name@GOTOFF(%ecx)

	.section .rodata
	.balign 4
#include "extra_precision_tables.inc"
.Lxp_one:	.quad 0x8000000000000000
		.short 0x3FFF, 0
		.long 0, 0, 0
.Lxp_two:	.quad 0x8000000000000000
		.short 0x4000, 0
		.long 0, 0, 0
.Lxp_four:	.quad 0x8000000000000000
		.short 0x4001, 0
		.long 0, 0, 0
.Lsplit: .double 4294967297.0           // 2^32 + 1
.Lxp_quarter:	.float 0.25
.Lxp_half:	.float 0.5
.Lxp_two_s:	.float 2.0
.Lxp_four_s:	.float 4.0
.Lxp_sqrt2_s:	.long 0x3FB504F3                // sqrt 2 rounded to single

// A routine of no function code: static block, frame, trailer and range pair as a kernel's,
// laid by the keys 2000 to 2003 (trailer keys 7999 to 7996).
.macro ROUTINE_BEGIN name, key, trailer_key
	KERNEL_BEGIN_ \name, 0xFFFFFFFF, 0, 0x283, FRAME, \key, \trailer_key
.endm
.macro ROUTINE_RETURN
	KERNEL_RETURN_ 0x283, FRAME
.endm
.macro ROUTINE_END name, key, trailer_key
	KERNEL_END_ \name, 0, 0x283, FRAME, \key, \trailer_key
.endm

// k of a table search: EAX := the number of the 16 extended values at bounds(%ecx) that lie
// strictly below ST0 (the values ascend; ST0 stays), by halving steps of 8, 4, 2 and 1.
.macro COUNT_BELOW bounds
	xorl %eax, %eax
	.irp step, 8, 4, 2, 1
	leal (%eax,%eax,2), %edx
	fldt .L\bounds@GOTOFF + 12 * (\step - 1)(%ecx,%edx,4)
	fcomip %st(1), %st
	jae .Lnot_below\@_\step
	addl $\step, %eax
.Lnot_below\@_\step:
	.endr
.endm

// Horner's scheme in plain extended over the values at table(%ecx), from the cell at index
// first down to index 0, in ST0 = z: ST0 := ((c_first·z + c_(first-1))·z + ... + c_0)·z.
.macro PLAIN_SERIES table, first
	fldt .L\table@GOTOFF + 12 * \first(%ecx)
	fmul %st(1), %st
	.irp k, 4, 3, 2, 1, 0
	.if \k < \first
	fldt .L\table@GOTOFF + 12 * \k(%ecx)
	faddp
	fmul %st(1), %st
	.endif
	.endr
	fstp %st(1)
.endm

// The logarithm core: L = ln(1 + w) double-length, left on the stack (head on top), for the
// pair W with 0 <= head < 1. With k
// the number of thresholds b_j below the head, w' = (w - c_k)/(1 + c_k) and A = k·ln 1.0625
// (w' = w and A = 0 for k = 0), so that |w'| <= 1.0625^0.5 - 1; s = w'/(2 + w'), z = s², and
// ln(1 + w') = 2s·P with P = 1 + z/3 + z²/5 + ... + z^10/21: the terms from z/11 on in plain
// extended with the head of z, the rest double-length.
.macro LOG_CORE
	fldt W_HEAD
	COUNT_BELOW xp_log_bounds
	fstp %st(0)
	cmpl $11, %eax                  // a NaN (no caller passes one) counts above every
	jbe .Lk_in_table\@              // threshold: it keeps to the table's last row
	movl $11, %eax
.Lk_in_table\@:
	testl %eax, %eax
	jz .Lk_zero\@
	imull $72, %eax, %eax
	leal .Lxp_log_rows@GOTOFF(%ecx,%eax), %eax
	DL_SUB P_T1, P_W, 0, %eax
	DL_DIV P_W, P_T1, 24, %eax
	DL_COPY P_A, 48, %eax
	jmp .Lreduced\@
.Lk_zero\@:
	fldz
	STORE_PLAIN P_A
.Lreduced\@:
	DL_ADD P_T1, P_W, TWO
	DL_DIV P_S, P_W, P_T1
	DL_MUL P_Z, P_S, P_S
	SPLIT_HEAD P_Z, CELL_A, CELL_B
	SPLIT_HEAD P_S, CELL_C, CELL_D
	fldt Z_HEAD
	PLAIN_SERIES xp_log_plain, 5
	fldz
	fxch                            // (q, 0)
	.irp k, 3, 2, 1, 0
	STACK_ADD .Lxp_log_pairs@GOTOFF+24*\k, %ecx
	STACK_MUL P_Z, CELL_A, CELL_B
	.endr
	STACK_ADD ONE
	STACK_MUL P_S, CELL_C, CELL_D
	STACK_SCALE CONST(xp_two_s)
	STACK_ADD P_A
.endm

// The pair on the stack goes back to the caller.
.macro RETURN_PAIR
	fwait
	ROUTINE_RETURN
.endm

// (h, t) on top: its negation, or its product with the single at factor, a power of two.
.macro STACK_NEGATE
	fchs
	fxch
	fchs
	fxch
.endm
.macro STACK_SCALE factor
	fmuls \factor
	fxch
	fmuls \factor
	fxch
.endm

// Jumps to target when the head of the pair W is negative (not for -0).
.macro IF_W_NEGATIVE target
	fldz
	fldt W_HEAD
	fcomip %st(1), %st
	fstp %st(0)
	jb \target
.endm

// w := -w/(1 + w), for a w in (-1/2, 0]: ln(1 + w) = -ln(1 + that).
.macro REFLECT_W
	DL_ADD P_T1, P_W, ONE
	DL_DIV P_W, P_W, P_T1
	DL_NEGATE P_W
.endm

// G := g·ln 2 from the three doubles of ln 2, g the integer value at G_HEAD: the first two
// products are exact, their sum is made a pair, and the third product is added.
.macro G_LN2_FROM_PARTS
	fldt G_HEAD
	fld %st(0)
	fmull .Lxp_ln2_parts@GOTOFF(%ecx)
	fstpt CELL_A
	fld %st(0)
	fmull .Lxp_ln2_parts@GOTOFF + 8(%ecx)
	fstpt CELL_B
	fmull .Lxp_ln2_parts@GOTOFF + 16(%ecx)
	STORE_PLAIN P_T2
	fldt CELL_B
	fldt CELL_A
	TWO_SUM
	STORE_PAIR P_T1
	DL_ADD P_G, P_T1, P_T2
.endm

// ---------------------------------------------------------------------------------------------
// _EXTLN (x, y). r = x² + y² in plain extended. Near one, 0.5 <= r < 2: w = (u - 1)(u + 1) + v²
// exactly formed and summed, u the part of larger magnitude (y when they are equal); a negative
// w is reflected and the result negated. Otherwise R = x² + y² double-length, its head
// m·2^g with 1 <= m < 2, w = (m - 1) + tail·2^-g and L = ln(1 + w) + g·ln 2. The result is L/2.
// (0, 0) raises zero divide in FXTRACT.

ROUTINE_BEGIN _EXTLN, 2000, 7999
	fstpt OP_X
	fstpt OP_Y
	GOT_BASE
	movl $0, NEGATE
	fldt OP_X
	fmul %st(0), %st
	fldt OP_Y
	fmul %st(0), %st
	faddp                           // r
	flds CONST(xp_half)
	fcomip %st(1), %st
	ja 2f                           // r < 0.5
	flds CONST(xp_two_s)
	fcomip %st(1), %st
	jbe 2f                          // r >= 2
	fstp %st(0)
	fldt OP_Y
	fabs
	fldt OP_X
	fabs
	fcomip %st(1), %st
	fstp %st(0)
	leal OP_X, %eax                 // u
	leal OP_Y, %edx                 // v
	ja 1f                           // |x| > |y|
	xchgl %eax, %edx
1:	fldt (%eax)
	fld1
	faddp                           // u + 1
	fld1
	fldt (%eax)
	fsubp                           // u - 1, u + 1 (both exact)
	EXACT_PRODUCT
	STORE_PAIR P_T1
	fldt (%edx)
	fld %st(0)
	EXACT_PRODUCT
	STORE_PAIR P_T2
	DL_ADD P_W, P_T1, P_T2
	IF_W_NEGATIVE 3f
	jmp 4f
3:	REFLECT_W
	movl $1, NEGATE
	jmp 4f
2:	fstp %st(0)                     // general path
	fldt OP_X
	fld %st(0)
	EXACT_PRODUCT
	STORE_PAIR P_T1
	fldt OP_Y
	fld %st(0)
	EXACT_PRODUCT
	STORE_PAIR P_T2
	DL_ADD P_W, P_T1, P_T2                // R
	fldt W_HEAD
	fxtract                         // m, g; a zero R raises zero divide
	fld1
	fsubrp                          // m - 1 (exact), g
	fstpt W_HEAD
	fld %st(0)
	fchs
	fldt W_TAIL
	fscale
	fstp %st(1)                     // tail·2^-g, g
	fstpt W_TAIL
	STORE_PLAIN P_G
	fldt W_TAIL
	fldt W_HEAD
	TWO_SUM
	STORE_PAIR P_W
	DL_MUL P_G, P_G, LN2
	LOG_CORE
	STACK_ADD P_G
	jmp 5f
4:	LOG_CORE
	cmpl $0, NEGATE
	je 5f
	STACK_NEGATE
5:	STACK_SCALE CONST(xp_half)
	RETURN_PAIR
ROUTINE_END _EXTLN, 2000, 7999

// ---------------------------------------------------------------------------------------------
// _EXTATN (x, y). t = min(|x|, |y|)/max(|x|, |y|) double-length; with k the number of the
// thresholds tan((j - 1/2)·3 degrees) below it, r = (t - T_k)/(1 + t·T_k) with T_k = tan(3k
// degrees) and A = k·pi/60 (r = t and A = 0 for k = 0), so that |r| <= tan 1.5 degrees;
// atan t = A + r·P with P = 1 - z/3 + z²/5 - ... - z^11/23, z = r², from z/13 on in plain
// extended. The angle goes to its octant: pi - θ for |y| < |x| and x negative; pi/2 - θ or
// pi/2 + θ for |y| >= |x| and x not negative or negative; negated for y negative.
// EDX: bit 0 x negative, bit 1 y negative, bit 2 |y| < |x|. (0, 0) divides zero by zero.

#define ABS_X -152, %ebp                // W, A: the parts' magnitudes as pairs
#define ABS_Y -176, %ebp
#define P_TR -200, %ebp                   // S: t, then r

ROUTINE_BEGIN _EXTATN, 2001, 7998
	fstpt OP_X
	fstpt OP_Y
	GOT_BASE
	xorl %edx, %edx
	fldz
	fldt OP_X
	fcomip %st(1), %st
	jae 1f
	orl $1, %edx                    // x < 0
1:	fldt OP_Y
	fcomip %st(1), %st
	fstp %st(0)
	jae 1f
	orl $2, %edx                    // y < 0
1:	fldt OP_Y
	fabs
	fld %st(0)
	STORE_PLAIN ABS_Y
	fldt OP_X
	fabs
	fld %st(0)
	STORE_PLAIN ABS_X
	fcomip %st(1), %st
	fstp %st(0)
	jbe 1f
	orl $4, %edx                    // |y| < |x|
	DL_DIV P_TR, ABS_Y, ABS_X
	jmp 2f
1:	DL_DIV P_TR, ABS_X, ABS_Y
2:	movl %edx, NEGATE
	fldt -200(%ebp)
	COUNT_BELOW xp_atan_bounds
	fstp %st(0)
	testl %eax, %eax
	jz 3f
	imull $48, %eax, %eax
	leal .Lxp_atan_rows@GOTOFF(%ecx,%eax), %eax
	DL_SUB P_T1, P_TR, 0, %eax          // t - T_k
	DL_MUL P_T2, P_TR, 0, %eax
	DL_ADD P_T2, P_T2, ONE              // 1 + t·T_k
	DL_DIV P_TR, P_T1, P_T2
	DL_COPY P_A, 24, %eax
	jmp 4f
3:	fldz
	STORE_PLAIN P_A
4:	DL_MUL P_Z, P_TR, P_TR
	SPLIT_HEAD P_Z, CELL_A, CELL_B
	SPLIT_HEAD P_TR, CELL_C, CELL_D
	fldt Z_HEAD
	PLAIN_SERIES xp_atan_plain, 5
	fldz
	fxch                            // (q, 0)
	.irp k, 4, 3, 2, 1, 0
	STACK_ADD .Lxp_atan_pairs@GOTOFF+24*\k, %ecx
	STACK_MUL P_Z, CELL_A, CELL_B
	.endr
	STACK_ADD ONE
	STACK_MUL P_TR, CELL_C, CELL_D
	STACK_ADD P_A                   // θ
	movl NEGATE, %edx
	testl $4, %edx
	jz 5f
	testl $1, %edx
	jz 7f
	STACK_NEGATE
	STACK_ADD PI                    // pi - θ
	jmp 7f
5:	testl $1, %edx
	jnz 6f
	STACK_NEGATE
	STACK_ADD HALF_PI               // pi/2 - θ
	jmp 7f
6:	STACK_ADD HALF_PI               // pi/2 + θ
7:	testl $2, NEGATE
	jz 8f
	STACK_NEGATE
8:	RETURN_PAIR
ROUTINE_END _EXTATN, 2001, 7998

// ---------------------------------------------------------------------------------------------
// _CREXTLN (u, v), u >= v >= 0. Near one, 0.5 < u < sqrt 2 (as a single) and 0.5 < u² + v² < 2:
// w = u² + v² - 1 from the exact squares, reflected when its head is zero or negative (the
// result negated when it was negative). Otherwise u = m·2^e with 1 <= m < 2, v' = v·2^-e, R =
// m² + v'² double-length and r' its plain sum: g = 2e, 2e + 1 or 2e + 2 and w = R - 1,
// (R - 2)/2 or (R - 4)/4 for r' below 2, below 4 or above; L = ln(1 + w) + g·ln 2 with the
// three-double ln 2. The result is L/2.

#define CELL_E -116(%ebp)               // CELL_A: e

ROUTINE_BEGIN _CREXTLN, 2002, 7997
	fstpt OP_X
	fstpt OP_Y
	GOT_BASE
	movl $0, NEGATE
	fldt OP_X
	flds CONST(xp_half)
	fcomip %st(1), %st
	jae 2f                          // u <= 0.5
	flds CONST(xp_sqrt2_s)
	fcomip %st(1), %st
	jbe 2f                          // u >= sqrt 2
	fmul %st(0), %st
	fldt OP_Y
	fmul %st(0), %st
	faddp                           // r
	flds CONST(xp_half)
	fcomip %st(1), %st
	jae 2f
	flds CONST(xp_two_s)
	fcomip %st(1), %st
	jbe 2f
	fstp %st(0)
	// w = ((p1 + p2) - 1) + e12 + (e1 + e2), with u² = p1 + e1, v² = p2 + e2, p1 + p2 = s + e12.
	fldt OP_X
	fld %st(0)
	EXACT_PRODUCT                   // p1, e1
	fstpt CELL_A
	fstpt T2_HEAD                   // e1
	fldt OP_Y
	fld %st(0)
	EXACT_PRODUCT                   // p2, e2
	fstpt CELL_B
	fstpt T2_TAIL                   // e2
	fldt CELL_B
	fldt CELL_A
	TWO_SUM       // s, e12
	fld1
	fsubrp                          // s - 1 (exact), e12
	fstpt CELL_A
	fstpt CELL_B
	fldt CELL_B
	fldt CELL_A
	TWO_SUM
	STORE_PAIR P_T1
	fldt T2_TAIL
	fldt T2_HEAD
	TWO_SUM
	STORE_PAIR P_T2
	DL_ADD P_W, P_T1, P_T2
	fldz
	fldt W_HEAD
	fcomip %st(1), %st
	fstp %st(0)
	ja 1f                           // w > 0
	jae 3f                          // w = 0
	movl $1, NEGATE
3:	REFLECT_W
1:	LOG_CORE
	cmpl $0, NEGATE
	je 6f
	STACK_NEGATE
	jmp 6f
2:	fstp %st(0)                     // general path
	fldt OP_X
	fxtract                         // m, e
	fxch
	fld %st(0)
	fstpt CELL_E
	fchs
	fldt OP_Y
	fscale
	fstp %st(1)                     // v', m
	fld %st(0)
	fmul %st(0), %st
	fld %st(2)
	fmul %st(0), %st
	faddp                           // r', v', m
	fstpt CELL_B
	fld %st(0)
	EXACT_PRODUCT
	STORE_PAIR P_T2                   // v'², m
	fld %st(0)
	EXACT_PRODUCT
	STORE_PAIR P_T1                   // m²
	DL_ADD P_W, P_T1, P_T2                // R
	fldt CELL_E
	fadd %st(0), %st                // 2e
	fldt CELL_B                     // r', 2e
	flds CONST(xp_two_s)
	fcomip %st(1), %st
	ja 3f                           // r' < 2
	flds CONST(xp_four_s)
	fcomip %st(1), %st
	ja 4f                           // r' < 4
	fstp %st(0)
	fld1
	fadd %st(0), %st
	faddp                           // g = 2e + 2
	STORE_PLAIN P_G
	DL_SUB P_W, P_W, FOUR
	DL_SCALE P_W, CONST(xp_quarter)
	jmp 5f
4:	fstp %st(0)
	fld1
	faddp                           // g = 2e + 1
	STORE_PLAIN P_G
	DL_SUB P_W, P_W, TWO
	DL_SCALE P_W, CONST(xp_half)
	jmp 5f
3:	fstp %st(0)
	STORE_PLAIN P_G                   // g = 2e
	DL_SUB P_W, P_W, ONE
5:	G_LN2_FROM_PARTS
	LOG_CORE
	STACK_ADD P_G
6:	STACK_SCALE CONST(xp_half)
	RETURN_PAIR
ROUTINE_END _CREXTLN, 2002, 7997

// ---------------------------------------------------------------------------------------------
// _SPEXTLN (u, v): u = m·2^e with 1 <= m < 2; L = ln(1 + (m - 1)) + e·ln 2 with the
// three-double ln 2; v is dropped.

ROUTINE_BEGIN _SPEXTLN, 2003, 7996
	fxtract                         // m, e, v
	fld1
	fsubrp                          // m - 1 (exact), e, v
	STORE_PLAIN P_W
	STORE_PLAIN P_G
	fstp %st(0)
	GOT_BASE
	G_LN2_FROM_PARTS
	LOG_CORE
	STACK_ADD P_G
	RETURN_PAIR
ROUTINE_END _SPEXTLN, 2003, 7996

	.section .note.GNU-stack, "", @progbits
