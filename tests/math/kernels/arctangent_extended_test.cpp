// Extended arctangent kernels against GNU MPFR: random operands of every magnitude for ATN and
// ATD, random pairs in every quadrant with exponents close and far apart for AT2 and A2D, and
// operands crowded at the edges of the kernels' ranges and table rows; the largest error in units
// of the last place printed per kernel next to glibc's atanl and atan2l for the same operands and
// held to it (the degree forms, which glibc lacks, to the same bound); the special operands with
// the conditions they raise; the entries and services.
#include "accuracy.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261227);

long double unit() { return static_cast<long double>(rng() | 1ull << 63) * 0x1p-64L; }   // [0.5, 1)

// A third of any magnitude from 2^-16000 to 2^16000, a third of magnitude 2^-70 to 2^70, a third
// in (-8, 8); signs at random.
long double operand(int i) {
    int e;
    switch (i % 3) {
    case 0: e = static_cast<int>(rng() % 32000) - 16000; break;
    case 1: e = static_cast<int>(rng() % 141) - 70; break;
    default: e = static_cast<int>(rng() % 8) - 4;
    }
    const long double x = std::ldexp(unit(), e);
    return (rng() & 1) ? -x : x;
}

enum Fn { kAtn, kAtd, kAt2, kA2d };
const char* const kName[] = {"ATN", "ATD", "AT2", "A2D"};
void (*const kKernel[])() = {zar2math_kernel_ZARTQATN, zar2math_kernel_ZARTQATD, zar2math_kernel_ZARTQAT2,
                             zar2math_kernel_ZARTQA2D};

long double (*volatile glibc_atanl)(long double) = atanl;
long double (*volatile glibc_atan2l)(long double, long double) = atan2l;

// The exact result at 256 bits; glibc's where it has the function (radians).
void exact(Fn f, long double a, long double b, mpfr_ptr ex) {
    Mp ma, mb;
    mpfr_set_ld(ma, a, MPFR_RNDN);
    mpfr_set_ld(mb, b, MPFR_RNDN);
    switch (f) {
    case kAtn: mpfr_atan(ex, ma, MPFR_RNDN); break;
    case kAtd: mpfr_atanu(ex, ma, 360, MPFR_RNDN); break;
    case kAt2: mpfr_atan2(ex, ma, mb, MPFR_RNDN); break;
    case kA2d: mpfr_atan2u(ex, ma, mb, 360, MPFR_RNDN); break;
    }
}

// One operand set measured into w: the kernel must leave one value and raise nothing (results
// below the normal range are left out: their underflow is the special table's).
void measure_one(Fn f, long double a, long double b, Worst& w) {
    const bool two = f == kAt2 || f == kA2d;
    const Args args = two ? Args{}.add(slot(a)).add(slot(b)) : Args{}.add(slot(a));
    Mp ex;
    exact(f, a, b, ex);
    if (!mpfr_zero_p(ex) && mpfr_get_exp(ex) < -16381)
        return;
    Outcome o = call_kernel(kThreadCW, K(kKernel[f]), args.bytes, args.size);
    ASSERT_EQ(o.depth, 1) << hex(a) << " " << hex(b);
    ASSERT_EQ(o.control_after, kThreadCW);
    ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(a) << " " << hex(b);
    const double e = ulps(o.values[0], ex, 64, -16381);
    double eg = 0;
    if (f == kAtn)
        eg = ulps(glibc_atanl(a), ex, 64, -16381);
    else if (f == kAt2)
        eg = ulps(glibc_atan2l(a, b), ex, 64, -16381);
    w.note(e, eg, hex(a) + (two ? " " + hex(b) : ""));
}

// Pairs: b of any magnitude, a at an exponent distance of up to 70 from it (a third), up to 4
// (a third) or anywhere (a third), both signs.
void pair(int i, long double& a, long double& b) {
    b = operand(i);
    int d;
    switch (i % 3) {
    case 0: d = static_cast<int>(rng() % 141) - 70; break;
    case 1: d = static_cast<int>(rng() % 9) - 4; break;
    default: d = static_cast<int>(rng() % 400) - 200;
    }
    a = std::ldexp(unit(), std::ilogb(b) + 1 + d);
    if (rng() & 1)
        a = -a;
}

struct ArctangentExtended : ::testing::Test {
    SignalRecorder recorder;
};

