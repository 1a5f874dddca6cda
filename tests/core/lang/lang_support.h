// Shared pieces of the language-interface tests: the process set-up they need, a recorder of
// signalled tokens, and token names for messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../service_recorders.h"
#include "core/internal.h"
#include "rbcore/services.h"

namespace lang_test {

inline std::string name(const ConditionToken& t) {
    if (t.is_success())
        return "OK";
    char text[16];
    std::snprintf(text, sizeof text, "%.3s%04d", t.facility, t.value2);
    return text;
}
inline std::string name(int ctval_index) { return name(zar2_ctval(ctval_index)); }

inline std::vector<ConditionToken>& signalled() {
    static std::vector<ConditionToken> tokens;
    return tokens;
}

class LangTest : public ::testing::Test {
protected:
    void SetUp() override {
        zar2_process_setup();
        signalled().clear();
        old_sink_ = redirect_signals([](const ConditionToken& t) { signalled().push_back(t); });
    }
    void TearDown() override { redirect_signals(old_sink_); }

private:
    SignalSink old_sink_ = nullptr;
};

}  // namespace lang_test
