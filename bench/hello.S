/*
 * The PL/I side of the start-up benchmark, laid with the compiled-code kit as the compiler lays
 * the smallest program that writes: a main procedure that does PUT LIST('Hello, world') to
 * SYSPRINT (opened implicitly from the closed-file template, closed at the end of the run) and
 * returns.
 */
#include "kit/kit.inc"
#include "kit/io.inc"

KIT_FILE HELLO_SYSPRINT, "SYSPRINT", declared="0x40,0x00,0x04,0x00"
KIT_STREAM_BLOCK HELLO_PUT_SB, flags=KIT_STMT_LIST
KIT_FILE_REQUEST HELLO_PUT_RQ, HELLO_SYSPRINT, HELLO_PUT_SB
KIT_CHARACTER HELLO_TEXT, "Hello, world"
KIT_TYPE_RECORD HELLO_CHARACTER_TYPE, 8

KIT_PROC HELLOMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=20, args=8
    KIT_STREAM_START HELLO_PUT_RQ
    KIT_PUT_ITEM HELLO_PUT_RQ, HELLO_PUT_SB, HELLO_TEXT, HELLO_CHARACTER_TYPE, HELLO_TEXT_sd
    KIT_STREAM_END HELLO_PUT_RQ, HELLO_PUT_SB
    KIT_RETURN
KIT_PROC_END

KIT_LCB_BEGIN HELLO_LCB
KIT_MAIN_ROUTINE HELLOMAIN
KIT_LCB_END HELLO_MIB

    .section .note.GNU-stack, "", @progbits
