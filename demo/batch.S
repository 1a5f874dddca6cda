/*
 * The demonstration batch job, laid with the compiled-code kit as the compiler lays this PL/I
 * program of a few procedures (source file "batch.pli"; the numbers at the left are the
 * statement numbers of BATCH and INTEREST):
 *
 *  1 BATCH: PROC OPTIONS(MAIN);
 *      DCL TRANS FILE STREAM INPUT, SYSPRINT FILE PRINT,
 *          ACCOUNTS FILE RECORD KEYED ENV(INDEXED);
 *      DCL 1 REC STATIC, 2 ID CHAR(6), 2 * CHAR(2), 2 BALANCE FIXED DEC(15,2), 2 TRANSACTIONS FIXED BIN(31);
 *      DCL (NET, DEP, WDR, INT)(999) FIXED DEC(15,2) STATIC INIT((999)0),
 *          CNT(999) FIXED BIN(31) STATIC INIT((999)0), IDS(999) CHAR(6) STATIC;
 *      DCL (ACCTNO, LINES, BADS, UPDATED, I, SORTI, SORTRC, PAGENO, FAILCODE, RC, TCNT) FIXED BIN(31)
 *          STATIC INIT(0), (TDEP, TWDR, TINT, TBAL) FIXED DEC(15,2) STATIC INIT(0),
 *          (EOF, BADLINE, NOTFOUND, UNDEF) BIT(1) STATIC INIT('0'B),
 *          (KIND CHAR(1), AMOUNT FIXED DEC(15,2), KEYTEXT CHAR(6), NOW CHAR(17), STAMP CHAR(19)) STATIC;
 *  2   ON ENDFILE(TRANS) EOF = '1'B;
 *  3   ON CONVERSION BEGIN; IF ^BADLINE THEN BADS = BADS + 1; BADLINE = '1'B; ONSOURCE = '0'; END;
 *  4   ON KEY(ACCOUNTS) NOTFOUND = '1'B;
 *  5   ON UNDEFINEDFILE(ACCOUNTS) BEGIN; UNDEF = '1'B; FAILCODE = ONCODE; END;
 *  6   ON ENDPAGE(SYSPRINT) BEGIN; PUT PAGE; CALL HEADING; PUT SKIP; END;
 *  7   NOW = DATETIME(); STAMP = NOW as YYYY-MM-DD HH:MI:SS (substrings and separators);
 *  8   OPEN FILE(SYSPRINT) PAGESIZE(50) LINESIZE(100);
 *  9   CALL HEADING;
 * 10   OPEN FILE(ACCOUNTS) DIRECT UPDATE;
 * 11   IF UNDEF THEN DO;
 * 12     PUT SKIP(2) EDIT('THE ACCOUNTS FILE CANNOT BE OPENED, ONCODE', FAILCODE,
 *                         ': NOTHING IS UPDATED, RETURN CODE 16') (A, F(4), A);
 * 13     RC = 16; GO TO DONE; END;
 * 14   DO UNTIL(EOF);
 * 15     BADLINE = '0'B;
 * 16     GET FILE(TRANS) EDIT(ACCTNO, KIND, AMOUNT) (COLUMN(1), F(6), X(1), A(1), X(1), F(10,2));
 * 17     IF ^EOF THEN DO; LINES = LINES + 1;
 * 18       IF ^BADLINE THEN
 * 19         IF ACCTNO < 1 | ACCTNO > 999 | (KIND ^= 'D' & KIND ^= 'W') THEN BADS = BADS + 1;
 * 20         ELSE DO; CNT(ACCTNO) = CNT(ACCTNO) + 1;
 * 21           IF KIND = 'D' THEN DO; NET(ACCTNO) = NET(ACCTNO) + AMOUNT; DEP(ACCTNO) = DEP(ACCTNO) + AMOUNT; END;
 * 22           ELSE DO; NET(ACCTNO) = NET(ACCTNO) - AMOUNT; WDR(ACCTNO) = WDR(ACCTNO) + AMOUNT; END;
 *            END;
 *        END;
 *      END;
 * 23   DO I = 1 TO 999;
 * 24     IF CNT(I) > 0 THEN DO;
 * 25       PUT STRING(KEYTEXT) EDIT(I) (P'999999');
 * 26       NOTFOUND = '0'B;
 * 27       READ FILE(ACCOUNTS) INTO(REC) KEY(KEYTEXT);
 * 28       IF NOTFOUND THEN DO; REC.ID = KEYTEXT; REC.BALANCE = 0; REC.TRANSACTIONS = 0; END;
 * 29       REC.BALANCE = REC.BALANCE + NET(I);
 * 30       REC.TRANSACTIONS = REC.TRANSACTIONS + CNT(I);
 * 31       INT(I) = INTEREST(REC.BALANCE);
 * 32       REC.BALANCE = REC.BALANCE + INT(I);
 * 33       NET(I) = REC.BALANCE; IDS(I) = KEYTEXT;
 * 34       IF NOTFOUND THEN WRITE FILE(ACCOUNTS) FROM(REC) KEYFROM(KEYTEXT);
 * 35       ELSE REWRITE FILE(ACCOUNTS) FROM(REC) KEY(KEYTEXT);
 * 36       UPDATED = UPDATED + 1;
 *        END;
 *      END;
 * 37   CLOSE FILE(ACCOUNTS);
 * 38   IF UPDATED > 0 THEN
 *        CALL PLISRTD(' SORT KEY=(1,4,BI,D) KEY=(5,6,CH,A) LENGTH=48 ',
 *                     ' RECORD TYPE=F,LENGTH=(48) ', 0, SORTRC, SORTIN, SORTOUT);
 * 39   PUT SKIP(2) EDIT('TOTAL', TCNT, TDEP, TWDR, TINT, TBAL) (DETAIL format);
 * 40   PUT SKIP(2) EDIT(LINES, 'TRANSACTION LINES READ,', BADS, 'BAD,', UPDATED, 'ACCOUNTS UPDATED')
 *                      (F(7), X(1), A, X(1), F(6), X(1), A, X(1), F(4), X(1), A);
 * 41   IF SORTRC ^= 0 THEN DO; PUT SKIP(2) EDIT('THE SORT FAILED: RETURN CODE 16') (A); RC = 16; END;
 * 42   ELSE IF BADS > 0 THEN DO; PUT SKIP(2) EDIT('BAD LINES WERE SEEN ...: RETURN CODE 4') (A); RC = 4; END;
 * 43   ELSE IF LINES = 0 THEN DO; PUT SKIP(2) EDIT('THE INPUT HOLDS NO ...: RETURN CODE 8') (A); RC = 8; END;
 * 44   ELSE PUT SKIP(2) EDIT('ALL LINES WERE APPLIED: RETURN CODE 0') (A);
 * 45   DONE: CLOSE FILE(SYSPRINT);
 * 46   CALL PLIRETC(RC);
 * 47 END BATCH;
 *
 * 48 INTEREST: PROC(BALANCE) RETURNS(FIXED DEC(15,2));    nested in BATCH
 *      DCL BALANCE FIXED DEC(15,2);
 * 49   IF BALANCE <= 0 THEN RETURN(0);
 * 50   IF BALANCE < 10000 THEN RETURN(BALANCE * (EXP(X_LOW) - 1));
 * 51   RETURN(BALANCE * (EXP(X_HIGH) - 1));
 * 52 END INTEREST;
 *
 * HEADING (nested in BATCH) prints the page heading with the page number and the time stamp,
 * SORTIN hands the sort one record per updated account (its balance in cents first, as the key,
 * then its figures) and SORTOUT prints each sorted record as a detail line of the report and
 * adds it to the totals.
 *
 * Every account the run touches is read from the keyed file (a new one is written), so that the
 * file holds each account's balance over all runs; accounts the run does not touch stay as they
 * are. The loops run over static arrays indexed by the account number, as the compiler lays
 * them: the element's address is computed into the frame and the decimal programs reach the
 * element through it.
 *
 * Compiled for debugging (the option TEST, BATCH_TEST defined: the object of plibatch_debug),
 * BATCH and INTEREST call the statement hook before each of their statements and the entry hook
 * after their prologues, their trailers carry the debug bits, and their routine information
 * blocks name the unit's CUI record and their blocks' symbol tables (their variables, at their
 * storage). The other procedures are laid without hooks, as procedures compiled without TEST
 * are; they call no hook, so a stop is always in BATCH or INTEREST. Without TEST (plibatch) none
 * of it is laid. A hook keeps neither EAX, ECX, EDX nor the frame's first outgoing argument
 * word: with TEST a statement takes up again what the one before left there (RELOAD).
 * BATCH's ON entries are laid by its prologue, before its entry hook, so that the condition
 * handling never reads an ON area still unset.
 */
