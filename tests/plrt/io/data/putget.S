/*
 * A batch program with DATA-directed output and input, laid as a compiler lays it:
 *
 *   PUTGET: PROC OPTIONS(MAIN);
 *     DCL X FIXED BIN(31), A(-1:0) FIXED BIN(31);
 *     DCL 1 S STATIC, 2 T FIXED BIN(31), 2 U CHAR(4);
 *     DCL EOF FIXED BIN(31) STATIC INIT(0);
 *     DCL C CHAR(5) CONTROLLED;
 *     ON NAME(SYSIN) PUT SKIP LIST('NAME', DATAFIELD);
 *     ON ENDFILE(SYSIN) EOF = 1;
 *     ALLOCATE C; C = 'hello';
 *     X = 5; A(-1) = 1; A(0) = 2; S.T = 7; S.U = 'ab';
 *     PUT DATA(X, A, S.T, S.U);
 *     PUT SKIP DATA(C);
 *     CALL INNER;
 *     PUT SKIP LIST('EOF', EOF);
 *   INNER: PROC;
 *     GET DATA(X, A, S.T, S.U, C);
 *     PUT SKIP DATA(X, A, S.T, S.U);
 *     PUT SKIP DATA(C);
 *     GET DATA(X, A, S.T, S.U, C);
 *   END INNER;
 *   END PUTGET;
 *
 * X and A live in the main procedure's frame (block 1): the GET and PUT statements of the
 * internal procedure INNER (block 2) find them through INNER's ON area, whose enclosing link
 * leads to the main procedure's. S is static; its members are found through its descriptor.
 * The CONTROLLED C is reached through the frame too: the frame holds the address of its
 * anchor, the anchor the current allocation, which holds the address of the characters and
 * their descriptor.
 * An item of the input whose name is not in the list raises NAME, whose ON-unit writes the
 * item; the second GET meets the end of the input. Built with PUTGET_NO_NAME_UNIT=1 the program
 * has no NAME ON-unit, and the condition's implicit action writes its message.
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"
#include "kit/data.inc"

        .set AREA, -120
        .set CHAIN_NAME, -60
        .set CHAIN_EOF, -92
        .set X, -12
        .set A, -24                    // A(-1) at -24, A(0) at -20
        .set INNER_AREA, -40
        .set C_ANCHOR, -28             // the address of C's anchor

KIT_FILE SYSIN_FC, "SYSIN", declared="0x02,0x80,0x04,0x00"
KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_STREAM_BLOCK PUT1_SB, flags=KIT_STMT_DATA
KIT_FILE_REQUEST PUT1_RQ, SYSPRINT_FC, PUT1_SB
KIT_STREAM_BLOCK PUT2_SB, flags=KIT_STMT_DATA, options=KIT_OPT_SKIP, count=1
KIT_FILE_REQUEST PUT2_RQ, SYSPRINT_FC, PUT2_SB
KIT_STREAM_BLOCK PUT3_SB, flags=KIT_STMT_LIST, options=KIT_OPT_SKIP, count=1
KIT_FILE_REQUEST PUT3_RQ, SYSPRINT_FC, PUT3_SB
KIT_STREAM_BLOCK PUTC_SB, flags=KIT_STMT_DATA, options=KIT_OPT_SKIP, count=1
KIT_FILE_REQUEST PUTC_RQ, SYSPRINT_FC, PUTC_SB
KIT_STREAM_BLOCK NAME_SB, flags=KIT_STMT_LIST, options=KIT_OPT_SKIP, count=1
KIT_FILE_REQUEST NAME_RQ, SYSPRINT_FC, NAME_SB
KIT_STREAM_BLOCK GET1_SB, flags=KIT_STMT_GET|KIT_STMT_DATA
KIT_FILE_REQUEST GET1_RQ, SYSIN_FC, GET1_SB
KIT_STREAM_BLOCK GET2_SB, flags=KIT_STMT_GET|KIT_STMT_DATA
KIT_FILE_REQUEST GET2_RQ, SYSIN_FC, GET2_SB
KIT_TYPE_RECORD CHARACTER_TYPE, 8
KIT_CHARACTER TEXT_NAME, "NAME"
KIT_CHARACTER TEXT_EOF, "EOF"

        .section .rodata
        .balign 4
BIN_DESC: KIT_ARITH_DESCRIPTOR 0, 0x02, 31
DATAFIELD_SELECTOR: .byte 5
        .balign 4
/* A(-1:0): element length 4, one dimension {-1, 2, 4}, origin -1 * 4; no element descriptor. */
A_DESC: .long 3, 4, 1, -4
        .long -1, 2, 4
        .long 0, 0
