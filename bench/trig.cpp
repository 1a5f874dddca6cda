// The trigonometric register-form entries of RBMATH against glibc's functions of the same width
// (sinf, cosf, sin, cos, sinl, cosl, tanf, tan, tanl, sinhf, sinh, sinhl, coshf, cosh, coshl, tanhf, tanh, tanhl, asinf, acosf, asin, acos, atanf, atan, atan2f, atan2; the
// cotangent against 1/tanf, 1/tan and 1/tanl), over operands from a fixed seed that cover what a program meets: a
// quarter in [-pi, pi], a quarter in [-100, 100], a quarter with exponents from 2^-30 to 2^40,
// a quarter next to multiples of pi/2 (the hardest points of the reduction); the second
// operands of the two-argument forms are drawn the same way, the arcsine's and arccosine's are
// the sines of them.
//
// First the results, against MPFR: where an entry's result differs from glibc's, its error must
// not exceed glibc's largest error over the same operands (MISMATCH and exit status 1
// otherwise). Then the times, over 4096 operands: both sides take turns, `rounds` times, and
// each keeps its best round. The entries run under the run time's thread control word (0x0362),
// glibc under its own (0x037F).
//
// RESULT lines: trig.<type><fn> (time ratio entry / glibc, at most 1).
//
//   bench_trig [rounds]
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
T random_operand(std::mt19937_64& rng, size_t i) {
    const double sign = (rng() & 1) ? -1.0 : 1.0;
    const double u = std::ldexp(double(rng() >> 11), -53);
    switch (i % 4) {
    case 0:
        return T(sign * u * M_PI);
    case 1:
        return T(sign * u * 100);
    case 2:
        return T(sign * std::ldexp(1 + u, int(rng() % 71) - 30));
    default: {
        mpfr_t m;
        mpfr_init2(m, 128);
        mpfr_const_pi(m, MPFR_RNDN);
        mpfr_mul_ui(m, m, 1 + rng() % 100000, MPFR_RNDN);
        mpfr_div_2ui(m, m, 1, MPFR_RNDN);
        const T x = sizeof(T) == 4 ? T(mpfr_get_flt(m, MPFR_RNDN)) : T(mpfr_get_d(m, MPFR_RNDN));
        mpfr_clear(m);
        return T(sign) * x;
    }
    }
}

// The hyperbolic functions' operands: a quarter in [-1, 1], a quarter in [-10, 10], a quarter up
// to the overflow limit of the format (80 short, 700 long, 11000 extended), a quarter tiny (2^-30 to 2^-1).
template <class T>
T hyperbolic_operand(std::mt19937_64& rng, size_t i) {
    const double sign = (rng() & 1) ? -1.0 : 1.0;
    const double u = std::ldexp(double(rng() >> 11), -53);
    switch (i % 4) {
    case 0:
        return T(sign * u);
    case 1:
        return T(sign * u * 10);
    case 2:
        return T(sign * u * (sizeof(T) == 4 ? 80 : sizeof(T) == 8 ? 700 : 11000));
    default:
        return T(sign * std::ldexp(1 + u, -1 - int(rng() % 30)));
    }
}