#include "kit/kit.inc"
#include "kit/io.inc"
#include "kit/pli.inc"
#include "kit/decimal.inc"
#include "kit/edit.inc"
#include "kit/debug.inc"

/* TEST: the statement hooks, the trailers' debug bits and the debug tables of BATCH and
   INTEREST. STMT n is the hook before statement n, ENTRY n the one after the prologue. */
#ifdef BATCH_TEST
        .set TEST, 1
        .set DEBUG_BITS, KIT_DEBUG_FLAGS
#else
        .set TEST, 0
        .set DEBUG_BITS, 0
        .set INTEREST_RIB, 0
#endif
.macro STMT n
    .if TEST
    KIT_HOOK_STMT \n
    .endif
.endm
.macro ENTRY n
    .if TEST
    KIT_HOOK_ENTRY \n
    .endif
.endm
/* RELOAD insn: takes up again after a hook what a register held before it; without TEST the
   register still holds it and nothing is laid. */
.macro RELOAD insn:vararg
    .if TEST
    \insn
    .endif
.endm

        .set ACCOUNTS_MAX, 999
        .set RECORD_LENGTH, 20
        .set SORT_LENGTH, 48

/* BATCH's frame: outgoing arguments at the bottom, the ON area, its chain entries and the
   element pointers of the decimal programs. */
        .set FRAME, 200
        .set AREA, -140
        .set CHAIN, -36
        .set P1, -100
        .set P2, -104

/* Condition codes. */
        .set C_CONVERSION, 4
        .set C_KEY, 15
        .set C_UNDEFINEDFILE, 17
        .set C_ENDFILE, 18
        .set C_ENDPAGE, 21

    .pushsection .data
    .balign 4
ENV_INDEXED:
    .byte 0x40, 0, 0, 0, 0, 0, 0, 0
    .long 0
    .popsection

KIT_FILE TRANS_FC, "TRANS", declared="0x02,0x80,0x04,0x00"
KIT_FILE SYSPRINT_FC, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_FILE ACCOUNTS_FC, "ACCOUNTS", declared="0x01,0x00,0x84,0x00", env=ENV_INDEXED
KIT_FILE STRING_FC, "", declared="0x02,0x40,0x00,0x00"
KIT_OPEN_OPTIONS PRINT_OPTIONS, attributes="0x02,0x40,0x00,0x0C", excluded="0x01,0xA0,0x00,0x00", linesize=100, pagesize=50
KIT_OPEN_OPTIONS UPDATE_OPTIONS, attributes="0x01,0x24,0x80,0x00", excluded="0x02,0xC0,0x00,0x00"
KIT_FILE_REQUEST OPEN_PRINT_RQ, SYSPRINT_FC, PRINT_OPTIONS
KIT_FILE_REQUEST CLOSE_PRINT_RQ, SYSPRINT_FC
KIT_FILE_REQUEST OPEN_ACCOUNTS_RQ, ACCOUNTS_FC, UPDATE_OPTIONS
KIT_FILE_REQUEST CLOSE_ACCOUNTS_RQ, ACCOUNTS_FC
KIT_TYPE_RECORD CHARACTER_TYPE, 8

KIT_CHARACTER T_TITLE, "ACCOUNT BALANCES"
KIT_CHARACTER T_PAGE, "PAGE"
KIT_CHARACTER T_ACCOUNT, "ACCOUNT"
KIT_CHARACTER T_TRANS, "TRANS"
KIT_CHARACTER T_DEPOSITS, "DEPOSITS"
KIT_CHARACTER T_WITHDRAWALS, "WITHDRAWALS"
KIT_CHARACTER T_INTEREST, "INTEREST"
KIT_CHARACTER T_BALANCE, "BALANCE"
KIT_CHARACTER T_TOTAL, "TOTAL"
KIT_CHARACTER T_LINES, "TRANSACTION LINES READ,"
KIT_CHARACTER T_BAD, "BAD,"
KIT_CHARACTER T_UPDATED, "ACCOUNTS UPDATED"
KIT_CHARACTER T_UNDEF, "THE ACCOUNTS FILE CANNOT BE OPENED, ONCODE"
KIT_CHARACTER T_UNDEF_END, ": NOTHING IS UPDATED, RETURN CODE 16"
KIT_CHARACTER T_RC0, "ALL LINES WERE APPLIED: RETURN CODE 0"
KIT_CHARACTER T_RC4, "BAD LINES WERE SEEN AND LEFT OUT: RETURN CODE 4"
KIT_CHARACTER T_RC8, "THE INPUT HOLDS NO TRANSACTIONS: RETURN CODE 8"
KIT_CHARACTER T_RC16, "THE SORT FAILED: RETURN CODE 16"
KIT_CHARACTER SORT_TEXT, " SORT KEY=(1,4,BI,D) KEY=(5,6,CH,A) LENGTH=48 "
KIT_CHARACTER RECORD_TEXT, " RECORD TYPE=F,LENGTH=(48) "

        .section .rodata
        .balign 4
