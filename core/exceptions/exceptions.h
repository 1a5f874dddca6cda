// Processor exceptions, attention and resumption: what the rest of the core (the dispatch,
// termination, thread set-up) and the tests use of them.
#pragma once

#include "internal.h"
#include "rbcore/services.h"
#include "rt/condition.h"
#include "velmar/exception.h"

// What the exception handler lays on the faulting thread's own stack, below the stack pointer
// of the fault, before it redirects the thread to the dispatch trampoline. The top two words
// are a standard frame (saved EBP, return address = the fault's), so the trampoline's frame
// chains to the faulting routine's.
struct ExceptionFrame {
    ConditionInfoBlock block;
    MachineState condition_state;
    MachineState resume_state;
    velmar::ExceptionReport report;
    velmar::ContextRecord context;         // as the fault left it (x87 exception bits included)
    MachineState image;                    // the registers loaded when the condition resumes
    uint32_t token_index;
    uint32_t signal_number;
    X87SaveArea unit;                      // the interrupted computation's x87 state, saved by
                                           // the trampoline and loaded when the condition resumes
    uint32_t frame_link[2];                // saved EBP, return address
};
// registers.S builds the trampoline's frame pointer and finds the x87 area by these offsets.
static_assert(offsetof(ExceptionFrame, unit) == 504);
static_assert(offsetof(ExceptionFrame, frame_link) == 612);

// The thread's exception handler, as the platform calls it.
uint32_t zar2_exception_handler(velmar::ExceptionReport* report, velmar::ExceptionRegistration* registration,
                                velmar::ContextRecord* context, void* dispatcher_context);

// The _ZARCTVAL entry of a processor exception; cw and sw are the x87 control and status words
// at the fault (only the low 16 bits count).
int zar2_exception_token_index(const velmar::ExceptionReport& report, uint32_t cw, uint32_t sw);

// Registers the calling thread's exception handler (the record at tcb->registration_record).
// False when the platform refuses (the caller writes ZAR3395 and ends the thread).
bool zar2_exception_register_thread(ThreadControlBlock* tcb, bool main_thread);
void zar2_exception_unregister_thread(ThreadControlBlock* tcb);
// The main thread's registration at start-up: the handler, the signal focus, the attention list.
void zar2_exception_register_main();

// The dispatch of a condition raised from an exception, the condition manager's (it chains the
// block itself): answers true when the condition resumes (the block's resume point and resume
// state then say where). One of the library's service objects
// (core/exceptions/exception_dispatch.cpp), so that a unit test may link a scripted one.
bool zar2_exception_dispatch(ConditionInfoBlock* block);

// The platform's default action for an exception that no handler resumed: the process ends.
[[noreturn]] inline void zar2_exception_default_action(const velmar::ExceptionReport& report) {
    velmar::end_by_exception(report);
}

// Moving the resume point, the dispatch's step after a handler that moved the resume cursor
// (resume-cursor flags of the copy): unwinds the frames between the block's resume point and
// the copy's target, runs their exits, reloads their saved registers into the block's resume
// state and sets the block's resume point. Clears the flags in both.
void zar2_apply_resume_move(ConditionInfoBlock* block, ConditionInfoBlock* copy);

// The length of the instruction at code that _ZAR2MOVEEIP steps over (an F6/F7 group 3
// instruction with up to four prefixes), or 0 when it is not one.
int zar2_divide_instruction_length(const uint8_t* code);

// Loads every register of the state (EIP, EFLAGS, EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI; the
// mask is not read) and continues there; the x87 state from the state's save area when it names
// one, else the unit is left as it is.
extern "C" [[noreturn]] void zar2_load_registers(const MachineState* state);

// Attention processing of a signal: kind 1 Ctrl+C, 2 Ctrl+Break, 3 other.
enum class AttentionAnswer { kGoOn, kEnd, kToken };
AttentionAnswer zar2_attention_process(int kind, ConditionToken* token);
// The attention pop-up: 0 for the first choice (go on), 1 for the second (end).
int zar2_attention_popup();

// Ends the run after an attention that the user chose to end (the termination exit, the thread
// flags and the end of the process). Does not return.
[[noreturn]] void zar2_attention_end();

// The goto itself, from a caller whose registers are given; returns only when it is refused.
extern "C" void zar2_goto(const MachineState* caller, const Label* label, ConditionToken* feedback);
