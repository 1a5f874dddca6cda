/*
 * _ZARSTART: the module start-up routine that every module links into itself. It opens with
 * the 16-byte header (a short jump over it, the byte 8, "_ZARSTART", the level word) and hands
 * over to the module's start body; module-local, so each module runs its own copy.
 *
 *   _ZARSTART(module handle, flag): flag 0 load or program start, 1 unload. Result: the module's
 *   initialisation or termination result; a program never returns from it.
 */
/* The run-time level the module is built for; a test builds a module of a newer one. */
#ifndef ZARSTART_LEVEL
#define ZARSTART_LEVEL 0x00010200
#endif

        .section .text._ZARSTART, "ax", @progbits
        .globl  _ZARSTART
        .hidden _ZARSTART
        .type   _ZARSTART, @function
        .balign 16
_ZARSTART:
        .byte   0xEB, 0x0E              /* jmp over the header */
        .byte   8
        .ascii  "_ZARSTART"
        .long   ZARSTART_LEVEL          /* level; its low byte ends the text */
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        /* The entry frame: the stack pointer aligned to 4 bytes. The 8 bytes below it are kept
           free for the thread's exception registration record, whose address is the stack
           position handed to ZARINT. */
        movl    %esp, %eax
        andl    $-4, %eax
        leal    -8(%eax), %ecx
        movl    %ecx, %esp
        andl    $-16, %esp
        subl    $8, %esp
        pushl   %ecx                    /* stack position */
        pushl   %eax                    /* entry frame */
        pushl   12(%ebp)                /* flag */
        pushl   8(%ebp)                 /* module handle */
        call    zar2_module_start
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   _ZARSTART, .-_ZARSTART

/*
 * zar2_call_main(main routine, argument, descriptor word): calls the program's main routine
 * with the frame pointer 0, so that every walk of the stack ends at the main routine.
 */
        .globl  zar2_call_main
        .hidden zar2_call_main
        .type   zar2_call_main, @function
zar2_call_main:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    8(%ebp), %eax
        pushl   16(%ebp)
        pushl   12(%ebp)
        movl    %ebp, %ebx              /* the main routine keeps EBX for us */
        xorl    %ebp, %ebp
        call    *%eax
        movl    %ebx, %ebp
        leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   zar2_call_main, .-zar2_call_main
        .section .note.GNU-stack,"",@progbits
