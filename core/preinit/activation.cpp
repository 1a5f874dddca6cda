// _ZAR2ACTV and _ZAR2DACT: a foreign program's thread made known to the run time for the
// duration of the routine that activated it. The activation takes over that routine's return
// address, so that its return runs the deactivation trampoline (za2dacta.S).
#include <cstring>

#include "preinit/preinit.h"
#include "process/members.h"
#include "process/termination.h"
#include "rbcore/services.h"
#include "threads/threads.h"
#include "velmar/thread.h"

namespace {

void* user_block(uint32_t bytes) {
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapUser, static_cast<int32_t>(bytes), &p, 0, &fc);
    if (p)
        std::memset(p, 0, bytes);
    return p;
}

void free_block(void* p) {
    if (p)
        ZARFRST(&p, nullptr);
}

// Calls the event routine of every member with the flag; a member that answers NULL ends the
// run. With tcb, each answer becomes the member's data in that block.
void member_events(uint32_t flag, int event, ThreadControlBlock* tcb) {
    for (uint32_t i = 0; i < VOKDATA.member_count; ++i) {
        MemberTableEntry& e = VOKDATA.members[i];
        if (!(e.flags & flag) || !e.event_routine)
            continue;
        void* data = e.event_routine(event, e.member_data);
        if (!data) {
            zar2_write_token_message(zar2_ctval(ctv::ZAR3564));
            zar2_end_failed_run(zar2_ctval(ctv::ZAR3564));
        }
        if (tcb)
            tcb->member_data[i] = data;
    }
}

ThreadControlBlock* make_block() {
    _zar2387();
    auto* tcb = static_cast<ThreadControlBlock*>(user_block(sizeof(ThreadControlBlock)));
    void* work = user_block(kThreadWorkAreaBytes);
    if (!tcb || !work) {
        free_block(tcb);
        free_block(work);
        zar2_write_token_message(zar2_ctval(ctv::ZAR3561));
        return nullptr;
    }
    tcb->work_area = static_cast<uint8_t*>(work);
    tcb->thread_id = velmar::current_thread_id();
    tcb->flags2 = kThreadMadeByActivation;
    zar2_thread_list_insert(tcb);
    zar2_bind_current_tcb(tcb);
    zar2_heap_setup(tcb, 1);
    member_events(kMemberEvent0Activate, kEventActivation, tcb);
    return tcb;
}

}  // namespace

void zar2_preinit_count_and_register(ThreadControlBlock* tcb, void* registration_area) {
    ZAR2GETSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    if (!(tcb->flags2 & kThreadCountedForExitList))
        zar2_thread_register_exit_list(tcb);
    ZAR2RELSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    tcb->registration_record = registration_area;
    zar2_thread_register_handler(tcb);
}

void zar2_preinit_unregister(ThreadControlBlock* tcb) {
    tcb->registration_record = nullptr;
    if (tcb->flags2 & kThreadCountedForExitList) {
        ZAR2GETSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
        if (VOKDATA.exit_list_threads)
            --VOKDATA.exit_list_threads;
        tcb->flags2 &= ~kThreadCountedForExitList;
        ZAR2RELSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    }
}

extern "C" __attribute__((noinline)) void _ZAR2ACTV(void* registration_area) {
    if (!zar2_process.dll_mode)
        return;
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb) {
        tcb = make_block();
        if (!tcb)
            return;
    } else if (tcb->flags & kThreadMain) {
        tcb->flags &= ~kThreadMain;
        tcb->flags2 |= kThreadMainCleared;
    }
    if (!tcb->activation_return) {
        // The activating routine's return-address slot, above its saved frame pointer.
        auto* caller_frame = *static_cast<uint8_t**>(__builtin_frame_address(0));
        void** slot = reinterpret_cast<void**>(caller_frame + 4);
        tcb->activation_return = *slot;
        *slot = reinterpret_cast<void*>(&za2dacta);
        if (!tcb->registration_record)
            zar2_preinit_count_and_register(tcb, registration_area);
        member_events(kMemberEvent4, kEventActivate4, nullptr);
    }
}

extern "C" void zar2_deactivate(uint8_t* frame) {
    if (!zar2_process.dll_mode)
        return;
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb)
        return;
    if (tcb->activation_return) {
        reinterpret_cast<void**>(frame)[1] = tcb->activation_return;
        tcb->activation_return = nullptr;
    }
    zar2_call_member_terminations(4);
    zar2_call_member_terminations(0);
    zar2_preinit_unregister(tcb);
    if (!(tcb->flags2 & kThreadMadeByActivation)) {
        // A block the thread had before (the one start-up made) stays with the thread.
        if (tcb->flags2 & kThreadMainCleared) {
            tcb->flags |= kThreadMain;
            tcb->flags2 &= ~kThreadMainCleared;
        }
        return;
    }
    zar2_thread_list_remove(tcb);
    ZAR2GETSEMA(3, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    zar2_thread_heap_release(tcb);   // releases the global lock
    zar2_bind_current_tcb(nullptr);
    free_block(tcb->work_area);
    free_block(tcb);
}

extern "C" __attribute__((noinline)) void _ZAR2DACT() {
    zar2_deactivate(*static_cast<uint8_t**>(__builtin_frame_address(0)));
}
