// The exponential and power register-form entries of RBMATH against glibc: EXP of S, D and Q
// against expf, exp and expl, EXP of T, E and R against cexpf, cexp and cexpl, the real powers XPS, XPD and XPQ against powf, pow and powl, the
// integer powers XPI of S, D and Q against a C loop of multiplications of the same width, over
// operands from a fixed seed that a program meets: exponentials over the whole range whose
// result is a normal number (a quarter within 1 of 0), real powers of positive bases with
// results in range (a quarter with integral exponents), integer powers with exponents -40 to
// 40 and bases whose power stays in range.
//
// First the results, of 2^16 operands against MPFR: the entry's largest error in units of the
// last place must not exceed glibc's over the same operands (for the integer powers: the C
// loop's, or one unit where the loop, which keeps its products in extended precision, is
// closer) (MISMATCH and exit status 1 otherwise). Then the times, over 4096 operands: both
// sides take turns, `rounds` times, and each keeps its best round. The entries run under the
// run time's thread control word (0x0362), glibc under its own (0x037F).
//
// RESULT lines: exp.<type> (S, D, Q, T, E, R), power.<type>, ipower.<type> (time ratio entry /
// peer, at most 1).
//
//   bench_exponential [rounds]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <mpfr.h>

#include "math_bench.h"
#include "rbmath/entries.h"

