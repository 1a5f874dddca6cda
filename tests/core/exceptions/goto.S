/*
 * Fixtures of the goto tests, laid as compiled code:
 *   goto_top(int* reached)   sets EBX, EDI, ESI to known values, builds a label in its frame at
 *                            .Lgoto_landing and calls goto_middle_cxx (C++) through the boundary
 *                            thunk goto_thunk; goto_middle_cxx calls goto_mid, goto_mid calls
 *                            goto_inner, which does ZARGOTO to the label. Returns 1 when it
 *                            arrived with its three registers and its stack pointer intact,
 *                            2 when it arrived with one of them wrong, 0 when the goto did not
 *                            happen.
 *   goto_mid, goto_inner     register termination exits (1; 2 then 3) with _ZARRTX; each exit
 *                            calls goto_exit_log(n, frame word address).
 *   goto_self()              ZARGOTO to a label in its own frame; returns 5 when it got there.
 *   goto_cxx_trailer         the trailer that describes the C++ frame (standard frame, no
 *                            handler); the test registers the C++ routine's range with it.
 */
#include "kit/kit.inc"
#include "core/exceptions/boundary_thunk.inc"

        .set    SAVES, KIT_SAVES_EBX|KIT_SAVES_EDI|KIT_SAVES_ESI
        .set    TOP_FRAME, 64

KIT_PROC goto_top, KIT_OUTERMOST|KIT_STANDARD_FRAME|SAVES, frame=TOP_FRAME
        movl    %ebp, -64(%ebp)                 /* label: frame */
        call    1f
1:      popl    %eax
        addl    $(.Lgoto_landing - 1b), %eax
        movl    %eax, -60(%ebp)                 /* address */
        movl    $0, -56(%ebp)                   /* no registers given */
        movl    $0x1B1B1B1B, %ebx
        movl    $0xD1D1D1D1, %edi
        movl    $0x51515151, %esi
        leal    -64(%ebp), %eax
        pushl   %eax
        call    goto_thunk
        addl    $4, %esp
        xorl    %eax, %eax
        KIT_RETURN
.Lgoto_landing:
        movl    $2, %eax
        cmpl    $0x1B1B1B1B, %ebx
        jne     2f
        cmpl    $0xD1D1D1D1, %edi
        jne     2f
        cmpl    $0x51515151, %esi
        jne     2f
        leal    -(TOP_FRAME+12)(%ebp), %ecx
        cmpl    %ecx, %esp
        jne     2f
        movl    $1, %eax
2:
KIT_PROC_END

KIT_PROC goto_mid, KIT_OUTERMOST|KIT_STANDARD_FRAME|SAVES
        pushl   $0
        KIT_ADDRESS goto_exit1, %eax
        pushl   %eax
        KIT_CALL _ZARRTX
        addl    $8, %esp
        movl    $0x0BAD0001, %ebx
        movl    $0x0BAD0002, %edi
        movl    $0x0BAD0003, %esi
        pushl   8(%ebp)
        call    goto_inner
        addl    $4, %esp
KIT_PROC_END

KIT_PROC goto_inner, KIT_OUTERMOST|KIT_STANDARD_FRAME|SAVES
        pushl   $0
        KIT_ADDRESS goto_exit2, %eax
        pushl   %eax
        KIT_CALL _ZARRTX
        addl    $8, %esp
        pushl   $0
        KIT_ADDRESS goto_exit3, %eax
        pushl   %eax
        KIT_CALL _ZARRTX
        addl    $8, %esp
        movl    $0x0BAD0011, %ebx
        movl    $0x0BAD0012, %edi
        movl    $0x0BAD0013, %esi
        pushl   $0
        pushl   8(%ebp)
        KIT_CALL ZARGOTO
        addl    $8, %esp
        movl    $99, %eax
KIT_PROC_END

.macro GOTO_EXIT n
KIT_PROC goto_exit\n, KIT_OUTERMOST|KIT_STANDARD_FRAME
        pushl   8(%ebp)
        pushl   $\n
        KIT_CALL goto_exit_log
        addl    $8, %esp
KIT_PROC_END
.endm
        GOTO_EXIT 1
        GOTO_EXIT 2
        GOTO_EXIT 3

KIT_PROC goto_self, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=56
        movl    %ebp, -56(%ebp)
        call    1f
1:      popl    %eax
        addl    $(.Lgoto_self_here - 1b), %eax
        movl    %eax, -52(%ebp)
        movl    $0, -48(%ebp)
        pushl   $0
        leal    -56(%ebp), %eax
        pushl   %eax
        KIT_CALL ZARGOTO
        addl    $8, %esp
        movl    $0, %eax
        KIT_RETURN
.Lgoto_self_here:
        movl    $5, %eax
KIT_PROC_END

        ZAR_BOUNDARY_THUNK goto_thunk, goto_middle_cxx, 1

        .section .rodata
        .balign 4
        .globl  goto_cxx_trailer
        .hidden goto_cxx_trailer
goto_cxx_trailer:
        .long   0, KIT_STANDARD_FRAME|KIT_NO_HANDLER
        .ascii  "KVA\0"
        .long   0, 0, 0
        .section .note.GNU-stack,"",@progbits
