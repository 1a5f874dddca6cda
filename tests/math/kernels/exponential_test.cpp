// Exponential kernels against GNU MPFR: random operands over the whole range whose result is a
// normal number of the format (and tiny ones, whose result is 1 or just off it), the largest
// error in units of the last place printed per kernel next to glibc's expf, exp and expl for
// the same operands, and held to it; the special operands with the conditions they raise
// (through the kernel handler and its fix-ups), the IEEE results under a masked control word,
// and the entries and services.
#include "accuracy.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261228);

// A value uniform in [lo, hi] with every significand bit random.
long double uniform(long double lo, long double hi) {
    const long double u = static_cast<long double>(rng()) * 0x1p-64L;
    return lo + (hi - lo) * u;
}

// Operands: a quarter over the whole normal-result range, a quarter within 1 of 0, a quarter
// tiny (every binade down to the denormals), a quarter near the overflow and underflow edges.
template <class F>
F operand(int i, long double lo, long double hi, int min_exp) {
    long double x;
    switch (i % 4) {
    case 0:
        x = uniform(lo, hi);
        break;
    case 1:
        x = uniform(-1, 1);
        break;
    case 2:
        x = std::ldexp(uniform(0.5L, 1), -static_cast<int>(rng() % static_cast<uint64_t>(-min_exp)));
        if (rng() & 1)
            x = -x;
        break;
    default:
        x = (rng() & 1) ? uniform(hi - 8, hi) : uniform(lo, lo + 8);
    }
    F f = static_cast<F>(x);
    if (f > hi || f < lo)
        f = 0;
    return f;
}

float (*volatile glibc_expf)(float) = expf;
double (*volatile glibc_exp)(double) = exp;
long double (*volatile glibc_expl)(long double) = expl;

template <class F>
void measure(void (*kernel)(), long double lo, long double hi, int min_exp, uint16_t cw = kThreadCW) {
    using Fm = Format<F>;
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        const F x = operand<F>(i, lo, hi, min_exp);
        const Slot s = slot(x);
        Outcome o = call_kernel(cw, K(kernel), s.bytes, s.size);
        ASSERT_EQ(o.depth, 1) << hex(x);
        ASSERT_EQ(o.control_after, cw);
        ASSERT_TRUE(SignalRecorder::tokens.empty()) << hex(x);
        Mp in, exact;
        set_mp(in, x);
        mpfr_exp(exact, in, MPFR_RNDN);
        const F got = static_cast<F>(o.values[0]);   // what the caller stores
        F lib;
        if constexpr (sizeof(F) == 4)
            lib = glibc_expf(x);
        else if constexpr (sizeof(F) == 8)
            lib = glibc_exp(x);
        else
            lib = glibc_expl(x);
        w.note(ulps(got, exact, Fm::p, Fm::emin), ulps(lib, exact, Fm::p, Fm::emin), hex(x));
    }
    const double bound = w.report("EXP", Fm::letter, operand_count());
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

struct Exponential : ::testing::Test {
    SignalRecorder recorder;
};

}  // namespace

// The single exponential's constants: log2 e, the least normal single, the bounds on |x|, the
// shifts and scales, and 128·log2 e.
extern "C" const unsigned char zar2math_single_exp[];

namespace {

// The bounds of the single exponential's table way: up to 86.64 |x·log2 e| stays below 125,
// where its power of two holds, however the product rounds; from there to the largest and least
// x, whose results are the single range's ends to within 2^-18, x·log2 e -+ 4 does too, and the
// next single beyond either gives a result outside the single range, so that the way takes
// every x whose result is a normal single. The way computes u = 128·x·log2 e by the double
// 128·log2 e and shifts u by 512: exactly 128 times the product by log2 e and its shift by 4.
TEST_F(Exponential, ShortTableBoundsKeepThePowerOfTwoInRange) {
    double log2e;
    float c[5];
    std::memcpy(&log2e, zar2math_single_exp, 8);
    std::memcpy(c, zar2math_single_exp + 8, sizeof c);
    const float least = c[0], bound = c[1], upper = c[2], lower = c[3], shift = c[4];
    EXPECT_EQ(least, 0x1p-126f);
    Mp t, l, e;
    mpfr_set_d(l, log2e, MPFR_RNDN);
    mpfr_const_log2(t, MPFR_RNDN);
    mpfr_ui_div(t, 1, t, MPFR_RNDN);
    mpfr_sub(t, t, l, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(t, MPFR_RNDN)), 0x1p-52) << "log2 e";
    // |x·log2 e| rounded away from zero at 53 bits.
    auto magnitude = [&](float x) {
        mpfr_mul_d(t, l, std::fabs(x), MPFR_RNDU);
        mpfr_mul_d(t, t, 1 + 0x1p-52, MPFR_RNDU);
        return mpfr_get_d(t, MPFR_RNDU);
    };
    EXPECT_LT(magnitude(bound), 125.0);
    EXPECT_GT(bound, 86.6f);
    EXPECT_EQ(shift, 512.0f);
    double log2e_128;
    std::memcpy(&log2e_128, zar2math_single_exp + 40, 8);
    EXPECT_EQ(log2e_128, 128 * log2e);
    EXPECT_LT(magnitude(upper) - shift / 128, 125.0);
    EXPECT_LT(magnitude(lower) - shift / 128, 125.0);
    auto exp_of = [&](float x) {
        mpfr_set_flt(e, x, MPFR_RNDN);
        mpfr_exp(e, e, MPFR_RNDN);
        return mpfr_get_ld(e, MPFR_RNDN);
    };
    EXPECT_LT(exp_of(upper), 0x1.fffffep127L * (1 - 0x1p-18L));
    EXPECT_GT(exp_of(std::nextafter(upper, INFINITY)), 0x1.fffffep127L);
    EXPECT_GT(exp_of(lower), 0x1p-126L * (1 + 0x1p-18L));
    EXPECT_LT(exp_of(std::nextafter(lower, -INFINITY)), 0x1p-126L);
}