// Degree forms are held to 2 units, glibc having no degree functions; the radian forms to glibc.
void run(Fn f) {
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        long double a, b = 1;
        if (f == kAt2 || f == kA2d)
            pair(i, a, b);
        else
            a = operand(i);
        measure_one(f, a, b, w);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    const double bound = w.report(kName[f], 'Q', operand_count());
    EXPECT_LE(w.ours, f == kAtd || f == kA2d ? 2.0 : bound) << "at " << w.at;
}

TEST_F(ArctangentExtended, OneArgumentWithinGlibc) { run(kAtn); }
TEST_F(ArctangentExtended, OneArgumentDegreesWithinTwoUlp) { run(kAtd); }
TEST_F(ArctangentExtended, TwoArgumentsWithinGlibc) { run(kAt2); }
TEST_F(ArctangentExtended, TwoArgumentDegreesWithinTwoUlp) { run(kA2d); }

// A pair of positive parts moved to one of the eight octants: bit 2 swaps the parts,
// bit 0 negates a, bit 1 negates b.
void to_octant(int octant, long double& a, long double& b) {
    if (octant & 4)
        std::swap(a, b);
    if (octant & 1)
        a = -a;
    if (octant & 2)
        b = -b;
}

// Operands at the range edges of the kernels and at the edges and middles of the table rows,
// the quotients of the two-argument forms at their region and row edges.
TEST_F(ArctangentExtended, RangeAndRowEdges) {
    std::vector<long double> xs = {0x1p-32L, 0x1p-34L, 0.0625L, 0.125L, 1, 8, 16, 0x1p64L, 0x1p65L, 0x1p66L};
    for (int j = 8; j <= 128; ++j)
        xs.push_back(j / 128.0L + 1 / 256.0L);
    for (int k = 1; k <= 16; ++k)
        xs.push_back(16.0L / (k + 0.5L));
    for (int e = 0; e < 6; ++e)
        for (int f = 0; f <= 16; ++f)
            xs.push_back(std::ldexp(1 + f / 16.0L, e - 3));
    std::vector<long double> qs = {0.0625L, 0.125L, 0.25L, 1};
    for (int i = 0; i <= 160; ++i)
        qs.push_back(i / 160.0L);
    for (int k = 1; k <= 16; ++k)
        qs.push_back((k + 0.5L) / 16);
    Worst w[4];
    for (long double x : xs) {
        for (long double v : {std::nextafter(x, 0.0L), x, std::nextafter(x, 1e30L)}) {
            for (long double s : {v, -v}) {
                measure_one(kAtn, s, 1, w[kAtn]);
                measure_one(kAtd, s, 1, w[kAtd]);
            }
        }
    }
    for (long double q : qs) {
        for (long double v : {std::nextafter(q, 0.0L), q, std::nextafter(q, 2.0L)}) {
            for (long double scale : {1.0L, 0x1p-300L, 0x1p9000L}) {
                for (int octant = 0; octant < 8; ++octant) {
                    long double a = v * 1.375L * scale, b = 1.375L * scale;
                    to_octant(octant, a, b);
                    measure_one(kAt2, a, b, w[kAt2]);
                    measure_one(kA2d, a, b, w[kA2d]);
                }
            }
        }
    }
    for (Fn f : {kAtn, kAtd, kAt2, kA2d}) {
        std::printf("Q%s at the range and row edges: largest error %.4f ulp (at %s)\n", kName[f], w[f].ours,
                    w[f].at.c_str());
        EXPECT_LE(w[f].ours, 2.0) << kName[f];
    }
}

