/* _zar2preautoutx: entered in place of the return of a routine whose frame has exit records.
   It removes the frame's records (without running the exits) and returns to the true return
   address, keeping the routine's result in EAX, EDX and ST(0) and every preserved register.
   A FLOAT result lies on the x87 stack, which a call must find empty: the whole x87 state is
   saved (fnsave, which raises nothing and leaves the unit initialised) around the removal and
   restored before the return. */
        .text
        .globl  _zar2preautoutx
        .type   _zar2preautoutx, @function
_zar2preautoutx:
        pushl   $0                      /* placeholder: the true return address */
        pushl   %ebp
        pushl   %eax
        pushl   %edx
        pushl   %ecx
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        leal    28(%esp), %eax          /* address of the placeholder */
        movl    %esp, %ebx
        subl    $108, %esp              /* the x87 state */
        fnsave  (%esp)
        movl    %esp, %esi
        andl    $-16, %esp
        subl    $12, %esp
        pushl   %eax
        call    zar2_frame_exits_return
        frstor  (%esi)
        movl    %ebx, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ecx
        popl    %edx
        popl    %eax
        popl    %ebp
        ret
        .size   _zar2preautoutx, .-_zar2preautoutx
        .section .note.GNU-stack,"",@progbits
