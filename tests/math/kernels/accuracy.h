// Accuracy measurement of the math kernels against GNU MPFR, shared by the exponential and
// power tests: the error of a result in units of the last place of its format, the largest
// over a run next to glibc's for the same operands, the operand images of the three real
// formats, and the check of a special operand's outcome.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "../math_test.h"

namespace mathtest {

inline const void* K(void (*k)()) { return reinterpret_cast<const void*>(k); }

inline int operand_count() { return long_run() ? 1000000 : 100000; }

struct Mp {
    mpfr_t v;
    explicit Mp(mpfr_prec_t p = 256) { mpfr_init2(v, p); }
    ~Mp() { mpfr_clear(v); }
    Mp(const Mp&) = delete;
    Mp& operator=(const Mp&) = delete;
    operator mpfr_ptr() { return v; }
};

// |got - exact| in units of the last place of a p-bit significand at the exact value's binade
// (the format's smallest normal binade below it).
inline double ulps(long double got, mpfr_ptr exact, int p, long emin) {
    Mp g, d;
    mpfr_set_ld(g, got, MPFR_RNDN);
    mpfr_sub(d, g, exact, MPFR_RNDN);
    if (mpfr_zero_p(d))
        return 0;
    if (mpfr_zero_p(exact) || !mpfr_number_p(exact))
        return std::numeric_limits<double>::infinity();
    const long e = std::max(mpfr_get_exp(exact), emin);
    mpfr_mul_2si(d, d, p - e, MPFR_RNDN);
    return std::fabs(mpfr_get_d(d, MPFR_RNDN));
}

// The real formats: significand bits, smallest normal exponent (MPFR's convention) and the
// operand image of a value (16 bytes for the extended slot).
template <class F>
struct Format;
template <>
struct Format<float> {
    static constexpr int p = 24;
    static constexpr long emin = -125;
    static constexpr char letter = 'S';
};
template <>
struct Format<double> {
    static constexpr int p = 53;
    static constexpr long emin = -1021;
    static constexpr char letter = 'D';
};
template <>
struct Format<long double> {
    static constexpr int p = 64;
    static constexpr long emin = -16381;
    static constexpr char letter = 'Q';
};

// An operand slot of the kernel calling form: the value in its format's width (extended in a
// 16-byte slot).
struct Slot {
    unsigned char bytes[16] = {};
    int size = 0;
};
template <class F>
Slot slot(F x) {
    Slot s;
    s.size = sizeof(F) == 12 ? 16 : static_cast<int>(sizeof(F));
    std::memcpy(s.bytes, &x, sizeof(F) == 12 ? 10 : sizeof(F));
    return s;
}

// Packs several slots into the argument bytes of a kernel call.
struct Args {
    unsigned char bytes[64] = {};
    int size = 0;
    Args& add(const Slot& s) {
        std::memcpy(bytes + size, s.bytes, s.size);
        size += s.size;
        return *this;
    }
    Args& add_int(int32_t n) {
        std::memcpy(bytes + size, &n, 4);
        size += 4;
        return *this;
    }
};

template <class F>
void set_mp(mpfr_ptr m, F x) {
    if constexpr (sizeof(F) == 4)
        mpfr_set_flt(m, x, MPFR_RNDN);
    else if constexpr (sizeof(F) == 8)
        mpfr_set_d(m, x, MPFR_RNDN);
    else
        mpfr_set_ld(m, x, MPFR_RNDN);
}

// The largest errors of one kernel and of glibc over a run.
struct Worst {
    double ours = 0, glibc = 0;
    std::string at;
    void note(double e, double eg, const std::string& where) {
        if (e > ours) {
            ours = e;
            at = where;
        }
        glibc = std::max(glibc, eg);
    }
    // Prints the line of the run and returns the bound the kernel is held to: glibc's largest
    // error for S and D; for Q glibc's where it is better than 2 ulp, otherwise 2 ulp.
    double report(const char* name, char type, int count) const {
        std::printf("%c%s: largest error %.4f ulp (at %s), glibc %.4f ulp, %d operands\n", type, name, ours,
                    at.c_str(), glibc, count);
        ::testing::Test::RecordProperty("worst_ulps", std::to_string(ours));
        if (type == 'Q')
            return glibc < 2 ? glibc : 2;
        return glibc;
    }
};

inline std::string hex(long double x) {
    char b[64];
    std::snprintf(b, sizeof b, "%La", x);
    return b;
}

// The two parts of glibc's complex function fn of (ab[0], ab[1]) in their format.
template <class F, class C>
void glibc_complex(C (*fn)(C), const F ab[2], F out[2]) {
    C z;
    __real__ z = ab[0];
    __imag__ z = ab[1];
    const C r = fn(z);
    out[0] = __real__ r;
    out[1] = __imag__ r;
}

// Notes the error of each part of a complex result whose exact value is a normal number of the
// format (below 2^emax), next to glibc's.
template <class F>
void note_complex(Worst& w, const F parts[2], const F lib[2], mpfr_ptr const exact[2], const F ab[2], long emax) {
    for (int k = 0; k < 2; ++k) {
        if (!mpfr_regular_p(exact[k]) || mpfr_get_exp(exact[k]) < Format<F>::emin || mpfr_get_exp(exact[k]) >= emax)
            continue;
        w.note(ulps(parts[k], exact[k], Format<F>::p, Format<F>::emin),
               ulps(lib[k], exact[k], Format<F>::p, Format<F>::emin),
               hex(ab[0]) + (k ? " (imaginary) " : " (real) ") + hex(ab[1]));
    }
}

}  // namespace mathtest

