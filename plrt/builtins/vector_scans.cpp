// The scans of the built-ins that take a vector unit where the processor has one.
//
// The scan of a 256-entry stop table (VERIFY, SEARCH and TRIM): the first character, forward or
// backward from a start, whose entry is nonzero.
// Where the processor has SSSE3 (or AVX2, 32 characters a step) the table is first folded into
// two 16-byte bit rows (for each low nibble, one bit per high nibble 0-7 and one per 8-15), and
// 16 characters are then tested in a handful of instructions: each character's low nibble picks
// its row byte with PSHUFB, its high nibble picks the bit. Short strings and the last few
// characters take the table directly.
// With AVX-512 VBMI and GFNI the table is folded into 128 entries of two bits, 64 characters a
// step. The table of a set (VERIFY and SEARCH build one on every call) is filled in
// whole-register stores. The built-ins reach the code of the widest width straight from their
// entries (the dispatch is inline in the header).
//
// The substring search (INDEX, TALLY): 32 (or 16) candidate positions at once are those whose
// character equals the first of the substring and whose character m - 1 further on equals its
// last; only those are compared in full. Short strings and the end go to the C library's memmem.
//
// The sum of 32-bit integers: four at a time widened to 64 bits, in two accumulators (AVX2), or
// two accumulators of 64 bits (one at a time).
#include "builtins/vector_scans.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

#include "builtins/strings.h"

namespace plrt::builtins {
namespace {

int32_t scan_forward_bytes(const uint8_t* p, int32_t n, const uint8_t* table) {
    // Four characters a step while none stops the scan, then the one that does.
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        if (table[p[i]] | table[p[i + 1]] | table[p[i + 2]] | table[p[i + 3]])
            break;
    for (; i < n; ++i)
        if (table[p[i]])
            return i + 1;
    return 0;
}

int32_t scan_backward_bytes(const uint8_t* p, int32_t n, const uint8_t* table) {
    for (int32_t i = n - 1; i >= 0; --i)
        if (table[p[i]])
            return i + 1;
    return 0;
}

// The position of a forward scan's answer in the whole string, when the scan began i characters
// in; 0 (none) stays 0.
inline int32_t after(int32_t i, int32_t position) {
    return position ? i + position : 0;
}

struct BitRows {
    __m128i low;    // bit h of byte l: the entry (h << 4) | l, h = 0..7, is nonzero
    __m128i high;   // the same for h = 8..15
};

// Each row byte is built high nibble first, doubled at each step with the next entry's 0 or 1
// added (its minimum with 1): no constant per high nibble, which a 32-bit program's eight vector
// registers could not hold.
__attribute__((target("ssse3"))) BitRows fold(const uint8_t* table) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i low = _mm_setzero_si128(), high = low;
#pragma GCC unroll 8
    for (int h = 7; h >= 0; --h) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * h));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * (h + 8)));
        low = _mm_add_epi8(_mm_add_epi8(low, low), _mm_min_epu8(l, one));
        high = _mm_add_epi8(_mm_add_epi8(high, high), _mm_min_epu8(u, one));
    }
    return {low, high};
}