BIN_DESC:    KIT_ARITH_DESCRIPTOR 0, 0x02, 31
DEC_DESC15:  KIT_ARITH_DESCRIPTOR 1, 0x04, 15, 2
FLOAT_DESC:  KIT_ARITH_DESCRIPTOR 2, 0x02, 53
KIND_SD:     KIT_STRING_DESCRIPTOR 2, 1
ID_SD:       KIT_STRING_DESCRIPTOR 2, 6
STAMP_SD:    KIT_STRING_DESCRIPTOR 2, 19
SORT_RECORD_SD: KIT_STRING_DESCRIPTOR 2, SORT_LENGTH
/* the descriptor list of the sort call: the two statements, then no descriptors */
SORT_DESCRIPTORS:
        .long SORT_TEXT_sd, RECORD_TEXT_sd, 0, 0, 0, 0, 0, 0, 0
        .balign 4
ZERO15:  .byte 0, 0, 0, 0, 0, 0, 0, 0x0C             /* 0 */
TIER15:  .byte 0, 0, 0, 0, 0x10, 0x00, 0x00, 0x0C    /* 10000.00 */
        .balign 8
/* the exponents of one month's interest (30 days of 365) at 2.0 and at 3.5 per cent a year */
X_LOW:   .double 0.0016438356164383562
X_HIGH:  .double 0.0028767123287671233
ONE:     .double 1.0

        .data
        .balign 4
/* the accounts: the run's change (then the new balance), deposits, withdrawals, interest */
NET:    .rept ACCOUNTS_MAX
        .byte 0, 0, 0, 0, 0, 0, 0, 0x0C
        .endr
DEP:    .rept ACCOUNTS_MAX
        .byte 0, 0, 0, 0, 0, 0, 0, 0x0C
        .endr
WDR:    .rept ACCOUNTS_MAX
        .byte 0, 0, 0, 0, 0, 0, 0, 0x0C
        .endr
INT:    .rept ACCOUNTS_MAX
        .byte 0, 0, 0, 0, 0, 0, 0, 0x0C
        .endr
CNT:    .fill ACCOUNTS_MAX, 4, 0
IDS:    .fill ACCOUNTS_MAX * 6, 1, 0x20
        .balign 4
/* the keyed file's record: ID CHAR(6), 2 bytes, BALANCE FIXED DEC(15,2), TRANSACTIONS */
REC:    .fill RECORD_LENGTH, 1, 0
        .balign 4
/* the sort's record: key (balance in cents), ID, 2 bytes, balance, deposits, withdrawals,
   interest, transactions */
SREC:   .fill SORT_LENGTH, 1, 0
        .balign 4
TDEP:   .byte 0, 0, 0, 0, 0, 0, 0, 0x0C
TWDR:   .byte 0, 0, 0, 0, 0, 0, 0, 0x0C
TINT:   .byte 0, 0, 0, 0, 0, 0, 0, 0x0C
TBAL:   .byte 0, 0, 0, 0, 0, 0, 0, 0x0C
AMOUNT: .byte 0, 0, 0, 0, 0, 0, 0, 0x0C
TCNT:   .long 0
ACCTNO: .long 0
LINES:  .long 0
BADS:   .long 0
UPDATED: .long 0
I:      .long 0
SORTI:  .long 0
SORTRC: .long 0
PAGENO: .long 0
FAILCODE: .long 0
RC:     .long 0
EOF:    .byte 0
BADLINE: .byte 0
NOTFOUND: .byte 0
UNDEF:  .byte 0
KIND:   .byte 0x20
KEYTEXT: .ascii "      "
STAMP:  .fill 19, 1, 0x20
NOW:    .fill 17, 1, 0x20
        .balign 4
KEYTEXT_SD: KIT_STRING_DESCRIPTOR 2, 6

/* The formats. */
/* GET: (COLUMN(1), F(6), X(1), A(1), X(1), F(10,2)) */
KIT_FORMAT_COLUMN G_COL1, 1
KIT_FORMAT_F      G_ACCT, 6
KIT_FORMAT_X      G_X1, 1
KIT_FORMAT_A      G_KIND, 1
KIT_FORMAT_F      G_AMOUNT, 10, 2
KIT_FORMAT_END    F_END
KIT_FORMAT_LIST   GET_FMT, G_COL1, G_ACCT, G_X1, G_KIND, G_X1, G_AMOUNT, F_END
/* the key: (P'999999') */
KIT_FORMAT_P      K_PIC, 6, 0x05,0x04,0x06,0x80,0x06,0x06,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00
KIT_FORMAT_LIST   KEY_FMT, K_PIC, F_END
/* the heading: (A, COLUMN(40), A, COLUMN(86), A, F(4)) and
   (A, COLUMN(11), A, COLUMN(27), A, COLUMN(43), A, COLUMN(65), A, COLUMN(86), A) */
KIT_FORMAT_A      H_A
KIT_FORMAT_COLUMN H_COL40, 40
KIT_FORMAT_COLUMN H_COL86, 86
KIT_FORMAT_F      H_F4, 4
KIT_FORMAT_LIST   TITLE_FMT, H_A, H_COL40, H_A, H_COL86, H_A, H_F4, F_END
KIT_FORMAT_COLUMN H_COL11, 11
KIT_FORMAT_COLUMN H_COL27, 27
KIT_FORMAT_COLUMN H_COL43, 43
KIT_FORMAT_COLUMN H_COL65, 65
KIT_FORMAT_LIST   COLUMNS_FMT, H_A, H_COL11, H_A, H_COL27, H_A, H_COL43, H_A, H_COL65, H_A, H_COL86, H_A, F_END
/* a detail or the total: (A(6), COLUMN(9), F(7), COLUMN(18), P'ZZ,ZZZ,ZZZ,ZZ9V.99',
   COLUMN(37), P'ZZ,ZZZ,ZZZ,ZZ9V.99', COLUMN(56), P'ZZ,ZZZ,ZZZ,ZZ9V.99',
   COLUMN(75), P'---,---,---,--9V.99'); the picture descriptors as the picture analyser lays them */
KIT_FORMAT_A      D_ID, 6
KIT_FORMAT_COLUMN D_COL9, 9
KIT_FORMAT_F      D_F7, 7
KIT_FORMAT_COLUMN D_COL18, 18
KIT_FORMAT_COLUMN D_COL37, 37
KIT_FORMAT_COLUMN D_COL56, 56
KIT_FORMAT_COLUMN D_COL75, 75
KIT_FORMAT_P      D_AMOUNT, 17, 0x05,0x04,0x0D,0x82,0x12,0x11,0x00,0x00,0x08,0x08,0x7C,0x08,0x08,0x08,0x7C,0x08,0x08,0x08,0x7C,0x08,0x08,0x00,0x84,0x74,0x00,0x00
KIT_FORMAT_P      D_BALANCE, 18, 0x05,0x04,0x0D,0x82,0x13,0x12,0x10,0x00,0x4C,0x4C,0x4C,0x7C,0x4C,0x4C,0x4C,0x7C,0x4C,0x4C,0x4C,0x7C,0x4C,0x48,0x00,0x84,0x74,0x00,0x00
KIT_FORMAT_LIST   DETAIL_FMT, D_ID, D_COL9, D_F7, D_COL18, D_AMOUNT, D_COL37, D_AMOUNT, D_COL56, D_AMOUNT, D_COL75, D_BALANCE, F_END
/* the counts: (F(7), X(1), A, X(1), F(6), X(1), A, X(1), F(4), X(1), A) */
KIT_FORMAT_F      S_F6, 6
KIT_FORMAT_LIST   COUNTS_FMT, D_F7, G_X1, H_A, G_X1, S_F6, G_X1, H_A, G_X1, H_F4, G_X1, H_A, F_END
/* a message: (A) and (A, F(4), A) */
KIT_FORMAT_LIST   MESSAGE_FMT, H_A, F_END
KIT_FORMAT_LIST   UNDEF_FMT, H_A, H_F4, H_A, F_END

