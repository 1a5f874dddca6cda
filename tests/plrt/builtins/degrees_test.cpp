// The degree-based sine, cosine, tangent, cotangent and arc tangents, called as compiled code calls them: the radian
// entry of the math library gets the correctly rounded product of the angle and pi/180 (the
// entry's result is compared bit for bit with the radian entry called at that product, which
// GNU MPFR forms), the arc tangents are the radian result times the constant of each form, and
// the results are held to MPFR's exact degree functions.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "float_call.h"
#include "plrtlib/math_builtins.h"

using namespace floatcall;

namespace {

using Entry = void (*)();
Entry radian(const char* name) {
    void* e = dlsym(RTLD_DEFAULT, name);
    EXPECT_NE(e, nullptr) << name;
    return reinterpret_cast<Entry>(e);
}

double bits_double(uint64_t b) {
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}
float bits_float(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
const double kPi180 = bits_double(0x3F91DF46A2529D39ull);
const double k180PiLong = bits_double(0x404CA5DC1A63C1F8ull);
const float kPi180Short = bits_float(0x3C8EFA35u);
const float k180PiShort = bits_float(0x42652EE0u);

bool same(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// x * c rounded once to a double.
double rounded_product(double x, double c) {
    mpfr_t a, b, r;
    mpfr_inits2(53, a, b, r, (mpfr_ptr)0);
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, c, MPFR_RNDN);
    mpfr_mul(r, a, b, MPFR_RNDN);
    const double p = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clears(a, b, r, (mpfr_ptr)0);
    return p;
}

// Error of got in units of the last place of a p-bit value at exact's binade.
double ulps(long double got, mpfr_t exact, int p) {
    mpfr_t g, d;
    mpfr_inits2(256, g, d, (mpfr_ptr)0);
    mpfr_set_ld(g, got, MPFR_RNDN);
    mpfr_sub(d, g, exact, MPFR_RNDN);
    double u = 0;
    if (!mpfr_zero_p(d)) {
        mpfr_mul_2si(d, d, p - mpfr_get_exp(exact), MPFR_RNDN);
        u = std::fabs(mpfr_get_d(d, MPFR_RNDN));
    }
    mpfr_clears(g, d, (mpfr_ptr)0);
    return u;
}

// The exact sine, cosine or arc tangent (in degrees) of x degrees.
enum Fn { kSin, kCos, kAtan };
void exact_degrees(mpfr_t out, Fn fn, double x) {
    mpfr_t pi, a;
    mpfr_inits2(256, pi, a, (mpfr_ptr)0);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_set_d(a, x, MPFR_RNDN);
    if (fn == kAtan) {
        mpfr_atan(out, a, MPFR_RNDN);
        mpfr_mul_ui(out, out, 180, MPFR_RNDN);
        mpfr_div(out, out, pi, MPFR_RNDN);
    } else {
        mpfr_mul(a, a, pi, MPFR_RNDN);
        mpfr_div_ui(a, a, 180, MPFR_RNDN);
        (fn == kSin ? mpfr_sin : mpfr_cos)(out, a, MPFR_RNDN);
    }
    mpfr_clears(pi, a, (mpfr_ptr)0);
}

std::vector<double> angles(uint64_t seed, int n) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> wide(-1e6, 1e6), turn(-720, 720), unit(0, 1);
    std::vector<double> v = {0.0, -0.0, 30.0, 45.0, 60.0, 90.0, 180.0, 270.0, 360.0, -90.0, 1e-300, 5e-324};
    for (int i = 0; i < n; ++i)
        v.push_back(i % 5 == 0 ? wide(rng) : i % 5 == 1 ? std::ldexp(unit(rng), -int(rng() % 60)) : turn(rng));
    return v;
}

TEST(DegreeBuiltins, LongSineAndCosineTakeTheCorrectlyRoundedProduct) {
    const Entry sin = radian("_ZARTDSIN"), cos = radian("_ZARTDCOS");
    int rounded_twice_differs = 0;
    for (double x : angles(1311, 20000)) {
        const double p = rounded_product(x, kPi180);
        // The product rounded to 64 bits and then to a double is sometimes one unit off.
        volatile long double wide = (long double)x * (long double)kPi180;
        if (double(wide) != p)
            ++rounded_twice_differs;
        for (auto [degrees, radians] : {std::pair<Entry, Entry>{_KVAPMGLB, sin}, std::pair<Entry, Entry>{_KVAPMGLD, cos}}) {
            Call got = call(degrees, {x}, 8);
            Call expected = call(radians, {p}, 8);
            ASSERT_EQ(got.depth, 1);
            ASSERT_TRUE(same(got.values[0], expected.values[0])) << x;
            ASSERT_EQ(got.status & 0x1D, 0) << x;
        }
    }
    EXPECT_GT(rounded_twice_differs, 0) << "no angle tells the two roundings apart";
}

TEST(DegreeBuiltins, ShortSineAndCosineTakeTheProductWithTheShortConstant) {
    const Entry sin = radian("_ZARTSSIN"), cos = radian("_ZARTSCOS");
    for (double a : angles(1312, 20000)) {
        const float x = float(a);
        // Exact in 64 bits; the entry rounds it once to a single.
        const float p = float((long double)x * (long double)kPi180Short);
        for (auto [degrees, radians] : {std::pair<Entry, Entry>{_KVAPMGSB, sin}, std::pair<Entry, Entry>{_KVAPMGSD, cos}}) {
            Call got = call(degrees, {x}, 4);
            Call expected = call(radians, {p}, 4);
            ASSERT_EQ(got.depth, 1);
            ASSERT_TRUE(same(got.values[0], expected.values[0])) << x;
        }
    }
}

// The tangent and cotangent in degrees reach the radian entries as the sine and cosine do: the
// correctly rounded long product, the exact short one rounded by the entry. No angle is treated
// specially (90 degrees reaches the tangent as its rounded product, a finite argument); zero and
// the smallest angles, whose cotangent is a pole or overflows, are left out.
TEST(DegreeBuiltins, TangentAndCotangentTakeTheProductAsTheSineDoes) {
    const Entry tan = radian("_ZARTDTAN"), ctn = radian("_ZARTDCTN");
    const Entry stan = radian("_ZARTSTAN"), sctn = radian("_ZARTSCTN");
    for (double x : angles(1315, 20000)) {
        if (std::fabs(x) < 1e-3)
            continue;
        const double p = rounded_product(x, kPi180);
        const float xs = float(x);
        const float ps = float((long double)xs * (long double)kPi180Short);
        struct Pair { Entry degrees, radians; long double x, p; int slot; } pairs[] = {
            {_KVAPMHLB, tan, x, p, 8}, {_KVAPMHLD, ctn, x, p, 8}, {_KVAPMHSB, stan, xs, ps, 4}, {_KVAPMHSD, sctn, xs, ps, 4},
        };
        for (const Pair& pr : pairs) {
            Call got = call(pr.degrees, {pr.x}, pr.slot);
            Call expected = call(pr.radians, {pr.p}, pr.slot);
            ASSERT_EQ(got.depth, 1);
            ASSERT_TRUE(same(got.values[0], expected.values[0])) << x << " slot " << pr.slot;
            ASSERT_EQ(got.status & 0x1D, expected.status & 0x1D) << x;
        }
    }
    EXPECT_NEAR(double(call(_KVAPMHLB, {45.0L}, 8).values[0]), 1.0, 1e-15);
    EXPECT_NEAR(double(call(_KVAPMHLD, {-45.0L}, 8).values[0]), -1.0, 1e-15);
    EXPECT_NEAR(double(call(_KVAPMHSB, {60.0L}, 4).values[0]), std::sqrt(3.0), 1e-6);
    EXPECT_GT(std::fabs(double(call(_KVAPMHLB, {90.0L}, 8).values[0])), 1e15);
}

// The extended forms: the angle times the long pi/180 (widened to extended), rounded once to 64
// bits, reaches the extended radian entry; angles with a full extended significand too.
TEST(DegreeBuiltins, ExtendedFormsTakeTheProductWithTheWidenedLongConstant) {
    const Entry entries[4] = {radian("_ZARTQSIN"), radian("_ZARTQCOS"), radian("_ZARTQTAN"), radian("_ZARTQCTN")};
    const Entry builtins[4] = {_KVAPMGEB, _KVAPMGED, _KVAPMHEB, _KVAPMHED};
    std::mt19937_64 rng(1316);
    for (double a : angles(1316, 20000)) {
        const long double x = a * (1 + std::ldexp(static_cast<long double>(rng() >> 11), -60));
        volatile long double p = x * static_cast<long double>(kPi180);   // one rounding, to 64 bits
        for (int k = 0; k < 4; ++k) {
            if (k == 3 && std::fabs(x) < 1e-3)
                continue;   // the cotangent's pole and overflow
            Call got = call(builtins[k], {x}, 16);
            Call expected = call(entries[k], {p}, 16);
            ASSERT_EQ(got.depth, 1) << k << " " << double(x);
            ASSERT_TRUE(same(got.values[0], expected.values[0])) << k << " " << double(x);
            ASSERT_EQ(got.status & 0x1D, expected.status & 0x1D) << k << " " << double(x);
        }
    }
    EXPECT_NEAR(double(call(_KVAPMGEB, {30.0L}, 16).values[0]), 0.5, 1e-15);
    EXPECT_NEAR(double(call(_KVAPMGED, {60.0L}, 16).values[0]), 0.5, 1e-15);
    EXPECT_NEAR(double(call(_KVAPMHEB, {45.0L}, 16).values[0]), 1.0, 1e-15);
    EXPECT_NEAR(double(call(_KVAPMHED, {-45.0L}, 16).values[0]), -1.0, 1e-15);
}

TEST(DegreeBuiltins, ArcTangentsAreTheRadianResultTimesTheirConstant) {
    struct Form { void (*entry)(); const char* radian; int args, slot; long double constant; } forms[] = {
        {_KVAPMKLB, "_ZARTDATN", 1, 8, k180PiLong},
        {_KVAPMKLD, "_ZARTDAT2", 2, 8, k180PiLong},
        {_KVAPMKSB, "_ZARTSATN", 1, 4, k180PiShort},
        {_KVAPMKSD, "_ZARTSAT2", 2, 4, k180PiLong},   // the short two-argument form: the long constant
        {_KVAPMKEB, "_ZARTQATN", 1, 16, k180PiLong},  // the extended forms: the long constant widened
        {_KVAPMKED, "_ZARTQAT2", 2, 16, k180PiLong},
    };
    std::mt19937_64 rng(1313);
    std::uniform_real_distribution<double> u(-50, 50);
    for (const Form& f : forms) {
        const Entry r = radian(f.radian);
        for (int i = 0; i < 5000; ++i) {
            long double y = u(rng), x = u(rng);
            if (i % 4 == 0)
                y = std::ldexp(u(rng), int(rng() % 200) - 100);
            if (f.slot == 4) {
                y = float(y);
                x = float(x);
            }
            std::vector<long double> args = f.args == 1 ? std::vector<long double>{y} : std::vector<long double>{y, x};
            Call got = call(f.entry, args, f.args * f.slot);
            Call rad = call(r, args, f.args * f.slot);
            ASSERT_EQ(got.depth, 1);
            volatile long double expected = rad.values[0] * f.constant;
            ASSERT_TRUE(same(got.values[0], expected)) << f.radian << " " << double(y) << " " << double(x);
        }
    }
    // ATAND(y, x) with y first: the quadrants.
    struct Case { double y, x, degrees; } quadrants[] = {{1, 1, 45}, {1, -1, 135}, {-1, -1, -135}, {-1, 1, -45}, {1, 0, 90}};
    for (const Case& c : quadrants) {
        EXPECT_NEAR(double(call(_KVAPMKLD, {c.y, c.x}, 16).values[0]), c.degrees, 1e-12) << c.y << "," << c.x;
        EXPECT_NEAR(double(call(_KVAPMKSD, {float(c.y), float(c.x)}, 8).values[0]), c.degrees, 1e-5);
        EXPECT_NEAR(double(call(_KVAPMKED, {c.y, c.x}, 32).values[0]), c.degrees, 1e-12);
    }
}

TEST(DegreeBuiltins, ResultsAgreeWithTheExactDegreeFunctions) {
    mpfr_t exact;
    mpfr_init2(exact, 256);
    double worst[3] = {};
    std::mt19937_64 rng(1314);
    std::uniform_real_distribution<double> first(0.001, 80), slope(-1e4, 1e4);
    for (int i = 0; i < 20000; ++i) {
        // The sine up to 80 degrees and the cosine up to 45, where the relative change of the
        // result with the angle stays below 1; the arc tangent anywhere.
        const double x = first(rng), c = x * 45 / 80, t = slope(rng);
        const double got[3] = {double(call(_KVAPMGLB, {x}, 8).values[0]), double(call(_KVAPMGLD, {c}, 8).values[0]),
                               double(call(_KVAPMKLB, {t}, 8).values[0])};
        const Fn fns[3] = {kSin, kCos, kAtan};
        const double at[3] = {x, c, t};
        for (int k = 0; k < 3; ++k) {
            exact_degrees(exact, fns[k], at[k]);
            worst[k] = std::max(worst[k], ulps(got[k], exact, 53));
        }
    }
    mpfr_clear(exact);
    // pi/180 and 180/pi are each within half a unit; the kernels add theirs.
    EXPECT_LT(worst[0], 2.0);
    EXPECT_LT(worst[1], 2.0);
    EXPECT_LT(worst[2], 2.0);
    std::printf("largest error in units of the last place: SIND %.3f, COSD %.3f, ATAND %.3f\n", worst[0], worst[1],
                worst[2]);
}

}  // namespace
