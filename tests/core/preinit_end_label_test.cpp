// _ZAR2MEND keeps the first label; the end of the run continues there once, through the label
// transfer (the goto machinery's, recorded here), and the label is used up.
#include "lang_support.h"
#include "service_recorders.h"

namespace {

std::vector<void*> g_transfers;

TEST(PreinitEndLabel, FirstLabelWinsAndIsUsedOnce) {
    VOKDATA.dll_end_label = nullptr;
    LabelSink old = redirect_label_transfer([](void* label) { g_transfers.push_back(label); });
    int first = 0, second = 0;
    _ZAR2MEND(&first);
    _ZAR2MEND(&second);
    EXPECT_EQ(VOKDATA.dll_end_label, &first);
    EXPECT_TRUE(zar2_resume_at_end_label());
    EXPECT_FALSE(zar2_resume_at_end_label());
    ASSERT_EQ(g_transfers.size(), 1u);
    EXPECT_EQ(g_transfers[0], &first);
    // Once used up, the next _ZAR2MEND records its label again.
    _ZAR2MEND(&second);
    EXPECT_EQ(VOKDATA.dll_end_label, &second);
    VOKDATA.dll_end_label = nullptr;
    redirect_label_transfer(old);
}

}  // namespace
