// Logarithm kernels against GNU MPFR: random operands over the whole positive range and near 1,
// the largest error in units of the last place of the operand's format printed per kernel next
// to glibc's for the same operands, and held to it; the special operands with the conditions
// they raise (through the kernel handler and its fix-ups) and the control word.
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "../math_test.h"

namespace {

using namespace mathtest;

const void* K(void (*k)()) { return reinterpret_cast<const void*>(k); }

int operand_count() { return long_run() ? 1000000 : 100000; }

struct Mp {
    mpfr_t v;
    explicit Mp(mpfr_prec_t p = 256) { mpfr_init2(v, p); }
    ~Mp() { mpfr_clear(v); }
    operator mpfr_ptr() { return v; }
};

enum Base { kNatural, kTen, kTwo };
const char* const kBaseName[] = {"LOG", "LG1", "LG2"};

void exact_log(Base b, mpfr_ptr out, mpfr_ptr x) {
    if (b == kNatural)
        mpfr_log(out, x, MPFR_RNDN);
    else if (b == kTen)
        mpfr_log10(out, x, MPFR_RNDN);
    else
        mpfr_log2(out, x, MPFR_RNDN);
}

// |got - exact| in units of the last place of a p-bit significand at the exact value's binade.
double ulps(long double got, mpfr_ptr exact, int p) {
    Mp g, d;
    mpfr_set_ld(g, got, MPFR_RNDN);
    mpfr_sub(d, g, exact, MPFR_RNDN);
    if (mpfr_zero_p(d))
        return 0;
    if (mpfr_zero_p(exact))
        return std::numeric_limits<double>::infinity();
    mpfr_mul_2si(d, d, p - mpfr_get_exp(exact), MPFR_RNDN);
    return std::fabs(mpfr_get_d(d, MPFR_RNDN));
}

std::mt19937_64 rng(20261227);

// Half the operands anywhere in the positive finite range (denormals included), half within a
// factor of two of 1, where the logarithm is small and cancellation shows.
template <class F, class Bits>
F random_operand(int i) {
    for (;;) {
        Bits b = static_cast<Bits>(rng());
        if constexpr (sizeof(F) == 4)
            b &= 0x7FFFFFFFu;
        else
            b &= 0x7FFFFFFFFFFFFFFFull;
        F x;
        std::memcpy(&x, &b, sizeof x);
        constexpr int fraction = sizeof(F) == 4 ? 23 : 52;
        if (i % 2)
            x = std::ldexp(F(1) + std::ldexp(static_cast<F>(rng() & ((1ull << fraction) - 1)), -fraction),
                           -static_cast<int>(rng() & 1));
        if (std::isfinite(x) && x > 0)
            return x;
    }
}

// glibc's functions, called through pointers so that nothing is folded or inlined.
float (*volatile glibc_s[3])(float) = {logf, log10f, log2f};
double (*volatile glibc_d[3])(double) = {log, log10, log2};

template <class F>
void measure(Base b, const void* kernel) {
    constexpr int p = sizeof(F) == 4 ? 24 : 53;
    double worst = 0, worst_glibc = 0;
    F worst_at = 0;
    for (int i = 0; i < operand_count(); ++i) {
        F x = random_operand<F, std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>>(i);
        Outcome o = call_kernel(kThreadCW, kernel, &x, sizeof x);
        ASSERT_EQ(o.depth, 1) << x;
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp in, exact;
        mpfr_set_ld(in, x, MPFR_RNDN);
        exact_log(b, exact, in);
        const F got = static_cast<F>(o.values[0]);   // what the caller stores
        F lib;
        if constexpr (sizeof(F) == 4)
            lib = glibc_s[b](x);
        else
            lib = glibc_d[b](x);
        const double e = ulps(got, exact, p), eg = ulps(lib, exact, p);
        if (e > worst)
            worst = e, worst_at = x;
        worst_glibc = std::max(worst_glibc, eg);
    }
    std::printf("%c%s: largest error %.4f ulp (at %a), glibc %.4f ulp, %d operands\n",
                sizeof(F) == 4 ? 'S' : 'D', kBaseName[b], worst, static_cast<double>(worst_at),
                worst_glibc, operand_count());
    ::testing::Test::RecordProperty("worst_ulps", std::to_string(worst));
    EXPECT_LE(worst, worst_glibc) << "at " << worst_at;
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

struct Logarithms : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(Logarithms, ShortNaturalWithinGlibc) { measure<float>(kNatural, K(zar2math_kernel_ZARTSLOG)); }
TEST_F(Logarithms, ShortDecimalWithinGlibc) { measure<float>(kTen, K(zar2math_kernel_ZARTSLG1)); }
TEST_F(Logarithms, ShortBinaryWithinGlibc) { measure<float>(kTwo, K(zar2math_kernel_ZARTSLG2)); }
TEST_F(Logarithms, LongNaturalWithinGlibc) { measure<double>(kNatural, K(zar2math_kernel_ZARTDLOG)); }
TEST_F(Logarithms, LongDecimalWithinGlibc) { measure<double>(kTen, K(zar2math_kernel_ZARTDLG1)); }
TEST_F(Logarithms, LongBinaryWithinGlibc) { measure<double>(kTwo, K(zar2math_kernel_ZARTDLG2)); }

// Exact results where the logarithm is exact.
TEST_F(Logarithms, ExactPowersOfTheBase) {
    for (int k = -149; k <= 127; ++k) {
        float x = std::ldexp(1.0f, k);
        EXPECT_EQ(call_kernel(kThreadCW, K(zar2math_kernel_ZARTSLG2), &x, 4).values[0], k);
    }
    for (int k = -1074; k <= 1023; ++k) {
        double x = std::ldexp(1.0, k);
        EXPECT_EQ(call_kernel(kThreadCW, K(zar2math_kernel_ZARTDLG2), &x, 8).values[0], k);
    }
    double one = 1.0;
    for (void (*k)() : {zar2math_kernel_ZARTDLOG, zar2math_kernel_ZARTDLG1, zar2math_kernel_ZARTDLG2}) {
        Outcome o = call_kernel(kThreadCW, K(k), &one, 8);
        EXPECT_EQ(o.values[0], 0.0L);
        EXPECT_FALSE(std::signbit(o.values[0]));
    }
    for (int k = 0; k <= 22; ++k) {
        double x = std::pow(10.0, k);
        EXPECT_EQ(static_cast<double>(call_kernel(kThreadCW, K(zar2math_kernel_ZARTDLG1), &x, 8).values[0]), k);
    }
}

// Special operands. Under the thread's control word a trap becomes the math condition the
// fix-ups choose; under a masked control word the flag shows instead, with the IEEE result.
struct SpecialCase {
    const char* what;
    int width;              // 4 or 8
    uint64_t image;
    uint16_t cw;
    int message;            // condition seen, 0 none
    uint16_t flags;         // exception flags expected (masked cases), of 0x3D
    const char* result;     // "-inf", "+inf", "nan", "" (not checked)
};

constexpr uint16_t kMaskedCW = 0x037F;   // every exception masked

const SpecialCase kSpecialCases[] = {
    {"S +0", 4, 0x00000000, kThreadCW, 2022, 0, ""},
    {"S -0", 4, 0x80000000, kThreadCW, 2022, 0, ""},
    {"S -1", 4, 0xBF800000, kThreadCW, 2010, 0, ""},
    {"S +inf", 4, 0x7F800000, kThreadCW, 2095, 0, "+inf"},
    {"S -inf", 4, 0xFF800000, kThreadCW, 2010, 0, ""},
    {"S quiet NaN", 4, 0x7FC00000, kThreadCW, 2069, 0, ""},
    {"S signalling NaN", 4, 0x7FA00000, kThreadCW, 2069, 0, ""},
    {"S +0 masked", 4, 0x00000000, kMaskedCW, 0, 0x04, "-inf"},
    {"S -1 masked", 4, 0xBF800000, kMaskedCW, 0, 0x01, "nan"},
    {"S denormal", 4, 0x00000001, kThreadCW, 0, 0, ""},
    {"D +0", 8, 0, kThreadCW, 2022, 0, ""},
    {"D -0", 8, 0x8000000000000000ull, kThreadCW, 2022, 0, ""},
    {"D -1", 8, 0xBFF0000000000000ull, kThreadCW, 2010, 0, ""},
    {"D -denormal", 8, 0x8000000000000001ull, kThreadCW, 2010, 0, ""},
    {"D +inf", 8, 0x7FF0000000000000ull, kThreadCW, 2095, 0, "+inf"},
    {"D -inf", 8, 0xFFF0000000000000ull, kThreadCW, 2010, 0, ""},
    {"D quiet NaN", 8, 0x7FF8000000000000ull, kThreadCW, 2069, 0, ""},
    {"D NaN 7FF0...1", 8, 0x7FF0000000000001ull, kThreadCW, 2069, 0, ""},
    {"D negative NaN", 8, 0xFFF8000000000000ull, kThreadCW, 2069, 0, ""},
    {"D -inf masked", 8, 0xFFF0000000000000ull, kMaskedCW, 2095, 0x01, "nan"},
    {"D quiet NaN masked", 8, 0x7FF8000000000000ull, kMaskedCW, 0, 0x01, "nan"},
    {"D denormal", 8, 1, kThreadCW, 0, 0, ""},
    {"D largest", 8, 0x7FEFFFFFFFFFFFFFull, kThreadCW, 0, 0, ""},
};

TEST_F(Logarithms, SpecialOperands) {
    for (const SpecialCase& c : kSpecialCases) {
        for (int b = 0; b < 3; ++b) {
            SCOPED_TRACE(::testing::Message() << c.what << " " << kBaseName[b]);
            SignalRecorder::tokens.clear();
            void (*const s[3])() = {zar2math_kernel_ZARTSLOG, zar2math_kernel_ZARTSLG1, zar2math_kernel_ZARTSLG2};
            void (*const d[3])() = {zar2math_kernel_ZARTDLOG, zar2math_kernel_ZARTDLG1, zar2math_kernel_ZARTDLG2};
            Outcome o = call_kernel(c.cw, K(c.width == 4 ? s[b] : d[b]), &c.image, c.width);
            EXPECT_EQ(o.control_after, c.cw);
            EXPECT_EQ(o.depth, 1);
            EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
            if (c.cw != kThreadCW) {
                EXPECT_EQ(o.status & 0x3D, c.flags);
            }
            std::string r = c.result;
            long double v = o.values[0];
            if (r == "nan") {
                EXPECT_TRUE(std::isnan(v));
            } else if (r == "+inf") {
                EXPECT_TRUE(std::isinf(v) && v > 0);
            } else if (r == "-inf") {
                EXPECT_TRUE(std::isinf(v) && v < 0);
            }
            if (r.empty() && !c.message) {   // a finite operand: the logarithm, finite
                Mp in, exact;
                if (c.width == 4) {
                    float x;
                    std::memcpy(&x, &c.image, 4);
                    mpfr_set_flt(in, x, MPFR_RNDN);
                } else {
                    double x;
                    std::memcpy(&x, &c.image, 8);
                    mpfr_set_d(in, x, MPFR_RNDN);
                }
                exact_log(static_cast<Base>(b), exact, in);
                EXPECT_LE(ulps(v, exact, c.width == 4 ? 24 : 53), 0.5);
            }
        }
    }
}

// The entries and services: a register-form call of the double logarithm keeps the caller's
// control word; a service with a feedback code gets the token of a zero operand and the
// program goes on, with an empty x87 stack and the result area untouched.
TEST_F(Logarithms, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDLG1), {1000.0L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<double>(o.values[0]), 3.0);
    EXPECT_EQ(o.control_after, kThreadCW);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    double x = std::exp(1.0), r = 0;
    load_control_word(kThreadCW);
    ZARSDLOG(&x, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r, 1.0);

    float zero = 0, rs = 42;
    load_control_word(kThreadCW);
    ZARSSLOG(&zero, &fc, &rs);
    const uint16_t cw = control_word();
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2022);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSSLOG", "0.0"}));
    EXPECT_EQ(rs, 42.0f);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    double inf = INFINITY;
    ZARSDLG2(&inf, &fc, &r);
    EXPECT_EQ(fc.value2, 2095);
    EXPECT_TRUE(std::isinf(r) && r > 0);
}

}  // namespace
