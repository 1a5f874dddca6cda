// The program's return code and the explicit end of a run: ZARTREN, ZARTREC, ZARSERC, ZARGERC.
#include "process/termination.h"

#include "rbcore/services.h"

namespace {

int32_t g_modifier = 0;
int32_t g_return_code_without_threads = 0;

int32_t* enclave_return_code() {
    ThreadControlBlock* head = VOKDATA.thread_list;
    return head ? &head->enclave_return_code : &g_return_code_without_threads;
}

}  // namespace

int32_t zar2_final_return_code(int32_t modifier, int32_t return_code) {
    // 32-bit arithmetic that wraps, as the process's return code word does.
    uint32_t sum = static_cast<uint32_t>(modifier) * 1000000u + static_cast<uint32_t>(return_code);
    int32_t code = static_cast<int32_t>(sum);
    if (code == 0 && modifier != 0)
        return -1;
    return code;
}

int32_t zar2_return_code_modifier() { return g_modifier; }

int32_t zar2_enclave_return_code() { return *enclave_return_code(); }

void zar2_end_failed_run(const ConditionToken& reason) {
    int32_t rc = *enclave_return_code();
    if (rc == 0)
        rc = reason.value2 != 0 ? reason.value2 : 1;
    ZARTREN(nullptr, &rc);
}

extern "C" {

// ZARTREN's work (end_entries.S lays the caller's registers).
[[noreturn]] void zar2_run_end(const MachineState* caller, int32_t* modifier, int32_t* return_code) {
    if (return_code)
        *enclave_return_code() = *return_code;
    if (modifier)
        g_modifier = *modifier;

    VOKDATA.run_state = 3;
    zar2_debugger_enclave_end(*caller);

    ZARCXIT.return_code = zar2_final_return_code(g_modifier, *enclave_return_code());
    ZARCXIT.function = 2;
    if (VOKDATA.termination_exit)
        VOKDATA.termination_exit(&ZARCXIT);
    int32_t final_code = ZARCXIT.return_code;

    if ((VOKDATA.application_type & 3) == 3) {
        zar2_call_member_terminations(-2);
        final_code = ZARCXIT.return_code;   // a member whose end failed has raised it
    }

    // In DLL mode the end of a pre-initialised enclave continues at the label _ZAR2MEND recorded
    // (a transfer to the label does not come back here).
    if (zar2_process.dll_mode)
        zar2_resume_at_end_label(*caller);
    zar2_end_process(final_code);
}

void ZARTREC(int32_t* modifier, int32_t* return_code) {
    if (return_code)
        *enclave_return_code() = *return_code;
    if (modifier)
        g_modifier = *modifier;
    ConditionToken feedback{};
    zar2_signal_with_feedback(zar2_ctval(ctv::ZAR0199), &feedback);
    ZARTREN(nullptr, nullptr);
}

void ZARSERC(int32_t* return_code, ConditionToken* feedback) {
    if (!return_code) {
        zar2_result_store(feedback, ctv::ZAR0554);
        return;
    }
    *enclave_return_code() = *return_code;
    ZARCXIT.return_code = *return_code;
    bool out_of_range = *return_code > 999999 || *return_code < 0;
    zar2_result_store(feedback, out_of_range ? ctv::ZAR0554 : ctv::kSuccess);
}

void ZARGERC(int32_t* result, ConditionToken* feedback) {
    if (result)
        *result = *enclave_return_code();
    zar2_result_store(feedback, ctv::kSuccess);
}

}  // extern "C"
