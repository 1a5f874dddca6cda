// The x87 helpers of the math frame. Internal routines: arguments in EAX, EDX, ECX (the library's
// register convention), result in EAX; EBX, ESI, EDI and EBP are kept. Widths are operand sizes:
// 4 single, 8 double, any other size an extended value of 10 bytes.

	.text

// zar2math_defaultFPUCW () -> 315 (default control word) or 188.
	.globl zar2math_defaultFPUCW
	.hidden zar2math_defaultFPUCW
	.type zar2math_defaultFPUCW, @function
zar2math_defaultFPUCW:
	subl $4, %esp
	fnstcw (%esp)
	movzwl (%esp), %eax
	addl $4, %esp
	andl $0x0F3F, %eax
	cmpl $0x0322, %eax
	movl $315, %eax
	je 1f
	movl $188, %eax
1:	ret
	.size zar2math_defaultFPUCW, .-zar2math_defaultFPUCW

// zar2math_clear_FPU_stack (): a pending unmasked exception traps first at the wait; then the
// x87 is reinitialised (empty stack, flags clear) under the control word it had.
	.globl zar2math_clear_FPU_stack
	.hidden zar2math_clear_FPU_stack
	.type zar2math_clear_FPU_stack, @function
zar2math_clear_FPU_stack:
	fwait
	subl $4, %esp
	fnstcw (%esp)
	fninit
	fldcw (%esp)
	addl $4, %esp
	ret
	.size zar2math_clear_FPU_stack, .-zar2math_clear_FPU_stack

// zar2math_pop_FPU_stack (destination EAX, size EDX, maximum ECX) -> values stored.
	.globl zar2math_pop_FPU_stack
	.hidden zar2math_pop_FPU_stack
	.type zar2math_pop_FPU_stack, @function
zar2math_pop_FPU_stack:
	pushl %ebx
	pushl %esi
	movl %eax, %esi                 // next slot
	xorl %ebx, %ebx                 // count
	cmpl $0x10000, %esi
	jb 9f
1:	cmpl %ecx, %ebx
	jge 9f
	fxam
	pushl %eax
	fnstsw %ax
	andl $0x4500, %eax
	cmpl $0x4100, %eax              // C3 and C0: the top register is empty
	popl %eax
	je 9f
	cmpl $4, %edx
	je 4f
	cmpl $8, %edx
	je 8f
	fstpt (%esi)
	jmp 5f
4:	fstps (%esi)
	jmp 5f
8:	fstpl (%esi)
5:	fwait
	addl %edx, %esi
	incl %ebx
	jmp 1b
9:	movl %ebx, %eax
	popl %esi
	popl %ebx
	ret
	.size zar2math_pop_FPU_stack, .-zar2math_pop_FPU_stack

// zar2math_validate_real (operand EAX, size EDX) -> 1 for a NaN, else 0.
	.globl zar2math_validate_real
	.hidden zar2math_validate_real
	.type zar2math_validate_real, @function
zar2math_validate_real:
	cmpl $4, %edx
	je 4f
	cmpl $8, %edx
	je 8f
	// Extended: 1.0 times the operand with every exception masked; invalid operation marks a
	// signalling NaN or an encoding the x87 does not support.
	subl $8, %esp
	fnstcw (%esp)
	movzwl (%esp), %ecx
	orl $0x3F, %ecx
	movw %cx, 4(%esp)
	fnclex
	fldcw 4(%esp)
	fld1
	fldt (%eax)
	fmulp
	fstp %st(0)
	movl %eax, %ecx
	fnstsw %ax
	fnclex
	fldcw (%esp)
	addl $8, %esp
	testl $1, %eax
	jnz 1f
	// Exponent 0 with the integer bit set: a pseudo-denormal, which the x87 accepts silently.
	movzwl 8(%ecx), %eax
	testl $0x7FFF, %eax
	jnz 2f
	testl $0x80000000, 4(%ecx)
	jnz 1f
2:	movl 6(%ecx), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7FFF8000, %eax
	ja 1f
	jmp 0f