// The same for AVX2, each row in both halves of a register as the scan uses it, from the table's
// eight 32-entry blocks: a block's first half holds high nibble 2k, its second 2k + 1. The bits
// are summed at even places in each half (no byte's bits reach its neighbour in the word shifts),
// moved to the odd places in the second half, and the two halves joined: eight loads and a
// little over half the steps of folding each 16 entries apart. In a scan that ends early these
// steps are most of its time.
struct WideRows {
    __m256i low, high;
    // The rows for the 16-character test.
    __attribute__((target("avx2"))) BitRows narrow() const {
        return {_mm256_castsi256_si128(low), _mm256_castsi256_si128(high)};
    }
};
// The row of high nibbles h to h + 7 (h = 0 or 8).
__attribute__((target("avx2"), always_inline)) inline __m256i wide_row(const uint8_t* table, int h, __m256i one,
                                                                      __m256i odd) {
    const __m256i* b = reinterpret_cast<const __m256i*>(table + 16 * h);
    const __m256i t0 = _mm256_min_epu8(_mm256_loadu_si256(b), one), t1 = _mm256_min_epu8(_mm256_loadu_si256(b + 1), one);
    const __m256i t2 = _mm256_min_epu8(_mm256_loadu_si256(b + 2), one), t3 = _mm256_min_epu8(_mm256_loadu_si256(b + 3), one);
    const __m256i even = _mm256_add_epi8(_mm256_add_epi8(t0, _mm256_slli_epi16(t1, 2)),
                                         _mm256_slli_epi16(_mm256_add_epi8(t2, _mm256_slli_epi16(t3, 2)), 4));
    const __m256i placed = _mm256_sllv_epi32(even, odd);
    return _mm256_or_si256(placed, _mm256_permute2x128_si256(placed, placed, 0x01));
}
__attribute__((target("avx2"), always_inline)) inline WideRows fold_wide(const uint8_t* table) {
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i odd = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    return {wide_row(table, 0, one, odd), wide_row(table, 8, one, odd)};
}

// One bit per character of the 16 at p whose entry is nonzero.
__attribute__((target("ssse3"))) inline uint32_t stops(const BitRows& rows, const uint8_t* p) {
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i bit_of = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i lo = _mm_and_si128(v, nibble);
    __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
    __m128i upper = _mm_cmpgt_epi8(hi, _mm_set1_epi8(7));
    __m128i row = _mm_or_si128(_mm_and_si128(upper, _mm_shuffle_epi8(rows.high, lo)),
                               _mm_andnot_si128(upper, _mm_shuffle_epi8(rows.low, lo)));
    __m128i hit = _mm_and_si128(row, _mm_shuffle_epi8(bit_of, hi));
    return ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(hit, _mm_setzero_si128()))) & 0xFFFF;
}

__attribute__((target("ssse3"))) int32_t scan_forward_vector(const uint8_t* p, int32_t n, const uint8_t* table) {
    int32_t i = 0;
    const BitRows rows = fold(table);
    for (; i + 16 <= n; i += 16)
        if (uint32_t m = stops(rows, p + i))
            return i + __builtin_ctz(m) + 1;
    return after(i, scan_forward_bytes(p + i, n - i, table));
}

// The same test of 32 characters, the rows in both halves of the register: nonzero bytes where a
// character stops the scan. The character's top bit itself chooses the row of high nibbles 8-15.
__attribute__((target("avx2"))) inline __m256i hits32(__m256i low, __m256i high, const uint8_t* p) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                                            32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i lo = _mm256_and_si256(v, nibble);
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    const __m256i row = _mm256_blendv_epi8(_mm256_shuffle_epi8(low, lo), _mm256_shuffle_epi8(high, lo), v);
    return _mm256_and_si256(row, _mm256_shuffle_epi8(bit_of, hi));
}

__attribute__((target("avx2"))) inline uint32_t mask_of(__m256i hits) {
    return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hits, _mm256_setzero_si256())));
}

__attribute__((target("avx2"))) inline uint32_t stops32(__m256i low, __m256i high, const uint8_t* p) {
    return mask_of(hits32(low, high, p));
}

