// Tangent and cotangent kernels against GNU MPFR: random operands over the whole range the
// kernels reduce (up to 2^63 in radians, every finite value in degrees), the points next to
// multiples of pi/2 where the tangent and cotangent are largest and the reduction cancels most,
// the poles of the degree forms, and the special operands with the conditions they raise. The
// largest error in units of the last place of the operand's format is printed per kernel next
// to glibc's for the same operands (tanf and tan; the cotangent as 1/tan in the same format),
// and held to it.
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "trig_operands.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261228);

enum Fn { kTan, kCtn, kTnd, kCtd };
const char* const kFnName[] = {"TAN", "CTN", "TND", "CTD"};

// The exact value; false where it is infinite (a pole of the degree forms).
bool exact(Fn f, mpfr_ptr out, mpfr_ptr x) {
    switch (f) {
    case kTan: mpfr_tan(out, x, MPFR_RNDN); break;
    case kCtn: mpfr_cot(out, x, MPFR_RNDN); break;
    case kTnd: mpfr_tanu(out, x, 360, MPFR_RNDN); break;
    case kCtd:
        mpfr_tanu(out, x, 360, MPFR_RNDN);
        if (mpfr_zero_p(out))
            return false;
        mpfr_ui_div(out, 1, out, MPFR_RNDN);
        break;
    }
    return mpfr_number_p(out);
}

template <class F>
F random_operand(int i, bool degrees) {
    return trig_operand<F>(rng, i, degrees, degrees ? 400 : 8, 45);
}

float glibc_s(Fn f, float x) { return f == kTan ? tanf(x) : 1.0f / tanf(x); }
double glibc_d(Fn f, double x) { return f == kTan ? tan(x) : 1.0 / tan(x); }

const void* kernel_of(Fn f, int width) {
    void (*const s[4])() = {zar2math_kernel_ZARTSTAN, zar2math_kernel_ZARTSCTN, zar2math_kernel_ZARTSTND,
                            zar2math_kernel_ZARTSCTD};
    void (*const d[4])() = {zar2math_kernel_ZARTDTAN, zar2math_kernel_ZARTDCTN, zar2math_kernel_ZARTDTND,
                            zar2math_kernel_ZARTDCTD};
    void (*const q[4])() = {nullptr, nullptr, zar2math_kernel_ZARTQTND, zar2math_kernel_ZARTQCTD};
    return K(width == 4 ? s[f] : width == 8 ? d[f] : q[f]);
}

// Radians: held to glibc's largest error on the same operands, and to one unit. Degrees (glibc
// has no degree functions): held to one unit of the last place. A pole of the degree forms must
// raise zero divide; a result the format cannot hold, overflow or underflow.
template <class F>
void measure(Fn f) {
    constexpr int p = Format<F>::p;
    constexpr long emin = Format<F>::emin;
    const bool degrees = f == kTnd || f == kCtd;
    double worst = 0, worst_glibc = 0;
    F worst_at = 0;
    int poles = 0;
    for (int i = 0; i < operand_count(); ++i) {
        F x = random_operand<F>(i, degrees);
        const Slot xs = slot(x);
        Outcome o = call_kernel(kThreadCW, kernel_of(f, xs.size), xs.bytes, xs.size);
        ASSERT_EQ(o.depth, 1) << x;
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp in, ex;
        mpfr_set_ld(in, x, MPFR_RNDN);
        const bool finite = exact(f, ex, in);
        if (!finite) {
            ASSERT_TRUE(degrees) << x;
            // The cotangent of a zero names its argument.
            const int pole = x == 0 ? 2022 : f == kTnd ? 2097 : 2096;
            ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{pole}) << x;
            SignalRecorder::tokens.clear();
            ++poles;
            continue;
        }
        if (!SignalRecorder::tokens.empty()) {
            // Only a result too small for the format (the degree tangent of a tiny operand) or
            // too large (the cotangent of one) may raise a condition.
            const int m = SignalRecorder::messages()[0];
            if (m == 2041 || m == 2058)
                ASSERT_LT(mpfr_get_exp(ex), emin) << x;
            else
                ASSERT_TRUE(m == 2055 && mpfr_get_exp(ex) > (sizeof(F) == 4 ? 128 : 1024)) << hex(x) << " " << m;
            SignalRecorder::tokens.clear();
            continue;
        }
        volatile F got = static_cast<F>(o.values[0]);   // what the caller stores
        const double e = ulps(got, ex, p, emin);
        if (e > worst)
            worst = e, worst_at = x;
        if (!degrees) {
            volatile F lib;   // stored: glibc's x87 functions may return more than the format holds
            if constexpr (sizeof(F) == 4)
                lib = glibc_s(f, x);
            else
                lib = glibc_d(f, x);
            worst_glibc = std::max(worst_glibc, ulps(lib, ex, p, emin));
        }
    }
    const char type = Format<F>::letter;
    if (degrees) {
        std::printf("%c%s: largest error %.4f ulp (at %a), %d operands, %d poles\n", type, kFnName[f], worst,
                    static_cast<double>(worst_at), operand_count(), poles);
        EXPECT_GT(poles, 0);
    } else {
        std::printf("%c%s: largest error %.4f ulp (at %a), glibc %.4f ulp, %d operands\n", type, kFnName[f],
                    worst, static_cast<double>(worst_at), worst_glibc, operand_count());
        EXPECT_LE(worst, worst_glibc) << "at " << worst_at;
    }
    EXPECT_LE(worst, sizeof(F) > 8 ? 2.0 : 1.0) << "at " << hex(worst_at);
    ::testing::Test::RecordProperty("worst_ulps", std::to_string(worst));
}