// AT2 takes pairs within 2^+-120 as they are and scales the others by b's exponent: the angle
// of a pair is, to the last bit and with the same exception flags, that of the pair scaled by
// 2^9000 or 2^-9000, in all eight octants; the pairs lie at the window's edges and just beyond,
// on the octant boundaries |a| = |b| and next to them, at the series' bound 1/16 and at random.
TEST_F(ArctangentExtended, TwoArgumentsUnscaledAsScaled) {
    std::vector<std::pair<long double, long double>> pairs;
    for (long double q : {1.0L, 0.0625L, 1 / 160.0L, 0.5L, 0.3L, 0x1p-60L, 0x1p-64L})
        for (long double v : {std::nextafter(q, 0.0L), q, std::nextafter(q, 2.0L)})
            pairs.push_back({v * 1.375L, 1.375L});
    for (int e : {-121, -120, -119, 119, 120, 121})
        for (long double m : {1.0L, 1.9999999999999999999L})
            pairs.push_back({std::ldexp(m, e), std::ldexp(1.25L, e > 0 ? e - 20 : e + 20)});
    for (int i = 0; i < 3000; ++i) {
        const long double b = std::ldexp(unit(), static_cast<int>(rng() % 241) - 120);
        pairs.push_back({std::ldexp(unit(), std::ilogb(b) + 1 + static_cast<int>(rng() % 21) - 10), b});
    }
    int compared = 0;
    for (auto [a0, b0] : pairs) {
        for (int octant = 0; octant < 8; ++octant) {
            long double a = a0, b = b0;
            to_octant(octant, a, b);
            SCOPED_TRACE(hex(a) + " " + hex(b));
            const Args plain = two(slot(a), slot(b));
            const Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQAT2), plain.bytes, plain.size);
            ASSERT_EQ(o.depth, 1);
            for (int k : {9000, -9000}) {
                const Args scaled = two(slot(std::ldexp(a, k)), slot(std::ldexp(b, k)));
                const Outcome s = call_kernel(kThreadCW, K(zar2math_kernel_ZARTQAT2), scaled.bytes, scaled.size);
                ASSERT_EQ(s.depth, 1);
                EXPECT_EQ(std::memcmp(&o.values[0], &s.values[0], 10), 0) << hex(o.values[0]) << " " << k;
                EXPECT_EQ(o.status & 0x3F, s.status & 0x3F) << k;
                ++compared;
            }
        }
    }
    EXPECT_TRUE(SignalRecorder::tokens.empty());
    EXPECT_EQ(compared, static_cast<int>(pairs.size()) * 16);
}

// Under every rounding direction of the thread's control word the table rows and the series
// still serve: every octant within 2 units, one value left, the control word as it was, nothing
// signalled.
TEST_F(ArctangentExtended, TwoArgumentsUnderEveryRounding) {
    for (uint16_t rc : {0x0000, 0x0400, 0x0800, 0x0C00}) {
        const uint16_t cw = static_cast<uint16_t>(kThreadCW | rc);
        double worst = 0;
        std::string at;
        for (int i = 0; i < 20000; ++i) {
            long double a, b;
            pair(i, a, b);
            Mp ex;
            exact(kAt2, a, b, ex);
            if (!mpfr_zero_p(ex) && mpfr_get_exp(ex) < -16381)
                continue;
            const Args args = two(slot(a), slot(b));
            const Outcome o = call_kernel(cw, K(zar2math_kernel_ZARTQAT2), args.bytes, args.size);
            ASSERT_EQ(o.depth, 1) << hex(a) << " " << hex(b);
            ASSERT_EQ(o.control_after, cw);
            ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(a) << " " << hex(b);
            const double e = ulps(o.values[0], ex, 64, -16381);
            if (e > worst)
                worst = e, at = hex(a) + " " + hex(b);
        }
        std::printf("QAT2 under control word %04X: largest error %.4f ulp (at %s)\n", cw, worst, at.c_str());
        EXPECT_LE(worst, 2.0) << std::hex << cw;
    }
}