// Two blocks of 32 a step, tested together with VPTEST; the masks only once a stop is there. The
// step is written out in instructions: the two rows and two constants take half of a 32-bit
// program's eight vector registers, and the compiler, scheduling the second block's load early,
// keeps one of its values on the stack; the store and reload lengthen the path to the test of
// every step, and so the time until the step with the stop is known, by several cycles.
__attribute__((target("avx2"))) int32_t scan_forward_wide(const uint8_t* p, int32_t n, const uint8_t* table) {
    int32_t i = 0;
    const WideRows rows = fold_wide(table);
    const __m256i low = rows.low, high = rows.high;
    if (const int32_t end = n & ~63) {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i bit_of = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8,
                                                16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        __m256i a, b, t, u;
        // The hits of the block at offset from p + i into v, through t and u, as hits32: the row
        // byte of the low nibble (of high nibbles 8-15 where the character's top bit is set), and
        // of it the bit of the high nibble.
#define PLRT_BLOCK_HITS(offset, v)                   \
    "vmovdqu " offset "(%[p],%[i]), %[" v "]\n\t"   \
    "vpand %[nibble], %[" v "], %[t]\n\t"          \
    "vpshufb %[t], %[high], %[u]\n\t"              \
    "vpshufb %[t], %[low], %[t]\n\t"               \
    "vpblendvb %[" v "], %[u], %[t], %[t]\n\t"     \
    "vpsrlw $4, %[" v "], %[u]\n\t"                \
    "vpand %[nibble], %[u], %[u]\n\t"              \
    "vpshufb %[u], %[bit_of], %[u]\n\t"            \
    "vpand %[u], %[t], %[" v "]\n\t"
        asm("1:\n\t" PLRT_BLOCK_HITS("", "a") PLRT_BLOCK_HITS("32", "b")
            "vpor %[a], %[b], %[t]\n\t"
            "vptest %[t], %[t]\n\t"
            "jnz 2f\n\t"
            "add $64, %[i]\n\t"
            "cmp %[end], %[i]\n\t"
            "jne 1b\n"
            "2:"
            : [i] "+r"(i), [a] "=&x"(a), [b] "=&x"(b), [t] "=&x"(t), [u] "=&x"(u)
            : [p] "r"(p), [end] "r"(end), [low] "x"(low), [high] "x"(high), [nibble] "x"(nibble), [bit_of] "x"(bit_of)
            : "cc", "memory");
#undef PLRT_BLOCK_HITS
        if (i < end) {
            if (const uint32_t m = mask_of(a))
                return i + __builtin_ctz(m) + 1;
            return i + 32 + __builtin_ctz(mask_of(b)) + 1;
        }
    }
    if (i + 32 <= n) {
        if (uint32_t m = stops32(low, high, p + i))
            return i + __builtin_ctz(m) + 1;
        i += 32;
    }
    if (i + 16 <= n) {
        if (uint32_t m = stops(rows.narrow(), p + i))
            return i + __builtin_ctz(m) + 1;
        i += 16;
    }
    return after(i, scan_forward_bytes(p + i, n - i, table));
}

__attribute__((target("avx2"))) int32_t scan_backward_wide(const uint8_t* p, int32_t n, const uint8_t* table) {
    int32_t i = n - 1;
    const WideRows rows = fold_wide(table);
    const __m256i low = rows.low, high = rows.high;
    for (; i >= 31; i -= 32)
        if (uint32_t m = stops32(low, high, p + i - 31))
            return i - 31 + (31 - __builtin_clz(m)) + 1;
    if (i >= 15) {
        if (uint32_t m = stops(rows.narrow(), p + i - 15))
            return i - 15 + (31 - __builtin_clz(m)) + 1;
        i -= 16;
    }
    return scan_backward_bytes(p, i + 1, table);
}

// With AVX-512 VBMI and GFNI the table is folded once into 128 entries of two bits in two
// registers: bit 0 of entry c says whether character c stops the scan, bit 1 whether c + 128
// does. VPERMI2B looks up 64 characters at once by their low seven bits, and GF2P8AFFINEQB turns
// each character's top bit into the bit of its entry to test (2 for the top half, 1 for the
// other): three instructions a block. The forward scan tests two blocks a step and ends on the
// last 64 characters of the string, which overlap those already scanned (none of which stops);
// only a string shorter than a block is read under a mask, which touches no byte outside it.
struct FoldedTable {
    __m512i low, high;   // the entries of characters 0-63 and 64-127
};

// The constants of the folded scan made in registers, so that the scan reads no constant from
// memory and needs no address of its own library's data (which a 32-bit library finds by a call).
__attribute__((target("avx512f,avx512bw"))) inline __m512i all_ones() {
    __m512i v;
    asm("vpternlogd $0xFF, %0, %0, %0" : "=v"(v));
    return v;
}

// 1 for each nonzero entry of the 64 at p, 0 for the others.
__attribute__((target("avx512f,avx512bw"))) inline __m512i nonzero(const uint8_t* p, __m512i one) {
    return _mm512_min_epu8(_mm512_loadu_si512(p), one);
}