namespace mathtest {

// One special operand of a kernel: what the call must raise (0 nothing), the exception flags it
// must leave under a masked control word (of 0x3D; -1 unchecked), and its result.
enum class Want { kAny, kValue, kNaN };
struct Special {
    const char* what;
    void (*kernel)();
    Args args;
    uint16_t cw;
    int message;
    int flags;
    Want want;
    long double value;   // kValue: the exact result, the sign of a zero included
};

inline void run_special(const Special& c) {
    SCOPED_TRACE(c.what);
    SignalRecorder::tokens.clear();
    Outcome o = call_kernel(c.cw, K(c.kernel), c.args.bytes, c.args.size);
    EXPECT_EQ(o.control_after, c.cw);
    EXPECT_EQ(o.depth, 1);
    if (c.message) {
        ASSERT_EQ(SignalRecorder::tokens.size(), 1u);
        const ConditionToken& t = SignalRecorder::tokens[0];
        EXPECT_EQ(t.value2, c.message);
        EXPECT_EQ(t.severity(), 2);
        EXPECT_EQ(t.flags, 0x51);
    } else {
        EXPECT_TRUE(SignalRecorder::tokens.empty()) << SignalRecorder::tokens[0].value2;
    }
    if (c.flags >= 0) {
        EXPECT_EQ(o.status & 0x3D, c.flags);
    }
    const long double v = o.values[0];
    if (c.want == Want::kNaN) {
        EXPECT_TRUE(std::isnan(v)) << hex(v);
    } else if (c.want == Want::kValue) {
        EXPECT_TRUE(v == c.value && std::signbit(v) == std::signbit(c.value))
            << hex(v) << " for " << hex(c.value);
    }
}

inline Args one(Slot a) { return Args{}.add(a); }
inline Args two(Slot a, Slot b) { return Args{}.add(a).add(b); }
inline Args with_int(Slot a, int32_t n) { return Args{}.add(a).add_int(n); }

inline Slot ext_bits(uint64_t significand, uint16_t sign_exponent) {
    Slot s;
    s.size = 16;
    std::memcpy(s.bytes, &significand, 8);
    std::memcpy(s.bytes + 8, &sign_exponent, 2);
    return s;
}
inline Slot s_bits(uint32_t b) {
    Slot s;
    s.size = 4;
    std::memcpy(s.bytes, &b, 4);
    return s;
}
inline Slot d_bits(uint64_t b) {
    Slot s;
    s.size = 8;
    std::memcpy(s.bytes, &b, 8);
    return s;
}

constexpr uint16_t kMaskedCW = 0x037F;

// The largest error of each part of a complex kernel of four operands (a, b, c, d) against its
// exact parts over operand_count() random operand sets: operands(i, emin, emax, abcd) makes the
// i-th set, exact(a, b, c, d, re, im) its exact parts at 256 bits. Sets whose exact parts are
// not normal numbers of the format are not measured (the kernel signals there); on the others
// the kernel must signal nothing and leave its two parts. Prints each part's largest error with
// its operands and holds it to the bound; more than half the sets must be measured.
template <class F, class Operands, class Exact>
void measure_complex_parts(void (*kernel)(), char type, const char* name, const char* op, double bound,
                           Operands operands, Exact exact) {
    using Fm = Format<F>;
    const int emin = static_cast<int>(Fm::emin), emax = sizeof(F) == 4 ? 128 : sizeof(F) == 8 ? 1024 : 16384;
    Worst w[2];
    int measured = 0;
    for (int i = 0; i < operand_count(); ++i) {
        F abcd[4];
        operands(i, emin, emax, abcd);
        SignalRecorder::tokens.clear();
        Args args;
        for (F x : abcd)
            args.add(slot(x));
        Outcome o = call_kernel(kThreadCW, K(kernel), args.bytes, args.size);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp re, im;
        exact(abcd[0], abcd[1], abcd[2], abcd[3], re, im);
        mpfr_ptr parts[2] = {re, im};
        bool in_range = true;
        for (auto* e : parts)
            in_range = in_range && (mpfr_zero_p(e) || (mpfr_get_exp(e) > Fm::emin && mpfr_get_exp(e) < emax));
        if (!in_range)
            continue;
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(abcd[0]) << " " << hex(abcd[1]) << " " << hex(abcd[2])
                                                    << " " << hex(abcd[3]) << ": " << SignalRecorder::tokens[0].value2;
        ASSERT_EQ(o.depth, 2);
        ++measured;
        for (int k = 0; k < 2; ++k) {
            const F part = static_cast<F>(o.values[k]);
            if (mpfr_zero_p(parts[k])) {
                EXPECT_EQ(part, 0);
                continue;
            }
            w[k].note(ulps(part, parts[k], Fm::p, Fm::emin), 0,
                      "(" + hex(abcd[0]) + ", " + hex(abcd[1]) + ") " + op + " (" + hex(abcd[2]) + ", " + hex(abcd[3]) + ")");
        }
    }
    const char* part_names[2] = {"real part", "imaginary part"};
    for (int k = 0; k < 2; ++k) {
        std::printf("%c%s %s: largest error %.4f ulp (at %s), %d of %d operands in range\n", type, name, part_names[k],
                    w[k].ours, w[k].at.c_str(), measured, operand_count());
        EXPECT_LE(w[k].ours, bound) << name << " " << part_names[k] << " at " << w[k].at;
    }
    EXPECT_GT(measured, operand_count() / 2);
}

}  // namespace mathtest
