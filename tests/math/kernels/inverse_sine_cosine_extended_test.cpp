// Extended arcsine and arccosine kernels against GNU MPFR: random operands over (-1, 1) of every
// magnitude down to 2^-16000 and crowded toward ±1, and operands at the range edges and table row
// edges; the largest error in units of the last place printed per kernel next to glibc's asinl
// and acosl for the same operands and held to it (the degree forms, which glibc lacks, to 2
// units); the special operands with the conditions they raise; the entries and services.
#include "accuracy.h"

namespace {

using namespace mathtest;

// All random operands in this file come from this one generator. The fixed seed makes a run
// repeatable, but the state carries over from test to test, so a test run alone can meet other
// operands than it does after its neighbours.
std::mt19937_64 rng(20261230);

// The shift binds before the OR, so bit 63 is set in every draw. The integer lies in [2^63, 2^64),
// fills the 64-bit significand exactly, and the scaling by 2^-64 rounds nothing.
long double unit() { return static_cast<long double>(rng() | 1ull << 63) * 0x1p-64L; }   // [0.5, 1)

// A third in (-1, 1), a third of magnitude 2^-16000 to 1, a third within 2^-1 to 2^-64 of ±1.
long double operand(int i) {
    // Each case yields a magnitude from 0 up to but not including 1, and the last line gives it a
    // random sign. Case 0 maps [0.5, 1) to [0, 1) exactly: 0.75 becomes 0.5.
    long double x;
    switch (i % 3) {
    case 0: x = unit() * 2 - 1; break;
    // The shift is at most 15999, so the smallest magnitude is 2^-1 * 2^-15999 = 2^-16000, still a
    // normal number (those reach down to 2^-16382).
    case 1: x = std::ldexp(unit(), -static_cast<int>(rng() % 16000)); break;
    // With the largest shift, 63, the distance from 1 is at least 2^-64, the spacing of the format
    // just below 1, so x never rounds to 1 itself.
    default: x = 1 - std::ldexp(unit(), -static_cast<int>(rng() % 64));
    }
    return (rng() & 1) ? -x : x;
}

// The values index kName, kKernel and the array of Worst in RangeAndRowEdges; a new function must
// take the same position in all of them.
enum Fn { kAsn, kAcs, kAsd, kAcd };
const char* const kName[] = {"ASN", "ACS", "ASD", "ACD"};
void (*const kKernel[])() = {zar2math_kernel_ZARTQASN, zar2math_kernel_ZARTQACS, zar2math_kernel_ZARTQASD,
                             zar2math_kernel_ZARTQACD};
// Volatile makes each call load the pointer afresh, so the compiler can't fold the call or put its
// own version in place of the library's function.
long double (*volatile glibc_asinl)(long double) = asinl;
long double (*volatile glibc_acosl)(long double) = acosl;

// Runs one kernel on x, works out the reference with MPFR and notes both errors in w. The
// assertions return from this function only, so a caller with a loop has to look for the failure
// itself.
void measure_one(Fn f, long double x, Worst& w) {
    Mp in, ex;
    mpfr_set_ld(in, x, MPFR_RNDN);
    switch (f) {
    case kAsn: mpfr_asin(ex, in, MPFR_RNDN); break;
    case kAcs: mpfr_acos(ex, in, MPFR_RNDN); break;
    // The last argument is the number of units in a full turn, so 360 gives degrees: the arcsine
    // of 0.5 becomes 30.
    case kAsd: mpfr_asinu(ex, in, 360, MPFR_RNDN); break;
    case kAcd: mpfr_acosu(ex, in, 360, MPFR_RNDN); break;
    }
    // MPFR's significands lie in [0.5, 1), so the smallest normal number, 2^-16382, has exponent
    // -16381. Zero has no exponent and must be ruled out before mpfr_get_exp; acos(1) gets here
    // that way.
    if (!mpfr_zero_p(ex) && mpfr_get_exp(ex) < -16381)
        return;   // below the normal range: the special table's
    const Slot s = slot(x);
    Outcome o = call_kernel(kThreadCW, K(kKernel[f]), s.bytes, s.size);
    // Exactly one x87 register may hold a result, the control word must come back unchanged, and
    // no condition may have been raised, before the value is worth measuring.
    ASSERT_EQ(o.depth, 1) << hex(x);
    ASSERT_EQ(o.control_after, kThreadCW);
    ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x);
    // Stays 0 for the degree forms, which have no glibc result to compare; run therefore holds
    // them to a fixed limit.
    double eg = 0;
    if (f == kAsn)
        eg = ulps(glibc_asinl(x), ex, 64, -16381);
    else if (f == kAcs)
        eg = ulps(glibc_acosl(x), ex, 64, -16381);
    // 64 is the significand's width and -16381 the exponent of the smallest normal number, as
    // above. The operand goes along in hex so that the worst case can be repeated bit for bit.
    w.note(ulps(o.values[0], ex, 64, -16381), eg, hex(x));
}

