// The trigonometric register-form entries of RBMATH against glibc's functions of the same width
// (sinf, cosf, sin, cos, sinl, cosl, tanf, tan, tanl, sinhf, sinh, sinhl, coshf, cosh, coshl, tanhf, tanh, tanhl,
// asinf, acosf, asin, acos, asinl, acosl, atanf, atan, atanl, atan2f, atan2, atan2l; the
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
// The complex extended logarithm against clogl, the complex arctangents against catanf, catan
// and catanl and the complex extended inverse hyperbolic tangent against catanhl, both parts
// against MPFR, then the times.
//
// RESULT lines: trig.<type><fn> and catanh.R (time ratio entry / glibc, at most 1).
//
//   bench_trig [rounds]
#include <algorithm>
#include <complex>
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


// The complex functions against glibc's (clogl for the extended logarithm, catanf, catan and
// catanl for the arctangents): operands from a fixed seed, a third with parts of similar size, a third near
// the unit circle (|z| within 2^-1 to 2^-50 of 1, where the logarithm's modulus and the
// arctangent's denominator cancel), a third with exponents over a wide range (+-8000 for the
// extended logarithm, +-4000 for the extended arctangent, +-30 for the others); both signs. First both parts against MPFR (MISMATCH and
// failure when the entry's largest error per part exceeds glibc's, or 1 ulp where glibc's is
// below that), then the times.
void exact_clog(mpfr_ptr ln, mpfr_ptr arg, mpfr_srcptr a, mpfr_srcptr b) {
    mpfr_t s, t;
    mpfr_inits2(1024, s, t, (mpfr_ptr)0);
    mpfr_sqr(s, a, MPFR_RNDN);
    mpfr_sqr(t, b, MPFR_RNDN);
    mpfr_add(s, s, t, MPFR_RNDN);
    mpfr_log(ln, s, MPFR_RNDN);
    mpfr_div_2ui(ln, ln, 1, MPFR_RNDN);
    mpfr_atan2(arg, b, a, MPFR_RNDN);
    mpfr_clears(s, t, (mpfr_ptr)0);
}
// atan z: real atan2(2x, 1 - x^2 - y^2)/2, imaginary ln((x^2 + (1 + y)^2) / (x^2 + (1 - y)^2))/4.
void exact_catan(mpfr_ptr re, mpfr_ptr im, mpfr_srcptr a, mpfr_srcptr b) {
    mpfr_t s, t, u;
    mpfr_inits2(1024, s, t, u, (mpfr_ptr)0);
    mpfr_sqr(s, a, MPFR_RNDN);
    mpfr_sqr(t, b, MPFR_RNDN);
    mpfr_ui_sub(u, 1, s, MPFR_RNDN);
    mpfr_sub(u, u, t, MPFR_RNDN);
    mpfr_mul_2ui(t, a, 1, MPFR_RNDN);
    mpfr_atan2(re, t, u, MPFR_RNDN);
    mpfr_div_2ui(re, re, 1, MPFR_RNDN);
    mpfr_add_ui(t, b, 1, MPFR_RNDN);
    mpfr_sqr(t, t, MPFR_RNDN);
    mpfr_add(t, t, s, MPFR_RNDN);
    mpfr_sub_ui(u, b, 1, MPFR_RNDN);
    mpfr_sqr(u, u, MPFR_RNDN);
    mpfr_add(u, u, s, MPFR_RNDN);
    mpfr_div(t, t, u, MPFR_RNDN);
    mpfr_log(im, t, MPFR_RNDN);
    mpfr_div_2ui(im, im, 2, MPFR_RNDN);
    mpfr_clears(s, t, u, (mpfr_ptr)0);
}