/* S: the slot of T at 4 (offset 0), the slot of U at 16 (offset 4, then CHAR(4)). */
S_DESC: .long 0
        .long 0, 0, 0
        .long 4
        .byte 2, 2, 0, 0
        .long 4
        .data
        .balign 4
S:      .long 0, 0
EOF_FLAG: .long 0
/* C's anchor, its one allocation (the address of the characters, then their descriptor) and
   the characters. */
C_ANCHOR_WORD: .long 0
C_ALLOCATION: .long C_TEXT
        .byte 2, 2, 0, 0
        .long 5
C_TEXT: .ascii "hello"
        .text

/* The symbol entries: X and A in block 1's frame (address class 4; A's descriptor static, class
   0x20), S static (class 2) and its members through it. */
DATA_SYMBOL SYM_X, "X", flags=DATA_INLINE_DESCRIPTOR, classes=0x04, block=1, address=X, descriptor="0,2,31,128"
DATA_SYMBOL SYM_A, "A", flags=DATA_INLINE_DESCRIPTOR, dimensions=1, classes=0x24, block=1, address=A, descriptor_word=A_DESC, descriptor="0,2,31,128"
DATA_SYMBOL SYM_S, "S", flags=0, classes=0x22, address=S, descriptor_word=S_DESC, descriptor=0
DATA_SYMBOL SYM_T, "S.T", flags=DATA_MEMBER|DATA_THROUGH_LEVEL1|DATA_INLINE_DESCRIPTOR, classes=0x02, address=S, descriptor_word=SYM_S, slot=4, descriptor="0,2,31,128"
DATA_SYMBOL SYM_U, "S.U", flags=DATA_MEMBER|DATA_THROUGH_LEVEL1|DATA_INLINE_DESCRIPTOR, classes=0x02, address=S, descriptor_word=SYM_S, slot=16, descriptor="8,0,0,0"
DATA_SYMBOL SYM_C, "C", flags=DATA_INLINE_DESCRIPTOR, classes=0x88, block=1, address=C_ANCHOR, descriptor="8,0,0,0"
DATA_LIST DLIST, SYM_X, SYM_A, SYM_T, SYM_U
DATA_LIST DLIST_C, SYM_C
DATA_LIST DLIST_ALL, SYM_X, SYM_A, SYM_T, SYM_U, SYM_C

/* PUT SKIP DATA(C); (the block's SKIP option is set again: the start takes it) */
.macro PUT_SKIP_C
    movb $KIT_OPT_SKIP, PUTC_SB+0x2d
    movl $1, PUTC_SB
    KIT_STREAM_START PUTC_RQ
    movl $DLIST_C, PUTC_SB+0x10
    KIT_STATEMENT_CALL PUTC_RQ, PUTC_SB, KIT_SLOT_PUT_ITEM
    KIT_STREAM_END PUTC_RQ, PUTC_SB
.endm

DATA_RIB MAINRIB, AREA, PLI_BIT(18)|PLI_BIT(20)
KIT_PROC PUTGET, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=160, args=8, pli=1, pli_word=PLI_HAS_ON_AREA, rib=MAINRIB
    DATA_ON_AREA AREA, 1, $0
#if !PUTGET_NO_NAME_UNIT
    PLI_ON_QUALIFIED AREA, CHAIN_NAME, 20, PLI_ON_ESTABLISHED, NMUNIT, SYSIN_FC
