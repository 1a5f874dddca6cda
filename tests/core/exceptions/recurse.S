/*
 * Fixtures of the exception process tests, laid as compiled code:
 *   exc_recurse()   calls itself with a 4 KB frame, touching each frame, until the stack ends
 *   exc_divide()    divides by zero
 */
#include "kit/kit.inc"

KIT_PROC exc_recurse, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=4096
        movl    $0, (%esp)
        call    exc_recurse
KIT_PROC_END

KIT_PROC exc_divide, KIT_OUTERMOST|KIT_STANDARD_FRAME
        xorl    %ecx, %ecx
        movl    $1, %eax
        cltd
        divl    %ecx
KIT_PROC_END
        .section .note.GNU-stack,"",@progbits
