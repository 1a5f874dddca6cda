// Sine and cosine kernels against GNU MPFR: random operands over the whole range the kernels
// reduce (up to 2^63 in radians, every finite value in degrees), points next to multiples of
// pi/2 where the reduction cancels most, and the special operands with the conditions they
// raise. The largest error in units of the last place of the operand's format is printed per
// kernel next to glibc's for the same operands, and held to it.
#include <mpfr.h>

#include <cmath>
#include <cpuid.h>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <limits>
#include <random>
#include <thread>

#include "trig_operands.h"

// The library's answer on AVX-512 (math/kernels/embedded_rounding.inc): -1 not asked yet, 1 or 0.
extern "C" int8_t zar2math_embedded_rounding;

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261227);

enum Fn { kSin, kCos, kSnd, kCsd };
const char* const kFnName[] = {"SIN", "COS", "SND", "CSD"};

void exact(Fn f, mpfr_ptr out, mpfr_ptr x) {
    switch (f) {
    case kSin: mpfr_sin(out, x, MPFR_RNDN); break;
    case kCos: mpfr_cos(out, x, MPFR_RNDN); break;
    case kSnd: mpfr_sinu(out, x, 360, MPFR_RNDN); break;
    case kCsd: mpfr_cosu(out, x, 360, MPFR_RNDN); break;
    }
}

template <class F>
F random_operand(int i, bool degrees) {
    return trig_operand<F>(rng, i, degrees);
}

float (*volatile glibc_s[2])(float) = {sinf, cosf};
double (*volatile glibc_d[2])(double) = {sin, cos};

const void* kernel_of(Fn f, int width) {
    void (*const s[4])() = {zar2math_kernel_ZARTSSIN, zar2math_kernel_ZARTSCOS, zar2math_kernel_ZARTSSND,
                            zar2math_kernel_ZARTSCSD};
    void (*const d[4])() = {zar2math_kernel_ZARTDSIN, zar2math_kernel_ZARTDCOS, zar2math_kernel_ZARTDSND,
                            zar2math_kernel_ZARTDCSD};
    return K(width == 4 ? s[f] : d[f]);
}

// Radians: held to glibc's largest error on the same operands. Degrees (glibc has no degree
// functions): held to one unit of the last place.
template <class F>
void measure(Fn f) {
    constexpr int p = sizeof(F) == 4 ? 24 : 53;
    constexpr int emin = sizeof(F) == 4 ? -125 : -1021;
    const bool degrees = f == kSnd || f == kCsd;
    double worst = 0, worst_glibc = 0;
    F worst_at = 0;
    for (int i = 0; i < operand_count(); ++i) {
        F x = random_operand<F>(i, degrees);
        Outcome o = call_kernel(kThreadCW, kernel_of(f, sizeof(F)), &x, sizeof x);
        ASSERT_EQ(o.depth, 1) << x;
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp in, ex;
        mpfr_set_ld(in, x, MPFR_RNDN);
        exact(f, ex, in);
        if (!SignalRecorder::tokens.empty()) {
            // Only a degree sine too small for the format may raise a condition: underflow.
            ASSERT_TRUE(f == kSnd && mpfr_get_exp(ex) < emin) << x << " " << SignalRecorder::messages()[0];
            ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{2041});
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
                lib = glibc_s[f](x);
            else
                lib = glibc_d[f](x);
            worst_glibc = std::max(worst_glibc, ulps(lib, ex, p, emin));
        }
    }
    if (degrees) {
        std::printf("%c%s: largest error %.4f ulp (at %a), %d operands\n", sizeof(F) == 4 ? 'S' : 'D',
                    kFnName[f], worst, static_cast<double>(worst_at), operand_count());
        EXPECT_LE(worst, 1.0) << "at " << worst_at;
    } else {
        std::printf("%c%s: largest error %.4f ulp (at %a), glibc %.4f ulp, %d operands\n",
                    sizeof(F) == 4 ? 'S' : 'D', kFnName[f], worst, static_cast<double>(worst_at),
                    worst_glibc, operand_count());
        EXPECT_LE(worst, worst_glibc) << "at " << worst_at;
    }
    ::testing::Test::RecordProperty("worst_ulps", std::to_string(worst));
}