// The same for the extended type, whose parts span +-8000 binades: the denominator of the real
// part exact (fewer than 33200 bits), the imaginary part 1/4 ln(1 + w), w = 4y / (x^2 + (1 - y)^2).
void exact_catanl(mpfr_ptr re, mpfr_ptr im, mpfr_srcptr a, mpfr_srcptr b) {
    mpfr_t s, t, u;
    mpfr_inits2(33400, s, t, u, (mpfr_ptr)0);
    mpfr_sqr(s, a, MPFR_RNDN);
    mpfr_sqr(t, b, MPFR_RNDN);
    mpfr_ui_sub(u, 1, s, MPFR_RNDN);
    mpfr_sub(u, u, t, MPFR_RNDN);
    mpfr_mul_2ui(t, a, 1, MPFR_RNDN);
    mpfr_atan2(re, t, u, MPFR_RNDN);
    mpfr_div_2ui(re, re, 1, MPFR_RNDN);
    mpfr_ui_sub(u, 1, b, MPFR_RNDN);
    mpfr_sqr(u, u, MPFR_RNDN);
    mpfr_add(u, u, s, MPFR_RNDN);
    mpfr_mul_2ui(t, b, 2, MPFR_RNDN);
    mpfr_div(t, t, u, MPFR_RNDN);
    mpfr_log1p(im, t, MPFR_RNDN);
    mpfr_div_2ui(im, im, 2, MPFR_RNDN);
    mpfr_clears(s, t, u, (mpfr_ptr)0);
}

// atanh z = -i atan(iz): with atan(-b + ai) = X + iY, atanh(a + bi) = Y - iX (the negations
// are exact, so each part is the extended arctangent's, correctly rounded).
void exact_catanhl(mpfr_ptr re, mpfr_ptr im, mpfr_srcptr a, mpfr_srcptr b) {
    mpfr_t minus_b;
    mpfr_init2(minus_b, mpfr_get_prec(b));
    mpfr_neg(minus_b, b, MPFR_RNDN);
    exact_catanl(im, re, minus_b, a);
    mpfr_neg(im, im, MPFR_RNDN);
    mpfr_clear(minus_b);
}

// result: the RESULT line's benchmark name (trig.<type><fn> by default).
template <class T, class Peer, class Exact>
bool bench_complex(const char* fn, void (*entry_fn)(), Peer peer_fn, Exact exact, const char* peer_name, int rounds,
                   const char* result = nullptr) {
    constexpr size_t n = 4096, checked = 1 << 15;
    const char type = sizeof(T) == 4 ? 'T' : sizeof(T) == 8 ? 'E' : 'R';
    std::mt19937_64 rng(151 + sizeof(T) + fn[0]);
    std::vector<std::pair<T, T>> z;
    auto unit = [&] { return static_cast<long double>(rng() | (1ull << 63)) * 0x1p-64L; };
    // The extended arctangent's imaginary part and the inverse hyperbolic tangent's real part fall
    // to y/x^2 or x/y^2: +-4000 keeps them in range.
    const int wide = sizeof(T) == 12 ? (fn[0] == 'A' ? 4000 : 8000) : 30;
    while (z.size() < checked) {
        long double p[2];
        if (z.size() % 3 == 1) {
            const long double t = unit() * 6.28318530717958647692L;
            const long double d = std::ldexp(unit(), -1 - int(rng() % 50));
            p[0] = cosl(t) * (1 + d);
            p[1] = sinl(t) * (1 + d);
        } else {
            const int span = z.size() % 3 == 0 ? 8 : wide;
            for (long double& v : p)
                v = std::ldexp(unit(), int(rng() % (2 * span + 1)) - span);
        }
        for (long double& v : p)
            if (rng() & 1)
                v = -v;
        z.push_back({T(p[0]), T(p[1])});
    }
    std::vector<long double> got(2 * checked);
    load_cw(kThreadCW);
    for (size_t i = 0; i < checked; ++i)
        centry(z[i].first, z[i].second, entry_fn, got[2 * i], got[2 * i + 1]);
    load_cw(kLibraryCW);
    mpfr_t a, b, e0, e1;
    mpfr_inits2(256, a, b, e0, e1, (mpfr_ptr)0);
    double ours_max[2] = {}, peer_max[2] = {};
    for (size_t i = 0; i < checked; ++i) {
        set(a, z[i].first);
        set(b, z[i].second);
        exact(e0, e1, a, b);
        const std::complex<T> g = peer_fn(std::complex<T>(z[i].first, z[i].second));
        mpfr_ptr ex[2] = {e0, e1};
        const T peer[2] = {g.real(), g.imag()};
        for (int k = 0; k < 2; ++k) {
            if (!mpfr_regular_p(ex[k]) || mpfr_get_exp(ex[k]) < Width<T>::emin)
                continue;
            volatile T mine = T(got[2 * i + k]);
            ours_max[k] = std::max(ours_max[k], ulps<T>(mine, ex[k]));
            peer_max[k] = std::max(peer_max[k], ulps<T>(peer[k], ex[k]));
        }
    }
    mpfr_clears(a, b, e0, e1, (mpfr_ptr)0);
    for (int k = 0; k < 2; ++k) {
        if (ours_max[k] > std::max(peer_max[k], 1.0)) {
            std::fprintf(stderr, "MISMATCH trig.%c%s: the entry's largest error %.3f ulp (%s part) exceeds %s's %.3f ulp\n",
                         type, fn, ours_max[k], k ? "second" : "first", peer_name, peer_max[k]);
            return false;
        }
    }
    z.resize(n);
    auto [t_ours, t_peer] = race_entry(
        rounds,
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t i = 0; i < n; ++i)
                centry(z[i].first, z[i].second, entry_fn, out[2 * i], out[2 * i + 1]);
        },
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t i = 0; i < n; ++i) {
                const std::complex<T> w = peer_fn(std::complex<T>(z[i].first, z[i].second));
                out[2 * i] = w.real(), out[2 * i + 1] = w.imag();
            }
        });
    std::printf("  _ZART%c%s %7.2f ns/call, largest errors %.3f, %.3f ulp   %-12s %7.2f ns/call, %.3f, %.3f ulp\n",
                type, fn, t_ours / n * 1e9, ours_max[0], ours_max[1], peer_name, t_peer / n * 1e9, peer_max[0],
                peer_max[1]);
    char name[16];
    std::snprintf(name, sizeof name, "trig.%c%s", type, fn);
    print_result(result ? result : name, peer_name, t_ours / t_peer);
    return true;
}

