// The D and Q square-root register-form entries of RBMATH against glibc's sqrt and sqrtl, timed
// in one run over the same operands; prints nanoseconds per call and the ratio entry / glibc.
// The entries run under the run time's thread control word (0x0362), glibc under its own
// (0x037F), as library code calls it.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "rbmath/entries.h"

namespace {

void load_cw(uint16_t cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }

// Register form: the operand on the x87 stack and its slot reserved on the machine stack.
inline long double entry_d(double x, void (*entry)()) {
    long double r;
    asm volatile("fldl %1\n\tsubl $8, %%esp\n\tcall *%2\n\taddl $8, %%esp"
                 : "=t"(r) : "m"(x), "r"(entry) : "eax", "ecx", "edx", "memory");
    return r;
}
inline long double entry_q(const long double& x, void (*entry)()) {
    long double r;
    asm volatile("fldt %1\n\tsubl $16, %%esp\n\tcall *%2\n\taddl $16, %%esp"
                 : "=t"(r) : "m"(x), "r"(entry) : "eax", "ecx", "edx", "memory");
    return r;
}

template <class F>
double ns_per_call(F&& body, int rounds, size_t n) {
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        body();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / (double(rounds) * n);
}

}  // namespace

int main() {
    constexpr size_t n = 4096;
    constexpr int rounds = 2000;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> dist(0.5, 1e6);
    std::vector<double> xd(n);
    std::vector<long double> xq(n);
    for (size_t i = 0; i < n; ++i) {
        xd[i] = dist(rng);
        xq[i] = xd[i] * (1.0L + 0x1p-60L * (i + 1));
    }
    double (*volatile libm_sqrt)(double) = std::sqrt;
    long double (*volatile libm_sqrtl)(long double) = sqrtl;
    void (*volatile dsqt)() = _ZARTDSQT;
    void (*volatile qsqt)() = _ZARTQSQT;
    volatile long double sink = 0;

    auto run_d_entry = [&] {
        void (*e)() = dsqt;
        long double s = 0;
        for (double x : xd)
            s += entry_d(x, e);
        sink = sink + s;
    };
    auto run_d_libm = [&] {
        double (*f)(double) = libm_sqrt;
        long double s = 0;
        for (double x : xd)
            s += f(x);
        sink = sink + s;
    };
    auto run_q_entry = [&] {
        void (*e)() = qsqt;
        long double s = 0;
        for (const long double& x : xq)
            s += entry_q(x, e);
        sink = sink + s;
    };
    auto run_q_libm = [&] {
        long double (*f)(long double) = libm_sqrtl;
        long double s = 0;
        for (long double x : xq)
            s += f(x);
        sink = sink + s;
    };

    // Warm up, then time each pair back to back.
    load_cw(0x0362);
    run_d_entry();
    run_q_entry();
    double d_entry = ns_per_call(run_d_entry, rounds, n);
    double q_entry = ns_per_call(run_q_entry, rounds, n);
    load_cw(0x037F);
    run_d_libm();
    run_q_libm();
    double d_libm = ns_per_call(run_d_libm, rounds, n);
    double q_libm = ns_per_call(run_q_libm, rounds, n);

    std::printf("square root, %zu operands x %d rounds\n", n, rounds);
    std::printf("  _ZARTDSQT %7.2f ns/call   glibc sqrt  %7.2f ns/call   ratio %.2f\n", d_entry, d_libm,
                d_entry / d_libm);
    std::printf("  _ZARTQSQT %7.2f ns/call   glibc sqrtl %7.2f ns/call   ratio %.2f\n", q_entry, q_libm,
                q_entry / q_libm);
    return 0;
}
