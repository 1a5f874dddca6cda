// The condition dispatch: what ZARSGL and the exception handler hand over, and the pieces of the
// resumption that the dispatch leaves to the exception and resume-cursor code.
//
// A signaller lays a ConditionInfoBlock and its two machine states in its own frame, fills them
// (zar2_condition_init), chains the block to its thread (zar2_condition_chain) and runs
// zar2_dispatch. The dispatch answers whether the condition was resumed; the block is then no
// longer chained. A condition that ends the thread does not come back (unless the thread is
// already terminating: then the dispatch unchains the block and answers "not resumed").
#pragma once

#include "internal.h"
#include "rbcore/services.h"
#include "rt/condition.h"
#include "rt/frame_exit.h"

// The registers that ZARSGL (and ZARTREN, _ZAREXTD, ZARGOTO) save on entry: the caller's frame
// pointer, its stack pointer after the return, the return address, the flags and the eight
// general registers as they were at the call.
struct Zar2RegisterBlock {
    uint32_t frame;
    uint32_t stack;
    uint32_t return_address;
    uint32_t eflags;
    uint32_t eax, ecx, edx, ebx, esp, ebp, esi, edi;
};
RT_LAYOUT_SIZE(Zar2RegisterBlock, 48);

enum Zar2DispatchOutcome : int {
    kDispatchNotResumed = 0,   // returns to the signaller (severity low enough, or terminating)
    kDispatchResumed = 1,      // continue at the block's resume point with its resume state
};

// Fills a fresh block: level word, the value 2, both tokens, the machine states (both copied
// from `registers`; the resume state's change mask cleared), resume frame and address from the
// state's EBP and EIP. Every other field is 0.
void zar2_condition_init(ConditionInfoBlock* block, const ConditionToken& token, MachineState* condition_state,
                         MachineState* resume_state, const MachineState& registers);
void zar2_condition_chain(ConditionInfoBlock* block);    // as the thread's newest
void zar2_condition_unchain(ConditionInfoBlock* block);  // wherever it stands in the chain

// Runs the three phases over the stack for a chained block, the end of the condition included.
int zar2_dispatch(ConditionInfoBlock* block);

// The entry of the exception handler: the block is filled as ZARSGL fills it (no feedback code,
// no flag 0x80, the four platform records, an x87 save area with flag 0x40 if any); chains it
// and runs the dispatch. On kDispatchResumed the handler writes the block's resume point and the
// masked registers of its resume state into the platform context; the block is unchained.
int zar2_dispatch_exception(ConditionInfoBlock* block);

// Ends a condition whose frames are left without its dispatch coming back (a goto or a resume
// move passes its dispatcher frame): the end notice to every member, its x87 save area and
// resume-cursor storage freed, the in-use marks cleared, the block unchained.
void zar2_condition_left(ConditionInfoBlock* block);

// The report of the thread's active conditions, newest first, as TERMTHDACT asks (MSG: the
// conditions of severity 2 or more whose message was not yet written; TRACE and DUMP: every
// one, with the registers where it arose). Written once per thread (thread flag 0x80).
void zar2_report_active_conditions(ThreadControlBlock* tcb);

// ---- Internal to the dispatch (assembly) ----
extern "C" {
// Calls handler(a, b, c, d) from a standard frame of its own, whose frame pointer it stores in
// block->dispatcher_frame first: the frame that walks from inside the handler recognise as
// this condition's dispatcher.
void zar2_call_handler(void* handler, void* a, void* b, void* c, void* d, ConditionInfoBlock* block);
// The entry of ZARSGL (rbcore/services.h) saves the registers and calls zar2_signal_body.
void zar2_signal_body(const Zar2RegisterBlock* registers, const ConditionToken* token, void* qualifying_data,
                      ConditionToken* feedback);
}