// The slot the register-form entry gives the kernel: x rounded to single under the rounding
// of cw, every exception masked (as the entry's second store does where the first raised one).
float slot_under(uint16_t cw, long double x) {
    float f;
    load_control_word(static_cast<uint16_t>(cw | 0x3F));
    asm volatile("fldt %1\n\tfstps %0" : "=m"(f) : "m"(x));
    load_control_word(kLibraryCW);
    return f;
}

// The single register-form entry computes the exponential of an ordinary operand itself by the
// kernel's own code: its result is the kernel's bit for bit, and where the kernel raises a
// condition the entry raises the same ones, for operands at the edges of the entry's way
// (zeros, the least normal single and extended values below it, the bound 86.64 either side),
// of the single range of the result (overflow and underflow thresholds either side, the
// largest and least normal and the denormal results), infinities, NaNs, unsupported encodings, extended operands
// beyond the single range and random operands, some extended values between singles, under
// the thread's control word, masked ones, the precisions of 53 and 24 bits, the directed
// roundings and one that opens the denormal-operand exception (where the entry leaves the work
// to the kernel). The control word comes back unchanged and the x87 stack holds the result.
TEST_F(Exponential, ShortEntryMatchesItsKernel) {
    auto s = [](uint32_t b) {
        float f;
        std::memcpy(&f, &b, 4);
        return static_cast<long double>(f);
    };
    const long double bound = s(0x42AD47AE);
    std::vector<long double> operands = {
        0.0L, -0.0L, 1.0L, -1.0L, 0.5L, 0x1p-126L, -0x1p-126L, 0x1p-126L * (1 - 0x1p-30L), -0x1p-127L, 0x1p-149L,
        -0x1p-149L, 0x1p-150L, 1e-4000L, -1e-4000L, s(0x007FFFFF), bound, -bound, s(0x42AD47AF), s(0xC2AD47AF),
        bound * (1 + 0x1p-40L), s(0x42AD495F), s(0x42B17217), s(0x42B17218), s(0xC2AEAC4F), s(0xC2AEAC50),
        -103.27892L, -103.9721L, -104.0L, -150.0L, 89.0L, 100.0L, 1e30L, -1e30L, s(0x7F7FFFFF), s(0xFF7FFFFF), 1e39L,
        -1e39L, INFINITY, -INFINITY, s(0x7FC00000), s(0xFFC00000), s(0x7FA00000),
        from_bits(0xA000000000000000ull, 0x7FFF), from_bits(0xC000000000000001ull, 0xFFFF),
        from_bits(0x4000000000000000ull, 0x7FFF), from_bits(0x4000000000000000ull, 0x4002),
        from_bits(0x8000000000000001ull, 0),
        // Just above the least normal single, and values beyond 86.64 and -86.64 that round to
        // them in the slot.
        s(0x00800001), s(0x80800001), -bound * (1 + 0x1p-40L), bound * (1 + 0x1p-26L), -0x1p-126L * (1 - 0x1p-30L)};
    std::mt19937_64 gen(20261228);
    auto between = [&](long double lo, long double hi) {
        return lo + (hi - lo) * (static_cast<long double>(gen()) * 0x1p-64L);
    };
    for (int i = 0; i < 20000; ++i) {
        long double x = static_cast<float>(i % 4 == 0 ? between(-1, 1) : between(-110, 95));
        if (i % 5 == 0)
            x *= 1.0L + static_cast<long double>(static_cast<int32_t>(gen() & 0xFFFF) - 0x8000) * 0x1p-50L;
        operands.push_back(x);
    }
    for (const uint16_t cw : {kThreadCW, kMaskedCW, kUnderflowMaskedCW, uint16_t(0x0262), uint16_t(0x0062),
                              uint16_t(0x0762), uint16_t(0x0B62), uint16_t(0x0F62), uint16_t(kThreadCW & ~0x02)})
        for (const long double x : operands) {
            const Slot sl = slot(slot_under(cw, x));
            SignalRecorder::tokens.clear();
            const Outcome k = call_kernel(cw, K(zar2math_kernel_ZARTSEXP), sl.bytes, sl.size);
            const std::vector<int> want = SignalRecorder::messages();
            SignalRecorder::tokens.clear();
            const Outcome e = call_register_form(cw, K(_ZARTSEXP), {x}, 4);
            ASSERT_EQ(SignalRecorder::messages(), want) << hex(x) << " cw " << cw;
            ASSERT_EQ(e.control_after, cw) << hex(x);
            if (!want.empty())
                continue;
            ASSERT_EQ(e.depth, 1) << hex(x) << " cw " << cw;
            ASSERT_EQ(std::memcmp(&e.values[0], &k.values[0], 10), 0)
                << hex(x) << " cw " << cw << ": entry " << hex(e.values[0]) << ", kernel " << hex(k.values[0]);
        }
    SignalRecorder::tokens.clear();
}

