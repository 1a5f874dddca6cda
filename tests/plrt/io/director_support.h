// Shared by the director tests: the core set up once, one director for the test program, the
// terminal settings of the library, and a view of the objects a request may leave behind.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "core/internal.h"
#include "platform/glasswork/model.h"
#include "plrt/io/director.h"

namespace director_test {

// The dialog that the director runs while one is set (tests/plrt/io/director_dialog.cpp);
// NULL: cancelled. Answers the previous one.
using DialogRoutine = void (*)(TerminalRequest* request);
DialogRoutine redirect_dialog(DialogRoutine routine);

inline void load_control_word(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

// The terminal settings as the library lays them: words, then texts at 80-byte intervals.
struct Settings {
    int16_t words[256];
    Settings() {
        std::memset(words, 0, sizeof words);
        const int16_t head[] = {81, 80, 120, 256, 81, 161, 241, 321, 401, 481, 64, 224, 8, 90, 850,
                                0,  0,  0,   0,   0,  0,   0,   0,   0,   0,   64, 224, 91, 90, 850, 100, -3, 0};
        std::memcpy(words, head, sizeof head);
        auto* bytes = reinterpret_cast<uint8_t*>(words);
        int16_t n = 7;
        std::memcpy(bytes + 480, &n, 2);
        std::memcpy(bytes + 482, "Courier", 7);
    }
};

// The director of the test program, started once with the core.
inline DirectorFields& director() {
    static DirectorFields fields{};
    static Settings settings;
    static const bool started = [] {
        zar2_process_setup();
        load_control_word(0x037F);
        return kvab_director_start(&fields, settings.words);
    }();
    EXPECT_TRUE(started);
    return fields;
}

struct Leftovers {
    glasswork::model::Counts counts;
    int32_t semaphores;
    static Leftovers now() { return {glasswork::model::counts(), kvab_director_open_semaphores()}; }
};

}  // namespace director_test
