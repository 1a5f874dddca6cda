// int plrt_test_call_x87(const void* entry, int nparts, int slot_bytes, const long double* parts,
//                        int32_t eax_in, long double* out, int32_t* eax_out)
// Calls an entry as compiled code calls the library's float built-ins: parts[0] ends on top of
// the x87 stack, slot_bytes of argument slots are reserved below the call and EAX holds eax_in.
// Stores EAX and every value the entry left on the x87 stack (top first) and answers their
// number.
	.text
	.globl plrt_test_call_x87
	.type plrt_test_call_x87, @function
plrt_test_call_x87:
	pushl %ebp
	movl %esp, %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	subl 16(%ebp), %esp
	movl 12(%ebp), %ecx
	movl 20(%ebp), %esi
1:	testl %ecx, %ecx
	jz 2f
	decl %ecx
	leal (%ecx,%ecx,2), %edx
	fldt (%esi,%edx,4)
	jmp 1b
2:	movl 24(%ebp), %eax
	call *8(%ebp)
	movl 32(%ebp), %ecx
	movl %eax, (%ecx)
	leal -12(%ebp), %esp
	movl 28(%ebp), %edi
	xorl %ebx, %ebx
3:	cmpl $8, %ebx
	je 4f
	fxam
	fnstsw %ax
	andw $0x4500, %ax
	cmpw $0x4100, %ax		// empty
	je 4f
	fstpt (%edi)
	addl $12, %edi
	incl %ebx
	jmp 3b
4:	movl %ebx, %eax
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	ret
	.size plrt_test_call_x87, .-plrt_test_call_x87
	.section .note.GNU-stack,"",@progbits
