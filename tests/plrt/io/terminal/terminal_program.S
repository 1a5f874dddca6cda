/*
 * Terminal files of a windowed program, laid as a compiler lays them. The argument's first
 * character picks the procedure:
 *   G  ON ENDFILE(SYSIN); five times GET FILE(SYSIN) LIST(A, B), each pair read followed by
 *      PUT SKIP LIST(A, B) to SYSPRINT.
 *   W  ON RECORD(T), ON RECORD(R), ON ENDFILE(R); OPEN FILE(T) RECORD OUTPUT; WRITE FILE(T)
 *      FROM(S) with S CHARACTER(200), then FROM(L) with L CHARACTER(10); OPEN FILE(R) RECORD
 *      INPUT; twice READ FILE(R) INTO(V) with V CHARACTER(10) VARYING.
 *   D  DISPLAY('Hello from a windowed program'); DISPLAY('What is your name?') REPLY(NAME)
 *      with NAME CHARACTER(20) VARYING; DISPLAY(LONG) with LONG CHARACTER(32767); and
 *      DISPLAY(LONG) REPLY(NAME).
 *   U  ON UNDEFINEDFILE(T); OPEN FILE(T) RECORD OUTPUT, which the definition may refuse.
 *   A  ON RECORD(P); OPEN FILE(P) RECORD OUTPUT ENV(CTLASA); WRITE FILE(P) FROM each of '1first',
 *      '0second', ' third', '1fourth', '+over' and '1' (too short for a control character).
 * Then the driver prints what the windows and dialogs showed (terminal_driver.cpp), which
 * also answers the dialogs from the script in the environment variable TERMINAL_ANSWERS.
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"

        .set AREA, -160

KIT_FILE SYSIN_FC, "SYSIN", declared="0x02,0x80,0x04,0x00"
KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_FILE T_FC, "T", declared="0x01,0x00,0x00,0x00"
KIT_FILE R_FC, "R", declared="0x01,0x00,0x00,0x00"
KIT_FILE P_FC, "P", declared="0x01,0x00,0x00,0x00", env=CTLASA_ENV
KIT_OPEN_OPTIONS RECORD_OUTPUT, attributes="0x01,0x48,0x00,0x00", excluded="0x02,0xA0,0x00,0x00"
KIT_OPEN_OPTIONS RECORD_INPUT, attributes="0x01,0x88,0x00,0x00", excluded="0x02,0x60,0x00,0x00"
KIT_FILE_REQUEST OPENT_RQ, T_FC, RECORD_OUTPUT
KIT_FILE_REQUEST OPENR_RQ, R_FC, RECORD_INPUT
KIT_FILE_REQUEST OPENP_RQ, P_FC, RECORD_OUTPUT
KIT_STREAM_BLOCK GET_SB, flags=KIT_STMT_GET|KIT_STMT_LIST
KIT_FILE_REQUEST GET_RQ, SYSIN_FC, GET_SB
KIT_STREAM_BLOCK PUT_SB, flags=KIT_STMT_LIST, options=KIT_OPT_SKIP, count=1
KIT_FILE_REQUEST PUT_RQ, SYSPRINT_FC, PUT_SB

        .section .rodata
        .balign 4
BIN_DESC: KIT_ARITH_DESCRIPTOR 0, 0x02, 31
        .data
        .balign 4
/* ENVIRONMENT(CTLASA): organisation CONSECUTIVE, the CTLASA bit, no valued options. */
CTLASA_ENV: .byte 0x00, 0x04, 0, 0, 0, 0, 0, 0
        .long 0
A:      .long 0
B:      .long 0
EOF:    .long 0
S200:   .fill 200, 1, 'S'
L10:    .ascii "short line"
        .balign 4
V:      .fill 12, 1, 0
NAME:   .fill 22, 1, 0
LONG:   .fill 32767, 1, 'x'
        .balign 4
HELLO:  .ascii "Hello from a windowed program"
.Lhello_end:
ASK:    .ascii "What is your name?"
.Lask_end:
        .balign 4
