/* The PL/I side of bench_debug_hooks, laid by the kit as a compiler lays a program compiled for
   debugging: the main procedure (its entry hook is where a session starts under TEST with
   PROMPT) hands its argument to the driver (debug_hooks.cpp), and two loops run the same
   statement `count` times, one without statement hooks and one with the hook before it:

     1 HOOKMAIN: PROC OPTIONS(MAIN);  CALL bench_debug_hooks;
     2 PLAIN: PROC(COUNT);             DO I = 1 TO COUNT; (statement 3, without a hook) END;
     4 HOOKED: PROC(COUNT);            DO I = 1 TO COUNT; 5: (statement) END;
   The statement is the driver's bench_statement(I). */
#include "kit/kit.inc"
#include "kit/debug.inc"

KIT_PROC HOOKMAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_DEBUG_FLAGS, frame=16, args=8, pli=1, rib=HOOK_RIB
    KIT_HOOK_ENTRY 1
    KIT_FORWARD_CALL bench_debug_hooks, 1
KIT_PROC_END

/* PLAIN(count): the loop without hooks, as compiled without debugging. */
KIT_PROC PLAIN, KIT_OUTERMOST|KIT_STANDARD_FRAME, frame=16, args=4, pli=1
    movl $0, -4(%ebp)
1:  movl -4(%ebp), %eax
    cmpl 8(%ebp), %eax
    jae 2f
    movl %eax, (%esp)
    call bench_statement
    incl -4(%ebp)
    jmp 1b
2:
KIT_PROC_END

/* HOOKED(count): the same loop with the statement hook before the statement. */
KIT_PROC HOOKED, KIT_OUTERMOST|KIT_STANDARD_FRAME|KIT_DEBUG_FLAGS, frame=16, args=4, pli=1, rib=HOOK_RIB
    KIT_HOOK_ENTRY 4
    movl $0, -4(%ebp)
1:  movl -4(%ebp), %eax
    cmpl 8(%ebp), %eax
    jae 2f
    KIT_HOOK_STMT 5
    movl -4(%ebp), %eax
    movl %eax, (%esp)
    call bench_statement
    incl -4(%ebp)
    jmp 1b
2:
KIT_PROC_END

KIT_CATCHALL HOOKBENCH

KIT_SOURCE_NAMES HOOK_SOURCES, "hookbench.pli"
KIT_CUI HOOK_CUI, HOOK_SOURCES
KIT_DEBUG_RIB HOOK_RIB, symbols=HOOK_SYMBOLS, cui=HOOK_CUI
KIT_SYMBOL_TABLE HOOK_SYMBOLS, 0

KIT_LCB_BEGIN HOOK_BENCH_LCB
KIT_MAIN_ROUTINE HOOKMAIN
KIT_LCB_END HOOK_BENCH_MIB, extra=1

        .section .note.GNU-stack, "", @progbits
