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
// nothing; their callers screen the operands. They use all eight x87 registers, the operands'
// included (_EXTATN and _CREXTLN keep theirs there, stored nowhere): a caller keeps nothing
// else on the stack. They change EAX, ECX and EDX.

#include "kernel_frame.inc"
#include "kernel_data.inc"
// Frame: the operands, scratch cells and pairs.
#define OP_X -88(%ebp)
#define OP_Y -100(%ebp)
#define FLAGS -104(%ebp)                // the argument's octant bits
#define CELL_A -116(%ebp)
#define CELL_B -128(%ebp)
#define P_W -152, %ebp
#define P_S -200, %ebp
#define P_Z -224, %ebp
#define Z_HEAD -224(%ebp)
#define Z_TAIL -212(%ebp)
#define P_P -248, %ebp
#define P_T1 -272, %ebp
#define P_T2 -296, %ebp
#define P_G -344, %ebp
#define W_HEAD -152(%ebp)
#define W_TAIL -140(%ebp)
#define S_HEAD -200(%ebp)
#define S_TAIL -188(%ebp)
#define G_HEAD -344(%ebp)
#define T2_HEAD -296(%ebp)
#define T2_TAIL -284(%ebp)
#define CELL_C -356(%ebp)
#define CELL_D -368(%ebp)
#define K_INT -372(%ebp)                // a table index, 32 bits
#define FRAME 372

#include "double_length.inc"

// Constant pairs by name.
#define ONE .Lxp_one@GOTOFF, %ecx
#define TWO .Lxp_two@GOTOFF, %ecx
#define FOUR .Lxp_four@GOTOFF, %ecx
#define LN2 .Lxp_ln2@GOTOFF, %ecx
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
.Lxp_128:	.float 128.0
.Lxp_256:	.float 256.0
.Lxp_1_256:	.float 0.00390625
.Lxp_signs:	.float 1.0, -1.0, -1.0, 1.0      // the sign of r·P by the argument's column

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

// The odd series x·P(z) with z = x² for the pair x at S, |x| <= 2^-8, left on the stack (head on
// top, the tail not renormalised): P = 1 + c_1·z + c_2·z² + ... + c_7·z^7 with c_1 to c_3
// double-length at pairs and c_4 to c_7 extended at plain; the terms from z^4 on in plain
// extended with z rounded (evaluated while z is formed), the rest double-length. A head below
// 2^-66 gives x itself: the series beyond it lies below 2^-132 of it (and the splits of z as
// doubles would underflow).
.macro ODD_SERIES plain, pairs
	movzwl -192(%ebp), %edx         // the sign and exponent of S_HEAD
	andl $0x7FFF, %edx
	cmpl $0x3FFF - 66, %edx
	jb .Ltiny\@
	fldt S_HEAD
	fmul %st(0), %st
	PLAIN_SERIES \plain, 3
	STACK_SQUARE P_S                // z
	fxch
	fstpt Z_TAIL
	fld %st(0)
	fstpt Z_HEAD
	SPLIT_TOP
	fstpl CELL_A
	fstpl CELL_B                    // z's head split
	SPLIT_HEAD P_S, CELL_C, CELL_D
	fldz
	fxch                            // (q, 0)
	.irp k, 2, 1, 0
	STACK_ADD_DOMINANT .L\pairs@GOTOFF+24*\k, %ecx
	STACK_MUL P_Z, CELL_A, CELL_B
	.endr
	STACK_ADD_DOMINANT ONE
	STACK_MUL P_S, CELL_C, CELL_D
	jmp .Lseries_done\@
.Ltiny\@:
	fldt S_TAIL
	fldt S_HEAD
.Lseries_done\@:
.endm

// The logarithm core: L = ln(1 + w) double-length, left on the stack (head on top), for the
// pair W with -1/2 <= head <= 1. With k = round(128·head) and c = k/128, n = w - c (the
// head's difference exact) and d = 2(1 + c) + n are pairs, s = n/d, |s| <= 2^-8, z = s²,
// and ln(1 + w) = ln(1 + c) + 2s·P with P = 1 + z/3 + z²/5 + ... + z^7/15: the terms from
// z^4/9 on in plain extended with the head of z, the rest double-length.
.macro LOG_CORE
	fldt W_HEAD
	fld %st(0)
	fmuls CONST(xp_128)
	fistpl K_INT
	movl K_INT, %eax
	addl $64, %eax
	cmpl $192, %eax                 // a NaN (no caller passes one) takes the row of k = 0
	jbe .Lk_in_table\@
	movl $64, %eax