TEST_F(Exponential, ShortWithinGlibc) { measure<float>(zar2math_kernel_ZARTSEXP, -87.33L, 88.72L, -149); }
// A precision of 53 bits takes the table way too.
TEST_F(Exponential, ShortWithinGlibcAtDoublePrecision) {
    measure<float>(zar2math_kernel_ZARTSEXP, -87.33L, 88.72L, -149, 0x0262);
}
TEST_F(Exponential, LongWithinGlibc) { measure<double>(zar2math_kernel_ZARTDEXP, -708.39L, 709.78L, -1074); }
TEST_F(Exponential, ExtendedWithinGlibc) { measure<long double>(zar2math_kernel_ZARTQEXP, -11355.13L, 11356.52L, -16445); }

// ---------------------------------------------------------------------------------------------
// Complex single and double: e^(a + b·i). The imaginary parts: 40 % within 10 of 0, 20 % near a
// multiple of π/2 (up to 10^6 of them, where the hardware sine and cosine lose their accuracy
// and the kernel reduces b itself), 20 % of every magnitude up to 2^31 and 20 % from 2^31 to
// 2^62 (the partial remainder). Each part's error in units of its own last place, the parts
// that are normal numbers of the format counted; glibc's cexpf and cexp beside.

extern "C" __complex__ float cexpf(__complex__ float);
extern "C" __complex__ double cexp(__complex__ double);
__complex__ float (*volatile glibc_cexpf)(__complex__ float) = cexpf;
__complex__ double (*volatile glibc_cexp)(__complex__ double) = cexp;

long double imaginary_operand(int i) {
    long double b;
    switch (i % 5) {
    case 0:
    case 1:
        b = uniform(-10, 10);
        break;
    case 2:
        b = static_cast<long double>(rng() % 1000000) * 1.5707963267948966192313216916397514L +
            std::ldexp(uniform(-1, 1), -static_cast<int>(rng() % 40));
        break;
    case 3:
        b = std::exp2(uniform(-20, 31));
        break;
    default:
        b = std::exp2(uniform(31, 62));
    }
    return (rng() & 1) ? -b : b;
}

template <class F>
void measure_complex(void (*kernel)(), long double lo, long double hi) {
    using Fm = Format<F>;
    const long emax = sizeof(F) == 4 ? 128 : 1024;
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        const F ab[2] = {static_cast<F>(uniform(lo, hi)), static_cast<F>(imaginary_operand(i))};
        Outcome o = call_kernel(kThreadCW, K(kernel), ab, sizeof ab);
        ASSERT_EQ(o.depth, 2) << hex(ab[0]) << " " << hex(ab[1]);
        ASSERT_EQ(o.control_after, kThreadCW);
        if (!SignalRecorder::tokens.empty()) {   // a part underflowed: not measured
            SignalRecorder::tokens.clear();
            continue;
        }
        Mp a, b, e, c, sn;
        set_mp(a, ab[0]);
        set_mp(b, ab[1]);
        mpfr_exp(e, a, MPFR_RNDN);
        mpfr_sin_cos(sn, c, b, MPFR_RNDN);
        mpfr_mul(c, c, e, MPFR_RNDN);
        mpfr_mul(sn, sn, e, MPFR_RNDN);
        F lib_parts[2];
        if constexpr (sizeof(F) == 4)
            glibc_complex(glibc_cexpf, ab, lib_parts);
        else
            glibc_complex(glibc_cexp, ab, lib_parts);
        const F parts[2] = {static_cast<F>(o.values[0]), static_cast<F>(o.values[1])};
        mpfr_ptr const exact[2] = {c, sn};
        note_complex(w, parts, lib_parts, exact, ab, emax);
    }
    w.report("EXP", Fm::letter == 'S' ? 'T' : 'E', operand_count());
    EXPECT_LE(w.ours, std::max(w.glibc, 1.0)) << "at " << w.at;
}

