/*
 * The complex float vector SUMs (address, count, stride), which answer their result on the x87
 * stack: the real part on top, the imaginary part below it. Each shell lets its C++ body store
 * the pair in its frame, then loads the imaginary part and the real part onto the stack.
 */
        .text

.macro PAIR_SHELL name, body
        .globl \name
        .type \name, @function
\name:
        pushl %ebp
        movl %esp, %ebp
        subl $56, %esp
        leal -32(%ebp), %eax            /* the pair: real at -32, imaginary at -20 */
        movl %eax, 12(%esp)
        movl 16(%ebp), %eax
        movl %eax, 8(%esp)
        movl 12(%ebp), %eax
        movl %eax, 4(%esp)
        movl 8(%ebp), %eax
        movl %eax, (%esp)
        call \body
        fldt -20(%ebp)
        fldt -32(%ebp)
        leave
        ret
        .size \name, . - \name
.endm

PAIR_SHELL _KVAPMTAS, plrt_vector_sum_T
PAIR_SHELL _KVAPMEAS, plrt_vector_sum_E
PAIR_SHELL _KVAPMRAS, plrt_vector_sum_R

        .section .note.GNU-stack, "", @progbits
