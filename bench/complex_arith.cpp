// The complex multiply and divide register-form entries of RBMATH against glibc: MLT and DVD of
// T, E and R against __mulsc3, __muldc3, __mulxc3 and __divsc3, __divdc3, __divxc3 (what C's
// complex operators call), over operands from a fixed seed that a program meets: parts of
// mixed signs within a few binary orders of each other most of the time, a tenth with a part
// that cancels (the multiply's real or imaginary part, the divide's numerators), a tenth with
// parts far apart in magnitude, and a tenth with products beyond the format's range whose
// parts are within it.
//
// First the results, of 2^14 operands against MPFR (each part exact at 256 bits, in units of its
// own last place where it is a normal number of the format): the entry's largest error must not
// exceed glibc's, or the bound of its own method where glibc is better (MISMATCH and exit status
// 1 otherwise). Then the times, over 4096 operands: both sides take turns, `rounds` times, and
// each keeps its best round. The entries run under the run time's thread control word
// (0x0362), glibc under its own (0x037F).
//
// RESULT lines: complex.<op>.<type> (MLT, DVD; T, E, R) (time ratio entry / peer, at most 1).
//
//   bench_complex_arith [rounds]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "math_bench.h"
#include "rbmath/entries.h"

using namespace math_bench;

extern "C" {
__complex__ float __mulsc3(float, float, float, float);
__complex__ double __muldc3(double, double, double, double);
__complex__ long double __mulxc3(long double, long double, long double, long double);
__complex__ float __divsc3(float, float, float, float);
__complex__ double __divdc3(double, double, double, double);
__complex__ long double __divxc3(long double, long double, long double, long double);
}

namespace {

constexpr size_t kChecked = 1 << 14;
std::mt19937_64 rng(20261231);

template <class T>
struct Op {
    T a, b, c, d;
};

// Register form of two complex operands: a on top, then b, c and d below it, four slots
// reserved; the real part comes back on top, the imaginary part below it. The kernel may use
// all eight registers: the clobbers keep the compiler from holding values of its own there.
#define CENTRY4(load, slots)                                                                              \
    asm volatile(load " %5\n\t" load " %4\n\t" load " %3\n\t" load " %2\n\tsubl $" #slots                 \
                      ", %%esp\n\tcall *%6\n\taddl $" #slots ", %%esp"                                    \
                 : "=t"(re), "=u"(im)                                                                    \
                 : "m"(o.a), "m"(o.b), "m"(o.c), "m"(o.d), "r"(e)                                        \
                 : "eax", "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)")
inline void entry(const Op<float>& o, void (*e)(), long double& re, long double& im) { CENTRY4("flds", 16); }
inline void entry(const Op<double>& o, void (*e)(), long double& re, long double& im) { CENTRY4("fldl", 32); }
inline void entry(const Op<long double>& o, void (*e)(), long double& re, long double& im) { CENTRY4("fldt", 64); }

template <class T>
struct ComplexOf;
template <>
struct ComplexOf<float> {
    using type = __complex__ float;
};
template <>
struct ComplexOf<double> {
    using type = __complex__ double;
};
template <>
struct ComplexOf<long double> {
    using type = __complex__ long double;
};
template <class T>
using Peer = typename ComplexOf<T>::type (*)(T, T, T, T);
Peer<float> volatile p_mulsc3 = __mulsc3, p_divsc3 = __divsc3;
Peer<double> volatile p_muldc3 = __muldc3, p_divdc3 = __divdc3;
Peer<long double> volatile p_mulxc3 = __mulxc3, p_divxc3 = __divxc3;

long double at(int e) {
    const long double m = 1 + static_cast<long double>(rng() >> 1) * 0x1p-63L;
    return std::ldexp((rng() & 1) ? -m : m, e);
}
int between(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); }
long double nudged(long double x) { return x + x * std::ldexp(1.0L, -between(20, 60)) * ((rng() & 1) ? 1 : -1); }

template <class T>
Op<T> make_op(int i, bool divide) {
    constexpr int emax = sizeof(T) == 4 ? 127 : sizeof(T) == 8 ? 1023 : 16383;
    long double v[4];
    const int e = between(-20, 20);
    for (auto& x : v)
        x = at(e + between(-4, 4));
    switch (i % 10) {
    case 0:   // cancelling: the multiply's real part, the divide's real numerator
        v[2] = nudged(divide ? -v[1] * v[3] / v[0] : v[1] * v[3] / v[0]);
        break;
    case 1:
        for (auto& x : v)
            x = at(between(-emax / 3, emax / 3));
        break;
    case 2: {   // products beyond the range, parts within it
        const int big = emax - between(2, 40);
        v[0] = at(big);
        v[1] = at(between(-30, 30));
        v[2] = at(divide ? big - between(0, 10) : -big + between(-10, 10));
        v[3] = at(between(-30, 30));
    }
    }
    return {static_cast<T>(v[0]), static_cast<T>(v[1]), static_cast<T>(v[2]), static_cast<T>(v[3])};
}

// The exact parts at 256 bits.
template <class T>
void exact(const Op<T>& o, bool divide, mpfr_t re, mpfr_t im) {
    mpfr_t a, b, c, d, den;
    mpfr_inits2(256, a, b, c, d, den, (mpfr_ptr)0);
    set(a, o.a);
    set(b, o.b);
    set(c, o.c);
    set(d, o.d);
    if (divide) {
        mpfr_fmma(re, a, c, b, d, MPFR_RNDN);
        mpfr_fmms(im, b, c, a, d, MPFR_RNDN);
        mpfr_fmma(den, c, c, d, d, MPFR_RNDN);
        mpfr_div(re, re, den, MPFR_RNDN);
        mpfr_div(im, im, den, MPFR_RNDN);
    } else {
        mpfr_fmms(re, a, c, b, d, MPFR_RNDN);
        mpfr_fmma(im, a, d, b, c, MPFR_RNDN);
    }
    mpfr_clears(a, b, c, d, den, (mpfr_ptr)0);
}

