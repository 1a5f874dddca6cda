/*
 * A PL/I program laid by the kit that sorts: the main procedure hands its argument to the
 * driver (sort_driver.cpp), which calls the sort entries.
 *
 *   INPROC(result, word)     the input procedure: sort_input fills the result area and sets
 *                            PLIRETC
 *   OUTPROC(record, descriptors, word)
 *                            the output procedure: sort_output takes the record and sets PLIRETC
 *   SORTTASK(k)              a task that sorts file k to file (sort_task)
 *   SORTGOTO                 ON ERROR GOTO out, around a sort (sort_goto_body)
 *   SORT_MARKED(entry, words, descriptors)
 *                            calls a sort entry with its nine argument words and the descriptor
 *                            marker (F7 C1 and the offset 44 of the hidden argument that holds
 *                            the descriptor list), as compiled code calls with descriptors
 */
#include "kit/kit.inc"
#include "kit/pli.inc"

KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1
    KIT_FORWARD_CALL sort_driver, 1
KIT_PROC_END

KIT_PROC INPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1
    KIT_FORWARD_CALL sort_input, 2
KIT_PROC_END

KIT_PROC OUTPROC, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=12, pli=1
    KIT_FORWARD_CALL sort_output, 3
KIT_PROC_END

/* SORTTASK(k): a task that runs sort_task(k). */
KIT_PROC SORTTASK, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=4, pli=1
    KIT_FORWARD_CALL sort_task, 1
KIT_PROC_END

/* SORTGOTO: ON ERROR GOTO .Lsortgoto_landing, then sort_goto_body; the landing calls
   after_sort_goto. The ON-unit's body (sort_goto_unit) does the GOTO to sortgoto_label. */
        .data
        .balign 4
        .globl sortgoto_label
        .hidden sortgoto_label
sortgoto_label:
        .long 0, .Lsortgoto_landing
        .fill 48, 1, 0
        .text
        .set SGAREA, -100
PLI_RIB SORTGOTORIB, SGAREA, PLI_BIT(11)
KIT_PROC SORTGOTO, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_EBX|KIT_SAVES_ESI|KIT_SAVES_EDI|KIT_SAVES_BELOW_EBP, frame=128, pli=1, pli_word=PLI_HAS_ON_AREA, rib=SORTGOTORIB
    PLI_ON_AREA SGAREA
    PLI_ON SGAREA, 0, 11, PLI_ON_ESTABLISHED, SORTGOTOUNIT
    movl %ebp, sortgoto_label
    call sort_goto_body
    KIT_RETURN
.Lsortgoto_landing:
    leal -140(%ebp), %esp
    call after_sort_goto
KIT_PROC_END
PLI_ON_UNIT SORTGOTOUNIT, sort_goto_unit

KIT_PROC SORT_MARKED, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_SAVES_ESI|KIT_SAVES_BELOW_EBP, args=12
    movl 12(%ebp), %esi
    pushl 16(%ebp)
    .irp n, 8, 7, 6, 5, 4, 3, 2, 1, 0
    pushl 4*\n(%esi)
    .endr
    movl 8(%ebp), %eax
    call *%eax
    .byte 0xF7, 0xC1
    .long 44
    addl $40, %esp
KIT_PROC_END

/* The program's C++ frames are walked through, as the library's are. */
KIT_CATCHALL SORTPROG

KIT_LCB_BEGIN SORT_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END SORT_MIB, extra=1

        .section .note.GNU-stack, "", @progbits