struct SineCosine : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(SineCosine, ShortSineWithinGlibc) { measure<float>(kSin); }
TEST_F(SineCosine, ShortCosineWithinGlibc) { measure<float>(kCos); }
TEST_F(SineCosine, LongSineWithinGlibc) { measure<double>(kSin); }
TEST_F(SineCosine, LongCosineWithinGlibc) { measure<double>(kCos); }
TEST_F(SineCosine, ShortDegreeSineWithinOneUlp) { measure<float>(kSnd); }
TEST_F(SineCosine, ShortDegreeCosineWithinOneUlp) { measure<float>(kCsd); }
TEST_F(SineCosine, LongDegreeSineWithinOneUlp) { measure<double>(kSnd); }
TEST_F(SineCosine, LongDegreeCosineWithinOneUlp) { measure<double>(kCsd); }

// Doubles below 2^63 that come closest to a multiple of pi/2, where the reduction keeps only a
// few bits of the operand: every one within a few units of the extended format, as MPFR says,
// so that the double stored from it is as good as correctly rounded.
TEST_F(SineCosine, HardestDoublesNearMultiplesOfPiOverTwo) {
    const std::vector<double> hard =
        hardest_doubles({3.141592653589793, 1.5707963267948966, 6.283185307179586, 1e10, 0x1.fffffffffffffp+62});
    for (double x : hard) {
        for (Fn f : {kSin, kCos}) {
            Outcome o = call_kernel(kThreadCW, kernel_of(f, 8), &x, 8);
            ASSERT_TRUE(SignalRecorder::tokens.empty()) << x;
            Mp in, ex;
            mpfr_set_d(in, x, MPFR_RNDN);
            exact(f, ex, in);
            EXPECT_LE(ulps(static_cast<double>(o.values[0]), ex, 53, -1021), 0.501) << kFnName[f] << " " << x;
            EXPECT_LE(ulps(o.values[0], ex, 64, -16381), 8.0) << kFnName[f] << " " << x << " (extended)";
        }
    }
    // The double nearest pi goes through the software reduction.
    double pi = 3.141592653589793;
    EXPECT_EQ(static_cast<double>(call_kernel(kThreadCW, kernel_of(kSin, 8), &pi, 8).values[0]),
              1.2246467991473532e-16);
}

// Signs, exact results and periodicity that the reductions must keep.
TEST_F(SineCosine, ExactValuesAndSigns) {
    struct Case {
        Fn f;
        double x;
        double want;   // compared exactly, with its sign
    } const cases[] = {
        {kSin, 0.0, 0.0},     {kSin, -0.0, -0.0},    {kCos, 0.0, 1.0},     {kCos, -0.0, 1.0},
        {kSnd, 180.0, -0.0},  {kSnd, -90.0, -1.0},   {kSnd, 90.0, 1.0},    {kSnd, 30.0, 0.5},
        {kSnd, -30.0, -0.5},  {kSnd, 270.0, -1.0},   {kSnd, 1e300, 0.0},   {kCsd, 1e300, 1.0},
        {kCsd, 0.0, 1.0},     {kCsd, 180.0, -1.0},   {kCsd, -180.0, -1.0}, {kCsd, 60.0, 0.5},
        {kCsd, 360.0, 1.0},   {kSnd, 720.0 + 30, 0.5},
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
            EXPECT_EQ(std::signbit(got), std::signbit(c.want));
        }
    }
}

// Special operands: ZAR2017 from 2^63 on in radians (never in degrees), invalid operation for
// NaNs and infinities, underflow from the sine's store of a result too small for the format.
struct SpecialCase {
    const char* what;
    Fn f;
    int width;
    uint64_t image;
    int message;   // condition seen, 0 none
};

