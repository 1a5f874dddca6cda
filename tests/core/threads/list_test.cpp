// The thread list: ascending ids, insertion at the head, middle and end; the blocks of running
// threads in it; which thread is first; whether a program started the run time.
#include "threads_support.h"

namespace {

using namespace threads_test;

TEST(ThreadList, InsertionKeepsAscendingIds) {
    process();
    ThreadControlBlock* saved = VOKDATA.thread_list;
    VOKDATA.thread_list = nullptr;
    static ThreadControlBlock b[6];
    const uint32_t ids[6] = {5, 9, 3, 7, 11, 5};   // head, middle, end, and an equal id
    for (int i = 0; i < 6; ++i) {
        b[i] = ThreadControlBlock{};
        b[i].thread_id = ids[i];
        zar2_thread_list_insert(&b[i]);
    }
    std::vector<ThreadControlBlock*> order;
    for (ThreadControlBlock* t = VOKDATA.thread_list; t; t = t->next)
        order.push_back(t);
    // An equal id goes before the block already there.
    EXPECT_EQ(order, (std::vector<ThreadControlBlock*>{&b[2], &b[5], &b[0], &b[3], &b[1], &b[4]}));
    zar2_thread_list_remove(&b[2]);
    zar2_thread_list_remove(&b[4]);
    zar2_thread_list_remove(&b[3]);
    EXPECT_EQ(list_ids(), (std::vector<uint32_t>{5, 5, 9}));
    EXPECT_EQ(VOKDATA.thread_list, &b[5]);
    VOKDATA.thread_list = saved;
}

struct Running {
    Gate ready, go;
    ThreadControlBlock* tcb = nullptr;
    uint32_t first_in_list = 7;
    static void* run(void* p) {
        auto* r = static_cast<Running*>(p);
        r->tcb = zar2_current_tcb();
        _ZAR2MTHR(&r->first_in_list);
        r->ready.open();
        r->go.wait();
        return nullptr;
    }
};

TEST(ThreadList, RunningThreadsAreListedInIdOrder) {
    process();
    Running a, b;
    uint32_t ia = create(Running::run, &a);
    uint32_t ib = create(Running::run, &b);
    a.ready.wait();
    b.ready.wait();
    EXPECT_EQ(list_ids(), (std::vector<uint32_t>{1, ia, ib}));
    EXPECT_LT(ia, ib);
    ASSERT_NE(a.tcb, nullptr);
    ASSERT_NE(b.tcb, nullptr);
    EXPECT_EQ(VOKDATA.thread_list->next, a.tcb);
    EXPECT_EQ(a.tcb->next, b.tcb);
    EXPECT_EQ(a.tcb->flags & kThreadMain, 0);
    EXPECT_NE(a.tcb->work_area, nullptr);
    EXPECT_NE(a.tcb->registration_record, nullptr);
    EXPECT_EQ(a.first_in_list, 0u);
    EXPECT_EQ(b.first_in_list, 0u);
    uint32_t main_first = 7;
    _ZAR2MTHR(&main_first);
    EXPECT_EQ(main_first, 1u);
    a.go.open();
    b.go.open();
    join(ia);
    join(ib);
    EXPECT_EQ(list_ids(), std::vector<uint32_t>{1});
    _ZAR2MTHR(nullptr);   // no place for the answer: nothing happens
}

TEST(ThreadList, StartedByAProgramOrInDllMode) {
    bool saved = zar2_process.dll_mode;
    uint32_t answer = 7;
    zar2_process.dll_mode = false;
    _ZAR2CHKMAIN(&answer);
    EXPECT_EQ(answer, 1u);
    zar2_process.dll_mode = true;
    _ZAR2CHKMAIN(&answer);
    EXPECT_EQ(answer, 0u);
    _ZAR2CHKMAIN(nullptr);
    zar2_process.dll_mode = saved;
}

}  // namespace
