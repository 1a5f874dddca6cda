// Per-thread member data through _ZAR2GETLOCALDATA: made by event 2 on first use, kept, made
// again with the old data when the member's level rises, and a NULL answer ends the thread.
#include <cstring>
#include <utility>

#include "threads_support.h"

namespace {

using namespace threads_test;

// Event number and old data of each member_event call, in call order. The tests share it, so a
// test that checks it clears it first.
std::vector<std::pair<int, void*>> g_calls;
// What member_event answers; set before the call that needs it.
void* g_answer = nullptr;

void* member_event(int event, void* data) {
    g_calls.emplace_back(event, data);
    return g_answer;
}

MemberBlock member(uint32_t index, uint32_t level) {
    MemberBlock m{};
    m.type = kLcbMember;
    // Four bytes: the three letters and the terminating zero.
    std::memcpy(m.id, "TST", 4);
    m.level = level;
    m.event_routine = member_event;
    m.member_index = index;
    return m;
}

TEST(LocalData, WithoutAnEventRoutineTheAnswerIsZeroAndNoSlotIsFilled) {
    process();
    MemberBlock m = member(3, 1);
    m.event_routine = nullptr;
    ThreadControlBlock* tcb = zar2_current_tcb();
    EXPECT_EQ(_ZAR2GETLOCALDATA(&m), nullptr);
    EXPECT_EQ(tcb->member_data[3], nullptr);
    EXPECT_EQ(tcb->member_level[3], 0u);
}

TEST(LocalData, BadMemberBlocksAnswerZero) {
    process();
    g_calls.clear();
    // As an index, kMaxMembers lies one past the last slot. The block does have an event routine,
    // so the empty g_calls shows that it was refused before any event.
    MemberBlock beyond = member(kMaxMembers, 1);
    EXPECT_EQ(_ZAR2GETLOCALDATA(nullptr), nullptr);
    EXPECT_EQ(_ZAR2GETLOCALDATA(&beyond), nullptr);
    EXPECT_TRUE(g_calls.empty());
}

TEST(LocalData, MadeOnceThenRemadeWithTheOldDataForAHigherLevel) {
    process();
    ThreadControlBlock* tcb = zar2_current_tcb();
    const uint32_t slot = 6;
    // The main thread outlives the single test, so its slot is emptied before use.
    tcb->member_data[slot] = nullptr;
    tcb->member_level[slot] = 0;
    int first, second;
    MemberBlock m = member(slot, 0x00020000);
    g_calls.clear();

    g_answer = &first;
    EXPECT_EQ(_ZAR2GETLOCALDATA(&m), &first);
    EXPECT_EQ(_ZAR2GETLOCALDATA(&m), &first);
    m.level = 0x00010000;   // a lower level keeps the data
    EXPECT_EQ(_ZAR2GETLOCALDATA(&m), &first);
    // One above the stored 0x00020000, which is enough for event 2 to be called again, now with
    // &first as the old data.
    m.level = 0x00020001;
    g_answer = &second;
    EXPECT_EQ(_ZAR2GETLOCALDATA(&m), &second);
    EXPECT_EQ(_ZAR2GETLOCALDATA(&m), &second);
    EXPECT_EQ(g_calls, (std::vector<std::pair<int, void*>>{{2, nullptr}, {2, &first}}));
    EXPECT_EQ(tcb->member_data[slot], &second);
    EXPECT_EQ(tcb->member_level[slot], 0x00020001u);

    // Another thread has its own slot: made afresh.
    struct Other { MemberBlock* m; void* data; } other{&m, nullptr};
    // The new thread's slot is empty although m already stands at level 0x00020001, so its single
    // event gets nullptr as the old data.
    g_calls.clear();
    join(create([](void* p) -> void* {
        auto* o = static_cast<Other*>(p);
        o->data = _ZAR2GETLOCALDATA(o->m);
        return nullptr;
    }, &other));
    EXPECT_EQ(other.data, &second);
    EXPECT_EQ(g_calls, (std::vector<std::pair<int, void*>>{{2, nullptr}}));
    // first and second are locals of this test, so the main thread's slot must not keep their
    // addresses.
    tcb->member_data[slot] = nullptr;
    tcb->member_level[slot] = 0;
}

TEST(LocalData, NoDataEndsTheCallingThread) {
    process();
    ProcessEndFails guard;
    struct Shared { MemberBlock m; int after = 0; } sh{member(7, 1)};
    // The event routine is called and answers nullptr, which ends the created thread inside
    // _ZAR2GETLOCALDATA, so after stays 0.
    g_answer = nullptr;
    testing::internal::CaptureStderr();
    join(create([](void* p) -> void* {
        auto* s = static_cast<Shared*>(p);
        _ZAR2GETLOCALDATA(&s->m);
        s->after = 1;
        return nullptr;
    }, &sh));
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "ZAR3565C A language member could not be upgraded to its new level.\r\n");
    EXPECT_EQ(sh.after, 0);
    EXPECT_EQ(list_ids(), std::vector<uint32_t>{1});
}

}  // namespace