/* The statements' blocks and requests. */
KIT_STREAM_BLOCK GET_SB, flags=KIT_STMT_GET|KIT_STMT_EDIT
KIT_FILE_REQUEST GET_RQ, TRANS_FC, GET_SB
KIT_STREAM_BLOCK KEY_SB, flags=KIT_STMT_EDIT|KIT_STMT_STRING, string=KEYTEXT, string_descriptor=KEYTEXT_SD
KIT_FILE_REQUEST KEY_RQ, STRING_FC, KEY_SB

KIT_RECORD_OPERAND REC_OP, REC, RECORD_LENGTH
KIT_KEY_OPERAND KEY_OP, KEYTEXT, 6
KIT_RECORD_STATEMENT READ_ST, KIT_SLOT_READ, KIT_REC_READ, KIT_REC_INTO|KIT_REC_KEY, REC_OP, KEY_OP
KIT_FILE_REQUEST READ_RQ, ACCOUNTS_FC, READ_ST
KIT_RECORD_STATEMENT WRITE_ST, KIT_SLOT_WRITE, KIT_REC_WRITE, KIT_REC_FROM|KIT_REC_KEYFROM, REC_OP, KEY_OP
KIT_FILE_REQUEST WRITE_RQ, ACCOUNTS_FC, WRITE_ST
KIT_RECORD_STATEMENT REWRITE_ST, KIT_SLOT_REWRITE, KIT_REC_REWRITE, KIT_REC_FROM|KIT_REC_KEY, REC_OP, KEY_OP
KIT_FILE_REQUEST REWRITE_RQ, ACCOUNTS_FC, REWRITE_ST

/* PUT_START n, format, options, count: the PUT EDIT statement n on SYSPRINT and its start. */
.macro PUT_START n, format, options=0, count=0
    KIT_PUT_EDIT_START PUT\n, SYSPRINT_FC, \format, \options, \count
.endm
.macro PUT_CHAR n, text
    KIT_PUT_ITEM PUT\n\()_RQ, PUT\n\()_SB, \text, CHARACTER_TYPE, \text\()_sd
.endm
.macro PUT_VALUE n, value, descriptor
    KIT_PUT_ITEM PUT\n\()_RQ, PUT\n\()_SB, \value, \descriptor
.endm
.macro PUT_END n
    KIT_STREAM_END PUT\n\()_RQ, PUT\n\()_SB
.endm
/* PUT SKIP(2) EDIT(text) (A): a message line. */
.macro PUT_MESSAGE n, text
    PUT_START \n, MESSAGE_FMT, KIT_OPT_SKIP, 2
    PUT_CHAR \n, \text
    PUT_END \n
.endm

/* GET_ITEM target, type, descriptor: one item of the GET statement; EOF set by the item ends
   the statement at once (the jump to \eof). */
.macro GET_ITEM target, type, descriptor, eof
    movl $\target, GET_SB+0x20
    movl $\type, GET_SB+0x24
    movl $\descriptor, GET_SB+0x28
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    cmpb $0, EOF
    jne \eof
.endm

/* DEC_ELEMENT slot, array, index register, scratch: the address of a FIXED DEC(15,2) element
   (1-based index) into the frame slot. */
.macro DEC_ELEMENT slot, array, index, scratch
    leal \array-8(,\index,8), \scratch
    movl \scratch, \slot(%ebp)
.endm

        .set BATCH_ON_MASK, PLI_BIT(C_CONVERSION)|PLI_BIT(C_KEY)|PLI_BIT(C_UNDEFINEDFILE)|PLI_BIT(C_ENDFILE)|PLI_BIT(C_ENDPAGE)
#ifdef BATCH_TEST
KIT_DEBUG_RIB BATCHRIB, symbols=BATCH_SYMBOLS, cui=BATCH_CUI, area=AREA, on_mask=BATCH_ON_MASK
#else
PLI_RIB BATCHRIB, AREA, BATCH_ON_MASK
#endif
KIT_PROC BATCH, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS|DEBUG_BITS, frame=FRAME, args=8, pli=1, pli_word=PLI_HAS_ON_AREA, rib=BATCHRIB
    PLI_ON_AREA AREA
    PLI_ON AREA, 0, C_CONVERSION, PLI_ON_ESTABLISHED, CVUNIT
    PLI_ON_QUALIFIED AREA, CHAIN, C_ENDFILE, PLI_ON_ESTABLISHED, EFUNIT, TRANS_FC
    PLI_ON_QUALIFIED AREA, CHAIN-20, C_KEY, PLI_ON_ESTABLISHED, KEYUNIT, ACCOUNTS_FC
    PLI_ON_QUALIFIED AREA, CHAIN-40, C_UNDEFINEDFILE, PLI_ON_ESTABLISHED, UFUNIT, ACCOUNTS_FC
    PLI_ON_QUALIFIED AREA, CHAIN-60, C_ENDPAGE, PLI_ON_ESTABLISHED, EPUNIT, SYSPRINT_FC
    ENTRY 1

    /* NOW = DATETIME(); STAMP = SUBSTR(NOW, 1, 4) || '-' || SUBSTR(NOW, 5, 2) || '-' ||
       SUBSTR(NOW, 7, 2) || ' ' || SUBSTR(NOW, 9, 2) || ':' || SUBSTR(NOW, 11, 2) || ':' ||
       SUBSTR(NOW, 13, 2); */
    STMT 7
    movl $NOW, (%esp)
    call _KVAPBDE0
    movl NOW, %eax
    movl %eax, STAMP
    movb $'-', STAMP+4
    movw NOW+4, %ax
    movw %ax, STAMP+5
    movb $'-', STAMP+7
    movw NOW+6, %ax
    movw %ax, STAMP+8
    movb $' ', STAMP+10
    movw NOW+8, %ax
    movw %ax, STAMP+11
    movb $':', STAMP+13
    movw NOW+10, %ax
    movw %ax, STAMP+14
    movb $':', STAMP+16
    movw NOW+12, %ax
    movw %ax, STAMP+17

    /* OPEN FILE(SYSPRINT) ...; CALL HEADING; OPEN FILE(ACCOUNTS) DIRECT UPDATE; */
    STMT 8
    KIT_OPEN OPEN_PRINT_RQ
    STMT 9
    call HEADING
    STMT 10
    KIT_OPEN OPEN_ACCOUNTS_RQ
    STMT 11
    cmpb $0, UNDEF
    je .Lread_first
    STMT 12
    PUT_START 1, UNDEF_FMT, KIT_OPT_SKIP, 2
    PUT_CHAR 1, T_UNDEF
    PUT_VALUE 1, FAILCODE, BIN_DESC
    PUT_CHAR 1, T_UNDEF_END
    PUT_END 1
    STMT 13
    movl $16, RC
    jmp .Lclose_print

    /* the transactions */
