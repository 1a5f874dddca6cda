/*
 * foreign_activated(registration area): a routine of the foreign program that activates its
 * thread for its own duration and returns 42; the run time deactivates the thread when it
 * returns. Standard frame, as _ZAR2ACTV expects of the activating routine.
 */
    .text
    .globl foreign_activated
    .type foreign_activated, @function
foreign_activated:
    pushl %ebp
    movl %esp, %ebp
    subl $8, %esp
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    call _ZAR2ACTV
    movl $42, %eax
    leave
    ret
    .size foreign_activated, .-foreign_activated
    .section .note.GNU-stack,"",@progbits
