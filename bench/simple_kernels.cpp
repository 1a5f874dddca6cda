// The exact real register-form entries of RBMATH against glibc's functions of the same width,
// one row per entry in main(): ABS against fabsf, fabs, fabsl; MOD against fmodf .. fmodl; INT
// against truncf .. truncl; CEL and FLR against ceilf .. floorl; NWN against rintf .. rintl. The
// operands come from a fixed seed and cover what a program meets: a quarter multiples of 1/4 up
// to 1000 of either sign (integers and ties), a quarter with exponents from 2^-30 to 2^70, a
// quarter of any exponent of the type's normal range, a quarter near the integer boundary of the
// type's precision; MOD's divisors are drawn from [0.5, 100] for three in four and of any
// exponent for the rest (quotients up to the type's range, the partial remainder's longest
// loops).
//
// Every one of these functions is exact: first the results of all operands, stored in the type,
// must be glibc's to the bit (MISMATCH and exit status 1 otherwise). Then the times, over 4096
// operands: both sides take turns, `rounds` times, and each keeps its best round. The entries
// run under the run time's thread control word (0x0362), glibc under its own (0x037F).
//
// RESULT lines: simple.<type><fn> (time ratio entry / glibc, at most 1).
//
//   bench_simple_kernels [rounds]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "math_bench.h"
#include "rbmath/entries.h"

namespace {

using namespace math_bench;

template <class T>
T from_image(std::mt19937_64& rng) {   // a normal value of any exponent
    for (;;) {
        T x;
        if constexpr (sizeof(T) == 4) {
            const uint32_t b = uint32_t(rng());
            std::memcpy(&x, &b, 4);
        } else if constexpr (sizeof(T) == 8) {
            const uint64_t b = rng();
            std::memcpy(&x, &b, 8);
        } else {
            x = std::ldexp(T(1) + T(rng() >> 1) * std::ldexp(T(1), -63), int(rng() % 32764) - 16381);
            if (rng() & 1)
                x = -x;
        }
        if (std::isnormal(x))
            return x;
    }
}

template <class T>
T random_operand(std::mt19937_64& rng, size_t i) {
    constexpr int p = Width<T>::p;
    const T sign = (rng() & 1) ? T(-1) : T(1);
    const double u = std::ldexp(double(rng() >> 11), -53);
    switch (i % 4) {
    case 0:
        return sign * T(rng() % 4001) / 4 + (rng() % 4 == 0 ? T(0.1) : T(0));
    case 1:
        return sign * T(std::ldexp(1 + u, int(rng() % 101) - 30));
    case 2:
        return from_image<T>(rng);
    default:
        return sign * std::ldexp(T(1) + T(u), p - 3 + int(rng() % 5));
    }
}

// A divisor at least 2^p above the least normal value, so that no remainder is denormal (its
// store would raise underflow under the thread control word).
template <class T>
T divisor(std::mt19937_64& rng, size_t i) {
    if (i % 4 != 3)
        return T(0.5 + std::ldexp(double(rng() >> 11), -53) * 99.5);
    const T y = from_image<T>(rng), least = std::ldexp(T(1), Width<T>::emin + Width<T>::p);
    return std::fabs(y) < least ? std::ldexp(y, Width<T>::p + 1) : y;
}

template <class T>
bool same(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T) == 12 ? 10 : sizeof(T)) == 0;
}

