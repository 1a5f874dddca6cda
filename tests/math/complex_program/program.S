/*
 * A PL/I program laid by the kit that computes with COMPLEX FLOAT values and prints them:
 *
 *   CPLX: PROC OPTIONS(MAIN);
 *     DCL (Z, W, P, Q) COMPLEX FLOAT BINARY(53);
 *     DCL (S, T, C) COMPLEX FLOAT DECIMAL(15);
 *     DCL (ZS, WS, PS, QS, SS, TS, CS) COMPLEX FLOAT DECIMAL(6);
 *     Z = 0.125 - 0.25I;  W = -1.125 - 0.75I;
 *     ZS = 2.625 + 1.625I;  WS = -0.125 + 0.875I;
 *     P = Z * W;  Q = Z / W;  S = SIN(Z);  T = Z ** W;  C = Z ** 3;
 *     PS = ZS * WS;  QS = ZS / WS;  SS = SIN(ZS);  TS = ZS ** WS;  CS = ZS ** 3;
 *     PUT LIST('Z', Z);  PUT SKIP LIST('W', W);
 *     PUT SKIP LIST('Z * W', P);  ...  PUT SKIP LIST('Z ** 3', C);
 *     PUT SKIP LIST('ZS', ZS);  ...  PUT SKIP LIST('ZS ** 3', CS);
 *     PUT SKIP EDIT('Z / W', Q) (A(24), C(E(22,13)));
 *     PUT SKIP EDIT('Z ** W', T) (A(24), C(E(22,13)));
 *     PUT SKIP EDIT('ZS / WS', QS) (A(24), C(E(14,5)));
 *   END;
 *
 * Each operation goes through its register-form entry as compiled code calls it: the operand
 * parts on the x87 stack (the first real part on top), their argument slots reserved, an
 * integer exponent in EAX; the result comes back real part on top, imaginary part below, and
 * is stored into the target in its own width. expected.py computes what SYSPRINT shows.
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/edit.inc"

KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_FILE_REQUEST CLOSE_RQ, SYSPRINT_FC
KIT_TYPE_RECORD CHARACTER_TYPE, 8

        .data
        .balign 8
/* COMPLEX FLOAT BINARY(53) and DECIMAL(15): two doubles; DECIMAL(6): two singles. */
Z:      .double 0.125, -0.25
W:      .double -1.125, -0.75
P:      .double 0, 0
Q:      .double 0, 0
S:      .double 0, 0
T:      .double 0, 0
C:      .double 0, 0
ZS:     .float 2.625, 1.625
WS:     .float -0.125, 0.875
PS:     .float 0, 0
QS:     .float 0, 0
SS:     .float 0, 0
TS:     .float 0, 0
CS:     .float 0, 0
/* Arithmetic descriptors: FLOAT (2), flags complex 0x01, long 0x02, decimal 0x04. */
        .balign 4
BIN53_AD:   .byte 2, 0x03, 53, 128
DEC15_AD:   .byte 2, 0x07, 15, 128
DEC6_AD:    .byte 2, 0x05, 6, 128
        .text

/* target = x op y for two long operands at x and y: the entry's four parts on the x87 stack. */
.macro LONG_OP2 entry, x, y, target
    fldl \y+8
    fldl \y
    fldl \x+8
    fldl \x
    subl $32, %esp
    call \entry
    addl $32, %esp
    fstpl \target
    fstpl \target+8
.endm
.macro SHORT_OP2 entry, x, y, target
    flds \y+4
    flds \y
    flds \x+4
    flds \x
    subl $16, %esp
    call \entry
    addl $16, %esp
    fstps \target
    fstps \target+4
.endm

/* PUT SKIP LIST(text, value), or PUT LIST without skip=1. */
.macro PUT_LABELLED n, text, value, descriptor, skip=1
KIT_CHARACTER TEXT\n, "\text"
    .if \skip
KIT_STREAM_BLOCK PUT\n\()_SB, flags=KIT_STMT_LIST, options=KIT_OPT_SKIP, count=1
    .else
KIT_STREAM_BLOCK PUT\n\()_SB, flags=KIT_STMT_LIST
    .endif
KIT_FILE_REQUEST PUT\n\()_RQ, SYSPRINT_FC, PUT\n\()_SB
    KIT_STREAM_START PUT\n\()_RQ
    KIT_PUT_ITEM PUT\n\()_RQ, PUT\n\()_SB, TEXT\n, CHARACTER_TYPE, TEXT\n\()_sd
    KIT_PUT_ITEM PUT\n\()_RQ, PUT\n\()_SB, \value, \descriptor
    KIT_STREAM_END PUT\n\()_RQ, PUT\n\()_SB