namespace {

using namespace math_bench;

std::mt19937_64 rng(20261227);

long double uniform(long double lo, long double hi) {
    return lo + (hi - lo) * (static_cast<long double>(rng()) * 0x1p-64L);
}

// One row: operands, the entry and the peer on one operand, and MPFR's exact value.
template <class T, class Op>
bool bench_row(const char* result_name, const char* entry_name, const char* peer, int rounds,
               const std::vector<Op>& ops, long double (*ours)(const Op&), T (*theirs)(const Op&),
               void (*exact)(mpfr_t, const Op&), double floor_ulps = 0) {
    constexpr size_t n = 4096;
    std::vector<long double> got(ops.size());
    load_cw(kThreadCW);
    for (size_t i = 0; i < ops.size(); ++i)
        got[i] = ours(ops[i]);
    load_cw(kLibraryCW);
    mpfr_t ex;
    mpfr_init2(ex, 256);
    double worst_ours = 0, worst_peer = 0;
    size_t at = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        exact(ex, ops[i]);
        const double e = ulps(static_cast<T>(got[i]), ex);
        if (e > worst_ours)
            worst_ours = e, at = i;
        worst_peer = std::max(worst_peer, ulps(theirs(ops[i]), ex));
    }
    mpfr_clear(ex);
    if (worst_ours > std::max(worst_peer, floor_ulps)) {
        std::fprintf(stderr, "MISMATCH %s: the entry's largest error %.3f ulp (operand %zu) exceeds %s's %.3f ulp\n",
                     result_name, worst_ours, at, peer, worst_peer);
        return false;
    }
    std::vector<Op> timed(ops.begin(), ops.begin() + n);
    auto [t_ours, t_peer] = race_entry(
        rounds,
        [&] {
            long double* out = result_slots(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = ours(timed[i]);
        },
        [&] {
            long double* out = result_slots(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = theirs(timed[i]);
        });
    std::printf("  %-10s %7.2f ns/call   %-20s %7.2f ns/call   (largest error %.3f ulp, peer %.3f ulp)\n",
                entry_name, t_ours / n * 1e9, peer, t_peer / n * 1e9, worst_ours, worst_peer);
    print_result(result_name, peer, t_ours / t_peer);
    return true;
}

constexpr size_t kChecked = 1 << 16;

// ---------------------------------------------------------------------------------------------
// Exponential.

template <class T>
struct ExpOp {
    T x;
};

template <class T>
std::vector<ExpOp<T>> exp_operands(long double lo, long double hi) {
    std::vector<ExpOp<T>> v;
    for (size_t i = 0; i < kChecked; ++i)
        v.push_back({static_cast<T>(i % 4 == 0 ? uniform(-1, 1) : uniform(lo, hi))});
    return v;
}

template <class T>
void exp_exact(mpfr_t out, const ExpOp<T>& o) {
    set(out, o.x);
    mpfr_exp(out, out, MPFR_RNDN);
}

float (*volatile p_expf)(float) = expf;
double (*volatile p_exp)(double) = exp;
long double (*volatile p_expl)(long double) = expl;

bool bench_exp(int rounds) {
    bool ok = bench_row<float, ExpOp<float>>(
        "exp.S", "_ZARTSEXP", "glibc expf", rounds, exp_operands<float>(-87.3, 88.7),
        [](const ExpOp<float>& o) { return entry1(o.x, _ZARTSEXP); }, [](const ExpOp<float>& o) { return p_expf(o.x); },
        exp_exact<float>);
    ok = bench_row<double, ExpOp<double>>(
             "exp.D", "_ZARTDEXP", "glibc exp", rounds, exp_operands<double>(-708.3, 709.7),
             [](const ExpOp<double>& o) { return entry1(o.x, _ZARTDEXP); },
             [](const ExpOp<double>& o) { return p_exp(o.x); }, exp_exact<double>) &&
         ok;
    ok = bench_row<long double, ExpOp<long double>>(
             "exp.Q", "_ZARTQEXP", "glibc expl", rounds, exp_operands<long double>(-11355, 11356),
             [](const ExpOp<long double>& o) { return entry1(o.x, _ZARTQEXP); },
             [](const ExpOp<long double>& o) { return p_expl(o.x); }, exp_exact<long double>) &&
         ok;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Complex exponentials: both parts against cexpf and cexp, the larger of the two parts' errors
// counted (each in units of its own last place, where it is a normal number).

extern "C" __complex__ float cexpf(__complex__ float);
extern "C" __complex__ double cexp(__complex__ double);
__complex__ float (*volatile p_cexpf)(__complex__ float) = cexpf;
__complex__ double (*volatile p_cexp)(__complex__ double) = cexp;
extern "C" __complex__ long double cexpl(__complex__ long double);
__complex__ long double (*volatile p_cexpl)(__complex__ long double) = cexpl;

template <class T>
struct CexpOp {
    T re, im;
};

template <class T>
bool bench_cexp(const char* result_name, const char* entry_name, const char* peer, void (*e)(), long double lo,
                long double hi, int rounds) {
    constexpr size_t n = 4096;
    std::vector<CexpOp<T>> ops;
    for (size_t i = 0; i < kChecked; ++i)
        ops.push_back({static_cast<T>(uniform(lo, hi)), static_cast<T>(uniform(-10, 10))});
    auto peer_call = [](const CexpOp<T>& o, T& re, T& im) {
        if constexpr (sizeof(T) == 4) {
            __complex__ float z;
            __real__ z = o.re;
            __imag__ z = o.im;
            z = p_cexpf(z);
            re = __real__ z;
            im = __imag__ z;
        } else if constexpr (sizeof(T) == 8) {
            __complex__ double z;
            __real__ z = o.re;
            __imag__ z = o.im;
            z = p_cexp(z);
            re = __real__ z;
            im = __imag__ z;
        } else {
            __complex__ long double z;
            __real__ z = o.re;
            __imag__ z = o.im;
            z = p_cexpl(z);
            re = __real__ z;
            im = __imag__ z;
        }
    };
    std::vector<long double> got(2 * ops.size());
    load_cw(kThreadCW);
    for (size_t i = 0; i < ops.size(); ++i)
        centry(ops[i].re, ops[i].im, e, got[2 * i], got[2 * i + 1]);
    load_cw(kLibraryCW);
    mpfr_t a, b, ex, c, s;
    mpfr_inits2(256, a, b, ex, c, s, (mpfr_ptr)0);
    double worst_ours = 0, worst_peer = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        set(a, ops[i].re);
        set(b, ops[i].im);
        mpfr_exp(ex, a, MPFR_RNDN);
        mpfr_sin_cos(s, c, b, MPFR_RNDN);
        mpfr_mul(c, c, ex, MPFR_RNDN);
        mpfr_mul(s, s, ex, MPFR_RNDN);
        T pr, pi;
        peer_call(ops[i], pr, pi);
        const long emax = sizeof(T) == 4 ? 128 : sizeof(T) == 8 ? 1024 : 16384;
        for (int k = 0; k < 2; ++k) {
            mpfr_ptr x = k ? s : c;
            if (!mpfr_regular_p(x) || mpfr_get_exp(x) < Width<T>::emin || mpfr_get_exp(x) >= emax)
                continue;
            worst_ours = std::max(worst_ours, ulps(static_cast<T>(got[2 * i + k]), x));
            worst_peer = std::max(worst_peer, ulps(k ? pi : pr, x));
        }
    }
    mpfr_clears(a, b, ex, c, s, (mpfr_ptr)0);
    if (worst_ours > worst_peer) {
        std::fprintf(stderr, "MISMATCH %s: the entry's largest error %.3f ulp exceeds %s's %.3f ulp\n", result_name,
                     worst_ours, peer, worst_peer);
        return false;
    }
    ops.resize(n);
    auto [t_ours, t_peer] = race_entry(
        rounds,
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t i = 0; i < n; ++i)
                centry(ops[i].re, ops[i].im, e, out[2 * i], out[2 * i + 1]);
        },
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t i = 0; i < n; ++i) {
                T re, im;
                peer_call(ops[i], re, im);
                out[2 * i] = re, out[2 * i + 1] = im;
            }
        });
    std::printf("  %-10s %7.2f ns/call   %-20s %7.2f ns/call   (largest error %.3f ulp, peer %.3f ulp)\n",
                entry_name, t_ours / n * 1e9, peer, t_peer / n * 1e9, worst_ours, worst_peer);
    print_result(result_name, peer, t_ours / t_peer);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Real powers: the base on top of the x87 stack, the exponent below it (entry2).

