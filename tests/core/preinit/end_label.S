/*
 * Fixtures of the end-label tests, laid as compiled code:
 *   endlabel_run(how)   sets EBX, EDI, ESI to known values, lays a label in its frame at
 *                       .Lend_landing, records it with _ZAR2MEND and calls endlabel_end(how).
 *                       Returns 1 when it arrived at the label with its three registers and its
 *                       stack pointer intact, 2 when one of them was wrong, 0 when the end came
 *                       back without the label.
 *   endlabel_end(how)   ends the run with ZARTREN (how 0) or the thread with _ZAREXTD (how 1),
 *                       with other values in EBX, EDI and ESI.
 */
#include "kit/kit.inc"

        .set    SAVES, KIT_SAVES_EBX|KIT_SAVES_EDI|KIT_SAVES_ESI
        .set    RUN_FRAME, 64

KIT_PROC endlabel_run, KIT_OUTERMOST|KIT_STANDARD_FRAME|SAVES, frame=RUN_FRAME, args=4
        movl    %ebp, -64(%ebp)                 /* label: frame */
        call    1f
1:      popl    %eax
        addl    $(.Lend_landing - 1b), %eax
        movl    %eax, -60(%ebp)                 /* address */
        movl    $0, -56(%ebp)                   /* no registers given */
        movl    $0x1C1C1C1C, %ebx
        movl    $0xD2D2D2D2, %edi
        movl    $0x52525252, %esi
        leal    -64(%ebp), %eax
        pushl   %eax
        KIT_CALL _ZAR2MEND
        addl    $4, %esp
        pushl   8(%ebp)
        call    endlabel_end
        addl    $4, %esp
        xorl    %eax, %eax
        KIT_RETURN
.Lend_landing:
        movl    $2, %eax
        cmpl    $0x1C1C1C1C, %ebx
        jne     2f
        cmpl    $0xD2D2D2D2, %edi
        jne     2f
        cmpl    $0x52525252, %esi
        jne     2f
        leal    -(RUN_FRAME+12)(%ebp), %ecx
        cmpl    %ecx, %esp
        jne     2f
        movl    $1, %eax
2:
KIT_PROC_END

KIT_PROC endlabel_end, KIT_OUTERMOST|KIT_STANDARD_FRAME|SAVES, args=4
        movl    $0x0BAD0021, %ebx
        movl    $0x0BAD0022, %edi
        movl    $0x0BAD0023, %esi
        cmpl    $0, 8(%ebp)
        jne     1f
        pushl   $0
        pushl   $0
        KIT_CALL ZARTREN
1:      KIT_CALL _ZAREXTD
KIT_PROC_END

        .section .note.GNU-stack,"",@progbits