struct Tangent : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(Tangent, ShortTangentWithinGlibc) { measure<float>(kTan); }
TEST_F(Tangent, ShortCotangentWithinGlibc) { measure<float>(kCtn); }
TEST_F(Tangent, LongTangentWithinGlibc) { measure<double>(kTan); }
TEST_F(Tangent, LongCotangentWithinGlibc) { measure<double>(kCtn); }
TEST_F(Tangent, ShortDegreeTangentWithinOneUlp) { measure<float>(kTnd); }
TEST_F(Tangent, ShortDegreeCotangentWithinOneUlp) { measure<float>(kCtd); }
TEST_F(Tangent, LongDegreeTangentWithinOneUlp) { measure<double>(kTnd); }
TEST_F(Tangent, LongDegreeCotangentWithinOneUlp) { measure<double>(kCtd); }
TEST_F(Tangent, ExtendedDegreeTangentWithinTwoUlp) { measure<long double>(kTnd); }
TEST_F(Tangent, ExtendedDegreeCotangentWithinTwoUlp) { measure<long double>(kCtd); }

// Doubles below 2^63 closest to a multiple of pi/2, where the tangent or the cotangent is
// largest and the reduction keeps only a few bits of the operand: every result within a few
// units of the extended format, as MPFR says, so that the double stored from it is as good as
// correctly rounded.
TEST_F(Tangent, HardestDoublesNearMultiplesOfPiOverTwo) {
    const std::vector<double> hard = hardest_doubles(
        {3.141592653589793, 1.5707963267948966, 4.71238898038469, 6.283185307179586, 1e10, 0x1.fffffffffffffp+62});
    for (double x : hard) {
        for (Fn f : {kTan, kCtn}) {
            Outcome o = call_kernel(kThreadCW, kernel_of(f, 8), &x, 8);
            ASSERT_TRUE(SignalRecorder::tokens.empty()) << x;
            Mp in, ex;
            mpfr_set_d(in, x, MPFR_RNDN);
            exact(f, ex, in);
            EXPECT_LE(ulps(static_cast<double>(o.values[0]), ex, 53, -1021), 0.501) << kFnName[f] << " " << x;
            EXPECT_LE(ulps(o.values[0], ex, 64, -16381), 8.0) << kFnName[f] << " " << x << " (extended)";
        }
    }
    // The double nearest pi/2: its tangent is 1.633123935319537e16.
    double half_pi = 1.5707963267948966;
    EXPECT_EQ(static_cast<double>(call_kernel(kThreadCW, kernel_of(kTan, 8), &half_pi, 8).values[0]),
              1.633123935319537e16);
}

