/*
 * The complex float vector SUMs and PRODs (address, count, stride), which answer their result on
 * the x87 stack: the real part on top, the imaginary part below it. Each shell lets its C++ body
 * store the pair in its frame, then loads the imaginary part and the real part onto the stack.
 *
 * And the calls of the math library's register-form complex multiplies (entry, accumulator,
 * element): the accumulator (real part on top, imaginary part below it) and the element (real
 * part third, imaginary part fourth) go on the x87 stack, with the argument slots the entry
 * stores them into reserved below the call; the product comes back real part on top and is
 * stored into the accumulator in the element's format. The wait after the stores makes an
 * overflow or underflow of a store trap here, at the store that raised it.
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
PAIR_SHELL _KVAPMTAP, plrt_vector_prod_T
PAIR_SHELL _KVAPMEAP, plrt_vector_prod_E
PAIR_SHELL _KVAPMRAP, plrt_vector_prod_R

/* sfx: the part's load and store suffix; w: its width in the element; aw: in the accumulator
   (an extended accumulator is a pair of C long doubles, 12 bytes apart); slots: the room
   reserved for the entry's four argument slots, rounded so that the call keeps the stack
   16-byte aligned. */
.macro MULTIPLY_SHELL name, sfx, w, slots, aw
        .globl \name
        .hidden \name
        .type \name, @function
\name:
        pushl %ebp
        movl %esp, %ebp
        pushl %ebx
        subl $\slots, %esp
        movl 12(%ebp), %ebx             /* the accumulator */
        movl 16(%ebp), %eax             /* the element */
        fld\sfx \w(%eax)
        fld\sfx (%eax)
        fld\sfx \aw(%ebx)
        fld\sfx (%ebx)
        call *8(%ebp)
        fstp\sfx (%ebx)
        fstp\sfx \aw(%ebx)
        fwait
        movl -4(%ebp), %ebx
        leave
        ret
        .size \name, . - \name
.endm

MULTIPLY_SHELL plrt_complex_multiply_T, s, 4, 20, 4
MULTIPLY_SHELL plrt_complex_multiply_E, l, 8, 36, 8
MULTIPLY_SHELL plrt_complex_multiply_R, t, 16, 68, 12

        .section .note.GNU-stack, "", @progbits