struct FoldedScan {
    FoldedTable table;
    __m512i pick;   // the matrix of the affine map that picks each character's bit
};

// 0x80 in bytes 6 and 7 of every 64-bit lane, from 0x80 in every byte: each interleave with zero
// keeps the upper half of a pair.
__attribute__((target("avx512f,avx512bw"))) inline __m512i pick_of(__m512i top) {
    const __m512i zero = _mm512_setzero_si512();
    // (The merging forms with every lane live: the plain ones start from an undefined register,
    // which this compiler takes for a read of an uninitialised value.)
    const __m512i words = _mm512_mask_unpacklo_epi16(zero, __mmask32(~0u), zero, top);
    return _mm512_mask_unpacklo_epi32(zero, __mmask16(0xFFFF), zero, words);
}

__attribute__((target("avx512f,avx512bw"))) inline FoldedScan fold_whole(const uint8_t* table) {
    const __m512i ones = all_ones(), one = _mm512_abs_epi8(ones);
    const __m512i top0 = nonzero(table + 128, one), top1 = nonzero(table + 192, one);
    return {{_mm512_add_epi8(nonzero(table, one), _mm512_add_epi8(top0, top0)),
             _mm512_add_epi8(nonzero(table + 64, one), _mm512_add_epi8(top1, top1))},
            pick_of(_mm512_avg_epu8(one, ones))};
}

// One bit per character of the 64 in v whose entry is nonzero. The affine map takes bit 7 of the
// character into bits 1 and 0 of the result, and its constant 1 flips bit 0.
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) inline __mmask64 stops64(const FoldedScan& t, __m512i v) {
    const __m512i which = _mm512_gf2p8affine_epi64_epi8(v, t.pick, 1);
    return _mm512_test_epi8_mask(_mm512_permutex2var_epi8(t.table.low, v, t.table.high), which);
}

// The lowest and highest set bit of a nonzero mask, read in 32-bit halves (a 32-bit program has
// no 64-bit move from a mask register). The half is chosen without a branch: which half holds
// the stop is as unpredictable as which block does, and each mispredicted branch costs about as
// much as scanning a few blocks.
__attribute__((target("avx512f,avx512bw"))) inline int32_t lowest(__mmask64 k) {
    const uint32_t low = _cvtmask32_u32(__mmask32(k)), high = _cvtmask32_u32(__mmask32(_kshiftri_mask64(k, 32)));
    const uint32_t in_high = -uint32_t(low == 0);   // all ones when the bit is in the high half
    return int32_t(in_high & 32) + __builtin_ctz(low | (high & in_high));
}
__attribute__((target("avx512f,avx512bw"))) inline int32_t highest(__mmask64 k) {
    const uint32_t low = _cvtmask32_u32(__mmask32(k)), high = _cvtmask32_u32(__mmask32(_kshiftri_mask64(k, 32)));
    const uint32_t in_low = -uint32_t(high == 0);   // all ones when the bit is in the low half
    return 63 - int32_t(in_low & 32) - __builtin_clz(high | (low & in_low));
}

// The mask of the first r characters of a block, 0 < r < 64.
__attribute__((target("avx512f,avx512bw"))) inline __mmask64 first_of(int32_t r) {
    return _cvtu64_mask64(~uint64_t(0) >> (64 - r));
}

// The position (from 1) of the first stop of a block at i with the mask k of its stops, or 0.
__attribute__((target("avx512f,avx512bw"))) inline int32_t first_stop(int32_t i, __mmask64 k) {
    return _kortestz_mask64_u8(k, k) ? 0 : i + lowest(k) + 1;
}

