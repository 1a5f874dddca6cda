// Hyperbolic sine, cosine and tangent kernels against GNU MPFR: random operands over the whole
// range (small ones where the sine and tangent cancel, the middle range of e^x and e^-x, up to
// and beyond the overflow limit), with the largest error in units of the last place of the operand's format
// printed per kernel next to glibc's for the same operands and held to it; then the special
// operands with the conditions they raise.
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "accuracy.h"

namespace {

using namespace mathtest;

// One generator feeds all the operand functions, so its fixed seed makes a run repeatable only for
// the same tests in the same order. Adding, removing or reordering a draw shifts the operands of
// what follows, and a test run alone sees other operands than it does in the full run.
std::mt19937_64 rng(20261229);

// The values double as indexes into kFnName, the kernel tables and the glibc tables, so their
// order must match those arrays. The complex tables have two entries each and take only kSinh and
// kCosh.
enum Fn { kSinh, kCosh, kTanh };
const char* const kFnName[] = {"SNH", "CSH", "TNH"};

// The shift leaves 53 random bits, which a double holds exactly, and the scaling by 2^-53 gives a
// fraction from 0 to 1 - 2^-53. The result therefore has at most double precision, which matters
// to the extended operands below.
double uniform(double lo, double hi) { return lo + (hi - lo) * std::ldexp(static_cast<double>(rng() >> 11), -53); }

// A fifth each: |x| below 1, below the end of the middle range (12 short, 22 long, 25
// extended), up to the overflow limit and a little beyond, tiny (2^-60 to 2^-1), and every
// exponent of the format.
template <class F>
F operand(int i) {
    // Each limit lies just past the point where sinh and cosh leave the format: about 89.42 for
    // short, 710.48 for long and 11357.2 for extended. Draws near the top therefore overflow on
    // purpose, and measure relies on getting some.
    const double limit = sizeof(F) == 4 ? 90 : sizeof(F) == 8 ? 711 : 11400;
    // Cases 1 and 2 overlap by half a unit on each side of this value, so operands fall on both
    // sides of the boundary. For long, case 1 runs from 0.5 to 22.5 and case 2 from 21.5 to 711.
    const double middle = sizeof(F) == 4 ? 12 : sizeof(F) == 8 ? 22 : 25;
    long double x;
    switch (i % 5) {
    case 0: x = uniform(0, 1); break;
    case 1: x = uniform(0.5, middle + 0.5); break;
    case 2: x = uniform(middle - 0.5, limit); break;
    case 3: x = std::exp2(uniform(-60, -1)); break;
    default: {
        if constexpr (sizeof(F) > 8) {
            // The significand lies between 1 and 2 and the exponent runs from -16381 to 16378, so
            // the operand is a normal extended number and stays finite.
            const long double m = 1 + std::ldexp(static_cast<long double>(rng()), -64);
            x = std::ldexp(m, static_cast<int>(rng() % 32760) - 16381);
            break;
        } else {
            using Bits = std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>;
            // Random bit patterns give each exponent the same chance. Infinities, NaNs and
            // subnormals are drawn again, because they raise conditions that measure does not
            // expect; a zero is let through. The value returns from here directly, since its sign
            // is already among the random bits.
            for (;;) {
                Bits b = static_cast<Bits>(rng());
                F y;
                std::memcpy(&y, &b, sizeof y);
                if (std::isfinite(y) && std::fpclassify(y) != FP_SUBNORMAL)
                    return y;
            }
        }
    }
    }
    // The factor added is below 2^-11, so it fills the low bits that uniform leaves zero while
    // moving x by less than one part in 2048. An operand can thus end slightly above the upper
    // bound of its case.
    if constexpr (sizeof(F) > 8)
        x += std::ldexp(static_cast<long double>(rng() >> 11), -53 - 11) * x;   // all 64 bits
    return static_cast<F>((rng() & 1) ? -x : x);
}

// The width is the operand's size in bytes as passed to the kernel: 4 selects the short form, 8
// the long form, and any other value the extended one.
const void* kernel_of(Fn f, int width) {
    void (*const s[3])() = {zar2math_kernel_ZARTSSNH, zar2math_kernel_ZARTSCSH, zar2math_kernel_ZARTSTNH};
    void (*const d[3])() = {zar2math_kernel_ZARTDSNH, zar2math_kernel_ZARTDCSH, zar2math_kernel_ZARTDTNH};
    void (*const q[3])() = {zar2math_kernel_ZARTQSNH, zar2math_kernel_ZARTQCSH, zar2math_kernel_ZARTQTNH};
    return K(width == 4 ? s[f] : width == 8 ? d[f] : q[f]);
}

// The pointers are volatile so that the compiler has to load them and make the library call at run
// time. It can then neither fold the call nor replace it with a builtin, and the figures compared
// are those of the library itself.
float (*volatile glibc_s[3])(float) = {sinhf, coshf, tanhf};
double (*volatile glibc_d[3])(double) = {sinh, cosh, tanh};
long double (*volatile glibc_q[3])(long double) = {sinhl, coshl, tanhl};

// Results beyond the format raise the overflow condition (ZAR2016 short, ZAR2017 long and
// extended); the rest are measured.
template <class F>
void measure(Fn f) {
    using Fm = Format<F>;
    // MPFR keeps significands in [0.5, 1), so its exponent is one higher than the IEEE one. 2^127
    // has MPFR exponent 128 and still fits a float, while 2^128 has 129 and overflows, hence the
    // test for greater than emax.
    const long emax = sizeof(F) == 4 ? 128 : sizeof(F) == 8 ? 1024 : 16384;
    Worst w;
    int overflows = 0;
    for (int i = 0; i < operand_count(); ++i) {
        const F x = operand<F>(i);
        // The slot carries the operand's bytes together with their size, and that size also picks
        // the kernel, so the operand and the entry point cannot differ in width.
        const Slot xs = slot(x);
        Outcome o = call_kernel(kThreadCW, kernel_of(f, xs.size), xs.bytes, xs.size);
        ASSERT_EQ(o.depth, 1) << hex(x);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp in, ex;
        set_mp(in, x);
        switch (f) {
        case kSinh: mpfr_sinh(ex, in, MPFR_RNDN); break;
        case kCosh: mpfr_cosh(ex, in, MPFR_RNDN); break;
        case kTanh: mpfr_tanh(ex, in, MPFR_RNDN); break;
        }
        // The random exponents include operands so large that MPFR itself overflows to infinity,
        // which has no usable exponent. The number check must therefore come first, with the
        // exponent compared only for finite results.
        if (!mpfr_number_p(ex) || mpfr_get_exp(ex) > emax) {
            ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{sizeof(F) == 4 ? 2016 : 2017}) << hex(x);
            // The recorder keeps its tokens until they are cleared. Without this the next operand
            // with a finite result would fail the check for an empty list below.
            SignalRecorder::tokens.clear();
            ++overflows;
            continue;
        }
        // The streamed text is evaluated only when the assertion fails, that is when there is at
        // least one token, so taking element 0 of the messages is valid there.
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x) << " " << SignalRecorder::messages()[0];
        // The kernel's value arrives as a long double. The cast rounds it to the operand's format,
        // and the volatile store keeps extra register precision from entering the error measured.
        volatile F got = static_cast<F>(o.values[0]);
        volatile F lib;
        if constexpr (sizeof(F) == 4)
            lib = glibc_s[f](x);
        else if constexpr (sizeof(F) == 8)
            lib = glibc_d[f](x);
        else
            lib = glibc_q[f](x);
        w.note(ulps(got, ex, Fm::p, Fm::emin), ulps(lib, ex, Fm::p, Fm::emin), hex(x));
    }
    // This holds in both directions: sinh and cosh must have met an overflow, or the operand mix
    // no longer reaches the limit, and tanh, whose magnitude never exceeds 1, must not have met
    // one.
    EXPECT_EQ(overflows > 0, f != kTanh);
    const double bound = w.report(kFnName[f], Fm::letter, operand_count());
    EXPECT_LE(w.ours, bound) << "at " << w.at;
    // This cap applies in addition to the bound from the report. If glibc's worst error were 1.4
    // units for a long function, the kernel would still have to stay within 1.0.
    EXPECT_LE(w.ours, sizeof(F) > 8 ? 2.0 : 1.0) << "at " << w.at;
}