// GoogleTest builds a new fixture for each test, so each has its own recorder, while the checks
// read the tokens through the class's static member.
struct InverseSineCosineExtended : ::testing::Test {
    SignalRecorder recorder;
};

void run(Fn f) {
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        // A fatal failure ends only measure_one; without the check after it, a broken kernel would
        // fail again for each remaining operand.
        measure_one(f, operand(i), w);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    const double bound = w.report(kName[f], 'Q', operand_count());
    EXPECT_LE(w.ours, f == kAsd || f == kAcd ? 2.0 : bound) << "at " << w.at;
}

TEST_F(InverseSineCosineExtended, ArcsineWithinGlibc) { run(kAsn); }
TEST_F(InverseSineCosineExtended, ArccosineWithinGlibc) { run(kAcs); }
TEST_F(InverseSineCosineExtended, ArcsineDegreesWithinTwoUlp) { run(kAsd); }
TEST_F(InverseSineCosineExtended, ArccosineDegreesWithinTwoUlp) { run(kAcd); }

// The range edges (2^-34, 2^-32, 0.171875, 0.96878, 1) and the edges of every table row, from
// both sides, with both signs: the forms agree across them to extended accuracy.
TEST_F(InverseSineCosineExtended, RangeAndRowEdges) {
    std::vector<long double> xs = {0x1p-34L, 0x1p-32L, 0.171875L, 0.96878L, 0x3FFEF800 / 65536.0L / 32768 * 2,
                                   1};
    // Every row edge i/64 is exact in binary. The first, 11/64 = 0.171875, and the last, 1, are
    // also in the list above; measuring them twice does not change a maximum.
    for (int i = 11; i <= 64; ++i)
        xs.push_back(i / 64.0L);
    Worst w[4];
    // nextafter gives the closest number on either side of each edge. The upper neighbour of 1
    // lies outside the domain and is dropped by the test on fabs.
    for (long double x : xs)
        for (long double v : {std::nextafter(x, 0.0L), x, std::nextafter(x, 2.0L)})
            for (long double s : {v, -v})
                if (std::fabs(s) <= 1)
                    for (Fn f : {kAsn, kAcs, kAsd, kAcd})
                        measure_one(f, s, w[f]);
    for (Fn f : {kAsn, kAcs, kAsd, kAcd}) {
        std::printf("Q%s at the range and row edges: largest error %.4f ulp (at %s)\n", kName[f], w[f].ours,
                    w[f].at.c_str());
        // The limit here is 2 units for the radian forms too; glibc's errors are collected but not
        // compared.
        EXPECT_LE(w[f].ours, 2.0) << kName[f];
    }
}

