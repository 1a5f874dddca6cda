// The extended radian sine, cosine, tangent and cotangent kernels against GNU MPFR: random
// operands over the whole range they reduce (below 2^64), the extended values that come closest
// to multiples of pi/2 in every binade (from the continued fraction of pi/2), both sides of every
// range boundary of the reduction, and the special operands with the conditions they raise. The
// largest error in units of the last place is printed per kernel next to glibc's for the same
// operands (sinl, cosl, tanl; the cotangent as 1/tanl) and held to two units, or to glibc's
// where glibc is better than that. The degree sine and cosine likewise over every finite
// exponent, against MPFR's functions of a 360th part of the turn.
#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "trig_operands.h"

namespace {

using namespace mathtest;

enum Fn { kSin, kCos, kTan, kCtn };
const char* const kFnName[] = {"SIN", "COS", "TAN", "CTN"};

const void* kernel_of(Fn f) {
    void (*const k[])() = {zar2math_kernel_ZARTQSIN, zar2math_kernel_ZARTQCOS, zar2math_kernel_ZARTQTAN,
                           zar2math_kernel_ZARTQCTN};
    return K(k[f]);
}

void exact(Fn f, mpfr_ptr out, long double x) {
    Mp in;
    mpfr_set_ld(in, x, MPFR_RNDN);
    switch (f) {
    case kSin: mpfr_sin(out, in, MPFR_RNDN); break;
    case kCos: mpfr_cos(out, in, MPFR_RNDN); break;
    case kTan: mpfr_tan(out, in, MPFR_RNDN); break;
    case kCtn: mpfr_cot(out, in, MPFR_RNDN); break;
    }
}

long double glibc(Fn f, long double x) {
    switch (f) {
    case kSin: return sinl(x);
    case kCos: return cosl(x);
    case kTan: return tanl(x);
    default: return 1.0L / tanl(x);
    }
}

// The kernel's value of x, which must raise nothing.
long double value(Fn f, long double x) {
    const Slot xs = slot(x);
    Outcome o = call_kernel(kThreadCW, kernel_of(f), xs.bytes, 16);
    EXPECT_EQ(o.depth, 1) << kFnName[f] << " " << hex(x);
    EXPECT_EQ(o.control_after, kThreadCW);
    EXPECT_TRUE(SignalRecorder::tokens.empty()) << kFnName[f] << " " << hex(x);
    SignalRecorder::tokens.clear();
    return o.values[0];
}

double error_of(Fn f, long double x, long double got) {
    Mp ex;
    exact(f, ex, x);
    return ulps(got, ex, 64, -16381);
}

// Operands: a third with a random exponent from 2^-40 to 2^64, a third in [-8, 8] (the
// reflections), a third next to multiples of pi/2 with multiples up to 2^62.
long double random_operand(std::mt19937_64& rng, int i) {
    const long double sign = (rng() & 1) ? -1 : 1;
    switch (i % 3) {
    case 0: {
        const long double m = 1 + std::ldexp(static_cast<long double>(rng() >> 1), -63);
        return sign * std::ldexp(m, static_cast<int>(rng() % 104) - 41);
    }
    case 1:
        return sign * std::ldexp(static_cast<long double>(rng() >> 1), -63) * 8;
    default: {
        Mp m, pi;
        mpfr_const_pi(pi, MPFR_RNDN);
        const int bits = 1 + rng() % 62;
        mpfr_mul_ui(m, pi, 1, MPFR_RNDN);
        Mp k;
        mpfr_set_ui(k, 0, MPFR_RNDN);
        const uint64_t n = 1 + (rng() & ((1ull << bits) - 1));
        mpfr_set_ui(k, static_cast<unsigned long>(n >> 32), MPFR_RNDN);
        mpfr_mul_2ui(k, k, 32, MPFR_RNDN);
        mpfr_add_ui(k, k, static_cast<unsigned long>(n & 0xFFFFFFFFu), MPFR_RNDN);
        mpfr_mul(m, pi, k, MPFR_RNDN);
        mpfr_div_2ui(m, m, 1, MPFR_RNDN);
        long double x = mpfr_get_ld(m, MPFR_RNDN);
        for (int s = rng() % 3; s > 0; --s)
            x = std::nextafter(x, 0.0L);
        return sign * x;
    }
    }
}

// The extended values of every binade from 1 to 2^63 that come closest to a multiple of pi/2:
// m 2^(e-63) with m/n a convergent of the continued fraction of (pi/2) 2^(63-e) (scaled into
// [2^63, 2^64) when smaller), and their negatives.
std::vector<long double> hardest_extended() {
    std::vector<long double> out;
    mpfr_t c, y, a;
    mpfr_inits2(2048, c, y, a, (mpfr_ptr)0);
    mpz_t h0, h1, k0, k1, ai, t, limit;
    mpz_inits(h0, h1, k0, k1, ai, t, limit, (mpz_ptr)0);
    mpz_ui_pow_ui(limit, 2, 64);
    for (int e = 0; e < 64; ++e) {
        mpfr_const_pi(c, MPFR_RNDN);
        mpfr_mul_2si(c, c, 62 - e, MPFR_RNDN);   // (pi/2) 2^(63-e)
        mpfr_set(y, c, MPFR_RNDN);
        mpz_set_ui(h0, 0), mpz_set_ui(h1, 1), mpz_set_ui(k0, 1), mpz_set_ui(k1, 0);
        for (int step = 0; step < 60; ++step) {
            mpfr_floor(a, y);
            mpfr_get_z(ai, a, MPFR_RNDN);
            mpz_mul(t, ai, h1), mpz_add(t, t, h0), mpz_set(h0, h1), mpz_set(h1, t);
            mpz_mul(t, ai, k1), mpz_add(t, t, k0), mpz_set(k0, k1), mpz_set(k1, t);
            if (mpz_cmp(h1, limit) >= 0)
                break;
            mpz_set(t, h1);
            while (mpz_sizeinbase(t, 2) < 64)
                mpz_mul_2exp(t, t, 1);
            Mp m;
            mpfr_set_z(m, t, MPFR_RNDN);
            const long double x = std::ldexp(mpfr_get_ld(m, MPFR_RNDN), e - 63);
            out.push_back(x);
            out.push_back(-x);
            mpfr_sub(y, y, a, MPFR_RNDN);
            if (mpfr_zero_p(y))
                break;
            mpfr_ui_div(y, 1, y, MPFR_RNDN);
        }
    }
    mpz_clears(h0, h1, k0, k1, ai, t, limit, (mpz_ptr)0);
    mpfr_clears(c, y, a, (mpfr_ptr)0);
    return out;
}

struct ExtendedTrig : ::testing::Test {
    SignalRecorder recorder;
};

void measure(Fn f) {
    std::mt19937_64 rng(20261227 + f);
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        const long double x = random_operand(rng, i);
        const long double got = value(f, x);
        if (::testing::Test::HasFailure())
            return;
        Mp ex;
        exact(f, ex, x);
        w.note(ulps(got, ex, 64, -16381), ulps(glibc(f, x), ex, 64, -16381), hex(x));
    }
    const double bound = w.report(kFnName[f], 'Q', operand_count());
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

TEST_F(ExtendedTrig, SineWithinTwoUlp) { measure(kSin); }
TEST_F(ExtendedTrig, CosineWithinTwoUlp) { measure(kCos); }
TEST_F(ExtendedTrig, TangentWithinTwoUlp) { measure(kTan); }
TEST_F(ExtendedTrig, CotangentWithinTwoUlp) { measure(kCtn); }

// The closest approaches to multiples of pi/2, where the reduction cancels all but a few bits of
// the operand and the value (the sine or cosine, the tangent or cotangent near a pole) rests on
// the bits the exact stages recover.
TEST_F(ExtendedTrig, HardestOperandsNearMultiplesOfPiOverTwo) {
    const std::vector<long double> hard = hardest_extended();
    ASSERT_GT(hard.size(), 1000u);
    for (Fn f : {kSin, kCos, kTan, kCtn}) {
        double worst = 0;
        long double at = 0;
        for (long double x : hard) {
            const double e = error_of(f, x, value(f, x));
            if (e > worst)
                worst = e, at = x;
        }
        std::printf("Q%s: largest error %.4f ulp (at %s) over %zu operands next to multiples of pi/2\n", kFnName[f],
                    worst, hex(at).c_str(), hard.size());
        EXPECT_LE(worst, 2.0) << kFnName[f] << " at " << hex(at);
    }
}

// Both sides of every range boundary of the reduction, and periodicity: x and x + 2 k pi agree
// with MPFR alike.
TEST_F(ExtendedTrig, RangeBoundaries) {
    const long double bounds[] = {0x1p-32L, 0.8L, 0.9L, 2.25L, 2.38L, 3.95L, 4.0L, 5.4L, 5.5L, 7.09L, 7.18L,
                                  0x1p31L, 7.244e18L, 0x1.921fb54442d1846ap+62L, 0x1p63L, 0x1.fffffffffffffffep63L};
    for (Fn f : {kSin, kCos, kTan, kCtn}) {
        for (long double b : bounds) {
            long double x = b;
            for (int s = 0; s < 4; ++s)
                x = std::nextafter(x, 0.0L);
            for (int s = 0; s < 8; ++s, x = std::nextafter(x, 1e30L)) {
                if (x >= 0x1p64L)
                    break;
                EXPECT_LE(error_of(f, x, value(f, x)), 2.0) << kFnName[f] << " " << hex(x);
                EXPECT_LE(error_of(f, -x, value(f, -x)), 2.0) << kFnName[f] << " " << hex(-x);
            }
        }
    }
}

// A reduction that ends in the second exact stage uses the two-term sine polynomial for that
// call only: the next call, of 0.4, has the full polynomial.
TEST_F(ExtendedTrig, ShortPolynomialIsPerCall) {
    // Above 2^31, within 2^-24 but not 2^-50 of an even multiple of pi/2: the sine's role.
    long double stage2 = 0;
    for (long double x : hardest_extended()) {
        if (x < 0x1p32L || x > 7e18L)
            continue;
        Mp s;
        exact(kSin, s, x);
        const long e = mpfr_get_exp(s);
        Mp c;
        exact(kCos, c, x);
        if (e < -24 && e > -50 && std::fabs(mpfr_get_d(c, MPFR_RNDN)) > 0.5) {
            stage2 = x;
            break;
        }
    }
    ASSERT_NE(stage2, 0);
    EXPECT_LE(error_of(kSin, stage2, value(kSin, stage2)), 2.0) << hex(stage2);
    EXPECT_LE(error_of(kSin, 0.4L, value(kSin, 0.4L)), 1.0);
}

#define QSIN zar2math_kernel_ZARTQSIN
#define QCOS zar2math_kernel_ZARTQCOS
#define QTAN zar2math_kernel_ZARTQTAN
#define QCTN zar2math_kernel_ZARTQCTN
const Slot kInf = ext_bits(0x8000000000000000ull, 0x7FFF);
const Slot kQuietNaN = ext_bits(0xC000000000000000ull, 0x7FFF);
const Slot kSignallingNaN = ext_bits(0x8000000000000001ull, 0xFFFF);
const Slot kDenormal = ext_bits(1, 0);
const Slot kTinyUnnormal = ext_bits(0x4000000000000000ull, 0x0001);
const Special kSpecials[] = {
    {"Q SIN 2^63", QSIN, one(slot(0x1p63L)), kThreadCW, 0, -1, Want::kAny, 0},
    {"Q SIN 2^64", QSIN, one(slot(0x1p64L)), kThreadCW, 2017, -1, Want::kAny, 0},
    {"Q COS -2^64", QCOS, one(slot(-0x1p64L)), kThreadCW, 2017, -1, Want::kAny, 0},
    {"Q TAN largest", QTAN, one(ext_bits(0xFFFFFFFFFFFFFFFFull, 0x7FFE)), kThreadCW, 2017, -1, Want::kAny, 0},
    {"Q CTN 2^64", QCTN, one(slot(0x1p64L)), kThreadCW, 2017, -1, Want::kAny, 0},
    {"Q SIN +inf", QSIN, one(kInf), kThreadCW, 2017, -1, Want::kAny, 0},
    {"Q TAN +inf", QTAN, one(kInf), kThreadCW, 2017, -1, Want::kAny, 0},
    {"Q SIN quiet NaN", QSIN, one(kQuietNaN), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q COS signalling NaN", QCOS, one(kSignallingNaN), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q TAN quiet NaN", QTAN, one(kQuietNaN), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q CTN signalling NaN", QCTN, one(kSignallingNaN), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q SIN masked NaN", QSIN, one(kQuietNaN), kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"Q SIN 2^-40", QSIN, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue, 0x1p-40L},
    {"Q SIN -0", QSIN, one(ext_bits(0, 0x8000)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q SIN denormal", QSIN, one(kDenormal), kThreadCW, 2058, -1, Want::kAny, 0},
    {"Q SIN tiny unnormal", QSIN, one(kTinyUnnormal), kThreadCW, 2058, -1, Want::kAny, 0},
    {"Q COS +0", QCOS, one(ext_bits(0, 0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q COS denormal", QCOS, one(kDenormal), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q COS tiny unnormal", QCOS, one(kTinyUnnormal), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q TAN -2^-40", QTAN, one(slot(-0x1p-40L)), kThreadCW, 0, -1, Want::kValue, -0x1p-40L},
    {"Q TAN +0", QTAN, one(ext_bits(0, 0)), kThreadCW, 0, -1, Want::kValue, 0},
    {"Q TAN denormal", QTAN, one(kDenormal), kThreadCW, 2058, -1, Want::kAny, 0},
    {"Q CTN 2^-40", QCTN, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue, 0x1p40L},
    {"Q CTN -0", QCTN, one(ext_bits(0, 0x8000)), kThreadCW, 2022, -1, Want::kAny, 0},
    {"Q CTN denormal", QCTN, one(kDenormal), kThreadCW, 2055, -1, Want::kAny, 0},
    // Unnormals within the reduced ranges: invalid operation at their first arithmetic; masked,
    // a NaN through the tables' clamped rows.
    {"Q SIN unnormal 1.5", QSIN, one(ext_bits(0x6000000000000000ull, 0x3FFF)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q COS unnormal 2^40", QCOS, one(ext_bits(0x4000000000000000ull, 0x4027)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q TAN unnormal 3", QTAN, one(ext_bits(0x6000000000000000ull, 0x4000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q CTN unnormal 2^63", QCTN, one(ext_bits(0x4000000000000000ull, 0x403E)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q SIN masked unnormal", QSIN, one(ext_bits(0x6000000000000000ull, 0x3FFE)), kMaskedCW, 0, -1, Want::kNaN, 0},
    {"Q TAN masked unnormal", QTAN, one(ext_bits(0x6000000000000000ull, 0x3FFE)), kMaskedCW, 0, -1, Want::kNaN, 0},
};

TEST_F(ExtendedTrig, SpecialOperands) {
    for (const Special& c : kSpecials) {
        run_special(c);
        if (c.message == 2017 && SignalRecorder::tokens.size() == 1) {
            const char* name = c.kernel == QSIN ? "_ZARTQSIN" : c.kernel == QCOS ? "_ZARTQCOS"
                               : c.kernel == QTAN ? "_ZARTQTAN" : "_ZARTQCTN";
            EXPECT_EQ(token_inserts(SignalRecorder::tokens[0]), (std::vector<std::string>{name, "2**64"})) << c.what;
        }
        SignalRecorder::tokens.clear();
    }
    // The extended value nearest pi/2: the tangent by the reflection in the cotangent's role, the
    // nearest to 7 pi/2 in the third Cody-Waite stage.
    const long double p = 0x1.921fb54442d1846ap+0L;
    EXPECT_NEAR(static_cast<double>(value(kTan, p)), -3.98679762981e19, 1e9);
    EXPECT_LE(error_of(kTan, p, value(kTan, p)), 1.0);
    Mp seven_half_pi;
    mpfr_const_pi(seven_half_pi, MPFR_RNDN);
    mpfr_mul_ui(seven_half_pi, seven_half_pi, 7, MPFR_RNDN);
    mpfr_div_2ui(seven_half_pi, seven_half_pi, 1, MPFR_RNDN);
    const long double q = mpfr_get_ld(seven_half_pi, MPFR_RNDN);
    EXPECT_NEAR(static_cast<double>(value(kTan, q)), 6.680868621023234e18, 1e6);
    EXPECT_LE(error_of(kTan, q, value(kTan, q)), 1.0);
}

// The entries and services: the register form keeps the caller's control word; a service with a
// feedback code gets ZAR2017 for 2^64, the result area untouched and the x87 stack empty.
TEST_F(ExtendedTrig, EntriesAndServices) {
    const void* entries[] = {K(_ZARTQSIN), K(_ZARTQCOS), K(_ZARTQTAN), K(_ZARTQCTN)};
    for (Fn f : {kSin, kCos, kTan, kCtn}) {
        Outcome o = call_register_form(kThreadCW, entries[f], {1e10L}, 16);
        ASSERT_EQ(o.depth, 1);
        EXPECT_EQ(o.control_after, kThreadCW);
        EXPECT_LE(error_of(f, 1e10L, o.values[0]), 2.0) << kFnName[f];
    }
    void (*const services[])(const long double*, ConditionToken*, long double*) = {ZARSQSIN, ZARSQCOS, ZARSQTAN,
                                                                                   ZARSQCTN};
    const char* const names[] = {"ZARSQSIN", "ZARSQCOS", "ZARSQTAN", "ZARSQCTN"};
    for (Fn f : {kSin, kCos, kTan, kCtn}) {
        ConditionToken fc;
        std::memset(&fc, 0xEE, sizeof fc);
        long double x = 3.0L, r = 0;
        load_control_word(kThreadCW);
        services[f](&x, &fc, &r);
        load_control_word(kLibraryCW);
        EXPECT_TRUE(fc.is_success());
        EXPECT_LE(error_of(f, x, r), 2.0) << kFnName[f];

        long double big = 0x1p64L, rb = 42;
        load_control_word(kThreadCW);
        services[f](&big, &fc, &rb);
        uint16_t sw;
        asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
        load_control_word(kLibraryCW);
        EXPECT_EQ(fc.value2, 2017);
        EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{names[f], "2**64"}));
        EXPECT_EQ(rb, 42.0L);
        EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// Beyond 2^64 every operand, up to the largest finite value, raises ZAR2017, as the infinities
// do: the kernels reduce only below 2^64.
TEST_F(ExtendedTrig, OperandsFrom2To64RaiseTheLimitCondition) {
    std::mt19937_64 rng(16383);
    for (int i = 0; i < 2000; ++i) {
        const long double m = 1 + std::ldexp(static_cast<long double>(rng() >> 1), -63);
        const long double x = std::ldexp(m, 64 + static_cast<int>(rng() % (16383 - 64))) * ((rng() & 1) ? -1 : 1);
        const Fn f = static_cast<Fn>(i % 4);
        const Slot xs = slot(x);
        Outcome o = call_kernel(kThreadCW, kernel_of(f), xs.bytes, 16);
        ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{2017}) << kFnName[f] << " " << hex(x);
        EXPECT_EQ(o.control_after, kThreadCW);
        SignalRecorder::tokens.clear();
    }
}

// Under other rounding and precision fields the kernels stay within their tables and return
// one value with the control word kept, over every range of the reduction.
TEST_F(ExtendedTrig, OtherControlWordsStayInBounds) {
    std::mt19937_64 rng(7);
    for (uint16_t cw : {0x0762, 0x0B62, 0x0F62, 0x0262, 0x0062}) {
        for (int i = 0; i < 3000; ++i) {
            const long double x = random_operand(rng, i);
            const Fn f = static_cast<Fn>(i % 4);
            const Slot xs = slot(x);
            Outcome o = call_kernel(cw, kernel_of(f), xs.bytes, 16);
            ASSERT_EQ(o.control_after, cw);
            if (SignalRecorder::tokens.empty()) {
                ASSERT_EQ(o.depth, 1) << kFnName[f] << " " << hex(x) << " cw " << cw;
            }
            SignalRecorder::tokens.clear();
        }
    }
}

// The degree forms over every finite exponent, against MPFR's sine and cosine of a 360th part
// of the turn: held to two units of the last place, as the extended degree tangent is (glibc has
// no degree functions).
void measure_degrees(bool cosine) {
    std::mt19937_64 rng(20261229 + cosine);
    void (*const kernel)() = cosine ? zar2math_kernel_ZARTQCSD : zar2math_kernel_ZARTQSND;
    double worst = 0;
    long double at = 0;
    int measured = 0;
    for (int i = 0; i < operand_count(); ++i) {
        const long double x = trig_operand<long double>(rng, i, true, 400, 90);
        const Slot xs = slot(x);
        Outcome o = call_kernel(kThreadCW, K(kernel), xs.bytes, 16);
        ASSERT_EQ(o.depth, 1) << hex(x);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp in, ex;
        mpfr_set_ld(in, x, MPFR_RNDN);
        cosine ? mpfr_cosu(ex, in, 360, MPFR_RNDN) : mpfr_sinu(ex, in, 360, MPFR_RNDN);
        if (!SignalRecorder::tokens.empty()) {   // only a sine below the extended range underflows
            ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{2041}) << hex(x);
            ASSERT_LT(mpfr_get_exp(ex), -16381) << hex(x);
            SignalRecorder::tokens.clear();
            continue;
        }
        ++measured;
        const double e = ulps(o.values[0], ex, 64, -16381);
        if (e > worst)
            worst = e, at = x;
    }
    std::printf("Q%s: largest error %.4f ulp (at %s), %d operands\n", cosine ? "CSD" : "SND", worst, hex(at).c_str(),
                measured);
    EXPECT_LE(worst, 2.0) << hex(at);
}

TEST_F(ExtendedTrig, DegreeSineWithinTwoUlp) { measure_degrees(false); }
TEST_F(ExtendedTrig, DegreeCosineWithinTwoUlp) { measure_degrees(true); }

// The degree forms' exact values and signs, both sides of the cosine's split at z = 820 (|r|
// about 28.64), the tiny forms and the exceptional operands.
#define QSND zar2math_kernel_ZARTQSND
#define QCSD zar2math_kernel_ZARTQCSD
const Special kDegreeSpecials[] = {
    {"Q SND 180", QSND, one(slot(180.0L)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q SND -90", QSND, one(slot(-90.0L)), kThreadCW, 0, -1, Want::kValue, -1},
    {"Q SND 90", QSND, one(slot(90.0L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q SND 0", QSND, one(ext_bits(0, 0)), kThreadCW, 0, -1, Want::kValue, 0},
    {"Q SND -0", QSND, one(ext_bits(0, 0x8000)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q SND 2^-40", QSND, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue,
     0x1p-40L * 0.0174532925199432957692369076848861271L},
    {"Q CSD 0", QCSD, one(ext_bits(0, 0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q CSD 90", QCSD, one(slot(90.0L)), kThreadCW, 0, -1, Want::kAny, 0},
    {"Q CSD 180", QCSD, one(slot(180.0L)), kThreadCW, 0, -1, Want::kValue, -1},
    {"Q CSD -360", QCSD, one(slot(-360.0L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q CSD 1e4000", QCSD, one(slot(1e4000L)), kThreadCW, 0, -1, Want::kAny, 0},
    {"Q CSD denormal", QCSD, one(kDenormal), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q CSD tiny unnormal", QCSD, one(kTinyUnnormal), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q SND denormal underflows", QSND, one(kDenormal), kThreadCW, 2041, -1, Want::kAny, 0},
    {"Q SND +inf", QSND, one(kInf), kThreadCW, 2022, -1, Want::kAny, 0},
    {"Q CSD -inf", QCSD, one(ext_bits(0x8000000000000000ull, 0xFFFF)), kThreadCW, 2022, -1, Want::kAny, 0},
    {"Q SND quiet NaN", QSND, one(kQuietNaN), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q CSD signalling NaN", QCSD, one(kSignallingNaN), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q CSD masked NaN", QCSD, one(kQuietNaN), kMaskedCW, 0, 0x01, Want::kNaN, 0},
};

TEST_F(ExtendedTrig, DegreeForms) {
    for (const Special& c : kDegreeSpecials) {
        run_special(c);
        SignalRecorder::tokens.clear();
    }
    for (long double b : {28.6356L, 28.6357L, 28.63564212L, 45.0L, 44.9999L, 30.0L, 60.0L, 135.0L, 1e18L}) {
        for (long double x : {std::nextafter(b, 0.0L), b, std::nextafter(b, 1e9L), -b}) {
            for (bool cosine : {false, true}) {
                const Slot xs = slot(x);
                Outcome o = call_kernel(kThreadCW, K(cosine ? QCSD : QSND), xs.bytes, 16);
                ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x);
                Mp in, ex;
                mpfr_set_ld(in, x, MPFR_RNDN);
                cosine ? mpfr_cosu(ex, in, 360, MPFR_RNDN) : mpfr_sinu(ex, in, 360, MPFR_RNDN);
                EXPECT_LE(ulps(o.values[0], ex, 64, -16381), 2.0) << (cosine ? "CSD " : "SND ") << hex(x);
            }
        }
    }
    // sin 30 degrees and cos 60 degrees are one half to the last place.
    using Kernel = void (*)();
    for (auto [kernel, x] : {std::pair<Kernel, long double>{QSND, 30.0L}, std::pair<Kernel, long double>{QCSD, 60.0L},
                             std::pair<Kernel, long double>{QSND, -330.0L}}) {
        const Slot xs = slot(x);
        EXPECT_EQ(call_kernel(kThreadCW, K(kernel), xs.bytes, 16).values[0], 0.5L) << hex(x);
    }
}

}  // namespace
