// datetime_marked_call(service, a1, a2, a3, a4, descriptor_list): calls service(a1, a2, a3, a4) as
// compiled code calls a callable service with operational descriptors: the list's address goes
// as a hidden fifth argument and the call is followed by the descriptor marker, "test ecx,
// imm32", whose immediate is that argument's offset from the service's frame base (24).
	.text
	.globl datetime_marked_call
	.type datetime_marked_call, @function
datetime_marked_call:
	pushl %ebp
	movl %esp, %ebp
	pushl 28(%ebp)
	pushl 24(%ebp)
	pushl 20(%ebp)
	pushl 16(%ebp)
	pushl 12(%ebp)
	call *8(%ebp)
	testl $24, %ecx
	addl $20, %esp
	popl %ebp
	ret
	.size datetime_marked_call, .-datetime_marked_call
	.section .note.GNU-stack,"",@progbits
