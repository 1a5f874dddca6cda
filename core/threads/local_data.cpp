// Per-thread data of the language members: one word per member and thread, made by the
// member's event routine (event 2) on first use and made again when a member of a higher
// level has registered since.
#include "internal.h"
#include "rbcore/services.h"
#include "threads/threads.h"

extern "C" void* _ZAR2GETLOCALDATA(MemberBlock* member) {
    if (!member || !member->event_routine)
        return nullptr;
    uint32_t slot = member->member_index;
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (slot >= static_cast<uint32_t>(kMaxMembers) || !tcb)
        return nullptr;

    void* data = tcb->member_data[slot];
    if (data && tcb->member_level[slot] >= member->level)
        return data;
    data = member->event_routine(kEventThreadData, data);
    if (!data) {
        zar2_write_token_message(zar2_ctval(ctv::ZAR3565));
        zar2_end_current_thread();
    }
    tcb->member_data[slot] = data;
    tcb->member_level[slot] = member->level;
    return data;
}