template <class T>
struct PowOp {
    T x, y;
};

// A quarter of the exponents small integers, the rest from 2^-8 to 2^8 in magnitude, both
// signs; positive bases whose power lies in the normal range.
template <class T>
std::vector<PowOp<T>> pow_operands(long emax) {
    std::vector<PowOp<T>> v;
    while (v.size() < kChecked) {
        T y = v.size() % 4 == 0 ? static_cast<T>(static_cast<int>(rng() % 41) - 20)
                                : static_cast<T>(std::exp2(uniform(-8, 8)) * ((rng() & 1) ? 1 : -1));
        if (y == 0)
            continue;
        const T x = static_cast<T>(std::exp2(uniform(-emax + 2, emax - 2) / static_cast<long double>(y)));
        if (x > 0 && std::isfinite(x))
            v.push_back({x, y});
    }
    return v;
}

template <class T>
void pow_exact(mpfr_t out, const PowOp<T>& o) {
    mpfr_t y;
    mpfr_init2(y, 256);
    set(out, o.x);
    set(y, o.y);
    mpfr_pow(out, out, y, MPFR_RNDN);
    mpfr_clear(y);
}

float (*volatile p_powf)(float, float) = powf;
double (*volatile p_pow)(double, double) = pow;
long double (*volatile p_powl)(long double, long double) = powl;

