// The end of the run. The process's end is delivered to every thread the run time knows, and
// each handles it on its own stack: it releases the run-time mutexes it holds, runs the exits
// registered on its frames and calls the members' termination routines for the enclave end.
// The main thread first waits for the others to end, then writes the reports, runs the exit
// list and ends the process with the final return code.
#include "process/termination.h"

#include <atomic>

#include "conditions/dispatch.h"
#include "process/frame_exits.h"
#include "process/platform_view.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "threads/threads.h"
#include "velmar/process.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace {

// Private marks of a thread (flags 2): its end steps have begun, and have run.
constexpr uint8_t kThreadEndStepsBegun = 0x40;
constexpr uint8_t kThreadEndStepsDone = 0x80;
// How long the main thread waits for the other threads to end before it goes on.
constexpr uint32_t kThreadEndWaitMs = 10000;

std::atomic<bool> g_ending{false};
bool g_exit_list_registered = false;

ThreadControlBlock* main_block() {
    for (ThreadControlBlock* t = VOKDATA.thread_list; t; t = t->next)
        if (t->flags & kThreadMain)
            return t;
    return nullptr;
}

bool others_remain(ThreadControlBlock* self) {
    velmar::MutexHandle m = VOKDATA.thread_list_mutex;
    if (m)
        velmar::request_mutex(m, velmar::kIndefiniteWait);
    bool remain = false;
    for (ThreadControlBlock* t = VOKDATA.thread_list; t; t = t->next)
        remain |= t != self;
    if (m)
        velmar::release_mutex(m);
    return remain;
}

// The part of the end that every thread runs for itself: it releases the mutexes it holds, runs
// its frame exits, reports its active conditions and calls the members' enclave end.
void own_thread_steps(ThreadControlBlock* tcb) {
    tcb->flags2 |= kThreadEndStepsBegun;
    tcb->flags |= kThreadTerminating;
    velmar::release_held_mutexes();
    zar2_unwind_all_frames();
    zar2_report_active_conditions(tcb);
    zar2_call_member_terminations(0);
    tcb->flags2 |= kThreadEndStepsDone;
}

// The final code once the members have ended: ZARCXIT's return-code word holds it from the
// start of the end, and a member whose own end fails (output that no longer reaches its file)
// raises it there, so that such a run never ends as a success.
int32_t final_code_after_members() { return ZARCXIT.return_code; }

void exit_list_routine() {
    zar2_call_member_terminations(1);
    ZARCXIT.function = 2;
    if (VOKDATA.exit_list_exit)
        VOKDATA.exit_list_exit(&ZARCXIT);
}

[[noreturn]] void main_thread_sequence(ThreadControlBlock* self) {
    VOKDATA.termination_flags |= 1;
    self->flags |= kThreadTerminating;
    velmar::release_held_mutexes();

    // Deliver the end to every other thread, then wait until only this one is left.
    velmar::MutexHandle m = VOKDATA.thread_list_mutex;
    if (m)
        velmar::request_mutex(m, velmar::kIndefiniteWait);
    for (ThreadControlBlock* t = VOKDATA.thread_list; t; t = t->next)
        if (t != self)
            velmar::raise_termination(t->thread_id);
    if (m)
        velmar::release_mutex(m);
    for (uint32_t waited = 0; others_remain(self) && waited < kThreadEndWaitMs; waited += 5)
        velmar::sleep_milliseconds(5);

    own_thread_steps(self);
    if (_ZAROPTCB.rptopts)
        zar2_options_report();
    if (_ZAROPTCB.rptstg)
        zar2_storage_report();
    exit_list_routine();
    velmar::exit_process(final_code_after_members());
}

// The process's end as it reaches one thread.
void on_process_end() {
    ThreadControlBlock* self = zar2_current_tcb();
    if (!self)
        return;
    // A thread that ended the run itself is already in its steps when the main thread delivers
    // the end to it: the steps go on where they were.
    if ((self->flags2 & kThreadEndStepsBegun) && !(self->flags & kThreadMain))
        return;
    if (self->flags & kThreadMain)
        main_thread_sequence(self);
    if (!(self->flags2 & kThreadEndStepsDone))
        own_thread_steps(self);
    zar2_end_current_thread();
}

}  // namespace

