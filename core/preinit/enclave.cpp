// _ZAR2STRT, _ZAR2REST and _ZAR2MRST: a foreign program starts an enclave of the run time in DLL
// mode, ends it and puts the run time back into its initial state, as often as it likes, in one
// process. _ZAR2MEND records the label at which the end of the run continues in DLL mode.
#include <cstring>

#include "exceptions/exceptions.h"
#include "lang/lang.h"
#include "messages/messages.h"
#include "options/options.h"
#include "preinit/preinit.h"
#include "process/members.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "storage/storage.h"

void zar2_preinit_count_and_register(ThreadControlBlock* tcb, void* registration_area);
void zar2_preinit_unregister(ThreadControlBlock* tcb);

namespace {

void lock4() { ZAR2GETSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM)); }
void unlock4() { ZAR2RELSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM)); }

// The main thread's block back to its state before the first enclave: its heap returned first
// (clearing the block would otherwise lose its segments), the thread id and work area kept.
void reset_main_block(ThreadControlBlock* main) {
    zar2_preinit_unregister(main);
    ZAR2GETSEMA(3, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    zar2_thread_heap_release(main);   // releases the global lock
    ThreadControlBlock* next = main->next;
    uint32_t id = main->thread_id;
    uint8_t* work_area = main->work_area;
    std::memset(reinterpret_cast<uint8_t*>(main) + sizeof main->next, 0, sizeof *main - sizeof main->next);
    main->next = next;
    main->thread_id = id;
    main->work_area = work_area;
    main->flags = kThreadMain;
}

// The heap statistics of the enclave start again from the storage in use now.
void reset_heap_statistics() {
    StorageArea& s = zar2_storage_area();
    s.heaps_created = s.heaps_discarded = 0;
    s.gets = s.frees = 0;
    s.pool_gets = s.pool_frees = 0;
    s.thread_stack_bytes = 0;
    VOKDATA.heap_peak = s.segment_bytes;
}

}  // namespace

bool zar2_resume_at_end_label(const MachineState& caller) {
    void* label = VOKDATA.dll_end_label;
    if (!label)
        return false;
    VOKDATA.dll_end_label = nullptr;
    ConditionToken fc;
    zar2_goto(&caller, static_cast<const Label*>(label), &fc);
    return false;
}

extern "C" void _ZAR2STRT(void* registration_area) {
    if (VOKDATA.enclave_started) {
        zar2_write_token_message(zar2_ctval(ctv::ZAR3470));
        return;
    }
    zar2_process_options();
    zar2_msg_reset_handle();
    ThreadControlBlock* main = zar2_main_tcb();
    if (main) {
        zar2_heap_setup(main, kHeapLibrary);
        zar2_preinit_count_and_register(main, registration_area);
    }
    lock4();
    VOKDATA.enclave_started = 1;
    unlock4();
    for (uint32_t i = 0; i < VOKDATA.member_count; ++i) {
        MemberTableEntry& e = VOKDATA.members[i];
        if (e.event_routine && !e.event_routine(kEventEnclaveStart, e.member_data)) {
            zar2_write_token_message(zar2_ctval(ctv::ZAR3564));
            zar2_end_failed_run(zar2_ctval(ctv::ZAR3564));
        }
    }
}

extern "C" void _ZAR2REST(void* registration_area) {
    if (!VOKDATA.enclave_started)
        return;
    ThreadControlBlock* self = zar2_current_tcb();
    ThreadControlBlock* main = zar2_main_tcb();
    ZARCXIT.return_code = main ? main->enclave_return_code : 0;
    ZARCXIT.function = 2;
    if ((VOKDATA.application_type & 3) == 3)
        zar2_call_member_terminations(-2);
    zar2_call_member_terminations(3);
    if (self && self == main && _ZAROPTCB.rptopts)
        zar2_options_report();
    if (self && self == main && _ZAROPTCB.rptstg)
        zar2_storage_report();
    ZARCXIT.function = 2;

    zar2_free_fetched_modules();
    int32_t library = kHeapLibrary;
    ConditionToken fc;
    ZARDSHP(&library, &fc);

    if (main)
        reset_main_block(main);

    lock4();
    VOKDATA.enclave_started = 0;
    VOKDATA.dll_end_label = nullptr;
    if (VOKDATA.options_text) {
        void* p = VOKDATA.options_text;
        ZARFRST(&p, nullptr);
        VOKDATA.options_text = nullptr;
    }
    reset_heap_statistics();
    VOKDATA.message_state = 0;
    unlock4();

    zar2_process.locking = false;
    zar2_options_reset();

    // The calling thread's heap; the main thread's went with its block above.
    if (self && self != main) {
        ZAR2GETSEMA(3, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
        zar2_thread_heap_release(self);
    }
    (void)registration_area;
}

extern "C" void _ZAR2MRST() {
    ThreadControlBlock* main = zar2_main_tcb();
    _ZAR2REST(main ? main->registration_record : nullptr);
}

extern "C" void _ZAR2MEND(void* label) {
    if (!VOKDATA.dll_end_label)
        VOKDATA.dll_end_label = label;
}
