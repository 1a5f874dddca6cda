// The date built-ins' calls of the date services and the entries that take seconds on top of
// the x87 stack.
//
// plrt_dt_marked_call(service, a1, a2, a3, a4, descriptors): calls service(a1, a2, a3, a4) as
// compiled code calls a callable service with operational descriptors: the list's address goes
// as a hidden fifth argument and the call is followed by the descriptor marker, "test ecx,
// imm32", whose immediate is that argument's offset from the service's frame base (24).
	.text
	.globl plrt_dt_marked_call
	.hidden plrt_dt_marked_call
	.type plrt_dt_marked_call, @function
plrt_dt_marked_call:
	pushl %ebp
	movl %esp, %ebp
	subl $4, %esp
	pushl 28(%ebp)
	pushl 24(%ebp)
	pushl 20(%ebp)
	pushl 16(%ebp)
	pushl 12(%ebp)
	call *8(%ebp)
	testl $24, %ecx
	leave
	ret
	.size plrt_dt_marked_call, .-plrt_dt_marked_call

// SECSTODATE(s): seconds in ST(0), the target on the stack.
	.globl _KVAPBDR1
	.type _KVAPBDR1, @function
_KVAPBDR1:
	subl $12, %esp
	fstpl 4(%esp)
	movl 16(%esp), %eax
	movl %eax, (%esp)
	call plrt_dt_secstodate1
	addl $12, %esp
	ret
	.size _KVAPBDR1, .-_KVAPBDR1

// SECSTODATE(s, p): seconds in ST(0); pattern, its descriptor, target and its descriptor on the
// stack.
	.globl _KVAPBDR2
	.type _KVAPBDR2, @function
_KVAPBDR2:
	subl $28, %esp
	fstpl 16(%esp)
	movl 32(%esp), %eax
	movl %eax, (%esp)
	movl 36(%esp), %eax
	movl %eax, 4(%esp)
	movl 40(%esp), %eax
	movl %eax, 8(%esp)
	movl 44(%esp), %eax
	movl %eax, 12(%esp)
	call plrt_dt_secstodate2
	addl $28, %esp
	ret
	.size _KVAPBDR2, .-_KVAPBDR2
	.section .note.GNU-stack,"",@progbits