// One function of one or two operands: G is glibc's function, exact MPFR's.
template <class T, int N, class G, class E>
bool bench_fn(const char* fn, void (*entry_fn)(), G glibc, E exact, const char* peer, int rounds) {
    constexpr size_t n = 4096, checked = 1 << 15;
    const char type = Width<T>::letter;
    std::mt19937_64 rng(37 + sizeof(T) + fn[0] + fn[2]);
    std::vector<T> x(checked), y(checked);
    const bool unit = fn[0] == 'A' && fn[1] != 'T';   // arcsine, arccosine: [-1, 1]
    const bool hyperbolic = fn[2] == 'H';              // SNH, CSH, TNH
    for (size_t i = 0; i < checked; ++i) {
        x[i] = hyperbolic ? hyperbolic_operand<T>(rng, i) : random_operand<T>(rng, i);
        y[i] = random_operand<T>(rng, i / 4);
        if (unit)
            x[i] = T(std::sin(double(x[i])));
    }
    auto ours_of = [&](size_t i) {
        if constexpr (N == 1) {
            return entry1(x[i], entry_fn);
        } else {
            const T a = x[i], b = y[i];   // in locals: no operand here is a denormal
            return entry2(a, b, entry_fn);
        }
    };
    auto glibc_of = [&](size_t i) -> T {
        if constexpr (N == 1)
            return glibc(x[i]);
        else
            return glibc(x[i], y[i]);
    };
    std::vector<long double> ours(checked);
    load_cw(kThreadCW);
    for (size_t i = 0; i < checked; ++i)
        ours[i] = ours_of(i);
    load_cw(kLibraryCW);
    mpfr_t in, in2, ex;
    mpfr_inits2(256, in, in2, ex, (mpfr_ptr)0);
    std::vector<double> err_ours(checked);
    double worst_glibc = 0;
    for (size_t i = 0; i < checked; ++i) {
        mpfr_set_ld(in, x[i], MPFR_RNDN);
        mpfr_set_ld(in2, y[i], MPFR_RNDN);
        if constexpr (N == 1)
            exact(ex, in, MPFR_RNDN);
        else
            exact(ex, in, in2, MPFR_RNDN);
        volatile T mine = T(ours[i]), theirs = glibc_of(i);
        err_ours[i] = ulps<T>(mine, ex);
        worst_glibc = std::max(worst_glibc, ulps<T>(theirs, ex));
    }
    mpfr_clears(in, in2, ex, (mpfr_ptr)0);
    size_t differ = 0;
    for (size_t i = 0; i < checked; ++i) {
        volatile T a = T(ours[i]), b = glibc_of(i);
        const T va = a, vb = b;
        if (std::memcmp(&va, &vb, sizeof va == 12 ? 10 : sizeof va) == 0)   // the extended value, not its padding
            continue;
        ++differ;
        if (err_ours[i] > worst_glibc) {
            std::fprintf(stderr, "MISMATCH trig.%c%s of %a: entry %a (%.3f ulp), %s %a, glibc's largest error %.3f ulp\n",
                         type, fn, double(x[i]), double(va), err_ours[i], peer, double(vb), worst_glibc);
            return false;
        }
    }
    x.resize(n);
    y.resize(n);
    volatile G vg = glibc;
    G g = vg;
    auto [t_ours, t_glibc] = race_glibc<N>(rounds, n, ours_of, g, x, y);
    std::printf("  _ZART%c%s %7.2f ns/call   %-12s %7.2f ns/call   (results differ for %zu of %zu, within "
                "glibc's largest error %.3f ulp)\n",
                type, fn, t_ours / n * 1e9, peer, t_glibc / n * 1e9, differ, checked, worst_glibc);
    char name[16];
    std::snprintf(name, sizeof name, "trig.%c%s", type, fn);
    print_result(name, peer, t_ours / t_glibc);
    return true;
}

