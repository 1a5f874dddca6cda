// Integer kernels: power, absolute value, remainder, positive difference and transfer of sign
// of 32-bit two's-complement integers. Operands by value at 8(%ebp) and 12(%ebp), the result
// in EAX; the x87 stack is not used. Every overflow and every operand without an integer
// result ends in an explicit math condition, never in a hardware trap (no idiv can fault).

#include "kernel_frame.inc"
#include "integer_power.inc"

#define TOKEN_ZAR2003 148
#define TOKEN_ZAR2023 183
#define TOKEN_ZAR2038 203
#define TOKEN_ZAR2042 207

// ---------------------------------------------------------------------------------------------
// Exact powers b^n for n = 5 .. 30 and b = 0 .. L(n), L(n) the largest base whose n-th power
// fits in 31 bits; the assembler computes every entry. Row starts and limits are indexed by
// n - 5, so a power of a base above the limit is refused by one comparison.

	.section .rodata
	.p2align 2
	.globl zar2math_integer_powers, zar2math_integer_power_rows, zar2math_integer_power_limits
zar2math_integer_powers:
.Lpowers:
.set .Lentries, 0
.macro POWER_ROW n, limit
	.set .Lrow_start_\n, .Lentries
	.set .Lbase, 0
	.rept \limit + 1
	.set .Lvalue, 1
	.rept \n
	.set .Lvalue, .Lvalue * .Lbase
	.endr
	.long .Lvalue
	.set .Lbase, .Lbase + 1
	.endr
	.set .Lentries, .Lentries + \limit + 1
.endm
	POWER_ROW 5, 73
	POWER_ROW 6, 35
	POWER_ROW 7, 21
	POWER_ROW 8, 14
	POWER_ROW 9, 10
	POWER_ROW 10, 8
	POWER_ROW 11, 7
	POWER_ROW 12, 5
	POWER_ROW 13, 5
	POWER_ROW 14, 4
	POWER_ROW 15, 4
	POWER_ROW 16, 3
	POWER_ROW 17, 3
	POWER_ROW 18, 3
	POWER_ROW 19, 3
	.irp n, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30
	POWER_ROW \n, 2
	.endr
.if .Lentries != 246
	.error "the exact power table must hold 246 entries"
.endif
zar2math_integer_power_rows:
.Lrow_starts:
	.irp n, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30
	.long .Lrow_start_\n
	.endr
zar2math_integer_power_limits:
.Lrow_limits:
	.long 73, 35, 21, 14, 10, 8, 7, 5, 5, 4, 4, 3, 3, 3, 3
	.rept 11
	.long 2
	.endr

	.text

// ---------------------------------------------------------------------------------------------

KERNEL_BEGIN(_ZARTIXPI)
	movl 8(%ebp), %eax              // x
	movl 12(%ebp), %edx             // n
	cmpl $1, %edx
	jl 50f
	cmpl $30, %edx
	jg 30f
	INTEGER_POWER 80f, %ebx         // n = 1 .. 30
	jmp 90f
	// n > 30: only 0, 1, -1 and (-2)^31 fit.
30:	cmpl $1, %eax
	jbe 90f                         // 0 and 1
	cmpl $-1, %eax
	je 60f
	cmpl $-2, %eax
	jne 80f
	cmpl $31, %edx
	jne 80f
	movl $0x80000000, %eax
	jmp 90f
	// n < 1: 0 has no such power; 1 and -1 have integer results, every other base does not.
50:	testl %eax, %eax
	jz 70f
	testl %edx, %edx
	jz 51f
	cmpl $1, %eax
	je 90f
	cmpl $-1, %eax
	je 60f
	SIGNAL TOKEN_ZAR2042
51:	movl $1, %eax
	jmp 90f
60:	testl $1, %edx                  // (-1)^n
	jnz 90f
	movl $1, %eax
90:	KERNEL_RETURN(_ZARTIXPI)
70:	SIGNAL TOKEN_ZAR2003
80:	SIGNAL TOKEN_ZAR2023
KERNEL_END(_ZARTIXPI)

KERNEL_BEGIN(_ZARTIABS)
	movl 8(%ebp), %eax
	testl %eax, %eax
	jns 1f
	negl %eax
	jo 2f                           // -2^31 has no positive counterpart
1:	KERNEL_RETURN(_ZARTIABS)
2:	SIGNAL TOKEN_ZAR2040
KERNEL_END(_ZARTIABS)

KERNEL_BEGIN(_ZARTIMOD)
	movl 12(%ebp), %ecx             // y
	cmpl $-1, %ecx
	je 2f                           // every x: 0, so -2^31 / -1 is never divided
	testl %ecx, %ecx
	jz 3f
	movl 8(%ebp), %eax
	cltd
	idivl %ecx
	movl %edx, %eax                 // truncating remainder, the sign of x
1:	KERNEL_RETURN(_ZARTIMOD)
2:	xorl %eax, %eax
	jmp 1b
3:	SIGNAL TOKEN_ZAR2038
KERNEL_END(_ZARTIMOD)

KERNEL_BEGIN(_ZARTIDIM)
	movl 8(%ebp), %eax
	subl 12(%ebp), %eax
	jo 2f
	jns 1f
	xorl %eax, %eax                 // x < y
1:	KERNEL_RETURN(_ZARTIDIM)
2:	testl $0x80000000, 8(%ebp)      // overflow: x < 0 means the true difference is negative
	jz 3f
	xorl %eax, %eax
	jmp 1b
3:	SIGNAL TOKEN_ZAR2023
KERNEL_END(_ZARTIDIM)

KERNEL_BEGIN(_ZARTISGN)
	movl 8(%ebp), %eax
	movl 12(%ebp), %edx
	xorl %eax, %edx
	jns 1f                          // the sign bits agree: x
	negl %eax
	jo 2f                           // -2^31 made positive
1:	KERNEL_RETURN(_ZARTISGN)
2:	SIGNAL TOKEN_ZAR2023
KERNEL_END(_ZARTISGN)

	.section .note.GNU-stack, "", @progbits
