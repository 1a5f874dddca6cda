// What the benchmarks of RBMATH's register-form entries against glibc share: the two x87 control
// words and the switch between them, calls of the entries with one or two operands of each
// width, MPFR values of each width and an error in units of the last place, and the race of two
// sides that take turns, each keeping its best round.
//
// The entries run under the run time's thread control word (0x0362), whose underflow trap is
// open; the benchmark itself and glibc run under the library's (0x037F).
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include <mpfr.h>

namespace math_bench {

inline void load_cw(uint16_t cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }
constexpr uint16_t kThreadCW = 0x0362, kLibraryCW = 0x037F;

// Register form: the operand on the x87 stack and its slot reserved on the machine stack. The
// operand is loaded from where it lies: a copy through the x87 stack would store a denormal
// under the thread control word, whose underflow trap is open. An entry may use all eight x87
// registers, so that the caller keeps nothing of its own there across the call.
#define MATH_BENCH_X87_REST "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"
inline long double entry1(const float& x, void (*e)()) {
    long double r;
    asm volatile("flds %1\n\tsubl $4, %%esp\n\tcall *%2\n\taddl $4, %%esp"
                 : "=t"(r) : "m"(x), "r"(e) : "eax", "ecx", "edx", "memory", MATH_BENCH_X87_REST);
    return r;
}
inline long double entry1(const double& x, void (*e)()) {
    long double r;
    asm volatile("fldl %1\n\tsubl $8, %%esp\n\tcall *%2\n\taddl $8, %%esp"
                 : "=t"(r) : "m"(x), "r"(e) : "eax", "ecx", "edx", "memory", MATH_BENCH_X87_REST);
    return r;
}
inline long double entry1(const long double& x, void (*e)()) {
    long double r;
    asm volatile("fldt %1\n\tsubl $16, %%esp\n\tcall *%2\n\taddl $16, %%esp"
                 : "=t"(r) : "m"(x), "r"(e) : "eax", "ecx", "edx", "memory", MATH_BENCH_X87_REST);
    return r;
}

// Two operands: the second pushed first, the first on top, two slots reserved. Each is loaded
// from where it lies, as one operand is; with the three registers the entry uses, two indexed
// operands leave too few registers for their addresses: a caller lays them in locals first.
inline long double entry2(const float& x, const float& y, void (*e)()) {
    long double r;
    asm volatile("flds %2\n\tflds %1\n\tsubl $8, %%esp\n\tcall *%3\n\taddl $8, %%esp"
                 : "=t"(r) : "m"(x), "m"(y), "r"(e) : "eax", "ecx", "edx", "memory");
    return r;
}
inline long double entry2(const double& x, const double& y, void (*e)()) {
    long double r;
    asm volatile("fldl %2\n\tfldl %1\n\tsubl $16, %%esp\n\tcall *%3\n\taddl $16, %%esp"
                 : "=t"(r) : "m"(x), "m"(y), "r"(e) : "eax", "ecx", "edx", "memory");
    return r;
}
inline long double entry2(const long double& x, const long double& y, void (*e)()) {
    long double r;
    asm volatile("fldt %2\n\tfldt %1\n\tsubl $32, %%esp\n\tcall *%3\n\taddl $32, %%esp"
                 : "=t"(r) : "m"(x), "m"(y), "r"(e) : "eax", "ecx", "edx", "memory");
    return r;
}

// Precision and least normal exponent (of MPFR's form, m 2^e with 1/2 <= m < 1) of each width,
// and its letter in the entries' names.
template <class T>
struct Width;
template <>
struct Width<float> {
    static constexpr int p = 24, emin = -125;
    static constexpr char letter = 'S';
};
template <>
struct Width<double> {
    static constexpr int p = 53, emin = -1021;
    static constexpr char letter = 'D';
};
template <>
struct Width<long double> {
    static constexpr int p = 64, emin = -16381;
    static constexpr char letter = 'Q';
};

// Complex register form: the real part on top, the imaginary part below; both parts come back.
inline void centry(const float& a, const float& b, void (*e)(), long double& re, long double& im) {
    asm volatile("flds %3\n\tflds %2\n\tsubl $8, %%esp\n\tcall *%4\n\taddl $8, %%esp"
                 : "=t"(re), "=u"(im) : "m"(a), "m"(b), "r"(e) : "eax", "ecx", "edx", "memory");
}
inline void centry(const double& a, const double& b, void (*e)(), long double& re, long double& im) {
    asm volatile("fldl %3\n\tfldl %2\n\tsubl $16, %%esp\n\tcall *%4\n\taddl $16, %%esp"
                 : "=t"(re), "=u"(im) : "m"(a), "m"(b), "r"(e) : "eax", "ecx", "edx", "memory");
}

inline void centry(const long double& a, const long double& b, void (*e)(), long double& re, long double& im) {
    asm volatile("fldt %3\n\tfldt %2\n\tsubl $32, %%esp\n\tcall *%4\n\taddl $32, %%esp"
                 : "=t"(re), "=u"(im) : "m"(a), "m"(b), "r"(e) : "eax", "ecx", "edx", "memory");
}

inline void set(mpfr_t m, float x) { mpfr_set_flt(m, x, MPFR_RNDN); }
inline void set(mpfr_t m, double x) { mpfr_set_d(m, x, MPFR_RNDN); }
inline void set(mpfr_t m, long double x) { mpfr_set_ld(m, x, MPFR_RNDN); }

// |got - exact| in units of the last place of the format at the exact value's binade (the least
// normal binade's below it).
template <class T>
double ulps(T got, const mpfr_t exact) {
    mpfr_t d;
    mpfr_init2(d, 256);
    set(d, got);
    mpfr_sub(d, d, exact, MPFR_RNDN);
    double r = 0;
    if (!mpfr_zero_p(d)) {
        const long e = std::max<long>(mpfr_get_exp(exact), Width<T>::emin);
        mpfr_mul_2si(d, d, Width<T>::p - e, MPFR_RNDN);
        r = std::fabs(mpfr_get_d(d, MPFR_RNDN));
    }
    mpfr_clear(d);
    return r;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Where the timed loops leave their results: a slot for each, written and never read back in the
// loop. A sum carried from call to call would pass through memory at every call (no x87 register
// survives one), and that chain of an 80-bit store and reload, about 7 ns here, would bound every
// cheap function on both sides alike; with a slot a result no call waits on the one before it, and
// each side is timed for its own work. Both sides store their results at the same width (80 bits:
// a narrower store of a tiny result would trap under the thread control word).
inline long double* result_slots(size_t n) {
    static std::vector<long double> slots;
    if (slots.size() < n)
        slots.resize(n);
    return slots.data();
}

// Best times of two sides that take turns, after one warm-up run of each.
template <class A, class B>
std::pair<double, double> race(int rounds, A&& a, B&& b) {
    a();
    b();
    double best_a = 1e300, best_b = 1e300;
    for (int r = 0; r < rounds; ++r)
        for (int side = 0; side < 2; ++side) {
            const bool first = (side == 0) == (r % 2 == 0);
            const auto start = std::chrono::steady_clock::now();
            first ? a() : b();
            double& best = first ? best_a : best_b;
            best = std::min(best, seconds_since(start));
        }
    return {best_a, best_b};
}

// The race of an entry's loop, run under the thread control word, against the peer's: each loop
// leaves its results in result_slots.
template <class A, class B>
std::pair<double, double> race_entry(int rounds, A&& ours, B&& peer) {
    return race(
        rounds,
        [&] {
            load_cw(kThreadCW);
            ours();
            load_cw(kLibraryCW);
        },
        [&] { peer(); });
}

// The race of an entry over n operands, ours_of(i) giving its i-th result, against the glibc
// function g of one argument (x) or two (x, y) over the same operands.
template <int N, class T, class Ours, class G>
std::pair<double, double> race_glibc(int rounds, size_t n, Ours&& ours_of, G g, const std::vector<T>& x,
                                     const std::vector<T>& y) {
    return race_entry(
        rounds,
        [&] {
            long double* out = result_slots(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = ours_of(i);
        },
        [&] {
            long double* out = result_slots(n);
            for (size_t i = 0; i < n; ++i) {
                if constexpr (N == 1)
                    out[i] = g(x[i]);
                else
                    out[i] = g(x[i], y[i]);
            }
        });
}

// One RESULT line: the entry's time over the peer's, at most 1.
inline void print_result(const char* name, const char* peer, double ratio) {
    std::printf("RESULT %s|%s|%.2f|<=1.00\n", name, peer, ratio);
}

}  // namespace math_bench
