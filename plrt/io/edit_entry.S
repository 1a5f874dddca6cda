// KVABSEDA and KVABSEDB, the EDIT item drivers: shells that own the item's CONVERSION retry
// point and lend their bodies (edit_input_body and edit_output_body, plrt/io/edit_drivers.cpp)
// an area of their own frame, which holds the item's private copy of its format item and its
// field (or the address of a field too long for it).
//
// Each shell keeps a standard EBP frame and saves its caller's EBX, ESI and EDI in it. It lays
// the retry point {frame, restart address, stack position} and calls the body with (address of
// its argument, the retry point, restarted flag, the area). A retry arrives at the restart
// label with only EBP, ESP and EIP loaded: the shell calls the body again, which finds the
// item and its field in the area, and returns to its caller through the saved registers.
//
// Frame:  8(%ebp)    the file operation request
//        -4 / -8 / -12(%ebp)  the caller's EBX, ESI, EDI
//        -24(%ebp)  the retry point
//        below it   the area (AREA bytes)
        .set    AREA, 1664

.macro EDIT_SHELL name, body
        .globl  \name
        .hidden \name
        .type   \name, @function
        .p2align 4
\name:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $(12 + AREA), %esp
        xorl    %eax, %eax
1:      movl    %ebp, -24(%ebp)
        call    2f
2:      popl    %ecx
        addl    $(3f - 2b), %ecx
        movl    %ecx, -20(%ebp)
        movl    %esp, -16(%ebp)
        leal    -(24 + AREA)(%ebp), %edx
        pushl   %edx                    // the area
        pushl   %eax                    // restarted
        leal    -24(%ebp), %ecx
        pushl   %ecx                    // the retry point
        leal    8(%ebp), %ecx
        pushl   %ecx                    // the argument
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

        .text
        EDIT_SHELL KVABSEDA, edit_input_body
        EDIT_SHELL KVABSEDB, edit_output_body

        .section .note.GNU-stack, "", @progbits