std::complex<long double> glibc_clogl(std::complex<long double> z) { return std::log(z); }
std::complex<float> glibc_catanf(std::complex<float> z) { return std::atan(z); }
std::complex<double> glibc_catan(std::complex<double> z) { return std::atan(z); }
std::complex<long double> glibc_catanl(std::complex<long double> z) { return std::atan(z); }
std::complex<long double> glibc_catanhl(std::complex<long double> z) { return std::atanh(z); }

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
    using Q2 = long double (*)(long double, long double);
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
    ok = bench_fn<long double, 1, Q1, M1>("ASN", _ZARTQASN, asinl, mpfr_asin, "glibc asinl", rounds) && ok;
    ok = bench_fn<long double, 1, Q1, M1>("ACS", _ZARTQACS, acosl, mpfr_acos, "glibc acosl", rounds) && ok;
    ok = bench_fn<long double, 1, Q1, M1>("ATN", _ZARTQATN, atanl, mpfr_atan, "glibc atanl", rounds) && ok;
    ok = bench_fn<long double, 2, Q2, M2>("AT2", _ZARTQAT2, atan2l, mpfr_atan2, "glibc atan2l", rounds) && ok;
    ok = bench_complex<long double>("LOG", _ZARTRLOG, glibc_clogl, exact_clog, "glibc clogl", rounds) && ok;
    ok = bench_complex<float>("ATN", _ZARTTATN, glibc_catanf, exact_catan, "glibc catanf", rounds) && ok;
    ok = bench_complex<double>("ATN", _ZARTEATN, glibc_catan, exact_catan, "glibc catan", rounds) && ok;
    ok = bench_complex<long double>("ATN", _ZARTRATN, glibc_catanl, exact_catanl, "glibc catanl", rounds) && ok;
    ok = bench_complex<long double>("ATH", _ZARTRATH, glibc_catanhl, exact_catanhl, "glibc catanhl", rounds,
                                    "catanh.R") && ok;
    return ok ? 0 : 1;
}
