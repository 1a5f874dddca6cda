// The scan of a 256-entry stop table that VERIFY, SEARCH and TRIM share.
#pragma once

#include <cstdint>

namespace plrt::builtins {

// The position (from 1) of the first of the n characters at p, forward from start or backward
// from it, whose table entry is nonzero; 0 when there is none. The caller has checked the start.
int32_t scan_table(const uint8_t* p, int32_t n, const uint8_t* table, int32_t start, bool forward);

// The same scan with a chosen instruction set, which the processor must offer: 16 characters a
// step with SSSE3, 32 with AVX2, or one at a time.
enum class ScanWidth { kBytes, kSsse3, kAvx2 };
int32_t scan_table_with(ScanWidth width, const uint8_t* p, int32_t n, const uint8_t* table, int32_t start,
                        bool forward);

}  // namespace plrt::builtins
