// ZARTRN called as compiled code calls it, with the marker instruction (testl $20, %ecx) right
// after the call, and once without it.
	.text
	.globl transpose_marked_call
	.type transpose_marked_call, @function
transpose_marked_call:
	pushl %ebp
	movl %esp, %ebp
	pushl 20(%ebp)
	pushl 16(%ebp)
	pushl 12(%ebp)
	pushl 8(%ebp)
	call ZARTRN
	testl $20, %ecx
	addl $16, %esp
	popl %ebp
	ret
	.size transpose_marked_call, .-transpose_marked_call

	.globl transpose_unmarked_call
	.type transpose_unmarked_call, @function
transpose_unmarked_call:
	pushl %ebp
	movl %esp, %ebp
	pushl 20(%ebp)
	pushl 16(%ebp)
	pushl 12(%ebp)
	pushl 8(%ebp)
	call ZARTRN
	testl $24, %ecx
	addl $16, %esp
	popl %ebp
	ret
	.size transpose_unmarked_call, .-transpose_unmarked_call
	.section .note.GNU-stack,"",@progbits
