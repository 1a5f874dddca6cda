// Arcsine and arccosine kernels against GNU MPFR: random operands over the whole domain [-1, 1]
// (a third uniform, a third of magnitudes 2^-60 .. 1 by exponent, a third next to +-1 where
// 1 - x^2 cancels); the largest error in units of the last place of the operand's format
// printed per kernel next to glibc's for the same operands, and held to it (the degree forms,
// which glibc lacks, to one unit); the special operands with the conditions they raise.
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "accuracy.h"

namespace {

using namespace mathtest;

// One generator feeds all eight accuracy tests in turn, so the operands of each depend on how many
// draws the tests before it made.
std::mt19937_64 rng(20261229);

enum Fn { kAsn, kAcs, kAsd, kAcd };
const char* const kFnName[] = {"ASN", "ACS", "ASD", "ACD"};

// Picks the kernel by operand width in bytes: 4 selects the S table, anything else the D table.
// Both follow the order of Fn.
const void* kernel_of(Fn f, int width) {
    void (*const s[4])() = {zar2math_kernel_ZARTSASN, zar2math_kernel_ZARTSACS, zar2math_kernel_ZARTSASD,
                            zar2math_kernel_ZARTSACD};
    void (*const d[4])() = {zar2math_kernel_ZARTDASN, zar2math_kernel_ZARTDACS, zar2math_kernel_ZARTDASD,
                            zar2math_kernel_ZARTDACD};
    return K(width == 4 ? s[f] : d[f]);
}

template <class F>
F random_operand(int i) {
    const F sign = (rng() & 1) ? F(-1) : F(1);
    // The top 53 bits of the draw, scaled by 2^-53, give an exact double in [0, 1). Narrowed to
    // float in case 0 it may round up to 1, which is still in the domain.
    const double u = std::ldexp(static_cast<double>(rng() >> 11), -53);
    switch (i % 3) {
    case 0:
        return sign * static_cast<F>(u);
    case 1:
        // 1 + u lies between 1 and 2 and the exponent runs from -1 to -60, so magnitudes start at
        // 2^-60, well inside the normal range of both formats.
        return sign * static_cast<F>(std::ldexp(1 + u, -1 - static_cast<int>(rng() % 60)));
    default: {
        F x = 1;
        // Walks 1 to 1000 representable numbers down from 1. The distance so depends on the
        // format: at most 1000 * 2^-24, about 6e-5, for float, and 1000 * 2^-53, about 1.1e-13,
        // for double.
        for (int s = 1 + rng() % 1000; s > 0; --s)
            x = std::nextafter(x, F(0));
        return sign * x;
    }
    }
}

// Only kAsn and kAcs are valid indexes here; measure keeps the degree forms away. Volatile keeps
// the compiler from evaluating or replacing the calls.
float (*volatile glibc_s[2])(float) = {asinf, acosf};
double (*volatile glibc_d[2])(double) = {asin, acos};

// Runs one kernel over operand_count() operands and compares its largest error with glibc's for
// the same operands, or with 1 unit for degrees. An assertion that fails returns from here, which
// also ends the calling test, as its body is this call alone.
template <class F>
void measure(Fn f) {
    constexpr int p = sizeof(F) == 4 ? 24 : 53;
    // Exponents of the smallest normal numbers as MPFR counts them, with significands in [0.5, 1):
    // 2^-126 is 0.5 * 2^-125, and 2^-1022 is 0.5 * 2^-1021.
    constexpr int emin = sizeof(F) == 4 ? -125 : -1021;
    const bool degrees = f == kAsd || f == kAcd;
    double worst = 0, worst_glibc = 0;
    F worst_at = 0;
    for (int i = 0; i < operand_count(); ++i) {
        F x = random_operand<F>(i);
        Outcome o = call_kernel(kThreadCW, kernel_of(f, sizeof(F)), &x, sizeof x);
        ASSERT_EQ(o.depth, 1);
        ASSERT_EQ(o.control_after, kThreadCW);
        // The streamed text is evaluated only when the assertion fails, that is when there is at
        // least one token, so reading the first message is valid.
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << x << " " << SignalRecorder::messages()[0];
        Mp in, ex;
        mpfr_set_ld(in, x, MPFR_RNDN);
        switch (f) {
        case kAsn: mpfr_asin(ex, in, MPFR_RNDN); break;
        case kAcs: mpfr_acos(ex, in, MPFR_RNDN); break;
        case kAsd: mpfr_asinu(ex, in, 360, MPFR_RNDN); break;
        case kAcd: mpfr_acosu(ex, in, 360, MPFR_RNDN); break;
        }
        // The kernel's result comes back as long double. The volatile store forces the rounding to
        // F, so the error measured includes that last rounding.
        volatile F got = static_cast<F>(o.values[0]);   // what the caller stores
        const double e = ulps(got, ex, p, emin);
        if (e > worst)
            worst = e, worst_at = x;
        if (!degrees) {
            volatile F lib;   // stored: glibc's x87 functions may return more than the format holds
            // The function of the operand's own width is the yardstick: asin on a float operand
            // would be nearly exact after rounding and make the bound stricter than asinf's.
            if constexpr (sizeof(F) == 4)
                lib = glibc_s[f](x);
            else
                lib = glibc_d[f](x);
            worst_glibc = std::max(worst_glibc, ulps(lib, ex, p, emin));
        }
    }
    const char t = sizeof(F) == 4 ? 'S' : 'D';
    if (degrees) {
        std::printf("%c%s: largest error %.4f ulp (at %a), %d operands\n", t, kFnName[f], worst,
                    static_cast<double>(worst_at), operand_count());
        EXPECT_LE(worst, 1.0) << worst_at;
    } else {
        std::printf("%c%s: largest error %.4f ulp (at %a), glibc %.4f ulp, %d operands\n", t, kFnName[f], worst,
                    static_cast<double>(worst_at), worst_glibc, operand_count());
        // The bound is measured, not fixed: another seed or operand count moves both sides of the
        // comparison.
        EXPECT_LE(worst, worst_glibc) << worst_at;
    }
    ::testing::Test::RecordProperty("worst_ulps", std::to_string(worst));
}

struct InverseSineCosine : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(InverseSineCosine, ShortArcsineWithinGlibc) { measure<float>(kAsn); }
TEST_F(InverseSineCosine, ShortArccosineWithinGlibc) { measure<float>(kAcs); }
TEST_F(InverseSineCosine, LongArcsineWithinGlibc) { measure<double>(kAsn); }
TEST_F(InverseSineCosine, LongArccosineWithinGlibc) { measure<double>(kAcs); }
TEST_F(InverseSineCosine, ShortDegreeArcsineWithinOneUlp) { measure<float>(kAsd); }
TEST_F(InverseSineCosine, ShortDegreeArccosineWithinOneUlp) { measure<float>(kAcd); }
TEST_F(InverseSineCosine, LongDegreeArcsineWithinOneUlp) { measure<double>(kAsd); }
TEST_F(InverseSineCosine, LongDegreeArccosineWithinOneUlp) { measure<double>(kAcd); }

TEST_F(InverseSineCosine, ExactValuesAndSigns) {
    struct Case {
        Fn f;
        double x, want;
    } const cases[] = {
        {kAsn, 0.0, 0.0}, {kAsn, -0.0, -0.0}, {kAsn, 1, M_PI / 2}, {kAsn, -1, -M_PI / 2},
        {kAcs, 1, 0.0},   {kAcs, -1, M_PI},   {kAcs, 0, M_PI / 2}, {kAsd, 1, 90},
        {kAsd, -1, -90},  {kAsd, 0.5, 30},    {kAsd, -0.5, -30},   {kAcd, 0.5, 60},
        {kAcd, -1, 180},  {kAcd, 1, 0},       {kAcd, 0, 90},       {kAsd, -0.0, -0.0},
    };
    for (const Case& c : cases)
        for (int width : {4, 8}) {
            SCOPED_TRACE(::testing::Message() << kFnName[c.f] << " " << c.x << " width " << width);
            // The operands 0, 0.5 and 1 of either sign convert to float exactly, so one table
            // serves both widths.
            float xs = static_cast<float>(c.x);
            Outcome o = width == 4 ? call_kernel(kThreadCW, kernel_of(c.f, 4), &xs, 4)
                                   : call_kernel(kThreadCW, kernel_of(c.f, 8), &c.x, 8);
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            const double got = width == 4 ? static_cast<float>(o.values[0]) : static_cast<double>(o.values[0]);
            // The expected value is rounded to the width under test, as the result is: M_PI / 2
            // becomes 1.57079637 for float.
            const double want = width == 4 ? static_cast<float>(c.want) : c.want;
            EXPECT_EQ(got, want);
            // -0.0 and 0.0 compare equal, so the sign of a zero needs a check of its own.
            EXPECT_EQ(std::signbit(got), std::signbit(want));
        }
}

// Outside the domain: ZAR2016 (an argument beyond 1 in magnitude, infinities too); NaNs:
// invalid operation; underflow for the arcsine of a denormal.
TEST_F(InverseSineCosine, SpecialOperands) {
    struct Case {
        const char* what;
        int width;
        // The operand's bits, not its value. For width 4 the kernel is given the address of the
        // same 64-bit field, whose first four bytes are the low half on little-endian x86.
        uint64_t image;
        // Indexed by Fn, with 0 for no condition. A denormal raises one only in the arcsines,
        // whose results are tiny as well; the arccosines return a quarter turn. The NaN with only
        // its low word set has the same high word as infinity, so a kernel that looked at the high
        // word alone would give 2016 for 2069.
        int message[4];   // ASN, ACS, ASD, ACD
    } const cases[] = {
        {"D just above 1", 8, 0x3FF0000000000001ull, {2016, 2016, 2016, 2016}},
        {"D -2", 8, 0xC000000000000000ull, {2016, 2016, 2016, 2016}},
        {"D +inf", 8, 0x7FF0000000000000ull, {2016, 2016, 2016, 2016}},
        {"D -inf", 8, 0xFFF0000000000000ull, {2016, 2016, 2016, 2016}},
        {"D quiet NaN", 8, 0x7FF8000000000000ull, {2069, 2069, 2069, 2069}},
        {"D NaN low word", 8, 0x7FF0000000000001ull, {2069, 2069, 2069, 2069}},
        {"D denormal", 8, 1, {2058, 0, 2041, 0}},
        {"S just above 1", 4, 0x3F800001, {2016, 2016, 2016, 2016}},
        {"S -inf", 4, 0xFF800000, {2016, 2016, 2016, 2016}},
        {"S quiet NaN", 4, 0x7FC00000, {2069, 2069, 2069, 2069}},
        {"S denormal", 4, 1, {2058, 0, 2041, 0}},
    };
    for (const Case& c : cases)
        for (Fn f : {kAsn, kAcs, kAsd, kAcd}) {
            SCOPED_TRACE(::testing::Message() << c.what << " " << kFnName[f]);
            // All cases share the fixture's recorder, so the tokens of the case before have to go
            // before messages() is compared.
            SignalRecorder::tokens.clear();
            Outcome o = call_kernel(kThreadCW, kernel_of(f, c.width), &c.image, c.width);
            EXPECT_EQ(o.control_after, kThreadCW);
            EXPECT_EQ(o.depth, 1);
            const int m = c.message[f];
            // Compares the whole list, so a second condition for the same operand fails as surely
            // as a missing one.
            EXPECT_EQ(SignalRecorder::messages(), m ? std::vector<int>{m} : std::vector<int>{});
            // The last insert of 2016 is the limit as text. The expectation above does not stop
            // the test, so the list may still be empty here and must be checked before its first
            // element is read.
            if (m == 2016 && !SignalRecorder::tokens.empty()) {
                EXPECT_EQ(token_inserts(SignalRecorder::tokens[0]).back(), "1.0");
            }
        }
}

TEST_F(InverseSineCosine, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDACD), {0.5L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<double>(o.values[0]), 60.0);

    ConditionToken fc;
    double x = 2, r = 42;
    // kThreadCW is loaded just for the service call, and kLibraryCW is back before the
    // expectations run.
    load_control_word(kThreadCW);
    ZARSDASN(&x, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2016);
    // The 42 put in beforehand must survive: on a condition the service reports through the token
    // and leaves the result alone.
    EXPECT_EQ(r, 42.0);
    x = -1;
    load_control_word(kThreadCW);
    ZARSDACS(&x, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r, M_PI);
    // Covers both calls: the 2016 of the first was handed back in fc and not signalled to the
    // recorder.
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
