// The complex power register-form entries of RBMATH against glibc's cpowf, cpow and cpowl, over
// operands from a fixed seed that a program meets:
//   - XPI of T, E and R, the exponent given to glibc as a complex value: exponents from -40 to
//     40 a half of the time, up to 10^6 in magnitude otherwise, and bases at random angles whose
//     power keeps a modulus within the format's range (an eighth of them real or imaginary);
//   - XPT and XPE: real exponents from -6 to 6 (a quarter of them integral or half-integral) a
//     half of the time, complex ones with parts up to 4 and 2 otherwise, one in sixteen a large
//     exponent up to 2000 on a base near the unit circle; bases of moduli e^-5 to e^5 at random
//     angles, one in eight a negative real, one in eight on the imaginary axis;
//   - XPR: the operands of XPT and XPE, and besides one in sixteen a base of modulus e^-5000 to
//     e^5000 under a real exponent up to 2, one in sixteen a long exponent with parts up to
//     10^4 on a base near the unit circle; against glibc's cpowl.
//
// First the results, of 2^14 operands against MPFR (each part from the polar form at 512 bits,
// in units of its own last place where it is a normal number): the entry's largest error must
// not exceed glibc's over the same operands (MISMATCH and exit status 1 otherwise). Then the
// times, over 4096 operands: both sides take turns, `rounds` times, and each keeps its best
// round. The entries run under the run time's thread control word (0x0362), glibc under its
// own (0x037F).
//
// RESULT lines: cipower.<type> and cpower.<type> (T, E, R) (time ratio entry / peer, at
// most 1).
//
//   bench_complex_power [rounds]
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <type_traits>
#include <vector>

#include "math_bench.h"
#include "rbmath/entries.h"

using namespace math_bench;