HELLO_SD: KIT_STRING_DESCRIPTOR 2, (.Lhello_end-HELLO)
ASK_SD:   KIT_STRING_DESCRIPTOR 2, (.Lask_end-ASK)
LONG_SD:  KIT_STRING_DESCRIPTOR 2, 32767
NAME_SD:  KIT_STRING_DESCRIPTOR 4, 20
        .text

KIT_RECORD_OPERAND S200_OP, S200, 200
KIT_RECORD_OPERAND L10_OP, L10, 10
KIT_RECORD_OPERAND V_OP, V, 12, kind=3
KIT_RECORD_STATEMENT WRITE_S200, KIT_SLOT_WRITE, KIT_REC_WRITE, KIT_REC_FROM, S200_OP
KIT_RECORD_STATEMENT WRITE_L10, KIT_SLOT_WRITE, KIT_REC_WRITE, KIT_REC_FROM, L10_OP
KIT_RECORD_STATEMENT READ_V, KIT_SLOT_READ, KIT_REC_READ, KIT_REC_INTO, V_OP
KIT_FILE_REQUEST WRITE_S200_RQ, T_FC, WRITE_S200
KIT_FILE_REQUEST WRITE_L10_RQ, T_FC, WRITE_L10
KIT_FILE_REQUEST READ_V_RQ, R_FC, READ_V

/* MODE letter, procedure: calls the procedure when the argument's first character is the letter. */
.macro MODE letter, procedure
    cmpl $\letter, %eax
    jne 1f
    call \procedure
    jmp 9f
1:
.endm
KIT_PROC TERMPROG, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8
    movl 8(%ebp), %eax
    movzbl 2(%eax), %eax
    MODE 'G', GETPROC
    MODE 'W', RECPROC
    MODE 'D', DISPROC
    MODE 'U', UFPROC
    MODE 'A', ASAPROC
9:  call show_windows
    xorl %eax, %eax
KIT_PROC_END

/* GET FILE(SYSIN) LIST(A, B); with EOF set by the ON-unit; then the pair is told. */
.macro GET_PAIR
    movl $0, EOF
    KIT_STREAM_START GET_RQ
    cmpl $0, EOF
    jne 8f
    movl $A, GET_SB+0x20
    movl $BIN_DESC, GET_SB+0x24
    movl $0, GET_SB+0x28
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    cmpl $0, EOF
    jne 8f
    movl $B, GET_SB+0x20
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    cmpl $0, EOF
    jne 8f
    orb $KIT_CALL_END, GET_SB+0x2e
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    /* PUT SKIP LIST(A, B); */
    KIT_STREAM_START PUT_RQ
    KIT_PUT_ITEM PUT_RQ, PUT_SB, A, BIN_DESC
    KIT_PUT_ITEM PUT_RQ, PUT_SB, B, BIN_DESC
    KIT_STREAM_END PUT_RQ, PUT_SB
8:  pushl EOF
    pushl B
    pushl A
    call got_pair
    addl $12, %esp
.endm

PLI_RIB GETRIB, AREA, PLI_BIT(18)
KIT_PROC GETPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=192, pli=1, pli_word=PLI_HAS_ON_AREA, rib=GETRIB
    PLI_ON_AREA AREA
    PLI_ON_QUALIFIED AREA, -36, 18, PLI_ON_ESTABLISHED, EFUNIT, SYSIN_FC
    GET_PAIR
    GET_PAIR
    GET_PAIR
    GET_PAIR
    GET_PAIR
KIT_PROC_END

/* ON ENDFILE(SYSIN) EOF = 1; */
KIT_PROC EFUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_ON_UNIT
    movl $1, EOF
    call endfile_unit
KIT_PROC_END