.Lk_in_table\@:
	leal (%eax,%eax,2), %eax
	shll $4, %eax
	leal .Lxp_log_rows@GOTOFF(%ecx,%eax), %eax
	fsubs 32(%eax)                  // head - c (exact)
	fldt W_TAIL
	fxch
	FAST_TWO_SUM                    // n: nh, nl
	flds 36(%eax)                   // 2(1 + c), nh, nl
	fld %st(1)
	fxch
	FAST_TWO_SUM                    // h, e, nh, nl
	fxch
	fadd %st(3), %st
	fxch                            // h, e + nl, nh, nl
	FAST_TWO_SUM                    // d, n
	STORE_PAIR P_T1
	STORE_PAIR P_T2
	DL_DIV P_S, P_T2, P_T1
	ODD_SERIES xp_log_plain, xp_log_pairs
	STACK_SCALE CONST(xp_two_s)
	STACK_ADD_TRIPLE 0, %eax, 24(%eax)    // + ln(1 + c), zero or larger than 2s·P
.endm

// The pair on the stack goes back to the caller.
.macro RETURN_PAIR
	fwait
	ROUTINE_RETURN
.endm

// (h, t) on top: its product with the single at factor, a power of two or -1.
.macro STACK_SCALE factor
	fmuls \factor
	fxch
	fmuls \factor
	fxch
.endm

// G := g·ln 2 from the three doubles of ln 2, g the integer value at G_HEAD: the first two
// products are exact, their sum is made a pair, and the third product is added to its error.
.macro G_LN2_FROM_PARTS
	fldt G_HEAD
	fld %st(0)
	fmull .Lxp_ln2_parts@GOTOFF + 8(%ecx)
	fld %st(1)
	fmull .Lxp_ln2_parts@GOTOFF(%ecx)
	TWO_SUM                         // s, e, g
	fxch %st(2)
	fmull .Lxp_ln2_parts@GOTOFF + 16(%ecx)
	faddp                           // e + g·L3, s
	fxch
	FAST_TWO_SUM
	STORE_PAIR P_G
.endm

// ---------------------------------------------------------------------------------------------
// _EXTLN (x, y). r = x² + y² in plain extended. Near one, 0.5 <= r < 2: w = (u - 1)(u + 1) + v²
// exactly formed and summed, u the part of larger magnitude (y when they are equal), -1/2 <= w
// < 1. Otherwise R = x² + y² double-length, its head
// m·2^g with 1 <= m < 2, w = (m - 1) + tail·2^-g and L = ln(1 + w) + g·ln 2. The result is L/2.
// (0, 0) raises zero divide in FXTRACT.

ROUTINE_BEGIN _EXTLN, 2000, 7999
	fstpt OP_X
	fstpt OP_Y
	GOT_BASE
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
	LOG_CORE
	jmp 5f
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
5:	STACK_SCALE CONST(xp_half)
	RETURN_PAIR
ROUTINE_END _EXTLN, 2000, 7999

// ---------------------------------------------------------------------------------------------
// _EXTATN (x, y). With X and Y the larger and the smaller of |x| and |y|, k = round(256·Y/X)
// and T = k/256: n = Y - T·X is exact (X split in 32-bit halves, each product with T exact;
// |n| <= X/512 needs no more than 64 bits), d = X + T·Y a pair, r = n/d, |r| <= 2^-9, and
// atan(Y/X) = atan T + r·P with P = 1 - z/3 + z²/5 - ... - z^7/15, z = r², from z^4/9 on in
// plain extended. The angle in its octant comes from one of the table's columns: atan T + r·P
// for |y| < |x|, pi - atan T - r·P for that and x negative, pi/2 - atan T - r·P for |y| >=
// |x|, pi/2 + atan T + r·P for that and x negative; negated for y negative.
// FLAGS: bit 0 x negative, bit 1 |y| >= |x|, bit 2 y negative; bits 0 and 1 are the column.
// (0, 0) divides zero by zero.

ROUTINE_BEGIN _EXTATN, 2001, 7998
	GOT_BASE
	movl $2, %edx
	fldz                            // 0, x, y
	fcomi %st(1), %st
	jbe 1f
	orl $1, %edx                    // x < 0
1:	fcomi %st(2), %st
	fstp %st(0)
	jbe 1f
	orl $4, %edx                    // y < 0
1:	fabs
	fxch
	fabs
	fxch                            // |x|, |y|
	fcomi %st(1), %st
	jbe 1f
	xorl $2, %edx                   // |y| < |x|
	fxch
1:	movl %edx, FLAGS                // Y, X
	fld %st(0)
	fdiv %st(2), %st
	fmuls CONST(xp_256)
	fistpl K_INT
	movl K_INT, %eax
	cmpl $256, %eax                 // a NaN (no caller passes one) takes the row of k = 0
	jbe 2f
	xorl %eax, %eax
