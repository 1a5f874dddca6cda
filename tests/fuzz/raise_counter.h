// What the fuzz drivers of the conversion, string and stream routines share: the condition
// block of the conversion tests (a fuzz thread has no PL/I member of its own), and raise
// recorders that count each condition and return as a normal return of an ON-unit would.
#pragma once

#include <cstdint>

#include "convert/convert_support.h"

namespace fuzz {

inline plrt::convert::PliConditionBlock* condition_block() { return convtest::test_block(); }

inline unsigned g_raised = 0;

inline void count_raise(uint8_t, uint8_t, uint8_t) { ++g_raised; }

inline int count_file_raise(uint8_t, uint8_t, uint8_t, const void*) {
    ++g_raised;
    return 0;
}

}  // namespace fuzz