// Signs, exact results and the periodicity the reductions must keep.
TEST_F(Tangent, ExactValuesAndSigns) {
    struct Case {
        Fn f;
        double x;
        double want;   // compared exactly, with its sign
    } const cases[] = {
        {kTan, 0.0, 0.0},     {kTan, -0.0, -0.0},    {kTnd, 0.0, 0.0},     {kTnd, -0.0, -0.0},
        {kTnd, 180.0, 0.0},   {kTnd, -180.0, -0.0},  {kTnd, 45.0, 1.0},    {kTnd, -45.0, -1.0},
        {kTnd, 135.0, -1.0},  {kTnd, 225.0, 1.0},    {kTnd, 1e300, 0.0},   {kTnd, 360.0 + 45, 1.0},
        {kCtd, 45.0, 1.0},    {kCtd, -45.0, -1.0},   {kCtd, 135.0, -1.0},  {kCtd, 90.0, 0.0},
        {kCtd, 270.0, 0.0},   {kCtd, 315.0, -1.0},
    };
    for (const Case& c : cases) {
        for (int width : {4, 8}) {
            SCOPED_TRACE(::testing::Message() << kFnName[c.f] << " " << c.x << " width " << width);
            float xs = static_cast<float>(c.x);
            if (width == 4 && static_cast<double>(xs) != c.x)
                continue;
            Outcome o = width == 4 ? call_kernel(kThreadCW, kernel_of(c.f, 4), &xs, 4)
                                   : call_kernel(kThreadCW, kernel_of(c.f, 8), &c.x, 8);
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            const double got = width == 4 ? static_cast<float>(o.values[0]) : static_cast<double>(o.values[0]);
            EXPECT_EQ(got, c.want);
            if (c.want == 0 && c.f == kTnd) {
                EXPECT_EQ(std::signbit(got), std::signbit(c.want));
            }
        }
    }
    // Odd functions: the value of -x is the value of x negated, in every quadrant.
    for (double x : {0.3, 1.2, 2.0, 3.0, 4.0, 5.5, 7.0, 100.0, 1e6, 1e12, 1e18}) {
        for (Fn f : {kTan, kCtn}) {
            const double m = -x;
            EXPECT_EQ(call_kernel(kThreadCW, kernel_of(f, 8), &x, 8).values[0],
                      -call_kernel(kThreadCW, kernel_of(f, 8), &m, 8).values[0])
                << kFnName[f] << " " << x;
        }
    }
}

// Special operands: ZAR2017 from 2^63 on in radians (never in degrees), invalid operation for
// NaNs and infinities, zero divide at the poles (the cotangent of a zero, the degree tangent at
// odd multiples of 90, the degree cotangent at multiples of 180), overflow and underflow at the
// store of a result the format cannot hold.
struct SpecialCase {
    const char* what;
    Fn f;
    int width;
    uint64_t image;
    int message;   // condition seen, 0 none
};

