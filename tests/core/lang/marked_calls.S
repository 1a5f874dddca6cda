/*
 * Kit-laid routines for the argument-information tests. LANGASK(a1, a2, a3, query) asks about
 * its own arguments with ZARGSI, ZARTSTA or ZARDOD as query->op says; lang_call_marked and
 * lang_call_plain call it with and without argument descriptors.
 *
 * query: +0 op (0 ZARGSI, 1 ZARTSTA, 2 ZARDOD), +4 u16 argument number, +8 kind or result,
 * +12 current, +16 maximum, +20 feedback token (12), +32..+44 descriptor bytes 0-3, +48 word.
 */
#include "kit/kit.inc"

KIT_PROC LANGASK, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=28, args=16
    movl 20(%ebp), %eax
    leal 4(%eax), %edx
    cmpl $1, (%eax)
    je 1f
    cmpl $2, (%eax)
    je 2f
    movl %edx, (%esp)
    leal 8(%eax), %edx
    movl %edx, 4(%esp)
    leal 12(%eax), %edx
    movl %edx, 8(%esp)
    leal 16(%eax), %edx
    movl %edx, 12(%esp)
    leal 20(%eax), %edx
    movl %edx, 16(%esp)
    KIT_CALL ZARGSI
    KIT_RETURN
1:  leal 8(%eax), %ecx
    movl %ecx, (%esp)
    movl %edx, 4(%esp)
    leal 20(%eax), %edx
    movl %edx, 8(%esp)
    KIT_CALL ZARTSTA
    KIT_RETURN
2:  movl %edx, (%esp)
    leal 32(%eax), %edx
    movl %edx, 4(%esp)
    leal 36(%eax), %edx
    movl %edx, 8(%esp)
    leal 40(%eax), %edx
    movl %edx, 12(%esp)
    leal 44(%eax), %edx
    movl %edx, 16(%esp)
    leal 48(%eax), %edx
    movl %edx, 20(%esp)
    leal 20(%eax), %edx
    movl %edx, 24(%esp)
    KIT_CALL ZARDOD
KIT_PROC_END

/* lang_call_marked(a1, a2, a3, query, descriptor list) */
KIT_PROC lang_call_marked, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=20, args=20
    KIT_COPY_ARGS 5
    KIT_CALL_MARKED LANGASK, 4
KIT_PROC_END

/* lang_call_plain(a1, a2, a3, query) */
KIT_PROC lang_call_plain, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=16
    KIT_COPY_ARGS 4
    KIT_CALL LANGASK
KIT_PROC_END

/* lang_load_marked(name, handle out, feedback, descriptor list): ZAR2LOAD as compiled code
 * calls it, the name with its descriptor. */
KIT_PROC lang_load_marked, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=16
    KIT_COPY_ARGS 4
    KIT_CALL_MARKED ZAR2LOAD, 3
KIT_PROC_END

    .section .note.GNU-stack, "", @progbits