// One function: G is glibc's of one or two operands of the type.
template <class T, int N, class G>
bool bench_fn(const char* fn, void (*entry_fn)(), G glibc, const char* peer, int rounds) {
    constexpr size_t n = 4096, checked = 1 << 16;
    const char type = Width<T>::letter;
    std::mt19937_64 rng(41 + sizeof(T) + fn[0] + fn[1] * 7);
    std::vector<T> x(checked), y(checked);
    for (size_t i = 0; i < checked; ++i) {
        x[i] = random_operand<T>(rng, i);
        y[i] = divisor<T>(rng, i / 4 + i % 4);
    }
    auto ours_of = [&](size_t i) {
        if constexpr (N == 1) {
            return entry1(x[i], entry_fn);
        } else {
            const T a = x[i], b = y[i];
            return entry2(a, b, entry_fn);
        }
    };
    std::vector<long double> ours(checked);
    load_cw(kThreadCW);
    for (size_t i = 0; i < checked; ++i)
        ours[i] = ours_of(i);
    load_cw(kLibraryCW);
    for (size_t i = 0; i < checked; ++i) {
        volatile T mine = T(ours[i]);
        volatile T theirs;
        if constexpr (N == 1)
            theirs = glibc(x[i]);
        else
            theirs = glibc(x[i], y[i]);
        if (!same<T>(mine, theirs)) {
            std::fprintf(stderr, "MISMATCH simple.%c%s of %La %La: entry %La, %s %La\n", type, fn, (long double)x[i],
                         (long double)y[i], (long double)mine, peer, (long double)theirs);
            return false;
        }
    }
    x.resize(n);
    y.resize(n);
    volatile G vg = glibc;
    G g = vg;
    auto [t_ours, t_glibc] = race_glibc<N>(rounds, n, ours_of, g, x, y);
    std::printf("  %c%s %7.2f ns/call   %-12s %7.2f ns/call   (%zu results the same to the bit)\n", type, fn,
                t_ours / n * 1e9, peer, t_glibc / n * 1e9, checked);
    char name[24];
    std::snprintf(name, sizeof name, "simple.%c%s", type, fn);
    print_result(name, peer, t_ours / t_glibc);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    load_cw(kLibraryCW);
    std::printf("simple real entries: results of 2^16 operands, times of 4096, best of %d rounds\n", rounds);
    using S1 = float (*)(float);
    using D1 = double (*)(double);
    using Q1 = long double (*)(long double);
    using S2 = float (*)(float, float);
    using D2 = double (*)(double, double);
    using Q2 = long double (*)(long double, long double);
    bool ok = true;
    ok = bench_fn<float, 1, S1>("ABS", _ZARTSABS, fabsf, "glibc fabsf", rounds) && ok;
    ok = bench_fn<double, 1, D1>("ABS", _ZARTDABS, fabs, "glibc fabs", rounds) && ok;
    ok = bench_fn<long double, 1, Q1>("ABS", _ZARTQABS, fabsl, "glibc fabsl", rounds) && ok;
    ok = bench_fn<float, 2, S2>("MOD", _ZARTSMOD, fmodf, "glibc fmodf", rounds) && ok;
    ok = bench_fn<double, 2, D2>("MOD", _ZARTDMOD, fmod, "glibc fmod", rounds) && ok;
    ok = bench_fn<long double, 2, Q2>("MOD", _ZARTQMOD, fmodl, "glibc fmodl", rounds) && ok;
    ok = bench_fn<float, 1, S1>("INT", _ZARTSINT, truncf, "glibc truncf", rounds) && ok;
    ok = bench_fn<double, 1, D1>("INT", _ZARTDINT, trunc, "glibc trunc", rounds) && ok;
    ok = bench_fn<long double, 1, Q1>("INT", _ZARTQINT, truncl, "glibc truncl", rounds) && ok;
    ok = bench_fn<float, 1, S1>("CEL", _ZAR2SCEL, ceilf, "glibc ceilf", rounds) && ok;
    ok = bench_fn<double, 1, D1>("CEL", _ZAR2DCEL, ceil, "glibc ceil", rounds) && ok;
    ok = bench_fn<long double, 1, Q1>("CEL", _ZAR2QCEL, ceill, "glibc ceill", rounds) && ok;
    ok = bench_fn<float, 1, S1>("FLR", _ZAR2SFLR, floorf, "glibc floorf", rounds) && ok;
    ok = bench_fn<double, 1, D1>("FLR", _ZAR2DFLR, floor, "glibc floor", rounds) && ok;
    ok = bench_fn<long double, 1, Q1>("FLR", _ZAR2QFLR, floorl, "glibc floorl", rounds) && ok;
    ok = bench_fn<float, 1, S1>("NWN", _ZARTSNWN, rintf, "glibc rintf", rounds) && ok;
    ok = bench_fn<double, 1, D1>("NWN", _ZARTDNWN, rint, "glibc rint", rounds) && ok;
    ok = bench_fn<long double, 1, Q1>("NWN", _ZARTQNWN, rintl, "glibc rintl", rounds) && ok;
    return ok ? 0 : 1;
}