const SpecialCase kSpecialCases[] = {
    {"D TAN 2^63", kTan, 8, 0x43E0000000000000ull, 2017},
    {"D CTN -2^63", kCtn, 8, 0xC3E0000000000000ull, 2017},
    {"D TAN largest", kTan, 8, 0x7FEFFFFFFFFFFFFFull, 2017},
    {"D TAN below 2^63", kTan, 8, 0x43DFFFFFFFFFFFFFull, 0},
    {"D CTN below 2^63", kCtn, 8, 0xC3DFFFFFFFFFFFFFull, 0},
    {"S TAN 2^63", kTan, 4, 0x5F000000, 2017},
    {"S CTN largest", kCtn, 4, 0x7F7FFFFF, 2017},
    {"S TAN below 2^63", kTan, 4, 0x5EFFFFFF, 0},
    {"D TAN +inf", kTan, 8, 0x7FF0000000000000ull, 2022},
    {"D CTN -inf", kCtn, 8, 0xFFF0000000000000ull, 2022},
    {"S TAN +inf", kTan, 4, 0x7F800000, 2022},
    {"D TAN quiet NaN", kTan, 8, 0x7FF8000000000000ull, 2069},
    {"D CTN signalling NaN", kCtn, 8, 0x7FF0000000000001ull, 2069},
    {"S CTN quiet NaN", kCtn, 4, 0x7FC00000, 2069},
    {"D TAN denormal", kTan, 8, 1, 2058},
    {"S TAN denormal", kTan, 4, 1, 2058},
    {"S CTN +0", kCtn, 4, 0, 2022},
    {"D CTN -0", kCtn, 8, 0x8000000000000000ull, 2022},
    {"S CTN denormal", kCtn, 4, 1, 2055},
    {"D CTN denormal", kCtn, 8, 1, 2055},
    {"D CTN smallest normal", kCtn, 8, 0x0010000000000000ull, 0},
    {"S TND 90", kTnd, 4, 0x42B40000, 2097},
    {"S TND 270", kTnd, 4, 0x43870000, 2097},
    {"S TND -90", kTnd, 4, 0xC2B40000, 2097},
    {"D TND 90", kTnd, 8, 0x4056800000000000ull, 2097},
    {"D TND -450", kTnd, 8, 0xC07C200000000000ull, 2097},
    {"S CTD 0", kCtd, 4, 0, 2022},
    {"D CTD -0", kCtd, 8, 0x8000000000000000ull, 2022},
    {"S CTD 180", kCtd, 4, 0x43340000, 2096},
    {"D CTD -360", kCtd, 8, 0xC076800000000000ull, 2096},
    {"D TND +inf", kTnd, 8, 0x7FF0000000000000ull, 2022},
    {"S CTD -inf", kCtd, 4, 0xFF800000, 2022},
    {"D CTD quiet NaN", kCtd, 8, 0x7FF8000000000000ull, 2069},
    {"S TND quiet NaN", kTnd, 4, 0x7FC00000, 2069},
    {"D TND largest", kTnd, 8, 0x7FEFFFFFFFFFFFFFull, 0},
    {"S CTD largest (a multiple of 180)", kCtd, 4, 0x7F7FFFFF, 2096},
    {"S TND largest", kTnd, 4, 0x7F7FFFFF, 0},
    {"D TND denormal", kTnd, 8, 1, 2041},
    {"S TND denormal", kTnd, 4, 1, 2041},
    {"S CTD denormal", kCtd, 4, 1, 2055},
};

TEST_F(Tangent, SpecialOperands) {
    for (const SpecialCase& c : kSpecialCases) {
        const auto kernel = reinterpret_cast<void (*)()>(const_cast<void*>(kernel_of(c.f, c.width)));
        const Slot x = c.width == 4 ? s_bits(static_cast<uint32_t>(c.image)) : d_bits(c.image);
        run_special({c.what, kernel, one(x), kThreadCW, c.message, -1, Want::kAny, 0});
        if (c.message == 2017 && SignalRecorder::tokens.size() == 1) {
            const char* const names[2][2] = {{"_ZARTSTAN", "_ZARTSCTN"}, {"_ZARTDTAN", "_ZARTDCTN"}};
            EXPECT_EQ(token_inserts(SignalRecorder::tokens[0]),
                      (std::vector<std::string>{names[c.width == 8][c.f == kCtn], "2**63"}))
                << c.what;
        }
    }
}

