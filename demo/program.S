/*
 * The demonstration program, laid with the compiled-code kit as the compiler lays a small PL/I
 * program: its main procedure DEMOMAIN and its language control block. DEMOMAIN shows what the
 * start-up routine handed it, gets storage from the core, copies its argument string there,
 * shows it, frees the storage, greets with PUT LIST('Hello, world') to SYSPRINT, sets the
 * program's return code, reads it back and returns.
 */
#include "kit/kit.inc"
#include "kit/io.inc"

/* DCL SYSPRINT FILE; PUT LIST('Hello, world'); CLOSE FILE(SYSPRINT); */
KIT_FILE DEMO_SYSPRINT, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_STREAM_BLOCK DEMO_PUT_SB, flags=KIT_STMT_LIST
KIT_FILE_REQUEST DEMO_PUT_RQ, DEMO_SYSPRINT, DEMO_PUT_SB
KIT_FILE_REQUEST DEMO_CLOSE_RQ, DEMO_SYSPRINT
KIT_CHARACTER DEMO_HELLO, "Hello, world"
KIT_TYPE_RECORD DEMO_CHARACTER_TYPE, 8

/*
 * DEMOMAIN(argument, descriptor word): the main routine. The argument is a CHARACTER VARYING
 * value (2-byte length, then the text). Frame, below EDI (-4) and ESI (-8):
 *   -12       address of the storage from the core
 *   -24..-13  feedback code (12 bytes)
 *   -44..-25  outgoing arguments
 * It sets the return code 123456, or 16 when the core refused a request, and returns; the
 * start-up routine then ends the run.
 */
KIT_PROC DEMOMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EDI|KIT_SAVES_ESI|KIT_SAVES_BELOW_EBP, frame=36, args=8
    /* demo_show_main(argument, descriptor word) */
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl 12(%ebp), %eax
    movl %eax, 4(%esp)
    call demo_show_main

    /* _ZAR2GTST(heap 0, 64 bytes, &storage, 0, &feedback) */
    movl $0, (%esp)
    movl $64, 4(%esp)
    leal -12(%ebp), %eax
    movl %eax, 8(%esp)
    movl $0, 12(%esp)
    leal -24(%ebp), %eax
    movl %eax, 16(%esp)
    call _ZAR2GTST
    movl -24(%ebp), %eax
    orl -20(%ebp), %eax
    jnz 9f

    /* copy at most 63 characters of the argument and end them with a zero byte */
    movl 8(%ebp), %esi
    movzwl (%esi), %ecx
    addl $2, %esi
    cmpl $63, %ecx
    jbe 1f
    movl $63, %ecx
1:  movl -12(%ebp), %edi
    movl %ecx, %edx
    cld
    rep movsb
    movb $0, (%edi)

    /* demo_show(storage, length) */
    movl -12(%ebp), %eax
    movl %eax, (%esp)
    movl %edx, 4(%esp)
    call demo_show

    /* PUT LIST('Hello, world') to SYSPRINT, which opens it; CLOSE writes the line */
    KIT_STREAM_START DEMO_PUT_RQ
    KIT_PUT_ITEM DEMO_PUT_RQ, DEMO_PUT_SB, DEMO_HELLO, DEMO_CHARACTER_TYPE, DEMO_HELLO_sd
    KIT_STREAM_END DEMO_PUT_RQ, DEMO_PUT_SB
    KIT_CLOSE DEMO_CLOSE_RQ

    /* ZARFRST(&storage, &feedback) */
    leal -12(%ebp), %eax
    movl %eax, (%esp)
    leal -24(%ebp), %eax
    movl %eax, 4(%esp)
    call ZARFRST
    movl -24(%ebp), %eax
    orl -20(%ebp), %eax
    jnz 9f

    /* ZARSERC(&return code, &feedback): the program's return code */
    movl $123456, -12(%ebp)
    leal -12(%ebp), %eax
    movl %eax, (%esp)
    leal -24(%ebp), %eax
    movl %eax, 4(%esp)
    call ZARSERC

    /* ZARGERC(&return code, &feedback), shown by demo_show_code(return code) */
    movl $0, -12(%ebp)
    leal -12(%ebp), %eax
    movl %eax, (%esp)
    leal -24(%ebp), %eax
    movl %eax, 4(%esp)
    call ZARGERC
    movl -12(%ebp), %eax
    movl %eax, (%esp)
    call demo_show_code
    KIT_RETURN
    /* a request the core refused: return code 16 */
9:  movl $16, -12(%ebp)
    leal -12(%ebp), %eax
    movl %eax, (%esp)
    movl $0, 4(%esp)
    call ZARSERC
KIT_PROC_END

KIT_LCB_BEGIN DEMO_LCB
KIT_MAIN_ROUTINE DEMOMAIN
KIT_OPTIONS "RPTSTG(OFF)"
KIT_LCB_END DEMO_MIB

    .section .note.GNU-stack, "", @progbits
