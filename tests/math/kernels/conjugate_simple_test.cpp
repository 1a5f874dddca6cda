// Conjugate and simple real kernels: the special operands and the conditions they raise (with
// the precedence of a NaN part over a denormal part over an infinite part in the conjugate), the
// nearest whole number and nearest integer under every rounding mode, random operands against
// GNU MPFR with the largest error printed next to glibc's (rint, lrint, fdim, copysign) for the
// same operands, and the entries and services (the nearest integer in EAX).
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "simple_cases.h"

namespace {

using namespace mathtest;

// Fixed tables state the expected value or condition for chosen operands, sweeps compare
// register-form entries with their kernels, and random operands are judged by MPFR or glibc. The
// sweeps and random tests draw from this one generator. Its fixed seed repeats the same operands
// on each full run, but what a test gets depends on the draws made before it, so running a test
// alone or adding a draw changes the operands of those that follow. Conditions are read from the
// static SignalRecorder::tokens, which has to be empty before a call whose conditions are
// examined.
std::mt19937_64 rng(20261230);

// GoogleTest builds a new fixture object for each test, so every test has its own recorder. The
// tests never name it: they read the conditions through the static tokens and messages().
struct ConjugateSimple : ::testing::Test {
    SignalRecorder recorder;
};

const long double kInf = INFINITY;

// The first part is kept and the second has its sign flipped, so (0, 0) is expected to give (0,
// -0), which subtracting from zero would not. The message tells which part is a NaN: 2073 the
// first, 2074 the second, 2075 both, with the unnormal counted as a NaN. A denormal in either part
// is 2064. For an infinite part, 2095 comes with the conjugate still delivered, whereas the other
// conditions leave NaNs.
TEST_F(ConjugateSimple, Conjugate) {
    run_cases({
        {"T CJG (1, -2)", zar2math_kernel_ZARTTCJG, two(S(1), S(-2)), gives({1, 2})},
        {"T CJG (+inf, 1)", zar2math_kernel_ZARTTCJG, two(S(INFINITY), S(1)), raises(2095, {kInf, -1})},
        {"T CJG (denormal, inf): underflow first", zar2math_kernel_ZARTTCJG, two(S(kSDenormal), S(INFINITY)),
         raises(2064, {NAN, NAN})},
        {"E CJG (1, -2)", zar2math_kernel_ZARTECJG, two(D(1), D(-2)), gives({1, 2})},
        {"E CJG (0, 0)", zar2math_kernel_ZARTECJG, two(D(0), D(0)), gives({0.0L, -0.0L})},
        {"E CJG (+inf, 1)", zar2math_kernel_ZARTECJG, two(D(INFINITY), D(1)), raises(2095, {kInf, -1})},
        {"E CJG (1, -inf)", zar2math_kernel_ZARTECJG, two(D(1), D(-INFINITY)), raises(2095, {1, kInf})},
        {"E CJG (NaN, +inf)", zar2math_kernel_ZARTECJG, two(d_bits(0x7FF8000000000000ull), D(INFINITY)),
         raises(2073, {NAN, NAN})},
        {"E CJG (denormal, 1)", zar2math_kernel_ZARTECJG, two(D(kDDenormal), D(1)), raises(2064, {NAN, NAN})},
        // NaN before denormal, whichever part each is.
        {"E CJG (denormal, NaN)", zar2math_kernel_ZARTECJG, two(D(kDDenormal), d_bits(0x7FF8000000000000ull)),
         raises(2074, {NAN, NAN})},
        {"R CJG (1, -2)", zar2math_kernel_ZARTRCJG, two(Q(1), Q(-2)), gives({1, 2})},
        {"R CJG (NaN, 1)", zar2math_kernel_ZARTRCJG, two(Q(kQNaN), Q(1)), raises(2073, {NAN, NAN})},
        {"R CJG (1, NaN)", zar2math_kernel_ZARTRCJG, two(Q(1), Q(kQNaN)), raises(2074, {NAN, NAN})},
        {"R CJG (NaN, NaN)", zar2math_kernel_ZARTRCJG, two(Q(kQNaN), Q(kQUnnormal)), raises(2075, {NAN, NAN})},
        {"R CJG (denormal, 1)", zar2math_kernel_ZARTRCJG, two(Q(kQDenormal), Q(1)), raises(2064, {NAN, NAN})},
        {"R CJG (1, denormal)", zar2math_kernel_ZARTRCJG, two(Q(1), Q(-kQDenormal)), raises(2064, {NAN, NAN})},
        {"R CJG (-inf, 3)", zar2math_kernel_ZARTRCJG, two(Q(-kInf), Q(3)), raises(2095, {-kInf, -3})},
    });
}

// Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and a negative operand that
// rounds to zero keeps its sign. An infinity is 2022 for the NWN kernels but 2023 for the NIN
// kernels, where it is one more value outside the integer range.
TEST_F(ConjugateSimple, NearestWholeAndInteger) {
    run_cases({
        {"D NWN 2.5", zar2math_kernel_ZARTDNWN, one(D(2.5)), gives(2)},
        {"D NWN 3.5", zar2math_kernel_ZARTDNWN, one(D(3.5)), gives(4)},
        {"D NWN -2.5", zar2math_kernel_ZARTDNWN, one(D(-2.5)), gives(-2)},
        {"D NWN -0.25", zar2math_kernel_ZARTDNWN, one(D(-0.25)), gives(-0.0L)},
        {"D NWN +inf", zar2math_kernel_ZARTDNWN, one(D(INFINITY)), raises(2022, NAN)},
        {"S NWN -inf", zar2math_kernel_ZARTSNWN, one(S(-INFINITY)), raises(2022, NAN)},
        {"S NWN NaN", zar2math_kernel_ZARTSNWN, one(s_bits(0x7FC00000)), raises(2069, NAN)},
        {"Q NWN -inf", zar2math_kernel_ZARTQNWN, one(Q(-kInf)), raises(2022, NAN)},
        {"Q NWN 0.5", zar2math_kernel_ZARTQNWN, one(Q(0.5)), gives(0.0L)},
    });
    // The NIN rows need a table of their own because the result is an integer in EAX and not a
    // value on the x87 stack. The rows sit on the edges of the range: -2^31 fits and 2^31 does
    // not; 2147483647.4 rounds down to INT32_MAX, while 2147483647.5 is a tie that goes to the
    // even 2147483648, one too large.
    struct IntCase {
        const char* what;
        void (*kernel)();
        Args args;
        // Zero means that no condition may be raised.
        int message;
        // Compared only when message is 0; in the other rows it is a filler.
        int32_t value;
    } const cases[] = {
        {"D NIN 2.5", zar2math_kernel_ZARTDNIN, one(D(2.5)), 0, 2},
        {"D NIN -3.5", zar2math_kernel_ZARTDNIN, one(D(-3.5)), 0, -4},
        {"D NIN 2^31", zar2math_kernel_ZARTDNIN, one(D(2147483648.0)), 2023, 0},
        {"D NIN -2^31", zar2math_kernel_ZARTDNIN, one(D(-2147483648.0)), 0, INT32_MIN},
        {"D NIN NaN", zar2math_kernel_ZARTDNIN, one(d_bits(0x7FF8000000000000ull)), 2069, 0},
        {"S NIN +inf", zar2math_kernel_ZARTSNIN, one(S(INFINITY)), 2023, 0},
        {"S NIN 1e9", zar2math_kernel_ZARTSNIN, one(S(1e9f)), 0, 1000000000},
        {"Q NIN 2147483647.4", zar2math_kernel_ZARTQNIN, one(Q(2147483647.4L)), 0, INT32_MAX},
        {"Q NIN 2147483647.5", zar2math_kernel_ZARTQNIN, one(Q(2147483647.5L)), 2023, 0},
        {"Q NIN NaN", zar2math_kernel_ZARTQNIN, one(Q(kQNaN)), 2069, 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is static and outlives a case, so a condition left from the previous row would
        // be counted against this one.
        SignalRecorder::tokens.clear();
        Outcome o = call_kernel(kThreadCW, K(c.kernel), c.args.bytes, c.args.size);
        // An integer result must leave the x87 stack empty, also after a condition.
        EXPECT_EQ(o.depth, 0);
        EXPECT_EQ(o.control_after, kThreadCW);
        // Compares the whole list, so a second condition raised by the same call fails too.
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        if (!c.message) {
            EXPECT_EQ(static_cast<int32_t>(o.eax), c.value);
        }
    }
}

// The result is x - y when x is greater and zero otherwise, so (-3, -5) gives 2 and (-5, -3) gives
// 0. For (-0, +0) the widths differ: D is expected to give -0 and Q +0. The range conditions
// concern the difference and not the operands: 3 - 1 smallest denormals is still denormal and
// raises 2060, and DBL_MAX - (-DBL_MAX) is twice the largest double and raises 2023.
TEST_F(ConjugateSimple, PositiveDifference) {
    // The next extended value above 1, so that the order of the operands, and the whole
    // difference, rests on the last significand bit.
    long double close = from_bits(0x8000000000000001ull, 0x3FFF);   // 1 + 2^-63
    run_cases({
        {"D DIM (5, 3)", zar2math_kernel_ZARTDDIM, two(D(5), D(3)), gives(2)},
        {"D DIM (3, 5)", zar2math_kernel_ZARTDDIM, two(D(3), D(5)), gives(0.0L)},
        {"D DIM (+inf, 1)", zar2math_kernel_ZARTDDIM, two(D(INFINITY), D(1)), raises(2095, kInf)},
        {"D DIM (-0, +0)", zar2math_kernel_ZARTDDIM, two(D(-0.0), D(0.0)), gives(-0.0L)},
        {"D DIM (max, -max) overflows", zar2math_kernel_ZARTDDIM, two(D(DBL_MAX), D(-DBL_MAX)), raises(2023, NAN)},
        {"D DIM (NaN, 1)", zar2math_kernel_ZARTDDIM, two(d_bits(0x7FF8000000000000ull), D(1)), raises(2070, NAN)},
        {"D DIM (inf, inf)", zar2math_kernel_ZARTDDIM, two(D(INFINITY), D(INFINITY)), raises(2056, NAN)},
        {"S DIM (2 denormals) underflows", zar2math_kernel_ZARTSDIM, two(S(3 * kSDenormal), S(kSDenormal)),
         raises(2060, NAN)},
        {"S DIM (1, 0.25)", zar2math_kernel_ZARTSDIM, two(S(1), S(0.25f)), gives(0.75)},
        {"Q DIM (-0, +0)", zar2math_kernel_ZARTQDIM, two(Q(-0.0L), Q(0)), gives(0.0L)},
        {"Q DIM (5, 3)", zar2math_kernel_ZARTQDIM, two(Q(5), Q(3)), gives(2)},
        {"Q DIM (-3, -5)", zar2math_kernel_ZARTQDIM, two(Q(-3), Q(-5)), gives(2)},
        {"Q DIM (-5, -3)", zar2math_kernel_ZARTQDIM, two(Q(-5), Q(-3)), gives(0.0L)},
        {"Q DIM (3, -5)", zar2math_kernel_ZARTQDIM, two(Q(3), Q(-5)), gives(8)},
        {"Q DIM (-3, 5)", zar2math_kernel_ZARTQDIM, two(Q(-3), Q(5)), gives(0.0L)},
        {"Q DIM (1 + 2^-63, 1)", zar2math_kernel_ZARTQDIM, two(Q(close), Q(1)), gives(std::ldexp(1.0L, -63))},
        {"Q DIM (1, 1 + 2^-63)", zar2math_kernel_ZARTQDIM, two(Q(1), Q(close)), gives(0.0L)},
        {"Q DIM (-1, -(1 + 2^-63))", zar2math_kernel_ZARTQDIM, two(Q(-1), Q(-close)), gives(std::ldexp(1.0L, -63))},
        {"Q DIM (2, 2)", zar2math_kernel_ZARTQDIM, two(Q(2), Q(2)), gives(0.0L)},
        {"Q DIM (+inf, 1)", zar2math_kernel_ZARTQDIM, two(Q(kInf), Q(1)), raises(2095, kInf)},
        {"Q DIM (NaN, 1)", zar2math_kernel_ZARTQDIM, two(Q(kQNaN), Q(1)), raises(2070, NAN)},
        {"Q DIM (1, NaN)", zar2math_kernel_ZARTQDIM, two(Q(1), Q(kQNaN)), raises(2071, NAN)},
        {"Q DIM (NaN, NaN)", zar2math_kernel_ZARTQDIM, two(Q(kQNaN), Q(kQNaN)), raises(2072, NAN)},
    });
}

// The result is the magnitude of the first operand with the sign bit of the second, so a negative
// zero counts as negative: (3, -0) gives -3. An infinite first operand raises 2095 and still
// delivers the infinity with the sign taken over. A NaN is 2070 in the first place and 2071 in the
// second.
TEST_F(ConjugateSimple, TransferOfSign) {
    run_cases({
        {"D SGN (3, -0)", zar2math_kernel_ZARTDSGN, two(D(3), D(-0.0)), gives(-3)},
        {"D SGN (-3, 2)", zar2math_kernel_ZARTDSGN, two(D(-3), D(2)), gives(3)},
        {"D SGN (3, NaN)", zar2math_kernel_ZARTDSGN, two(D(3), d_bits(0x7FF0000000000001ull)), raises(2071, NAN)},
        {"D SGN (-inf, 1)", zar2math_kernel_ZARTDSGN, two(D(-INFINITY), D(1)), raises(2095, kInf)},
        {"D SGN (NaN, 1)", zar2math_kernel_ZARTDSGN, two(d_bits(0x7FF8000000000000ull), D(1)), raises(2070, NAN)},
        {"S SGN (denormal, 1) underflows", zar2math_kernel_ZARTSSGN, two(S(kSDenormal), S(1)), raises(2066, NAN)},
        {"S SGN (-0, 5)", zar2math_kernel_ZARTSSGN, two(S(-0.0f), S(5)), gives(0.0L)},
        {"Q SGN (3, -0)", zar2math_kernel_ZARTQSGN, two(Q(3), Q(-0.0L)), gives(-3)},
        {"Q SGN (-7, 1)", zar2math_kernel_ZARTQSGN, two(Q(-7), Q(1)), gives(7)},
        {"Q SGN (denormal, 1)", zar2math_kernel_ZARTQSGN, two(Q(kQDenormal), Q(1)), raises(2066, NAN)},
        {"Q SGN (inf, -1)", zar2math_kernel_ZARTQSGN, two(Q(kInf), Q(-1)), raises(2095, -kInf)},
        {"Q SGN (NaN, 1)", zar2math_kernel_ZARTQSGN, two(Q(kQNaN), Q(1)), raises(2070, NAN)},
        {"Q SGN (1, NaN)", zar2math_kernel_ZARTQSGN, two(Q(1), Q(kQNaN)), raises(2071, NAN)},
    });
}

// The nearest whole number follows the caller's rounding mode; the nearest integer too.
TEST_F(ConjugateSimple, NearestUnderEveryRoundingMode) {
    // Ties beside even and odd whole numbers, values that are no ties, and one that is already
    // whole. 1e15 + 0.5 is exact as a double, whose spacing there is 1/8, but becomes a whole
    // number as a float, whose spacing there is 2^26.
    const long double values[] = {2.5L, 3.5L, -2.5L, 0.5L, -0.5L, 1.25L, -1.75L, 1e15L + 0.5L, -7.0L};
    for (const RoundingMode& m : kRoundingModes) {
        // Works out the expected value in the test's own code from the rounding-control bits
        // (0x0C00) of the mode under test. nearbyint follows the mode in force when it is called,
        // so its case holds only while the test itself runs with rounding to nearest; floor, ceil
        // and trunc do not depend on the mode.
        auto round = [&](long double v) {
            switch (m.cw & 0x0C00) {
            case 0x0000: return std::nearbyint(v);   // to nearest, ties to even
            case 0x0400: return std::floor(v);
            case 0x0800: return std::ceil(v);
            default: return std::trunc(v);
            }
        };
        for (long double v : values) {
            SCOPED_TRACE(std::string(m.name) + " " + hex(v));
            // The expected value is taken from the narrowed operand, since narrowing may already
            // have changed v, as it does for 1e15 + 0.5 in single.
            const float s = static_cast<float>(v);
            const double d = static_cast<double>(v);
            run_case({"S NWN", zar2math_kernel_ZARTSNWN, one(S(s)), gives(round(s)), m.cw});
            run_case({"D NWN", zar2math_kernel_ZARTDNWN, one(D(d)), gives(round(d)), m.cw});
            run_case({"Q NWN", zar2math_kernel_ZARTQNWN, one(Q(v)), gives(round(v)), m.cw});
            // Keeps the result within 32 bits; 1e15 + 0.5 would raise the range condition instead
            // of giving an integer.
            if (std::fabs(v) < 1e9L) {
                // The integer comes back in EAX, so the row expects no values and the check is
                // made on the returned outcome.
                Outcome o = run_case({"D NIN", zar2math_kernel_ZARTDNIN, one(D(d)), Leaves{}, m.cw});
                EXPECT_EQ(static_cast<int32_t>(o.eax), static_cast<int32_t>(round(d)));
            }
        }
    }
}

// The NWN entries round ordinary operands themselves: over operands of every class (extended
// values beyond the slot format arrive as its infinities and zeros, rounded in the caller's
// mode), under every rounding mode and with the precision exception unmasked, each leaves what its kernel leaves for the operand
// as its slot holds it, condition included.
// v rounded to F in the rounding mode of the control word cw (exceptions masked).
template <class F>
F rounded_in_mode(long double v, uint16_t cw) {
    // Takes only the two rounding bits from cw and the rest from the library's control word. Both
    // words are variables because fldcw reads its operand from memory.
    const uint16_t mode = static_cast<uint16_t>(kLibraryCW | (cw & 0x0C00)), library = kLibraryCW;
    F out;
    // The narrowing store does the rounding, so it stands in one asm statement with the change of
    // mode and the return to the library's word, and no other floating-point code can run in
    // between under the caller's mode. fst is used rather than fstp because v is an input in st(0)
    // and must still be there afterwards. The extended format needs no rounding.
    if constexpr (sizeof(F) == 4)
        asm volatile("fldcw %2\n\tfsts %0\n\tfldcw %3" : "=m"(out) : "t"(v), "m"(mode), "m"(library));
    else if constexpr (sizeof(F) == 8)
        asm volatile("fldcw %2\n\tfstl %0\n\tfldcw %3" : "=m"(out) : "t"(v), "m"(mode), "m"(library));
    else
        out = v;
    return out;
}

// Runs the kernel on the operand as rounded into its slot and the entry on the unrounded register
// value, and requires the same conditions, stack depth and value from both. The kernel is thus the
// reference here, so an error common to both would not show in this comparison.
template <class F>
void nearest_whole_entry_agrees(void (*entry)(), void (*kernel)()) {
    const long double specials[] = {0.0L, -0.0L, 2.5L, -3.5L, kInf, -kInf, kQNaN, kQUnnormal, kQDenormal,
                                    -kQDenormal, kQMax, 1e18L + 0.5L, std::ldexp(1.0L, -16382), 1e-40L,
                                    1e-310L, 1e300L, 1e39L, static_cast<long double>(FLT_MAX) * 0.75L};
    // The first four differ only in the rounding bits. The last is the first with bit 0x20
    // cleared, which unmasks the precision exception.
    const uint16_t cws[] = {0x0362, 0x0762, 0x0B62, 0x0F62, 0x0342};
    // A long double takes 12 bytes in 32-bit x86 code, but its argument slot takes 16.
    const int w = sizeof(F) == 12 ? 16 : static_cast<int>(sizeof(F));
    for (uint16_t cw : cws) {
        for (int i = 0; i < 4000; ++i) {
            // The first 18 passes use the special values. After them, odd passes draw extended
            // values, which may not fit F, and even passes draw values that F holds exactly.
            const long double v = i < static_cast<int>(std::size(specials)) ? specials[i]
                                  : i % 2 ? random_real<long double>(rng, i)
                                          : static_cast<long double>(random_real<F>(rng, i));
            const F a = rounded_in_mode<F>(v, cw);   // what the slot holds
            // Written as a negated equality so that NaNs, which equal nothing, are skipped as
            // well. Under 0x0342 in single, 2.5 is kept because it is exact, and 1e-40 is skipped
            // because it is not.
            if ((cw & 0x20) == 0 && !(static_cast<long double>(a) == v))
                continue;   // with precision unmasked the rounding into the slot traps in the entry
            SCOPED_TRACE(hex(v) + " width " + std::to_string(w) + " under " + std::to_string(cw));
            SignalRecorder::tokens.clear();
            Outcome k = call_kernel(cw, K(kernel), one(slot(a)).bytes, w);
            // Copied before the list is cleared for the entry's call, which would otherwise add
            // its own conditions to the kernel's.
            const std::vector<int> km = SignalRecorder::messages();
            SignalRecorder::tokens.clear();
            Outcome e = call_register_form(cw, K(entry), {v}, w);
            ASSERT_EQ(SignalRecorder::messages(), km);
            ASSERT_EQ(e.depth, k.depth);
            ASSERT_TRUE(same_value(e.values[0], k.values[0])) << hex(e.values[0]) << " for " << hex(k.values[0]);
            ASSERT_EQ(e.control_after, cw);
        }
    }
}

// A failed ASSERT in the helper returns from the helper only, so the other widths still run.
TEST_F(ConjugateSimple, NearestWholeEntriesAgreeWithTheirKernels) {
    nearest_whole_entry_agrees<float>(_ZARTSNWN, zar2math_kernel_ZARTSNWN);
    nearest_whole_entry_agrees<double>(_ZARTDNWN, zar2math_kernel_ZARTDNWN);
    nearest_whole_entry_agrees<long double>(_ZARTQNWN, zar2math_kernel_ZARTQNWN);
}

// ---------------------------------------------------------------------------------------------
// Random operands against MPFR and glibc.

float (*volatile glibc_rintf)(float) = rintf;
// The pointer itself is volatile, as in the neighbouring declarations, so the compiler has to read
// it and make the call. Called by name, the function could be replaced by inline code or a
// constant, and the comparison would not be with glibc.
double (*volatile glibc_rint)(double) = rint;
long double (*volatile glibc_rintl)(long double) = rintl;
long (*volatile glibc_lrint)(double) = lrint;
float (*volatile glibc_fdimf)(float, float) = fdimf;
double (*volatile glibc_fdim)(double, double) = fdim;
long double (*volatile glibc_fdiml)(long double, long double) = fdiml;
float (*volatile glibc_copysignf)(float, float) = copysignf;
double (*volatile glibc_copysign)(double, double) = copysign;
long double (*volatile glibc_copysignl)(long double, long double) = copysignl;

// The values index kFnName, so both lists must keep the same order.
enum Fn { kNwn, kDim, kSgn };
const char* const kFnName[] = {"NWN", "DIM", "SGN"};

// Picks the kernel by the size of F: 4 bytes S, 8 bytes D, anything else Q. The size of long
// double differs between x86 targets, which is why it is the remaining case.
template <class F>
void (*kernel_of(Fn f))() {
    if constexpr (sizeof(F) == 4)
        return f == kNwn ? zar2math_kernel_ZARTSNWN : f == kDim ? zar2math_kernel_ZARTSDIM : zar2math_kernel_ZARTSSGN;
    else if constexpr (sizeof(F) == 8)
        return f == kNwn ? zar2math_kernel_ZARTDNWN : f == kDim ? zar2math_kernel_ZARTDDIM : zar2math_kernel_ZARTDSGN;
    else
        return f == kNwn ? zar2math_kernel_ZARTQNWN : f == kDim ? zar2math_kernel_ZARTQDIM : zar2math_kernel_ZARTQSGN;
}

// Chooses by size as kernel_of does, so both sides of a comparison have the same width. y is
// ignored for NWN.
template <class F>
F glibc_of(Fn f, F x, F y) {
    if constexpr (sizeof(F) == 4)
        return f == kNwn ? glibc_rintf(x) : f == kDim ? glibc_fdimf(x, y) : glibc_copysignf(x, y);
    else if constexpr (sizeof(F) == 8)
        return f == kNwn ? glibc_rint(x) : f == kDim ? glibc_fdim(x, y) : glibc_copysign(x, y);
    else
        return f == kNwn ? glibc_rintl(x) : f == kDim ? glibc_fdiml(x, y) : glibc_copysignl(x, y);
}

// DIM and SGN take their operand pairs mostly close (so that the difference cancels) and of any
// sign. A result below the normal range may raise underflow (DIM 2060, SGN 2066; DIM Q raises it
// for an extended denormal difference), one beyond it overflow (DIM 2023).
template <class F>
void measure(Fn f) {
    constexpr int p = Format<F>::p;
    constexpr long emin = Format<F>::emin;
    Worst worst;
    // Counts the measured operands only; those that raise a condition are left out.
    int counted = 0;
    for (int i = 0; i < operand_count(); ++i) {
        const F x = random_real<F>(rng, i);
        // A different index from the one for x, so that the two operands do not move through it in
        // step: at i = 9, x gets 9 and y gets 2 + 1 = 3.
        F y = random_real<F>(rng, i / 4 + (i & 1));
        // Every third DIM pair has y = x * (1 + k * 2^-p) with k from -4 to 4, so nearly all
        // leading bits cancel, and k = 0 gives equal operands. The remainder is cast to int before
        // 4 is subtracted, since in the generator's unsigned type the difference would wrap
        // instead of going negative.
        if (f == kDim && i % 3 == 0)
            y = static_cast<F>(x * (1 + static_cast<long double>(static_cast<int>(rng() % 9) - 4) * std::ldexp(1.0L, -p)));
        const Args args = f == kNwn ? one(slot(x)) : two(slot(x), slot(y));
        Outcome o = call_kernel(kThreadCW, K(kernel_of<F>(f)), args.bytes, args.size);
        ASSERT_EQ(o.depth, 1);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp mx, my, ex;
        set_mp(mx, x);
        set_mp(my, y);
        switch (f) {
        // With MPFR_RNDN, mpfr_rint sends ties to the even neighbour, as the kernel does;
        // mpfr_round would send 2.5 to 3.
        case kNwn: mpfr_rint(ex, mx, MPFR_RNDN); break;
        case kDim: mpfr_dim(ex, mx, my, MPFR_RNDN); break;
        case kSgn: mpfr_copysign(ex, mx, my, MPFR_RNDN); break;
        }
        // A condition is accepted only if the exact result justifies it for this function. Such
        // operands are not measured, as there is no ordinary result to compare.
        if (!SignalRecorder::tokens.empty()) {
            ASSERT_TRUE(range_condition<F>(ex, f == kDim ? 2060 : f == kSgn ? 2066 : 0, f == kDim ? 2023 : 0))
                << hex(x) << " " << hex(y);
            continue;
        }
        ++counted;
        // The kernel's result comes in extended precision. The store to a volatile F forces it to
        // the width of F, so that the error is measured on the value a caller would keep.
        volatile F stored = static_cast<F>(o.values[0]);
        // Checked apart from the error because zeros of opposite sign are numerically equal, so a
        // wrong sign on a zero result would not count as an error.
        if (f == kSgn) {
            ASSERT_EQ(std::signbit(stored), std::signbit(y)) << hex(x) << " " << hex(y);
        }
        volatile F lib = glibc_of<F>(f, x, y);
        worst.note(ulps(stored, ex, p, emin), ulps(lib, ex, p, emin), hex(x) + " " + hex(y));
    }
    // The limit comes from the errors gathered in worst, not from a constant in this test.
    const double bound = worst.report(kFnName[f], Format<F>::letter, counted);
    EXPECT_LE(worst.ours, bound);
}

TEST_F(ConjugateSimple, NearestWholeAgainstMpfrAndGlibc) {
    measure<float>(kNwn);
    measure<double>(kNwn);
    measure<long double>(kNwn);
}
TEST_F(ConjugateSimple, PositiveDifferenceAgainstMpfrAndGlibc) {
    measure<float>(kDim);
    measure<double>(kDim);
    measure<long double>(kDim);
}
TEST_F(ConjugateSimple, TransferOfSignAgainstMpfrAndGlibc) {
    measure<float>(kSgn);
    measure<double>(kSgn);
    measure<long double>(kSgn);
}

// The nearest integer of random doubles in and around the 32-bit range: the integer lrint gives,
// or invalid operation (ZAR2023) outside the range.
TEST_F(ConjugateSimple, NearestIntegerAgainstGlibc) {
    for (int i = 0; i < operand_count(); ++i) {
        // A signed 64-bit integer scaled down by 2^0 to 2^39. Shifts of 32 and more bring the
        // magnitude to 2^31 or below, while small shifts mostly leave it far outside: 2^62 becomes
        // 2^27 with a shift of 35 but 2^52 with a shift of 10.
        const double x = std::ldexp(static_cast<double>(static_cast<int64_t>(rng())), -(static_cast<int>(rng() % 40)));
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTDNIN), &x, 8);
        ASSERT_EQ(o.depth, 0);
        // The range is judged after rounding. -2147483648.5 is a tie that goes to the even
        // -2147483648 and is accepted, while 2147483647.5 goes to 2^31 and has to raise 2023.
        const double r = std::nearbyint(x);
        if (r < -2147483648.0 || r > 2147483647.0) {
            ASSERT_EQ(SignalRecorder::messages(), std::vector<int>{2023}) << hex(x);
            // The next operand in range requires an empty list.
            SignalRecorder::tokens.clear();
            continue;
        }
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x);
        // Reached only for values that fit, since the result of lrint is unspecified outside the
        // range of its type.
        ASSERT_EQ(static_cast<int32_t>(o.eax), static_cast<int32_t>(glibc_lrint(x))) << hex(x);
    }
}

