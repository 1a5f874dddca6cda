/*
 * KVAPTGLU(task start record): the body of every PL/I task, the routine its thread runs. It is
 * a PL/I procedure of the library with an ON area whose one entry (code 26, SYSTEM) takes the
 * implicit action of every condition that reaches it, so no condition leaves the task.
 *
 * Frame: push %ebp; mov %esp,%ebp; 128 bytes of fixed frame: the ON area at -32 (header and one
 * entry, 24 bytes) and the body's record (tasks.h, TaskBody) at -120; EBX, EDI, ESI below the
 * fixed frame; then the copy of the task's argument words (the variable part), on which the
 * entry is called. The empty termination exit KVAPEDXT is registered on this frame while the
 * task runs.
 *
 * The end label is .Ltask_end: a return of the entry comes through it, and so do EXIT and an
 * ending condition (ZARGOTO); the landing loads its stack pointer from its frame.
 */
        .set    BODY, -120
        .set    ONAREA, -32
        .set    TASK_FLAGS, 0x00000201 | 0x00000400 | 0x00000800 | 0x00001000 | 0x00002000 | 0x00004000
        .set    BODY_ENTRY, BODY + 60
        .set    BODY_ARGUMENTS, BODY + 64

.macro GOT_BASE reg
        call    1f
1:      popl    \reg
        addl    $_GLOBAL_OFFSET_TABLE_+(.-1b), \reg
.endm

        .section zar_trailed_code.task, "ax", @progbits
        .balign 4
        .globl  KVAPTGLU
        .type   KVAPTGLU, @function
KVAPTGLU:
.Ltask_start:
        pushl   %ebp
        movl    %esp, %ebp
        subl    $128, %esp
        pushl   %ebx
        pushl   %edi
        pushl   %esi
        subl    $16, %esp
        GOT_BASE %ebx
        movl    KVAPEDXT@GOT(%ebx), %eax
        movl    %eax, (%esp)
        movl    $0, 4(%esp)
        call    *_ZARRTX@GOT(%ebx)
        /* The ON area: the dynamic prefix mask 0x4E3BFFE0 (big-endian), an empty chain, the
           table behind the header with the entry {26, SYSTEM|ESTABLISHED}. */
        movl    $0xE0FF3B4E, ONAREA(%ebp)
        movl    $0, ONAREA+4(%ebp)
        movl    $12, ONAREA+8(%ebp)
        movl    $(26 | (0x90 << 8)), ONAREA+12(%ebp)
        movl    $0, ONAREA+16(%ebp)
        movl    $0, ONAREA+20(%ebp)
        /* Copy the start record and lay the end label; the argument bytes come back. */
        leal    BODY(%ebp), %eax
        movl    %eax, (%esp)
        movl    8(%ebp), %eax
        movl    %eax, 4(%esp)
        movl    %ebp, 8(%esp)
        leal    .Ltask_end@GOTOFF(%ebx), %eax
        movl    %eax, 12(%esp)
        call    plrt_task_enter
        addl    $16, %esp
        /* The task's own copy of its argument words. */
        subl    %eax, %esp
        movl    %esp, %edi
        movl    BODY_ARGUMENTS(%ebp), %esi
        movl    %eax, %ecx
        shrl    $2, %ecx
        cld
        rep movsl
        /* The attaching thread may go on; then the entry runs on the copied words. */
        subl    $16, %esp
        leal    BODY(%ebp), %eax
        movl    %eax, (%esp)
        call    plrt_task_started
        addl    $16, %esp
        movl    BODY_ENTRY(%ebp), %eax
        call    *%eax
.Ltask_end:
        leal    -156(%ebp), %esp
        leal    BODY(%ebp), %eax
        movl    %eax, (%esp)
        call    plrt_task_ended
        GOT_BASE %ebx
        movl    KVAPEDXT@GOT(%ebx), %eax
        movl    %eax, (%esp)
        movl    $0, 4(%esp)
        call    *_ZARUTX@GOT(%ebx)
        leal    -140(%ebp), %esp
        popl    %esi
        popl    %edi
        popl    %ebx
        leave
        xorl    %eax, %eax
        ret
        .size   KVAPTGLU, . - .Ltask_start

        .section zar_trailers.task, "aw", @progbits
        .balign 4
.Ltask_trailer:
        .long   0                       /* handler: the member's, by the eyecatcher */
        .long   TASK_FLAGS
        .ascii  "KVA\0"
        .long   4                       /* argument bytes */
        .long   .Ltask_name
        .long   128                     /* frame size */
        .long   0xE0                    /* PL/I flags: ON area, prefix mask, dynamic mask */
        .long   .Ltask_rib
        .section .rodata
.Ltask_name:
        .asciz  "KVAPTGLU"
        .balign 4
.Ltask_rib:
        .long   ONAREA
        .byte   0x00, 0x00, 0x00, 0x20  /* ON mask: code 26 */
        .byte   0x4E, 0x3B, 0xFF, 0xE0  /* static prefix mask */

        .section zar_ranges.task, "aw", @progbits
        .balign 4
        .long   .Ltask_start, .Ltask_trailer

        .section .note.GNU-stack, "", @progbits