bool bench_pow(int rounds) {
    bool ok = bench_row<float, PowOp<float>>(
        "power.S", "_ZARTSXPS", "glibc powf", rounds, pow_operands<float>(126),
        [](const PowOp<float>& o) { return entry2(o.x, o.y, _ZARTSXPS); },
        [](const PowOp<float>& o) { return p_powf(o.x, o.y); }, pow_exact<float>);
    ok = bench_row<double, PowOp<double>>(
             "power.D", "_ZARTDXPD", "glibc pow", rounds, pow_operands<double>(1022),
             [](const PowOp<double>& o) { return entry2(o.x, o.y, _ZARTDXPD); },
             [](const PowOp<double>& o) { return p_pow(o.x, o.y); }, pow_exact<double>) &&
         ok;
    ok = bench_row<long double, PowOp<long double>>(
             "power.Q", "_ZARTQXPQ", "glibc powl", rounds, pow_operands<long double>(16382),
             [](const PowOp<long double>& o) { return entry2(o.x, o.y, _ZARTQXPQ); },
             [](const PowOp<long double>& o) { return p_powl(o.x, o.y); }, pow_exact<long double>) &&
         ok;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Integer powers, against x^|n| by |n| - 1 multiplications in the same width (and one division
// for n < 0), as a C program would write it.

template <class T>
struct IntOp {
    T x;
    int32_t n;
};

inline long double entry_n(const float& x, int32_t n, void (*e)()) {
    long double r;
    asm volatile("flds %2\n\tsubl $8, %%esp\n\tcall *%3\n\taddl $8, %%esp"
                 : "=t"(r), "+a"(n) : "m"(x), "r"(e) : "ecx", "edx", "memory");
    return r;
}
inline long double entry_n(const double& x, int32_t n, void (*e)()) {
    long double r;
    asm volatile("fldl %2\n\tsubl $12, %%esp\n\tcall *%3\n\taddl $12, %%esp"
                 : "=t"(r), "+a"(n) : "m"(x), "r"(e) : "ecx", "edx", "memory");
    return r;
}
inline long double entry_n(const long double& x, int32_t n, void (*e)()) {
    long double r;
    asm volatile("fldt %2\n\tsubl $20, %%esp\n\tcall *%3\n\taddl $20, %%esp"
                 : "=t"(r), "+a"(n) : "m"(x), "r"(e) : "ecx", "edx", "memory");
    return r;
}

template <class T>
__attribute__((noinline)) T c_power(T x, int32_t n) {
    T p = 1;
    for (int32_t i = n < 0 ? -n : n; i > 0; --i)
        p *= x;
    return n < 0 ? 1 / p : p;
}

template <class T>
std::vector<IntOp<T>> int_operands() {
    std::vector<IntOp<T>> v;
    while (v.size() < kChecked) {
        const int32_t n = static_cast<int32_t>(rng() % 81) - 40;
        T x = static_cast<T>(std::exp2(uniform(-3, 3)));
        if (rng() & 1)
            x = -x;
        if (n != 0)
            v.push_back({x, n});
    }
    return v;
}

template <class T>
void int_exact(mpfr_t out, const IntOp<T>& o) {
    set(out, o.x);
    mpfr_pow_si(out, out, o.n, MPFR_RNDN);
}

template <class T>
bool bench_ipower(const char* result_name, const char* entry_name, void (*e)(), int rounds) {
    static void (*entry)() = e;
    return bench_row<T, IntOp<T>>(
        result_name, entry_name, "C multiplication loop", rounds, int_operands<T>(),
        [](const IntOp<T>& o) { return entry_n(o.x, o.n, entry); }, [](const IntOp<T>& o) { return c_power(o.x, o.n); },
        int_exact<T>, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    load_cw(kLibraryCW);
    std::printf("exponential and powers: results of %zu operands, times of 4096, best of %d rounds\n", kChecked,
                rounds);
    bool ok = bench_exp(rounds);
    ok = bench_cexp<float>("exp.T", "_ZARTTEXP", "glibc cexpf", _ZARTTEXP, -80, 80, rounds) && ok;
    ok = bench_cexp<double>("exp.E", "_ZARTEEXP", "glibc cexp", _ZARTEEXP, -700, 700, rounds) && ok;
    ok = bench_cexp<long double>("exp.R", "_ZARTREXP", "glibc cexpl", _ZARTREXP, -11000, 11000, rounds) && ok;
    ok = bench_pow(rounds) && ok;
    ok = bench_ipower<float>("ipower.S", "_ZARTSXPI", _ZARTSXPI, rounds) && ok;
    ok = bench_ipower<double>("ipower.D", "_ZARTDXPI", _ZARTDXPI, rounds) && ok;
    ok = bench_ipower<long double>("ipower.Q", "_ZARTQXPI", _ZARTQXPI, rounds) && ok;
    return ok ? 0 : 1;
}