// The special operands, and the exact angles.
TEST_F(ArctangentExtended, SpecialOperands) {
    const long double kP = 1.57079632679489661926L, kPi = 3.14159265358979323851L;
    const uint16_t kM = kMaskedCW;
    const Slot inf = ext_bits(0x8000000000000000ull, 0x7FFF), minus_inf = ext_bits(0x8000000000000000ull, 0xFFFF);
    const Slot nan = ext_bits(0xC000000000000000ull, 0x7FFF), zero = slot(0.0L), minus_zero = slot(-0.0L);
    const Slot unnormal = ext_bits(0x4000000000000000ull, 0x3FFF);
    const Special cases[] = {
        {"ATN -0", zar2math_kernel_ZARTQATN, one(minus_zero), kThreadCW, 0, -1, Want::kValue, -0.0L},
        {"ATN 2^-40", zar2math_kernel_ZARTQATN, one(slot(0x1p-40L)), kThreadCW, 0, -1, Want::kValue, 0x1p-40L},
        {"ATN denormal", zar2math_kernel_ZARTQATN, one(ext_bits(1, 0)), kThreadCW, 2058, -1, Want::kAny, 0},
        {"ATN pseudo-denormal", zar2math_kernel_ZARTQATN, one(ext_bits(0x8000000000000000ull, 0)), kThreadCW, 0, -1,
         Want::kValue, 0x1p-16382L},
        {"ATN 2^65", zar2math_kernel_ZARTQATN, one(slot(0x1p65L)), kThreadCW, 0, -1, Want::kValue, kP},
        {"ATN -inf", zar2math_kernel_ZARTQATN, one(minus_inf), kThreadCW, 0, -1, Want::kValue, -kP},
        {"ATN 1", zar2math_kernel_ZARTQATN, one(slot(1.0L)), kThreadCW, 0, -1, Want::kValue,
         0.785398163397448309628L},
        {"ATN NaN", zar2math_kernel_ZARTQATN, one(nan), kThreadCW, 2069, -1, Want::kAny, 0},
        {"ATN NaN masked", zar2math_kernel_ZARTQATN, one(nan), kM, 0, 0x01, Want::kNaN, 0},
        {"ATN unnormal", zar2math_kernel_ZARTQATN, one(unnormal), kThreadCW, 2069, -1, Want::kAny, 0},
        {"ATD 8", zar2math_kernel_ZARTQATD, one(slot(8.0L)), kThreadCW, 0, -1, Want::kAny, 0},
        {"ATD 1", zar2math_kernel_ZARTQATD, one(slot(1.0L)), kThreadCW, 0, -1, Want::kValue, 45},
        {"ATD -inf", zar2math_kernel_ZARTQATD, one(minus_inf), kThreadCW, 0, -1, Want::kValue, -90},
        {"ATD 2^80", zar2math_kernel_ZARTQATD, one(slot(0x1p80L)), kThreadCW, 0, -1, Want::kValue, 90},
        {"ATD -0", zar2math_kernel_ZARTQATD, one(minus_zero), kThreadCW, 0, -1, Want::kValue, -0.0L},
        {"ATD NaN", zar2math_kernel_ZARTQATD, one(nan), kThreadCW, 2069, -1, Want::kAny, 0},
        {"AT2 (1, -2)", zar2math_kernel_ZARTQAT2, two(slot(1.0L), slot(-2.0L)), kThreadCW, 0, -1, Want::kAny, 0},
        {"AT2 (2^-70, 1)", zar2math_kernel_ZARTQAT2, two(slot(0x1p-70L), slot(1.0L)), kThreadCW, 0, -1,
         Want::kValue, 0x1p-70L},
        {"AT2 (2^-70, -1)", zar2math_kernel_ZARTQAT2, two(slot(0x1p-70L), slot(-1.0L)), kThreadCW, 0, -1,
         Want::kValue, kPi},
        {"AT2 (-0, -1)", zar2math_kernel_ZARTQAT2, two(minus_zero, slot(-1.0L)), kThreadCW, 0, -1, Want::kValue, -kPi},
        {"AT2 (-0, 1)", zar2math_kernel_ZARTQAT2, two(minus_zero, slot(1.0L)), kThreadCW, 0, -1, Want::kValue, -0.0L},
        {"AT2 (-3, 0)", zar2math_kernel_ZARTQAT2, two(slot(-3.0L), zero), kThreadCW, 0, -1, Want::kValue, -kP},
        {"AT2 (1, -inf)", zar2math_kernel_ZARTQAT2, two(slot(1.0L), minus_inf), kThreadCW, 0, -1, Want::kValue, kPi},
        {"AT2 (-inf, 5)", zar2math_kernel_ZARTQAT2, two(minus_inf, slot(5.0L)), kThreadCW, 0, -1, Want::kValue, -kP},
        {"AT2 (2^70, 1)", zar2math_kernel_ZARTQAT2, two(slot(0x1p70L), slot(1.0L)), kThreadCW, 0, -1, Want::kValue, kP},
        {"AT2 (0, 0)", zar2math_kernel_ZARTQAT2, two(zero, zero), kThreadCW, 2057, -1, Want::kAny, 0},
        {"AT2 (-0, -0)", zar2math_kernel_ZARTQAT2, two(minus_zero, minus_zero), kThreadCW, 2057, -1, Want::kAny, 0},
        {"AT2 (inf, -inf)", zar2math_kernel_ZARTQAT2, two(inf, minus_inf), kThreadCW, 2057, -1, Want::kAny, 0},
        {"AT2 (NaN, 1)", zar2math_kernel_ZARTQAT2, two(nan, slot(1.0L)), kThreadCW, 2070, -1, Want::kAny, 0},
        {"AT2 (1, NaN)", zar2math_kernel_ZARTQAT2, two(slot(1.0L), nan), kThreadCW, 2071, -1, Want::kAny, 0},
        {"AT2 (NaN, 1) masked", zar2math_kernel_ZARTQAT2, two(nan, slot(1.0L)), kM, 0, 0x01, Want::kNaN, 0},
        {"AT2 (2^-16400, 1) underflows", zar2math_kernel_ZARTQAT2, two(slot(0x1p-16400L), slot(1.0L)), kThreadCW,
         2041, -1, Want::kAny, 0},
        {"A2D (1, -1)", zar2math_kernel_ZARTQA2D, two(slot(1.0L), slot(-1.0L)), kThreadCW, 0, -1, Want::kValue, 135},
        {"A2D (-1, 0)", zar2math_kernel_ZARTQA2D, two(slot(-1.0L), zero), kThreadCW, 0, -1, Want::kValue, -90},
        {"A2D (0, 5)", zar2math_kernel_ZARTQA2D, two(zero, slot(5.0L)), kThreadCW, 0, -1, Want::kValue, 0},
        {"A2D (-0, -5)", zar2math_kernel_ZARTQA2D, two(minus_zero, slot(-5.0L)), kThreadCW, 0, -1, Want::kValue, -180},
        {"A2D (1, inf)", zar2math_kernel_ZARTQA2D, two(slot(1.0L), inf), kThreadCW, 0, -1, Want::kValue, 0},
        {"A2D (-1, -inf)", zar2math_kernel_ZARTQA2D, two(slot(-1.0L), minus_inf), kThreadCW, 0, -1, Want::kValue, -180},
        {"A2D (inf, -1)", zar2math_kernel_ZARTQA2D, two(inf, slot(-1.0L)), kThreadCW, 0, -1, Want::kValue, 90},
        {"A2D (2^80, -1)", zar2math_kernel_ZARTQA2D, two(slot(0x1p80L), slot(-1.0L)), kThreadCW, 0, -1, Want::kValue, 90},
        {"A2D (1, -2^80)", zar2math_kernel_ZARTQA2D, two(slot(1.0L), slot(-0x1p80L)), kThreadCW, 0, -1, Want::kValue, 180},
        {"A2D (0, 0) divides by zero", zar2math_kernel_ZARTQA2D, two(zero, zero), kThreadCW, 2057, -1, Want::kAny, 0},
        {"A2D (inf, inf)", zar2math_kernel_ZARTQA2D, two(inf, inf), kThreadCW, 2057, -1, Want::kAny, 0},
        {"A2D (0, 0) masked", zar2math_kernel_ZARTQA2D, two(zero, zero), kM, 0, 0x05, Want::kNaN, 0},
        {"A2D (inf, -inf) masked", zar2math_kernel_ZARTQA2D, two(inf, minus_inf), kM, 0, 0x01, Want::kNaN, 0},
    };
    for (const Special& c : cases)
        run_special(c);
}

