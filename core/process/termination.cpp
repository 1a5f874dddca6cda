// The termination sequence: what every thread does when the process ends, what the main thread
// does after the others, and the exit-list routine that runs last.
#include "core/process/termination.h"

#include "core/process/frame_exits.h"
#include "core/services.h"
#include "platform/velmar/process.h"

namespace {

// The steps every thread runs for itself when the process ends.
void thread_termination_steps(ThreadControlBlock* tcb) {
    if (tcb)
        tcb->flags |= kThreadTerminating;
    zar2_unwind_all_frames();
    zar2_call_member_terminations(0);
}

void exit_list_routine() {
    zar2_call_member_terminations(1);
    ZARCXIT.function = 2;
    if (VOKDATA.exit_list_exit)
        VOKDATA.exit_list_exit(&ZARCXIT);
}

}  // namespace

void zar2_debugger_enclave_end() {}

void zar2_signal_with_feedback(const ConditionToken& token, ConditionToken* feedback) {
    if (feedback)
        *feedback = token;
}

void zar2_end_process(int32_t final_code) {
    ThreadControlBlock* tcb = zar2_current_tcb();
    VOKDATA.termination_flags |= 1;
    thread_termination_steps(tcb);
    exit_list_routine();
    velmar::exit_process(final_code);
}

void zar2_call_member_termination(MemberTableEntry& entry, int code) {
    if (entry.termination_routine)
        entry.termination_routine(code);
}
