// The S, D and Q logarithm register-form entries of RBMATH (LOG, LG1, LG2) against glibc's logf,
// log10f, log2f, log, log10, log2, logl, log10l and log2l, and the integer power entry against a C loop of
// multiplications, over operands from a fixed seed: half of the logarithm operands of every
// exponent of the type's range (denormals too), half between 0.5 and 2, where the logarithm is
// small; powers of bases and exponents whose result fits in 32 bits.
//
// First the results: where an entry's logarithm differs from glibc's, the entry's must be at
// least as close to MPFR's (MISMATCH and exit status 1 otherwise); the powers must agree
// exactly. Then the times, over 4096 operands: both sides take turns, `rounds` times, and each
// keeps its best round. The entries run under the run time's thread control word (0x0362),
// glibc under its own (0x037F).
//
// RESULT lines: log.<type><fn> and power.I (time ratio entry / peer, at most 1).
//
//   bench_logarithm [rounds]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include <mpfr.h>

#include "math_bench.h"
#include "rbmath/entries.h"

namespace {

using namespace math_bench;

inline int32_t entry_i2(int32_t x, int32_t n, void (*entry)()) {
    int32_t r;
    asm volatile("subl $8, %%esp\n\tcall *%3\n\taddl $8, %%esp"
                 : "=a"(r), "+d"(n) : "0"(x), "r"(entry) : "ecx", "memory");
    return r;
}

template <class T>
T random_operand(std::mt19937_64& rng, size_t i) {
    for (;;) {
        T x;
        if (i % 2) {
            std::uniform_real_distribution<double> near_one(0.5, 2.0);
            x = T(near_one(rng));
        } else if constexpr (sizeof(T) == 4) {
            uint32_t b = uint32_t(rng()) & 0x7FFFFFFF;
            std::memcpy(&x, &b, 4);
        } else if constexpr (std::is_same_v<T, long double>) {
            // Any exponent field but the special one; the integer bit set except for denormals.
            const uint16_t e = uint16_t(rng() % 0x7FFF);
            uint64_t m = rng();
            m = e ? m | (1ull << 63) : m & ~(1ull << 63);
            x = 0;
            std::memcpy(&x, &m, 8);
            std::memcpy(reinterpret_cast<char*>(&x) + 8, &e, 2);
        } else {
            uint64_t b = rng() & 0x7FFFFFFFFFFFFFFFull;
            std::memcpy(&x, &b, 8);
        }
        if (std::isfinite(x) && x > 0)
            return x;
    }
}

// |a - exact| compared with |b - exact|: true when a is at least as close.
template <class T>
bool as_close(T a, T b, const mpfr_t exact) {
    mpfr_t da, db;
    mpfr_inits2(256, da, db, (mpfr_ptr)0);
    set(da, a);
    set(db, b);
    mpfr_sub(da, da, exact, MPFR_RNDN);
    mpfr_sub(db, db, exact, MPFR_RNDN);
    const bool ok = mpfr_cmpabs(da, db) <= 0;
    mpfr_clears(da, db, (mpfr_ptr)0);
    return ok;
}

// |a - exact| at most one unit in the last place of the extended format at exact's binade.
bool within_ulp(long double a, const mpfr_t exact) {
    mpfr_t d;
    mpfr_init2(d, 256);
    set(d, a);
    mpfr_sub(d, d, exact, MPFR_RNDN);
    const bool ok = mpfr_zero_p(d) || mpfr_get_exp(d) <= mpfr_get_exp(exact) - 64;
    mpfr_clear(d);
    return ok;
}

volatile int32_t g_isink;

template <class T>
bool bench_log(const char* fn, void (*entry_fn)(), T (*glibc)(T), int (*exact)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t),
               const char* peer, int rounds) {
    constexpr size_t n = 4096, checked = 1 << 16;
    const char type = Width<T>::letter;
    std::mt19937_64 rng(11 + sizeof(T));
    std::vector<T> x(checked);
    for (size_t i = 0; i < checked; ++i)
        x[i] = random_operand<T>(rng, i);
    std::vector<long double> ours(checked);
    load_cw(kThreadCW);
    for (size_t i = 0; i < checked; ++i)
        ours[i] = entry1(x[i], entry_fn);
    load_cw(kLibraryCW);
    mpfr_t in, ex;
    mpfr_inits2(256, in, ex, (mpfr_ptr)0);
    size_t differ = 0;
    for (size_t i = 0; i < checked; ++i) {
        const T a = T(ours[i]), b = glibc(x[i]);
        if (std::memcmp(&a, &b, std::is_same_v<T, long double> ? 10 : sizeof a) == 0)   // the value's bytes
            continue;
        ++differ;
        set(in, x[i]);
        exact(ex, in, MPFR_RNDN);
        // The extended logarithms are not correctly rounded on either side: there the entry's
        // must be as close as glibc's or within one unit in the last place.
        bool ok = as_close(a, b, ex);
        if constexpr (std::is_same_v<T, long double>)
            ok = ok || within_ulp(a, ex);
        if (!ok) {
            std::fprintf(stderr, "MISMATCH log.%c%s of %La: entry %La, %s %La\n", type, fn, (long double)x[i],
                         (long double)a, peer, (long double)b);
            mpfr_clears(in, ex, (mpfr_ptr)0);
            return false;
        }
    }
    mpfr_clears(in, ex, (mpfr_ptr)0);
    x.resize(n);
    T (*volatile vf)(T) = glibc;
    T (*g)(T) = vf;
    auto [t_ours, t_glibc] = race_entry(
        rounds,
        [&] {
            long double* out = result_slots(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = entry1(x[i], entry_fn);
        },
        [&] {
            long double* out = result_slots(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = g(x[i]);
        });
    std::printf("  _ZART%c%s %7.2f ns/call   %-12s %7.2f ns/call   (results differ for %zu of %zu, the entry's "
                "never farther from MPFR%s)\n",
                type, fn, t_ours / n * 1e9, peer, t_glibc / n * 1e9, differ, checked,
                type == 'Q' ? " or within 1 ulp of it" : "");
    char name[16];
    std::snprintf(name, sizeof name, "log.%c%s", type, fn);
    print_result(name, peer, t_ours / t_glibc);
    return true;
}

// x^n by n - 1 multiplications, as a C program would write it.
__attribute__((noinline)) int32_t c_power(int32_t x, int32_t n) {
    int32_t p = 1;
    for (int32_t i = 0; i < n; ++i)
        p *= x;
    return p;
}

bool bench_power(int rounds) {
    constexpr size_t n = 4096;
    std::mt19937_64 rng(29);
    std::vector<std::pair<int32_t, int32_t>> ops;
    while (ops.size() < n) {
        const int32_t e = int32_t(rng() % 31);
        const int32_t b = int32_t(rng() % 80) - 40;
        const long double p = std::pow((long double)b, e);
        if (p < 2147483648.0L && p >= -2147483648.0L && !(b == 0 && e == 0))
            ops.push_back({b, e});
    }
    load_cw(kThreadCW);
    for (auto [b, e] : ops) {
        const int32_t ours = entry_i2(b, e, _ZARTIXPI), theirs = c_power(b, e);
        if (ours != theirs) {
            load_cw(kLibraryCW);
            std::fprintf(stderr, "MISMATCH power.I %d^%d: entry %d, C loop %d\n", b, e, ours, theirs);
            return false;
        }
    }
    load_cw(kLibraryCW);
    auto [t_ours, t_c] = race(
        rounds,
        [&] {
            int32_t s = 0;
            for (auto [b, e] : ops)
                s += entry_i2(b, e, _ZARTIXPI);
            g_isink = s;
        },
        [&] {
            int32_t s = 0;
            for (auto [b, e] : ops)
                s += c_power(b, e);
            g_isink = s;
        });
    std::printf("  _ZARTIXPI %7.2f ns/call   C loop       %7.2f ns/call\n", t_ours / n * 1e9, t_c / n * 1e9);
    print_result("power.I", "C multiplication loop", t_ours / t_c);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    load_cw(kLibraryCW);
    std::printf("logarithms and integer power: results of 2^16 operands, times of 4096, best of %d rounds\n", rounds);
    bool ok = bench_log<float>("LOG", _ZARTSLOG, logf, mpfr_log, "glibc logf", rounds);
    ok = bench_log<float>("LG1", _ZARTSLG1, log10f, mpfr_log10, "glibc log10f", rounds) && ok;
    ok = bench_log<float>("LG2", _ZARTSLG2, log2f, mpfr_log2, "glibc log2f", rounds) && ok;
    ok = bench_log<double>("LOG", _ZARTDLOG, log, mpfr_log, "glibc log", rounds) && ok;
    ok = bench_log<double>("LG1", _ZARTDLG1, log10, mpfr_log10, "glibc log10", rounds) && ok;
    ok = bench_log<double>("LG2", _ZARTDLG2, log2, mpfr_log2, "glibc log2", rounds) && ok;
    ok = bench_log<long double>("LOG", _ZARTQLOG, logl, mpfr_log, "glibc logl", rounds) && ok;
    ok = bench_log<long double>("LG1", _ZARTQLG1, log10l, mpfr_log10, "glibc log10l", rounds) && ok;
    ok = bench_log<long double>("LG2", _ZARTQLG2, log2l, mpfr_log2, "glibc log2l", rounds) && ok;
    ok = bench_power(rounds) && ok;
    return ok ? 0 : 1;
}