.Lread_first:
    STMT 14
.Lread:
    STMT 15
    movb $0, BADLINE
    STMT 16
    movl $GET_FMT, GET_SB+0x60
    KIT_STREAM_START GET_RQ
    cmpb $0, EOF
    jne .Lupdate
    GET_ITEM ACCTNO, BIN_DESC, 0, .Lupdate
    GET_ITEM KIND, CHARACTER_TYPE, KIND_SD, .Lcut_line
    GET_ITEM AMOUNT, DEC_DESC15, 0, .Lcut_line
    orb $KIT_CALL_END, GET_SB+0x2e
    KIT_STATEMENT_CALL GET_RQ, GET_SB, KIT_SLOT_GET_ITEM
    STMT 17
    incl LINES
    STMT 18
    cmpb $0, BADLINE
    jne .Lread
    STMT 19
    movl ACCTNO, %eax
    cmpl $1, %eax
    jl .Lbad_line
    cmpl $ACCOUNTS_MAX, %eax
    jg .Lbad_line
    movzbl KIND, %ecx
    cmpb $'D', %cl
    je 1f
    cmpb $'W', %cl
    jne .Lbad_line
1:  STMT 20
    RELOAD movl ACCTNO, %eax
    incl CNT-4(,%eax,4)
    STMT 21
    RELOAD movl ACCTNO, %eax
    RELOAD movzbl KIND, %ecx
    DEC_ELEMENT P1, NET, %eax, %edx
    cmpb $'D', %cl
    jne 2f
    DEC_ELEMENT P2, DEP, %eax, %edx
    /* NET(ACCTNO) = NET(ACCTNO) + AMOUNT; DEP(ACCTNO) = DEP(ACCTNO) + AMOUNT; */
    dec_call
    dec_2   DEC_ADD2, DEC_I1, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain P1
    dec_plain AMOUNT
    dec_2   DEC_ADD2, DEC_I1, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain P2
    dec_plain AMOUNT
    dec_end
    jmp .Lread
2:  STMT 22
    RELOAD movl ACCTNO, %eax
    DEC_ELEMENT P2, WDR, %eax, %edx
    /* NET(ACCTNO) = NET(ACCTNO) - AMOUNT; WDR(ACCTNO) = WDR(ACCTNO) + AMOUNT; (P1 is NET's
       element still) */
    dec_call
    dec_2   DEC_SUB2, DEC_I1, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain P1
    dec_plain AMOUNT
    dec_2   DEC_ADD2, DEC_I1, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain P2
    dec_plain AMOUNT
    dec_end
    jmp .Lread
    /* a line the input ends inside counts as a bad line */
.Lcut_line:
    incl LINES
.Lbad_line:
    cmpb $0, BADLINE
    jne .Lread
    incl BADS
    cmpb $0, EOF
    je .Lread

    /* the keyed file: every account the run touched */
.Lupdate:
    STMT 23
    movl $1, I
.Lupdate_next:
    STMT 24
    movl I, %eax
    cmpl $0, CNT-4(,%eax,4)
    je .Lupdate_step
    /* PUT STRING(KEYTEXT) EDIT(I) (P'999999'); */
    STMT 25
    movb $KIT_STMT_EDIT|KIT_STMT_STRING, KEY_SB+0x2c
    movl $KEY_FMT, KEY_SB+0x60
    KIT_STRING_START KEY_RQ
    KIT_PUT_ITEM KEY_RQ, KEY_SB, I, BIN_DESC
    KIT_STREAM_END KEY_RQ, KEY_SB
    /* READ FILE(ACCOUNTS) INTO(REC) KEY(KEYTEXT); */
    STMT 26
    movb $0, NOTFOUND
    STMT 27
    KIT_RECORD_CALL READ_RQ, KIT_SLOT_READ
    STMT 28
    cmpb $0, NOTFOUND
    je 1f
    /* REC.ID = KEYTEXT; REC.BALANCE = 0; REC.TRANSACTIONS = 0; */
    movl KEYTEXT, %eax
    movl %eax, REC
    movw KEYTEXT+4, %ax
    movw %ax, REC+4
    movw $0x2020, REC+6
    movl ZERO15, %eax
    movl %eax, REC+8
    movl ZERO15+4, %eax
    movl %eax, REC+12
    movl $0, REC+16
    /* REC.BALANCE = REC.BALANCE + NET(I); */
1:  STMT 29
    movl I, %eax
    DEC_ELEMENT P1, NET, %eax, %edx
    dec_call
    dec_2   DEC_ADD2, DEC_I2, DEC_DESC(DEC_PACKED, 15, 0, 0), DEC_DESC(DEC_PACKED, 15, 0, 1)
    dec_plain REC+8
    dec_plain P1
    dec_end
    /* REC.TRANSACTIONS = REC.TRANSACTIONS + CNT(I); */
    STMT 30
    movl I, %eax
    movl CNT-4(,%eax,4), %ecx
    addl %ecx, REC+16
    /* INT(I) = INTEREST(REC.BALANCE); */
    STMT 31
    movl I, %eax
    leal INT-8(,%eax,8), %eax
    movl %eax, 4(%esp)
    movl $REC+8, (%esp)
    call INTEREST
    /* REC.BALANCE = REC.BALANCE + INT(I); */
    STMT 32
    movl I, %eax
    DEC_ELEMENT P2, INT, %eax, %edx
    dec_call
    dec_2   DEC_ADD2, DEC_I2, DEC_DESC(DEC_PACKED, 15, 0, 0), DEC_DESC(DEC_PACKED, 15, 0, 1)
    dec_plain REC+8
    dec_plain P2
    dec_end
    /* NET(I) = REC.BALANCE; (P1 is NET's element still) IDS(I) = KEYTEXT; */
    STMT 33
    dec_call
    dec_2   DEC_MOVE, DEC_I1, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain P1
    dec_plain REC+8
    dec_end
    movl I, %eax
    leal (%eax,%eax,2), %eax
    leal IDS-6(,%eax,2), %eax
    movl KEYTEXT, %ecx
    movl %ecx, (%eax)
    movw KEYTEXT+4, %cx
    movw %cx, 4(%eax)
    /* WRITE ... KEYFROM(KEYTEXT) or REWRITE ... KEY(KEYTEXT) */
    STMT 34
    cmpb $0, NOTFOUND
    je 2f
    KIT_RECORD_CALL WRITE_RQ, KIT_SLOT_WRITE
    jmp 3f
