/*
 * A PL/I DLL for a foreign program: its exported routines start a pre-initialised enclave or
 * activate the calling thread, as the routines that a compiler marks for it do (trailer flags
 * 0x00400000 and 0x00200000). ATTNSTART and ATTNACTV ask for attention handling (PL/I flag
 * 0x08), PLAINSTART does not.
 */
#include "kit/kit.inc"

        .equ STARTS_ENCLAVE, 0x00400000
        .equ ACTIVATES_THREAD, 0x00200000
        .equ ASKS_ATTENTION, 0x08

/* ATTNSTART(area), PLAINSTART(area): _ZAR2STRT(area). */
KIT_PROC ATTNSTART, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS|STARTS_ENCLAVE, frame=16, args=4, export=1, pli=1, pli_word=ASKS_ATTENTION
    KIT_COPY_ARGS 1
    KIT_CALL _ZAR2STRT
KIT_PROC_END
KIT_PROC PLAINSTART, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS|STARTS_ENCLAVE, frame=16, args=4, export=1, pli=1, pli_word=0
    KIT_COPY_ARGS 1
    KIT_CALL _ZAR2STRT
KIT_PROC_END

/* ATTNACTV(area, report): _ZAR2ACTV(area), then report() while the thread is active; the
   thread is deactivated when ATTNACTV returns. */
KIT_PROC ATTNACTV, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS|ACTIVATES_THREAD, frame=16, args=8, export=1, pli=1, pli_word=ASKS_ATTENTION
    KIT_COPY_ARGS 1
    KIT_CALL _ZAR2ACTV
    call *12(%ebp)
KIT_PROC_END

KIT_LCB_BEGIN ATTN_LCB
KIT_LCB_END ATTN_MIB

    .section .note.GNU-stack, "", @progbits