TEST_F(InverseSineCosineExtended, SpecialOperands) {
    const long double kP = 1.57079632679489661926L, kPi = 3.14159265358979323851L;
    const uint16_t kM = kMaskedCW;
    // ext_bits takes the significand, then the word with sign and exponent. The denormal is the
    // smallest one, 2^-16445. The unnormal has a nonzero exponent but a clear integer bit, an
    // encoding the x87 rejects as invalid.
    const Slot inf = ext_bits(0x8000000000000000ull, 0x7FFF), minus_inf = ext_bits(0x8000000000000000ull, 0xFFFF);
    const Slot nan = ext_bits(0xC000000000000000ull, 0x7FFF), denormal = ext_bits(1, 0);
    const Slot unnormal = ext_bits(0x4000000000000000ull, 0x3F00);
    // The number after the control word is the expected message, 0 for none. Some operands appear
    // under both control words: the degree arcsine of 1.5 raises 2016 under kThreadCW but returns
    // a NaN without a message under kM. Unnormals depend on kernel and exponent: the arcsine gives
    // 2058 for exponent word 0x3F00 and 2069 for 0x3FFE.
    const Special cases[] = {
        {"ASN 1.5", zar2math_kernel_ZARTQASN, one(slot(1.5L)), kThreadCW, 2016, -1, Want::kAny, 0},
        {"ASN -inf", zar2math_kernel_ZARTQASN, one(minus_inf), kThreadCW, 2016, -1, Want::kAny, 0},
        {"ASN next above 1", zar2math_kernel_ZARTQASN, one(slot(std::nextafter(1.0L, 2.0L))), kThreadCW, 2016, -1,
         Want::kAny, 0},
        {"ASN -1", zar2math_kernel_ZARTQASN, one(slot(-1.0L)), kThreadCW, 0, -1, Want::kValue, -kP},
        {"ASN 1", zar2math_kernel_ZARTQASN, one(slot(1.0L)), kThreadCW, 0, -1, Want::kValue, kP},
        {"ASN denormal", zar2math_kernel_ZARTQASN, one(denormal), kThreadCW, 2058, -1, Want::kAny, 0},
        {"ASN unnormal", zar2math_kernel_ZARTQASN, one(unnormal), kThreadCW, 2058, -1, Want::kAny, 0},
        {"ASN unnormal near 1", zar2math_kernel_ZARTQASN, one(ext_bits(0x4000000000000000ull, 0x3FFE)), kThreadCW,
         2069, -1, Want::kAny, 0},
        {"ASN 2^-40", zar2math_kernel_ZARTQASN, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue, 0x1p-40L},
        {"ASN -0", zar2math_kernel_ZARTQASN, one(slot(-0.0L)), kThreadCW, 0, -1, Want::kValue, -0.0L},
        {"ASN NaN", zar2math_kernel_ZARTQASN, one(nan), kThreadCW, 2069, -1, Want::kAny, 0},
        {"ASN NaN masked", zar2math_kernel_ZARTQASN, one(nan), kM, 0, 0x01, Want::kNaN, 0},
        {"ACS denormal", zar2math_kernel_ZARTQACS, one(denormal), kThreadCW, 0, -1, Want::kValue, kP},
        {"ACS 1", zar2math_kernel_ZARTQACS, one(slot(1.0L)), kThreadCW, 0, -1, Want::kValue, 0.0L},
        {"ACS -1", zar2math_kernel_ZARTQACS, one(slot(-1.0L)), kThreadCW, 0, -1, Want::kValue, kPi},
        {"ACS 1.5", zar2math_kernel_ZARTQACS, one(slot(1.5L)), kThreadCW, 2016, -1, Want::kAny, 0},
        {"ACS -1.5", zar2math_kernel_ZARTQACS, one(slot(-1.5L)), kThreadCW, 2016, -1, Want::kAny, 0},
        {"ACS +inf", zar2math_kernel_ZARTQACS, one(inf), kThreadCW, 2016, -1, Want::kAny, 0},
        {"ACS NaN", zar2math_kernel_ZARTQACS, one(nan), kThreadCW, 2069, -1, Want::kAny, 0},
        {"ACS NaN masked", zar2math_kernel_ZARTQACS, one(nan), kM, 0, 0x01, Want::kNaN, 0},
        {"ASD 1.5", zar2math_kernel_ZARTQASD, one(slot(1.5L)), kThreadCW, 2016, -1, Want::kAny, 0},
        {"ASD 1.5 masked", zar2math_kernel_ZARTQASD, one(slot(1.5L)), kM, 0, 0x01, Want::kNaN, 0},
        {"ASD -1", zar2math_kernel_ZARTQASD, one(slot(-1.0L)), kThreadCW, 0, -1, Want::kValue, -90},
        {"ASD 1", zar2math_kernel_ZARTQASD, one(slot(1.0L)), kThreadCW, 0, -1, Want::kValue, 90},
        {"ASD 0.5", zar2math_kernel_ZARTQASD, one(slot(0.5L)), kThreadCW, 0, -1, Want::kValue, 30},
        {"ASD -0", zar2math_kernel_ZARTQASD, one(slot(-0.0L)), kThreadCW, 0, -1, Want::kValue, -0.0L},
        {"ASD NaN", zar2math_kernel_ZARTQASD, one(nan), kThreadCW, 2069, -1, Want::kAny, 0},
        {"ASD -inf masked", zar2math_kernel_ZARTQASD, one(minus_inf), kM, 0, 0x01, Want::kNaN, 0},
        {"ACD 2^-70", zar2math_kernel_ZARTQACD, one(slot(0x1p-70L)), kThreadCW, 0, -1, Want::kValue, 90},
        {"ACD denormal", zar2math_kernel_ZARTQACD, one(ext_bits(1, 0)), kThreadCW, 0, -1, Want::kValue, 90},
        {"ACD 1", zar2math_kernel_ZARTQACD, one(slot(1.0L)), kThreadCW, 0, -1, Want::kValue, 0},
        {"ACD -1", zar2math_kernel_ZARTQACD, one(slot(-1.0L)), kThreadCW, 0, -1, Want::kValue, 180},
        {"ACD 0.5", zar2math_kernel_ZARTQACD, one(slot(0.5L)), kThreadCW, 0, -1, Want::kValue, 60},
        {"ACD unnormal", zar2math_kernel_ZARTQACD, one(ext_bits(0x4000000000000000ull, 0x3F00)), kThreadCW, 2069, -1,
         Want::kAny, 0},
        {"ACD -1.5", zar2math_kernel_ZARTQACD, one(slot(-1.5L)), kThreadCW, 2016, -1, Want::kAny, 0},
    };
    for (const Special& c : cases)
        run_special(c);
}