TEST_F(Exponential, ComplexShortWithinGlibc) { measure_complex<float>(zar2math_kernel_ZARTTEXP, -80, 80); }
TEST_F(Exponential, ComplexLongWithinGlibc) { measure_complex<double>(zar2math_kernel_ZARTEEXP, -700, 700); }

// Complex extended: the same imaginary parts, and beyond 2^62 up to 2^64; real parts over the
// whole extended range; glibc's cexpl beside.
extern "C" __complex__ long double cexpl(__complex__ long double);
__complex__ long double (*volatile glibc_cexpl)(__complex__ long double) = cexpl;

TEST_F(Exponential, ComplexExtendedWithinGlibc) {
    using Fm = Format<long double>;
    Worst w;
    for (int i = 0; i < operand_count(); ++i) {
        long double ab[3] = {};   // ab[0] and ab[2]: the parts
        ab[0] = uniform(-11000, 11000);
        ab[2] = i % 7 == 6 ? std::exp2(uniform(62, 63.99L)) * ((rng() & 1) ? 1 : -1)
                           : (i % 11 == 10 ? std::ldexp(uniform(-1, 1), -40) : imaginary_operand(i));
        const Args args = two(slot(ab[0]), slot(ab[2]));
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTREXP), args.bytes, args.size);
        ASSERT_EQ(o.depth, 2) << hex(ab[0]) << " " << hex(ab[2]);
        ASSERT_EQ(o.control_after, kThreadCW);
        if (!SignalRecorder::tokens.empty()) {
            SignalRecorder::tokens.clear();
            continue;
        }
        Mp a, b, e, c, sn;
        set_mp(a, ab[0]);
        set_mp(b, ab[2]);
        mpfr_exp(e, a, MPFR_RNDN);
        mpfr_sin_cos(sn, c, b, MPFR_RNDN);
        mpfr_mul(c, c, e, MPFR_RNDN);
        mpfr_mul(sn, sn, e, MPFR_RNDN);
        __complex__ long double z, lib;
        __real__ z = ab[0];
        __imag__ z = ab[2];
        lib = glibc_cexpl(z);
        const long double lib_parts[2] = {__real__ lib, __imag__ lib};
        mpfr_ptr exact[2] = {c, sn};
        for (int k = 0; k < 2; ++k) {
            if (!mpfr_regular_p(exact[k]) || mpfr_get_exp(exact[k]) < Fm::emin || mpfr_get_exp(exact[k]) >= 16384)
                continue;
            w.note(ulps(o.values[k], exact[k], Fm::p, Fm::emin), ulps(lib_parts[k], exact[k], Fm::p, Fm::emin),
                   hex(ab[0]) + (k ? " (imaginary) " : " (real) ") + hex(ab[2]));
        }
    }
    const double bound = w.report("EXP", 'R', operand_count());
    EXPECT_LE(w.ours, bound) << "at " << w.at;
}

// Special operands of the complex kernels: the condition (0 none) and, where given, both parts
// exactly (signs of zeros included).
struct ComplexSpecial {
    const char* what;
    void (*kernel)();
    double a, b;
    uint16_t cw;
    int message;
    bool check;
    long double re, im;
};

