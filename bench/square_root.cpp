// The S, D and Q square-root register-form entries of RBMATH against glibc's sqrtf, sqrt and
// sqrtl, over operands from a fixed seed, in a mix of what programs meet: of every 32, 12
// between 0.5 and 10^6, 8 of any exponent of the type's range, 6 perfect squares (of integers
// and of powers of two), 2 denormals and 4 of the largest or smallest normal exponents.
//
// First the results, over 2^17 operands: each entry's root against glibc's, where they differ the
// entry's against the correctly rounded root (MISMATCH and exit status 1 when it is not that
// one), and the largest error of each side in units of the last place of the type, both
// measured against MPFR's root of the same operands. Then the times, over 4096 of them: the
// entry and glibc take turns over all the operands, `rounds` times, and each keeps its best
// round. The
// entries run under the run time's thread control word (0x0362), glibc under its own (0x037F), as
// library code calls them.
//
// RESULT lines: sqrt.<type> (time ratio entry / glibc, at most 1) and sqrt.<type>.error_ulp (our
// largest error / glibc's largest error, at most 1: never less accurate than glibc), for S, D, Q
// and the complex extended R (against csqrtl, each part within 1 ulp).
//
//   bench_square_root [rounds]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <mpfr.h>

#include "math_bench.h"
#include "rbmath/entries.h"

namespace {

using namespace math_bench;

template <class T>
struct Type;
template <>
struct Type<float> {
    static constexpr const char* name = "S";
    static constexpr const char* peer = "glibc sqrtf";
    static constexpr int bits = 24;
    static float random_any(std::mt19937_64& rng) {
        uint32_t b;
        do
            b = uint32_t(rng()) & 0x7FFFFFFF;
        while (b >= 0x7F800000 || b == 0);
        float x;
        std::memcpy(&x, &b, 4);
        return x;
    }
    static float denormal(std::mt19937_64& rng) { return from_bits((uint32_t(rng()) & 0x007FFFFF) | 1); }
    static float extreme(std::mt19937_64& rng) {   // biased exponent 1-16 or 238-254
        const uint32_t e = uint32_t(rng() % 32), biased = e < 16 ? e + 1 : e + 223;
        return from_bits((biased << 23) | (uint32_t(rng()) & 0x007FFFFF));
    }
    static float from_bits(uint32_t b) {
        float x;
        std::memcpy(&x, &b, 4);
        return x;
    }
    static constexpr int square_root_bits = 12;   // k² exact for k below 2^12
    static long double ours(const float& x, void (*e)()) { return entry1(x, e); }
    static float glibc(float x) { return sqrtf(x); }
};
template <>
struct Type<double> {
    static constexpr const char* name = "D";
    static constexpr const char* peer = "glibc sqrt";
    static constexpr int bits = 53;
    static double random_any(std::mt19937_64& rng) {
        uint64_t b;
        do
            b = rng() & 0x7FFFFFFFFFFFFFFFull;
        while (b >= 0x7FF0000000000000ull || b == 0);
        double x;
        std::memcpy(&x, &b, 8);
        return x;
    }
    static double denormal(std::mt19937_64& rng) { return from_bits((rng() & 0x000FFFFFFFFFFFFFull) | 1); }
    static double extreme(std::mt19937_64& rng) {   // biased exponent 1-128 or 1919-2046
        const uint64_t e = rng() % 256, biased = e < 128 ? e + 1 : e + 1791;
        return from_bits((biased << 52) | (rng() & 0x000FFFFFFFFFFFFFull));
    }
    static double from_bits(uint64_t b) {
        double x;
        std::memcpy(&x, &b, 8);
        return x;
    }
    static constexpr int square_root_bits = 26;
    static long double ours(const double& x, void (*e)()) { return entry1(x, e); }
    static double glibc(double x) { return std::sqrt(x); }
};
template <>
struct Type<long double> {
    static constexpr const char* name = "Q";
    static constexpr const char* peer = "glibc sqrtl";
    static constexpr int bits = 64;
    static long double random_any(std::mt19937_64& rng) {
        // A normal significand (explicit integer bit) at any exponent but the top one.
        return from_bits(rng() | 0x8000000000000000ull, int(rng() % 32765) + 1);
    }
    static long double denormal(std::mt19937_64& rng) { return from_bits((rng() >> 1) | 1, 0); }
    static long double extreme(std::mt19937_64& rng) {   // biased exponent 1-2048 or 30719-32766
        const int e = int(rng() % 4096);
        return from_bits(rng() | 0x8000000000000000ull, e < 2048 ? e + 1 : e + 28671);
    }
    static long double from_bits(uint64_t m, int e) {
        uint8_t bytes[16] = {};
        std::memcpy(bytes, &m, 8);
        bytes[8] = uint8_t(e);
        bytes[9] = uint8_t(e >> 8);
        long double x;
        std::memcpy(&x, bytes, sizeof x);
        return x;
    }
    static constexpr int square_root_bits = 32;
    static long double ours(const long double& x, void (*e)()) { return entry1(x, e); }
    static long double glibc(long double x) { return sqrtl(x); }
};

template <class T>
bool same_bits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T) >= 10 ? 10 : sizeof(T)) == 0;   // the extended value without its padding
}

