// The vector scans of the string built-ins, with every instruction set this processor offers and
// through the built-ins' entries, each answer held against the scan's definition; the scans'
// source is compiled into this test, so that each width can be asked for by name.
// - The table scan of VERIFY, SEARCH and TRIM: one stopping character at every position of
//   strings of lengths around the steps, under sets that reach every high nibble (bytes above
//   127 included), forward and backward from several starts.
// - The substring search of INDEX: texts over two letters (candidates whose first and last
//   characters match everywhere), substrings of 1 to 40 characters planted at every position,
//   found or absent, and from every start.
// - The sum of 32-bit integers: rows of every length around the steps, at every misalignment,
//   of extreme and random words, signed and unsigned.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "plrt/builtins/vector_scans.h"
#include "plrtlib/services.h"

namespace {

using plrt::builtins::ScanWidth;

int32_t definition(const std::string& x, const uint8_t* table, int32_t start, bool forward) {
    const int32_t n = int32_t(x.size());
    for (int32_t i = start; forward ? i <= n : i >= 1; i += forward ? 1 : -1)
        if (table[uint8_t(x[size_t(i - 1)])])
            return i;
    return 0;
}

std::vector<ScanWidth> widths() {
    __builtin_cpu_init();
    std::vector<ScanWidth> w{ScanWidth::kBytes};
    if (__builtin_cpu_supports("ssse3"))
        w.push_back(ScanWidth::kSsse3);
    if (__builtin_cpu_supports("avx2"))
        w.push_back(ScanWidth::kAvx2);
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni"))
        w.push_back(ScanWidth::kAvx512);
    return w;
}

// A page between two inaccessible ones: a string laid at its end (or its start) makes any read
// past the string's last (or before its first) character fault.
class GuardedPage {
public:
    GuardedPage() {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        base_ = static_cast<uint8_t*>(mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED)
            base_ = nullptr;
        else if (mprotect(base_, page_, PROT_NONE) || mprotect(base_ + 2 * page_, page_, PROT_NONE))
            base_ = nullptr;
    }
    ~GuardedPage() {
        if (base_)
            munmap(base_, 3 * page_);
    }
    bool ok() const { return base_ != nullptr; }
    size_t size() const { return page_; }
    uint8_t* at_end(const std::string& x) const { return place(base_ + 2 * page_ - x.size(), x); }
    uint8_t* at_start(const std::string& x) const { return place(base_ + page_, x); }

private:
    static uint8_t* place(uint8_t* p, const std::string& x) {
        std::memcpy(p, x.data(), x.size());
        return p;
    }
    size_t page_ = 0;
    uint8_t* base_ = nullptr;
};

TEST(VectorScans, EveryWidthFindsTheStopAtEveryPosition) {
    std::mt19937 rng(20261227);
    const std::vector<ScanWidth> all = widths();
    size_t checked = 0;
    for (int set_size : {1, 5, 16, 100, 255}) {
        std::string set;
        for (int k = 0; k < set_size; ++k)
            set.push_back(char(rng() % 256));
        for (int kind : {1, 2}) {   // VERIFY, SEARCH
            uint8_t table[256];
            _KVAPBCVB(set.data(), int32_t(set.size()), 0, kind, table);
            std::string go, stop;   // characters that let the scan go on, and that stop it
            for (int c = 0; c < 256; ++c)
                (table[c] ? stop : go).push_back(char(c));
            if (go.empty() || stop.empty())
                continue;
            for (int32_t n : {1, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100, 257}) {
                for (int32_t at = -1; at < n; ++at) {
                    std::string x(size_t(n), ' ');
                    for (char& c : x)
                        c = go[rng() % go.size()];
                    if (at >= 0)
                        x[size_t(at)] = stop[rng() % stop.size()];
                    const auto* p = reinterpret_cast<const uint8_t*>(x.data());
                    for (bool forward : {true, false}) {
                        const int32_t first = forward ? 1 : n;
                        const int32_t other = forward ? 1 + int32_t(rng() % uint32_t(n)) : 1 + int32_t(rng() % uint32_t(n));
                        for (int32_t start : {first, other}) {
                            const int32_t want = definition(x, table, start, forward);
                            for (ScanWidth w : all)
                                ASSERT_EQ(plrt::builtins::scan_table_with(w, p, n, table, start, forward), want)
                                    << "width " << int(w) << " set " << set_size << " kind " << kind << " n " << n
                                    << " at " << at << " start " << start << (forward ? "" : " backward");
                            ASSERT_EQ(_KVAPBCVR(x.data(), n, 0, table, start, forward ? 1 : -1), want);
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 10000u);
}

// Random sets of 0 to 256 characters (repeats and bytes above 127 included) for VERIFY and
// SEARCH: the built table against the set's definition, then strings of 0 to 2000 characters
// with their first stop (forward) or last (backward) at every position or none, laid against a
// guard page on either side, through every width and the entry, against a plain loop.
TEST(VectorScans, RandomSetsAndGuardedStringsMatchThePlainLoop) {
    std::mt19937 rng(33);
    const std::vector<ScanWidth> all = widths();
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    ASSERT_GE(page.size(), 2000u);
    std::vector<int32_t> lengths{0, 1, 2, 15, 16, 17, 31, 33, 47, 48, 49, 63, 64, 65, 127, 128, 129, 191, 255, 1000, 2000};
    for (int k = 0; k < 12; ++k)
        lengths.push_back(int32_t(rng() % 2001));
    size_t checked = 0;
    for (int32_t n : lengths) {
        for (int kind : {1, 2}) {
            const bool verify = kind == 1;
            // The set: all 256 characters in a random order, or a random draw of 0 to 255.
            const uint32_t set_size = rng() % 5 == 0 ? 256u : rng() % 257;
            std::string set;
            if (set_size == 256) {
                for (int c = 0; c < 256; ++c)
                    set.push_back(char(c));
                std::shuffle(set.begin(), set.end(), rng);
            } else {
                for (uint32_t j = 0; j < set_size; ++j)
                    set.push_back(char(rng() % 256));
            }
            uint8_t table[256];
            _KVAPBCVB(set.data(), int32_t(set.size()), 0, kind, table);
            bool in_set[256] = {};
            for (char c : set)
                in_set[uint8_t(c)] = true;
            std::string go, stop;
            for (int c = 0; c < 256; ++c) {
                ASSERT_EQ(table[c], in_set[c] != verify ? 0xFF : 0) << "set of " << set.size() << " kind " << kind;
                (table[c] ? stop : go).push_back(char(c));
            }
            auto any = [&] { return char(rng() % 256); };
            for (int32_t at = -1; at < n; ++at) {
                if ((stop.empty() && at >= 0) || (go.empty() && at > 0))
                    continue;   // no stop to plant, or every character stops
                for (bool forward : {true, false}) {
                    // Only characters that let the scan go on between the start and the stop.
                    std::string x(size_t(n), ' ');
                    for (int32_t j = 0; j < n; ++j) {
                        const bool before = forward ? j < at || at < 0 : j > at;
                        x[size_t(j)] = before ? (go.empty() ? any() : go[rng() % go.size()]) : any();
                    }
                    if (at >= 0)
                        x[size_t(at)] = stop[rng() % stop.size()];
                    const int32_t first = forward ? 1 : n;
                    const int32_t other = n ? 1 + int32_t(rng() % uint32_t(n)) : first;
                    for (bool at_end : {true, false}) {
                        const uint8_t* p = at_end ? page.at_end(x) : page.at_start(x);
                        for (int32_t start : {first, other}) {
                            const int32_t want = definition(x, table, start, forward);
                            for (ScanWidth w : all)
                                ASSERT_EQ(plrt::builtins::scan_table_with(w, p, n, table, start, forward), want)
                                    << "width " << int(w) << " set " << set.size() << " kind " << kind << " n " << n
                                    << " at " << at << " start " << start << (forward ? "" : " backward")
                                    << (at_end ? " at the page end" : " at the page start");
                            ASSERT_EQ(_KVAPBCVR(p, n, 0, table, start, forward ? 1 : -1), want);
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 20000u);
}

// The table of a set in every width: sets of 0 to 256 characters with repeats, with and without
// the characters 0x00 and 0xFF, for VERIFY and SEARCH, against the set's definition.
TEST(VectorScans, EveryWidthBuildsTheTableOfTheSet) {
    std::mt19937 rng(152);
    const std::vector<ScanWidth> all = widths();
    for (int32_t size : {0, 1, 2, 3, 4, 5, 13, 16, 17, 32, 33, 64, 65, 255, 256}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::string set;
            for (int32_t k = 0; k < size; ++k)
                set.push_back(char(shape == 3 ? rng() % 4 : rng() % 256));   // shape 3: many repeats
            if (shape == 1 && size > 0)
                set[0] = '\0', set[size_t(size - 1)] = char(0xFF);
            if (shape == 2 && size >= 2)
                set[size_t(size / 2)] = set[0];   // a repeat in the middle
            bool in_set[256] = {};
            for (char c : set)
                in_set[uint8_t(c)] = true;
            for (bool stops : {false, true}) {
                for (ScanWidth w : all) {
                    uint8_t table[256 + 2];
                    std::memset(table, 0x5A, sizeof table);   // the bytes around the table stay
                    plrt::builtins::build_table_with(w, table + 1, reinterpret_cast<const uint8_t*>(set.data()), size,
                                                     stops);
                    ASSERT_EQ(table[0], 0x5A);
                    ASSERT_EQ(table[257], 0x5A);
                    for (int c = 0; c < 256; ++c)
                        ASSERT_EQ(table[1 + c], in_set[c] == stops ? 0xFF : 0)
                            << "width " << int(w) << " set of " << size << " shape " << shape << " character " << c;
                }
            }
        }
    }
}

// A table that straddles a page boundary, at every byte offset across it, and tables that end at
// the last byte before an inaccessible page or start at the first after one: every width builds
// exactly the 256 entries (the bytes around them stay, nothing is written outside the pages),
// and the scans read it right.
TEST(VectorScans, EveryWidthBuildsAndReadsATableAcrossAPage) {
    const std::vector<ScanWidth> all = widths();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    auto* base = static_cast<uint8_t*>(mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(base + 3 * page, page, PROT_NONE), 0);
    uint8_t* const first = base + page;   // two accessible pages
    std::vector<size_t> offsets;
    for (size_t k = 1; k < 256; ++k)
        offsets.push_back(page - k);
    for (size_t k : {size_t(0), size_t(1), size_t(16), size_t(48), 2 * page - 256, 2 * page - 257, 2 * page - 272})
        offsets.push_back(k);
    const std::string set = std::string("etaoin shrdlu") + '\0' + char(0xFF) + char(0x80) + char(0x7F);
    bool in_set[256] = {};
    for (char c : set)
        in_set[uint8_t(c)] = true;
    std::string x(200, 'e');
    x[150] = 'Z';
    for (size_t offset : offsets) {
        for (bool stops : {false, true}) {
            for (ScanWidth w : all) {
                std::memset(first, 0x5A, 2 * page);
                uint8_t* table = first + offset;
                plrt::builtins::build_table_with(w, table, reinterpret_cast<const uint8_t*>(set.data()),
                                                 int32_t(set.size()), stops);
                for (size_t k = 0; k < 2 * page; ++k) {
                    if (k < offset || k >= offset + 256) {
                        ASSERT_EQ(first[k], 0x5A) << "width " << int(w) << " offset " << offset << " byte " << k;
                    }
                }
                for (int c = 0; c < 256; ++c)
                    ASSERT_EQ(table[c], in_set[c] == stops ? 0xFF : 0) << "width " << int(w) << " offset " << offset;
                const int32_t want = stops ? 1 : 151;   // 'e' is in the set, 'Z' the first character outside it
                ASSERT_EQ(plrt::builtins::scan_table_with(w, reinterpret_cast<const uint8_t*>(x.data()), 200, table, 1,
                                                          true),
                          want);
            }
        }
    }
    munmap(base, 4 * page);
}

// Strings of every length from 0 to 130 and around the next steps, laid against a guard page on
// either side, with one stop at every position (or none) and only characters that go on
// elsewhere, forward and backward from either end and from a drawn start, in every width. The
// tables have entries of any nonzero value (a compiled program's own TRIM tables need not hold
// 0xFF), and characters of both halves stop and go on.
TEST(VectorScans, EveryWidthFindsTheStopAroundEveryBlockBoundary) {
    std::mt19937 rng(64);
    const std::vector<ScanWidth> all = widths();
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    std::vector<int32_t> lengths;
    for (int32_t n = 0; n <= 130; ++n)
        lengths.push_back(n);
    for (int32_t n : {191, 192, 193, 255, 256, 257, 383, 384, 385})
        lengths.push_back(n);
    size_t checked = 0;
    for (int round = 0; round < 2; ++round) {
        uint8_t table[256];
        for (int c = 0; c < 256; ++c)
            table[c] = rng() % 3 == 0 ? uint8_t(1 + rng() % 255) : 0;
        table[0] = round ? 0x80 : 0;   // 0x00 and 0xFF go on in one round and stop in the other
        table[255] = round ? 0 : 0x01;
        std::string go, stop;
        for (int c = 0; c < 256; ++c)
            (table[c] ? stop : go).push_back(char(c));
        for (int32_t n : lengths) {
            for (int32_t at = -1; at < n; ++at) {
                std::string x(size_t(n), ' ');
                for (char& c : x)
                    c = go[rng() % go.size()];
                if (at >= 0)
                    x[size_t(at)] = stop[rng() % stop.size()];
                for (bool at_end : {true, false}) {
                    const uint8_t* p = at_end ? page.at_end(x) : page.at_start(x);
                    for (bool forward : {true, false}) {
                        if (n == 0)
                            continue;
                        const int32_t drawn = 1 + int32_t(rng() % uint32_t(n));
                        for (int32_t start : {forward ? 1 : n, drawn}) {
                            const int32_t want = definition(x, table, start, forward);
                            for (ScanWidth w : all)
                                ASSERT_EQ(plrt::builtins::scan_table_with(w, p, n, table, start, forward), want)
                                    << "width " << int(w) << " n " << n << " at " << at << " start " << start
                                    << (forward ? "" : " backward") << (at_end ? " at the page end" : " at the page start");
                            ASSERT_EQ(_KVAPBCVR(p, n, 0, table, start, forward ? 1 : -1), want);
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 50000u);
}

// Sets built around each character c in every width and scanned at once in every width, as VERIFY
// and SEARCH do: c alone, c with c + 128, c with the 15 others of its low nibble (a whole row of
// the scans' folded table), those and one more, all but c, and all 256. Strings of the lengths the
// scans step through and of 1 KB end at a guard page, with their only stop first, last or nowhere:
// a table stored in pieces the scan cannot read back, or a row or bit of the fold misplaced, shows
// as a wrong answer for some character.
TEST(VectorScans, EveryWidthStopsOnExactlyTheCharactersOfItsSet) {
    std::mt19937 rng(256);
    const std::vector<ScanWidth> all = widths();
    GuardedPage page;
    ASSERT_TRUE(page.ok());
    size_t checked = 0;
    for (int c = 0; c < 256; ++c) {
        std::string row;   // c and the other characters of its low nibble
        for (int h = 0; h < 16; ++h)
            row.push_back(char((c & 0x0F) | ((c ^ (h << 4)) & 0xF0)));
        std::string but_c, every;
        for (int k = 0; k < 256; ++k) {
            every.push_back(char(k));
            if (k != c)
                but_c.push_back(char(k));
        }
        const std::string sets[] = {std::string(1, char(c)), {char(c), char(c ^ 0x80)}, row,
                                    row + char(c ^ 0x01), but_c, every};
        for (const std::string& set : sets) {
            for (bool stops : {false, true}) {
                for (ScanWidth build : all) {
                    for (ScanWidth scan : all) {
                        uint8_t table[256];
                        plrt::builtins::build_table_with(build, table, reinterpret_cast<const uint8_t*>(set.data()),
                                                         int32_t(set.size()), stops);
                        std::string go, stop;
                        for (int k = 0; k < 256; ++k)
                            (table[k] ? stop : go).push_back(char(k));
                        const size_t distinct = std::set<char>(set.begin(), set.end()).size();
                        ASSERT_EQ(stop.size(), stops ? distinct : 256 - distinct);
                        if (go.empty())
                            continue;
                        for (int32_t n : {64, 100, 1024}) {
                            for (int32_t at : {-1, 0, n - 1}) {
                                if (at >= 0 && stop.empty())
                                    continue;
                                std::string x(size_t(n), ' ');
                                for (char& ch : x)
                                    ch = go[rng() % go.size()];
                                if (at >= 0)
                                    x[size_t(at)] = stop[rng() % stop.size()];
                                const uint8_t* p = page.at_end(x);
                                ASSERT_EQ(plrt::builtins::scan_table_with(scan, p, n, table, 1, true), at + 1)
                                    << "built in width " << int(build) << " scanned in width " << int(scan)
                                    << " character " << c << " set of " << set.size() << (stops ? " SEARCH" : " VERIFY")
                                    << " n " << n << " stop at " << at;
                                ++checked;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 50000u);
}

TEST(VectorScans, EveryWidthFindsTheFirstOccurrence) {
    std::mt19937 rng(1227);
    const std::vector<ScanWidth> all = widths();
    size_t checked = 0;
    for (int32_t n : {1, 2, 16, 31, 32, 33, 47, 48, 49, 64, 80, 100, 257}) {
        for (int32_t m : {1, 2, 3, 5, 16, 17, 31, 32, 33, 40}) {
            if (m > n)
                continue;
            for (int32_t at = -1; at + m <= n; ++at) {
                std::string x(size_t(n), ' ');
                for (char& c : x)
                    c = "ab"[rng() % 2];
                std::string y(size_t(m), ' ');
                for (char& c : y)
                    c = "ab"[rng() % 2];
                if (m > 1 && at < 0)
                    y[size_t(m / 2)] = 'c';   // absent, though first and last characters match often
                if (at >= 0)
                    x.replace(size_t(at), size_t(m), y);
                const auto* xp = reinterpret_cast<const uint8_t*>(x.data());
                const auto* yp = reinterpret_cast<const uint8_t*>(y.data());
                const size_t found = x.find(y);
                const int32_t want = found == std::string::npos ? -1 : int32_t(found);
                for (ScanWidth w : all)
                    ASSERT_EQ(plrt::builtins::find_substring_with(w, xp, n, yp, m), want)
                        << "width " << int(w) << " n " << n << " m " << m << " at " << at;
                const int32_t start = 1 + int32_t(rng() % uint32_t(n));
                const size_t later = x.find(y, size_t(start - 1));
                ASSERT_EQ(_KVAPBCIX(x.data(), n, 0, y.data(), m, 0, start),
                          later == std::string::npos ? 0 : int32_t(later) + 1);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 3000u);
}

TEST(VectorScans, EveryWidthSumsWordsExactly) {
    std::mt19937 rng(31);
    const std::vector<ScanWidth> all = widths();
    const uint32_t extremes[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0u, 1u};
    for (int32_t n : {0, 1, 7, 8, 9, 15, 16, 17, 47, 48, 49, 100, 1000}) {
        for (int offset = 0; offset < 4; ++offset) {
            for (bool extreme : {false, true}) {
                std::vector<uint8_t> bytes(size_t(4 * n + offset));
                int64_t want_signed = 0, want_unsigned = 0;
                for (int32_t i = 0; i < n; ++i) {
                    const uint32_t w = extreme ? extremes[rng() % 5] : uint32_t(rng());
                    std::memcpy(bytes.data() + offset + 4 * i, &w, 4);
                    want_signed += int32_t(w);
                    want_unsigned += w;
                }
                for (ScanWidth w : all) {
                    EXPECT_EQ(plrt::builtins::sum_words_with(w, bytes.data() + offset, n, false), want_signed)
                        << "width " << int(w) << " n " << n << " offset " << offset;
                    EXPECT_EQ(plrt::builtins::sum_words_with(w, bytes.data() + offset, n, true), want_unsigned)
                        << "width " << int(w) << " n " << n << " offset " << offset;
                }
            }
        }
    }
}

}  // namespace