namespace {

extern "C" __complex__ float cpowf(__complex__ float, __complex__ float);
extern "C" __complex__ double cpow(__complex__ double, __complex__ double);
__complex__ float (*volatile p_cpowf)(__complex__ float, __complex__ float) = cpowf;
__complex__ double (*volatile p_cpow)(__complex__ double, __complex__ double) = cpow;
extern "C" __complex__ long double cpowl(__complex__ long double, __complex__ long double);
__complex__ long double (*volatile p_cpowl)(__complex__ long double, __complex__ long double) = cpowl;

constexpr size_t kChecked = 1 << 14;
std::mt19937_64 rng(20261227);

template <class T>
struct Op {
    T re, im;
    int32_t n;
};

// Register form: the real part on top, the imaginary part below, the exponent in EAX; both
// parts come back. The kernel behind the entry may use all eight x87 registers: the clobbers
// keep the compiler from holding values of its own on the stack across the call.
inline void entry(const float& a, const float& b, int32_t n, void (*e)(), long double& re, long double& im) {
    asm volatile("flds %4\n\tflds %3\n\tsubl $12, %%esp\n\tcall *%5\n\taddl $12, %%esp"
                 : "=t"(re), "=u"(im), "+a"(n)
                 : "m"(a), "m"(b), "r"(e)
                 : "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
inline void entry(const double& a, const double& b, int32_t n, void (*e)(), long double& re, long double& im) {
    asm volatile("fldl %4\n\tfldl %3\n\tsubl $20, %%esp\n\tcall *%5\n\taddl $20, %%esp"
                 : "=t"(re), "=u"(im), "+a"(n)
                 : "m"(a), "m"(b), "r"(e)
                 : "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
inline void entry(const long double& a, const long double& b, int32_t n, void (*e)(), long double& re,
                  long double& im) {
    asm volatile("fldt %4\n\tfldt %3\n\tsubl $36, %%esp\n\tcall *%5\n\taddl $36, %%esp"
                 : "=t"(re), "=u"(im), "+a"(n)
                 : "m"(a), "m"(b), "r"(e)
                 : "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

template <class T>
void peer_call(const Op<T>& o, T& re, T& im) {
    if constexpr (sizeof(T) == 4) {
        __complex__ float z, w;
        __real__ z = o.re;
        __imag__ z = o.im;
        __real__ w = static_cast<float>(o.n);
        __imag__ w = 0;
        z = p_cpowf(z, w);
        re = __real__ z;
        im = __imag__ z;
    } else if constexpr (sizeof(T) == 8) {
        __complex__ double z, w;
        __real__ z = o.re;
        __imag__ z = o.im;
        __real__ w = o.n;
        __imag__ w = 0;
        z = p_cpow(z, w);
        re = __real__ z;
        im = __imag__ z;
    } else {
        __complex__ long double z, w;
        __real__ z = o.re;
        __imag__ z = o.im;
        __real__ w = o.n;
        __imag__ w = 0;
        z = p_cpowl(z, w);
        re = __real__ z;
        im = __imag__ z;
    }
}

double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1p-53; }

template <class T>
Op<T> make_op(int i) {
    constexpr double range = sizeof(T) == 4 ? 100 : sizeof(T) == 8 ? 900 : 16000;
    const int32_t n = (i % 2) ? static_cast<int32_t>(uniform(-40, 40)) : static_cast<int32_t>(uniform(-1e6, 1e6));
    const double log2_modulus = n == 0 ? uniform(-range, range) : uniform(-range, range) / n;
    const double m = std::exp2(log2_modulus), angle = uniform(-M_PI, M_PI);
    // The extended type takes its modulus in its own range, beyond the double's.
    using M = std::conditional_t<sizeof(T) == 12, long double, double>;
    const M mm = sizeof(T) == 12 ? std::exp2(static_cast<M>(log2_modulus)) : m;
    Op<T> o{static_cast<T>(mm * std::cos(angle)), static_cast<T>(mm * std::sin(angle)), n};
    if (i % 8 == 3)
        o = {static_cast<T>(angle < 0 ? -mm : mm), 0, n};
    if (i % 8 == 7)
        o = {0, static_cast<T>(angle < 0 ? -mm : mm), n};
    if (o.re == 0 && o.im == 0)
        o.re = 1;
    return o;
}

// The exact parts of a power, from the polar form.
void exact(long double re, long double im, int32_t n, mpfr_t real, mpfr_t imag) {
    mpfr_t a, b, t, phi, mod;
    mpfr_inits2(512, a, b, t, phi, mod, (mpfr_ptr)0);
    mpfr_set_ld(a, re, MPFR_RNDN);
    mpfr_set_ld(b, im, MPFR_RNDN);
    mpfr_hypot(t, a, b, MPFR_RNDN);
    mpfr_log(t, t, MPFR_RNDN);
    mpfr_mul_si(t, t, n, MPFR_RNDN);
    mpfr_exp(mod, t, MPFR_RNDN);
    mpfr_atan2(phi, b, a, MPFR_RNDN);
    mpfr_mul_si(phi, phi, n, MPFR_RNDN);
    mpfr_sin_cos(imag, real, phi, MPFR_RNDN);
    mpfr_mul(real, real, mod, MPFR_RNDN);
    mpfr_mul(imag, imag, mod, MPFR_RNDN);
    mpfr_clears(a, b, t, phi, mod, (mpfr_ptr)0);
}

// Whether both parts of the power are zero or normal numbers of the format: a part below the
// normal range would raise the underflow condition (the entry runs with its trap open).
template <class T>
bool in_range(const Op<T>& o) {
    mpfr_t re, im;
    mpfr_inits2(512, re, im, (mpfr_ptr)0);
    exact(o.re, o.im, o.n, re, im);
    const long emax = sizeof(T) == 4 ? 128 : sizeof(T) == 8 ? 1024 : 16384;
    bool ok = mpfr_regular_p(re) || mpfr_regular_p(im);
    const long top = std::max(mpfr_regular_p(re) ? mpfr_get_exp(re) : LONG_MIN, mpfr_regular_p(im) ? mpfr_get_exp(im) : LONG_MIN);
    for (mpfr_ptr x : {re, im}) {
        if (mpfr_zero_p(x) || (mpfr_regular_p(x) && mpfr_get_exp(x) < top - 300))
            continue;   // zero, or zero but for the rounding of pi at 512 bits
        ok = ok && mpfr_regular_p(x) && mpfr_get_exp(x) > Width<T>::emin + 2 && mpfr_get_exp(x) < emax - 2;
    }
    mpfr_clears(re, im, (mpfr_ptr)0);
    return ok;
}

template <class T>
bool bench(const char* result_name, const char* entry_name, const char* peer, void (*e)(), int rounds) {
    constexpr size_t n = 4096;
    std::vector<Op<T>> ops;
    for (int i = 0; ops.size() < kChecked; ++i) {
        const Op<T> o = make_op<T>(i);
        if (in_range(o))
            ops.push_back(o);
    }
    std::vector<long double> got(2 * ops.size());
    load_cw(kThreadCW);
    for (size_t i = 0; i < ops.size(); ++i)
        entry(ops[i].re, ops[i].im, ops[i].n, e, got[2 * i], got[2 * i + 1]);
    load_cw(kLibraryCW);
    mpfr_t re, im;
    mpfr_inits2(512, re, im, (mpfr_ptr)0);
    double worst_ours = 0, worst_peer = 0;
    const long emax = sizeof(T) == 4 ? 128 : sizeof(T) == 8 ? 1024 : 16384;
    for (size_t i = 0; i < ops.size(); ++i) {
        exact(ops[i].re, ops[i].im, ops[i].n, re, im);
        T pr, pi;
        peer_call(ops[i], pr, pi);
        for (int k = 0; k < 2; ++k) {
            mpfr_ptr x = k ? im : re, other = k ? re : im;
            if (!mpfr_regular_p(x) || mpfr_get_exp(x) < Width<T>::emin || mpfr_get_exp(x) >= emax)
                continue;
            if (mpfr_regular_p(other) && mpfr_get_exp(x) < mpfr_get_exp(other) - 300)
                continue;   // a zero part
            worst_ours = std::max(worst_ours, ulps(static_cast<T>(got[2 * i + k]), x));
            worst_peer = std::max(worst_peer, ulps(k ? pi : pr, x));
        }
    }
    mpfr_clears(re, im, (mpfr_ptr)0);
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
                entry(ops[i].re, ops[i].im, ops[i].n, e, out[2 * i], out[2 * i + 1]);
        },
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t i = 0; i < n; ++i) {
                T a, b;
                peer_call(ops[i], a, b);
                out[2 * i] = a, out[2 * i + 1] = b;
            }
        });
    std::printf("  %-10s %7.2f ns/call   %-20s %7.2f ns/call   (largest error %.3f ulp, peer %.3g ulp)\n",
                entry_name, t_ours / n * 1e9, peer, t_peer / n * 1e9, worst_ours, worst_peer);
    print_result(result_name, peer, t_ours / t_peer);
    return true;
}

// The powers z1 ** z2.
template <class T>
struct Op2 {
    T a, b, c, d;
};

// Register form: a on top, then b, c and d; both parts come back.
inline void entry2c(const Op2<float>& o, void (*e)(), long double& re, long double& im) {
    asm volatile("flds %5\n\tflds %4\n\tflds %3\n\tflds %2\n\tsubl $16, %%esp\n\tcall *%6\n\taddl $16, %%esp"
                 : "=t"(re), "=u"(im)
                 : "m"(o.a), "m"(o.b), "m"(o.c), "m"(o.d), "r"(e)
                 : "eax", "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
inline void entry2c(const Op2<double>& o, void (*e)(), long double& re, long double& im) {
    asm volatile("fldl %5\n\tfldl %4\n\tfldl %3\n\tfldl %2\n\tsubl $32, %%esp\n\tcall *%6\n\taddl $32, %%esp"
                 : "=t"(re), "=u"(im)
                 : "m"(o.a), "m"(o.b), "m"(o.c), "m"(o.d), "r"(e)
                 : "eax", "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

inline void entry2c(const Op2<long double>& o, void (*e)(), long double& re, long double& im) {
    asm volatile("fldt %5\n\tfldt %4\n\tfldt %3\n\tfldt %2\n\tsubl $64, %%esp\n\tcall *%6\n\taddl $64, %%esp"
                 : "=t"(re), "=u"(im)
                 : "m"(o.a), "m"(o.b), "m"(o.c), "m"(o.d), "r"(e)
                 : "eax", "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

template <class T>
void peer_call(const Op2<T>& o, T& re, T& im) {
    if constexpr (sizeof(T) == 4) {
        __complex__ float z, w;
        __real__ z = o.a;
        __imag__ z = o.b;
        __real__ w = o.c;
        __imag__ w = o.d;
        z = p_cpowf(z, w);
        re = __real__ z;
        im = __imag__ z;
    } else if constexpr (sizeof(T) == 12) {
        __complex__ long double z, w;
        __real__ z = o.a;
        __imag__ z = o.b;
        __real__ w = o.c;
        __imag__ w = o.d;
        z = p_cpowl(z, w);
        re = __real__ z;
        im = __imag__ z;
    } else {
        __complex__ double z, w;
        __real__ z = o.a;
        __imag__ z = o.b;
        __real__ w = o.c;
        __imag__ w = o.d;
        z = p_cpow(z, w);
        re = __real__ z;
        im = __imag__ z;
    }
}

template <class T>
Op2<T> make_op2(int i) {
    Op2<T> o{};
    double lm = uniform(-5, 5);
    if (i % 2) {
        o.c = static_cast<T>(uniform(-6, 6));
        if (i % 4 == 1)
            o.c = static_cast<T>(std::round(2 * o.c) / 2);
    } else {
        o.c = static_cast<T>(uniform(-4, 4));
        o.d = static_cast<T>(uniform(-2, 2));
    }
    if (i % 16 == 6) {
        o.c = static_cast<T>(uniform(-2000, 2000));
        lm = uniform(-0.01, 0.01);
    }
    if constexpr (sizeof(T) == 12) {
        // The extended type's range: one in sixteen a base of modulus e^-5000 to e^5000 with a
        // real exponent that keeps the power within the range, one in sixteen a long complex
        // exponent with parts up to 10^4 on a base near the unit circle.
        if (i % 16 == 10) {
            lm = uniform(-5000, 5000);
            o.c = static_cast<T>(uniform(-2, 2));
            o.d = 0;
        } else if (i % 16 == 14) {
            lm = uniform(-1e-3, 1e-3);
            o.c = static_cast<T>(uniform(-1e4, 1e4));
            o.d = static_cast<T>(uniform(-1e4, 1e4));
        }
    }
    const long double m = std::exp(static_cast<long double>(lm)), angle = uniform(-M_PI, M_PI);
    o.a = static_cast<T>(m * std::cos(angle));
    o.b = static_cast<T>(m * std::sin(angle));
    if (i % 8 == 3)
        o.a = static_cast<T>(-m), o.b = 0;
    if (i % 8 == 5)
        o.a = 0, o.b = static_cast<T>(angle < 0 ? -m : m);
    return o;
}

// The exact parts of a power: e^u·(cos v, sin v), u = c·L - d·θ, v = c·θ + d·L.
void exact2(long double a, long double b, long double c, long double d, mpfr_t real, mpfr_t imag) {
    mpfr_t A, B, C, D, L, th, u, v, t;
    mpfr_inits2(512, A, B, C, D, L, th, u, v, t, (mpfr_ptr)0);
    mpfr_set_ld(A, a, MPFR_RNDN);
    mpfr_set_ld(B, b, MPFR_RNDN);
    mpfr_set_ld(C, c, MPFR_RNDN);
    mpfr_set_ld(D, d, MPFR_RNDN);
    mpfr_hypot(L, A, B, MPFR_RNDN);
    mpfr_log(L, L, MPFR_RNDN);
    mpfr_atan2(th, B, A, MPFR_RNDN);
    mpfr_mul(u, L, C, MPFR_RNDN);
    mpfr_mul(t, th, D, MPFR_RNDN);
    mpfr_sub(u, u, t, MPFR_RNDN);
    mpfr_mul(v, th, C, MPFR_RNDN);
    mpfr_mul(t, L, D, MPFR_RNDN);
    mpfr_add(v, v, t, MPFR_RNDN);
    mpfr_exp(u, u, MPFR_RNDN);
    mpfr_sin_cos(imag, real, v, MPFR_RNDN);
    mpfr_mul(real, real, u, MPFR_RNDN);
    mpfr_mul(imag, imag, u, MPFR_RNDN);
    mpfr_clears(A, B, C, D, L, th, u, v, t, (mpfr_ptr)0);
}

template <class T>
bool bench2(const char* result_name, const char* entry_name, const char* peer, void (*e)(), int rounds) {
    constexpr size_t n = 4096;
    const long emax = sizeof(T) == 4 ? 128 : sizeof(T) == 8 ? 1024 : 16384;
    std::vector<Op2<T>> ops;
    mpfr_t re, im;
    mpfr_inits2(512, re, im, (mpfr_ptr)0);
    for (int i = 0; ops.size() < kChecked; ++i) {
        const Op2<T> o = make_op2<T>(i);
        exact2(o.a, o.b, o.c, o.d, re, im);
        bool ok = true;
        for (mpfr_ptr x : {re, im})
            ok = ok && (mpfr_zero_p(x) || (mpfr_regular_p(x) && mpfr_get_exp(x) > Width<T>::emin + 2 &&
                                           mpfr_get_exp(x) < emax - 2));
        if (ok)
            ops.push_back(o);
    }
    std::vector<long double> got(2 * ops.size());
    load_cw(kThreadCW);
    for (size_t i = 0; i < ops.size(); ++i)
        entry2c(ops[i], e, got[2 * i], got[2 * i + 1]);
    load_cw(kLibraryCW);
    double worst_ours = 0, worst_peer = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        exact2(ops[i].a, ops[i].b, ops[i].c, ops[i].d, re, im);
        T pr, pi;
        peer_call(ops[i], pr, pi);
        for (int k = 0; k < 2; ++k) {
            mpfr_ptr x = k ? im : re, other = k ? re : im;
            if (!mpfr_regular_p(x) || (mpfr_regular_p(other) && mpfr_get_exp(x) < mpfr_get_exp(other) - 300))
                continue;   // a zero part
            worst_ours = std::max(worst_ours, ulps(static_cast<T>(got[2 * i + k]), x));
            worst_peer = std::max(worst_peer, ulps(k ? pi : pr, x));
        }
    }
    mpfr_clears(re, im, (mpfr_ptr)0);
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
                entry2c(ops[i], e, out[2 * i], out[2 * i + 1]);
        },
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t i = 0; i < n; ++i) {
                T x, y;
                peer_call(ops[i], x, y);
                out[2 * i] = x, out[2 * i + 1] = y;
            }
        });
    std::printf("  %-10s %7.2f ns/call   %-20s %7.2f ns/call   (largest error %.3f ulp, peer %.3g ulp)\n",
                entry_name, t_ours / n * 1e9, peer, t_peer / n * 1e9, worst_ours, worst_peer);
    print_result(result_name, peer, t_ours / t_peer);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    load_cw(kLibraryCW);
    std::printf("complex integer powers: results of %zu operands, times of 4096, best of %d rounds\n", kChecked,
                rounds);
    bool ok = bench<float>("cipower.T", "_ZARTTXPI", "glibc cpowf", _ZARTTXPI, rounds);
    ok = bench<double>("cipower.E", "_ZARTEXPI", "glibc cpow", _ZARTEXPI, rounds) && ok;
    ok = bench<long double>("cipower.R", "_ZARTRXPI", "glibc cpowl", _ZARTRXPI, rounds) && ok;
    std::printf("complex powers: results of %zu operands, times of 4096, best of %d rounds\n", kChecked, rounds);
    ok = bench2<float>("cpower.T", "_ZARTTXPT", "glibc cpowf", _ZARTTXPT, rounds) && ok;
    ok = bench2<double>("cpower.E", "_ZARTEXPE", "glibc cpow", _ZARTEXPE, rounds) && ok;
    ok = bench2<long double>("cpower.R", "_ZARTRXPR", "glibc cpowl", _ZARTRXPR, rounds) && ok;
    return ok ? 0 : 1;
}