// The error of a root in units of the last place of the type, against the exact root.
template <class T>
double error_ulp(T root, const mpfr_t exact) {
    mpfr_t r, d;
    mpfr_inits2(256, r, d, (mpfr_ptr)0);
    set(r, root);
    mpfr_sub(d, r, exact, MPFR_RNDN);
    // ulp at the exact root: 2^(e - bits), for exact = m 2^e with 1/2 <= m < 1; denormal roots do
    // not occur (the root of the least positive value is normal).
    mpfr_mul_2si(d, d, -(mpfr_get_exp(exact) - Type<T>::bits), MPFR_RNDN);
    const double e = std::fabs(mpfr_get_d(d, MPFR_RNDN));
    mpfr_clears(r, d, (mpfr_ptr)0);
    return e;
}

// The correctly rounded root of the type.
template <class T>
bool correctly_rounded(T root, const mpfr_t exact) {
    mpfr_t r;
    mpfr_init2(r, Type<T>::bits);
    mpfr_set(r, exact, MPFR_RNDN);
    mpfr_t given;
    mpfr_init2(given, 256);
    set(given, root);
    const bool same = mpfr_cmp(r, given) == 0;
    mpfr_clears(r, given, (mpfr_ptr)0);
    return same;
}

template <class T>
bool bench(void (*entry)(), int rounds) {
    constexpr size_t n = 4096;            // timed
    constexpr size_t checked = 1 << 17;   // results and errors
    std::mt19937_64 rng(7 + Type<T>::bits);
    std::uniform_real_distribution<double> typical(0.5, 1e6);
    std::vector<T> x(checked);
    for (size_t i = 0; i < checked; ++i) {
        const size_t kind = i % 32;
        if (kind < 12)
            x[i] = T(typical(rng));
        else if (kind < 20)
            x[i] = Type<T>::random_any(rng);
        else if (kind < 23)
            x[i] = T(rng() % (uint64_t(1) << Type<T>::square_root_bits)) * T(rng() % (uint64_t(1) << Type<T>::square_root_bits));
        else if (kind < 26)
            x[i] = std::ldexp(T(1), int(rng() % 200) - 100);
        else if (kind < 28)
            x[i] = Type<T>::denormal(rng);
        else
            x[i] = Type<T>::extreme(rng);
    }
    // The timed operands are the first ones of a shuffled copy: the mix above, not its order.
    std::shuffle(x.begin(), x.end(), rng);

    // Results and errors first. Where the two roots differ, the entry's must be the correctly
    // rounded one (glibc's root of a double can be rounded twice, through extended precision).
    double ours_max = 0, glibc_max = 0;
    size_t glibc_off = 0;
    mpfr_t in, exact;
    mpfr_inits2(256, in, exact, (mpfr_ptr)0);
    // The entry's roots, kept in extended form until the library control word is back.
    std::vector<long double> roots(checked);
    load_cw(kThreadCW);
    for (size_t i = 0; i < checked; ++i)
        roots[i] = Type<T>::ours(x[i], entry);
    load_cw(kLibraryCW);
    for (size_t i = 0; i < checked; ++i) {
        const T ours = T(roots[i]);
        const T theirs = Type<T>::glibc(x[i]);
        set(in, x[i]);
        mpfr_sqrt(exact, in, MPFR_RNDN);
        if (!same_bits(ours, theirs)) {
            if (!correctly_rounded(ours, exact)) {
                std::fprintf(stderr, "MISMATCH sqrt.%s: root of %.21Lg: entry %.21Lg, %s %.21Lg\n", Type<T>::name,
                             (long double)x[i], (long double)ours, Type<T>::peer, (long double)theirs);
                mpfr_clears(in, exact, (mpfr_ptr)0);
                return false;
            }
            ++glibc_off;
        }
        ours_max = std::max(ours_max, error_ulp(ours, exact));
        glibc_max = std::max(glibc_max, error_ulp(theirs, exact));
    }
    mpfr_clears(in, exact, (mpfr_ptr)0);
    x.resize(n);

    auto [ours_best, glibc_best] = race_entry(
        rounds,
        [&] {
            long double* out = result_slots(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = Type<T>::ours(x[i], entry);
        },
        [&] {
            T (*volatile f)(T) = Type<T>::glibc;
            T (*g)(T) = f;
            long double* out = result_slots(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = g(x[i]);
        });
    std::printf("  _ZART%sSQT %7.2f ns/call, largest error %.6f ulp   %-11s %7.2f ns/call, largest error %.6f ulp"
                " (not correctly rounded for %zu of %zu operands)\n",
                Type<T>::name, ours_best / n * 1e9, ours_max, Type<T>::peer, glibc_best / n * 1e9, glibc_max, glibc_off,
                checked);
    char name[32], peer[32];
    std::snprintf(name, sizeof name, "sqrt.%s", Type<T>::name);
    print_result(name, Type<T>::peer, ours_best / glibc_best);
    // Our largest error over glibc's: at most 1, never less accurate than glibc.
    const double error_ratio = glibc_max > 0 ? ours_max / glibc_max : (ours_max > 0 ? 99.0 : 1.0);
    std::snprintf(name, sizeof name, "sqrt.%s.error_ulp", Type<T>::name);
    std::snprintf(peer, sizeof peer, "%s (MPFR)", Type<T>::peer);
    print_result(name, peer, error_ratio);
    return true;
}

// The complex extended root against glibc's csqrtl: operands from a fixed seed, a third with
// parts of similar size, a third with exponents within 70 of 0 (either part dominating, across
// the exponent differences where a part starts to dominate) and a third with exponents over
// most of the range; both signs. First each part of both roots against MPFR's principal root
// (MISMATCH and failure when the entry's part is over 1 ulp or its largest error is over
// glibc's), then the times.
extern "C" __complex__ long double csqrtl(__complex__ long double);
__complex__ long double (*volatile p_csqrtl)(__complex__ long double) = csqrtl;

bool bench_complex_extended(int rounds) {
    constexpr size_t n = 4096;
    constexpr size_t checked = 1 << 16;
    std::mt19937_64 rng(161);
    std::vector<std::pair<long double, long double>> z;
    while (z.size() < checked) {
        const int span = z.size() % 3 == 0 ? 8 : z.size() % 3 == 1 ? 140 : 16000;
        long double p[2];
        for (long double& v : p) {
            v = std::ldexp(static_cast<long double>(rng() | (1ull << 63)) * 0x1p-64L,
                           int(rng() % (2 * span + 1)) - span);
            if (rng() & 1)
                v = -v;
        }
        if (std::abs(std::ilogb(p[0]) - std::ilogb(p[1])) <= 8000)   // both parts stay in range
            z.push_back({p[0], p[1]});
    }
    auto peer = [](const std::pair<long double, long double>& o, long double& re, long double& im) {
        __complex__ long double w;
        __real__ w = o.first;
        __imag__ w = o.second;
        w = p_csqrtl(w);
        re = __real__ w;
        im = __imag__ w;
    };
    std::vector<long double> got(2 * checked);
    load_cw(kThreadCW);
    for (size_t i = 0; i < checked; ++i)
        centry(z[i].first, z[i].second, _ZARTRSQT, got[2 * i], got[2 * i + 1]);
    load_cw(kLibraryCW);
    mpfr_t a, b, r, u, v;
    mpfr_inits2(256, a, b, r, u, v, (mpfr_ptr)0);
    double ours_max = 0, peer_max = 0;
    bool ok = true;
    for (size_t i = 0; i < checked && ok; ++i) {
        // The principal root: u = sqrt((|z| + |a|) / 2), v = b / 2u, swapped for a < 0, where
        // the imaginary part takes the sign of b.
        set(a, z[i].first);
        set(b, z[i].second);
        mpfr_hypot(r, a, b, MPFR_RNDN);
        mpfr_abs(u, a, MPFR_RNDN);
        mpfr_add(r, r, u, MPFR_RNDN);
        mpfr_div_2ui(r, r, 1, MPFR_RNDN);
        mpfr_sqrt(u, r, MPFR_RNDN);
        mpfr_abs(v, b, MPFR_RNDN);
        mpfr_div(v, v, u, MPFR_RNDN);
        mpfr_div_2ui(v, v, 1, MPFR_RNDN);
        if (z[i].first < 0)
            mpfr_swap(u, v);
        if (z[i].second < 0)
            mpfr_neg(v, v, MPFR_RNDN);
        long double pr, pi;
        peer(z[i], pr, pi);
        const double ours = std::max(ulps(got[2 * i], u), ulps(got[2 * i + 1], v));
        ours_max = std::max(ours_max, ours);
        peer_max = std::max({peer_max, ulps(pr, u), ulps(pi, v)});
        if (ours > 1.0) {
            std::fprintf(stderr, "MISMATCH sqrt.R: root of (%.21Lg, %.21Lg): entry (%.21Lg, %.21Lg), %.3f ulp\n",
                         z[i].first, z[i].second, got[2 * i], got[2 * i + 1], ours);
            ok = false;
        }
    }
    mpfr_clears(a, b, r, u, v, (mpfr_ptr)0);
    if (ok && ours_max > peer_max) {
        std::fprintf(stderr, "MISMATCH sqrt.R: the entry's largest error %.3f ulp exceeds glibc csqrtl's %.3f ulp\n",
                     ours_max, peer_max);
        ok = false;
    }
    if (!ok)
        return false;
    z.resize(n);
    auto [t_ours, t_peer] = race_entry(
        rounds,
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t i = 0; i < n; ++i)
                centry(z[i].first, z[i].second, _ZARTRSQT, out[2 * i], out[2 * i + 1]);
        },
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t i = 0; i < n; ++i)
                peer(z[i], out[2 * i], out[2 * i + 1]);
        });
    std::printf("  _ZARTRSQT %7.2f ns/call, largest error %.6f ulp   glibc csqrtl %7.2f ns/call, largest error %.6f ulp\n",
                t_ours / n * 1e9, ours_max, t_peer / n * 1e9, peer_max);
    print_result("sqrt.R", "glibc csqrtl", t_ours / t_peer);
    print_result("sqrt.R.error_ulp", "glibc csqrtl (MPFR)", peer_max > 0 ? ours_max / peer_max : 1.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    load_cw(kLibraryCW);   // the program's own work runs under the library control word
    std::printf("square root: results of 2^17 operands, times of 4096, best of %d rounds\n", rounds);
    bool ok = bench<float>(_ZARTSSQT, rounds);
    ok = bench<double>(_ZARTDSQT, rounds) && ok;
    ok = bench<long double>(_ZARTQSQT, rounds) && ok;
    ok = bench_complex_extended(rounds) && ok;
    return ok ? 0 : 1;
}
