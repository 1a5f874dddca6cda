// Recorded sleeps for unit tests: the test binary defines the platform's
// velmar::sleep_milliseconds itself (recorded_sleep.cpp), so that the library objects linked into
// it sleep there. While recording, each sleep's length is kept and nothing sleeps; otherwise the
// call goes on to the platform's sleep.
#pragma once

#include <cstdint>
#include <vector>

// Starts (true) or ends recording; starting forgets the sleeps kept so far.
void record_sleeps(bool on);
std::vector<uint32_t> recorded_sleeps();
