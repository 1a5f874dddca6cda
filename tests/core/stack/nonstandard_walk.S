/*
 * Fixtures of the walk over procedures without a standard frame, laid as compiled code. The
 * test never runs them: it builds the stack each would have at a chosen instruction and walks
 * from that machine state.
 *   walk_ns_caller           a standard-frame procedure with an ON-unit (walk_ns_on_unit) that
 *                            calls both; walk_ns_back_plain and walk_ns_back_saving are its
 *                            return addresses.
 *   walk_ns_plain            no standard frame, a 44-byte fixed frame, no saved registers; it
 *                            returns either by `ret $4` (walk_ns_plain_pop_ret) or by the plain
 *                            `ret` after walk_ns_plain_leave (addl $44, %esp).
 *   walk_ns_saving           no standard frame, saves EBX, EDI and ESI below a 12-byte frame;
 *                            its plain `ret` follows walk_ns_saving_leave (addl and three pops).
 * Each *_body label is an instruction of the body, after the frame is laid.
 */
#include "kit/kit.inc"

.macro WALK_NS_LABEL name
        .globl  \name
        .hidden \name
\name:
.endm

KIT_PROC walk_ns_on_unit, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_NO_HANDLER, frame=0, args=16
        xorl    %eax, %eax
KIT_PROC_END

KIT_PROC walk_ns_caller, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=8, handler=walk_ns_on_unit
        movl    $0, (%esp)
        call    walk_ns_plain
WALK_NS_LABEL walk_ns_back_plain
        call    walk_ns_saving
WALK_NS_LABEL walk_ns_back_saving
KIT_PROC_END

KIT_PROC walk_ns_plain, KIT_OUTERMOST, frame=44
WALK_NS_LABEL walk_ns_plain_body
        movl    48(%esp), %eax
        testl   %eax, %eax
        jz      1f
        addl    $44, %esp
WALK_NS_LABEL walk_ns_plain_pop_ret
        ret     $4
1:
WALK_NS_LABEL walk_ns_plain_leave
KIT_PROC_END

KIT_PROC walk_ns_saving, KIT_OUTERMOST|KIT_SAVES_EBX|KIT_SAVES_EDI|KIT_SAVES_ESI, frame=12
WALK_NS_LABEL walk_ns_saving_body
        movl    $7, (%esp)
WALK_NS_LABEL walk_ns_saving_leave
KIT_PROC_END
