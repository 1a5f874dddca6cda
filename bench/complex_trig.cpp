// The complex sine, cosine, tangent and hyperbolic tangent register-form entries of RBMATH against
// glibc: SIN, COS, TAN and TNH of T, E and R against csinf, ccosf, ctanf, ctanhf, csin, ccos, ctan,
// ctanh and csinl, ccosl, ctanl, ctanhl, over operands from a fixed seed that a program meets:
// circular parts mostly below 10 in magnitude, some up to 1000 and some next to multiples of pi/2;
// hyperbolic parts mostly below 5, some up to 20, a few zero.
//
// First the results, of 2^14 operands against MPFR (the real formulas at 512 bits, each part in
// units of its own last place where it is a normal number): the entry's largest error must not
// exceed glibc's over the same operands (MISMATCH and exit status 1 otherwise). Then the times,
// over 4096 operands: both sides take turns, `rounds` times, and each keeps its best round. The
// entries run under the run time's thread control word (0x0362), glibc under its own (0x037F).
//
// RESULT lines: csin.<type>, ccos.<type>, ctan.<type>, ctanh.<type> (T, E, R) (time ratio
// entry / peer, at most 1).
//
//   bench_complex_trig [rounds]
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
__complex__ float csinf(__complex__ float);
__complex__ float ccosf(__complex__ float);
__complex__ float ctanf(__complex__ float);
__complex__ float ctanhf(__complex__ float);
__complex__ double csin(__complex__ double);
__complex__ double ccos(__complex__ double);
__complex__ double ctan(__complex__ double);
__complex__ double ctanh(__complex__ double);
__complex__ long double csinl(__complex__ long double);
__complex__ long double ccosl(__complex__ long double);
__complex__ long double ctanl(__complex__ long double);
__complex__ long double ctanhl(__complex__ long double);
}

namespace {

constexpr size_t kChecked = 1 << 14;
std::mt19937_64 rng(20261231);

enum Fn { kSin, kCos, kTan, kTanh };

__complex__ float (*volatile peer_f[4])(__complex__ float) = {csinf, ccosf, ctanf, ctanhf};
__complex__ double (*volatile peer_d[4])(__complex__ double) = {csin, ccos, ctan, ctanh};
__complex__ long double (*volatile peer_q[4])(__complex__ long double) = {csinl, ccosl, ctanl, ctanhl};

double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1p-53; }

double circular() {
    const unsigned k = rng() % 10;
    if (k < 7)
        return uniform(-10, 10);
    if (k < 9)
        return uniform(-1000, 1000);
    const double off = std::ldexp(uniform(1, 2), -static_cast<int>(rng() % 20));
    return static_cast<double>(static_cast<int>(rng() % 200) - 100) * 1.5707963267948966 + ((rng() & 1) ? off : -off);
}

double hyperbolic() {
    const unsigned k = rng() % 20;
    if (k < 8)
        return uniform(-1, 1);
    if (k < 16)
        return uniform(-5, 5);
    if (k < 19)
        return uniform(-20, 20);
    return 0;
}

template <class T>
struct Op {
    T re, im;
};