const SpecialCase kSpecialCases[] = {
    {"D SIN 2^63", kSin, 8, 0x43E0000000000000ull, 2017},
    {"D SIN -2^63", kSin, 8, 0xC3E0000000000000ull, 2017},
    {"D COS largest", kCos, 8, 0x7FEFFFFFFFFFFFFFull, 2017},
    {"D SIN below 2^63", kSin, 8, 0x43DFFFFFFFFFFFFFull, 0},
    {"D COS below 2^63", kCos, 8, 0xC3DFFFFFFFFFFFFFull, 0},
    {"S SIN 2^63", kSin, 4, 0x5F000000, 2017},
    {"S COS largest", kCos, 4, 0x7F7FFFFF, 2017},
    {"S SIN below 2^63", kSin, 4, 0x5EFFFFFF, 0},
    {"D SIN +inf", kSin, 8, 0x7FF0000000000000ull, 2022},
    {"D COS -inf", kCos, 8, 0xFFF0000000000000ull, 2022},
    {"S SIN +inf", kSin, 4, 0x7F800000, 2022},
    {"D SIN quiet NaN", kSin, 8, 0x7FF8000000000000ull, 2069},
    {"D COS signalling NaN", kCos, 8, 0x7FF0000000000001ull, 2069},
    {"S COS quiet NaN", kCos, 4, 0x7FC00000, 2069},
    {"D SIN denormal", kSin, 8, 1, 2058},
    {"S SIN denormal", kSin, 4, 1, 2058},
    {"D COS denormal", kCos, 8, 1, 0},
    {"D SND +inf", kSnd, 8, 0x7FF0000000000000ull, 2022},
    {"S CSD -inf", kCsd, 4, 0xFF800000, 2022},
    {"D CSD quiet NaN", kCsd, 8, 0x7FF8000000000000ull, 2069},
    {"S SND quiet NaN", kSnd, 4, 0x7FC00000, 2069},
    {"D SND largest", kSnd, 8, 0x7FEFFFFFFFFFFFFFull, 0},
    {"S CSD largest", kCsd, 4, 0x7F7FFFFF, 0},
    {"D SND denormal", kSnd, 8, 1, 2041},
    {"S CSD denormal", kCsd, 4, 1, 0},
};

TEST_F(SineCosine, SpecialOperands) {
    for (const SpecialCase& c : kSpecialCases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, kernel_of(c.f, c.width), &c.image, c.width);
        EXPECT_EQ(o.control_after, kThreadCW);
        EXPECT_EQ(o.depth, 1);
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        if (c.message == 2017 && !SignalRecorder::tokens.empty()) {
            EXPECT_EQ(token_inserts(SignalRecorder::tokens[0]),
                      (std::vector<std::string>{c.width == 4 ? (c.f == kSin ? "_ZARTSSIN" : "_ZARTSCOS")
                                                             : (c.f == kSin ? "_ZARTDSIN" : "_ZARTDCOS"),
                                                "2**63"}));
        }
    }
}

// Singles just below 2^63, whose partial remainder's correction for the excess of P over pi/2
// moves the reduced operand up to 0.93, beyond pi/4: both short kernels stay within half a unit
// and a little of the last place there, as MPFR says.
TEST_F(SineCosine, ShortKernelsNextTo2To63) {
    std::mt19937_64 images(63);
    for (int i = 0; i < 4000; ++i) {
        float x = -0x1.fee86p+62f;
        if (i) {
            const uint32_t image = 0x5E000000u + static_cast<uint32_t>(images() % 0x01000000u) +
                                   ((images() & 1) ? 0x80000000u : 0u);
            std::memcpy(&x, &image, 4);
        }
        for (Fn f : {kSin, kCos}) {
            Outcome o = call_kernel(kThreadCW, kernel_of(f, 4), &x, 4);
            ASSERT_TRUE(SignalRecorder::tokens.empty());
            Mp in, ex;
            mpfr_set_flt(in, x, MPFR_RNDN);
            exact(f, ex, in);
            volatile float got = static_cast<float>(o.values[0]);
            EXPECT_LE(ulps(got, ex, 24, -125), 0.501) << kFnName[f] << " " << std::hexfloat << x;
        }
    }
}

// The S entry of f called with the register value v under the control word cw against its
// kernel called with the operand x: the same conditions, as many values on the x87 stack, the
// result to the last bit of the extended value (any NaN for a NaN), the control word kept and
// no exception left pending.
void expect_entry_as_kernel(Fn f, uint16_t cw, const float& x, long double v) {
    SignalRecorder::tokens.clear();
    Outcome want = call_kernel(cw, kernel_of(f, 4), &x, 4);
    const std::vector<int> kernel_tokens = SignalRecorder::messages();
    SignalRecorder::tokens.clear();
    Outcome got = call_register_form(cw, f == kSin ? K(_ZARTSSIN) : K(_ZARTSCOS), {v}, 4);
    EXPECT_EQ(SignalRecorder::messages(), kernel_tokens);
    ASSERT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.control_after, cw);
    EXPECT_EQ(got.status & 0x80, 0) << "an exception left pending";
    if (want.depth == 1 && std::isnan(want.values[0])) {
        EXPECT_TRUE(std::isnan(got.values[0]));
    } else if (want.depth == 1) {
        EXPECT_EQ(std::memcmp(&got.values[0], &want.values[0], 10), 0)
            << std::hexfloat << got.values[0] << " " << want.values[0];
    }
}