// GoogleTest builds a new fixture for each test, so a recorder exists for the whole of each test
// body. The bodies read what was signalled through the static members of SignalRecorder.
struct Hyperbolic : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(Hyperbolic, ShortSineWithinGlibc) { measure<float>(kSinh); }
TEST_F(Hyperbolic, ShortCosineWithinGlibc) { measure<float>(kCosh); }
TEST_F(Hyperbolic, LongSineWithinGlibc) { measure<double>(kSinh); }
TEST_F(Hyperbolic, LongCosineWithinGlibc) { measure<double>(kCosh); }
TEST_F(Hyperbolic, ExtendedSineWithinGlibc) { measure<long double>(kSinh); }
TEST_F(Hyperbolic, ExtendedCosineWithinGlibc) { measure<long double>(kCosh); }
TEST_F(Hyperbolic, ShortTangentWithinGlibc) { measure<float>(kTanh); }
TEST_F(Hyperbolic, LongTangentWithinGlibc) { measure<double>(kTanh); }
TEST_F(Hyperbolic, ExtendedTangentWithinGlibc) { measure<long double>(kTanh); }

// Symmetry on both sides of every range boundary: the sine and tangent are odd, the cosine
// even.
TEST_F(Hyperbolic, SymmetryAtTheRangeBoundaries) {
    for (double b : {0.6931471805599453, 9.0, 9.5, 12.0, 19.5, 20.0, 22.0, 88.0, 700.0}) {
        // The three operands are the boundary and its neighbours one double away on each side.
        // Converted to float below they fall together again, as the doubles next to 12 both round
        // to 12.0f, so the short kernels are tried at the boundary itself.
        for (double x : {std::nextafter(b, 0.0), b, std::nextafter(b, 1e9)}) {
            for (Fn f : {kSinh, kCosh, kTanh}) {
                const double m = -x;
                const long double p = call_kernel(kThreadCW, kernel_of(f, 8), &x, 8).values[0];
                const long double n = call_kernel(kThreadCW, kernel_of(f, 8), &m, 8).values[0];
                // The returned values are compared exactly as long doubles, without rounding them
                // to the operand's format first, so the two signs must agree in the extra bits as
                // well.
                EXPECT_EQ(p, f == kCosh ? n : -n) << kFnName[f] << " " << x;
                const float xs = static_cast<float>(x), ms = -xs;
                // This leaves out 700, which overflows the short format and would leave a token
                // that fails the check at the end of the test. 88 stays in, because e^88 / 2 is
                // about 8e37 and fits a float.
                if (xs < 89) {
                    const long double ps = call_kernel(kThreadCW, kernel_of(f, 4), &xs, 4).values[0];
                    const long double ns = call_kernel(kThreadCW, kernel_of(f, 4), &ms, 4).values[0];
                    EXPECT_EQ(ps, f == kCosh ? ns : -ns) << kFnName[f] << " short " << xs;
                }
            }
        }
    }
    // The extended forms at their boundaries: tiny, the polynomials, the sine's n = 1 form, the
    // pair table and the scaled form beyond 25; the tangent's table from 0.1875 to 1 (its first
    // and last rows), the exponential form up to 23.
    for (long double b : {0x1p-32L, 0.1875L, 0.19L, 0.703125L, 0.890625L, 0.999L, 1.0L, 22.9L, 23.0L, 25.0L,
                          11356.0L}) {
        // The neighbours are taken in extended precision here, so the kernels see operands
        // directly on both sides of each boundary. Even the one above 11356 stays below the
        // overflow limit near 11357.2.
        for (long double x : {std::nextafter(b, 0.0L), b, std::nextafter(b, 1e9L)}) {
            for (Fn f : {kSinh, kCosh, kTanh}) {
                const Slot p = slot(x), n = slot(-x);
                const long double vp = call_kernel(kThreadCW, kernel_of(f, 16), p.bytes, 16).values[0];
                const long double vn = call_kernel(kThreadCW, kernel_of(f, 16), n.bytes, 16).values[0];
                EXPECT_EQ(vp, f == kCosh ? vn : -vn) << kFnName[f] << " extended " << hex(x);
                Mp in, ex;
                set_mp(in, x);
                switch (f) {
                case kSinh: mpfr_sinh(ex, in, MPFR_RNDN); break;
                case kCosh: mpfr_cosh(ex, in, MPFR_RNDN); break;
                case kTanh: mpfr_tanh(ex, in, MPFR_RNDN); break;
                }
                // Symmetry alone would also hold for a value that is wrong in the same way for
                // both signs, so the positive operand is measured against MPFR too.
                EXPECT_LE(ulps(vp, ex, 64, -16381), 2.0) << kFnName[f] << " extended " << hex(x);
            }
        }
    }
    // No operand in either loop may signal. Tokens are not cleared on the way, so one check at the
    // end covers them all.
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

#define SNH_S zar2math_kernel_ZARTSSNH
#define SNH_D zar2math_kernel_ZARTDSNH
#define CSH_S zar2math_kernel_ZARTSCSH
#define CSH_D zar2math_kernel_ZARTDCSH
#define SNH_Q zar2math_kernel_ZARTQSNH
#define CSH_Q zar2math_kernel_ZARTQCSH
#define TNH_Q zar2math_kernel_ZARTQTNH
#define TNH_S zar2math_kernel_ZARTSTNH
#define TNH_D zar2math_kernel_ZARTDTNH

const Special kSpecials[] = {
    {"S SNH +0", SNH_S, one(slot(0.0f)), kThreadCW, 0, -1, Want::kValue, 0},
    {"D SNH -0", SNH_D, one(slot(-0.0)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"D CSH 0", CSH_D, one(slot(0.0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"S CSH -0", CSH_S, one(slot(-0.0f)), kThreadCW, 0, -1, Want::kValue, 1},
    {"S SNH +inf", SNH_S, one(s_bits(0x7F800000)), kThreadCW, 2095, -1, Want::kValue, INFINITY},
    {"D SNH -inf", SNH_D, one(d_bits(0xFFF0000000000000ull)), kThreadCW, 2095, -1, Want::kValue, -INFINITY},
    {"D CSH -inf", CSH_D, one(d_bits(0xFFF0000000000000ull)), kThreadCW, 2095, -1, Want::kValue, INFINITY},
    {"S CSH +inf", CSH_S, one(s_bits(0x7F800000)), kThreadCW, 2095, -1, Want::kValue, INFINITY},
    {"D CSH quiet NaN", CSH_D, one(d_bits(0x7FF8000000000000ull)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"D CSH NaN, masked", CSH_D, one(d_bits(0x7FF8000000000000ull)), kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"S SNH quiet NaN", SNH_S, one(s_bits(0x7FC00000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"D SNH signalling NaN", SNH_D, one(d_bits(0x7FF0000000000001ull)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"S SNH 89.5 overflows", SNH_S, one(slot(89.5f)), kThreadCW, 2016, -1, Want::kAny, 0},
    {"S CSH -89.5 overflows", CSH_S, one(slot(-89.5f)), kThreadCW, 2016, -1, Want::kAny, 0},
    {"S SNH largest overflows", SNH_S, one(s_bits(0xFF7FFFFF)), kThreadCW, 2016, -1, Want::kAny, 0},
    {"D SNH 710.5 overflows", SNH_D, one(slot(710.5)), kThreadCW, 2017, -1, Want::kAny, 0},
    {"D CSH largest overflows", CSH_D, one(d_bits(0x7FEFFFFFFFFFFFFFull)), kThreadCW, 2017, -1, Want::kAny, 0},
    {"D CSH 710.4 finite", CSH_D, one(slot(710.4)), kThreadCW, 0, -1, Want::kAny, 0},
    {"S SNH denormal underflows", SNH_S, one(s_bits(1)), kThreadCW, 2058, -1, Want::kAny, 0},
    {"D SNH denormal underflows", SNH_D, one(d_bits(0x800FFFFFFFFFFFFFull)), kThreadCW, 2058, -1, Want::kAny, 0},
    {"D CSH denormal", CSH_D, one(d_bits(1)), kThreadCW, 0, -1, Want::kValue, 1},
    {"D SNH -10", SNH_D, one(slot(-10.0)), kThreadCW, 0, -1, Want::kAny, 0},
    {"Q SNH 2^-40", SNH_Q, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue, 0x1p-40L},
    {"Q SNH -0", SNH_Q, one(ext_bits(0, 0x8000)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q SNH smallest denormal", SNH_Q, one(ext_bits(1, 0)), kThreadCW, 2058, -1, Want::kAny, 0},
    {"Q SNH pseudo-denormal", SNH_Q, one(ext_bits(0x8000000000000001ull, 0)), kThreadCW, 0, -1, Want::kAny, 0},
    {"Q SNH unnormal", SNH_Q, one(ext_bits(0x4000000000000000ull, 0x3FFF)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q SNH quiet NaN", SNH_Q, one(ext_bits(0xC000000000000000ull, 0x7FFF)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q SNH +inf", SNH_Q, one(ext_bits(0x8000000000000000ull, 0x7FFF)), kThreadCW, 2095, -1, Want::kValue,
     INFINITY},
    {"Q SNH -inf", SNH_Q, one(ext_bits(0x8000000000000000ull, 0xFFFF)), kThreadCW, 2095, -1, Want::kValue,
     -INFINITY},
    {"Q CSH -inf", CSH_Q, one(ext_bits(0x8000000000000000ull, 0xFFFF)), kThreadCW, 2095, -1, Want::kValue,
     INFINITY},
    {"Q CSH signalling NaN", CSH_Q, one(ext_bits(0x8000000000000001ull, 0xFFFF)), kThreadCW, 2069, -1, Want::kAny,
     0},
    {"Q CSH denormal", CSH_Q, one(ext_bits(1, 0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q CSH 0", CSH_Q, one(ext_bits(0, 0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q SNH 12000 overflows", SNH_Q, one(slot(12000.0L)), kThreadCW, 2017, -1, Want::kAny, 0},
    {"Q CSH -11358 overflows", CSH_Q, one(slot(-11358.0L)), kThreadCW, 2017, -1, Want::kAny, 0},
    {"Q SNH largest overflows", SNH_Q, one(ext_bits(~0ull, 0x7FFE)), kThreadCW, 2017, -1, Want::kAny, 0},
    {"Q CSH 11357 finite", CSH_Q, one(slot(11357.0L)), kThreadCW, 0, -1, Want::kAny, 0},
    {"Q TNH -inf", TNH_Q, one(ext_bits(0x8000000000000000ull, 0xFFFF)), kThreadCW, 0, -1, Want::kValue, -1},
    {"Q TNH +inf", TNH_Q, one(ext_bits(0x8000000000000000ull, 0x7FFF)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q TNH quiet NaN", TNH_Q, one(ext_bits(0xC000000000000000ull, 0xFFFF)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q TNH pseudo-infinity", TNH_Q, one(ext_bits(0, 0x7FFF)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q TNH unnormal", TNH_Q, one(ext_bits(0x7000000000000000ull, 0x4000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q TNH smallest denormal", TNH_Q, one(ext_bits(1, 0)), kThreadCW, 2058, -1, Want::kAny, 0},
    {"Q TNH 2^-40", TNH_Q, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue, 0x1p-40L},
    {"Q TNH -0", TNH_Q, one(ext_bits(0, 0x8000)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"Q TNH 23", TNH_Q, one(slot(23.0L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q TNH -1e4000", TNH_Q, one(slot(-1e4000L)), kThreadCW, 0, -1, Want::kValue, -1},
    {"S TNH +inf", TNH_S, one(s_bits(0x7F800000)), kThreadCW, 0, -1, Want::kValue, 1},
    {"D TNH -inf", TNH_D, one(d_bits(0xFFF0000000000000ull)), kThreadCW, 0, -1, Want::kValue, -1},
    {"S TNH 9.6", TNH_S, one(slot(9.6f)), kThreadCW, 0, -1, Want::kValue, 1},
    {"D TNH -21", TNH_D, one(slot(-21.0)), kThreadCW, 0, -1, Want::kValue, -1},
    {"D TNH +0", TNH_D, one(slot(0.0)), kThreadCW, 0, -1, Want::kValue, 0},
    {"S TNH -0", TNH_S, one(slot(-0.0f)), kThreadCW, 0, -1, Want::kValue, -0.0L},
    {"S TNH quiet NaN", TNH_S, one(s_bits(0x7FC00000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"D TNH signalling NaN", TNH_D, one(d_bits(0xFFF0000000000001ull)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"D TNH NaN, masked", TNH_D, one(d_bits(0x7FF8000000000000ull)), kMaskedCW, 0, 0x01, Want::kAny, 0},
    {"S TNH denormal underflows", TNH_S, one(s_bits(0x80000001)), kThreadCW, 2058, -1, Want::kAny, 0},
    {"D TNH denormal underflows", TNH_D, one(d_bits(1)), kThreadCW, 2058, -1, Want::kAny, 0},
    {"D TNH smallest normal", TNH_D, one(d_bits(0x0010000000000000ull)), kThreadCW, 0, -1, Want::kValue,
     0x1p-1022L},
};

TEST_F(Hyperbolic, SpecialOperands) {
    for (const Special& c : kSpecials)
        run_special(c);
}

// Complex single and double: (sinh a cos b, cosh a sin b) and (cosh a cos b, sinh a sin b), the
// imaginary parts below 10 (kept hardware values), next to multiples of pi/2, up to 2^31 (the
// pieces) and up to 2^62 (the partial remainder); each part's error in units of its own last
// place, the parts that are normal numbers of the format counted, glibc's csinh and ccosh
// beside. Parts that overflow or underflow the format raise a condition and are not measured.
extern "C" __complex__ float csinhf(__complex__ float);
// These are declared by hand in the GNU complex type, with C linkage so that the names resolve to
// the C library's functions.
extern "C" __complex__ float ccoshf(__complex__ float);
extern "C" __complex__ double csinh(__complex__ double);
extern "C" __complex__ double ccosh(__complex__ double);
// The index is an Fn, with kSinh at 0 and kCosh at 1. There is no tangent entry, so kTanh would
// read past the end.
__complex__ float (*volatile glibc_cf[2])(__complex__ float) = {csinhf, ccoshf};
__complex__ double (*volatile glibc_cd[2])(__complex__ double) = {csinh, ccosh};

double imaginary_operand(int i) {
    double b;
    switch (i % 5) {
    case 0:
    case 1: b = uniform(-10, 10); break;
    case 2:
        // The offset has magnitude at most 2^-k with k from 0 to 39, so operands come ever closer
        // to a multiple of pi/2. The product itself is rounded: near 1.5 million doubles are 2^-32
        // apart, so the smallest offsets only survive for small multiples.
        b = static_cast<double>(rng() % 1000000) * 1.5707963267948966 + std::ldexp(uniform(-1, 1), -int(rng() % 40));
        break;
    case 3: b = std::exp2(uniform(-20, 31)); break;
    // The upper end stays at 2^62, a factor of two below 2^63, where ComplexConditions expects
    // ZAR2015 instead of a result.
    default: b = std::exp2(uniform(31, 62));
    }
    return (rng() & 1) ? -b : b;
}

template <class F>
void measure_complex(Fn f) {
    using Fm = Format<F>;
    const long emax = sizeof(F) == 4 ? 128 : 1024;
    const double limit = sizeof(F) == 4 ? 90 : 711;
    void (*const kernels[2][2])() = {{zar2math_kernel_ZARTTSNH, zar2math_kernel_ZARTTCSH},
                                     {zar2math_kernel_ZARTESNH, zar2math_kernel_ZARTECSH}};
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        // A third of the real parts lie within 1 of zero, where sinh is small. The cycle of 3 here
        // and the cycle of 5 in imaginary_operand share no factor, so each pairing of cases turns
        // up once in 15 iterations.
        const double a = i % 3 == 0 ? uniform(-1, 1) : uniform(-limit, limit);
        const F ab[2] = {static_cast<F>(a), static_cast<F>(imaginary_operand(i))};
        Outcome o = call_kernel(kThreadCW, K(kernels[sizeof(F) == 8][f]), ab, sizeof ab);
        ASSERT_EQ(o.depth, 2) << hex(ab[0]) << " " << hex(ab[1]);
        ASSERT_EQ(o.control_after, kThreadCW);
        // An operand that signals is left out of the measurement whatever its message; the
        // messages themselves are pinned in ComplexConditions. The tokens must be cleared before
        // going on, or the following operands would be skipped as well.
        if (!SignalRecorder::tokens.empty()) {
            SignalRecorder::tokens.clear();
            continue;
        }
        // The products below overwrite c and sn, which start as the cosine and sine of the
        // imaginary part and end as the exact real and imaginary parts. sh and ch are only read,
        // so the order of the two products does not matter.
        Mp x, y, sh, ch, sn, c;
        set_mp(x, ab[0]);
        set_mp(y, ab[1]);
        mpfr_sinh_cosh(sh, ch, x, MPFR_RNDN);
        mpfr_sin_cos(sn, c, y, MPFR_RNDN);
        if (f == kSinh) {
            mpfr_mul(c, c, sh, MPFR_RNDN);
            mpfr_mul(sn, sn, ch, MPFR_RNDN);
        } else {
            mpfr_mul(c, c, ch, MPFR_RNDN);
            mpfr_mul(sn, sn, sh, MPFR_RNDN);
        }
        F lib_parts[2];
        if constexpr (sizeof(F) == 4)
            glibc_complex(glibc_cf[f], ab, lib_parts);
        else
            glibc_complex(glibc_cd[f], ab, lib_parts);
        const F parts[2] = {static_cast<F>(o.values[0]), static_cast<F>(o.values[1])};
        // The order has to match parts and lib_parts: real part first, then imaginary.
        mpfr_ptr const exact[2] = {c, sn};
        note_complex(w, parts, lib_parts, exact, ab, emax);
    }
    w.report(kFnName[f], Fm::letter == 'S' ? 'T' : 'E', operand_count());
    // Here the looser of the two limits applies, unlike in measure, where both must hold. With
    // glibc at 0.8 units the kernel may reach 1.0, and with glibc at 1.6 it may reach 1.6.
    EXPECT_LE(w.ours, std::max(w.glibc, 1.0)) << "at " << w.at;
}

TEST_F(Hyperbolic, ComplexShortSineWithinGlibc) { measure_complex<float>(kSinh); }
TEST_F(Hyperbolic, ComplexShortCosineWithinGlibc) { measure_complex<float>(kCosh); }
TEST_F(Hyperbolic, ComplexLongSineWithinGlibc) { measure_complex<double>(kSinh); }
TEST_F(Hyperbolic, ComplexLongCosineWithinGlibc) { measure_complex<double>(kCosh); }

// The complex forms' conditions: an infinite real part with a zero imaginary part gives the
// infinite result with ZAR2095, with another imaginary part ZAR2030; |b| >= 2^63 ZAR2015 (the
// long sine tests it before the infinite real part); a real part whose hyperbolic functions
// overflow the format raises overflow, not an underflow of 1/e^|a|.
TEST_F(Hyperbolic, ComplexConditions) {
    // The large real parts of the long forms are chosen by the extended range, which ends near
    // e^11356.52 and has its smallest normal near e^-11355.14. At 11000 both e^|a| and its
    // reciprocal are normal extended numbers, at 11356.5 the reciprocal is already subnormal, and
    // at 11400 e^|a| overflows too. The same overflow message is wanted in each case.
    struct Case {
        const char* what;
        void (*kernel)();
        double a, b;
        int message;
        long double re, im;   // checked where message is 0 or 2095 and re is not NaN
    } const cases[] = {
        {"E SNH (+inf, 0)", zar2math_kernel_ZARTESNH, INFINITY, 0.0, 2095, INFINITY, 0.0L},
        {"E SNH (-inf, -0)", zar2math_kernel_ZARTESNH, -INFINITY, -0.0, 2095, -INFINITY, -0.0L},
        {"E CSH (-inf, 0)", zar2math_kernel_ZARTECSH, -INFINITY, 0.0, 2095, INFINITY, 0.0L},
        {"T CSH (+inf, -0)", zar2math_kernel_ZARTTCSH, INFINITY, -0.0, 2095, INFINITY, -0.0L},
        {"E SNH (+inf, 1)", zar2math_kernel_ZARTESNH, INFINITY, 1.0, 2030, NAN, 0},
        {"T SNH (-inf, 1)", zar2math_kernel_ZARTTSNH, -INFINITY, 1.0, 2030, NAN, 0},
        {"E SNH (1, 2^63)", zar2math_kernel_ZARTESNH, 1.0, 0x1p63, 2015, NAN, 0},
        {"E SNH (+inf, 2^63)", zar2math_kernel_ZARTESNH, INFINITY, 0x1p63, 2015, NAN, 0},
        {"E CSH (+inf, 2^63)", zar2math_kernel_ZARTECSH, INFINITY, 0x1p63, 2030, NAN, 0},
        {"T CSH (1, -2^63)", zar2math_kernel_ZARTTCSH, 1.0, -0x1p63, 2015, NAN, 0},
        {"E CSH (0, 0)", zar2math_kernel_ZARTECSH, 0.0, 0.0, 0, 1.0L, 0.0L},
        {"E SNH (-0, 0)", zar2math_kernel_ZARTESNH, -0.0, 0.0, 0, -0.0L, 0.0L},
        {"E CSH (11000, 0.5) overflows", zar2math_kernel_ZARTECSH, 11000, 0.5, 2033, NAN, 0},
        {"E SNH (-11356.5, 0.5) overflows", zar2math_kernel_ZARTESNH, -11356.5, 0.5, 2033, NAN, 0},
        {"E SNH (-11400, 0.5) overflows", zar2math_kernel_ZARTESNH, -11400, 0.5, 2033, NAN, 0},
        {"T SNH (100, 1) overflows", zar2math_kernel_ZARTTSNH, 100, 1, 2033, NAN, 0},
        {"E CSH (1, NaN)", zar2math_kernel_ZARTECSH, 1, NAN, 2074, NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        // The kernel's address decides the operand format: the two named here take a pair of
        // floats, the others a pair of doubles. A row for another single precision kernel has to
        // be added to this test, or it would be given 16 bytes instead of 8.
        const bool single = c.kernel == zar2math_kernel_ZARTTSNH || c.kernel == zar2math_kernel_ZARTTCSH;
        Outcome o;
        if (single) {
            const float ab[2] = {static_cast<float>(c.a), static_cast<float>(c.b)};
            o = call_kernel(kThreadCW, K(c.kernel), ab, sizeof ab);
        } else {
            const double ab[2] = {c.a, c.b};
            o = call_kernel(kThreadCW, K(c.kernel), ab, sizeof ab);
        }
        EXPECT_EQ(o.control_after, kThreadCW);
        // For these messages neither the stack depth nor the values are examined, which is why
        // such rows hold NaN as a placeholder for the real part.
        if (c.message && c.message != 2095) {
            EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{c.message});
            continue;
        }
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        ASSERT_EQ(o.depth, 2);
        // Equality treats -0 and +0 as the same, so the sign bits are compared separately. A row
        // that gets this far must state both parts, since a NaN in the table would never compare
        // equal.
        EXPECT_TRUE(o.values[0] == c.re && std::signbit(o.values[0]) == std::signbit(c.re)) << hex(o.values[0]);
        EXPECT_TRUE(o.values[1] == c.im && std::signbit(o.values[1]) == std::signbit(c.im)) << hex(o.values[1]);
    }
}

// The register form keeps the caller's control word; a service with a feedback code gets
// ZAR2095 for an infinity, with the infinite result stored.
TEST_F(Hyperbolic, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDCSH), {0.0L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 1.0L);
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTSSNH), {-10.0L}, 4);
    ASSERT_EQ(o.depth, 1);
    // The result is rounded to float before the comparison, which is then exact: for this operand
    // the kernel and glibc must agree in the last bit.
    EXPECT_EQ(static_cast<float>(o.values[0]), sinhf(-10.0f));

    ConditionToken fc;
    // The token is filled with a nonzero pattern so that the success check below reads what the
    // service stored and not leftover zeros.
    std::memset(&fc, 0xEE, sizeof fc);
    double x = 2, r = 0;
    // The service runs under the thread's control word. The check that it was kept has to come
    // straight after the call, before the library's word is loaded back for the ordinary C++ code
    // that follows.
    load_control_word(kThreadCW);
    ZARSDSNH(&x, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r, sinh(2.0));

    double inf = -INFINITY, ri = 42;
    load_control_word(kThreadCW);
    ZARSDCSH(&inf, &fc, &ri);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2095);
    // With a feedback code the condition goes into the caller's token, and nothing may reach the
    // recorder.
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

// Complex extended: operands of every magnitude (the real part tiny, in the series, in each
// exponential form and up to the overflow limit; the imaginary part below 2^-33, unreduced,
// next to multiples of pi/2, up to 2^31 and up to 2^64), each part's error in units of the
// last extended place against MPFR, glibc's csinhl and ccoshl beside.
extern "C" __complex__ long double csinhl(__complex__ long double);
extern "C" __complex__ long double ccoshl(__complex__ long double);
__complex__ long double (*volatile glibc_cq[2])(__complex__ long double) = {csinhl, ccoshl};

long double extended_uniform(long double lo, long double hi) {
    // 63 random bits scaled by 2^-63 give a fraction below 1 that an extended number holds
    // exactly. The double version above would leave the low bits of the significand zero.
    return lo + (hi - lo) * std::ldexp(static_cast<long double>(rng() >> 1), -63);
}
long double extended_real_operand(int i) {
    long double a;
    switch (i % 6) {
    case 0: a = std::ldexp(extended_uniform(1, 2), -static_cast<int>(rng() % 200)); break;   // (MPFR slows down below)
    case 1: a = extended_uniform(0, 0.703125L); break;
    case 2: a = extended_uniform(0.703125L, 1.75L); break;
    case 3: a = extended_uniform(1.75L, 25); break;
    // The upper end is below the limit near 11357.2, so sinh and cosh of the real part alone still
    // fit the extended format.
    case 4: a = extended_uniform(25, 11355); break;
    default: a = extended_uniform(0, 40);
    }
    return (rng() & 1) ? -a : a;
}
long double extended_imaginary_operand(int i) {
    long double b;
    switch (i % 7) {
    // The exponent runs from -34 down to -7933. Even with the smallest real part of case 0, about
    // 2^-199, the product of the two is near 2^-8132, far above the smallest normal 2^-16382, so
    // such parts can still be measured.
    case 0: b = std::ldexp(extended_uniform(1, 2), -34 - static_cast<int>(rng() % 7900)); break;
    case 1:
    case 2: b = extended_uniform(-10, 10); break;
    case 3:
        b = static_cast<long double>(rng() % 1000000) * 1.5707963267948966192L +
            std::ldexp(extended_uniform(-1, 1), -static_cast<int>(rng() % 60));
        break;
    case 4: b = std::exp2(extended_uniform(-33, 31)); break;
    // Two of the seven cases land here. The exponent stops at 63.99 because an imaginary part of
    // 2^64 raises ZAR2015.
    default: b = std::exp2(extended_uniform(31, 63.99L));
    }
    return (rng() & 1) ? -b : b;
}

// Each part is a single product, so nothing cancels and the relative error stays at a few
// roundings of the working precision. The caller owns re and im and must pass initialized
// variables; they are only written.
void exact_hyperbolic(Fn f, long double a, long double b, mpfr_ptr re, mpfr_ptr im) {
    Mp x, y, sh, ch, sn, c;
    mpfr_set_ld(x, a, MPFR_RNDN);
    mpfr_set_ld(y, b, MPFR_RNDN);
    mpfr_sinh_cosh(sh, ch, x, MPFR_RNDN);
    mpfr_sin_cos(sn, c, y, MPFR_RNDN);
    mpfr_mul(re, c, f == kSinh ? sh : ch, MPFR_RNDN);
    mpfr_mul(im, sn, f == kSinh ? ch : sh, MPFR_RNDN);
}

void measure_complex_extended(Fn f) {
    void (*const kernel)() = f == kSinh ? zar2math_kernel_ZARTRSNH : zar2math_kernel_ZARTRCSH;
    Worst w;
    int measured = 0;
    for (int i = 0; i < operand_count(); ++i) {
        // The real part cycles through its 6 cases while i / 6 holds the imaginary case still, so
        // 42 iterations cover each of the 6 by 7 pairings once.
        const long double ab[2] = {extended_real_operand(i), extended_imaginary_operand(i / 6)};
        const Args args = two(slot(ab[0]), slot(ab[1]));
        // Clearing before the call lets the loop skip operands that signalled without tidying up
        // after them.
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, K(kernel), args.bytes, args.size);
        ASSERT_EQ(o.depth, 2) << hex(ab[0]) << " " << hex(ab[1]);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp re, im;
        exact_hyperbolic(f, ab[0], ab[1], re, im);
        mpfr_ptr const exact[2] = {re, im};
        bool normal = true;
        // A zero or non-finite part is ruled out first. The exponent limits then leave a margin of
        // one power of two at each end: the magnitude must be at least 2^-16381, where the
        // smallest normal is 2^-16382, and below 2^16383, where the format ends at 2^16384.
        for (mpfr_ptr e : exact)
            normal = normal && mpfr_regular_p(e) && mpfr_get_exp(e) > -16381 && mpfr_get_exp(e) < 16384;
        if (!normal) {
            continue;   // a part beyond the range raises its condition
        }
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(ab[0]) << " " << hex(ab[1]) << ": "
                                                    << SignalRecorder::tokens[0].value2;
        ++measured;
        long double lib[2];
        glibc_complex(glibc_cq[f], ab, lib);
        const long double parts[2] = {o.values[0], o.values[1]};
        note_complex(w, parts, lib, exact, ab, 16384);
    }
    w.report(kFnName[f], 'R', measured);
    EXPECT_LE(w.ours, 2.0) << "at " << w.at;
    // Operands out of range are skipped, so without this check the error limit could be met by
    // measuring next to nothing.
    EXPECT_GT(measured, operand_count() / 2);
}

TEST_F(Hyperbolic, ComplexExtendedSineWithinTwoUnits) { measure_complex_extended(kSinh); }
TEST_F(Hyperbolic, ComplexExtendedCosineWithinTwoUnits) { measure_complex_extended(kCosh); }

// The complex extended forms' special operands: the classes of the parts, infinities, the
// range of the imaginary part, tiny parts carried by their scales, and the symmetries.
TEST_F(Hyperbolic, ComplexExtendedConditions) {
    // The local name one hides the helper of the same name used in kSpecials; the rows below build
    // their operands with two instead.
    const Slot nan = ext_bits(0xC000000000000000ull, 0x7FFF), one = slot(1.0L);
    const Slot unnormal = ext_bits(0x4000000000000000ull, 0x3FFF);
    // INFINITY is a float constant and slot takes its width from the argument's type, so the rows
    // cast it to long double to get an extended operand. The check flag says whether re and im
    // mean anything; where it is false they are only fillers.
    struct Case {
        const char* what;
        void (*kernel)();
        Args args;
        int message;
        bool check;
        long double re, im;
    } const cases[] = {
        {"CSH (NaN, NaN)", zar2math_kernel_ZARTRCSH, two(nan, nan), 2075, false, 0, 0},
        {"CSH (1, NaN)", zar2math_kernel_ZARTRCSH, two(one, nan), 2074, false, 0, 0},
        {"SNH (NaN, 1)", zar2math_kernel_ZARTRSNH, two(nan, one), 2073, false, 0, 0},
        {"SNH (unnormal, 1)", zar2math_kernel_ZARTRSNH, two(unnormal, one), 2073, false, 0, 0},
        {"CSH (1, +inf)", zar2math_kernel_ZARTRCSH, two(one, slot(static_cast<long double>(INFINITY))), 2015, false, 0, 0},
        {"SNH (1, 2^64)", zar2math_kernel_ZARTRSNH, two(one, slot(0x1p64L)), 2015, false, 0, 0},
        {"SNH (+inf, 0)", zar2math_kernel_ZARTRSNH, two(slot(static_cast<long double>(INFINITY)), slot(0.0L)), 2095, true, INFINITY, 0},
        {"SNH (-inf, -0)", zar2math_kernel_ZARTRSNH, two(slot(-static_cast<long double>(INFINITY)), slot(-0.0L)), 2095, true, -INFINITY, -0.0L},
        {"CSH (-inf, -0)", zar2math_kernel_ZARTRCSH, two(slot(-static_cast<long double>(INFINITY)), slot(-0.0L)), 2095, true, INFINITY, -0.0L},
        {"SNH (+inf, 1)", zar2math_kernel_ZARTRSNH, two(slot(static_cast<long double>(INFINITY)), one), 2030, false, 0, 0},
        {"CSH (+inf, +inf)", zar2math_kernel_ZARTRCSH, two(slot(static_cast<long double>(INFINITY)), slot(static_cast<long double>(INFINITY))), 2030, false, 0, 0},
        {"CSH (0, 0)", zar2math_kernel_ZARTRCSH, two(slot(0.0L), slot(0.0L)), 0, true, 1, 0},
        {"SNH (-0, 0)", zar2math_kernel_ZARTRSNH, two(slot(-0.0L), slot(0.0L)), 0, true, -0.0L, 0},
        {"SNH (2, -0)", zar2math_kernel_ZARTRSNH, two(slot(2.0L), slot(-0.0L)), 0, true, sinhl(2), -0.0L},
        {"SNH (2^-40, 2^-40)", zar2math_kernel_ZARTRSNH, two(slot(0x1p-40L), slot(0x1p-40L)), 0, true, 0x1p-40L,
         0x1p-40L},
        {"SNH (2^-16000, 2^-16000)", zar2math_kernel_ZARTRSNH, two(slot(0x1p-16000L), slot(0x1p-16000L)), 0, true,
         0x1p-16000L, 0x1p-16000L},
        {"CSH (12000, 0.5) overflows", zar2math_kernel_ZARTRCSH, two(slot(12000.0L), slot(0.5L)), 2033, false, 0, 0},
        {"SNH (-70000, 0) overflows", zar2math_kernel_ZARTRSNH, two(slot(-70000.0L), slot(0.0L)), 2033, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, K(c.kernel), c.args.bytes, c.args.size);
        EXPECT_EQ(o.control_after, kThreadCW);
        // Both results must be on the stack even when a condition was signalled, which
        // ComplexConditions does not ask of the shorter forms.
        EXPECT_EQ(o.depth, 2);
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        if (c.check) {
            EXPECT_TRUE(o.values[0] == c.re && std::signbit(o.values[0]) == std::signbit(c.re)) << hex(o.values[0]);
            EXPECT_TRUE(o.values[1] == c.im && std::signbit(o.values[1]) == std::signbit(c.im)) << hex(o.values[1]);
        }
    }
    // (1, y) with y the extended value nearest 5·pi/2 (the last piece of pi/2 in the reduction):
    // |sin y| is 1 to the last place; (30, 1) through the scale 2^(N - 1).
    const long double y = 7.85398163397448309615660845819875721L;
    for (auto [x, yy] : {std::pair{1.0L, y}, std::pair{30.0L, 1.0L}}) {
        for (Fn f : {kSinh, kCosh}) {
            // The operands are a temporary that lives until the end of this statement, so it has
            // to be built inside the call. The size 32 is two extended slots of 16 bytes.
            Outcome o = call_kernel(kThreadCW, K(f == kSinh ? zar2math_kernel_ZARTRSNH : zar2math_kernel_ZARTRCSH),
                                    two(slot(x), slot(yy)).bytes, 32);
            Mp re, im;
            exact_hyperbolic(f, x, yy, re, im);
            EXPECT_LE(ulps(o.values[0], re, 64, -16381), 2.0) << hex(x) << " " << hex(yy);
            EXPECT_LE(ulps(o.values[1], im, 64, -16381), 2.0) << hex(x) << " " << hex(yy);
        }
    }
    // A zero real part gives a zero part with the sign of the exact product, whatever the signs
    // of the reduced argument's head and tail (SNH(0, 2^63) once gave -0).
    for (int i = 0; i < 4000; ++i) {
        // Odd iterations use -0. The zero lands in the real part for the sine and in the imaginary
        // part for the cosine, because those are the parts that contain sinh x.
        const long double x = (i & 1) ? -0.0L : 0.0L, yy = extended_imaginary_operand(i);
        for (Fn f : {kSinh, kCosh}) {
            Outcome o = call_kernel(kThreadCW, K(f == kSinh ? zar2math_kernel_ZARTRSNH : zar2math_kernel_ZARTRCSH),
                                    two(slot(x), slot(yy)).bytes, 32);
            Mp re, im;
            exact_hyperbolic(f, x, yy, re, im);
            const long double zero = f == kSinh ? o.values[0] : o.values[1];
            // The expected sign comes from MPFR, which keeps signed zeros through sinh and the
            // product. For SNH(-0, 3) the cosine of 3 is negative, so the real part must be +0.
            EXPECT_TRUE(zero == 0 && std::signbit(zero) == (mpfr_signbit(f == kSinh ? re : im) != 0))
                << kFnName[f] << " " << hex(x) << " " << hex(yy) << ": " << hex(zero);
        }
    }
    // Symmetries: CSH(x, y) = CSH(-x, -y); SNH(-x, y) = (-Re SNH(x, y), Im SNH(x, y)).
    for (int i = 0; i < 2000; ++i) {
        const long double x = extended_real_operand(i), yy = extended_imaginary_operand(i);
        // Real parts near the overflow limit are left out, as this loop compares values only. The
        // skip follows both draws, so it does not disturb the random sequence.
        if (std::fabs(x) > 11000)
            continue;
        auto call = [](void (*k)(), long double a, long double b) {
            return call_kernel(kThreadCW, K(k), two(slot(a), slot(b)).bytes, 32);
        };
        // The comparison is exact, so negating the operands may not change even the last bit.
        // Equality does not tell -0 from +0; the loop above covers the signs of zeros.
        Outcome c1 = call(zar2math_kernel_ZARTRCSH, x, yy), c2 = call(zar2math_kernel_ZARTRCSH, -x, -yy);
        EXPECT_TRUE(c1.values[0] == c2.values[0] && c1.values[1] == c2.values[1]) << hex(x) << " " << hex(yy);
        Outcome s1 = call(zar2math_kernel_ZARTRSNH, x, yy), s2 = call(zar2math_kernel_ZARTRSNH, -x, yy);
        EXPECT_TRUE(s1.values[0] == -s2.values[0] && s1.values[1] == s2.values[1]) << hex(x) << " " << hex(yy);
    }
}

TEST_F(Hyperbolic, ComplexExtendedEntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTRCSH), {0.0L, 0.0L}, 32);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 1.0L);
    EXPECT_EQ(o.values[1], 0.0L);
    EXPECT_EQ(o.control_after, kThreadCW);
    ConditionToken fc;
    MathComplexQ z{}, r{};
    z.re.value = 1;
    z.im.value = 0;
    load_control_word(kThreadCW);
    ZARSRSNH(&z, &fc, &r);
    EXPECT_EQ(control_word(), kThreadCW);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r.re.value, sinhl(1));
    EXPECT_EQ(r.im.value, 0);
    z.re.value = 1;
    z.im.value = INFINITY;
    // This marks the result field so that the check below can show that the service leaves it
    // untouched when the imaginary part is out of range.
    r.re.value = 42;
    load_control_word(kThreadCW);
    ZARSRCSH(&z, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2015);
    EXPECT_EQ(r.re.value, 42);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