4:	movl (%eax), %eax
	andl $0x7FFFFFFF, %eax
	cmpl $0x7F800000, %eax
	ja 1f
	jmp 0f
8:	movl 4(%eax), %ecx
	andl $0x7FFFFFFF, %ecx
	cmpl $0x7FF00000, %ecx
	ja 1f
	jb 0f
	cmpl $0, (%eax)
	jne 1f
0:	xorl %eax, %eax
	ret
1:	movl $1, %eax
	ret
	.size zar2math_validate_real, .-zar2math_validate_real

// Loads the operand at EAX of width EDX onto the x87 stack (clobbers nothing else).
load_operand:
	cmpl $4, %edx
	je 4f
	cmpl $8, %edx
	je 8f
	fldt (%eax)
	ret
4:	flds (%eax)
	ret
8:	fldl (%eax)
	ret

// zar2math_float_compare (operand EAX, size EDX) with x on top of the x87 stack -> 1 when
// operand >= x, else 0 (also when unordered); both popped. A NaN raises no exception here: the
// environment is saved with every exception masked and restored afterwards.
	.globl zar2math_float_compare
	.hidden zar2math_float_compare
	.type zar2math_float_compare, @function
zar2math_float_compare:
	subl $28, %esp
	fnstenv (%esp)
	call load_operand               // ST0 operand, ST1 x
	fucompp
	fnstsw %ax
	fldenv (%esp)                   // the saved environment still has x on the stack
	fstp %st(0)
	addl $28, %esp
	andl $0x4500, %eax              // C3 C2 C0
	cmpl $0x0000, %eax              // operand > x
	je 1f
	cmpl $0x4000, %eax              // equal
	je 1f
	xorl %eax, %eax
	ret
1:	movl $1, %eax
	ret
	.size zar2math_float_compare, .-zar2math_float_compare

// zar2math_is_arg_zero (operand EAX, size EDX) -> 0 not zero, +1 for +0, -1 for -0.
	.globl zar2math_is_arg_zero
	.hidden zar2math_is_arg_zero
	.type zar2math_is_arg_zero, @function
zar2math_is_arg_zero:
	cmpl $4, %edx
	je 4f
	cmpl $8, %edx
	je 8f
	movl (%eax), %ecx
	orl 4(%eax), %ecx
	jnz 0f
	movzwl 8(%eax), %ecx
	testl $0x7FFF, %ecx
	jnz 0f
	shll $16, %ecx                  // sign to bit 31
	jmp 5f
4:	movl (%eax), %ecx
	testl $0x7FFFFFFF, %ecx
	jnz 0f
	jmp 5f
8:	movl 4(%eax), %ecx
	testl $0x7FFFFFFF, %ecx
	jnz 0f
	cmpl $0, (%eax)
	jne 0f
5:	movl $1, %eax
	testl %ecx, %ecx
	jns 6f
	movl $-1, %eax
6:	ret
0:	xorl %eax, %eax
	ret
	.size zar2math_is_arg_zero, .-zar2math_is_arg_zero

// zar2math_complex_log (real part EAX, imaginary part EDX, size ECX) -> the token index of the
// complex logarithm's underflow: with a the real part and b the imaginary part, a = 1: 257 when
// loading |b| set the denormal-operand flag, else 193; a > 1: 194; a < 1: 193 when |b| = 1,
// else 194. Exceptions are masked throughout and the flags cleared before the return.
	.globl zar2math_complex_log
	.hidden zar2math_complex_log
	.type zar2math_complex_log, @function