// The thread control word with 53-bit and with 24-bit precision: the entries form the second
// piece of pi/2 as a sum of two doubles only under 64-bit precision, where that sum is exact.
// Under the narrower precisions the sum rounds to its leading double, and the kernel's results
// of these operands (quotients from 2^23 to 2^31) differ from those the sum would give.
constexpr uint16_t kThreadCW53 = uint16_t(kThreadCW & ~0x0100), kThreadCW24 = uint16_t(kThreadCW & ~0x0300);
const float kNarrowPrecisionOperands[] = {0x1.e8d498p+30f, 0x1.b6884p+30f,   0x1.873b04p+29f, -0x1.dae5e4p+30f,
                                          -0x1.771288p+26f, 0x1.14a2d6p+23f, -0x1.63aaeep+23f};

// Operands whose table value (SHORT_SINE_COSINE_TABLE) lies within its margin of a single's
// rounding boundary, for the sine and for the cosine: the kernels and entries take the fitted
// polynomials for them.
const float kTableHardSine[] = {0x1.eb3ddep+2f, 0x1.306c22p+7f, 0x1.78ed8cp+16f, 0x1.59aea4p-3f, -0x1.d4f324p-4f};
const float kTableHardCosine[] = {0x1.af28b6p+10f, 0x1.b0b12cp+1f, 0x1.019c06p+20f, 0x1.d33792p+18f, -0x1.92798cp-7f};

// The S sine and cosine entries compute the result of an operand that cannot raise a condition
// themselves, by the kernel's code: over single images of every magnitude (NaNs, infinities,
// denormals and operands of 2^63 or more among them), the bounds of that range and the points
// next to multiples of pi/2, and under the caller's rounding modes and precisions, with the
// exceptions trapped or masked and the precision exception trapped (which the entry leaves to the kernel), each
// entry's result is the kernel's to the last bit of the extended value, one value on the x87
// stack, the control word kept; a register value that is no single goes through its slot first.
TEST_F(SineCosine, ShortEntriesComputeAsTheirKernels) {
    std::vector<float> xs = {0x1p-32f, -0x1p-32f, 0x1.fffffep-33f, 0x1p31f, -0x1p31f, 0x1.fffffep30f,
                             -0x1.fffffep30f, 0x1p-126f, 0.0f, -0.0f, 1.5707964f, -3.1415927f, 0x1.921fb6p+1f,
                             4.712389f, 0x1.fffffep62f};
    xs.insert(xs.end(), std::begin(kNarrowPrecisionOperands), std::end(kNarrowPrecisionOperands));
    xs.insert(xs.end(), std::begin(kTableHardSine), std::end(kTableHardSine));
    xs.insert(xs.end(), std::begin(kTableHardCosine), std::end(kTableHardCosine));
    std::mt19937_64 images(29);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t image = static_cast<uint32_t>(images());
        float x;
        std::memcpy(&x, &image, 4);
        xs.push_back(x);
        xs.push_back(static_cast<float>(std::ldexp(1.0 + (images() >> 11) * 0x1p-53, int(images() % 72) - 40) *
                                        ((images() & 1) ? -1 : 1)));
        xs.push_back(static_cast<float>(1.5707963267948966 * double(images() % 200000)));
    }
    for (uint16_t cw : {kThreadCW, uint16_t(kThreadCW | 0x0400), uint16_t(kThreadCW | 0x0C00), kLibraryCW,
                        uint16_t(kThreadCW & ~0x20), uint16_t(kThreadCW & ~0x02), kThreadCW53, kThreadCW24}) {
        for (Fn f : {kSin, kCos}) {
            for (float x : xs) {
                SCOPED_TRACE(::testing::Message() << kFnName[f] << " " << x << " control word " << std::hex << cw);
                expect_entry_as_kernel(f, cw, x, x);
            }
        }
    }
    // 0.1 in extended is no single: the entry rounds it through its slot for the kernel.
    float tenth = 0.1f;
    Outcome want = call_kernel(kThreadCW, kernel_of(kSin, 4), &tenth, 4);
    Outcome got = call_register_form(kThreadCW, K(_ZARTSSIN), {0.1L}, 4);
    EXPECT_EQ(got.values[0], want.values[0]);
}

// The library's answer on AVX-512 set to no while it lives, as on a processor without it.
struct NoEmbeddedRounding {
    int8_t kept = zar2math_embedded_rounding;
    NoEmbeddedRounding() { zar2math_embedded_rounding = 0; }
    ~NoEmbeddedRounding() { zar2math_embedded_rounding = kept; }
};