// A string shorter than a block, read under a mask; kept apart so that the long scan's start
// builds no mask.
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"), noinline)) int32_t scan_short_whole(const uint8_t* p,
                                                                                                int32_t n,
                                                                                                const uint8_t* table) {
    if (n <= 0)
        return 0;
    const FoldedScan t = fold_whole(table);
    const __mmask64 live = first_of(n);
    return first_stop(0, _kand_mask64(stops64(t, _mm512_maskz_loadu_epi8(live, p)), live));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) int32_t scan_forward_whole(const uint8_t* p, int32_t n,
                                                                                        const uint8_t* table) {
    if (n < 64)
        return scan_short_whole(p, n, table);
    const FoldedScan t = fold_whole(table);
    int32_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __mmask64 a = stops64(t, _mm512_loadu_si512(p + i)), b = stops64(t, _mm512_loadu_si512(p + i + 64));
        if (!_kortestz_mask64_u8(a, b))
            return _kortestz_mask64_u8(a, a) ? i + 64 + lowest(b) + 1 : i + lowest(a) + 1;
    }
    if (i + 64 < n) {
        const __mmask64 k = stops64(t, _mm512_loadu_si512(p + i));
        if (!_kortestz_mask64_u8(k, k))
            return i + lowest(k) + 1;
    }
    return i >= n ? 0 : first_stop(n - 64, stops64(t, _mm512_loadu_si512(p + n - 64)));
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) int32_t scan_backward_whole(const uint8_t* p, int32_t n,
                                                                                         const uint8_t* table) {
    int32_t i = n - 1;
    const FoldedScan t = fold_whole(table);
    for (; i >= 63; i -= 64) {
        __mmask64 k = stops64(t, _mm512_loadu_si512(p + i - 63));
        if (!_kortestz_mask64_u8(k, k))
            return i - 63 + highest(k) + 1;
    }
    if (i >= 0) {
        const __mmask64 live = first_of(i + 1);
        __mmask64 k = _kand_mask64(stops64(t, _mm512_maskz_loadu_epi8(live, p)), live);
        if (!_kortestz_mask64_u8(k, k))
            return highest(k) + 1;
    }
    return 0;
}

__attribute__((target("ssse3"))) int32_t scan_backward_vector(const uint8_t* p, int32_t n, const uint8_t* table) {
    int32_t i = n - 1;
    const BitRows rows = fold(table);
    for (; i >= 15; i -= 16)
        if (uint32_t m = stops(rows, p + i - 15))
            return i - 15 + (31 - __builtin_clz(m)) + 1;
    return scan_backward_bytes(p, i + 1, table);
}

int32_t find_bytes(const uint8_t* x, int32_t n, const uint8_t* y, int32_t m, int32_t from) {
    if (n - from < m)
        return -1;
    const void* hit = memmem(x + from, size_t(n - from), y, size_t(m));
    return hit ? int32_t(static_cast<const uint8_t*>(hit) - x) : -1;
}

// Whether the candidate at i, whose first and last characters match, is an occurrence.
inline bool matches_at(const uint8_t* x, int32_t i, const uint8_t* y, int32_t m) {
    return m <= 2 || std::memcmp(x + i + 1, y + 1, size_t(m - 2)) == 0;
}

__attribute__((target("sse2"))) int32_t find_narrow(const uint8_t* x, int32_t n, const uint8_t* y, int32_t m) {
    const __m128i first = _mm_set1_epi8(char(y[0])), last = _mm_set1_epi8(char(y[m - 1]));
    int32_t i = 0;
    for (; i + m - 1 + 16 <= n; i += 16) {
        __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + m - 1));
        for (uint32_t c = uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(f, first), _mm_cmpeq_epi8(l, last))));
             c; c &= c - 1)
            if (matches_at(x, i + __builtin_ctz(c), y, m))
                return i + __builtin_ctz(c);
    }
    return find_bytes(x, n, y, m, i);
}

__attribute__((target("avx2"))) int32_t find_wide(const uint8_t* x, int32_t n, const uint8_t* y, int32_t m) {
    const __m256i first = _mm256_set1_epi8(char(y[0])), last = _mm256_set1_epi8(char(y[m - 1]));
    int32_t i = 0;
    for (; i + m - 1 + 32 <= n; i += 32) {
        __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i + m - 1));
        for (uint32_t c = uint32_t(
                 _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(f, first), _mm256_cmpeq_epi8(l, last))));
             c; c &= c - 1)
            if (matches_at(x, i + __builtin_ctz(c), y, m))
                return i + __builtin_ctz(c);
    }
    if (i + m - 1 + 16 <= n) {
        const __m128i f1 = _mm_set1_epi8(char(y[0])), l1 = _mm_set1_epi8(char(y[m - 1]));
        __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + m - 1));
        for (uint32_t c = uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(f, f1), _mm_cmpeq_epi8(l, l1))));
             c; c &= c - 1)
            if (matches_at(x, i + __builtin_ctz(c), y, m))
                return i + __builtin_ctz(c);
        i += 16;
    }
    return find_bytes(x, n, y, m, i);
}

