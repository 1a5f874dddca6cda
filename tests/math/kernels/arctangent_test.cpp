// Arctangent kernels against GNU MPFR: random operands over the whole finite range and near
// the origin, random pairs for the two-argument forms in every quadrant with exponents far
// apart and close; the largest error in units of the last place of the operand's format printed
// per kernel next to glibc's for the same operands, and held to it (the degree forms, which
// glibc lacks, to one unit); the special operands with the conditions they raise.
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <random>

#include "accuracy.h"

namespace {

using namespace mathtest;

std::mt19937_64 rng(20261228);

enum Fn { kAtn, kAtd, kAt2, kA2d };
const char* const kFnName[] = {"ATN", "ATD", "AT2", "A2D"};

const void* kernel_of(Fn f, int width) {
    void (*const s[4])() = {zar2math_kernel_ZARTSATN, zar2math_kernel_ZARTSATD, zar2math_kernel_ZARTSAT2,
                            zar2math_kernel_ZARTSA2D};
    void (*const d[4])() = {zar2math_kernel_ZARTDATN, zar2math_kernel_ZARTDATD, zar2math_kernel_ZARTDAT2,
                            zar2math_kernel_ZARTDA2D};
    return K(width == 4 ? s[f] : d[f]);
}

// A third anywhere in the finite range, a third of magnitude 2^-40 .. 2^40, a third in [-2, 2].
template <class F>
F random_operand(int i) {
    using Bits = std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>;
    const F sign = (rng() & 1) ? F(-1) : F(1);
    const double u = std::ldexp(static_cast<double>(rng() >> 11), -53);
    switch (i % 3) {
    case 0:
        for (;;) {
            Bits b = static_cast<Bits>(rng());
            F x;
            std::memcpy(&x, &b, sizeof x);
            if (std::isfinite(x) && x != 0)
                return x;
        }
    case 1:
        return sign * static_cast<F>(std::ldexp(1 + u, static_cast<int>(rng() % 81) - 40));
    default:
        return sign * static_cast<F>(2 * u);
    }
}

float (*volatile glibc_s1)(float) = atanf;
double (*volatile glibc_d1)(double) = atan;
float (*volatile glibc_s2)(float, float) = atan2f;
double (*volatile glibc_d2)(double, double) = atan2;

template <class F>
void measure(Fn f) {
    constexpr int p = sizeof(F) == 4 ? 24 : 53;
    constexpr int emin = sizeof(F) == 4 ? -125 : -1021;
    const bool two = f == kAt2 || f == kA2d, degrees = f == kAtd || f == kA2d;
    double worst = 0, worst_glibc = 0;
    F worst_a = 0, worst_b = 0;
    for (int i = 0; i < operand_count(); ++i) {
        F args[2] = {random_operand<F>(i), random_operand<F>(i / 3)};
        Outcome o = call_kernel(kThreadCW, kernel_of(f, sizeof(F)), args, two ? 2 * sizeof(F) : sizeof(F));
        ASSERT_EQ(o.depth, 1);
        ASSERT_EQ(o.control_after, kThreadCW);
        Mp a, b, ex;
        mpfr_set_ld(a, args[0], MPFR_RNDN);
        mpfr_set_ld(b, args[1], MPFR_RNDN);
        switch (f) {
        case kAtn: mpfr_atan(ex, a, MPFR_RNDN); break;
        case kAtd: mpfr_atanu(ex, a, 360, MPFR_RNDN); break;
        case kAt2: mpfr_atan2(ex, a, b, MPFR_RNDN); break;
        case kA2d: mpfr_atan2u(ex, a, b, 360, MPFR_RNDN); break;
        }
        if (!SignalRecorder::tokens.empty()) {
            // Only a result too small for the format may raise a condition: underflow.
            ASSERT_LT(mpfr_get_exp(ex), emin) << args[0] << " " << args[1] << " " << SignalRecorder::messages()[0];
            SignalRecorder::tokens.clear();
            continue;
        }
        volatile F stored = static_cast<F>(o.values[0]);   // what the caller stores
        const double e = ulps(stored, ex, p, emin);
        if (e > worst)
            worst = e, worst_a = args[0], worst_b = args[1];
        if (!degrees) {
            volatile F lib;   // stored: glibc's x87 functions return more than the format holds
            if constexpr (sizeof(F) == 4)
                lib = two ? glibc_s2(args[0], args[1]) : glibc_s1(args[0]);
            else
                lib = two ? glibc_d2(args[0], args[1]) : glibc_d1(args[0]);
            worst_glibc = std::max(worst_glibc, ulps(lib, ex, p, emin));
        }
    }
    const char t = sizeof(F) == 4 ? 'S' : 'D';
    if (degrees) {
        std::printf("%c%s: largest error %.4f ulp (at %a, %a), %d operands\n", t, kFnName[f], worst,
                    static_cast<double>(worst_a), static_cast<double>(worst_b), operand_count());
        EXPECT_LE(worst, 1.0);
    } else {
        std::printf("%c%s: largest error %.4f ulp (at %a, %a), glibc %.4f ulp, %d operands\n", t, kFnName[f],
                    worst, static_cast<double>(worst_a), static_cast<double>(worst_b), worst_glibc, operand_count());
        EXPECT_LE(worst, worst_glibc);
    }
    ::testing::Test::RecordProperty("worst_ulps", std::to_string(worst));
}

struct Arctangent : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(Arctangent, ShortWithinGlibc) { measure<float>(kAtn); }
TEST_F(Arctangent, LongWithinGlibc) { measure<double>(kAtn); }
TEST_F(Arctangent, ShortTwoArgumentsWithinGlibc) { measure<float>(kAt2); }
TEST_F(Arctangent, LongTwoArgumentsWithinGlibc) { measure<double>(kAt2); }
TEST_F(Arctangent, ShortDegreesWithinOneUlp) { measure<float>(kAtd); }
TEST_F(Arctangent, LongDegreesWithinOneUlp) { measure<double>(kAtd); }
TEST_F(Arctangent, ShortTwoArgumentDegreesWithinOneUlp) { measure<float>(kA2d); }
TEST_F(Arctangent, LongTwoArgumentDegreesWithinOneUlp) { measure<double>(kA2d); }

// Quadrants and exact angles.
TEST_F(Arctangent, QuadrantsAndExactAngles) {
    struct Case {
        Fn f;
        double a, b;
        double want;   // compared as a double, with its sign
    } const cases[] = {
        {kAt2, 1, -1, 3 * M_PI / 4}, {kAt2, -0.0, -1, -M_PI},     {kAt2, 0.0, -1, M_PI},
        {kAt2, 0.0, 1, 0.0},         {kAt2, -0.0, 1, -0.0},       {kAt2, 1, 0, M_PI / 2},
        {kAt2, -1, 0, -M_PI / 2},    {kAt2, INFINITY, 1, M_PI / 2}, {kAt2, 1, -INFINITY, M_PI},
        {kA2d, 1, -1, 135},          {kA2d, -1, 0, -90},          {kA2d, 0, 5, 0},
        {kA2d, 1, 1, 45},            {kA2d, -1, -1, -135},        {kA2d, 0.0, -3, 180},
        {kAtn, INFINITY, 0, M_PI / 2}, {kAtn, -INFINITY, 0, -M_PI / 2}, {kAtn, -0.0, 0, -0.0},
        {kAtd, 1, 0, 45},            {kAtd, -INFINITY, 0, -90},   {kAtd, 0.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        for (int width : {4, 8}) {
            SCOPED_TRACE(::testing::Message() << kFnName[c.f] << " " << c.a << " " << c.b << " width " << width);
            const bool two = c.f == kAt2 || c.f == kA2d;
            float s[2] = {static_cast<float>(c.a), static_cast<float>(c.b)};
            double d[2] = {c.a, c.b};
            Outcome o = width == 4 ? call_kernel(kThreadCW, kernel_of(c.f, 4), s, two ? 8 : 4)
                                   : call_kernel(kThreadCW, kernel_of(c.f, 8), d, two ? 16 : 8);
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            const double got = width == 4 ? static_cast<float>(o.values[0]) : static_cast<double>(o.values[0]);
            const double want = width == 4 ? static_cast<float>(c.want) : c.want;
            EXPECT_EQ(got, want);
            EXPECT_EQ(std::signbit(got), std::signbit(want));
        }
    }
}

// Special operands: ZAR2057 for two zeros or two infinities in AT2 and A2D (A2D through the
// invalid operation of a/b), invalid operation for NaNs (the two-argument forms name the operand
// that is one), underflow for results too small for the format.
TEST_F(Arctangent, SpecialOperands) {
    struct Case {
        const char* what;
        Fn f;
        int width;
        uint64_t a, b;
        int message;
    } const cases[] = {
        {"D AT2 (0, 0)", kAt2, 8, 0, 0, 2057},
        {"D AT2 (-0, -0)", kAt2, 8, 0x8000000000000000ull, 0x8000000000000000ull, 2057},
        {"D AT2 (inf, -inf)", kAt2, 8, 0x7FF0000000000000ull, 0xFFF0000000000000ull, 2057},
        {"D AT2 (0, denormal)", kAt2, 8, 0, 1, 0},
        {"D AT2 (denormal low word, 0)", kAt2, 8, 0x0000000100000000ull, 0, 0},
        {"D AT2 (NaN, 1)", kAt2, 8, 0x7FF8000000000000ull, 0x3FF0000000000000ull, 2070},
        {"S AT2 (0, 0)", kAt2, 4, 0, 0, 2057},
        {"S AT2 (-inf, inf)", kAt2, 4, 0xFF800000, 0x7F800000, 2057},
        {"S AT2 (1, NaN)", kAt2, 4, 0x3F800000, 0x7FC00000, 2071},
        {"S A2D (0, 0)", kA2d, 4, 0, 0, 2057},
        {"D A2D (inf, inf)", kA2d, 8, 0x7FF0000000000000ull, 0x7FF0000000000000ull, 2057},
        {"D A2D (NaN, 1)", kA2d, 8, 0x7FF8000000000000ull, 0x3FF0000000000000ull, 2070},
        {"D ATN NaN", kAtn, 8, 0x7FF8000000000000ull, 0, 2069},
        {"D ATN NaN low word", kAtn, 8, 0x7FF0000000000001ull, 0, 2069},
        {"S ATD NaN", kAtd, 4, 0x7FC00000, 0, 2069},
        {"D ATN denormal", kAtn, 8, 1, 0, 2058},
        {"S ATN denormal", kAtn, 4, 1, 0, 2058},
        {"D AT2 (denormal, 1)", kAt2, 8, 1, 0x3FF0000000000000ull, 2041},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalRecorder::tokens.clear();
        const bool two = c.f == kAt2 || c.f == kA2d;
        uint8_t args[16];
        std::memcpy(args, &c.a, c.width);
        std::memcpy(args + c.width, &c.b, c.width);
        Outcome o = call_kernel(kThreadCW, kernel_of(c.f, c.width), args, two ? 2 * c.width : c.width);
        EXPECT_EQ(o.control_after, kThreadCW);
        EXPECT_EQ(o.depth, 1);
        EXPECT_EQ(SignalRecorder::messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
    }
}

// The services: ZARSDAT2 with a feedback code gets ZAR2057 for two zeros; the program goes on
// with the result area untouched and an empty x87 stack.
// The short and long arctangents, arcsine and arccosine of normal operands take the extended
// kernel's result under the thread's control word (its table method is faster than the x87
// instruction) unless it lies within 2 units of its last place of a point halfway between two
// values of the width, and the x87 arctangent's under control words that round otherwise or
// with less precision: to the last bit and the flags of the extended value each time, and
// within one unit of the width's last place.
long double x87_atan2(long double a, long double b) {
    long double r;
    asm("fpatan" : "=t"(r) : "0"(b), "u"(a) : "st(1)");
    return r;
}

struct ExtendedSlots {
    unsigned char bytes[32] = {};
    ExtendedSlots(long double a, long double b = 0) {
        std::memcpy(bytes, &a, 10);
        std::memcpy(bytes + 16, &b, 10);
    }
};

// Whether the extended value lies within 2 units of its last place of a halfway point of F.
template <class F>
bool near_halfway(long double v) {
    uint64_t m;
    std::memcpy(&m, &v, 8);
    const int below = sizeof(F) == 4 ? 40 : 11;
    const uint64_t low = m & ((uint64_t(1) << below) - 1), half = uint64_t(1) << (below - 1);
    return low + 2 >= half && low <= half + 2;
}

// Calls kernel on args (bytes of them) and extended on the same operands in slots: one value on
// the x87 stack and the control word kept; unless the extended result lies within 2 units of a
// halfway point of F, its bits and flags, with the precision of the store into F. Returns
// whether it compared them.
template <class F>
bool same_as_extended(const void* kernel, const void* args, int bytes, const void* extended,
                      const ExtendedSlots& slots) {
    const Outcome o = call_kernel(kThreadCW, kernel, args, bytes);
    const Outcome q = call_kernel(kThreadCW, extended, slots.bytes, bytes == 2 * int(sizeof(F)) ? 32 : 16);
    EXPECT_EQ(o.depth, 1);
    EXPECT_EQ(o.control_after, kThreadCW);
    if (near_halfway<F>(q.values[0]))
        return false;
    EXPECT_EQ(std::memcmp(&o.values[0], &q.values[0], 10), 0) << o.values[0] << " " << q.values[0];
    const volatile F stored = F(q.values[0]);
    const uint16_t precision = static_cast<long double>(stored) == q.values[0] ? 0 : 0x20;
    EXPECT_EQ(o.status & 0x3F, (q.status & 0x3F) | precision) << std::hex << o.status;
    return true;
}

template <class F>
void check_routes(const void* atn, const void* at2, const void* asn, const void* acs) {
    std::mt19937_64 bits(31);
    constexpr int p = sizeof(F) == 4 ? 24 : 53, emin = sizeof(F) == 4 ? -125 : -1021;
    const uint16_t other[] = {uint16_t(kThreadCW | 0x0800), uint16_t(kThreadCW | 0x0C00),
                              uint16_t((kThreadCW & ~0x0300) | 0x0200)};
    auto random = [&](int lo, int span) {
        return F(std::ldexp(double(bits() >> 11) * 0x1p-53 + 0.5, lo + int(bits() % span)) * ((bits() & 1) ? -1 : 1));
    };
    int routed = 0;
    for (int i = 0; i < 3000; ++i) {
        const F a = random(-30, 60), b = random(-30, 60), u = random(-30, 30);
        SCOPED_TRACE(::testing::Message() << std::hexfloat << a << " " << b << " " << u);
        const F ab[2] = {a, b};
        struct Route {
            const void* kernel;
            const void* extended;
            const void* args;
            int bytes;
            ExtendedSlots slots;
        } const routes[] = {
            {atn, K(zar2math_kernel_ZARTQATN), &a, sizeof(F), ExtendedSlots(a)},
            {at2, K(zar2math_kernel_ZARTQAT2), ab, 2 * sizeof(F), ExtendedSlots(a, b)},
            {asn, K(zar2math_kernel_ZARTQASN), &u, sizeof(F), ExtendedSlots(u)},
            {acs, K(zar2math_kernel_ZARTQACS), &u, sizeof(F), ExtendedSlots(u)},
        };
        for (const Route& r : routes)
            routed += same_as_extended<F>(r.kernel, r.args, r.bytes, r.extended, r.slots);
        for (uint16_t cw : other) {
            Outcome o = call_kernel(cw, atn, &a, sizeof(F));
            load_control_word(cw);
            const long double want_atn = x87_atan2(a, 1.0L);
            load_control_word(kLibraryCW);
            EXPECT_EQ(std::memcmp(&o.values[0], &want_atn, 10), 0) << std::hex << cw;
            o = call_kernel(cw, at2, ab, 2 * sizeof(F));
            load_control_word(cw);
            const long double want_at2 = x87_atan2(a, b);
            load_control_word(kLibraryCW);
            EXPECT_EQ(std::memcmp(&o.values[0], &want_at2, 10), 0) << std::hex << cw;
            // In double precision the long forms' x87 method keeps less than the double needs.
            if (sizeof(F) == 8 && (cw & 0x0300) != 0x0300)
                continue;
            for (const void* k : {asn, acs}) {
                o = call_kernel(cw, k, &u, sizeof(F));
                Mp in, ex;
                mpfr_set_ld(in, u, MPFR_RNDN);
                k == asn ? mpfr_asin(ex, in, MPFR_RNDN) : mpfr_acos(ex, in, MPFR_RNDN);
                volatile F got = static_cast<F>(o.values[0]);
                EXPECT_LE(ulps(got, ex, p, emin), 1.0) << std::hex << cw;
            }
        }
    }
    EXPECT_GT(routed, 4 * 3000 * 99 / 100);
}

// The short and long AT2 enter the extended kernel past its special cases for pairs within
// 2^+-120 whose exponents differ by -64 to 65, and hand it the others whole: pairs on both
// sides of each bound, in every quadrant, give the extended kernel's bits, its flags (with
// the precision of the store into the width) and one value on the x87 stack.
template <class F>
void check_at2_window(const void* at2) {
    const struct {
        int ea, eb;
    } pairs[] = {{0, 0},     {-120, -120}, {-121, -120}, {-120, -121}, {120, 120}, {121, 120},
                 {120, 121}, {65, 0},      {66, 0},      {0, 64},      {0, 65},    {-55, -120},
                 {-54, -120}, {56, 120},   {55, 120},    {10, 76},     {76, 10}};
    const F significands[] = {F(1), F(1.75), F(1) + std::numeric_limits<F>::epsilon(),
                              F(2) - std::numeric_limits<F>::epsilon()};
    int routed = 0;
    for (const auto& p : pairs)
        for (const F ma : significands)
            for (const F mb : significands)
                for (int signs = 0; signs < 4; ++signs) {
                    const F a = std::ldexp(ma, p.ea) * F(signs & 1 ? -1 : 1),
                            b = std::ldexp(mb, p.eb) * F(signs & 2 ? -1 : 1);
                    SCOPED_TRACE(::testing::Message() << std::hexfloat << a << " " << b);
                    const F ab[2] = {a, b};
                    routed += same_as_extended<F>(at2, ab, sizeof ab, K(zar2math_kernel_ZARTQAT2), ExtendedSlots(a, b));
                }
    EXPECT_GT(routed, int(std::size(pairs)) * 64 * 95 / 100);
}

TEST_F(Arctangent, ShortAndLongAt2EnterTheExtendedKernelByTheirExponents) {
    check_at2_window<float>(K(zar2math_kernel_ZARTSAT2));
    check_at2_window<double>(K(zar2math_kernel_ZARTDAT2));
}

TEST_F(Arctangent, ShortKernelsTakeTheExtendedKernelsUnderTheirControlWord) {
    check_routes<float>(K(zar2math_kernel_ZARTSATN), K(zar2math_kernel_ZARTSAT2), K(zar2math_kernel_ZARTSASN),
                        K(zar2math_kernel_ZARTSACS));
}
TEST_F(Arctangent, LongKernelsTakeTheExtendedKernelsUnderTheirControlWord) {
    check_routes<double>(K(zar2math_kernel_ZARTDATN), K(zar2math_kernel_ZARTDAT2), K(zar2math_kernel_ZARTDASN),
                         K(zar2math_kernel_ZARTDACS));
}

TEST_F(Arctangent, EntriesAndServices) {
    Outcome o = call_register_form(kThreadCW, K(_ZARTDATN), {1.0L}, 8);
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(static_cast<double>(o.values[0]), M_PI / 4);
    EXPECT_EQ(o.control_after, kThreadCW);

    ConditionToken fc;
    std::memset(&fc, 0xEE, sizeof fc);
    double a = 1, b = -1, r = 0;
    load_control_word(kThreadCW);
    ZARSDAT2(&a, &b, &fc, &r);
    load_control_word(kLibraryCW);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(r, 3 * M_PI / 4);

    a = 0, b = 0, r = 42;
    load_control_word(kThreadCW);
    ZARSDAT2(&a, &b, &fc, &r);
    uint16_t sw;
    asm volatile("fxam\n\tfnstsw %0" : "=m"(sw));
    const uint16_t cw = control_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2057);
    EXPECT_EQ(token_inserts(fc)[0], "ZARSDAT2");
    EXPECT_EQ(r, 42.0);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(sw & 0x4500, 0x4100);
    EXPECT_TRUE(SignalRecorder::tokens.empty());
}

}  // namespace