PLI_RIB RECRIB, AREA, PLI_BIT(16)|PLI_BIT(18)
KIT_PROC RECPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=192, pli=1, pli_word=PLI_HAS_ON_AREA, rib=RECRIB
    PLI_ON_AREA AREA
    PLI_ON_QUALIFIED AREA, -36, 16, PLI_ON_ESTABLISHED, RECUNIT, T_FC
    PLI_ON_QUALIFIED AREA, -56, 16, PLI_ON_ESTABLISHED, RECUNIT, R_FC
    PLI_ON_QUALIFIED AREA, -76, 18, PLI_ON_ESTABLISHED, REFUNIT, R_FC
    KIT_OPEN OPENT_RQ
    KIT_RECORD_CALL WRITE_S200_RQ, KIT_SLOT_WRITE
    KIT_RECORD_CALL WRITE_L10_RQ, KIT_SLOT_WRITE
    KIT_OPEN OPENR_RQ
    KIT_RECORD_CALL READ_V_RQ, KIT_SLOT_READ
    pushl $V
    call got_varying
    addl $4, %esp
    KIT_RECORD_CALL READ_V_RQ, KIT_SLOT_READ
    pushl $V
    call got_varying
    addl $4, %esp
KIT_PROC_END
PLI_ON_UNIT RECUNIT, record_unit
PLI_ON_UNIT REFUNIT, endfile_unit

/* The DISPLAY statements: _KVAPJDSA(message, descriptor, reply or 0, its descriptor, 0). */
.macro DISPLAY text, descriptor, reply=0, reply_descriptor=0
    pushl $0
    pushl $\reply_descriptor
    pushl $\reply
    pushl $\descriptor
    pushl $\text
    call _KVAPJDSA
    addl $20, %esp
.endm
KIT_PROC DISPROC, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16
    DISPLAY HELLO, HELLO_SD
    DISPLAY ASK, ASK_SD, NAME, NAME_SD
    pushl $NAME
    call got_varying
    addl $4, %esp
    DISPLAY LONG, LONG_SD
    DISPLAY LONG, LONG_SD, NAME, NAME_SD
    pushl $NAME
    call got_varying
    addl $4, %esp
KIT_PROC_END

PLI_RIB UFRIB, AREA, PLI_BIT(17)
KIT_PROC UFPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=192, pli=1, pli_word=PLI_HAS_ON_AREA, rib=UFRIB
    PLI_ON_AREA AREA
    PLI_ON_QUALIFIED AREA, -36, 17, PLI_ON_ESTABLISHED, UFUNIT, T_FC
    KIT_OPEN OPENT_RQ
    call after_open
KIT_PROC_END
PLI_ON_UNIT UFUNIT, undefinedfile_unit

.macro ASA_RECORD n, text
    .pushsection .data
.Lasa_text\n:
    .ascii "\text"
.Lasa_end\n:
    .popsection
KIT_RECORD_OPERAND ASA\n\()_OP, .Lasa_text\n, (.Lasa_end\n-.Lasa_text\n)
KIT_RECORD_STATEMENT ASA\n\()_SD, KIT_SLOT_WRITE, KIT_REC_WRITE, KIT_REC_FROM, ASA\n\()_OP
KIT_FILE_REQUEST ASA\n\()_RQ, P_FC, ASA\n\()_SD
    KIT_RECORD_CALL ASA\n\()_RQ, KIT_SLOT_WRITE
.endm
PLI_RIB ASARIB, AREA, PLI_BIT(16)
KIT_PROC ASAPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=192, pli=1, pli_word=PLI_HAS_ON_AREA, rib=ASARIB
    PLI_ON_AREA AREA
    PLI_ON_QUALIFIED AREA, -36, 16, PLI_ON_ESTABLISHED, RECUNIT, P_FC
    KIT_OPEN OPENP_RQ
    ASA_RECORD 1, "1first"
    ASA_RECORD 2, "0second"
    ASA_RECORD 3, " third"
    ASA_RECORD 4, "1fourth"
    ASA_RECORD 5, "+over"
    ASA_RECORD 6, "1"
KIT_PROC_END

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL TERMPROG

KIT_LCB_BEGIN TERMPROG_LCB
KIT_MAIN_ROUTINE TERMPROG
KIT_LCB_END TERMPROG_MIB, extra=1

    .section .note.GNU-stack, "", @progbits