int64_t sum_words_bytes(const uint8_t* p, int32_t n, bool is_unsigned) {
    int64_t a = 0, b = 0;
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint32_t u, v;
        std::memcpy(&u, p + 4 * i, 4);
        std::memcpy(&v, p + 4 * i + 4, 4);
        a += is_unsigned ? int64_t(u) : int64_t(int32_t(u));
        b += is_unsigned ? int64_t(v) : int64_t(int32_t(v));
    }
    if (i < n) {
        uint32_t u;
        std::memcpy(&u, p + 4 * i, 4);
        a += is_unsigned ? int64_t(u) : int64_t(int32_t(u));
    }
    return a + b;
}

__attribute__((target("avx2"))) int64_t sum_words_wide(const uint8_t* p, int32_t n, bool is_unsigned) {
    __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
    int32_t i = 0;
    if (is_unsigned) {
        for (; i + 8 <= n; i += 8) {
            a = _mm256_add_epi64(a, _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i))));
            b = _mm256_add_epi64(b, _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i + 16))));
        }
    } else {
        for (; i + 8 <= n; i += 8) {
            a = _mm256_add_epi64(a, _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i))));
            b = _mm256_add_epi64(b, _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i + 16))));
        }
    }
    alignas(32) int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), _mm256_add_epi64(a, b));
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + sum_words_bytes(p + 4 * i, n - i, is_unsigned);
}

// The stop table of a set: every entry one value, then the set's characters the other. The scan
// reads the table straight after its build, and reads it fastest when the fill was a few
// whole-register stores; the C library's memset of 256 bytes costs as much as scanning several
// hundred characters. The set's characters are stored four a step with the entry as an
// immediate, which keeps the build's instructions few: a VERIFY or SEARCH call waits for them to
// pass before the scan's own start.
// The walk is by the set's address alone, which leaves a 32-bit program's registers enough for
// the table, the set, its end and a character: no count kept on the stack.
__attribute__((always_inline)) inline void mark(uint8_t* table, const uint8_t* set, int32_t n, uint8_t entry) {
    const uint8_t* const end = set + n;
    for (; end - set >= 4; set += 4) {
        table[set[0]] = entry;
        table[set[1]] = entry;
        table[set[2]] = entry;
        table[set[3]] = entry;
    }
    for (; set < end; ++set)
        table[*set] = entry;
}

// The fill's value made opaque to the compiler at each store: it would otherwise take the loop of
// stores of one value for a memset and expand it into 64 four-byte stores, which cost several
// times the whole-register stores and which the scan's 16-byte loads of the table cannot take
// from the store buffer.
template <typename V> __attribute__((always_inline)) inline void opaque(V& v) {
    asm("" : "+x"(v));
}

