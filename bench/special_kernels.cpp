// The register-form entries of RBMATH's special functions against glibc's functions of the same
// width, over operands from a fixed seed that cover what a program meets:
//   the inverse hyperbolic tangent (atanhf, atanh, atanhl): a third anywhere in (-1, 1), a third
//   of every magnitude from 2^-40 to 1/2, a third within 2^-1 to 2^-50 of ±1 (where the
//   logarithm of a near-zero difference decides the result);
//   the error function and its complement (erff, erf, erfl, erfcf, erfc, erfcl): a fifth of every
//   magnitude from 2^-40 to 1, the rest spread over every range of the kernels, of either sign,
//   up to where erf rounds to ±1 or erfc to 0;
//   gamma and log-gamma (tgammaf, tgamma, tgammal, lgammaf, lgamma, lgammal): a quarter of every magnitude
//   from 2^-30 to 1, a quarter in [1, 10) (the recurrences), half from 10 up to the overflow
//   bound of gamma (35, 171 and 1755), or of every magnitude up to 10^30 for log-gamma.
//
// First the results, against MPFR: where an entry's result differs from glibc's, its error must
// not exceed glibc's largest error over the same operands, nor 2 ulp for the extended forms
// where glibc's is larger (MISMATCH and exit status 1 otherwise). Then the times, over 4096
// operands: both sides take turns, `rounds` times, and each keeps its best round. The entries run
// under the run time's thread control word (0x0362), glibc under its own (0x037F).
//
// RESULT lines: special.<type><fn> (time ratio entry / glibc, at most 1).
//
//   bench_special_kernels [rounds]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <mpfr.h>

#include "math_bench.h"
#include "rbmath/entries.h"

