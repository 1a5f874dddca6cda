/*
 * A paged report, laid as a compiler lays it:
 *
 *   REPORT: PROC OPTIONS(MAIN);
 *     DCL NAMES(7) CHAR(8) STATIC INIT('WIDGETS', 'BOLTS', 'GEARS', 'WASHERS', 'SPRINGS',
 *                                    'PULLEYS', 'NUTS');
 *     DCL AMOUNTS(7) FIXED DEC(7,2) STATIC INIT(1234.50, 17.25, 45678.90, 0.05, 2500, 31.10, 7.77);
 *     DCL TOTAL FIXED DEC(9,2) STATIC INIT(0), PAGENO FIXED BIN(31) STATIC INIT(0);
 *     OPEN FILE(SYSPRINT) PAGESIZE(4) LINESIZE(50);
 *     ON ENDPAGE(SYSPRINT) BEGIN; PUT PAGE; CALL HEADING; PUT SKIP; END;
 *     CALL HEADING;
 *     DO I = 1 TO 7;
 *       PUT SKIP EDIT(NAMES(I), AMOUNTS(I), AMOUNTS(I))
 *                    (A(8), COLUMN(12), P'$$$,$$9V.99', COLUMN(25), F(12,2));
 *       TOTAL = TOTAL + AMOUNTS(I);
 *     END;
 *     PUT SKIP(2) EDIT('TOTAL', TOTAL, TOTAL)
 *                    (A(8), COLUMN(12), P'$$$,$$9V.99', COLUMN(25), F(12,2));
 *     CLOSE FILE(SYSPRINT);
 *   HEADING: PROC;
 *     PAGENO = PAGENO + 1;
 *     PUT EDIT('ITEM', 'IN DOLLARS', 'PLAIN', 'PAGE', PAGENO)
 *                  (A, COLUMN(12), A, COLUMN(32), A, COLUMN(40), A, F(3));
 *   END;
 *   END;
 *
 * Four lines a page: the heading and three items; the fourth item's SKIP passes the page end,
 * and the ENDPAGE ON-unit starts the next page with its heading and ends the heading's line, so
 * that the item follows on the line after it. The first PUT of the run starts page 1 itself. The loop
 * is unrolled, one statement per item, as the compiler lays a constant-bound loop it unrolls.
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"
#include "kit/decimal.inc"
#include "kit/edit.inc"

        .set AREA, -100
        .set CHAIN, -36

KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_OPEN_OPTIONS PAGED, attributes="0x02,0x40,0x00,0x0C", excluded="0x01,0xA0,0x00,0x00", linesize=50, pagesize=4
KIT_FILE_REQUEST OPEN_RQ, SYSPRINT_FC, PAGED
KIT_FILE_REQUEST CLOSE_RQ, SYSPRINT_FC
KIT_TYPE_RECORD CHARACTER_TYPE, 8

KIT_CHARACTER TEXT_ITEM, "ITEM"
KIT_CHARACTER TEXT_DOLLARS, "IN DOLLARS"
KIT_CHARACTER TEXT_PLAIN, "PLAIN"
KIT_CHARACTER TEXT_PAGE, "PAGE"
KIT_CHARACTER TEXT_TOTAL, "TOTAL"

        .section .rodata
        .balign 4
NAMES:  .ascii "WIDGETS BOLTS   GEARS   WASHERS SPRINGS PULLEYS NUTS    "
NAME_SD: KIT_STRING_DESCRIPTOR 2, 8
AMOUNT_DESC: KIT_ARITH_DESCRIPTOR 1, 0x04, 7, 2
TOTAL_DESC:  KIT_ARITH_DESCRIPTOR 1, 0x04, 9, 2
BIN_DESC:    KIT_ARITH_DESCRIPTOR 0, 0x02, 31
AMOUNTS:                               // FIXED DEC(7,2), 4 bytes each
        .byte 0x01, 0x23, 0x45, 0x0C   // 1234.50
        .byte 0x00, 0x01, 0x72, 0x5C   // 17.25
        .byte 0x45, 0x67, 0x89, 0x0C   // 45678.90
        .byte 0x00, 0x00, 0x00, 0x5C   // 0.05
        .byte 0x02, 0x50, 0x00, 0x0C   // 2500.00
        .byte 0x00, 0x03, 0x11, 0x0C   // 31.10
        .byte 0x00, 0x00, 0x77, 0x7C   // 7.77
        .data
        .balign 4
TOTAL:  .byte 0x00, 0x00, 0x00, 0x00, 0x0C
        .balign 4
PAGENO: .long 0

/* (A(8), COLUMN(12), P'$$$,$$9V.99', COLUMN(25), F(12,2)) */
KIT_FORMAT_A      D_NAME, 8
KIT_FORMAT_COLUMN D_COL12, 12
KIT_FORMAT_P      D_DOLLARS, 10, 0x05,0x04,0x07,0x82,0x0B,0x0A,0x08,0x00,0x58,0x58,0x58,0x7C,0x58,0x54,0x00,0x84,0x74,0x00,0x00
KIT_FORMAT_COLUMN D_COL25, 25
KIT_FORMAT_F      D_PLAIN, 12, 2
KIT_FORMAT_END    D_END
KIT_FORMAT_LIST   DETAIL_FMT, D_NAME, D_COL12, D_DOLLARS, D_COL25, D_PLAIN, D_END
/* (A, COLUMN(12), A, COLUMN(32), A, COLUMN(40), A, F(3)) */
KIT_FORMAT_A      H_A
KIT_FORMAT_COLUMN H_COL32, 32
KIT_FORMAT_COLUMN H_COL40, 40
KIT_FORMAT_F      H_F3, 3
KIT_FORMAT_END    H_END
KIT_FORMAT_LIST   HEADING_FMT, H_A, D_COL12, H_A, H_COL32, H_A, H_COL40, H_A, H_F3, H_END