// Both exact parts zero or normal numbers of the format, so that the entry raises nothing.
template <class T>
bool in_range(const Op<T>& o, bool divide) {
    constexpr long emax = sizeof(T) == 4 ? 128 : sizeof(T) == 8 ? 1024 : 16384;
    if (divide && o.c == 0 && o.d == 0)
        return false;
    mpfr_t re, im;
    mpfr_inits2(256, re, im, (mpfr_ptr)0);
    exact(o, divide, re, im);
    bool ok = true;
    for (mpfr_ptr x : {re, im})
        ok = ok && (mpfr_zero_p(x) || (mpfr_get_exp(x) > Width<T>::emin + 2 && mpfr_get_exp(x) < emax - 2));
    mpfr_clears(re, im, (mpfr_ptr)0);
    return ok;
}

template <class T>
void peer_call(Peer<T> p, const Op<T>& o, T& re, T& im) {
    const typename ComplexOf<T>::type z = p(o.a, o.b, o.c, o.d);
    re = __real__ z;
    im = __imag__ z;
}

template <class T>
bool bench(const char* result_name, const char* peer_name, void (*e)(), Peer<T> peer, bool divide, double bound,
           int rounds) {
    constexpr size_t n = 4096;
    std::vector<Op<T>> ops;
    for (int i = 0; ops.size() < kChecked; ++i) {
        const Op<T> o = make_op<T>(i, divide);
        if (in_range(o, divide))
            ops.push_back(o);
    }
    std::vector<long double> got(2 * ops.size());
    load_cw(kThreadCW);
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op<T> o = ops[i];
        entry(o, e, got[2 * i], got[2 * i + 1]);
    }
    load_cw(kLibraryCW);
    mpfr_t re, im;
    mpfr_inits2(256, re, im, (mpfr_ptr)0);
    double worst_ours = 0, worst_peer = 0;
    constexpr long emax = sizeof(T) == 4 ? 128 : sizeof(T) == 8 ? 1024 : 16384;
    for (size_t i = 0; i < ops.size(); ++i) {
        exact(ops[i], divide, re, im);
        T pr, pi;
        peer_call(peer, ops[i], pr, pi);
        for (int k = 0; k < 2; ++k) {
            mpfr_ptr x = k ? im : re;
            if (!mpfr_regular_p(x) || mpfr_get_exp(x) <= Width<T>::emin || mpfr_get_exp(x) >= emax)
                continue;
            worst_ours = std::max(worst_ours, ulps(static_cast<T>(got[2 * i + k]), x));
            worst_peer = std::max(worst_peer, ulps(k ? pi : pr, x));
        }
    }
    mpfr_clears(re, im, (mpfr_ptr)0);
    if (worst_ours > std::max(worst_peer, bound)) {
        std::fprintf(stderr, "MISMATCH %s: the entry's largest error %.3f ulp exceeds %s's %.3f ulp and %.3f\n",
                     result_name, worst_ours, peer_name, worst_peer, bound);
        return false;
    }
    ops.resize(n);
    auto [t_ours, t_peer] = race_entry(
        rounds,
        [&] {
            long double* out = result_slots(2 * n);
            // The parts are loaded from where they lie, as the peer's are: a copy made with
            // 4-byte moves would stall each 8- or 10-byte load on its store.
            for (size_t i = 0; i < n; ++i)
                entry(ops[i], e, out[2 * i], out[2 * i + 1]);
        },
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t i = 0; i < n; ++i) {
                T a, b;
                peer_call(peer, ops[i], a, b);
                out[2 * i] = a, out[2 * i + 1] = b;
            }
        });
    std::printf("  %-18s %7.2f ns/call   %-9s %7.2f ns/call   (largest error %.3f ulp, peer %.3g ulp)\n", result_name,
                t_ours / n * 1e9, peer_name, t_peer / n * 1e9, worst_ours, worst_peer);
    print_result(result_name, peer_name, t_ours / t_peer);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    load_cw(kLibraryCW);
    std::printf("complex multiply and divide: results of %zu operands, times of 4096, best of %d rounds\n", kChecked,
                rounds);
    bool ok = true;
    // The bounds of each method where glibc's parts are better: the single kernels round twice
    // (to 64 bits and to 24), the double kernels' compensated parts to 53 bits after 64.
    ok &= bench<float>("complex.MLT.T", "__mulsc3", _ZARTTMLT, p_mulsc3, false, 0.5 + 0x1p-30, rounds);
    ok &= bench<double>("complex.MLT.E", "__muldc3", _ZARTEMLT, p_muldc3, false, 0.5 + 1001 * 0x1p-12, rounds);
    ok &= bench<long double>("complex.MLT.R", "__mulxc3", _ZARTRMLT, p_mulxc3, false, 1.0, rounds);
    ok &= bench<float>("complex.DVD.T", "__divsc3", _ZARTTDVD, p_divsc3, true, 1.0, rounds);
    ok &= bench<double>("complex.DVD.E", "__divdc3", _ZARTEDVD, p_divdc3, true, 1.0, rounds);
    ok &= bench<long double>("complex.DVD.R", "__divxc3", _ZARTRDVD, p_divxc3, true, 1.0, rounds);
    return ok ? 0 : 1;
}