// The entries and the services, with the feedback code.
TEST_F(InverseSineCosineExtended, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTQASN), {0.5L}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 0.523598775598298873077L);
    // 120 is representable, so the comparison is exact and leaves no room for even one unit of
    // error.
    o = call_register_form(kThreadCW, K(_ZARTQACD), {-0.5L}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 120);
    EXPECT_EQ(o.control_after, kThreadCW);

    ConditionToken fc;
    // Filling the token with a pattern shows that the fields checked below were written by the
    // service; r = 42 likewise shows whether the result was touched.
    std::memset(&fc, 0xEE, sizeof fc);
    long double x = 2, r = 42;
    load_control_word(kThreadCW);
    ZARSQACS(&x, &fc, &r);
    uint16_t sw;
    // fxam examines the top of the register stack and must follow the service at once, before
    // other floating-point code uses the stack. The control word is also read before kLibraryCW is
    // loaded, which would hide a change.
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    const uint16_t cw = control_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2016);
    EXPECT_EQ(token_inserts(fc)[0], "ZARSQACS");
    EXPECT_EQ(r, 42);
    EXPECT_EQ(cw, kThreadCW);
    // The mask keeps C3, C2 and C0. C3 and C0 set with C2 clear means an empty register, so the
    // service left nothing on the stack.
    EXPECT_EQ(sw & 0x4500, 0x4100);
    x = 0.5L;
    load_control_word(kThreadCW);
    ZARSQASD(&x, &fc, &r);
    load_control_word(kLibraryCW);
    // The same token held 2016 from the first call, so this also shows that a successful call
    // overwrites it.
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r, 30);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
