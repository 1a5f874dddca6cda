// In DLL mode the end of the run (ZARTREN) and of a thread (_ZAREXTD) continue at the label that
// _ZAR2MEND recorded first, leaving the frames in between as a goto from the caller does; the
// label is used up.
#include "../exceptions/exceptions_support.h"

extern "C" {
int endlabel_run(int how);
}

namespace {

using namespace exceptions_test;

// DLL mode for one test.
struct DllMode {
    bool saved = zar2_process.dll_mode;
    uint32_t run_state = VOKDATA.run_state;
    DllMode() { zar2_process.dll_mode = true; }
    ~DllMode() {
        zar2_process.dll_mode = saved;
        VOKDATA.run_state = run_state;
        VOKDATA.dll_end_label = nullptr;
    }
};

TEST(PreinitEndLabel, TheEndsContinueAtTheLabelOnce) {
    setup();
    DllMode dll;
    VOKDATA.dll_end_label = nullptr;
    struct Case { const char* what; int how; } cases[] = {{"ZARTREN", 0}, {"_ZAREXTD", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(endlabel_run(c.how), 1);
        EXPECT_EQ(VOKDATA.dll_end_label, nullptr);
        EXPECT_EQ(zar2_current_tcb()->flags & kThreadGotoInProgress, 0);
    }
}

TEST(PreinitEndLabel, TheFirstLabelWins) {
    DllMode dll;
    VOKDATA.dll_end_label = nullptr;
    int first = 0, second = 0;
    _ZAR2MEND(&first);
    _ZAR2MEND(&second);
    EXPECT_EQ(VOKDATA.dll_end_label, &first);
}

}  // namespace