// The complex register form (the real part on top, the imaginary part below; both parts come
// back), with the x87 registers the kernel may use beyond its two declared as clobbered, so that
// the compiler keeps none of its own values on the x87 stack across the call.
inline void call_entry(const float& a, const float& b, void (*e)(), long double& re, long double& im) {
    asm volatile("flds %3\n\tflds %2\n\tsubl $8, %%esp\n\tcall *%4\n\taddl $8, %%esp"
                 : "=t"(re), "=u"(im)
                 : "m"(a), "m"(b), "r"(e)
                 : "eax", "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
inline void call_entry(const double& a, const double& b, void (*e)(), long double& re, long double& im) {
    asm volatile("fldl %3\n\tfldl %2\n\tsubl $16, %%esp\n\tcall *%4\n\taddl $16, %%esp"
                 : "=t"(re), "=u"(im)
                 : "m"(a), "m"(b), "r"(e)
                 : "eax", "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}
inline void call_entry(const long double& a, const long double& b, void (*e)(), long double& re, long double& im) {
    asm volatile("fldt %3\n\tfldt %2\n\tsubl $32, %%esp\n\tcall *%4\n\taddl $32, %%esp"
                 : "=t"(re), "=u"(im)
                 : "m"(a), "m"(b), "r"(e)
                 : "eax", "ecx", "edx", "memory", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

template <class T>
void peer_call(Fn f, const Op<T>& o, T& re, T& im) {
    if constexpr (sizeof(T) == 4) {
        __complex__ float z;
        __real__ z = o.re;
        __imag__ z = o.im;
        z = peer_f[f](z);
        re = __real__ z;
        im = __imag__ z;
    } else if constexpr (sizeof(T) == 8) {
        __complex__ double z;
        __real__ z = o.re;
        __imag__ z = o.im;
        z = peer_d[f](z);
        re = __real__ z;
        im = __imag__ z;
    } else {
        __complex__ long double z;
        __real__ z = o.re;
        __imag__ z = o.im;
        z = peer_q[f](z);
        re = __real__ z;
        im = __imag__ z;
    }
}

// The exact parts of f(x + iy) by the real formulas; tanh(h + ic) = (sinh h cosh h +
// i sin c cos c)/(sinh² h + cos² c), tan(x + iy) = Im tanh(y + ix) + i Re tanh(y + ix).
void exact(Fn f, long double x, long double y, mpfr_t re, mpfr_t im) {
    mpfr_t a, b, s, c, sh, ch, d;
    mpfr_inits2(512, a, b, s, c, sh, ch, d, (mpfr_ptr)0);
    mpfr_set_ld(a, x, MPFR_RNDN);
    mpfr_set_ld(b, y, MPFR_RNDN);
    if (f == kTan)
        mpfr_swap(a, b);
    const bool sine_cosine = f == kSin || f == kCos;
    mpfr_sin_cos(s, c, sine_cosine ? a : b, MPFR_RNDN);
    mpfr_sinh_cosh(sh, ch, sine_cosine ? b : a, MPFR_RNDN);
    if (f == kSin) {
        mpfr_mul(re, s, ch, MPFR_RNDN);
        mpfr_mul(im, c, sh, MPFR_RNDN);
    } else if (f == kCos) {
        mpfr_mul(re, c, ch, MPFR_RNDN);
        mpfr_mul(im, s, sh, MPFR_RNDN);
        mpfr_neg(im, im, MPFR_RNDN);
    } else {
        mpfr_sqr(d, sh, MPFR_RNDN);
        mpfr_sqr(a, c, MPFR_RNDN);
        mpfr_add(d, d, a, MPFR_RNDN);
        mpfr_mul(sh, sh, ch, MPFR_RNDN);
        mpfr_mul(s, s, c, MPFR_RNDN);
        mpfr_div(f == kTanh ? re : im, sh, d, MPFR_RNDN);
        mpfr_div(f == kTanh ? im : re, s, d, MPFR_RNDN);
    }
    mpfr_clears(a, b, s, c, sh, ch, d, (mpfr_ptr)0);
}

template <class T>
bool bench_one(Fn f, const char* result_name, const char* entry_name, const char* peer, void (*e)(), int rounds) {
    constexpr size_t n = 4096;
    std::vector<Op<T>> ops;
    for (size_t i = 0; i < kChecked; ++i) {
        const double c = circular(), h = hyperbolic();
        ops.push_back(f == kTanh ? Op<T>{static_cast<T>(h), static_cast<T>(c)}
                                 : Op<T>{static_cast<T>(c), static_cast<T>(h)});
    }
    std::vector<long double> got(2 * ops.size());
    load_cw(kThreadCW);
    for (size_t i = 0; i < ops.size(); ++i)
        call_entry(ops[i].re, ops[i].im, e, got[2 * i], got[2 * i + 1]);
    load_cw(kLibraryCW);
    mpfr_t re, im;
    mpfr_inits2(256, re, im, (mpfr_ptr)0);
    double worst_ours = 0, worst_peer = 0;
    const long emax = sizeof(T) == 4 ? 128 : sizeof(T) == 8 ? 1024 : 16384;
    for (size_t i = 0; i < ops.size(); ++i) {
        exact(f, ops[i].re, ops[i].im, re, im);
        T pr, pi;
        peer_call(f, ops[i], pr, pi);
        for (int k = 0; k < 2; ++k) {
            mpfr_ptr x = k ? im : re;
            if (!mpfr_regular_p(x) || mpfr_get_exp(x) < Width<T>::emin || mpfr_get_exp(x) >= emax)
                continue;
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
            for (size_t k = 0; k < n; ++k)
                call_entry(ops[k].re, ops[k].im, e, out[2 * k], out[2 * k + 1]);
        },
        [&] {
            long double* out = result_slots(2 * n);
            for (size_t k = 0; k < n; ++k) {
                T r, i;
                peer_call(f, ops[k], r, i);
                out[2 * k] = r, out[2 * k + 1] = i;
            }
        });
    std::printf("  %-10s %7.2f ns/call   %-14s %7.2f ns/call   (largest error %.3f ulp, peer %.3f ulp)\n",
                entry_name, t_ours / n * 1e9, peer, t_peer / n * 1e9, worst_ours, worst_peer);
    print_result(result_name, peer, t_ours / t_peer);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    load_cw(kLibraryCW);
    std::printf("complex sine, cosine, tangent and hyperbolic tangent: results of %zu operands, times of 4096, "
                "best of %d rounds\n",
                kChecked, rounds);
    bool ok = true;
    ok = bench_one<float>(kSin, "csin.T", "_ZARTTSIN", "glibc csinf", _ZARTTSIN, rounds) && ok;
    ok = bench_one<double>(kSin, "csin.E", "_ZARTESIN", "glibc csin", _ZARTESIN, rounds) && ok;
    ok = bench_one<float>(kCos, "ccos.T", "_ZARTTCOS", "glibc ccosf", _ZARTTCOS, rounds) && ok;
    ok = bench_one<double>(kCos, "ccos.E", "_ZARTECOS", "glibc ccos", _ZARTECOS, rounds) && ok;
    ok = bench_one<long double>(kSin, "csin.R", "_ZARTRSIN", "glibc csinl", _ZARTRSIN, rounds) && ok;
    ok = bench_one<long double>(kCos, "ccos.R", "_ZARTRCOS", "glibc ccosl", _ZARTRCOS, rounds) && ok;
    ok = bench_one<float>(kTan, "ctan.T", "_ZARTTTAN", "glibc ctanf", _ZARTTTAN, rounds) && ok;
    ok = bench_one<double>(kTan, "ctan.E", "_ZARTETAN", "glibc ctan", _ZARTETAN, rounds) && ok;
    ok = bench_one<float>(kTanh, "ctanh.T", "_ZARTTTNH", "glibc ctanhf", _ZARTTTNH, rounds) && ok;
    ok = bench_one<double>(kTanh, "ctanh.E", "_ZARTETNH", "glibc ctanh", _ZARTETNH, rounds) && ok;
    ok = bench_one<long double>(kTan, "ctan.R", "_ZARTRTAN", "glibc ctanl", _ZARTRTAN, rounds) && ok;
    ok = bench_one<long double>(kTanh, "ctanh.R", "_ZARTRTNH", "glibc ctanhl", _ZARTRTNH, rounds) && ok;
    return ok ? 0 : 1;
}
