/* The PL/I main procedure of bench_sort, laid by the kit: the sort runs inside a PL/I program,
   as a program's CALL PLISRTA would. It hands its argument to bench_sort (sort.cpp). */
#include "kit/kit.inc"
#include "kit/pli.inc"

KIT_PROC PLMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_FINAL_PASS, frame=16, args=8, pli=1
    KIT_FORWARD_CALL bench_sort, 1
KIT_PROC_END

KIT_CATCHALL SORTBENCH

KIT_LCB_BEGIN SORT_BENCH_LCB
KIT_MAIN_ROUTINE PLMAIN
KIT_LCB_END SORT_BENCH_MIB, extra=1

        .section .note.GNU-stack, "", @progbits