// glibc has no cotangent: a program takes the reciprocal of the tangent.
float cotf(float x) { return 1.0f / tanf(x); }
double cot(double x) { return 1.0 / tan(x); }
long double cotl(long double x) { return 1.0L / tanl(x); }

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    load_cw(kLibraryCW);
    std::printf("sine, cosine, tangent, cotangent, hyperbolic sine, cosine and tangent, arcsine, arccosine and arctangent: results of 2^15 operands, times of 4096, best of %d rounds\n", rounds);
    using F1 = float (*)(float);
    using D1 = double (*)(double);
    using Q1 = long double (*)(long double);
    using F2 = float (*)(float, float);
    using D2 = double (*)(double, double);
    using M1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
    using M2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
    bool ok = bench_fn<float, 1, F1, M1>("SIN", _ZARTSSIN, sinf, mpfr_sin, "glibc sinf", rounds);
    ok = bench_fn<float, 1, F1, M1>("COS", _ZARTSCOS, cosf, mpfr_cos, "glibc cosf", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("SIN", _ZARTDSIN, sin, mpfr_sin, "glibc sin", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("COS", _ZARTDCOS, cos, mpfr_cos, "glibc cos", rounds) && ok;
    ok = bench_fn<long double, 1, Q1, M1>("SIN", _ZARTQSIN, sinl, mpfr_sin, "glibc sinl", rounds) && ok;
    ok = bench_fn<long double, 1, Q1, M1>("COS", _ZARTQCOS, cosl, mpfr_cos, "glibc cosl", rounds) && ok;
    ok = bench_fn<float, 1, F1, M1>("TAN", _ZARTSTAN, tanf, mpfr_tan, "glibc tanf", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("TAN", _ZARTDTAN, tan, mpfr_tan, "glibc tan", rounds) && ok;
    ok = bench_fn<float, 1, F1, M1>("CTN", _ZARTSCTN, cotf, mpfr_cot, "1/tanf", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("CTN", _ZARTDCTN, cot, mpfr_cot, "1/tan", rounds) && ok;
    ok = bench_fn<long double, 1, Q1, M1>("TAN", _ZARTQTAN, tanl, mpfr_tan, "glibc tanl", rounds) && ok;
    ok = bench_fn<long double, 1, Q1, M1>("CTN", _ZARTQCTN, cotl, mpfr_cot, "1/tanl", rounds) && ok;
    ok = bench_fn<float, 1, F1, M1>("SNH", _ZARTSSNH, sinhf, mpfr_sinh, "glibc sinhf", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("SNH", _ZARTDSNH, sinh, mpfr_sinh, "glibc sinh", rounds) && ok;
    ok = bench_fn<float, 1, F1, M1>("CSH", _ZARTSCSH, coshf, mpfr_cosh, "glibc coshf", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("CSH", _ZARTDCSH, cosh, mpfr_cosh, "glibc cosh", rounds) && ok;
    ok = bench_fn<long double, 1, Q1, M1>("SNH", _ZARTQSNH, sinhl, mpfr_sinh, "glibc sinhl", rounds) && ok;
    ok = bench_fn<long double, 1, Q1, M1>("CSH", _ZARTQCSH, coshl, mpfr_cosh, "glibc coshl", rounds) && ok;
    ok = bench_fn<float, 1, F1, M1>("TNH", _ZARTSTNH, tanhf, mpfr_tanh, "glibc tanhf", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("TNH", _ZARTDTNH, tanh, mpfr_tanh, "glibc tanh", rounds) && ok;
    ok = bench_fn<long double, 1, Q1, M1>("TNH", _ZARTQTNH, tanhl, mpfr_tanh, "glibc tanhl", rounds) && ok;
    ok = bench_fn<float, 1, F1, M1>("ASN", _ZARTSASN, asinf, mpfr_asin, "glibc asinf", rounds) && ok;
    ok = bench_fn<float, 1, F1, M1>("ACS", _ZARTSACS, acosf, mpfr_acos, "glibc acosf", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("ASN", _ZARTDASN, asin, mpfr_asin, "glibc asin", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("ACS", _ZARTDACS, acos, mpfr_acos, "glibc acos", rounds) && ok;
    ok = bench_fn<float, 1, F1, M1>("ATN", _ZARTSATN, atanf, mpfr_atan, "glibc atanf", rounds) && ok;
    ok = bench_fn<double, 1, D1, M1>("ATN", _ZARTDATN, atan, mpfr_atan, "glibc atan", rounds) && ok;
    ok = bench_fn<float, 2, F2, M2>("AT2", _ZARTSAT2, atan2f, mpfr_atan2, "glibc atan2f", rounds) && ok;
    ok = bench_fn<double, 2, D2, M2>("AT2", _ZARTDAT2, atan2, mpfr_atan2, "glibc atan2", rounds) && ok;
    return ok ? 0 : 1;
}