2:  STMT 35
    KIT_RECORD_CALL REWRITE_RQ, KIT_SLOT_REWRITE
3:  STMT 36
    incl UPDATED
.Lupdate_step:
    incl I
    cmpl $ACCOUNTS_MAX, I
    jle .Lupdate_next
    STMT 37
    KIT_CLOSE CLOSE_ACCOUNTS_RQ

    /* CALL PLISRTD(...): the report lines by balance, largest first */
    STMT 38
    cmpl $0, UPDATED
    je .Ltotals
    movl $SORT_TEXT, (%esp)
    movl $RECORD_TEXT, 4(%esp)
    movl $0, 8(%esp)
    movl $SORTRC, 12(%esp)
    movl $SORTIN, 16(%esp)
    movl $0, 20(%esp)
    movl $SORT_RECORD_SD, 24(%esp)
    movl $SORTOUT, 28(%esp)
    movl $0, 32(%esp)
    movl $SORT_DESCRIPTORS, 36(%esp)
    KIT_CALL_MARKED _KVAPSRTD, 9

    /* the totals and the counts */
.Ltotals:
    STMT 39
    PUT_START 2, DETAIL_FMT, KIT_OPT_SKIP, 2
    PUT_CHAR 2, T_TOTAL
    PUT_VALUE 2, TCNT, BIN_DESC
    PUT_VALUE 2, TDEP, DEC_DESC15
    PUT_VALUE 2, TWDR, DEC_DESC15
    PUT_VALUE 2, TINT, DEC_DESC15
    PUT_VALUE 2, TBAL, DEC_DESC15
    PUT_END 2
    STMT 40
    PUT_START 3, COUNTS_FMT, KIT_OPT_SKIP, 2
    PUT_VALUE 3, LINES, BIN_DESC
    PUT_CHAR 3, T_LINES
    PUT_VALUE 3, BADS, BIN_DESC
    PUT_CHAR 3, T_BAD
    PUT_VALUE 3, UPDATED, BIN_DESC
    PUT_CHAR 3, T_UPDATED
    PUT_END 3

    /* the closing message and the return code */
    STMT 41
    cmpl $0, SORTRC
    je 1f
    PUT_MESSAGE 4, T_RC16
    movl $16, RC
    jmp .Lclose_print
1:  STMT 42
    cmpl $0, BADS
    je 2f
    PUT_MESSAGE 5, T_RC4
    movl $4, RC
    jmp .Lclose_print
2:  STMT 43
    cmpl $0, LINES
    jne 3f
    PUT_MESSAGE 6, T_RC8
    movl $8, RC
    jmp .Lclose_print
3:  STMT 44
    PUT_MESSAGE 7, T_RC0
.Lclose_print:
    STMT 45
    KIT_CLOSE CLOSE_PRINT_RQ
    /* CALL PLIRETC(RC); */
    STMT 46
    movl RC, %eax
    movl %eax, (%esp)
    call _KVAPBRCS
    STMT 47
    xorl %eax, %eax
KIT_PROC_END

/* HEADING: PAGENO = PAGENO + 1;
 *   PUT EDIT('ACCOUNT BALANCES', STAMP, 'PAGE', PAGENO) (A, COLUMN(40), A, COLUMN(86), A, F(4));
 *   PUT SKIP(2) EDIT('ACCOUNT', 'TRANS', 'DEPOSITS', 'WITHDRAWALS', 'INTEREST', 'BALANCE') (...); */
KIT_PROC HEADING, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, pli=1
    incl PAGENO
    PUT_START 10, TITLE_FMT
    PUT_CHAR 10, T_TITLE
    KIT_PUT_ITEM PUT10_RQ, PUT10_SB, STAMP, CHARACTER_TYPE, STAMP_SD
    PUT_CHAR 10, T_PAGE
    PUT_VALUE 10, PAGENO, BIN_DESC
    PUT_END 10
    PUT_START 11, COLUMNS_FMT, KIT_OPT_SKIP, 2
    PUT_CHAR 11, T_ACCOUNT
    PUT_CHAR 11, T_TRANS
    PUT_CHAR 11, T_DEPOSITS
    PUT_CHAR 11, T_WITHDRAWALS
    PUT_CHAR 11, T_INTEREST
    PUT_CHAR 11, T_BALANCE
    PUT_END 11
KIT_PROC_END

/*
 * INTEREST (statements 48-52): the balance by reference at 8(%ebp), the result's address at
 * 12(%ebp). The product is a FLOAT BINARY(53) value, truncated to the result as the assignment
 * converts it. Frame: the balance as a float at -8, the exponential at -16, the product at -24,
 * whether the balance reaches the tier at -28, the work value at -40.
 */
KIT_PROC INTEREST, KIT_STANDARD_FRAME|KIT_FINAL_PASS|DEBUG_BITS, frame=64, args=8, pli=1, rib=INTEREST_RIB
    ENTRY 48
    /* WORK = BALANCE; (its sign decides) WORK = WORK - 10000; (its sign picks the rate) */
    STMT 49
    movl $0, -28(%ebp)
    dec_call
    dec_2   DEC_MOVE, DEC_I2, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 1)
    dec_plain -40
    dec_plain 8
    dec_end
    js .Lno_interest
    jz .Lno_interest
    STMT 50
    dec_call
    dec_2   DEC_SUB2, 0, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain -40
    dec_plain TIER15
    dec_end
    js 1f
    STMT 51
    movl $1, -28(%ebp)
1:
    /* the balance as FLOAT BINARY(53) */
    movl 8(%ebp), %eax
    movl %eax, (%esp)
    movl $DEC_DESC15, 4(%esp)
    leal -8(%ebp), %eax
    movl %eax, 8(%esp)
    movl $FLOAT_DESC, 12(%esp)
    call _KVAPCEDF
    /* EXP(X_LOW) below the tier, EXP(X_HIGH) from it on */
    fldl X_HIGH
    cmpl $0, -28(%ebp)
    jne 2f
    fstp %st(0)
    fldl X_LOW
2:  subl $8, %esp
    call _ZARTDEXP
    addl $8, %esp
    fstpl -16(%ebp)
    fldl -16(%ebp)
    fsubl ONE
    fmull -8(%ebp)
    fstpl -24(%ebp)
    /* the product to the result */
    leal -24(%ebp), %eax
    movl %eax, (%esp)
    movl $FLOAT_DESC, 4(%esp)
    movl 12(%ebp), %eax
    movl %eax, 8(%esp)
    movl $DEC_DESC15, 12(%esp)
    call _KVAPCHFD
    jmp 3f
.Lno_interest:
    dec_call
    dec_2   DEC_MOVE, DEC_I1, DEC_DESC(DEC_PACKED, 15, 0, 1), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain 12
    dec_plain ZERO15
    dec_end
