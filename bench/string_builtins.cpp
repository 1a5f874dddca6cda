// The character-string built-ins INDEX, VERIFY, SEARCH and TRANSLATE over 1 KB strings against
// glibc's memmem, strspn and strcspn and a table-lookup C loop.
//
// The strings are text of a fixed seed: lower-case words and blanks, each with the thing looked
// for at a position drawn over the whole string (or missing): a needle of 2-16 characters cut from
// the string itself or absent from it for INDEX, the first character outside the set for VERIFY,
// the first of the set for SEARCH. VERIFY and SEARCH build their table on every call, as strspn
// and strcspn do. Every pair first compares the answers of both sides over all its inputs
// (MISMATCH and exit status 1 when they differ), then times the two sides in turn, `rounds`
// times, each keeping its best.
//
//   bench_string_builtins [rounds]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plrtlib/services.h"

namespace {

constexpr int kLength = 1024;
constexpr int kStrings = 256;

struct Input {
    std::string x;       // kLength characters, NUL-ended for the C functions
    std::string needle;  // INDEX
    std::string set;     // VERIFY and SEARCH
};

volatile int32_t g_sink;

double seconds_of(void (*side)(const std::vector<Input>&), const std::vector<Input>& in) {
    auto t0 = std::chrono::steady_clock::now();
    for (int rep = 0; rep < 20; ++rep)
        side(in);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Pair {
    const char* name;
    const char* peer;
    void (*ours)(const std::vector<Input>&);
    void (*theirs)(const std::vector<Input>&);
    std::vector<Input> inputs;
};

std::string text(std::mt19937& rng, const char* alphabet) {
    std::string s(kLength, ' ');
    size_t n = std::strlen(alphabet);
    for (char& c : s)
        c = alphabet[rng() % n];
    return s;
}

// INDEX against memmem.
std::vector<int32_t> index_ours(const std::vector<Input>& in) {
    std::vector<int32_t> r;
    for (const Input& i : in)
        r.push_back(_KVAPBCIX(i.x.data(), kLength, 0, i.needle.data(), int32_t(i.needle.size()), 0, 1));
    return r;
}
std::vector<int32_t> index_theirs(const std::vector<Input>& in) {
    std::vector<int32_t> r;
    for (const Input& i : in) {
        const void* p = memmem(i.x.data(), kLength, i.needle.data(), i.needle.size());
        r.push_back(p ? int32_t(static_cast<const char*>(p) - i.x.data()) + 1 : 0);
    }
    return r;
}
void time_index_ours(const std::vector<Input>& in) {
    for (const Input& i : in)
        g_sink = _KVAPBCIX(i.x.data(), kLength, 0, i.needle.data(), int32_t(i.needle.size()), 0, 1);
}
void time_index_theirs(const std::vector<Input>& in) {
    for (const Input& i : in)
        g_sink = int32_t(reinterpret_cast<uintptr_t>(memmem(i.x.data(), kLength, i.needle.data(), i.needle.size())));
}

// VERIFY against strspn and SEARCH against strcspn: positions from 1, 0 for none; the C
// functions' spans from 0, the length for none.
int32_t scan_ours(const Input& i, int32_t kind) {
    uint8_t table[256];
    _KVAPBCVB(i.set.data(), int32_t(i.set.size()), 0, kind, table);
    return _KVAPBCVR(i.x.data(), kLength, 0, table, 1, 1);
}
std::vector<int32_t> verify_ours(const std::vector<Input>& in) {
    std::vector<int32_t> r;
    for (const Input& i : in)
        r.push_back(scan_ours(i, 1));
    return r;
}
std::vector<int32_t> verify_theirs(const std::vector<Input>& in) {
    std::vector<int32_t> r;
    for (const Input& i : in) {
        size_t n = std::strspn(i.x.c_str(), i.set.c_str());
        r.push_back(n == size_t(kLength) ? 0 : int32_t(n) + 1);
    }
    return r;
}
void time_verify_ours(const std::vector<Input>& in) {
    for (const Input& i : in)
        g_sink = scan_ours(i, 1);
}
void time_verify_theirs(const std::vector<Input>& in) {
    for (const Input& i : in)
        g_sink = int32_t(std::strspn(i.x.c_str(), i.set.c_str()));
}
std::vector<int32_t> search_ours(const std::vector<Input>& in) {
    std::vector<int32_t> r;
    for (const Input& i : in)
        r.push_back(scan_ours(i, 2));
    return r;
}
std::vector<int32_t> search_theirs(const std::vector<Input>& in) {
    std::vector<int32_t> r;
    for (const Input& i : in) {
        size_t n = std::strcspn(i.x.c_str(), i.set.c_str());
        r.push_back(n == size_t(kLength) ? 0 : int32_t(n) + 1);
    }
    return r;
}
void time_search_ours(const std::vector<Input>& in) {
    for (const Input& i : in)
        g_sink = scan_ours(i, 2);
}
void time_search_theirs(const std::vector<Input>& in) {
    for (const Input& i : in)
        g_sink = int32_t(std::strcspn(i.x.c_str(), i.set.c_str()));
}

// TRANSLATE (lower case to upper) against the table-lookup loop, over a table both sides share.
uint8_t g_table[256];
char g_out[kLength];
__attribute__((noinline)) void lookup_loop(const uint8_t* in, size_t n, uint8_t* out, const uint8_t* table) {
    for (size_t k = 0; k < n; ++k)
        out[k] = table[in[k]];
}
std::vector<std::string> translate_ours(const std::vector<Input>& in) {
    std::vector<std::string> r;
    for (const Input& i : in) {
        _KVAPBCTR(i.x.data(), kLength, 0, g_out, 0, 0, g_table);
        r.emplace_back(g_out, kLength);
    }
    return r;
}
std::vector<std::string> translate_theirs(const std::vector<Input>& in) {
    std::vector<std::string> r;
    for (const Input& i : in) {
        lookup_loop(reinterpret_cast<const uint8_t*>(i.x.data()), kLength, reinterpret_cast<uint8_t*>(g_out), g_table);
        r.emplace_back(g_out, kLength);
    }
    return r;
}
void time_translate_ours(const std::vector<Input>& in) {
    for (const Input& i : in)
        _KVAPBCTR(i.x.data(), kLength, 0, g_out, 0, 0, g_table);
}
void time_translate_theirs(const std::vector<Input>& in) {
    for (const Input& i : in)
        lookup_loop(reinterpret_cast<const uint8_t*>(i.x.data()), kLength, reinterpret_cast<uint8_t*>(g_out), g_table);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    std::mt19937 rng(20261227);
    const char* words = "abcdefghijklmnopqrstuvwxyz      ";

    std::vector<Input> index, verify, search;
    for (int k = 0; k < kStrings; ++k) {
        Input i{text(rng, words), "", ""};
        size_t len = 2 + rng() % 15;
        if (k % 4 == 3) {
            i.needle = std::string(len, 'Q');  // absent: the text has no upper case
        } else {
            size_t at = rng() % (kLength - len + 1);
            i.needle = i.x.substr(at, len);
        }
        index.push_back(i);

        // VERIFY: text of the set's characters, the first other one at a drawn position.
        Input v{text(rng, "etaoin shrdlu"), "", "etaoin shrdlu"};
        size_t stop = rng() % (kLength + 1);
        if (stop < size_t(kLength))
            v.x[stop] = char('A' + rng() % 26);
        verify.push_back(v);

        Input s{text(rng, words), "", "XYZ0123456789"};
        size_t hit = rng() % (kLength + 1);
        if (hit < size_t(kLength))
            s.x[hit] = s.set[rng() % s.set.size()];
        search.push_back(s);
    }
    _KVAPBCTB("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26, 0, "abcdefghijklmnopqrstuvwxyz", 26, 0, g_table);

    bool same = true;
    auto check = [&](bool ok, const char* name) {
        if (!ok) {
            std::fprintf(stderr, "MISMATCH %s: the two sides' answers differ\n", name);
            same = false;
        }
    };
    check(index_ours(index) == index_theirs(index), "string.index");
    check(verify_ours(verify) == verify_theirs(verify), "string.verify");
    check(search_ours(search) == search_theirs(search), "string.search");
    check(translate_ours(index) == translate_theirs(index), "string.translate");
    if (!same)
        return 1;

    Pair pairs[] = {
        {"string.index", "memmem", time_index_ours, time_index_theirs, index},
        {"string.verify", "strspn", time_verify_ours, time_verify_theirs, verify},
        {"string.search", "strcspn", time_search_ours, time_search_theirs, search},
        {"string.translate", "table-lookup C loop", time_translate_ours, time_translate_theirs, index},
    };
    std::printf("%-18s %-22s %12s %12s %7s\n", "benchmark", "peer", "ours (us)", "peer (us)", "ratio");
    std::vector<double> ratios;
    for (Pair& p : pairs) {
        double ours = 1e30, theirs = 1e30;
        for (int r = 0; r < rounds; ++r) {
            ours = std::min(ours, seconds_of(p.ours, p.inputs));
            theirs = std::min(theirs, seconds_of(p.theirs, p.inputs));
        }
        ratios.push_back(ours / theirs);
        std::printf("%-18s %-22s %12.1f %12.1f %7.2f\n", p.name, p.peer, ours * 1e6, theirs * 1e6, ours / theirs);
    }
    for (size_t k = 0; k < ratios.size(); ++k)
        std::printf("RESULT %s|%s|%.2f|<=1.0\n", pairs[k].name, pairs[k].peer, ratios[k]);
    return 0;
}