// The first S sine or cosine of a process asks the processor about AVX-512 in its entry, whose
// table way addresses its constants from the entry's own code and the question from the global
// offset table: with the answer set back to unasked before each call, the entry's result on
// operands of every way (the table, its values next to a rounding boundary, the fitted
// polynomials, the large reduction) is the kernel's to the last bit of the extended value, and
// the answer it keeps is the processor's.
TEST_F(SineCosine, ShortEntriesAskTheProcessorAtTheirFirstCall) {
    const float half = 0.5f;
    call_kernel(kThreadCW, kernel_of(kSin, 4), &half, 4);   // the kernel has asked
    const int8_t answer = zar2math_embedded_rounding;
    ASSERT_NE(answer, -1);
    std::vector<float> xs = {0x1p-32f, 0.5f, -3.0f, 1e5f, 0x1.fffffep22f, 0x1p23f, 0x1p31f, 0x1.fffffep37f};
    xs.insert(xs.end(), std::begin(kTableHardSine), std::end(kTableHardSine));
    xs.insert(xs.end(), std::begin(kTableHardCosine), std::end(kTableHardCosine));
    for (uint16_t cw : {kThreadCW, kLibraryCW, uint16_t(kThreadCW | 0x0400)}) {
        for (Fn f : {kSin, kCos}) {
            for (float x : xs) {
                SCOPED_TRACE(::testing::Message() << kFnName[f] << " " << std::hexfloat << x << " control word "
                                                  << std::hex << cw);
                zar2math_embedded_rounding = -1;
                const Outcome got = call_register_form(cw, f == kSin ? K(_ZARTSSIN) : K(_ZARTSCOS), {x}, 4);
                EXPECT_EQ(zar2math_embedded_rounding, answer);
                const Outcome want = call_kernel(cw, kernel_of(f, 4), &x, 4);
                ASSERT_EQ(got.depth, 1);
                ASSERT_EQ(want.depth, 1);
                EXPECT_EQ(got.control_after, cw);
                EXPECT_EQ(std::memcmp(&got.values[0], &want.values[0], 10), 0)
                    << std::hexfloat << got.values[0] << " " << want.values[0];
            }
        }
    }
    zar2math_embedded_rounding = answer;
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// A processor without AVX-512 computes the short sine and cosine below 2^38 on the x87 stack:
// with the library's answer set to no, the kernels still hold glibc's bounds and the entries
// still compute as their kernels under the caller's control words.
TEST_F(SineCosine, ShortSineCosineWithoutEmbeddedRounding) {
    NoEmbeddedRounding no;
    measure<float>(kSin);
    measure<float>(kCos);
    std::mt19937_64 images(31);
    std::vector<float> xs = {0x1p-32f, -0x1p-32f, 0x1.fffffep30f, 0x1p31f, 0x1.fffffep37f, 0x1p38f, 1.5707964f,
                             -3.1415927f, 4.712389f};
    xs.insert(xs.end(), std::begin(kNarrowPrecisionOperands), std::end(kNarrowPrecisionOperands));
    for (int i = 0; i < 2000; ++i)
        xs.push_back(static_cast<float>(std::ldexp(1.0 + (images() >> 11) * 0x1p-53, int(images() % 72) - 34) *
                                        ((images() & 1) ? -1 : 1)));
    for (uint16_t cw : {kThreadCW, uint16_t(kThreadCW | 0x0400), uint16_t(kThreadCW | 0x0C00), kLibraryCW,
                        uint16_t(kThreadCW & ~0x02), kThreadCW53, kThreadCW24})
        for (Fn f : {kSin, kCos})
            for (float x : xs) {
                SCOPED_TRACE(::testing::Message() << kFnName[f] << " " << x << " control word " << std::hex << cw);
                expect_entry_as_kernel(f, cw, x, x);
            }
    EXPECT_EQ(zar2math_embedded_rounding, 0);
}

// The short sine and cosine below 2^23 under rounding to nearest with 64-bit precision take
// the table (SHORT_SINE_COSINE_TABLE of short_sine_cosine.inc) and leave to the fitted
// polynomials the values next to a single's rounding boundary; under a control word that
// unmasks the denormal-operand exception they keep the fitted polynomials. Over the positive
// singles from 2^-32 to 2^23 (every one under the long-test switch, every 61st otherwise), on a
// processor without AVX-512 or told so: the kernel's result under the thread control word rounds
// to the single it rounds to with the fitted polynomials, and the entry's is the kernel's to the
// last bit of the extended value, under rounding to nearest and rounding down. The counts of the
// operands whose table value rounded otherwise before the fallback cannot be seen from here; the
// largest distance of the two values, in units of a double's last place of the result, is
// printed beside SHORT_TABLE_MARGIN (0x100000).
long double kernel_value(const void* kernel, float x) {
    return reinterpret_cast<long double (*)(float)>(const_cast<void*>(kernel))(x);
}
long double entry_value(const void* entry, float x) {
    long double r;
    asm volatile("flds %1\n\tsubl $4, %%esp\n\tcall *%2\n\taddl $4, %%esp"
                 : "=t"(r)
                 : "m"(x), "r"(entry)
                 : "eax", "ecx", "edx", "memory", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    return r;
}

struct TableSweep {
    uint64_t operands = 0, differ = 0, entry_differ = 0;
    double largest = 0;   // |table - fitted| in units of a double's last place of the result
    float first_differ = 0, first_entry_differ = 0;
};

// Images from..to (exclusive) in steps of step, for f, in chunks under each control word.
TableSweep sweep_table(Fn f, uint32_t from, uint32_t to, uint32_t step) {
    constexpr uint16_t fitted_cw = uint16_t(kThreadCW & ~0x02), down_cw = uint16_t(kThreadCW | 0x0400);
    constexpr int chunk = 2048;
    const void* kernel = kernel_of(f, 4);
    const void* entry = f == kSin ? K(_ZARTSSIN) : K(_ZARTSCOS);
    TableSweep s;
    float xs[chunk];
    long double table[chunk], fitted[chunk], entry_near[chunk], kernel_down[chunk], entry_down[chunk];
    for (uint64_t image = from; image < to;) {
        int n = 0;
        for (; n < chunk && image < to; ++n, image += step) {
            const uint32_t i = static_cast<uint32_t>(image);
            std::memcpy(&xs[n], &i, 4);
        }
        // The kernel's values under cw, and the entry's too where they go.
        auto run = [&](uint16_t cw, long double* of_kernel, long double* of_entry) {
            load_control_word(cw);
            for (int i = 0; i < n; ++i)
                of_kernel[i] = kernel_value(kernel, xs[i]);
            for (int i = 0; of_entry && i < n; ++i)
                of_entry[i] = entry_value(entry, xs[i]);
        };
        run(kThreadCW, table, entry_near);
        run(fitted_cw, fitted, nullptr);
        run(down_cw, kernel_down, entry_down);
        load_control_word(kLibraryCW);
        for (int i = 0; i < n; ++i) {
            ++s.operands;
            volatile float a = static_cast<float>(table[i]), b = static_cast<float>(fitted[i]);
            if (a != b && s.differ++ == 0)
                s.first_differ = xs[i];
            if ((std::memcmp(&table[i], &entry_near[i], 10) != 0 || std::memcmp(&kernel_down[i], &entry_down[i], 10) != 0) &&
                s.entry_differ++ == 0)
                s.first_entry_differ = xs[i];
            const double d = std::fabs(static_cast<double>(table[i] - fitted[i])) /
                             std::ldexp(1.0, std::ilogb(static_cast<double>(table[i])) - 52);
            s.largest = std::max(s.largest, d);
        }
    }
    return s;
}

TEST_F(SineCosine, ShortTableRoundsAsTheFittedPolynomials) {
    NoEmbeddedRounding no;
    const uint32_t from = 0x2F800000u, to = 0x4B000000u, step = long_run() ? 1 : 61;
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (Fn f : {kSin, kCos}) {
        std::vector<TableSweep> parts(threads);
        std::vector<std::thread> running;
        const uint32_t per = ((to - from) / threads / step + 1) * step;
        for (unsigned t = 0; t < threads; ++t) {
            const uint32_t a = from + t * per, b = std::min<uint64_t>(to, uint64_t(a) + per);
            running.emplace_back([&, t, a, b] { parts[t] = sweep_table(f, a, b, step); });
        }
        TableSweep all;
        for (unsigned t = 0; t < threads; ++t) {
            running[t].join();
            const TableSweep& p = parts[t];
            if (p.differ && !all.differ)
                all.first_differ = p.first_differ;
            if (p.entry_differ && !all.entry_differ)
                all.first_entry_differ = p.first_entry_differ;
            all.operands += p.operands, all.differ += p.differ, all.entry_differ += p.entry_differ;
            all.largest = std::max(all.largest, p.largest);
        }
        std::printf("S%s: %llu operands from 2^-32 to 2^23, table and fitted values at most %.0f (0x%llx) units of a "
                    "double's last place apart, %llu singles differ\n",
                    kFnName[f], static_cast<unsigned long long>(all.operands), all.largest,
                    static_cast<unsigned long long>(all.largest), static_cast<unsigned long long>(all.differ));
        EXPECT_EQ(all.differ, 0u) << "first at " << std::hexfloat << all.first_differ;
        EXPECT_EQ(all.entry_differ, 0u) << "first at " << std::hexfloat << all.first_entry_differ;
    }
}

// Next to a rounding boundary the table leaves the operand to the fitted polynomials: the
// kernel's result under the thread control word is the fitted polynomials' to the last bit of the
// extended value, as it is under the control word that keeps them, and the single it rounds to is
// within 0.5011 units of the last place of MPFR's sine or cosine.
TEST_F(SineCosine, ShortTableLeavesValuesNextToARoundingBoundary) {
    NoEmbeddedRounding no;
    for (Fn f : {kSin, kCos}) {
        for (float x : f == kSin ? kTableHardSine : kTableHardCosine) {
            SCOPED_TRACE(::testing::Message() << kFnName[f] << " " << std::hexfloat << x);
            const Outcome table = call_kernel(kThreadCW, kernel_of(f, 4), &x, 4);
            const Outcome fitted = call_kernel(uint16_t(kThreadCW & ~0x02), kernel_of(f, 4), &x, 4);
            ASSERT_EQ(table.depth, 1);
            EXPECT_EQ(std::memcmp(&table.values[0], &fitted.values[0], 10), 0)
                << table.values[0] << " " << fitted.values[0];
            Mp in, ex;
            mpfr_set_flt(in, x, MPFR_RNDN);
            exact(f, ex, in);
            volatile float got = static_cast<float>(table.values[0]);
            EXPECT_LE(ulps(got, ex, 24, -125), 0.5011);
        }
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// The SSE control register as a caller left it: a short sine or cosine changes it in no way and
// its result does not depend on it.
uint32_t sse_control() {
    uint32_t m;
    asm volatile("stmxcsr %0" : "=m"(m));
    return m;
}
void load_sse_control(uint32_t m) { asm volatile("ldmxcsr %0" : : "m"(m)); }

bool has_avx512f() {
    unsigned a, b, c, d;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & bit_AVX512F) != 0;
}

// Whatever the SSE control register holds (each rounding direction, every exception unmasked,
// denormals flushed), the S sine and cosine entries and kernels give the results they give
// under its default, keep it as it was and raise nothing; on a processor with AVX-512, whose
// double evaluation rounds to nearest by itself, so do they under each x87 rounding direction
// from 2^-32 to 2^38 (elsewhere the x87 reduction follows the caller's direction).
TEST_F(SineCosine, ShortSineCosineIgnoreTheControlRegistersTheyDoNotNeed) {
    std::vector<float> xs = {0x1p-32f, -0x1p-32f, 0x1.fffffep30f, -0x1.fffffep30f, 0.7853982f, 1.5707964f,
                             -3.1415927f, 0x1.921fb6p+1f, 4.712389f, 1e5f, 0x1.fffffep62f};
    std::mt19937_64 images(113);
    for (int i = 0; i < 3000; ++i) {
        xs.push_back(static_cast<float>(std::ldexp(1.0 + (images() >> 11) * 0x1p-53, int(images() % 72) - 32) *
                                        ((images() & 1) ? -1 : 1)));
        xs.push_back(static_cast<float>(1.5707963267948966 * double(images() % 2000000)));
    }
    const uint32_t default_sse = sse_control();
    const uint32_t sse[] = {0x1F80 | 0x2000, 0x1F80 | 0x4000, 0x1F80 | 0x6000, 0x0000, 0x8040 | 0x1F80,
                            0x6000 | 0x0000};
    const bool rounds_itself = has_avx512f();
    for (Fn f : {kSin, kCos}) {
        for (float x : xs) {
            SCOPED_TRACE(::testing::Message() << kFnName[f] << " " << std::hexfloat << x);
            const Outcome want = call_kernel(kThreadCW, kernel_of(f, 4), &x, 4);
            for (uint32_t m : sse) {
                load_sse_control(m);
                const Outcome kernel = call_kernel(kThreadCW, kernel_of(f, 4), &x, 4);
                const Outcome entry =
                    call_register_form(kThreadCW, f == kSin ? K(_ZARTSSIN) : K(_ZARTSCOS), {x}, 4);
                const uint32_t after = sse_control();
                load_sse_control(default_sse);
                EXPECT_EQ(after, m);
                ASSERT_EQ(kernel.depth, 1);
                ASSERT_EQ(entry.depth, 1);
                EXPECT_EQ(std::memcmp(&kernel.values[0], &want.values[0], 10), 0) << "SSE control " << m;
                EXPECT_EQ(std::memcmp(&entry.values[0], &want.values[0], 10), 0) << "SSE control " << m;
            }
            if (!rounds_itself || !(std::fabs(x) >= 0x1p-32f && std::fabs(x) < 0x1p38f))
                continue;
            for (uint16_t cw : {uint16_t(kThreadCW | 0x0400), uint16_t(kThreadCW | 0x0800), uint16_t(kThreadCW | 0x0C00)}) {
                const Outcome directed = call_kernel(cw, kernel_of(f, 4), &x, 4);
                EXPECT_EQ(std::memcmp(&directed.values[0], &want.values[0], 10), 0) << "control word " << cw;
            }
        }
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// The single value a register value arrives in its slot as, under the caller's rounding mode:
// its store with every exception masked, as the entry's ordinary path stores a value the
// format cannot hold.
float slot_value(long double v, uint16_t cw) {
    const uint16_t masked = cw | 0x3F;
    uint16_t saved = 0;
    float f;
    asm volatile("fnstcw %1\n\tfldcw %2\n\tfldt %3\n\tfstps %0\n\tfnclex\n\tfldcw %1"
                 : "=m"(f), "+m"(saved)
                 : "m"(masked), "m"(v));
    return f;
}

// Register values that are no single values reach the kernel through their slots: beyond the
// single range (an overflow at the store, trapped or not), below it, NaNs quiet and signalling,
// infinities, values between two singles of the entries' own range and next to its bounds.
// Under control words that trap or mask the exceptions and round in each direction, each entry's result and conditions are the kernel's on the slot's value,
// one value on the x87 stack, the control word kept, and no exception left pending (the next
// x87 instruction of the test would trap on it).
TEST_F(SineCosine, ShortEntriesTakeRegisterValuesThroughTheirSlots) {
    long double snan;
    const uint64_t snan_bits = 0xA000000000000000ull;
    const uint16_t snan_top = 0x7FFF;
    std::memcpy(&snan, &snan_bits, 8);
    std::memcpy(reinterpret_cast<char*>(&snan) + 8, &snan_top, 2);
    const std::vector<long double> vs = {
        1e39L, -1e39L, 0x1p200L, 1e-50L, -0x1p-140L, 0x1p-16000L, snan, std::numeric_limits<long double>::quiet_NaN(),
        std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
        0.1L, -2.5L + 0x1p-40L, 0x1p31L - 0x1p-20L, -0x1p31L + 0x1p-20L, 0x1p-32L - 0x1p-70L,
        0x1p-32L + 0x1p-70L, 1.5707963267948966192L, 1e6L + 0x1p-30L, 0x1.fffffep30L, 0x1p-32L};
    const uint16_t cws[] = {kThreadCW, kLibraryCW, uint16_t(kThreadCW | 0x0400), uint16_t(kThreadCW | 0x0800),
                            uint16_t(kThreadCW | 0x0C00), uint16_t(kLibraryCW | 0x0800), uint16_t(kThreadCW & ~0x02)};
    for (uint16_t cw : cws) {
        for (Fn f : {kSin, kCos}) {
            for (long double v : vs) {
                SCOPED_TRACE(::testing::Message() << kFnName[f] << " " << double(v) << " control word " << std::hex
                                                  << cw);
                expect_entry_as_kernel(f, cw, slot_value(v, cw), v);
            }
        }
    }
}

// The entries and services: the register form keeps the caller's control word; a service with
// a feedback code gets ZAR2017 for 2^63 and the program goes on with the result area untouched.
TEST_F(SineCosine, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDCSD), {60.0L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<double>(o.values[0]), 0.5);
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTSSIN), {0.5L}, 4);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<float>(o.values[0]), sinf(0.5f));

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    double x = 1e10, r = 0;
    load_control_word(kThreadCW);
    ZARSDSIN(&x, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r, sin(1e10));

    double big = 0x1p63, rb = 42;
    load_control_word(kThreadCW);
    ZARSDCOS(&big, &fc, &rb);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2017);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSDCOS", "2**63"}));
    EXPECT_EQ(rb, 42.0);
    EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