3:  STMT 52
KIT_PROC_END

/*
 * SORTIN: PROC RETURNS(CHAR(48)): the sort's input procedure. The next account the run updated
 * (from SORTI + 1 on) as a sort record, with PLIRETC(12); PLIRETC(8) when none is left. The
 * result area's address at 8(%ebp).
 */
/* SORTIN_FIELD array, offset: the account's element of a FIXED DEC(15,2) array (index in EAX)
   into the record at EDI + offset. */
.macro SORTIN_FIELD array, offset
    movl \array-8(,%eax,8), %ecx
    movl %ecx, \offset(%edi)
    movl \array-4(,%eax,8), %ecx
    movl %ecx, \offset+4(%edi)
.endm
KIT_PROC SORTIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EDI|KIT_SAVES_ESI|KIT_SAVES_BELOW_EBP, frame=16, args=8, pli=1
1:  incl SORTI
    movl SORTI, %eax
    cmpl $ACCOUNTS_MAX, %eax
    jg 8f
    cmpl $0, CNT-4(,%eax,4)
    je 1b
    movl 8(%ebp), %edi
    /* the key: the balance in cents */
    leal NET-8(,%eax,8), %eax
    movl %eax, (%esp)
    movl $15, 4(%esp)
    call _KVAPCDNQ
    movl %eax, (%edi)
    movl SORTI, %eax
    /* ID */
    leal (%eax,%eax,2), %ecx
    leal IDS-6(,%ecx,2), %esi
    movl (%esi), %ecx
    movl %ecx, 4(%edi)
    movw 4(%esi), %cx
    movw %cx, 8(%edi)
    movw $0x2020, 10(%edi)
    /* balance, deposits, withdrawals, interest, transactions */
    SORTIN_FIELD NET, 12
    SORTIN_FIELD DEP, 20
    SORTIN_FIELD WDR, 28
    SORTIN_FIELD INT, 36
    movl CNT-4(,%eax,4), %ecx
    movl %ecx, 44(%edi)
    movl $12, (%esp)
    call _KVAPBRCS
    KIT_RETURN
8:  movl $8, (%esp)
    call _KVAPBRCS
KIT_PROC_END

/*
 * SORTOUT: PROC(R): the sort's output procedure. R (48 bytes, at 8(%ebp)) is taken into SREC;
 *   PUT SKIP EDIT(ID, TRANSACTIONS, DEPOSITS, WITHDRAWALS, INTEREST, BALANCE) (DETAIL format);
 *   TCNT = TCNT + ...; TDEP = TDEP + ...; TWDR = ...; TINT = ...; TBAL = ...;
 *   CALL PLIRETC(4);
 */
KIT_PROC SORTOUT, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EDI|KIT_SAVES_ESI|KIT_SAVES_BELOW_EBP, frame=16, args=12, pli=1
    movl 8(%ebp), %esi
    movl $SREC, %edi
    movl $SORT_LENGTH / 4, %ecx
    cld
    rep movsl
    PUT_START 20, DETAIL_FMT, KIT_OPT_SKIP, 1
    KIT_PUT_ITEM PUT20_RQ, PUT20_SB, SREC+4, CHARACTER_TYPE, ID_SD
    PUT_VALUE 20, SREC+44, BIN_DESC
    PUT_VALUE 20, SREC+20, DEC_DESC15
    PUT_VALUE 20, SREC+28, DEC_DESC15
    PUT_VALUE 20, SREC+36, DEC_DESC15
    PUT_VALUE 20, SREC+12, DEC_DESC15
    PUT_END 20
    movl SREC+44, %eax
    addl %eax, TCNT
    dec_call
    dec_2   DEC_ADD2, 0, DEC_DESC(DEC_PACKED, 15, 0, 0), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain TDEP
    dec_plain SREC+20
    dec_2   DEC_ADD2, 0, DEC_DESC(DEC_PACKED, 15, 0, 0), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain TWDR
    dec_plain SREC+28
    dec_2   DEC_ADD2, 0, DEC_DESC(DEC_PACKED, 15, 0, 0), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain TINT
    dec_plain SREC+36
    dec_2   DEC_ADD2, 0, DEC_DESC(DEC_PACKED, 15, 0, 0), DEC_DESC(DEC_PACKED, 15, 0, 0)
    dec_plain TBAL
    dec_plain SREC+12
    dec_end
    movl $4, (%esp)
    call _KVAPBRCS
KIT_PROC_END

/* ON ENDFILE(TRANS) EOF = '1'B; */
KIT_PROC EFUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_ON_UNIT
    movb $0x80, EOF
KIT_PROC_END

/* ON KEY(ACCOUNTS) NOTFOUND = '1'B; */
KIT_PROC KEYUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_ON_UNIT
    movb $0x80, NOTFOUND
KIT_PROC_END

/* ON UNDEFINEDFILE(ACCOUNTS) BEGIN; UNDEF = '1'B; FAILCODE = ONCODE; END; */
KIT_PROC UFUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_ON_UNIT
    movb $0x80, UNDEF
    call _KVAPEOCD
    movzwl %ax, %eax
    movl %eax, FAILCODE
KIT_PROC_END

/* ON CONVERSION BEGIN; IF ^BADLINE THEN BADS = BADS + 1; BADLINE = '1'B; ONSOURCE = '0'; END;
   (the assignment pads ONSOURCE with blanks to its length) */
KIT_PROC CVUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=32, args=4, pli=1, pli_word=PLI_ON_UNIT
    cmpb $0, BADLINE
    jne 1f
    incl BADS
    movb $0x80, BADLINE
1:  PLI_ONSOURCE_ASSIGN '0', -8
KIT_PROC_END

/* ON ENDPAGE(SYSPRINT) BEGIN; PUT PAGE; CALL HEADING; PUT SKIP; END; */
KIT_PROC EPUNIT, KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1, pli_word=PLI_ON_UNIT
    PUT_START 30, MESSAGE_FMT, KIT_OPT_PAGE
    PUT_END 30
    call HEADING
    PUT_START 31, MESSAGE_FMT, KIT_OPT_SKIP, 1
    PUT_END 31
KIT_PROC_END

#ifdef BATCH_TEST
/* ---- Debug tables ---- */

KIT_SOURCE_NAMES BATCH_SOURCES, "batch.pli"
KIT_CUI BATCH_CUI, BATCH_SOURCES
KIT_DEBUG_RIB INTEREST_RIB, symbols=INTEREST_SYMBOLS, cui=BATCH_CUI

