// Calls that C++ cannot make itself: the kernel calling form (operands by value, results on the
// x87 stack), the register form (operands on the x87 stack and in EAX, EDX), and the x87
// helpers that take values on the x87 stack. Each thunk pops whatever the x87 stack holds
// afterwards into out[] (extended values, top first, at most 8) and answers how many there were.

	.text

// The thunks that call math routines are procedures with trailers that name the test's
// condition recorder, so that a math condition resumes in them after the call.
.macro THUNK_END name
	.p2align 2, 0x90
.Lend_\name:
	.long zar2test_condition_recorder
	.long 0x201                     // outermost, standard frame
	.ascii "TST\0"
	.long 0
	.long .Lname_\name
	.long 12
	.long 0
	.pushsection zar_ranges, "aw"
	.long \name, .Lend_\name
	.popsection
	.section .rodata
.Lname_\name:
	.asciz "\name"
	.text
.endm

// Pops the x87 stack into the long double array at %edi; count in %eax.
pop_all:
	xorl %eax, %eax
	movl %eax, %ecx
1:	cmpl $8, %ecx
	je 2f
	fxam
	fnstsw %ax
	andl $0x4500, %eax
	cmpl $0x4100, %eax
	je 2f
	fstpt (%edi)
	addl $12, %edi
	incl %ecx
	jmp 1b
2:	movl %ecx, %eax
	ret

// int zar2test_call_kernel(const void* kernel, const void* args, int bytes, long double* out,
//                          uint32_t* eax_out)
	.globl zar2test_call_kernel
zar2test_call_kernel:
	pushl %ebp
	movl %esp, %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	movl 16(%ebp), %ecx
	subl %ecx, %esp
	movl 12(%ebp), %esi
	movl %esp, %edi
	cld
	rep movsb
	movl 8(%ebp), %ebx
	call *%ebx
	movl 24(%ebp), %ecx
	movl %eax, (%ecx)
	leal -12(%ebp), %esp
	movl 20(%ebp), %edi
	call pop_all
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	ret
	THUNK_END zar2test_call_kernel

// int zar2test_call_register_form(const void* entry, int nparts, int slot_bytes,
//     const long double* parts, const int32_t ints[2], long double* out, uint32_t* eax_out, int fill)
// parts[0] ends on top of the x87 stack; slot_bytes of argument slots are reserved, every byte
// fill (0xFF, a NaN in every format, unless a test asks for another: zeros are a small value's
// image), so that an entry that reads a slot it has not written shows.
// An entry that comes back with ESP, EBP, EBX, ESI or EDI other than they were (a way that
// lays no frame and pops one, or leaves one laid) stops the test at a UD2.
	.globl zar2test_call_register_form
zar2test_call_register_form:
	pushl %ebp
	movl %esp, %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	subl 16(%ebp), %esp
	movl 16(%ebp), %ecx
	movl %esp, %edi
	movb 36(%ebp), %al
	cld
	rep stosb
	movl 12(%ebp), %ecx
	movl 20(%ebp), %esi
1:	testl %ecx, %ecx
	jz 2f
	decl %ecx
	leal (%ecx,%ecx,2), %edx
	fldt (%esi,%edx,4)
	jmp 1b
2:	movl 24(%ebp), %esi
	movl (%esi), %eax
	movl 4(%esi), %edx
	movl 8(%ebp), %ebx
	call *%ebx
	movl %ebp, %ecx
	subl 16(%ebp), %ecx
	subl $12, %ecx
	cmpl %ecx, %esp
	jne 3f
	cmpl 8(%ebp), %ebx
	jne 3f
	cmpl 24(%ebp), %esi
	jne 3f
	leal -12(%ebp), %ecx
	cmpl %ecx, %edi
	jne 3f
	movl 32(%ebp), %ecx
	movl %eax, (%ecx)
	leal -12(%ebp), %esp
	movl 28(%ebp), %edi
	call pop_all
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	ret
3:	ud2
	THUNK_END zar2test_call_register_form

// int zar2test_call_service(const void* service, const void* const args[4]): calls the service
// with the four argument addresses.
	.globl zar2test_call_service
zar2test_call_service:
	pushl %ebp
	movl %esp, %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	subl $20, %esp
	movl 12(%ebp), %esi
	movl (%esi), %eax
	movl %eax, (%esp)
	movl 4(%esi), %eax
	movl %eax, 4(%esp)
	movl 8(%esi), %eax
	movl %eax, 8(%esp)
	movl 12(%esi), %eax
	movl %eax, 12(%esp)
	movl 8(%ebp), %eax
	call *%eax
	leal -12(%ebp), %esp
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	ret
	THUNK_END zar2test_call_service

// int zar2test_pop_helper(void* destination, int size, int maximum, int n, const long double* v,
//                         long double* left): pushes v[n-1] .. v[0] (v[0] on top), calls
// zar2math_pop_FPU_stack; answers its result and stores the values left in left[].
	.globl zar2test_pop_helper
zar2test_pop_helper:
	pushl %ebp
	movl %esp, %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	movl 20(%ebp), %ecx
	movl 24(%ebp), %esi
1:	testl %ecx, %ecx
	jz 2f
	decl %ecx
	leal (%ecx,%ecx,2), %edx
	fldt (%esi,%edx,4)
	jmp 1b
2:	movl 8(%ebp), %eax
	movl 12(%ebp), %edx
	movl 16(%ebp), %ecx
	call zar2math_pop_FPU_stack
	movl %eax, %ebx
	movl 28(%ebp), %edi
	call pop_all
	movl %ebx, %eax
	popl %edi
	popl %esi
	popl %ebx
	popl %ebp
	ret

// int zar2test_float_compare(const void* operand, int size, const long double* x, int* depth)
	.globl zar2test_float_compare
zar2test_float_compare:
	pushl %ebp
	movl %esp, %ebp
	pushl %ebx
	movl 16(%ebp), %eax
	fldt (%eax)
	movl 8(%ebp), %eax
	movl 12(%ebp), %edx
	call zar2math_float_compare
	movl %eax, %ebx
	fxam                            // the stack must be empty again
	fnstsw %ax
	andl $0x4500, %eax
	xorl %ecx, %ecx
	cmpl $0x4100, %eax
	je 1f
	movl $1, %ecx
1:	movl 20(%ebp), %eax
	movl %ecx, (%eax)
	movl %ebx, %eax
	popl %ebx
	popl %ebp
	ret

	.section .note.GNU-stack, "", @progbits
