// SIGN, MIN, MAX and EXPONENT of short, long and extended values, called as compiled code calls
// them (the operands on the x87 stack under the run time's control word): the cases of their
// definitions, and EXPONENT against frexp over random, denormal and extended denormal values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "float_call.h"
#include "plrtlib/math_builtins.h"

using namespace floatcall;

namespace {

struct Family {
    char letter;
    int slot;
    void (*sign)();
    void (*min)();
    void (*max)();
    void (*exponent)();
};
const Family kFamilies[] = {
    {'S', 4, _KVAPMSSI, _KVAPMSMN, _KVAPMSMX, _KVAPMSEX},
    {'D', 8, _KVAPMDSI, _KVAPMDMN, _KVAPMDMX, _KVAPMDEX},
    {'Q', 16, _KVAPMQSI, _KVAPMQMN, _KVAPMQMX, _KVAPMQEX},
};

const long double kNaN = std::numeric_limits<long double>::quiet_NaN();
const long double kInf = std::numeric_limits<long double>::infinity();

TEST(FloatMathBuiltins, SignOfEveryKindOfValue) {
    struct Case { long double x; int32_t sign; } cases[] = {
        {0.0L, 0}, {-0.0L, 0}, {kNaN, 0}, {-kNaN, 0}, {1.0L, 1}, {-1.0L, -1}, {kInf, 1}, {-kInf, -1},
        {0x1p-16445L, 1}, {-0x1p-1074L, -1}, {0x1p-149L, 1}, {-0x1.fffffffffffffffep16383L, -1},
    };
    for (const Family& f : kFamilies)
        for (const Case& c : cases) {
            Call r = call(f.sign, {c.x}, f.slot);
            EXPECT_EQ(r.depth, 0) << f.letter;
            EXPECT_EQ(r.eax, c.sign) << f.letter << " " << double(c.x);
            EXPECT_EQ(r.status & 0x1D, 0) << f.letter << " raised an exception";
        }
}

// Whether two extended values are the same bits (a NaN, a signed zero).
bool same(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// x as the family stores it into its slot.
long double stored(char letter, long double x) {
    if (letter == 'S')
        return static_cast<float>(x);
    if (letter == 'D')
        return static_cast<double>(x);
    return x;
}

TEST(FloatMathBuiltins, MinAndMaxGiveTheSecondArgumentUnlessTheFirstIsStrictlyBeyondIt) {
    struct Case { long double x, y, min, max; } cases[] = {
        {1.0L, 1.0L, 1.0L, 1.0L},        {-0.0L, 0.0L, 0.0L, 0.0L},     {0.0L, -0.0L, -0.0L, -0.0L},
        {kNaN, 3.0L, 3.0L, 3.0L},        {3.0L, kNaN, kNaN, kNaN},      {-2.0L, 5.0L, -2.0L, 5.0L},
        {5.0L, -2.0L, -2.0L, 5.0L},      {-kInf, kInf, -kInf, kInf},    {0x1p-100L, 0.0L, 0.0L, 0x1p-100L},
    };
    for (const Family& f : kFamilies)
        for (const Case& c : cases) {
            Call mn = call(f.min, {c.x, c.y}, 2 * f.slot);
            Call mx = call(f.max, {c.x, c.y}, 2 * f.slot);
            ASSERT_EQ(mn.depth, 1);
            ASSERT_EQ(mx.depth, 1);
            EXPECT_TRUE(same(mn.values[0], c.min)) << f.letter << " MIN " << double(c.x) << "," << double(c.y);
            EXPECT_TRUE(same(mx.values[0], c.max)) << f.letter << " MAX " << double(c.x) << "," << double(c.y);
            EXPECT_EQ(mn.status & 0x1D, 0);
        }
    // The first argument is compared and answered as the family stores it; the second as passed.
    std::mt19937_64 rng(1301);
    std::uniform_real_distribution<double> u(-4, 4);
    for (const Family& f : kFamilies)
        for (int i = 0; i < 2000; ++i) {
            long double x = u(rng) + u(rng) * 0x1p-40L, y = (i % 3 == 0) ? stored(f.letter, x) : u(rng) + u(rng) * 0x1p-45L;
            if (i % 7 == 0)
                y = x;   // equal before the first is rounded
            const long double xs = stored(f.letter, x);
            Call mn = call(f.min, {x, y}, 2 * f.slot);
            Call mx = call(f.max, {x, y}, 2 * f.slot);
            ASSERT_TRUE(same(mn.values[0], xs < y ? xs : y)) << f.letter << " " << double(x) << " " << double(y);
            ASSERT_TRUE(same(mx.values[0], xs > y ? xs : y)) << f.letter << " " << double(x) << " " << double(y);
        }
}

TEST(FloatMathBuiltins, ExponentAgreesWithFrexpDenormalsIncluded) {
    struct Case { long double x; int32_t e; } cases[] = {
        {1.0L, 1}, {0.75L, 0}, {-8.0L, 4}, {0.0L, 0}, {-0.0L, 0}, {0x1p-1074L, -1073}, {0x1p-149L, -148},
        {kInf, 16385}, {-kInf, 16385}, {kNaN, 16385}, {0x1p-16445L, -16444}, {0x1p-16382L, -16381},
        {0x1.8p-16400L, -16399},
    };
    for (const Family& f : kFamilies)
        for (const Case& c : cases) {
            Call r = call(f.exponent, {c.x}, f.slot);
            EXPECT_EQ(r.depth, 0);
            EXPECT_EQ(r.eax, c.e) << f.letter << " " << double(c.x);
        }
    std::mt19937_64 rng(1302);
    std::vector<long double> values;
    for (int i = 0; i < 3000; ++i) {
        uint64_t bits = rng();
        double d;
        float s;
        uint32_t sb = uint32_t(bits);
        std::memcpy(&d, &bits, 8);
        std::memcpy(&s, &sb, 4);
        if (std::isfinite(d))
            values.push_back(d);
        if (std::isfinite(s))
            values.push_back(s);
        // Denormals of each width, and extended denormals (exponent field 0).
        bits &= 0x000FFFFFFFFFFFFFull;
        std::memcpy(&d, &bits, 8);
        values.push_back(d);
        sb &= 0x007FFFFF;
        std::memcpy(&s, &sb, 4);
        values.push_back(s);
        long double q = 0;
        uint64_t m = rng() >> (rng() % 64);
        std::memcpy(&q, &m, 8);
        values.push_back(q);
    }
    for (long double x : values) {
        int e = 0;
        std::frexp(x, &e);
        for (const Family& f : kFamilies)
            ASSERT_EQ(call(f.exponent, {x}, f.slot).eax, x == 0 ? 0 : e) << f.letter << " " << double(x);
    }
}

}  // namespace