KIT_SYMBOL_TABLE BATCH_SYMBOLS, 0, STE_TRANS, STE_SYSPRINT, STE_ACCOUNTS, STE_REC, STE_REC_ID, STE_REC_BALANCE, STE_REC_TRANSACTIONS, STE_NET, STE_DEP, STE_WDR, STE_INT, STE_CNT, STE_IDS, STE_ACCTNO, STE_LINES, STE_BADS, STE_UPDATED, STE_I, STE_SORTI, STE_SORTRC, STE_PAGENO, STE_FAILCODE, STE_RC, STE_TCNT, STE_TDEP, STE_TWDR, STE_TINT, STE_TBAL, STE_EOF, STE_BADLINE, STE_NOTFOUND, STE_UNDEF, STE_KIND, STE_AMOUNT, STE_KEYTEXT, STE_NOW, STE_STAMP
KIT_SYMBOL_TABLE INTEREST_SYMBOLS, BATCH_SYMBOLS, STE_BALANCE

/* BATCH: static storage (block level 0) */
KIT_STE STE_TRANS, TRANS, data=KIT_DATA_W, word=TRANS_FC, tinline="KIT_TYPE_FILE_CONSTANT,0,0,0", flags=KIT_STE_READ_ONLY
KIT_STE STE_SYSPRINT, SYSPRINT, data=KIT_DATA_W, word=SYSPRINT_FC, tinline="KIT_TYPE_FILE_CONSTANT,0,0,0", flags=KIT_STE_READ_ONLY
KIT_STE STE_ACCOUNTS, ACCOUNTS, data=KIT_DATA_W, word=ACCOUNTS_FC, tinline="KIT_TYPE_FILE_CONSTANT,0,0,0", flags=KIT_STE_READ_ONLY
/* REC: its members' offsets and descriptors in its descriptor area */
KIT_STE STE_REC, REC, flags=KIT_STE_STRUCTURE, data=KIT_DATA_W, desc=KIT_DESC_V, word=REC, second=REC_AREA, tinline="0,0,0,0"
KIT_STE STE_REC_ID, ID, qualifier="REC.", flags=KIT_STE_ADJUSTABLE|KIT_STE_AREA_BY_PARENT, data=KIT_DATA_W, word=REC, second=STE_REC, offset=8, tinline="8,0,0,0", slevel=2
KIT_STE STE_REC_BALANCE, BALANCE, qualifier="REC.", flags=KIT_STE_ADJUSTABLE|KIT_STE_AREA_BY_PARENT, data=KIT_DATA_W, word=REC, second=STE_REC, offset=20, tinline="1,4,15,130", slevel=2
KIT_STE STE_REC_TRANSACTIONS, TRANSACTIONS, qualifier="REC.", flags=KIT_STE_ADJUSTABLE|KIT_STE_AREA_BY_PARENT, data=KIT_DATA_W, word=REC, second=STE_REC, offset=28, tinline="0,2,31,128", slevel=2
KIT_STE STE_NET, NET, dims=1, data=KIT_DATA_W, desc=KIT_DESC_V, word=NET, second=DEC_ARRAY_AD, tinline="1,4,15,130"
KIT_STE STE_DEP, DEP, dims=1, data=KIT_DATA_W, desc=KIT_DESC_V, word=DEP, second=DEC_ARRAY_AD, tinline="1,4,15,130"
KIT_STE STE_WDR, WDR, dims=1, data=KIT_DATA_W, desc=KIT_DESC_V, word=WDR, second=DEC_ARRAY_AD, tinline="1,4,15,130"
KIT_STE STE_INT, INT, dims=1, data=KIT_DATA_W, desc=KIT_DESC_V, word=INT, second=DEC_ARRAY_AD, tinline="1,4,15,130"
KIT_STE STE_CNT, CNT, dims=1, data=KIT_DATA_W, desc=KIT_DESC_V, word=CNT, second=CNT_AD, tinline="0,2,31,128"
KIT_STE STE_IDS, IDS, dims=1, data=KIT_DATA_W, desc=KIT_DESC_V, word=IDS, second=IDS_AD, tinline="8,0,0,0"
.irp name, ACCTNO, LINES, BADS, UPDATED, I, SORTI, SORTRC, PAGENO, FAILCODE, RC, TCNT
KIT_STE STE_\name, \name, data=KIT_DATA_W, word=\name, tinline="0,2,31,128"
.endr
.irp name, TDEP, TWDR, TINT, TBAL, AMOUNT
KIT_STE STE_\name, \name, data=KIT_DATA_W, word=\name, tinline="1,4,15,130"
.endr
.irp name, EOF, BADLINE, NOTFOUND, UNDEF
KIT_STE STE_\name, \name, data=KIT_DATA_W, desc=KIT_DESC_V, word=\name, second=BIT1_SD, tinline="9,0,0,0"
.endr
KIT_STE STE_KIND, KIND, data=KIT_DATA_W, desc=KIT_DESC_V, word=KIND, second=KIND_SD, tinline="8,0,0,0"
KIT_STE STE_KEYTEXT, KEYTEXT, data=KIT_DATA_W, desc=KIT_DESC_V, word=KEYTEXT, second=KEYTEXT_SD, tinline="8,0,0,0"
KIT_STE STE_NOW, NOW, data=KIT_DATA_W, desc=KIT_DESC_V, word=NOW, second=NOW_SD, tinline="8,0,0,0"
KIT_STE STE_STAMP, STAMP, data=KIT_DATA_W, desc=KIT_DESC_V, word=STAMP, second=STAMP_SD, tinline="8,0,0,0"

/* INTEREST: block level 2 */
KIT_STE STE_BALANCE, BALANCE, data=KIT_DATA_WORD_AT_FRAME, level=2, word=8, tinline="1,4,15,130"

        .section .rodata
        .balign 4
/* (999) FIXED DEC(15,2): element length 8, one dimension (1, 999, 8), virtual origin 8 */
DEC_ARRAY_AD:   .long 0, 8, 1, 8, 1, ACCOUNTS_MAX, 8
                KIT_ARITH_DESCRIPTOR 1, 0x04, 15, 2
/* CNT(999) FIXED BIN(31): element length 4, (1, 999, 4), virtual origin 4 */
CNT_AD:         .long 0, 4, 1, 4, 1, ACCOUNTS_MAX, 4
                KIT_ARITH_DESCRIPTOR 0, 0x02, 31
/* IDS(999) CHAR(6): element length 6, (1, 999, 6), virtual origin 6 */
IDS_AD:         .long 0, 6, 1, 6, 1, ACCOUNTS_MAX, 6
                KIT_STRING_DESCRIPTOR 2, 6
BIT1_SD:        KIT_STRING_DESCRIPTOR 6, 1
NOW_SD:         KIT_STRING_DESCRIPTOR 2, 17
/* The descriptor area of REC: its own part (length 20), then each member's offset word and
   descriptor. */
REC_AREA:       .long 0, RECORD_LENGTH
                .long 0
                KIT_STRING_DESCRIPTOR 2, 6
                .long 8
                KIT_ARITH_DESCRIPTOR 1, 0x04, 15, 2
                .long 16
                KIT_ARITH_DESCRIPTOR 0, 0x02, 31
#endif

KIT_LCB_BEGIN BATCH_LCB
KIT_MAIN_ROUTINE BATCH
KIT_LCB_END BATCH_MIB

    .section .note.GNU-stack, "", @progbits
