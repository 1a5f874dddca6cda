// Shells of the conversion routines that own a CONVERSION retry point, and the jump to a retry
// point.
//
// A shell keeps a standard EBP frame for the routine and saves its caller's EBX, ESI and EDI in
// it. It lays the retry point {frame, restart address, stack position} in its frame and calls
// the C++ body with (address of the routine's first argument, the retry point, restarted flag);
// the body records the retry point in the condition block when it owns one. A retry arrives at
// the restart label with only EBP, ESP and EIP loaded (the goto of the condition handler): the
// shell calls the body again, which reads its arguments again from the frame, and returns to its
// caller through the saved registers, so the caller's registers survive any number of restarts.
//
// Frame:  8(%ebp) ... the routine's arguments
//        -4 / -8 / -12(%ebp)  the caller's EBX, ESI, EDI
//        -24(%ebp)  the retry point (frame, restart, stack = -24(%ebp))
        .text

.macro RETRY_SHELL name, body
        .globl  \name
        .type   \name, @function
        .p2align 4
\name:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $12, %esp
        xorl    %eax, %eax
1:      movl    %ebp, -24(%ebp)
        call    2f
2:      popl    %ecx
        addl    $(3f - 2b), %ecx
        movl    %ecx, -20(%ebp)
        leal    -24(%ebp), %ecx
        movl    %ecx, -16(%ebp)
        pushl   %eax                    // restarted
        pushl   %ecx                    // the retry point
        leal    8(%ebp), %ecx
        pushl   %ecx                    // the arguments
        call    \body
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
3:      movl    $1, %eax                // restart: EBP and ESP are this frame's
        jmp     1b
        .size   \name, . - \name
.endm

        RETRY_SHELL _KVAPCCAA, convert_ccaa_native_body
        RETRY_SHELL _KVAPHCAA, convert_ccaa_host_body
        RETRY_SHELL KVAPCCV, convert_scan_native_body
        RETRY_SHELL KVAPHCV, convert_scan_host_body
        RETRY_SHELL KVAPCUIF, convert_uif_native_body
        RETRY_SHELL KVAPHUIF, convert_uif_host_body
        RETRY_SHELL KVABCCLA, convert_cla_native_body
        RETRY_SHELL KVAPHCLA, convert_cla_host_body
        RETRY_SHELL KVAPCIHA, convert_iha_native_body
        RETRY_SHELL KVAPHIHA, convert_iha_host_body
        RETRY_SHELL _KVAPCCBA, convert_cba_native_body
        RETRY_SHELL _KVAPHCBA, convert_cba_host_body
        RETRY_SHELL KVAPCZCQ, convert_zcq_native_body
        RETRY_SHELL KVAPHZCQ, convert_zcq_host_body
        RETRY_SHELL _KVAPCGCA, convert_gca_native_body
        RETRY_SHELL _KVAPHGCA, convert_gca_host_body
        RETRY_SHELL _KVAPCGAA, convert_gaa_native_body
        RETRY_SHELL _KVAPHGAA, convert_gaa_host_body
        RETRY_SHELL _KVAPCGBA, convert_gba_native_body
        RETRY_SHELL _KVAPHGBA, convert_gba_host_body
        RETRY_SHELL _KVAPCGQA, convert_gqa_native_body
        RETRY_SHELL _KVAPHGQA, convert_gqa_host_body
        RETRY_SHELL KVABCZQI, picture_deedit_native_body
        RETRY_SHELL KVAPHZQI, picture_deedit_host_body

// KVABCRTY(retry point): resumes at the retry point: EBP and ESP from it, then its address.
        .globl  KVABCRTY
        .hidden KVABCRTY
        .type   KVABCRTY, @function
        .p2align 4
KVABCRTY:
        movl    4(%esp), %eax
        movl    0(%eax), %ebp
        movl    8(%eax), %esp
        jmp     *4(%eax)
        .size   KVABCRTY, . - KVABCRTY

        .section .note.GNU-stack, "", @progbits