.endm

/* PUT SKIP EDIT(text, value) (format). */
.macro EDIT_LABELLED n, text, value, descriptor, format
KIT_CHARACTER ETEXT\n, "\text"
    KIT_PUT_EDIT_START EDIT\n, SYSPRINT_FC, \format, KIT_OPT_SKIP, 1
    KIT_PUT_ITEM EDIT\n\()_RQ, EDIT\n\()_SB, ETEXT\n, CHARACTER_TYPE, ETEXT\n\()_sd
    KIT_PUT_ITEM EDIT\n\()_RQ, EDIT\n\()_SB, \value, \descriptor
    KIT_STREAM_END EDIT\n\()_RQ, EDIT\n\()_SB
.endm

/* C(E(w,d)): one E item for both parts. */
.macro FORMAT_C_E label, w, d
    KIT_FORMAT_ENTRY \label, KIT_FORMAT_DATA, 0x5C, 0, 0, 0, 0x50, 0x08, (\w) & 0xFF, ((\w) >> 8) & 0xFF, \d, (\d) + 1
.endm
KIT_FORMAT_A   F_A24, 24
FORMAT_C_E     F_C22, 22, 13
FORMAT_C_E     F_C14, 14, 5
KIT_FORMAT_END F_END
KIT_FORMAT_LIST LONG_FMT, F_A24, F_C22, F_END
KIT_FORMAT_LIST SHORT_FMT, F_A24, F_C14, F_END

KIT_PROC CPLX, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1, pli_word=0
    LONG_OP2 _ZARTEMLT, Z, W, P                 /* P = Z * W */
    LONG_OP2 _ZARTEDVD, Z, W, Q                 /* Q = Z / W */
    fldl Z+8                                    /* S = SIN(Z) */
    fldl Z
    subl $16, %esp
    call _ZARTESIN
    addl $16, %esp
    fstpl S
    fstpl S+8
    LONG_OP2 _ZARTEXPE, Z, W, T                 /* T = Z ** W */
    fldl Z+8                                    /* C = Z ** 3: the exponent in EAX */
    fldl Z
    movl $3, %eax
    subl $20, %esp
    call _ZARTEXPI
    addl $20, %esp
    fstpl C
    fstpl C+8

    SHORT_OP2 _ZARTTMLT, ZS, WS, PS             /* PS = ZS * WS */
    SHORT_OP2 _ZARTTDVD, ZS, WS, QS             /* QS = ZS / WS */
    flds ZS+4                                   /* SS = SIN(ZS) */
    flds ZS
    subl $8, %esp
    call _ZARTTSIN
    addl $8, %esp
    fstps SS
    fstps SS+4
    SHORT_OP2 _ZARTTXPT, ZS, WS, TS             /* TS = ZS ** WS */
    flds ZS+4                                   /* CS = ZS ** 3 */
    flds ZS
    movl $3, %eax
    subl $12, %esp
    call _ZARTTXPI
    addl $12, %esp
    fstps CS
    fstps CS+4

    PUT_LABELLED 1, "Z", Z, BIN53_AD, skip=0
    PUT_LABELLED 2, "W", W, BIN53_AD
    PUT_LABELLED 3, "Z * W", P, BIN53_AD
    PUT_LABELLED 4, "Z / W", Q, BIN53_AD
    PUT_LABELLED 5, "SIN(Z)", S, DEC15_AD
    PUT_LABELLED 6, "Z ** W", T, DEC15_AD
    PUT_LABELLED 7, "Z ** 3", C, DEC15_AD
    PUT_LABELLED 8, "ZS", ZS, DEC6_AD
    PUT_LABELLED 9, "WS", WS, DEC6_AD
    PUT_LABELLED 10, "ZS * WS", PS, DEC6_AD
    PUT_LABELLED 11, "ZS / WS", QS, DEC6_AD
    PUT_LABELLED 12, "SIN(ZS)", SS, DEC6_AD
    PUT_LABELLED 13, "ZS ** WS", TS, DEC6_AD
    PUT_LABELLED 14, "ZS ** 3", CS, DEC6_AD
    EDIT_LABELLED 1, "Z / W", Q, BIN53_AD, LONG_FMT
    EDIT_LABELLED 2, "Z ** W", T, DEC15_AD, LONG_FMT
    EDIT_LABELLED 3, "ZS / WS", QS, DEC6_AD, SHORT_FMT
    KIT_CLOSE CLOSE_RQ
    xorl %eax, %eax
KIT_PROC_END

KIT_LCB_BEGIN CPLX_LCB
KIT_MAIN_ROUTINE CPLX
KIT_LCB_END CPLX_MIB

        .section .note.GNU-stack, "", @progbits
