// Square-root kernels, called in the kernel calling form: random operands against GNU MPFR
// (S and D correctly rounded in their format, Q correctly rounded in extended precision, the
// complex parts within 1 ulp of their format and R within 1 ulp of extended), the special
// operands and the tokens they raise (through the signal seam), and the control word.
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "../math_test.h"

namespace {

using namespace mathtest;

const void* K(void (*k)()) { return reinterpret_cast<const void*>(k); }

int operand_count() { return long_run() ? 1000000 : 100000; }

// MPFR runs under the library's control word (the test's default between calls).
struct Mp {
    mpfr_t v;
    explicit Mp(mpfr_prec_t p = 320) { mpfr_init2(v, p); }
    ~Mp() { mpfr_clear(v); }
    operator mpfr_ptr() { return v; }
};

long double exact_sqrt_ld(long double x) {   // correctly rounded to 64 bits
    Mp in(64), out(64);
    mpfr_set_ld(in, x, MPFR_RNDN);
    mpfr_sqrt(out, in, MPFR_RNDN);
    return mpfr_get_ld(out, MPFR_RNDN);
}

// The principal root with this system's placement: a >= 0 gives (u, b/2u), a < 0 gives
// (b/2w, w) with w negative when b is.
void exact_csqrt(long double a, long double b, mpfr_ptr u, mpfr_ptr v) {
    Mp ma, mb, r, t;
    mpfr_set_ld(ma, a, MPFR_RNDN);
    mpfr_set_ld(mb, b, MPFR_RNDN);
    mpfr_hypot(r, ma, mb, MPFR_RNDN);
    if (a >= 0) {
        mpfr_add(t, r, ma, MPFR_RNDN);
        mpfr_div_2ui(t, t, 1, MPFR_RNDN);
        mpfr_sqrt(u, t, MPFR_RNDN);
        mpfr_mul_2ui(t, u, 1, MPFR_RNDN);
        mpfr_div(v, mb, t, MPFR_RNDN);
    } else {
        mpfr_sub(t, r, ma, MPFR_RNDN);
        mpfr_div_2ui(t, t, 1, MPFR_RNDN);
        mpfr_sqrt(v, t, MPFR_RNDN);
        if (b < 0)
            mpfr_neg(v, v, MPFR_RNDN);
        mpfr_mul_2ui(t, v, 1, MPFR_RNDN);
        mpfr_div(u, mb, t, MPFR_RNDN);
    }
}

// Distance in units of the last place of a 64-bit significand at the exact value's binade.
double ulps_extended(long double got, mpfr_ptr exact) {
    Mp g, d;
    mpfr_set_ld(g, got, MPFR_RNDN);
    mpfr_sub(d, g, exact, MPFR_RNDN);
    if (mpfr_zero_p(d))
        return 0;
    long e = mpfr_get_exp(exact);   // exact = m·2^e, m in [0.5, 1)
    mpfr_mul_2si(d, d, 64 - e, MPFR_RNDN);
    return std::fabs(mpfr_get_d(d, MPFR_RNDN));
}

template <class F>
int64_t ordered(F x) {   // integer image that orders like the value
    if constexpr (sizeof(F) == 4) {
        int32_t i;
        std::memcpy(&i, &x, 4);
        return i < 0 ? -(int64_t)(i & 0x7FFFFFFF) : i;
    } else {
        int64_t i;
        std::memcpy(&i, &x, 8);
        return i < 0 ? -(i & 0x7FFFFFFFFFFFFFFFll) : i;
    }
}

template <class F>
F exact_part(mpfr_ptr v) {
    if constexpr (sizeof(F) == 4)
        return mpfr_get_flt(v, MPFR_RNDN);
    else
        return mpfr_get_d(v, MPFR_RNDN);
}

std::mt19937_64 rng(20240611);

template <class F, class Bits>
F random_positive(Bits mask) {
    for (;;) {
        Bits b = static_cast<Bits>(rng()) & mask;
        F x;
        std::memcpy(&x, &b, sizeof x);
        if (std::isfinite(x))
            return x;
    }
}

struct Signals : ::testing::Test {
    SignalRecorder recorder;
};

// ---------------------------------------------------------------------------------------------

TEST_F(Signals, ShortFloatIsCorrectlyRounded) {
    for (int i = 0; i < operand_count(); ++i) {
        float x = i % 2 ? random_positive<float>(0x7FFFFFFFu) : 1.0f + (rng() % 3000000) * 1e-6f;
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTSSQT), &x, 4);
        ASSERT_EQ(o.depth, 1) << x;
        Mp in(24), out(24);
        mpfr_set_flt(in, x, MPFR_RNDN);
        mpfr_sqrt(out, in, MPFR_RNDN);
        ASSERT_EQ(static_cast<float>(o.values[0]), mpfr_get_flt(out, MPFR_RNDN)) << x;
        ASSERT_EQ(o.control_after, kThreadCW);
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

TEST_F(Signals, LongFloatIsCorrectlyRounded) {
    for (int i = 0; i < operand_count(); ++i) {
        double x = i % 2 ? random_positive<double>(0x7FFFFFFFFFFFFFFFull) : 1.0 + (rng() % 3000000000ull) * 1e-9;
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTDSQT), &x, 8);
        ASSERT_EQ(o.depth, 1) << x;
        Mp in(53), out(53);
        mpfr_set_d(in, x, MPFR_RNDN);
        mpfr_sqrt(out, in, MPFR_RNDN);
        ASSERT_EQ(static_cast<double>(o.values[0]), mpfr_get_d(out, MPFR_RNDN)) << x;
        // The extended value stays within one unit of its last place of the exact root.
        Mp exact;
        mpfr_sqrt(exact, in, MPFR_RNDN);
        ASSERT_LE(ulps_extended(o.values[0], exact), 1.0) << x;
        ASSERT_EQ(o.control_after, kThreadCW);
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

TEST_F(Signals, ExtendedIsCorrectlyRounded) {
    for (int i = 0; i < operand_count(); ++i) {
        MathQSlot x{};
        uint64_t sig = rng();
        uint16_t exp = static_cast<uint16_t>(rng() % 0x7FFF);
        if (i % 2 == 0)
            exp = static_cast<uint16_t>(0x3FFF + rng() % 2);   // [1, 4)
        if (exp)
            sig |= 1ull << 63;   // a normal number; exponent 0 gives a denormal
        else
            sig &= ~(1ull << 63);
        x.value = from_bits(sig, exp);
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQSQT), &x, 16);
        ASSERT_EQ(o.depth, 1);
        ASSERT_EQ(o.values[0], exact_sqrt_ld(x.value)) << std::hex << sig << " " << exp;
        ASSERT_EQ(o.control_after, kThreadCW);
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// Special operands of the real kernels. Cases that raise invalid operation run with that
// exception masked (0x0363), so the flag shows it instead of a trap.
struct RealCase {
    const char* what;
    int width;                 // 4, 8 or 16
    uint64_t low;              // image: single in low, double in low, extended significand
    uint16_t top;              // extended sign-and-exponent word
    uint16_t cw;
    int message;               // token signalled, 0 none
    bool invalid;              // invalid operation raised
    int depth;
    const char* result;        // "+0", "-0", "+inf", "nan", "" (not checked)
};

const RealCase kRealCases[] = {
    {"S +0", 4, 0x00000000, 0, kThreadCW, 0, false, 1, "+0"},
    {"S -0", 4, 0x80000000, 0, kThreadCW, 2040, false, 1, "nan"},
    {"S +inf", 4, 0x7F800000, 0, kThreadCW, 2095, false, 1, "+inf"},
    {"S -inf", 4, 0xFF800000, 0, kInvalidMaskedCW, 2095, true, 1, "nan"},
    {"S quiet NaN", 4, 0x7FC00000, 0, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"S -4", 4, 0xC0800000, 0, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"S -denormal", 4, 0x80000001, 0, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"D +0", 8, 0, 0, kThreadCW, 0, false, 1, "+0"},
    {"D -0", 8, 0x8000000000000000ull, 0, kThreadCW, 2040, false, 1, "nan"},
    {"D -4.9e-324", 8, 0x8000000000000001ull, 0, kThreadCW, 2040, false, 1, "nan"},
    {"D -1e-310", 8, 0x800012688B70E62Bull, 0, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"D +inf", 8, 0x7FF0000000000000ull, 0, kThreadCW, 2095, false, 1, "+inf"},
    {"D -inf", 8, 0xFFF0000000000000ull, 0, kInvalidMaskedCW, 2095, true, 1, "nan"},
    {"D quiet NaN", 8, 0x7FF8000000000000ull, 0, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"D NaN 7FF0...1", 8, 0x7FF0000000000001ull, 0, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"D -4", 8, 0xC010000000000000ull, 0, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"Q +0", 16, 0, 0x0000, kThreadCW, 0, false, 1, "+0"},
    {"Q -0", 16, 0, 0x8000, kThreadCW, 2040, false, 1, "nan"},
    {"Q tiny -denormal", 16, 0x0000FFFFFFFFFFFFull, 0x8000, kThreadCW, 2040, false, 1, "nan"},
    {"Q -denormal", 16, 0x4000000000000000ull, 0x8000, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"Q +inf", 16, 0x8000000000000000ull, 0x7FFF, kThreadCW, 2095, false, 1, "+inf"},
    {"Q -inf", 16, 0x8000000000000000ull, 0xFFFF, kInvalidMaskedCW, 2095, true, 1, "nan"},
    {"Q quiet NaN", 16, 0xC000000000000000ull, 0x7FFF, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"Q unnormal", 16, 0x4000000000000000ull, 0x3FFF, kInvalidMaskedCW, 0, true, 1, "nan"},
    {"Q -4", 16, 0x8000000000000000ull, 0xC001, kInvalidMaskedCW, 0, true, 1, "nan"},
};

TEST_F(Signals, RealSpecialOperands) {
    for (const RealCase& c : kRealCases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        MathQSlot slot{};
        std::memcpy(&slot, &c.low, 8);
        std::memcpy(reinterpret_cast<char*>(&slot) + 8, &c.top, 2);
        const void* k = c.width == 4 ? K(zar2math_kernel_ZARTSSQT)
                        : c.width == 8 ? K(zar2math_kernel_ZARTDSQT) : K(zar2math_kernel_ZARTQSQT);
        Outcome o = call_kernel(c.cw, k, &slot, c.width);
        EXPECT_EQ(o.control_after, c.cw);
        EXPECT_EQ(o.depth, c.depth);
        EXPECT_EQ((o.status & 1) != 0, c.invalid);
        if (c.message) {
            ASSERT_EQ(SignalRecorder::tokens.size(), 1u);
            const ConditionToken& t = SignalRecorder::tokens[0];
            EXPECT_EQ(t.value2, c.message);
            EXPECT_EQ(t.severity(), 2);
            EXPECT_EQ(std::string(t.facility, 3), "ZAR");
            EXPECT_EQ(t.flags, 0x51);
        } else {
            EXPECT_TRUE(SignalRecorder::tokens.empty());
        }
        std::string r = c.result;
        if (c.depth == 1 && !r.empty()) {
            long double v = o.values[0];
            if (r == "nan")
                EXPECT_TRUE(std::isnan(v));
            else if (r == "+inf")
                EXPECT_TRUE(std::isinf(v) && v > 0);
            else
                EXPECT_TRUE(v == 0 && std::signbit(v) == (r == "-0"));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Complex kernels.

template <class F>
void complex_random(const void* kernel, int max_exp) {
    int worst = 0;
    for (int i = 0; i < operand_count(); ++i) {
        F ab[2];
        for (F& p : ab) {
            int e = static_cast<int>(rng() % (2 * max_exp + 1)) - max_exp;
            p = std::ldexp(static_cast<F>(0.5 + (rng() % (1ull << 52)) * 0x1p-53), e);
            if (rng() & 1)
                p = -p;
        }
        Outcome o = call_kernel(kThreadCW, kernel, ab, sizeof ab);
        ASSERT_EQ(o.depth, 2);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp u, v;
        exact_csqrt(ab[0], ab[1], u, v);
        int64_t du = std::llabs(ordered(static_cast<F>(o.values[0])) - ordered(exact_part<F>(u)));
        int64_t dv = std::llabs(ordered(static_cast<F>(o.values[1])) - ordered(exact_part<F>(v)));
        ASSERT_LE(du, 1) << ab[0] << " " << ab[1];
        ASSERT_LE(dv, 1) << ab[0] << " " << ab[1];
        worst = std::max<int>(worst, static_cast<int>(std::max(du, dv)));
    }
    ::testing::Test::RecordProperty("worst_ulps", worst);
}

TEST_F(Signals, ComplexShortWithinOneUlp) { complex_random<float>(K(zar2math_kernel_ZARTTSQT), 60); }
TEST_F(Signals, ComplexLongWithinOneUlp) { complex_random<double>(K(zar2math_kernel_ZARTESQT), 500); }

// The R kernel forms its roots and quotient as double-length pairs and rounds each part once:
// every part stays within one unit of the last extended place.
constexpr double kComplexExtendedUlps = 1.0;

TEST_F(Signals, ComplexExtendedWithinOneUlp) {
    double worst_u = 0, worst_v = 0;
    for (int i = 0; i < operand_count(); ++i) {
        MathComplexQ z{};
        // Exponents over most of the range, so that each branch is taken: one part dominating
        // by far (either one), parts of similar size, and parts whose exponents differ by about
        // the thresholds between the branches.
        int span = i % 3 == 0 ? 16000 : i % 3 == 1 ? 40 : 140;
        for (MathQSlot* p : {&z.re, &z.im}) {
            int e = static_cast<int>(rng() % (2 * span + 1)) - span;
            p->value = std::ldexp(static_cast<long double>(rng() | (1ull << 63)) * 0x1p-64L, e / 2);
            if (rng() & 1)
                p->value = -p->value;
        }
        if (i % 3 == 0 && std::fabs(std::ilogb(z.re.value) - std::ilogb(z.im.value)) > 8000)
            continue;   // the imaginary part would leave the extended range
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTRSQT), &z, 32);
        ASSERT_EQ(o.depth, 2);
        Mp u, v;
        exact_csqrt(z.re.value, z.im.value, u, v);
        double eu = ulps_extended(o.values[0], u), ev = ulps_extended(o.values[1], v);
        ASSERT_LE(eu, kComplexExtendedUlps) << z.re.value << " " << z.im.value;
        ASSERT_LE(ev, kComplexExtendedUlps) << z.re.value << " " << z.im.value;
        worst_u = std::max(worst_u, eu);
        worst_v = std::max(worst_v, ev);
    }
    std::printf("R SQT largest error: real part %.4f ulp, imaginary part %.4f ulp (bound %.1f)\n",
                worst_u, worst_v, kComplexExtendedUlps);
    RecordProperty("worst_real_ulps", std::to_string(worst_u));
    RecordProperty("worst_imaginary_ulps", std::to_string(worst_v));
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

struct ComplexCase {
    const char* what;
    char type;                  // 'T', 'E', 'R'
    long double a, b;
    uint16_t cw;
    int message;
    bool invalid;
    int depth;
    long double u, v;           // expected parts when depth is 2 (signs compared too)
};

constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

const ComplexCase kComplexCases[] = {
    {"T (-4,-0)", 'T', -4, -0.0L, kThreadCW, 0, false, 2, -0.0L, 2},
    {"E (-4,-0)", 'E', -4, -0.0L, kThreadCW, 0, false, 2, -0.0L, 2},
    {"R (-4,-0)", 'R', -4, -0.0L, kThreadCW, 0, false, 2, 0, -2},
    {"T (0,0)", 'T', 0, 0, kThreadCW, 0, false, 2, 0, 0},
    {"E (-0,-0)", 'E', -0.0L, -0.0L, kThreadCW, 0, false, 2, 0, -0.0L},
    {"T (4,0)", 'T', 4, 0, kThreadCW, 0, false, 2, 2, 0},
    {"E (-9,4e-0)", 'E', 0, 8, kThreadCW, 0, false, 2, 2, 2},
    {"R (0,-8)", 'R', 0, -8, kThreadCW, 0, false, 2, 2, -2},
    {"R (-9,0)", 'R', -9, 0, kThreadCW, 0, false, 2, 0, 3},
    {"R (-9,-0)", 'R', -9, -0.0L, kThreadCW, 0, false, 2, 0, -3},
    {"R (16,0)", 'R', 16, 0, kThreadCW, 0, false, 2, 4, 0},
    {"T (+inf,0)", 'T', kInf, 0, kThreadCW, 2095, false, 2, kInf, 0},
    {"E (+inf,-0)", 'E', kInf, -0.0L, kThreadCW, 2095, false, 2, kInf, -0.0L},
    {"R (+inf,-0)", 'R', kInf, -0.0L, kThreadCW, 2095, false, 2, kInf, 0},
    {"T (-inf,0)", 'T', -kInf, 0, kThreadCW, 2030, false, 2, 0, 0},
    {"E (+inf,1)", 'E', kInf, 1, kThreadCW, 2030, false, 2, 0, 0},
    {"T (1,+inf)", 'T', 1, kInf, kThreadCW, 2030, false, 2, 0, 0},
    {"R (1,-inf)", 'R', 1, -kInf, kThreadCW, 2030, false, 2, 0, 0},
    {"R (-inf,0)", 'R', -kInf, 0, kThreadCW, 2030, false, 2, 0, 0},
    {"T (NaN,1)", 'T', kNaN, 1, kInvalidMaskedCW, 0, true, 2, 0, 0},
    {"E (1,NaN)", 'E', 1, kNaN, kInvalidMaskedCW, 0, true, 2, 0, 0},
    {"R (NaN,1)", 'R', kNaN, 1, kThreadCW, 2073, false, 2, 0, 0},
    {"R (1,NaN)", 'R', 1, kNaN, kThreadCW, 2074, false, 2, 0, 0},
    {"R (NaN,NaN)", 'R', kNaN, kNaN, kThreadCW, 2075, false, 2, 0, 0},
    {"R (+inf,NaN)", 'R', kInf, kNaN, kThreadCW, 2074, false, 2, 0, 0},
};

Outcome call_complex(char type, long double a, long double b, uint16_t cw) {
    if (type == 'T') {
        float ab[2] = {static_cast<float>(a), static_cast<float>(b)};
        return call_kernel(cw, K(zar2math_kernel_ZARTTSQT), ab, 8);
    }
    if (type == 'E') {
        double ab[2] = {static_cast<double>(a), static_cast<double>(b)};
        return call_kernel(cw, K(zar2math_kernel_ZARTESQT), ab, 16);
    }
    MathComplexQ z{};
    z.re.value = a;
    z.im.value = b;
    return call_kernel(cw, K(zar2math_kernel_ZARTRSQT), &z, 32);
}

TEST_F(Signals, ComplexSpecialOperands) {
    for (const ComplexCase& c : kComplexCases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o = call_complex(c.type, c.a, c.b, c.cw);
        EXPECT_EQ(o.control_after, c.cw);
        EXPECT_EQ(o.depth, c.depth);
        EXPECT_EQ((o.status & 1) != 0, c.invalid);
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        if (c.message && c.message != 2095) {
            // The kernel's caller gets the two result values it pops, as NaNs.
            EXPECT_TRUE(std::isnan(o.values[0]) && std::isnan(o.values[1]));
        } else if (c.depth == 2 && !c.invalid) {
            EXPECT_EQ(o.values[0], c.u);
            EXPECT_EQ(std::signbit(o.values[0]), std::signbit(c.u));
            EXPECT_EQ(o.values[1], c.v);
            EXPECT_EQ(std::signbit(o.values[1]), std::signbit(c.v));
        }
    }
}

// The imaginary part of T SQT(1e38, 1e-30) is about 5e-50, below the single range: the range
// probe raises underflow (masked here, so the flag shows it) and the part stays unrounded.
TEST_F(Signals, ComplexRangeProbeRaisesUnderflow) {
    Outcome o = call_complex('T', 1e38f, 1e-30f, kUnderflowMaskedCW);
    ASSERT_EQ(o.depth, 2);
    EXPECT_TRUE(o.status & 0x10);
    Mp u, v;
    exact_csqrt(static_cast<long double>(1e38f), static_cast<long double>(1e-30f), u, v);
    EXPECT_LE(ulps_extended(o.values[1], v), 2.0);
    Outcome normal = call_complex('T', 4, 1, kThreadCW);
    EXPECT_FALSE(normal.status & 0x10);
}

TEST_F(Signals, ComplexExtendedFarFromOne) {
    long double big = std::ldexp(1.0L, 16000);
    for (auto [a, b] : {std::pair{big, big}, {-big, big}, {std::ldexp(1.0L, -16000), big},
                        {big, std::ldexp(1.0L, -8000)}, {std::ldexp(1.0L, -16440), std::ldexp(3.0L, -16444)},
                        // Either side of the exponent differences where a part starts to dominate.
                        {std::ldexp(1.9L, 34), -1.7L}, {std::ldexp(1.1L, 35), 1.9L}, {-std::ldexp(1.1L, 35), 1.9L},
                        {1.3L, std::ldexp(1.7L, 65)}, {-1.3L, std::ldexp(1.7L, 66)}, {1.3L, -std::ldexp(1.7L, 67)},
                        // A dominant part with a denormal one.
                        {std::ldexp(1.5L, -16300), std::ldexp(5.0L, -16440)}, {-std::ldexp(1.0L, 100), std::ldexp(7.0L, -16300)}}) {
        SCOPED_TRACE(::testing::Message() << (double)std::ilogb(a) << " " << (double)std::ilogb(b));
        Outcome o = call_complex('R', a, b, kThreadCW);
        ASSERT_EQ(o.depth, 2);
        Mp u, v;
        exact_csqrt(a, b, u, v);
        EXPECT_LE(ulps_extended(o.values[0], u), kComplexExtendedUlps);
        EXPECT_LE(ulps_extended(o.values[1], v), kComplexExtendedUlps);
    }
}

// An R root whose part falls below the normal range (a far larger than b) is rounded once
// into the denormals, or to zero, with underflow: masked, the flag shows and the part is the
// exact root rounded to the extended format; unmasked, the kernel raises the underflow
// condition and the caller is handed NaNs.
TEST_F(Signals, ComplexExtendedPartBelowTheRange) {
    const std::pair<long double, long double> cases[] = {
        {std::ldexp(1.0L, 200), std::ldexp(0x1.2345678987654321p0L, -16300)},
        {-std::ldexp(1.5L, 301), -std::ldexp(0x1.fedcba9876543211p0L, -16250)},
        {std::ldexp(1.75L, 16001), std::ldexp(0x1.8000000000000001p0L, -16383)},
        {std::ldexp(1.0L, 16000), std::ldexp(1.0L, -16000)},   // below every denormal: zero
    };
    for (auto [a, b] : cases) {
        SCOPED_TRACE(::testing::Message() << (double)std::ilogb(a) << " " << (double)std::ilogb(b));
        Mp u, v;
        exact_csqrt(a, b, u, v);
        SignalRecorder::tokens.clear();
        Outcome o = call_complex('R', a, b, kUnderflowMaskedCW);
        ASSERT_EQ(o.depth, 2);
        EXPECT_TRUE(o.status & 0x10);
        EXPECT_EQ(o.control_after, kUnderflowMaskedCW);
        EXPECT_TRUE(SignalRecorder::tokens.empty());
        const long double tiny = a < 0 ? o.values[0] : o.values[1];
        EXPECT_EQ(tiny, mpfr_get_ld(a < 0 ? u : v, MPFR_RNDN));
        EXPECT_EQ(std::signbit(tiny), a > 0 && std::signbit(b));   // a < 0: the real part is positive
        EXPECT_LE(ulps_extended(a < 0 ? o.values[1] : o.values[0], a < 0 ? v : u), kComplexExtendedUlps);
        Outcome trapped = call_complex('R', a, b, kThreadCW);
        EXPECT_EQ(trapped.control_after, kThreadCW);
        // The message names the part that underflows: the real one for a < 0.
        EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{a < 0 ? 2028 : 2029});
    }
}

}  // namespace