const double kInf = INFINITY;
const ComplexSpecial kComplexSpecials[] = {
    {"T 0 + 2^63 i", zar2math_kernel_ZARTTEXP, 0, 0x1p63, kThreadCW, 2015, false, 0, 0},
    {"T inf + 2^63 i", zar2math_kernel_ZARTTEXP, kInf, 0x1p63, kThreadCW, 2030, false, 0, 0},
    {"T 1 + 0i", zar2math_kernel_ZARTTEXP, 1, 0, kThreadCW, 0, true, 2.718281828459045235360287L, 0},
    {"T 0 - 0i", zar2math_kernel_ZARTTEXP, 0, -0.0, kThreadCW, 0, true, 1, -0.0L},
    {"T 89 + 0i overflows", zar2math_kernel_ZARTTEXP, 89, 0, kThreadCW, 2032, false, 0, 0},
    {"T -104 + 1i underflows", zar2math_kernel_ZARTTEXP, -104, 1, kThreadCW, 2034, false, 0, 0},
    {"T 0 + inf i", zar2math_kernel_ZARTTEXP, 0, kInf, kThreadCW, 2030, false, 0, 0},
    {"E -inf + 0i", zar2math_kernel_ZARTEEXP, -kInf, 0, kThreadCW, 0, true, 0, 0},
    {"E -inf - 0i", zar2math_kernel_ZARTEEXP, -kInf, -0.0, kThreadCW, 0, true, 0, -0.0L},
    {"E inf + 0i", zar2math_kernel_ZARTEEXP, kInf, 0, kThreadCW, 2095, true, INFINITY, 0},
    {"E inf + 1i", zar2math_kernel_ZARTEEXP, kInf, 1, kThreadCW, 2030, false, 0, 0},
    {"E -inf + 1i", zar2math_kernel_ZARTEEXP, -kInf, 1, kThreadCW, 2030, false, 0, 0},
    {"E 1 + 1e300i", zar2math_kernel_ZARTEEXP, 1, 1e300, kThreadCW, 2015, false, 0, 0},
    {"E 710 + 0i overflows", zar2math_kernel_ZARTEEXP, 710, 0, kThreadCW, 2032, false, 0, 0},
    {"E -746 + 0i underflows", zar2math_kernel_ZARTEEXP, -746, 0, kThreadCW, 2034, false, 0, 0},
    {"E 0 + π/2 i", zar2math_kernel_ZARTEEXP, 0, 1.5707963267948966, kThreadCW, 0, false, 0, 0},
    {"E NaN + 0i", zar2math_kernel_ZARTEEXP, NAN, 0, kThreadCW, 2073, false, 0, 0},
    {"E 0 + NaN i", zar2math_kernel_ZARTEEXP, 0, NAN, kThreadCW, 2074, false, 0, 0},
    {"E 0 + inf i", zar2math_kernel_ZARTEEXP, 0, kInf, kThreadCW, 2030, false, 0, 0},
};

struct ExtendedComplexSpecial {
    const char* what;
    long double a, b;
    int message;
    bool check;
    long double re, im;
};
const long double kInfL = INFINITY;
const ExtendedComplexSpecial kExtendedComplexSpecials[] = {
    {"R -12000 + 0i", -12000, 0, 2034, false, 0, 0},
    {"R 0 + 2^64 i", 0, 0x1p64L, 2015, false, 0, 0},
    {"R 0 + inf i", 0, kInfL, 2015, false, 0, 0},
    {"R 1 + 2^-40 i", 1, 0x1p-40L, 0, true, 2.718281828459045235360287471352662498L,
     2.718281828459045235360287471352662498L * 0x1p-40L},
    {"R 0 + 0i", 0, 0, 0, true, 1, 0},
    {"R 0 - 0i", 0, -0.0L, 0, true, 1, -0.0L},
    {"R 2^-101 - 0i", 0x1p-101L, -0.0L, 0, true, 1, -0.0L},
    {"R -inf + 0i", -kInfL, 0, 0, true, 0, 0},
    {"R -inf - 0i", -kInfL, -0.0L, 0, true, 0, -0.0L},
    {"R inf + 0i", kInfL, 0, 2095, true, INFINITY, 0},
    {"R inf + 1i", kInfL, 1, 2030, false, 0, 0},
    {"R 11357 + 0i overflows", 11357, 0, 2032, false, 0, 0},
    {"R 1e5 + 1i overflows", 1e5L, 1, 2032, false, 0, 0},
    {"R -11390 + 1i underflows", -11390, 1, 2034, false, 0, 0},
};

TEST_F(Exponential, ComplexExtendedSpecialOperands) {
    for (const ExtendedComplexSpecial& c : kExtendedComplexSpecials) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        const Args args = two(slot(c.a), slot(c.b));
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTREXP), args.bytes, args.size);
        EXPECT_EQ(o.control_after, kThreadCW);
        if (c.message) {
            ASSERT_EQ(SignalRecorder::tokens.size(), 1u);
            EXPECT_EQ(SignalRecorder::tokens[0].value2, c.message);
        } else {
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            EXPECT_EQ(o.depth, 2);
        }
        if (c.check) {
            EXPECT_TRUE(o.values[0] == c.re && std::signbit(o.values[0]) == std::signbit(c.re)) << hex(o.values[0]);
            EXPECT_TRUE(o.values[1] == c.im && std::signbit(o.values[1]) == std::signbit(c.im)) << hex(o.values[1]);
        }
    }
    // Invalid parts: the token of which parts are not numbers.
    const struct {
        Slot a, b;
        int message;
    } invalid[] = {
        {ext_bits(0xC000000000000000ull, 0x7FFF), slot(1.0L), 2073},
        {slot(1.0L), ext_bits(0x4000000000000000ull, 0x3FFF), 2074},
        {ext_bits(0xC000000000000000ull, 0x7FFF), ext_bits(0xC000000000000000ull, 0xFFFF), 2075},
    };
    for (const auto& c : invalid) {
        SignalRecorder::tokens.clear();
        const Args a = two(c.a, c.b);
        Outcome o = call_kernel(kThreadCW, K(zar2math_kernel_ZARTREXP), a.bytes, a.size);
        ASSERT_EQ(SignalRecorder::tokens.size(), 1u);
        EXPECT_EQ(SignalRecorder::tokens[0].value2, c.message);
        EXPECT_EQ(o.control_after, kThreadCW);
    }
}

