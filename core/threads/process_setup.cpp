// The thread side of the process set-up that ZARINT runs on its first call: the main thread's
// control block, the heaps that need it, the four run-time mutexes and the x87; and the block of
// a thread that a foreign program runs when it loads a module in DLL mode.
#include <cstring>

#include "internal.h"
#include "rbcore/services.h"
#include "velmar/process.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace {

bool g_set_up = false;

[[noreturn]] void cannot_set_up() {
    zar2_write_token_message(zar2_ctval(ctv::ZAR3561));
    velmar::exit_process(98);
}

void* user_heap_block(uint32_t bytes) {
    void* block = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapUser, static_cast<int32_t>(bytes), &block, 0, &fc);
    if (!fc.is_success() || !block)
        cannot_set_up();
    return block;
}

void create_mutex(void** slot) {
    if (velmar::create_mutex(slot, false) != velmar::kNoError)
        cannot_set_up();
}

}  // namespace

void zar2_process_setup() {
    if (g_set_up)
        return;
    g_set_up = true;

    zar2_heap_prepare_process_segments();
    zar2_heap_setup(nullptr, kHeapUser);
    auto* tcb = static_cast<ThreadControlBlock*>(user_heap_block(sizeof(ThreadControlBlock)));
    std::memset(tcb, 0, sizeof *tcb);
    // The work area is handed over as the heap gives it, as for every other thread: nothing
    // reads it before its user writes it, and clearing it would touch its pages at every start.
    tcb->work_area = static_cast<uint8_t*>(user_heap_block(kThreadWorkAreaBytes));
    tcb->thread_id = velmar::current_thread_id();
    tcb->flags = kThreadMain;
    zar2_thread_list_insert(tcb);
    zar2_bind_current_tcb(tcb);
    zar2_heap_setup(tcb, kHeapLibrary);
    zar2_heap_drop_prepared_segments();

    create_mutex(&VOKDATA.thread_list_mutex);
    create_mutex(&VOKDATA.module_list_mutex);
    create_mutex(&VOKDATA.message_mutex);
    create_mutex(&VOKDATA.global_mutex);

    _zar2387();
    zar2_process.process_id = velmar::process_id();
}

ThreadControlBlock* zar2_thread_adopt() {
    void* block = nullptr;
    void* work = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapUser, sizeof(ThreadControlBlock), &block, 0, &fc);
    _ZAR2GTST(kHeapUser, kThreadWorkAreaBytes, &work, 0, &fc);
    if (!block || !work) {
        if (block)
            ZARFRST(&block, &fc);
        if (work)
            ZARFRST(&work, &fc);
        return nullptr;
    }
    auto* tcb = static_cast<ThreadControlBlock*>(block);
    std::memset(tcb, 0, sizeof *tcb);
    std::memset(work, 0, kThreadWorkAreaBytes);
    tcb->work_area = static_cast<uint8_t*>(work);
    tcb->thread_id = velmar::current_thread_id();
    zar2_thread_list_insert(tcb);
    zar2_bind_current_tcb(tcb);
    zar2_heap_setup(tcb, 1);
    return tcb;
}
