// Calls of SECSTODATE as compiled code makes them: the seconds on top of the x87 stack.
// secstodate1(seconds, target); secstodate2(seconds, pattern, pattern descriptor, target,
// target descriptor).
	.text
	.globl secstodate1
	.type secstodate1, @function
secstodate1:
	pushl %ebp
	movl %esp, %ebp
	subl $4, %esp
	pushl 16(%ebp)
	fldl 8(%ebp)
	call _KVAPBDR1
	leave
	ret
	.size secstodate1, .-secstodate1

	.globl secstodate2
	.type secstodate2, @function
secstodate2:
	pushl %ebp
	movl %esp, %ebp
	subl $8, %esp
	pushl 28(%ebp)
	pushl 24(%ebp)
	pushl 20(%ebp)
	pushl 16(%ebp)
	fldl 8(%ebp)
	call _KVAPBDR2
	leave
	ret
	.size secstodate2, .-secstodate2
	.section .note.GNU-stack,"",@progbits
