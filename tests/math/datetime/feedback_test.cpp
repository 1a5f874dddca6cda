// The date services answer through the core's feedback-code rule: without a feedback code, on a
// thread that is terminating, the error's message is written and the service returns with its
// outputs as it left them; no condition reaches a handler.
#include <gtest/gtest.h>

#include <string>

#include "../math_test.h"
#include "core/internal.h"
#include "rbmath/datetime.h"

namespace {

TEST(DatetimeFeedback, OnATerminatingThreadTheMessageIsWrittenInsteadOfSignalled) {
    mathtest::SignalRecorder recorder;
    ThreadControlBlock* tcb = zar2_current_tcb();
    ASSERT_NE(tcb, nullptr);
    const uint32_t saved = tcb->flags;
    tcb->flags |= kThreadTerminating;
    int32_t day = 0, weekday = -1;
    testing::internal::CaptureStderr();
    ZARDYWK(&day, &weekday, nullptr);
    const std::string written = testing::internal::GetCapturedStderr();
    tcb->flags = saved;
    EXPECT_EQ(weekday, 0);
    EXPECT_NE(written.find("ZAR2512"), std::string::npos) << written;
    EXPECT_TRUE(mathtest::SignalRecorder::conditions.empty());
}

}  // namespace