Zar2RegisterBlock zar2_register_block(const MachineState& caller) {
    return Zar2RegisterBlock{caller.ebp, caller.esp, caller.eip, caller.eflags, caller.eax, caller.ecx,
                             caller.edx,  caller.ebx, caller.esp, caller.ebp,   caller.esi, caller.edi};
}

void zar2_debugger_enclave_end(const MachineState& caller) {
    Zar2RegisterBlock block = zar2_register_block(caller);
    zar2_debugger_notify(3, &block);
}

void zar2_signal_with_feedback(const ConditionToken& token, ConditionToken* feedback) {
    if (feedback)
        *feedback = token;
}

void zar2_end_process(int32_t final_code) {
    bool first = !g_ending.exchange(true);
    if (first) {
        ZARCXIT.return_code = final_code;
        VOKDATA.termination_flags |= 1;
        velmar::set_termination_handler(on_process_end);
    }
    ThreadControlBlock* self = zar2_current_tcb();
    if (!self)
        velmar::exit_process(final_code);
    if (self->flags & kThreadMain)
        main_thread_sequence(self);
    // Another thread ends the run: the main thread takes the end over, and this thread ends
    // as every other one does.
    if (first) {
        ThreadControlBlock* main = main_block();
        if (!main || velmar::raise_termination(main->thread_id) != velmar::kNoError) {
            own_thread_steps(self);
            exit_list_routine();
            velmar::exit_process(final_code_after_members());
        }
    }
    on_process_end();
    for (;;)
        velmar::sleep_milliseconds(1000);
}

void zar2_thread_register_exit_list(ThreadControlBlock* tcb) {
    if (VOKDATA.exit_list_threads == 0)
        g_exit_list_registered = true;
    ++VOKDATA.exit_list_threads;
    tcb->flags2 |= kThreadCountedForExitList;
}

// The end of one thread (its routine returned, or it ended itself or was ended).
void zar2_thread_end_steps(ThreadControlBlock* tcb) {
    if (!(tcb->flags2 & kThreadEndStepsDone)) {
        tcb->flags2 |= kThreadEndStepsDone;
        zar2_unwind_all_frames();
        zar2_call_member_terminations(-1);
    }
    if (tcb->flags2 & kThreadCountedForExitList) {
        ZAR2GETSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
        --VOKDATA.exit_list_threads;
        tcb->flags2 &= ~kThreadCountedForExitList;
        ZAR2RELSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    }
}

void zar2_call_member_termination(MemberTableEntry& entry, int code) {
    if ((entry.flags & kMemberRebind) && entry.module_name && entry.termination_name &&
        !zar2_platform_module_loaded(entry.module_name)) {
        entry.termination_routine = reinterpret_cast<MemberTerminationRoutine>(
            zar2_platform_rebind(entry.module_name, entry.termination_name, code));
        return;
    }
    if (entry.termination_routine)
        entry.termination_routine(code);
}

// _ZAREXTD's work (end_entries.S lays the caller's registers).
extern "C" [[noreturn]] void zar2_thread_end(const MachineState* caller) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    bool main_thread = tcb && (tcb->flags & kThreadMain);
    Zar2RegisterBlock block = zar2_register_block(*caller);
    zar2_debugger_notify(main_thread ? 3 : 1, &block);
    // In DLL mode the end of a pre-initialised enclave continues at its label (a transfer to
    // the label does not come back here).
    if (zar2_process.dll_mode)
        zar2_resume_at_end_label(*caller);
    if (main_thread) {
        zar2_call_member_terminations(-2);
        zar2_end_process(zar2_final_return_code(zar2_return_code_modifier(), zar2_enclave_return_code()));
    }
    if (tcb && !(tcb->flags2 & kThreadEndStepsDone)) {
        // The frames are still live here: their exits run before the thread leaves them.
        tcb->flags2 |= kThreadEndStepsDone;
        zar2_unwind_all_frames();
        zar2_call_member_terminations(-1);
    }
    zar2_end_current_thread();
}
