// The scans of the built-ins that take a vector unit where the processor has one: the
// stop-table scan of VERIFY, SEARCH and TRIM, the substring search of INDEX and TALLY, and the
// sum of a connected row of 32-bit integers (SUM of FIXED BINARY).
#pragma once

#include <cstdint>

namespace plrt::builtins {

// The position (from 1) of the first of the n characters at p, forward from start or backward
// from it, whose table entry is nonzero; 0 when there is none. The caller has checked the start.
int32_t scan_table(const uint8_t* p, int32_t n, const uint8_t* table, int32_t start, bool forward);

// The 256-entry stop table of the n characters at set: 0xFF for those of the set and 0 for the
// others when the set's characters stop the scan (SEARCH), the other way round when not (VERIFY).
void build_table(uint8_t* table, const uint8_t* set, int32_t n, bool stops_in_set);

// The offset of the first occurrence of the m characters at y in the n at x, or -1; m >= 1.
int32_t find_substring(const uint8_t* x, int32_t n, const uint8_t* y, int32_t m);

// The exact sum of n connected 32-bit integers, signed or unsigned, in the computer's byte order.
int64_t sum_words(const uint8_t* p, int32_t n, bool is_unsigned);

// The same with a chosen instruction set, which the processor must offer: 16 characters a step
// with SSSE3 (SSE2 for the substring search), 32 with AVX2, 64 with AVX-512 VBMI (the table scan
// only; the others take their AVX2 form), or one at a time (the C library's memmem for the
// substring search). The widths are in order, each offering those before it.
enum class ScanWidth { kBytes, kSsse3, kAvx2, kAvx512 };
int32_t scan_table_with(ScanWidth width, const uint8_t* p, int32_t n, const uint8_t* table, int32_t start,
                        bool forward);
int32_t find_substring_with(ScanWidth width, const uint8_t* x, int32_t n, const uint8_t* y, int32_t m);
int64_t sum_words_with(ScanWidth width, const uint8_t* p, int32_t n, bool is_unsigned);

}  // namespace plrt::builtins
