/*
 * eval_guard_frame(body, argument): the frame an evaluation runs in. It is a procedure of its
 * own, with a trailer that names the guard's condition handler (eval_guard.cpp), so that the
 * condition manager asks this frame about every condition raised while the body runs before any
 * older frame of the program. The handler and the escape leave through ZARGOTO to .Llanding in
 * this frame. Answers 0 when the body returned, else the outcome eval_guard_landed gives.
 *
 * Frame: push %ebp; mov %esp,%ebp; 32 bytes of fixed frame: EBX, ESI, EDI at -4, -8, -12, and
 * the outgoing arguments at the bottom. The landing takes its stack pointer from the frame and
 * its saved registers from their slots.
 */
        .set    FRAME, 32
        .set    GUARD_FLAGS, 0x00000201      /* outermost, standard frame */

        .section zar_trailed_code.eval_guard, "ax", @progbits
        .balign 4
        .globl  eval_guard_frame
        .hidden eval_guard_frame
        .type   eval_guard_frame, @function
eval_guard_frame:
.Lguard_start:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $FRAME, %esp
        movl    %ebx, -4(%ebp)
        movl    %esi, -8(%ebp)
        movl    %edi, -12(%ebp)
        call    1f
1:      popl    %eax
        addl    $(.Llanding - 1b), %eax
        movl    %ebp, (%esp)
        movl    %eax, 4(%esp)
        call    eval_guard_enter
        movl    12(%ebp), %eax
        movl    %eax, (%esp)
        call    *8(%ebp)
        call    eval_guard_leave
        xorl    %eax, %eax
        jmp     .Lout
.Llanding:
        leal    -FRAME(%ebp), %esp
        call    eval_guard_landed
.Lout:
        movl    -4(%ebp), %ebx
        movl    -8(%ebp), %esi
        movl    -12(%ebp), %edi
        leave
        ret
        .size   eval_guard_frame, . - .Lguard_start

        .section zar_trailers.eval_guard, "aw", @progbits
        .balign 4
.Lguard_trailer:
        .long   eval_guard_handler
        .long   GUARD_FLAGS
        .ascii  "KVQ\0"
        .long   8                       /* argument bytes */
        .long   .Lguard_name
        .long   FRAME                   /* frame size */
        .long   0, 0, 0                 /* no PL/I word, routine information or variable part */
        .section .rodata
.Lguard_name:
        .asciz  "KVQGUARD"

        .section zar_ranges.eval_guard, "aw", @progbits
        .balign 4
        .long   .Lguard_start, .Lguard_trailer

        .section .note.GNU-stack, "", @progbits
