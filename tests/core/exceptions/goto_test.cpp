// ZARGOTO: leaving frames newest first with their exits, the compiled caller's registers across
// C++ frames, a goto within the caller's own frame, and refusals.
#include <vector>

#include "core/process/frame_exits.h"
#include "exceptions_support.h"

extern "C" {
int goto_top(int* reached);
int goto_self();
int goto_middle_cxx(void* label);
extern const ProcedureTrailer goto_cxx_trailer;

struct ExitCall {
    int n;
    uint8_t* frame;
};
std::vector<ExitCall> g_exit_calls;
void goto_exit_log(int n, uint8_t** frame) { g_exit_calls.push_back({n, *frame}); }
}

namespace {

using namespace exceptions_test;

void setup_with_cxx_frame() {
    setup();
    // The C++ routine's range, described by a standard-frame trailer: a module of its own.
    static bool done = false;
    if (done)
        return;
    done = true;
    auto* mib = static_cast<ModuleInfoBlock*>(std::calloc(1, sizeof(ModuleInfoBlock) + 8));
    mib->code_base = reinterpret_cast<uint8_t*>(1);
    mib->code_end = reinterpret_cast<uint8_t*>(0xFFFFF000u);
    mib->table_bytes = 8;
    mib->ranges[0] = ProcedureRange{reinterpret_cast<uint32_t>(&goto_middle_cxx) - 1,
                                    reinterpret_cast<uint32_t>(&goto_cxx_trailer) - 1};
    zar2_add_module(mib, "EXCCXX");
}

TEST(ExceptionsGoto, LeavesFramesNewestFirstAndKeepsTheCompiledCallersRegisters) {
    setup_with_cxx_frame();
    g_exit_calls.clear();
    EXPECT_EQ(goto_top(nullptr), 1);
    ASSERT_EQ(g_exit_calls.size(), 3u);
    EXPECT_EQ(g_exit_calls[0].n, 3);
    EXPECT_EQ(g_exit_calls[1].n, 2);
    EXPECT_EQ(g_exit_calls[2].n, 1);
    // Exits 3 and 2 belong to the inner frame, exit 1 to the older middle frame.
    EXPECT_EQ(g_exit_calls[0].frame, g_exit_calls[1].frame);
    EXPECT_GT(g_exit_calls[2].frame, g_exit_calls[1].frame);
    ThreadControlBlock* tcb = zar2_current_tcb();
    EXPECT_EQ(tcb->frame_exits, nullptr);
    EXPECT_EQ(tcb->flags & kThreadGotoInProgress, 0);
}

TEST(ExceptionsGoto, ALabelInTheCallersOwnFrameUnwindsNothing) {
    setup();
    g_exit_calls.clear();
    EXPECT_EQ(goto_self(), 5);
    EXPECT_TRUE(g_exit_calls.empty());
}

TEST(ExceptionsGoto, Refusals) {
    setup();
    ConditionToken fc;
    ZARGOTO(nullptr, &fc);
    EXPECT_TRUE(fc.same_condition(zar2_ctval(ctv::ZAR0250)));
    // A frame that is not on the stack.
    Label label{};
    label.frame = 0x10;
    label.address = 0;
    ZARGOTO(&label, &fc);
    EXPECT_TRUE(fc.same_condition(zar2_ctval(ctv::ZAR0251)));
    // A goto while one is in progress on the thread.
    zar2_current_tcb()->flags |= kThreadGotoInProgress;
    ZARGOTO(&label, &fc);
    EXPECT_TRUE(fc.same_condition(zar2_ctval(ctv::ZAR3250)));
    zar2_current_tcb()->flags &= ~kThreadGotoInProgress;
}

}  // namespace