/* PUT_START n, format, options, count: the statement's block and request, and its start. The
 * options and the format list are stored at each execution (print control clears PAGE). */
.macro PUT_START n, format, options=0, count=0
KIT_STREAM_BLOCK PUT\n\()_SB, flags=KIT_STMT_EDIT, options=\options, count=\count
KIT_FILE_REQUEST PUT\n\()_RQ, SYSPRINT_FC, PUT\n\()_SB
    movb $\options, PUT\n\()_SB+0x2d
    movl $\format, PUT\n\()_SB+0x60
    KIT_STREAM_START PUT\n\()_RQ
.endm

/* PUT SKIP EDIT(NAMES(i), AMOUNTS(i), AMOUNTS(i)) (...); TOTAL = TOTAL + AMOUNTS(i); */
.macro DETAIL n
    PUT_START \n, DETAIL_FMT, KIT_OPT_SKIP, 1
    KIT_PUT_ITEM PUT\n\()_RQ, PUT\n\()_SB, NAMES+8*(\n-1), CHARACTER_TYPE, NAME_SD
    KIT_PUT_ITEM PUT\n\()_RQ, PUT\n\()_SB, AMOUNTS+4*(\n-1), AMOUNT_DESC
    KIT_PUT_ITEM PUT\n\()_RQ, PUT\n\()_SB, AMOUNTS+4*(\n-1), AMOUNT_DESC
    KIT_STREAM_END PUT\n\()_RQ, PUT\n\()_SB
    dec_call
    dec_2   DEC_ADD2, 0, DEC_DESC(DEC_PACKED, 9, 0, 0), DEC_DESC(DEC_PACKED, 7, 0, 0)
    dec_plain TOTAL
    dec_plain AMOUNTS+4*(\n-1)
    dec_end
.endm

PLI_RIB REPORTRIB, AREA, PLI_BIT(21)
KIT_PROC REPORT, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=128, args=8, pli=1, pli_word=PLI_HAS_ON_AREA, rib=REPORTRIB
    KIT_OPEN OPEN_RQ
    PLI_ON_AREA AREA
    PLI_ON_QUALIFIED AREA, CHAIN, 21, PLI_ON_ESTABLISHED, EPUNIT, SYSPRINT_FC
    call HEADING
    DETAIL 1
    DETAIL 2
    DETAIL 3
    DETAIL 4
    DETAIL 5
    DETAIL 6
    DETAIL 7
    PUT_START 8, DETAIL_FMT, KIT_OPT_SKIP, 2
    KIT_PUT_ITEM PUT8_RQ, PUT8_SB, TEXT_TOTAL, CHARACTER_TYPE, TEXT_TOTAL_sd
    KIT_PUT_ITEM PUT8_RQ, PUT8_SB, TOTAL, TOTAL_DESC
    KIT_PUT_ITEM PUT8_RQ, PUT8_SB, TOTAL, TOTAL_DESC
    KIT_STREAM_END PUT8_RQ, PUT8_SB
    KIT_CLOSE CLOSE_RQ
    xorl %eax, %eax
KIT_PROC_END

/* HEADING: PAGENO = PAGENO + 1; PUT EDIT(...) (...); */
KIT_PROC HEADING, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
    incl PAGENO
    PUT_START 9, HEADING_FMT
    KIT_PUT_ITEM PUT9_RQ, PUT9_SB, TEXT_ITEM, CHARACTER_TYPE, TEXT_ITEM_sd
    KIT_PUT_ITEM PUT9_RQ, PUT9_SB, TEXT_DOLLARS, CHARACTER_TYPE, TEXT_DOLLARS_sd
    KIT_PUT_ITEM PUT9_RQ, PUT9_SB, TEXT_PLAIN, CHARACTER_TYPE, TEXT_PLAIN_sd
    KIT_PUT_ITEM PUT9_RQ, PUT9_SB, TEXT_PAGE, CHARACTER_TYPE, TEXT_PAGE_sd
    KIT_PUT_ITEM PUT9_RQ, PUT9_SB, PAGENO, BIN_DESC
    KIT_STREAM_END PUT9_RQ, PUT9_SB
KIT_PROC_END

/* ON ENDPAGE(SYSPRINT) BEGIN; PUT PAGE; CALL HEADING; PUT SKIP; END; */
KIT_PROC EPUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_ON_UNIT
    PUT_START 10, HEADING_FMT, KIT_OPT_PAGE
    KIT_STREAM_END PUT10_RQ, PUT10_SB
    call HEADING
    PUT_START 11, HEADING_FMT, KIT_OPT_SKIP, 1
    KIT_STREAM_END PUT11_RQ, PUT11_SB
KIT_PROC_END

KIT_LCB_BEGIN REPORT_LCB
KIT_MAIN_ROUTINE REPORT
KIT_LCB_END REPORT_MIB

    .section .note.GNU-stack, "", @progbits