// Entries and services: the nearest integer in EAX through the register form and stored as an
// integer by the service; the conjugate's service stores both parts.
TEST_F(ConjugateSimple, EntriesAndServices) {
    // The last argument is the total size of the operands: 8 for one double, 16 for the two parts
    // of the E conjugate, 32 for two extended slots.
    Outcome o = call_register_form(kThreadCW, K(_ZARTDNIN), {-3.5L}, 8);
    EXPECT_EQ(o.depth, 0);
    EXPECT_EQ(static_cast<int32_t>(o.eax), -4);
    o = call_register_form(kThreadCW, K(_ZARTECJG), {1.0L, -2.0L}, 16);
    // Both parts come back on the x87 stack, the first as values[0] and the negated second as
    // values[1].
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(o.values[0], 1.0L);
    EXPECT_EQ(o.values[1], 2.0L);
    o = call_register_form(kThreadCW, K(_ZARTQSGN), {5.0L, -0.0L}, 32);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], -5.0L);
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    ConditionToken fc;
    // The services run under the thread's control word, and the library's is loaded again before
    // the first expectation. Until then the outcomes are only saved in locals.
    load_control_word(kThreadCW);
    double x = 2.5;
    // Starts at a value that is not the expected one, so a service that stored nothing would be
    // noticed; dim below starts at 42 for the same reason.
    int32_t n = 99;
    ZARSDNIN(&x, &fc, &n);
    // Saved at once because the same token is passed to the next service.
    const bool nin_ok = fc.is_success();
    MathComplexS t{3, 4};
    MathComplexS conj{0, 0};
    ZARSTCJG(&t, &fc, &conj);
    const bool cjg_ok = fc.is_success();
    double a = 5, b = 3, d = 0;
    ZARSDDIM(&a, &b, &fc, &d);
    double inf = INFINITY, one_ = 1, dim = 42;
    ConditionToken fc2;
    ZARSDDIM(&inf, &one_, &fc2, &dim);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(nin_ok);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(cjg_ok);
    EXPECT_EQ(conj.re, 3.0f);
    EXPECT_EQ(conj.im, -4.0f);
    EXPECT_EQ(d, 2.0);
    // ZAR2095 through a service with a feedback code: the result is stored, then the code given.
    EXPECT_EQ(fc2.value2, 2095);
    // The first insert of the token names the service that was called.
    EXPECT_EQ(token_inserts(fc2)[0], "ZARSDDIM");
    EXPECT_EQ(dim, INFINITY);
}

}  // namespace
