// A fixed clock for unit tests: the test binary defines the platform's velmar::query_date_time
// itself (kit/fixed_clock.cpp), so that the library objects linked into it read the clock there.
// While a reading is fixed it is answered with the given return code; otherwise the call goes
// on to the platform's clock.
#pragma once

#include <cstdint>

#include "velmar/environment.h"

// Fixes the reading (NULL: the platform's clock again).
void fix_clock(const velmar::DateTime* fixed, uint32_t result = 0);
