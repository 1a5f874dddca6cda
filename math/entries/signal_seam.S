// zar2math_signal (token, qualifying data, feedback code): where a math kernel raises a math
// condition. It stands in for ZARSGL until the condition manager of RBCORE takes the signal:
// the token goes to the hook of math/entries/signal_seam.cpp with the kernel's x87 state saved
// around the call; when the hook returns, execution resumes in the kernel's caller, with the
// callee-saved registers that the kernel's trailer declares reloaded from the kernel's frame
// and the x87 stack as the kernel left it.

	.text
	.globl zar2math_signal
	.hidden zar2math_signal
	.hidden zar2math_signal_deliver
	.type zar2math_signal, @function
zar2math_signal:
	pushl %ebp
	movl %esp, %ebp
	subl $112, %esp
	fnsave -108(%ebp)
	pushl 4(%ebp)                   // return address, inside the kernel
	pushl 8(%ebp)                   // token
	call zar2math_signal_deliver    // -> the kernel's trailer
	addl $8, %esp
	frstor -108(%ebp)
	movl (%ebp), %ecx               // the kernel's frame
	movl 20(%eax), %edx             // frame size
	negl %edx
	leal (%ecx,%edx), %edx          // the saved registers lie below the fixed frame:
	movl 4(%eax), %eax              // EBX, EDI, ESI from high to low, each when flagged
	testl $0x800, %eax
	jz 1f
	subl $4, %edx
	movl (%edx), %ebx
1:	testl $0x2000, %eax
	jz 2f
	subl $4, %edx
	movl (%edx), %edi
2:	testl $0x1000, %eax
	jz 3f
	subl $4, %edx
	movl (%edx), %esi
3:	movl 4(%ecx), %eax              // the kernel's return address
	movl (%ecx), %ebp
	leal 8(%ecx), %esp
	jmp *%eax
	.size zar2math_signal, .-zar2math_signal

	.section .note.GNU-stack, "", @progbits