// A store that crosses a page costs as much as the whole VERIFY, and a table on the stack (where
// a program keeps it) starts anywhere a 16-byte step allows. A table that straddles a page is
// stored in the 64-byte blocks of memory it covers, its first and last under a mask, so that no
// store crosses the page; any other in four whole stores, which the scan's loads of the table
// take straight from the store buffer.
__attribute__((target("avx512f,avx512bw"))) inline void build_whole(uint8_t* table, const uint8_t* set, int32_t n,
                                                                    uint8_t in_set) {
    const __m512i v = _mm512_set1_epi8(char(~in_set));
    const uint32_t at = uint32_t(reinterpret_cast<uintptr_t>(table)), skew = at & 63;
    if (skew == 0 || (at & 4095) <= 4096 - 256) {
        for (int k = 0; k < 256; k += 64)
            _mm512_storeu_si512(table + k, v);
    } else {
        uint8_t* block = table - skew;
        const __mmask64 head = _cvtu64_mask64(~uint64_t(0) << skew);
        _mm512_mask_storeu_epi8(block, head, v);
        for (int k = 64; k < 256; k += 64)
            _mm512_storeu_si512(block + k, v);
        _mm512_mask_storeu_epi8(block + 256, _knot_mask64(head), v);
    }
    mark(table, set, n, in_set);
}
// Without masked stores a table that straddles a page is stored 16 bytes at a time, which no
// table at a 16-byte step splits across the page. The eight whole stores are written out: as a
// loop they cost three more instructions each, a quarter of the whole build. Compiled for AVX2,
// the width that calls it, whose whole-register compare makes a fill of ones in a register: the
// build reads no constant and needs no address of its own library's data.
__attribute__((target("avx2"), always_inline)) inline void build_wide(uint8_t* table, const uint8_t* set, int32_t n,
                                                                     uint8_t in_set) {
    __m256i v = _mm256_set1_epi8(char(~in_set));
    if ((uint32_t(reinterpret_cast<uintptr_t>(table)) & 4095) <= 4096 - 256) {
#pragma GCC unroll 8
        for (int k = 0; k < 256; k += 32) {
            opaque(v);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(table + k), v);
        }
    } else {
        for (int k = 0; k < 256; k += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(table + k), _mm256_castsi256_si128(v));
    }
    mark(table, set, n, in_set);
}
__attribute__((target("sse2"))) inline void build_narrow(uint8_t* table, const uint8_t* set, int32_t n, uint8_t in_set) {
    __m128i v = _mm_set1_epi8(char(~in_set));
    for (int k = 0; k < 256; k += 16) {
        opaque(v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + k), v);
    }
    mark(table, set, n, in_set);
}
inline void build_bytes(uint8_t* table, const uint8_t* set, int32_t n, uint8_t in_set) {
    std::memset(table, uint8_t(~in_set), 256);
    mark(table, set, n, in_set);
}

__attribute__((target("xsave"))) ScanWidth ask_processor() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return ScanWidth::kBytes;
    const bool sse2 = d & bit_SSE2, ssse3 = c & bit_SSSE3;
    const bool ymm = (c & bit_OSXSAVE) && (c & bit_AVX) && (_xgetbv(0) & 6) == 6;
    unsigned b7 = 0;
    unsigned c7 = 0;
    if (ymm && __get_cpuid_max(0, nullptr) >= 7)
        __cpuid_count(7, 0, a, b7, c7, d);
    // The mask registers and the whole ZMM registers kept by the operating system as well.
    const bool zmm = ymm && (_xgetbv(0) & 0xE6) == 0xE6;
    if (zmm && (b7 & bit_AVX512F) && (b7 & bit_AVX512BW) && (c7 & bit_AVX512VBMI) && (c7 & bit_GFNI) && (b7 & bit_AVX2))
        return ScanWidth::kAvx512;
    if (ymm && (b7 & bit_AVX2))
        return ScanWidth::kAvx2;
    return sse2 && ssse3 ? ScanWidth::kSsse3 : ScanWidth::kBytes;
}

}  // namespace

// What the processor offers, asked with CPUID at the first long scan and not at load: the
// compiler's own processor model runs its CPUID probes in a constructor of every program that
// links it, and a CPUID can cost microseconds under a hypervisor. AVX2 also needs the operating
// system to keep the YMM registers (XGETBV). Two threads asking at once store the same answer.
int8_t g_scan_width = -1;

ScanWidth ask_scan_width() {
    g_scan_width = int8_t(ask_processor());
    return ScanWidth(g_scan_width);
}