2:	fildl K_INT
	fmuls CONST(xp_1_256)           // T, Y, X
	fld %st(2)
	SPLIT_TOP                       // Xh, Xl, T, Y, X
	fmul %st(2), %st
	fsubr %st(3), %st               // Y - Xh·T, Xl, T, Y, X
	fxch
	fmul %st(2), %st
	fsubrp                          // n = (Y - Xh·T) - Xl·T, T, Y, X
	andl $3, %edx
	fmuls .Lxp_signs@GOTOFF(%ecx,%edx,4)    // the sign of r·P in the column
	imull $32*257, %edx, %edx
	shll $5, %eax
	addl %edx, %eax
	leal .Lxp_atan_rows@GOTOFF(%ecx,%eax), %eax    // the column's row
	fxch %st(2)
	SPLIT_TOP                       // Yh, Yl, T, n, X
	fmul %st(2), %st
	fxch %st(2)
	fmulp                           // Yl·T, Yh·T, n, X
	fxch %st(3)
	FAST_TWO_SUM                    // h, e, n, Yl·T
	fxch %st(3)
	faddp                           // e + Yl·T, n, h
	fxch
	fxch %st(2)                     // h, e + Yl·T, n
	FAST_TWO_SUM                    // d, n
	STORE_PAIR P_T1
	fstpt T2_HEAD                   // n, a plain value
	STACK_DIV P_T2, P_T1, plain     // r
	STORE_PAIR P_S
	ODD_SERIES xp_atan_plain, xp_atan_pairs
	STACK_ADD_TRIPLE 0, %eax, 24(%eax)    // the column's value at T, zero or larger than r·P
	movl FLAGS, %edx
	shrl $2, %edx
	leal .Lxp_signs@GOTOFF(%ecx,%edx,4), %edx
	STACK_SCALE (%edx)
	RETURN_PAIR
ROUTINE_END _EXTATN, 2001, 7998

// ---------------------------------------------------------------------------------------------
// _CREXTLN (u, v), u >= v >= 0. Near one, 0.5 < u < sqrt 2 (as a single) and 0.5 < u² + v² < 2:
// w = u² + v² - 1 from the exact squares, -1/2 < w < 1. Otherwise u = m·2^e with 1 <= m < 2, v' = v·2^-e, R =
// m² + v'² double-length and r' its plain sum: g = 2e, 2e + 1 or 2e + 2 and w = R - 1,
// (R - 2)/2 or (R - 4)/4 for r' below 2, below 4 or above; L = ln(1 + w) + g·ln 2 with the
// three-double ln 2. The result is L/2.

#define CELL_E -116(%ebp)               // CELL_A: e

ROUTINE_BEGIN _CREXTLN, 2002, 7997
	GOT_BASE                        // u, v
	flds CONST(xp_half)
	fcomip %st(1), %st
	jae 2f                          // u <= 0.5
	flds CONST(xp_sqrt2_s)
	fcomip %st(1), %st
	jbe 2f                          // u >= sqrt 2
	fld %st(0)
	fmul %st(0), %st
	fld %st(2)
	fmul %st(0), %st
	faddp                           // r, u, v
	flds CONST(xp_half)
	fcomip %st(1), %st
	jae 1f
	flds CONST(xp_two_s)
	fcomip %st(1), %st
	jbe 1f
	fstp %st(0)
	// w = ((p1 + p2) - 1) + e12 + (e1 + e2), with u² = p1 + e1, v² = p2 + e2, p1 + p2 = s + e12.
	fld %st(0)
	EXACT_PRODUCT                   // p1, e1, v
	fxch
	fstpt T2_HEAD                   // e1
	fxch
	fld %st(0)
	EXACT_PRODUCT                   // p2, e2, p1
	fxch
	fstpt T2_TAIL                   // e2
	fxch                            // p1, p2
	TWO_SUM       // s, e12
	fld1
	fsubrp                          // s - 1 (exact), e12
	TWO_SUM
	fldt T2_TAIL
	fldt T2_HEAD
	TWO_SUM
	STORE_PAIR P_T2
	STACK_ADD P_T2
	STORE_PAIR P_W
	LOG_CORE
	jmp 6f
1:	fstp %st(0)                     // r
2:	fxtract                         // general path: m, e, v
	fxch
	fld %st(0)
	fstpt CELL_E
	fchs
	fxch %st(1)
	fxch %st(2)                     // v, -e, m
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
	EXACT_PRODUCT                   // m²
	STACK_ADD P_T2                  // R, kept on the stack until w is formed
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
	STACK_ADD FOUR, fchs
	STACK_SCALE CONST(xp_quarter)
	jmp 7f
4:	fstp %st(0)
	fld1
	faddp                           // g = 2e + 1
	STORE_PLAIN P_G
	STACK_ADD TWO, fchs
	STACK_SCALE CONST(xp_half)
	jmp 7f
3:	fstp %st(0)
	STORE_PLAIN P_G                   // g = 2e
	STACK_ADD ONE, fchs
7:	STORE_PAIR P_W
	G_LN2_FROM_PARTS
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
