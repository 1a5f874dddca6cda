// The scans of the built-ins that take a vector unit where the processor has one: the
// stop-table scan of VERIFY, SEARCH and TRIM, the substring search of INDEX and TALLY, and the
// sum of a connected row of 32-bit integers (SUM of FIXED BINARY).
#pragma once

#include <cstdint>

// The dispatch below is inlined into the built-ins' entries whatever the compiler would choose.
#define PLRT_SCAN_INLINE __attribute__((always_inline)) inline

namespace plrt::builtins {

// The instruction sets the scans use: 16 characters a step with SSSE3 (SSE2 for the substring
// search), 32 with AVX2, 64 with AVX-512 VBMI and GFNI (the table scan only; the others take
// their AVX2 form), or one at a time (the C library's memmem for the substring search). The
// widths are in order, each offering those before it.
enum class ScanWidth { kBytes, kSsse3, kAvx2, kAvx512 };

// The widest of them the processor offers, asked with CPUID at the first call and kept (-1
// before that).
extern int8_t g_scan_width;
ScanWidth ask_scan_width();
PLRT_SCAN_INLINE ScanWidth widest() {
    const int8_t width = g_scan_width;
    return width >= 0 ? ScanWidth(width) : ask_scan_width();
}

// Below this many characters the vector scans' start costs more than it saves.
constexpr int32_t kVectorFrom = 48;

// The table scan of each width: the position (from 1) of the first of the n characters at p
// whose table entry is nonzero (forward), or of the last (backward); 0 when there is none. The
// processor must offer the width. The three arguments travel in registers, and VERIFY and SEARCH
// reach the width's code from their entries in one call: every call on the way, with its store
// and reload of the arguments, holds up the answer.
#define PLRT_SCAN_ENTRY __attribute__((regparm(3)))
PLRT_SCAN_ENTRY int32_t scan_forward_avx512(const uint8_t* p, int32_t n, const uint8_t* table);
PLRT_SCAN_ENTRY int32_t scan_forward_avx2(const uint8_t* p, int32_t n, const uint8_t* table);
PLRT_SCAN_ENTRY int32_t scan_forward_ssse3(const uint8_t* p, int32_t n, const uint8_t* table);
PLRT_SCAN_ENTRY int32_t scan_forward_plain(const uint8_t* p, int32_t n, const uint8_t* table);
PLRT_SCAN_ENTRY int32_t scan_backward_avx512(const uint8_t* p, int32_t n, const uint8_t* table);
PLRT_SCAN_ENTRY int32_t scan_backward_avx2(const uint8_t* p, int32_t n, const uint8_t* table);
PLRT_SCAN_ENTRY int32_t scan_backward_ssse3(const uint8_t* p, int32_t n, const uint8_t* table);
PLRT_SCAN_ENTRY int32_t scan_backward_plain(const uint8_t* p, int32_t n, const uint8_t* table);

// The 256-entry stop table of the n characters at set, in each width: 0xFF for the set's
// characters and 0 for the others (SEARCH: they stop the scan), or the other way round (VERIFY).
PLRT_SCAN_ENTRY void build_search_avx512(uint8_t* table, const uint8_t* set, int32_t n);
PLRT_SCAN_ENTRY void build_search_avx2(uint8_t* table, const uint8_t* set, int32_t n);
PLRT_SCAN_ENTRY void build_search_ssse3(uint8_t* table, const uint8_t* set, int32_t n);
PLRT_SCAN_ENTRY void build_search_plain(uint8_t* table, const uint8_t* set, int32_t n);
PLRT_SCAN_ENTRY void build_verify_avx512(uint8_t* table, const uint8_t* set, int32_t n);
PLRT_SCAN_ENTRY void build_verify_avx2(uint8_t* table, const uint8_t* set, int32_t n);
PLRT_SCAN_ENTRY void build_verify_ssse3(uint8_t* table, const uint8_t* set, int32_t n);
PLRT_SCAN_ENTRY void build_verify_plain(uint8_t* table, const uint8_t* set, int32_t n);

PLRT_SCAN_INLINE int32_t scan_forward_of(ScanWidth width, const uint8_t* p, int32_t n, const uint8_t* table) {
    switch (width) {
    case ScanWidth::kAvx512:
        return scan_forward_avx512(p, n, table);
    case ScanWidth::kAvx2:
        return scan_forward_avx2(p, n, table);
    case ScanWidth::kSsse3:
        return scan_forward_ssse3(p, n, table);
    case ScanWidth::kBytes:
        break;
    }
    return scan_forward_plain(p, n, table);
}

PLRT_SCAN_INLINE int32_t scan_backward_of(ScanWidth width, const uint8_t* p, int32_t n, const uint8_t* table) {
    switch (width) {
    case ScanWidth::kAvx512:
        return scan_backward_avx512(p, n, table);
    case ScanWidth::kAvx2:
        return scan_backward_avx2(p, n, table);
    case ScanWidth::kSsse3:
        return scan_backward_ssse3(p, n, table);
    case ScanWidth::kBytes:
        break;
    }
    return scan_backward_plain(p, n, table);
}

PLRT_SCAN_INLINE void build_of(ScanWidth width, uint8_t* table, const uint8_t* set, int32_t n, bool stops_in_set) {
    switch (width) {
    case ScanWidth::kAvx512:
        return stops_in_set ? build_search_avx512(table, set, n) : build_verify_avx512(table, set, n);
    case ScanWidth::kAvx2:
        return stops_in_set ? build_search_avx2(table, set, n) : build_verify_avx2(table, set, n);
    case ScanWidth::kSsse3:
        return stops_in_set ? build_search_ssse3(table, set, n) : build_verify_ssse3(table, set, n);
    case ScanWidth::kBytes:
        break;
    }
    return stops_in_set ? build_search_plain(table, set, n) : build_verify_plain(table, set, n);
}

// The position (from 1) of the first of the n characters at p, forward from start or backward
// from it, whose table entry is nonzero; 0 when there is none. The caller has checked the start.
PLRT_SCAN_INLINE int32_t scan_table(const uint8_t* p, int32_t n, const uint8_t* table, int32_t start, bool forward) {
    if (!forward)
        return scan_backward_of(start >= kVectorFrom ? widest() : ScanWidth::kBytes, p, start, table);
    const int32_t rest = n - (start - 1);
    const ScanWidth width = rest >= kVectorFrom ? widest() : ScanWidth::kBytes;
    const int32_t at = scan_forward_of(width, p + (start - 1), rest, table);
    return at ? at + (start - 1) : 0;
}

// The 256-entry stop table of the n characters at set: 0xFF for those of the set and 0 for the
// others when the set's characters stop the scan (SEARCH), the other way round when not (VERIFY).
PLRT_SCAN_INLINE void build_table(uint8_t* table, const uint8_t* set, int32_t n, bool stops_in_set) {
    build_of(widest(), table, set, n, stops_in_set);
}

// The offset of the first occurrence of the m characters at y in the n at x, or -1; m >= 1.
int32_t find_substring(const uint8_t* x, int32_t n, const uint8_t* y, int32_t m);

// The exact sum of n connected 32-bit integers, signed or unsigned, in the computer's byte order.
int64_t sum_words(const uint8_t* p, int32_t n, bool is_unsigned);

// The same with a chosen width, which the processor must offer.
int32_t scan_table_with(ScanWidth width, const uint8_t* p, int32_t n, const uint8_t* table, int32_t start,
                        bool forward);
void build_table_with(ScanWidth width, uint8_t* table, const uint8_t* set, int32_t n, bool stops_in_set);
int32_t find_substring_with(ScanWidth width, const uint8_t* x, int32_t n, const uint8_t* y, int32_t m);
int64_t sum_words_with(ScanWidth width, const uint8_t* p, int32_t n, bool is_unsigned);

}  // namespace plrt::builtins
