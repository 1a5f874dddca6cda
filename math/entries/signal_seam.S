// zar2math_signal (token, qualifying data, feedback code): where a math kernel raises a math
// condition. It enters ZARSGL with the kernel's own return address and frame, so the condition
// arises in the kernel; ECX is used to reach the GOT, every other register is the kernel's.

	.text
	.globl zar2math_signal
	.hidden zar2math_signal
	.type zar2math_signal, @function
zar2math_signal:
	call 1f
1:	popl %ecx
	addl $_GLOBAL_OFFSET_TABLE_ + (. - 1b), %ecx
	jmp *ZARSGL@GOT(%ecx)
	.size zar2math_signal, .-zar2math_signal

	.section .note.GNU-stack, "", @progbits