zar2math_complex_log:
	pushl %ebx
	pushl %esi
	subl $8, %esp
	movl %eax, %esi                 // a
	fnstcw (%esp)
	movzwl (%esp), %ebx
	orl $0x3F, %ebx
	movw %bx, 4(%esp)
	fldcw 4(%esp)
	fnclex
	movl %edx, %eax
	movl %ecx, %edx
	call load_operand               // |b|, status right after the load
	fabs
	fnstsw %ax
	movl %eax, %ebx
	movl %esi, %eax
	call load_operand               // ST0 a, ST1 |b|
	fld1
	fucomp %st(1)                   // 1 against a
	fnstsw %ax
	andl $0x4500, %eax
	fstp %st(0)                     // ST0 |b|
	cmpl $0x4000, %eax
	je 1f                           // a = 1
	cmpl $0x0100, %eax
	je 2f                           // 1 < a
	fld1                            // a < 1 (or unordered): compare |b| with 1
	fucompp
	fnstsw %ax
	andl $0x4500, %eax
	cmpl $0x4000, %eax
	movl $193, %eax
	je 9f
	movl $194, %eax
	jmp 9f
1:	fstp %st(0)
	testl $2, %ebx
	movl $193, %eax
	jz 9f
	movl $257, %eax
	jmp 9f
2:	fstp %st(0)
	movl $194, %eax
9:	fnclex
	fldcw (%esp)
	addl $8, %esp
	popl %esi
	popl %ebx
	ret
	.size zar2math_complex_log, .-zar2math_complex_log

// zar2math_settle_FPU_stack (count EAX, keep EDX): keeps up to min(keep, count) values from the
// top of the x87 stack, drops the others, and fills up to count values with the real indefinite
// below the kept ones. The control word stays, and so do the flags of masked exceptions; the
// flags of unmasked ones end cleared.
	.globl zar2math_settle_FPU_stack
	.hidden zar2math_settle_FPU_stack
	.type zar2math_settle_FPU_stack, @function
zar2math_settle_FPU_stack:
	pushl %ebp
	movl %esp, %ebp
	subl $144, %esp                 // -4 control word, -8 status word, -96..-17 eight kept
	                                // values, -112 NaN, -144 environment
	pushl %ebx
	pushl %esi
	pushl %edi
	movl %eax, %esi                 // count
	cmpl $8, %esi
	jbe 0f
	movl $8, %esi
0:	movl %edx, %ebx                 // keep
	cmpl %esi, %ebx
	jle 1f
	movl %esi, %ebx
1:	fnstcw -4(%ebp)
	fnstsw -8(%ebp)
	xorl %edi, %edi                 // values kept so far
	leal -96(%ebp), %ecx
2:	cmpl %ebx, %edi
	jge 3f
	fxam
	fnstsw %ax
	andl $0x4500, %eax
	cmpl $0x4100, %eax              // empty
	je 3f
	fstpt (%ecx)
	addl $10, %ecx
	incl %edi
	jmp 2b
3:	fninit
	fldcw -4(%ebp)
	movl %esi, %edx
	subl %edi, %edx                 // values to fill
	movl $0, -96-16(%ebp)           // the real indefinite: FFFF C000000000000000
	movl $0xC0000000, -96-12(%ebp)
	movw $0xFFFF, -96-8(%ebp)
4:	testl %edx, %edx
	jle 5f
	fldt -96-16(%ebp)
	decl %edx
	jmp 4b
5:	testl %edi, %edi
	jle 6f
	decl %edi
	imull $10, %edi, %ecx
	fldt -96(%ebp,%ecx)
	jmp 5b
6:	fnstenv -144(%ebp)
	movzwl -8(%ebp), %eax
	movzwl -4(%ebp), %ecx
	andl %ecx, %eax                 // the flags of masked exceptions
	andl $0x3F, %eax
	orl %eax, -140(%ebp)
	fldenv -144(%ebp)
	popl %edi
	popl %esi
	popl %ebx
	leave
	ret
	.size zar2math_settle_FPU_stack, .-zar2math_settle_FPU_stack

// zar2math_compare_to (operand EAX, size EDX, x ECX): zar2math_float_compare with x loaded first.
	.globl zar2math_compare_to
	.hidden zar2math_compare_to
	.type zar2math_compare_to, @function
zar2math_compare_to:
	fldt (%ecx)
	jmp zar2math_float_compare
	.size zar2math_compare_to, .-zar2math_compare_to

	.section .note.GNU-stack, "", @progbits