namespace {

using namespace math_bench;

long double unit(std::mt19937_64& rng) { return static_cast<long double>(rng()) * 0x1p-64L; }

// Operands of the inverse hyperbolic tangent.
long double atanh_operand(std::mt19937_64& rng, size_t i) {
    long double x;
    switch (i % 3) {
    case 0:
        x = unit(rng);
        break;
    case 1:
        x = std::ldexp(0.5L + unit(rng) / 2, -1 - int(rng() % 40));
        break;
    default:
        x = 1 - std::ldexp(0.5L + unit(rng) / 2, -1 - int(rng() % 50));
    }
    return (rng() & 1) ? -x : x;
}

// Operands of the error function (up to 6.7) and of its complement (from -10 to the bound of
// the format's normal results).
long double erf_spread(std::mt19937_64& rng, size_t i, long double top) {
    const long double x = i % 5 == 0 ? std::ldexp(0.5L + unit(rng) / 2, -int(rng() % 40)) : unit(rng) * top;
    return (rng() & 1) ? -x : x;
}
long double erf_operand(std::mt19937_64& rng, size_t i) { return erf_spread(rng, i, 6.7L); }
long double erf_operand_q(std::mt19937_64& rng, size_t i) { return erf_spread(rng, i, 7); }
long double erfc_operand_s(std::mt19937_64& rng, size_t i) {
    const long double x = erf_spread(rng, i, 10);
    return x > 9 ? x - 9 : x;
}
long double erfc_operand_d(std::mt19937_64& rng, size_t i) {
    const long double x = erf_spread(rng, i, 26);
    return x < -10 ? x + 16 : x;
}
long double erfc_operand_q(std::mt19937_64& rng, size_t i) {
    const long double x = erf_spread(rng, i, 106);
    return x < -10 ? x + 16 : x;
}

// Operands of gamma and log-gamma.
long double gamma_spread(std::mt19937_64& rng, size_t i, long double top, bool log_gamma) {
    switch (i % 4) {
    case 0:
        return std::ldexp(0.5L + unit(rng) / 2, -int(rng() % 30));
    case 1:
        return 1 + 9 * unit(rng);
    default:
        return log_gamma ? std::exp2(std::log2(10.0L) + unit(rng) * (std::log2(top) - std::log2(10.0L)))
                         : 10 + (top - 10) * unit(rng);
    }
}
long double gamma_operand_s(std::mt19937_64& rng, size_t i) { return gamma_spread(rng, i, 35, false); }
long double gamma_operand_d(std::mt19937_64& rng, size_t i) { return gamma_spread(rng, i, 171, false); }
long double gamma_operand_q(std::mt19937_64& rng, size_t i) { return gamma_spread(rng, i, 1755, false); }
long double lgamma_operand(std::mt19937_64& rng, size_t i) { return gamma_spread(rng, i, 1e30L, true); }

using Operand = long double (*)(std::mt19937_64&, size_t);
using Exact = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

// One function of one width: the entry, glibc's function of the same width, MPFR's.
template <class T>
bool bench_fn(const char* fn, void (*entry_fn)(), T (*glibc)(T), Exact exact, Operand operand, const char* peer,
              int rounds) {
    constexpr size_t n = 4096, checked = 1 << 15;
    const char type = Width<T>::letter;
    std::mt19937_64 rng(41 + sizeof(T) + fn[0] + fn[2]);
    std::vector<T> x(checked);
    for (size_t i = 0; i < checked; ++i) {
        T v;
        do
            v = T(operand(rng, i));
        while (std::fabs(v) < std::numeric_limits<T>::min() * 16 || (std::fabs(v) >= 1 && fn[1] == 'T'));
        x[i] = v;
    }
    std::vector<long double> ours(checked);
    load_cw(kThreadCW);
    for (size_t i = 0; i < checked; ++i)
        ours[i] = entry1(x[i], entry_fn);
    load_cw(kLibraryCW);
    mpfr_t in, ex;
    mpfr_inits2(256, in, ex, (mpfr_ptr)0);
    std::vector<double> err_ours(checked);
    double worst_glibc = 0, worst_ours = 0;
    for (size_t i = 0; i < checked; ++i) {
        mpfr_set_ld(in, x[i], MPFR_RNDN);
        exact(ex, in, MPFR_RNDN);
        volatile T mine = T(ours[i]), theirs = glibc(x[i]);
        err_ours[i] = ulps<T>(mine, ex);
        worst_ours = std::max(worst_ours, err_ours[i]);
        worst_glibc = std::max(worst_glibc, ulps<T>(theirs, ex));
    }
    mpfr_clears(in, ex, (mpfr_ptr)0);
    const double bound = sizeof(T) == 12 ? std::min(2.0, worst_glibc) : worst_glibc;
    size_t differ = 0;
    for (size_t i = 0; i < checked; ++i) {
        volatile T a = T(ours[i]), b = glibc(x[i]);
        const T va = a, vb = b;
        if (std::memcmp(&va, &vb, sizeof(T) == 12 ? 10 : sizeof va) == 0)
            continue;
        ++differ;
        if (err_ours[i] > std::max(bound, 0.5)) {
            std::fprintf(stderr, "MISMATCH special.%c%s of %La: entry %La (%.3f ulp), %s %La, glibc's largest error %.3f ulp\n",
                         type, fn, (long double)x[i], (long double)va, err_ours[i], peer, (long double)vb, worst_glibc);
            return false;
        }
    }
    x.resize(n);
    volatile auto vg = glibc;
    T (*g)(T) = vg;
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
    std::printf("  _ZART%c%s %7.2f ns/call   %-14s %7.2f ns/call   (results differ for %zu of %zu; largest error "
                "%.3f ulp, glibc's %.3f ulp)\n",
                type, fn, t_ours / n * 1e9, peer, t_glibc / n * 1e9, differ, checked, worst_ours, worst_glibc);
    char name[24];
    std::snprintf(name, sizeof name, "special.%c%s", type, fn);
    print_result(name, peer, t_ours / t_glibc);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    load_cw(kLibraryCW);
    std::printf("special functions: results of 2^15 operands, times of 4096, best of %d rounds\n", rounds);
    bool ok = true;
    ok &= bench_fn<float>("ATH", _ZARTSATH, atanhf, mpfr_atanh, atanh_operand, "glibc atanhf", rounds);
    ok &= bench_fn<double>("ATH", _ZARTDATH, atanh, mpfr_atanh, atanh_operand, "glibc atanh", rounds);
    ok &= bench_fn<long double>("ATH", _ZARTQATH, atanhl, mpfr_atanh, atanh_operand, "glibc atanhl", rounds);
    ok &= bench_fn<float>("ERF", _ZARTSERF, erff, mpfr_erf, erf_operand, "glibc erff", rounds);
    ok &= bench_fn<double>("ERF", _ZARTDERF, erf, mpfr_erf, erf_operand, "glibc erf", rounds);
    ok &= bench_fn<float>("ERC", _ZARTSERC, erfcf, mpfr_erfc, erfc_operand_s, "glibc erfcf", rounds);
    ok &= bench_fn<double>("ERC", _ZARTDERC, erfc, mpfr_erfc, erfc_operand_d, "glibc erfc", rounds);
    ok &= bench_fn<long double>("ERF", _ZARTQERF, erfl, mpfr_erf, erf_operand_q, "glibc erfl", rounds);
    ok &= bench_fn<long double>("ERC", _ZARTQERC, erfcl, mpfr_erfc, erfc_operand_q, "glibc erfcl", rounds);
    ok &= bench_fn<float>("GMA", _ZARTSGMA, tgammaf, mpfr_gamma, gamma_operand_s, "glibc tgammaf", rounds);
    ok &= bench_fn<double>("GMA", _ZARTDGMA, tgamma, mpfr_gamma, gamma_operand_d, "glibc tgamma", rounds);
    ok &= bench_fn<long double>("GMA", _ZARTQGMA, tgammal, mpfr_gamma, gamma_operand_q, "glibc tgammal", rounds);
    ok &= bench_fn<float>("LGM", _ZARTSLGM, lgammaf, mpfr_lngamma, lgamma_operand, "glibc lgammaf", rounds);
    ok &= bench_fn<double>("LGM", _ZARTDLGM, lgamma, mpfr_lngamma, lgamma_operand, "glibc lgamma", rounds);
    ok &= bench_fn<long double>("LGM", _ZARTQLGM, lgammal, mpfr_lngamma, lgamma_operand, "glibc lgammal", rounds);
    return ok ? 0 : 1;
}