// The extended degree forms: the tiny forms, the short range and the table (its first row, whose
// point lies above the argument, and its last, which repeats the row before), the poles and the
// exceptional operands.
#define TND_Q zar2math_kernel_ZARTQTND
#define CTD_Q zar2math_kernel_ZARTQCTD
const Special kExtendedSpecials[] = {
    {"Q TND 2^-40", TND_Q, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue,
     0x1p-40L * 0.0174532925199432957692369076848861271L},
    {"Q CTD 2^-40", CTD_Q, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue,
     0x1p40L * 57.2957795130823208767981548141051703L},
    {"Q TND -0", TND_Q, one(ext_bits(0, 0x8000)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q TND 45", TND_Q, one(slot(45.0L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q TND -135", TND_Q, one(slot(-135.0L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q CTD 45", CTD_Q, one(slot(45.0L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q TND 180", TND_Q, one(slot(180.0L)), kThreadCW, 0, -1, Want::kValue, 0},
    {"Q TND -180", TND_Q, one(slot(-180.0L)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q CTD 90", CTD_Q, one(slot(90.0L)), kThreadCW, 0, -1, Want::kValue, -0.0L},   // -S, S = +0
    {"Q TND 1e4000", TND_Q, one(slot(1e4000L)), kThreadCW, 0, -1, Want::kAny, 0},
    {"Q TND 90", TND_Q, one(slot(90.0L)), kThreadCW, 2097, -1, Want::kAny, 0},
    {"Q TND -270", TND_Q, one(slot(-270.0L)), kThreadCW, 2097, -1, Want::kAny, 0},
    {"Q CTD 0", CTD_Q, one(ext_bits(0, 0)), kThreadCW, 2022, -1, Want::kAny, 0},
    {"Q CTD 180", CTD_Q, one(slot(180.0L)), kThreadCW, 2096, -1, Want::kAny, 0},
    {"Q CTD -360", CTD_Q, one(slot(-360.0L)), kThreadCW, 2096, -1, Want::kAny, 0},
    {"Q TND +inf", TND_Q, one(ext_bits(0x8000000000000000ull, 0x7FFF)), kThreadCW, 2022, -1, Want::kAny, 0},
    {"Q CTD quiet NaN", CTD_Q, one(ext_bits(0xC000000000000000ull, 0xFFFF)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q TND denormal underflows", TND_Q, one(ext_bits(1, 0)), kThreadCW, 2041, -1, Want::kAny, 0},
};

TEST_F(Tangent, ExtendedDegreeForms) {
    for (const Special& c : kExtendedSpecials)
        run_special(c);
    SignalRecorder::tokens.clear();
    // Both sides of the short range's end (3.60546875) and of the table's rows, against MPFR.
    for (long double b : {3.6L, 3.60546875L, 3.7L, 3.75L, 4.0L, 44.5L, 45.0L, 89.0L, 91.0L, 134.9L}) {
        for (long double x : {std::nextafter(b, 0.0L), b, std::nextafter(b, 1e9L), -b}) {
            for (Fn f : {kTnd, kCtd}) {
                const Slot xs = slot(x);
                Outcome o = call_kernel(kThreadCW, kernel_of(f, 16), xs.bytes, 16);
                ASSERT_TRUE(SignalRecorder::tokens.empty())
                    << kFnName[f] << " " << hex(x) << " " << SignalRecorder::messages()[0];
                Mp in, ex;
                mpfr_set_ld(in, x, MPFR_RNDN);
                exact(f, ex, in);
                EXPECT_LE(ulps(o.values[0], ex, 64, -16381), 1.0) << kFnName[f] << " " << hex(x);
            }
        }
    }
}

// The entries and services: the register form keeps the caller's control word; a service with
// a feedback code gets ZAR2017 for 2^63 and the program goes on with the result area untouched.
TEST_F(Tangent, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDTND), {45.0L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<double>(o.values[0]), 1.0);
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTSTAN), {0.5L}, 4);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<float>(o.values[0]), tanf(0.5f));
    o = call_register_form(kThreadCW, K(_ZARTSCTD), {45.0L}, 4);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<float>(o.values[0]), 1.0f);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    double x = 1e10, r = 0;
    load_control_word(kThreadCW);
    ZARSDTAN(&x, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r, tan(1e10));

    double big = 0x1p63, rb = 42;
    load_control_word(kThreadCW);
    ZARSDCTN(&big, &fc, &rb);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2017);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSDCTN", "2**63"}));
    EXPECT_EQ(rb, 42.0);
    EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    // The degree cotangent's pole through the service: zero divide, the result area untouched.
    float one_eighty = 180, rs = 7;
    load_control_word(kThreadCW);
    ZARSSCTD(&one_eighty, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2096);
    EXPECT_EQ(rs, 7.0f);
}

}  // namespace
