/*
 * GET STRING DATA in a routine compiled for debugging, whose routine information block names a
 * translation table for the names of its data-directed input, laid as a compiler lays it:
 *
 *   TRANSLATE: PROC OPTIONS(MAIN);
 *     DCL (A, X) FIXED BIN(31) STATIC INIT(0);
 *     GET STRING('Q=4, A=3;') DATA(A, X);
 *     PUT LIST(A, X);
 *   END;
 *
 * The table takes Q to X and X to Y (every other character to itself): the name Q of the input
 * designates X. The table is applied to a name once, however many entries of its length the
 * data list holds before the one that matches.
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"
#include "kit/data.inc"

        .set AREA, -40

KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_FILE STRING_FC, "", declared="0x02,0x80,0x00,0x00"
KIT_CHARACTER INPUT, "Q=4, A=3;"
KIT_STREAM_BLOCK GET_SB, flags=KIT_STMT_GET|KIT_STMT_DATA|KIT_STMT_STRING, string=INPUT, string_descriptor=INPUT_sd
KIT_FILE_REQUEST GET_RQ, STRING_FC, GET_SB
KIT_STREAM_BLOCK PUT_SB, flags=KIT_STMT_LIST
KIT_FILE_REQUEST PUT_RQ, SYSPRINT_FC, PUT_SB

        .section .rodata
        .balign 4
BIN_DESC: KIT_ARITH_DESCRIPTOR 0, 0x02, 31
/* The translation table: every character to itself, but Q to X and X to Y. */
TABLE:
        .irpc c, 0123456789ABCDEF
        .irpc d, 0123456789ABCDEF
        .if 0x\c\d == 0x51
        .byte 0x58
        .elseif 0x\c\d == 0x58
        .byte 0x59
        .else
        .byte 0x\c\d
        .endif
        .endr
        .endr
        .data
        .balign 4
A:      .long 0
X:      .long 0
        .text

DATA_SYMBOL SYM_A, "A", flags=DATA_INLINE_DESCRIPTOR, classes=0x02, address=A, descriptor="0,2,31,128"
DATA_SYMBOL SYM_X, "X", flags=DATA_INLINE_DESCRIPTOR, classes=0x02, address=X, descriptor="0,2,31,128"
DATA_LIST DLIST, SYM_A, SYM_X

DATA_RIB MAINRIB, AREA, 0, table=TABLE
KIT_PROC TRANSLATE, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=64, args=8, pli=1, pli_word=PLI_HAS_ON_AREA, rib=MAINRIB
    DATA_ON_AREA AREA, 1, $0
    /* GET STRING('Q=4, A=3;') DATA(A, X); */
    KIT_STRING_START GET_RQ
    movl $DLIST, GET_SB+0x10
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    orb $KIT_CALL_END, GET_SB+0x2e
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    /* PUT LIST(A, X); */
    KIT_STREAM_START PUT_RQ
    KIT_PUT_ITEM PUT_RQ, PUT_SB, A, BIN_DESC
    KIT_PUT_ITEM PUT_RQ, PUT_SB, X, BIN_DESC
    KIT_STREAM_END PUT_RQ, PUT_SB
    xorl %eax, %eax
KIT_PROC_END

KIT_LCB_BEGIN TRANSLATE_LCB
KIT_MAIN_ROUTINE TRANSLATE
KIT_LCB_END TRANSLATE_MIB

    .section .note.GNU-stack, "", @progbits
