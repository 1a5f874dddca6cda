// Shared set-up of the option tests: clean sources, recorded messages, defaults restored.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../service_recorders.h"
#include "core/internal.h"
#include "core/options/options.h"

struct RecordedMessage {
    int ctval;
    std::vector<std::string> inserts;
};

inline std::vector<RecordedMessage> g_option_messages;

// The inserts are copied into strings that the record owns, so a test can still compare them when
// the caller's insert pointers are no longer valid.
inline void record_option_message(const OptionMessage& m) {
    RecordedMessage r{m.ctval, {}};
    for (int i = 0; i < m.insert_count; ++i)
        r.inserts.emplace_back(m.inserts[i]);
    g_option_messages.push_back(r);
}

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        zar2_heap_setup(nullptr, kHeapUser);   // option values are copied to the user heap
        zar2_options_reset();
        zar2_dbcs_environment_set(nullptr, 0);
        // Values exported by the shell that starts the tests would otherwise act as further
        // sources when a test calls zar2_options_init.
        unsetenv("ZAR.OPTIONS");
        unsetenv("ZAR.VOPTIONS");
        unsetenv("VELMAR_DBCS_LEAD");
        VOKDATA.options_text = nullptr;
        ZARCXIT.preinit_options = nullptr;
        ZARCXIT.preinit_options_length = 0;
        g_option_messages.clear();
        saved_sink_ = redirect_option_messages(record_option_message);
    }
    void TearDown() override {
        redirect_option_messages(saved_sink_);
        unsetenv("ZAR.OPTIONS");
        unsetenv("ZAR.VOPTIONS");
        unsetenv("VELMAR_DBCS_LEAD");
        // A test may have pointed this and preinit_options at arrays local to its body, and those
        // no longer exist when TearDown runs.
        VOKDATA.options_text = nullptr;
        ZARCXIT.preinit_options = nullptr;
        zar2_dbcs_environment_set(nullptr, 0);
        zar2_options_reset();
    }
    // Processes one string as the program's option string.
    static void program(const char* text) {
        // Nothing is reset beforehand, so a test that loops over cases must reset the options and
        // clear g_option_messages itself before each call.
        zar2_options_process_string(text, kSourceProgram, kClassGeneral);
    }

private:
    OptionMessageSink saved_sink_ = nullptr;
};
