/*
 * A small batch program laid as a compiler lays it:
 *
 *   SUMS: PROC OPTIONS(MAIN);
 *     DCL V FIXED DEC(9,2), SUM FIXED DEC(15,2) INIT(0);
 *     DCL (N, BAD) FIXED BIN(31) STATIC INIT(0), EOF FIXED BIN(31) STATIC INIT(0);
 *     ON ENDFILE(SYSIN) EOF = 1;
 *     ON CONVERSION BEGIN; BAD = BAD + 1; ONSOURCE = '0'; END;
 *     DO UNTIL(EOF = 1);
 *       GET FILE(SYSIN) LIST(V);
 *       IF EOF = 0 THEN DO; SUM = SUM + V; N = N + 1; END;
 *     END;
 *     PUT LIST('ITEMS', N, 'BAD', BAD, 'SUM', SUM);
 *     CALL PLIRETC(BAD);
 *   END;
 *
 * Each bad item of the input raises CONVERSION; the ON-unit counts it and repairs ONSOURCE,
 * so that the item is read again as 0. The return code is the number of bad items. With the
 * argument C the ON-unit repairs ONCHAR = '0' instead (the offending character alone).
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"
#include "kit/decimal.inc"

        .set AREA, -100
        .set CHAIN, -36
        .set V, -12                    // FIXED DEC(9,2): 5 bytes
        .set SUM, -72                  // FIXED DEC(15,2): 8 bytes

KIT_FILE SYSIN_FC, "SYSIN", declared="0x02,0x80,0x04,0x00"
KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_STREAM_BLOCK GET_SB, flags=KIT_STMT_GET|KIT_STMT_LIST
KIT_FILE_REQUEST GET_RQ, SYSIN_FC, GET_SB
KIT_STREAM_BLOCK PUT_SB, flags=KIT_STMT_LIST
KIT_FILE_REQUEST PUT_RQ, SYSPRINT_FC, PUT_SB
KIT_TYPE_RECORD CHARACTER_TYPE, 8
KIT_CHARACTER TEXT_ITEMS, "ITEMS"
KIT_CHARACTER TEXT_BAD, "BAD"
KIT_CHARACTER TEXT_SUM, "SUM"

        .section .rodata
        .balign 4
V_DESC:   KIT_ARITH_DESCRIPTOR 1, 0x04, 9, 2
SUM_DESC: KIT_ARITH_DESCRIPTOR 1, 0x04, 15, 2
BIN_DESC: KIT_ARITH_DESCRIPTOR 0, 0x02, 31
ONSOURCE_SELECTOR: .byte 3
ONCHAR_SELECTOR: .byte 2
        .data
        .balign 4
N:      .long 0
BAD:    .long 0
EOF:    .long 0
MODE:   .long 0
SUM_OUT: .long 0, 0
        .text

PLI_RIB SUMSRIB, AREA, PLI_BIT(4)|PLI_BIT(18)
KIT_PROC SUMS, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=8, pli=1, pli_word=PLI_HAS_ON_AREA, rib=SUMSRIB
    /* the argument's first character */
    movl 8(%ebp), %eax
    movzwl (%eax), %ecx
    testl %ecx, %ecx
    jz 0f
    movzbl 2(%eax), %eax
    movl %eax, MODE
0:  PLI_ON_AREA AREA
    PLI_ON AREA, 0, 4, PLI_ON_ESTABLISHED, CVUNIT
    PLI_ON_QUALIFIED AREA, CHAIN, 18, PLI_ON_ESTABLISHED, EFUNIT, SYSIN_FC
    /* SUM = 0: the packed bytes 00 ... 00 0C */
    movl $0, SUM(%ebp)
    movl $0x0C000000, SUM+4(%ebp)
1:  /* GET FILE(SYSIN) LIST(V); */
    KIT_STREAM_START GET_RQ
    cmpl $0, EOF
    jne 3f
    leal V(%ebp), %eax
    movl %eax, GET_SB+0x20
    movl $V_DESC, GET_SB+0x24
    movl $0, GET_SB+0x28
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    cmpl $0, EOF
    jne 3f
    orb $KIT_CALL_END, GET_SB+0x2e
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    /* SUM = SUM + V; N = N + 1; */
    dec_call
    dec_2   DEC_ADD2, 0, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 9, 0, 1)
    dec_plain SUM
    dec_plain V
    dec_end
    incl N
    jmp 1b
3:  /* PUT LIST('ITEMS', N, 'BAD', BAD, 'SUM', SUM); */
    movl SUM(%ebp), %eax
    movl %eax, SUM_OUT
    movl SUM+4(%ebp), %eax
    movl %eax, SUM_OUT+4
    KIT_STREAM_START PUT_RQ
    KIT_PUT_ITEM PUT_RQ, PUT_SB, TEXT_ITEMS, CHARACTER_TYPE, TEXT_ITEMS_sd
    KIT_PUT_ITEM PUT_RQ, PUT_SB, N, BIN_DESC
    KIT_PUT_ITEM PUT_RQ, PUT_SB, TEXT_BAD, CHARACTER_TYPE, TEXT_BAD_sd
    KIT_PUT_ITEM PUT_RQ, PUT_SB, BAD, BIN_DESC
    KIT_PUT_ITEM PUT_RQ, PUT_SB, TEXT_SUM, CHARACTER_TYPE, TEXT_SUM_sd
    KIT_PUT_ITEM PUT_RQ, PUT_SB, SUM_OUT, SUM_DESC
    KIT_STREAM_END PUT_RQ, PUT_SB
    /* The return code: ZARSERC(&BAD, &feedback) */
    movl $BAD, (%esp)
    leal -48(%ebp), %eax
    movl %eax, 4(%esp)
    call ZARSERC
    xorl %eax, %eax
KIT_PROC_END

/* ON ENDFILE(SYSIN) EOF = 1; */
KIT_PROC EFUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_ON_UNIT
    movl $1, EOF
KIT_PROC_END

/* ON CONVERSION BEGIN; BAD = BAD + 1; ONSOURCE = '0'; END; */
KIT_PROC CVUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=32, args=4, pli=1, pli_word=PLI_ON_UNIT
    incl BAD
    cmpl $'C', MODE
    jne 3f
    /* ONCHAR = '0'; */
    movl $ONCHAR_SELECTOR, (%esp)
    leal -8(%ebp), %eax
    movl %eax, 4(%esp)
    leal -12(%ebp), %eax
    movl %eax, 8(%esp)
    call _KVAPEOST
    movl -8(%ebp), %eax
    movb $'0', (%eax)
    call _KVAPEOUC
    jmp 4f
3:  movl $ONSOURCE_SELECTOR, (%esp)
    leal -8(%ebp), %eax
    movl %eax, 4(%esp)
    leal -12(%ebp), %eax
    movl %eax, 8(%esp)
    call _KVAPEOST
    movl -8(%ebp), %eax
    movl -12(%ebp), %ecx
    movl 4(%ecx), %ecx
    testl %ecx, %ecx
    jz 2f
    movb $'0', (%eax)
1:  decl %ecx
    jz 2f
    incl %eax
    movb $' ', (%eax)
    jmp 1b
2:  call _KVAPEOUS
4:
KIT_PROC_END

KIT_LCB_BEGIN SUMS_LCB
KIT_MAIN_ROUTINE SUMS
KIT_LCB_END SUMS_MIB

    .section .note.GNU-stack, "", @progbits
