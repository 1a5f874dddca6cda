/*
 * Frames for the dispatch tests, laid as a compiler lays them. The driver (dispatch_driver.cpp)
 * calls CDA(request) or CDU(request); CDA -> CDB -> CDC, and CDC raises the request's token
 * with ZARSGL. CDA and CDC name the scripted handler CDHND in their trailers; CDB's trailer
 * names none, so its member's handler (member KVA: CDHND as well) answers for it. CDHND asks the
 * driver's script for the answer and raises a nested condition when the script says so.
 *
 * request: +0 token (12 bytes), +12 feedback code address or 0.
 */
#include "kit/kit.inc"

KIT_PROC CDMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=8, handler=CDHND, final=0
    KIT_FORWARD_CALL cond_driver, 1
KIT_PROC_END

KIT_PROC CDA, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, handler=CDHND
    KIT_FORWARD_CALL CDB, 1
KIT_PROC_END

KIT_PROC CDB, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=4, eye=KVA, final=0
    KIT_FORWARD_CALL CDC, 1
KIT_PROC_END

/* CDC(request): ZARSGL(&request.token, NULL, request.feedback); answers 1 when ZARSGL returns. */
KIT_PROC CDC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EBX|KIT_SAVES_ESI|KIT_SAVES_EDI|KIT_SAVES_BELOW_EBP, frame=16, args=4, handler=CDHND, final=0
    movl $0x0B0B0B0B, %ebx
    movl $0x05050505, %esi
    movl $0x0D0D0D0D, %edi
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl $0, 4(%esp)
    movl 12(%eax), %ecx
    movl %ecx, 8(%esp)
    call ZARSGL
    movl $1, %eax
    cmpl $0x0B0B0B0B, %ebx
    jne 1f
    cmpl $0x05050505, %esi
    jne 1f
    cmpl $0x0D0D0D0D, %edi
    je 2f
1:  movl $-1, %eax
2:
KIT_PROC_END

/* CDU(request): registers CDUSER as a user handler of its frame (token word 77), calls CDB. */
KIT_PROC CDU, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=32, args=4, handler=CDHND, final=0
    movl $CDUSER, -4(%ebp)
    movl $77, -8(%ebp)
    leal -4(%ebp), %eax
    movl %eax, (%esp)
    leal -8(%ebp), %eax
    movl %eax, 4(%esp)
    leal -20(%ebp), %eax
    movl %eax, 8(%esp)
    call ZARHDLR
    KIT_FORWARD_CALL CDB, 1
KIT_PROC_END

/* CDREG(results): ZARHDLR of CDUSER twice, then ZARHDLU twice; the four feedback codes go to
   results[0..3] (12 bytes each). Answers 1 when its return address slot holds the same value at
   the end as at the start (restored after the last ZARHDLU), else 0. */
KIT_PROC CDREG, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EBX|KIT_SAVES_BELOW_EBP, frame=24, args=4, handler=CDHND, final=0
    movl 4(%ebp), %eax
    movl %eax, -16(%ebp)
    movl 8(%ebp), %ebx
    movl $CDUSER, -12(%ebp)
    leal -12(%ebp), %eax
    movl %eax, (%esp)
    movl $0, 4(%esp)
    movl %ebx, 8(%esp)
    call ZARHDLR
    leal -12(%ebp), %eax
    movl %eax, (%esp)
    movl $0, 4(%esp)
    leal 12(%ebx), %eax
    movl %eax, 8(%esp)
    call ZARHDLR
    leal -12(%ebp), %eax
    movl %eax, (%esp)
    leal 24(%ebx), %eax
    movl %eax, 4(%esp)
    call ZARHDLU
    leal -12(%ebp), %eax
    movl %eax, (%esp)
    leal 36(%ebx), %eax
    movl %eax, 4(%esp)
    call ZARHDLU
    movl 4(%ebp), %eax
    cmpl -16(%ebp), %eax
    sete %al
    movzbl %al, %eax
KIT_PROC_END

/* CDHND(cause, copy, result, new token): the scripted trailer and member handler. */
KIT_PROC CDHND, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_NO_HANDLER, frame=16, args=16, final=0
    KIT_FORWARD_CALL cond_script, 4
    testl %eax, %eax
    jz 1f
    movl %eax, (%esp)
    movl $0, 4(%esp)
    movl $0, 8(%esp)
    call ZARSGL
    call cond_nested_done
1:
KIT_PROC_END

/* CDUSER(token, token word, result, new token): the scripted user handler. */
KIT_PROC CDUSER, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_NO_HANDLER, frame=16, args=16, final=0
    KIT_FORWARD_CALL cond_user, 4
KIT_PROC_END

/* CDLINE: a procedure with line numbers (lines 10, 11 and 14 at the labels); CDOUT and CDNEST:
   an outermost procedure and one nested in it (laid after it). */
KIT_PROC CDLINE, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_LINE_NUMBERS, frame=0, final=0
cdline_10:
    nop
    nop
cdline_11:
    nop
    nop
    nop
cdline_14:
    movl $1, %eax
KIT_PROC_END
KIT_LINES_BEGIN CDLINE
KIT_LINE CDLINE, 10, cdline_10
KIT_LINE CDLINE, 11, cdline_11
KIT_LINE CDLINE, 14, cdline_14
KIT_LINES_END

KIT_PROC CDOUT, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=0, final=0
    nop
KIT_PROC_END
KIT_PROC CDNEST, KIT_STANDARD_FRAME, frame=0, final=0
    nop
KIT_PROC_END

    .globl cdline_11, cdline_14
    .hidden cdline_11, cdline_14

KIT_LCB_BEGIN CD_LCB
KIT_MEMBER id=KVA, level=2, handler=CDHND
KIT_MAIN_ROUTINE CDMAIN
KIT_LCB_END CD_MIB

    .section .note.GNU-stack, "", @progbits