TEST_F(Exponential, ComplexSpecialOperands) {
    for (const ComplexSpecial& c : kComplexSpecials) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        Outcome o;
        if (c.kernel == zar2math_kernel_ZARTTEXP) {
            const float ab[2] = {static_cast<float>(c.a), static_cast<float>(c.b)};
            o = call_kernel(c.cw, K(c.kernel), ab, sizeof ab);
        } else {
            const double ab[2] = {c.a, c.b};
            o = call_kernel(c.cw, K(c.kernel), ab, sizeof ab);
        }
        EXPECT_EQ(o.control_after, c.cw);
        if (c.message) {
            ASSERT_EQ(SignalRecorder::tokens.size(), 1u);
            EXPECT_EQ(SignalRecorder::tokens[0].value2, c.message);
        } else {
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            EXPECT_EQ(o.depth, 2);
        }
        if (c.check) {
            const long double re = c.kernel == zar2math_kernel_ZARTTEXP ? static_cast<float>(o.values[0])
                                                                          : static_cast<double>(o.values[0]);
            const long double re_want = c.kernel == zar2math_kernel_ZARTTEXP ? static_cast<float>(c.re)
                                                                               : static_cast<double>(c.re);
            EXPECT_TRUE(re == re_want && std::signbit(re) == std::signbit(re_want)) << hex(o.values[0]);
            EXPECT_TRUE(o.values[1] == c.im && std::signbit(o.values[1]) == std::signbit(c.im)) << hex(o.values[1]);
        }
    }
}