// The quoted values of the two-argument forms and of ATD of 8, to the last place.
TEST_F(ArctangentExtended, QuotedValues) {
    struct Case {
        Fn f;
        long double a, b;
        const char* exact;   // decimal, to 30 digits
    } const cases[] = {
        {kAt2, 1, -2, "2.67794504458898712224838715182"},
        {kAt2, 2, 1, "1.10714871779409050301706546018"},
        {kAtd, 8, 1, "82.8749836510982024380466991588"},
    };
    for (const Case& c : cases) {
        Mp ex;
        mpfr_set_str(ex, c.exact, 10, MPFR_RNDN);
        const Args args = c.f == kAtd ? one(slot(c.a)) : two(slot(c.a), slot(c.b));
        Outcome o = call_kernel(kThreadCW, K(kKernel[c.f]), args.bytes, args.size);
        EXPECT_LE(ulps(o.values[0], ex, 64, -16381), 1.0) << kName[c.f] << " " << hex(c.a);
    }
}

// The entries and the services, with the feedback code.
TEST_F(ArctangentExtended, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTQATN), {1.0L}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 0.785398163397448309628L);
    o = call_register_form(kThreadCW, K(_ZARTQATD), {-1.0L}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], -45);
    o = call_register_form(kThreadCW, K(_ZARTQAT2), {1.0L, -1.0L}, 32);
    ASSERT_EQ(o.depth, 1);
    EXPECT_LE(std::fabs(o.values[0] - 2.35619449019234492885L), 0x1p-62L);
    o = call_register_form(kThreadCW, K(_ZARTQA2D), {-1.0L, -1.0L}, 32);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], -135);
    EXPECT_EQ(o.control_after, kThreadCW);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    long double a = 0, b = 0, r = 42;
    load_control_word(kThreadCW);
    ZARSQAT2(&a, &b, &fc, &r);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    const uint16_t cw = control_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2057);
    EXPECT_EQ(token_inserts(fc)[0], "ZARSQAT2");
    EXPECT_EQ(r, 42);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(sw & 0x4500, 0x4100);
    a = 1, b = 1;
    load_control_word(kThreadCW);
    ZARSQA2D(&a, &b, &fc, &r);
    ZARSQATD(&a, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r, 45);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
