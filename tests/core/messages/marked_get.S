/*
 * msg_get_marked(token, area, index, feedback, descriptor list): ZARMGET as compiled code calls
 * it, the area with its descriptor (the list the hidden argument behind the call's marker).
 * msg_out_marked(string, destination, feedback, descriptor list): ZARMOUT the same way.
 */
#include "kit/kit.inc"

KIT_PROC msg_get_marked, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=20, args=20
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl 12(%ebp), %eax
    movl %eax, 4(%esp)
    movl 16(%ebp), %eax
    movl %eax, 8(%esp)
    movl 20(%ebp), %eax
    movl %eax, 12(%esp)
    movl 24(%ebp), %eax
    movl %eax, 16(%esp)
    KIT_CALL_MARKED ZARMGET, 4
KIT_PROC_END


KIT_PROC msg_out_marked, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=16
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl 12(%ebp), %eax
    movl %eax, 4(%esp)
    movl 16(%ebp), %eax
    movl %eax, 8(%esp)
    movl 20(%ebp), %eax
    movl %eax, 12(%esp)
    KIT_CALL_MARKED ZARMOUT, 3
KIT_PROC_END

        .section .note.GNU-stack,"",@progbits