// The entries of each width, which the header's dispatch calls straight from the built-ins.
__attribute__((target("avx512f,avx512bw"))) void build_search_avx512(uint8_t* table, const uint8_t* set, int32_t n) {
    build_whole(table, set, n, 0xFF);
}
__attribute__((target("avx512f,avx512bw"))) void build_verify_avx512(uint8_t* table, const uint8_t* set, int32_t n) {
    build_whole(table, set, n, 0);
}
__attribute__((target("avx2"))) void build_search_avx2(uint8_t* table, const uint8_t* set, int32_t n) {
    build_wide(table, set, n, 0xFF);
}
__attribute__((target("avx2"))) void build_verify_avx2(uint8_t* table, const uint8_t* set, int32_t n) {
    build_wide(table, set, n, 0);
}
__attribute__((target("sse2"))) void build_search_ssse3(uint8_t* table, const uint8_t* set, int32_t n) {
    build_narrow(table, set, n, 0xFF);
}
__attribute__((target("sse2"))) void build_verify_ssse3(uint8_t* table, const uint8_t* set, int32_t n) {
    build_narrow(table, set, n, 0);
}
void build_search_plain(uint8_t* table, const uint8_t* set, int32_t n) {
    build_bytes(table, set, n, 0xFF);
}
void build_verify_plain(uint8_t* table, const uint8_t* set, int32_t n) {
    build_bytes(table, set, n, 0);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) int32_t scan_forward_avx512(const uint8_t* p, int32_t n,
                                                                                         const uint8_t* table) {
    return scan_forward_whole(p, n, table);
}
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) int32_t scan_backward_avx512(const uint8_t* p, int32_t n,
                                                                                          const uint8_t* table) {
    return scan_backward_whole(p, n, table);
}
__attribute__((target("avx2"))) int32_t scan_forward_avx2(const uint8_t* p, int32_t n, const uint8_t* table) {
    return scan_forward_wide(p, n, table);
}
__attribute__((target("avx2"))) int32_t scan_backward_avx2(const uint8_t* p, int32_t n, const uint8_t* table) {
    return scan_backward_wide(p, n, table);
}
__attribute__((target("ssse3"))) int32_t scan_forward_ssse3(const uint8_t* p, int32_t n, const uint8_t* table) {
    return scan_forward_vector(p, n, table);
}
__attribute__((target("ssse3"))) int32_t scan_backward_ssse3(const uint8_t* p, int32_t n, const uint8_t* table) {
    return scan_backward_vector(p, n, table);
}
int32_t scan_forward_plain(const uint8_t* p, int32_t n, const uint8_t* table) {
    return scan_forward_bytes(p, n, table);
}
int32_t scan_backward_plain(const uint8_t* p, int32_t n, const uint8_t* table) {
    return scan_backward_bytes(p, n, table);
}

int32_t scan_table_with(ScanWidth width, const uint8_t* p, int32_t n, const uint8_t* table, int32_t start,
                        bool forward) {
    if (!forward)
        return scan_backward_of(width, p, start, table);
    const int32_t at = scan_forward_of(width, p + (start - 1), n - (start - 1), table);
    return at ? at + (start - 1) : 0;
}

void build_table_with(ScanWidth width, uint8_t* table, const uint8_t* set, int32_t n, bool stops_in_set) {
    build_of(width, table, set, n, stops_in_set);
}

int32_t find_substring_with(ScanWidth width, const uint8_t* x, int32_t n, const uint8_t* y, int32_t m) {
    return width >= ScanWidth::kAvx2 ? find_wide(x, n, y, m)
         : width == ScanWidth::kSsse3 ? find_narrow(x, n, y, m)
                                      : find_bytes(x, n, y, m, 0);
}

int64_t sum_words_with(ScanWidth width, const uint8_t* p, int32_t n, bool is_unsigned) {
    return width >= ScanWidth::kAvx2 ? sum_words_wide(p, n, is_unsigned) : sum_words_bytes(p, n, is_unsigned);
}

int64_t sum_words(const uint8_t* p, int32_t n, bool is_unsigned) {
    return sum_words_with(n >= kVectorFrom ? widest() : ScanWidth::kBytes, p, n, is_unsigned);
}

int32_t find_substring(const uint8_t* x, int32_t n, const uint8_t* y, int32_t m) {
    return find_substring_with(n >= kVectorFrom ? widest() : ScanWidth::kBytes, x, n, y, m);
}

}  // namespace plrt::builtins
