/*
 * msg_get_marked(token, area, index, feedback, descriptor list): ZARMGET as compiled code calls
 * it, the area with its descriptor (the list the hidden argument behind the call's marker).
 * msg_out_marked(string, destination, feedback, descriptor list): ZARMOUT the same way.
 */
#include "kit/kit.inc"

KIT_PROC msg_get_marked, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=20, args=20
    KIT_COPY_ARGS 5
    KIT_CALL_MARKED ZARMGET, 4
KIT_PROC_END


KIT_PROC msg_out_marked, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=16
    KIT_COPY_ARGS 4
    KIT_CALL_MARKED ZARMOUT, 3
KIT_PROC_END

        .section .note.GNU-stack,"",@progbits