#endif
    PLI_ON_QUALIFIED AREA, CHAIN_EOF, 18, PLI_ON_ESTABLISHED, EFUNIT, SYSIN_FC
    /* ALLOCATE C; C = 'hello'; */
    movl $C_ANCHOR_WORD, C_ANCHOR(%ebp)
    movl $C_ALLOCATION, C_ANCHOR_WORD
    movl $5, X(%ebp)
    movl $1, A(%ebp)
    movl $2, A+4(%ebp)
    movl $7, S
    movl $0x20206261, S+4
    /* PUT DATA(X, A, S.T, S.U); */
    KIT_STREAM_START PUT1_RQ
    movl $DLIST, PUT1_SB+0x10
    KIT_STATEMENT_CALL PUT1_RQ, PUT1_SB, KIT_SLOT_PUT_ITEM
    KIT_STREAM_END PUT1_RQ, PUT1_SB
    PUT_SKIP_C
    /* CALL INNER; (its static link: this frame) */
    movl %ebp, (%esp)
    call INNER
    /* PUT SKIP LIST('EOF', EOF); */
    KIT_STREAM_START PUT3_RQ
    KIT_PUT_ITEM PUT3_RQ, PUT3_SB, TEXT_EOF, CHARACTER_TYPE, TEXT_EOF_sd
    KIT_PUT_ITEM PUT3_RQ, PUT3_SB, EOF_FLAG, BIN_DESC
    KIT_STREAM_END PUT3_RQ, PUT3_SB
    xorl %eax, %eax
KIT_PROC_END

DATA_RIB INNERRIB, INNER_AREA, 0
KIT_PROC INNER, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=64, args=4, pli=1, pli_word=PLI_HAS_ON_AREA, rib=INNERRIB
    movl 8(%ebp), %eax
    leal AREA(%eax), %eax
    DATA_ON_AREA INNER_AREA, 2, %eax
    /* GET DATA(X, A, S.T, S.U, C); */
    KIT_STREAM_START GET1_RQ
    cmpb $0, GET1_SB+0x30
    je 1f
    movl $DLIST_ALL, GET1_SB+0x10
    KIT_STATEMENT_CALL GET1_RQ, GET1_SB, KIT_SLOT_GET_ITEM
    orb $KIT_CALL_END, GET1_SB+0x2e
    KIT_STATEMENT_CALL GET1_RQ, GET1_SB, KIT_SLOT_GET_ITEM
1:  /* PUT SKIP DATA(X, A, S.T, S.U); */
    KIT_STREAM_START PUT2_RQ
    movl $DLIST, PUT2_SB+0x10
    KIT_STATEMENT_CALL PUT2_RQ, PUT2_SB, KIT_SLOT_PUT_ITEM
    KIT_STREAM_END PUT2_RQ, PUT2_SB
    PUT_SKIP_C
    /* GET DATA(X, A, S.T, S.U, C); */
    KIT_STREAM_START GET2_RQ
    cmpb $0, GET2_SB+0x30
    je 2f
    movl $DLIST_ALL, GET2_SB+0x10
    KIT_STATEMENT_CALL GET2_RQ, GET2_SB, KIT_SLOT_GET_ITEM
    orb $KIT_CALL_END, GET2_SB+0x2e
    KIT_STATEMENT_CALL GET2_RQ, GET2_SB, KIT_SLOT_GET_ITEM
2:
KIT_PROC_END

/* ON NAME(SYSIN) PUT SKIP LIST('NAME', DATAFIELD); */
KIT_PROC NMUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=32, args=4, pli=1, pli_word=PLI_ON_UNIT
    movl $DATAFIELD_SELECTOR, (%esp)
    leal -8(%ebp), %eax
    movl %eax, 4(%esp)
    leal -12(%ebp), %eax
    movl %eax, 8(%esp)
    call _KVAPEOST
    movb $KIT_OPT_SKIP, NAME_SB+0x2d
    movl $1, NAME_SB
    KIT_STREAM_START NAME_RQ
    KIT_PUT_ITEM NAME_RQ, NAME_SB, TEXT_NAME, CHARACTER_TYPE, TEXT_NAME_sd
    movl -8(%ebp), %eax
    movl %eax, NAME_SB+0x14
    movl $CHARACTER_TYPE, NAME_SB+0x18
    movl -12(%ebp), %eax
    movl %eax, NAME_SB+0x1c
    KIT_STATEMENT_CALL NAME_RQ, NAME_SB, KIT_SLOT_PUT_ITEM
    KIT_STREAM_END NAME_RQ, NAME_SB
KIT_PROC_END

/* ON ENDFILE(SYSIN) EOF = 1; */
KIT_PROC EFUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_ON_UNIT
    movl $1, EOF_FLAG
KIT_PROC_END

KIT_LCB_BEGIN PUTGET_LCB
KIT_MAIN_ROUTINE PUTGET
KIT_LCB_END PUTGET_MIB

    .section .note.GNU-stack, "", @progbits