// Special operands. Under the thread's control word a trap becomes the math condition the
// fix-ups choose (ZAR2039 overflow, ZAR2010 underflow and a NaN, ZAR2069 a NaN of S and D);
// under a masked control word the flag shows instead, with the IEEE result.
const Special kSpecials[] = {
    {"S +0", zar2math_kernel_ZARTSEXP, one(s_bits(0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"S -0", zar2math_kernel_ZARTSEXP, one(s_bits(0x80000000)), kThreadCW, 0, -1, Want::kValue, 1},
    {"S -inf", zar2math_kernel_ZARTSEXP, one(s_bits(0xFF800000)), kThreadCW, 0, -1, Want::kValue, 0},
    {"S +inf", zar2math_kernel_ZARTSEXP, one(s_bits(0x7F800000)), kThreadCW, 2095, -1, Want::kValue, INFINITY},
    {"S quiet NaN", zar2math_kernel_ZARTSEXP, one(s_bits(0x7FC00000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"S signalling NaN", zar2math_kernel_ZARTSEXP, one(s_bits(0x7FA00000)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"S NaN masked", zar2math_kernel_ZARTSEXP, one(s_bits(0xFFC00000)), kMaskedCW, 0, 0x01, Want::kNaN, 0},
    {"S denormal", zar2math_kernel_ZARTSEXP, one(s_bits(1)), kThreadCW, 0, -1, Want::kValue, 1},
    {"S 89 overflows", zar2math_kernel_ZARTSEXP, one(slot(89.0f)), kThreadCW, 2039, -1, Want::kAny, 0},
    {"S 89 masked", zar2math_kernel_ZARTSEXP, one(slot(89.0f)), kMaskedCW, 0, 0x28, Want::kAny, 0},
    {"S -88 underflows (denormal result)", zar2math_kernel_ZARTSEXP, one(slot(-88.0f)), kThreadCW, 2010, -1,
     Want::kAny, 0},
    {"S -1e30 underflows", zar2math_kernel_ZARTSEXP, one(slot(-1e30f)), kThreadCW, 2010, -1, Want::kAny, 0},
    {"S largest overflows", zar2math_kernel_ZARTSEXP, one(s_bits(0x7F7FFFFF)), kThreadCW, 2039, -1, Want::kAny, 0},
    {"D +0", zar2math_kernel_ZARTDEXP, one(d_bits(0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"D -inf", zar2math_kernel_ZARTDEXP, one(d_bits(0xFFF0000000000000ull)), kThreadCW, 0, -1, Want::kValue, 0},
    {"D +inf", zar2math_kernel_ZARTDEXP, one(d_bits(0x7FF0000000000000ull)), kThreadCW, 2095, -1, Want::kValue,
     INFINITY},
    {"D quiet NaN", zar2math_kernel_ZARTDEXP, one(d_bits(0x7FF8000000000000ull)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"D NaN 7FF0...1", zar2math_kernel_ZARTDEXP, one(d_bits(0x7FF0000000000001ull)), kThreadCW, 2069, -1, Want::kAny,
     0},
    {"D denormal", zar2math_kernel_ZARTDEXP, one(d_bits(1)), kThreadCW, 0, -1, Want::kValue, 1},
    {"D 709.78 finite", zar2math_kernel_ZARTDEXP, one(slot(709.78)), kThreadCW, 0, -1, Want::kAny, 0},
    {"D 710 overflows", zar2math_kernel_ZARTDEXP, one(slot(710.0)), kThreadCW, 2039, -1, Want::kAny, 0},
    {"D 710 masked", zar2math_kernel_ZARTDEXP, one(slot(710.0)), kMaskedCW, 0, 0x28, Want::kAny, 0},
    {"D -746 underflows", zar2math_kernel_ZARTDEXP, one(slot(-746.0)), kThreadCW, 2010, -1, Want::kAny, 0},
    {"D -746 masked", zar2math_kernel_ZARTDEXP, one(slot(-746.0)), kMaskedCW, 0, 0x30, Want::kAny, 0},
    {"D -708.39 normal", zar2math_kernel_ZARTDEXP, one(slot(-708.39)), kThreadCW, 0, -1, Want::kAny, 0},
    {"D 1000", zar2math_kernel_ZARTDEXP, one(slot(1000.0)), kThreadCW, 2039, -1, Want::kAny, 0},
    {"Q +0", zar2math_kernel_ZARTQEXP, one(ext_bits(0, 0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q -0", zar2math_kernel_ZARTQEXP, one(ext_bits(0, 0x8000)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q 2^-101", zar2math_kernel_ZARTQEXP, one(slot(0x1p-101L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q -2^-101", zar2math_kernel_ZARTQEXP, one(slot(-0x1p-101L)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q denormal", zar2math_kernel_ZARTQEXP, one(ext_bits(1, 0)), kThreadCW, 0, -1, Want::kValue, 1},
    {"Q pseudo-denormal", zar2math_kernel_ZARTQEXP, one(ext_bits(0x8000000000000001ull, 0)), kThreadCW, 0, -1,
     Want::kValue, 1},
    {"Q unnormal", zar2math_kernel_ZARTQEXP, one(ext_bits(0x4000000000000000ull, 0x3FFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"Q pseudo-infinity", zar2math_kernel_ZARTQEXP, one(ext_bits(0, 0x7FFF)), kThreadCW, 2069, -1, Want::kAny, 0},
    {"Q quiet NaN", zar2math_kernel_ZARTQEXP, one(ext_bits(0xC000000000000000ull, 0x7FFF)), kThreadCW, 2069, -1,
     Want::kAny, 0},
    {"Q signalling NaN", zar2math_kernel_ZARTQEXP, one(ext_bits(0x8000000000000001ull, 0xFFFF)), kThreadCW, 2069,
     -1, Want::kAny, 0},
    {"Q +inf", zar2math_kernel_ZARTQEXP, one(ext_bits(0x8000000000000000ull, 0x7FFF)), kThreadCW, 2095, -1,
     Want::kValue, INFINITY},
    {"Q -inf", zar2math_kernel_ZARTQEXP, one(ext_bits(0x8000000000000000ull, 0xFFFF)), kThreadCW, 0, -1,
     Want::kValue, 0},
    {"Q -12000", zar2math_kernel_ZARTQEXP, one(slot(-12000.0L)), kThreadCW, 2010, -1, Want::kAny, 0},
    {"Q -1e4000", zar2math_kernel_ZARTQEXP, one(slot(-1e4000L)), kThreadCW, 2010, -1, Want::kAny, 0},
    {"Q -11999 underflows", zar2math_kernel_ZARTQEXP, one(slot(-11999.0L)), kThreadCW, 2010, -1, Want::kAny, 0},
    {"Q -11999 masked", zar2math_kernel_ZARTQEXP, one(slot(-11999.0L)), kMaskedCW, 0, 0x30, Want::kAny, 0},
    {"Q -11355.13 normal", zar2math_kernel_ZARTQEXP, one(slot(-11355.13L)), kThreadCW, 0, -1, Want::kAny, 0},
    {"Q 11356.52 finite", zar2math_kernel_ZARTQEXP, one(slot(11356.52L)), kThreadCW, 0, -1, Want::kAny, 0},
    {"Q 11357 overflows", zar2math_kernel_ZARTQEXP, one(slot(11357.0L)), kThreadCW, 2039, -1, Want::kAny, 0},
    {"Q 11357 masked", zar2math_kernel_ZARTQEXP, one(slot(11357.0L)), kMaskedCW, 0, 0x28, Want::kValue, INFINITY},
    {"Q 1e7 overflows", zar2math_kernel_ZARTQEXP, one(slot(1e7L)), kThreadCW, 2039, -1, Want::kAny, 0},
    {"Q 1e4000 masked", zar2math_kernel_ZARTQEXP, one(slot(1e4000L)), kMaskedCW, 0, 0x28, Want::kValue, INFINITY},
    {"Q largest", zar2math_kernel_ZARTQEXP, one(ext_bits(~0ull, 0x7FFE)), kThreadCW, 2039, -1, Want::kAny, 0},
};

TEST_F(Exponential, SpecialOperands) {
    for (const Special& c : kSpecials)
        run_special(c);
}

// Exact results: e^0 is 1 in every rounding mode, and the control word comes back unchanged.
TEST_F(Exponential, RoundingModesKeepTheControlWord) {
    for (uint16_t cw : {uint16_t(0x0362), uint16_t(0x0762), uint16_t(0x0B62), uint16_t(0x0F62), uint16_t(0x0262)}) {
        for (long double x : {0.0L, 1.0L, -1.0L, 700.0L, -11000.0L, 11356.0L, 3.1e6L}) {
            const Slot s = slot(x);
            Outcome o = call_kernel(cw, K(zar2math_kernel_ZARTQEXP), s.bytes, 16);
            EXPECT_EQ(o.control_after, cw);
            EXPECT_EQ(o.depth, 1);
            if (x == 0) {
                EXPECT_EQ(o.values[0], 1.0L);
            }
        }
    }
    SignalRecorder::tokens.clear();
}

// The entries and services: the register form keeps the caller's control word; a service with
// a feedback code gets the token of an overflow and the program goes on with an empty x87
// stack; +inf comes back with ZAR2095 and its result.
TEST_F(Exponential, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDEXP), {1.0L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<double>(o.values[0]), M_E);
    EXPECT_EQ(o.control_after, kThreadCW);
    o = call_register_form(kThreadCW, K(_ZARTQEXP), {1.0L}, 16);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.values[0], 2.718281828459045235360287471352662498L);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    double x = 1000, r = 42;
    load_control_word(kThreadCW);
    ZARSDEXP(&x, &fc, &r);
    const uint16_t cw = control_word();
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2039);
    EXPECT_EQ(token_inserts(fc), (std::vector<std::string>{"ZARSDEXP", "709.79"}));
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(sw & 0x4500, 0x4100);   // empty x87 stack
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    long double q = -12000, rq = 0;
    load_control_word(kThreadCW);
    ZARSQEXP(&q, &fc, &rq);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2010);
    float inf = INFINITY, rs = 0;
    load_control_word(kThreadCW);
    ZARSSEXP(&inf, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2095);
    EXPECT_TRUE(std::isinf(rs) && rs > 0);
    float half = 0.5f;
    load_control_word(kThreadCW);
    ZARSSEXP(&half, &fc, &rs);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rs, expf(0.5f));
    EXPECT_TRUE(SignalRecorder::tokens.empty());

    // Complex: the register form with the real part on top, the services with both parts.
    o = call_register_form(kThreadCW, K(_ZARTEEXP), {0.0L, 3.14159265358979323846L}, 16);
    ASSERT_EQ(o.depth, 2);
    EXPECT_EQ(static_cast<double>(o.values[0]), -1.0);
    EXPECT_LT(std::fabs(static_cast<double>(o.values[1])), 1e-15);
    MathComplexD z{1000, 0}, rz{42, 42};
    load_control_word(kThreadCW);
    ZARSEEXP(&z, &fc, &rz);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2032);
    EXPECT_EQ(rz.re, 42);
    MathComplexS zs{0, 0x1p63f}, rzs{};
    load_control_word(kThreadCW);
    ZARSTEXP(&zs, &fc, &rzs);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2015);
    zs = {1, 0};
    load_control_word(kThreadCW);
    ZARSTEXP(&zs, &fc, &rzs);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(rzs.re, expf(1));
    EXPECT_EQ(rzs.im, 0);

    MathComplexQ zq{}, rq2{};
    const long double minus = -12000, half_q = 0.5L;
    std::memcpy(&zq.re, &minus, 10);
    load_control_word(kThreadCW);
    ZARSREXP(&zq, &fc, &rq2);
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2034);
    const long double zero = 0;
    std::memcpy(&zq.re, &zero, 10);
    std::memcpy(&zq.im, &half_q, 10);
    load_control_word(kThreadCW);
    ZARSREXP(&zq, &fc, &rq2);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    long double re = 0, im = 0;
    std::memcpy(&re, &rq2.re, 10);
    std::memcpy(&im, &rq2.im, 10);
    EXPECT_EQ(re, cosl(0.5L));
    EXPECT_EQ(im, sinl(0.5L));
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
