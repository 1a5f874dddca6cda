// SIGN, MOD, MIN, MAX, EXPONENT, SUCC, PRED and ROUND of short, long and extended values, called
// as compiled code calls them (the operands on the x87 stack under the run time's control word):
// the cases of their definitions, EXPONENT against frexp, MOD against the exact remainder, SUCC
// and PRED against nextafter and ROUND against its exact definition, over random, denormal and
// extended denormal values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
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

// The built-ins over the math library's kernels.
struct Kernelled {
    char letter;
    int slot, p;
    void (*mod)();
    void (*succ)();
    void (*pred)();
    void (*round)();
};
const Kernelled kKernelled[] = {
    {'S', 4, 24, _KVAPMSMD, _KVAPMSSR, _KVAPMSPR, _KVAPMSRR},
    {'D', 8, 53, _KVAPMDMD, _KVAPMDSR, _KVAPMDPR, _KVAPMDRR},
    {'Q', 16, 64, _KVAPMQMD, _KVAPMQSR, _KVAPMQPR, _KVAPMQRR},
};

// One result on the x87 stack, no exception raised, the control word as it was.
void expect_clean(const Call& c, const std::string& what) {
    ASSERT_EQ(c.depth, 1) << what;
    EXPECT_EQ(c.status & 0x1D, 0) << what << " raised an exception";
    EXPECT_EQ(c.control, 0x0362) << what << " changed the control word";
}

// A random finite value of the family, of any binade, denormals included.
long double random_value(char letter, std::mt19937_64& rng) {
    for (;;) {
        uint64_t bits = rng();
        long double v;
        if (letter == 'S') {
            uint32_t b = uint32_t(bits);
            if (bits >> 60 == 0)
                b &= 0x807FFFFFu;   // a denormal
            float f;
            std::memcpy(&f, &b, 4);
            v = f;
        } else if (letter == 'D') {
            if (bits >> 60 == 0)
                bits &= 0x800FFFFFFFFFFFFFull;
            double d;
            std::memcpy(&d, &bits, 8);
            v = d;
        } else {
            unsigned char q[10];
            uint16_t top = uint16_t(rng());
            if (bits >> 60 == 0) {
                bits &= 0x7FFFFFFFFFFFFFFFull;
                top &= 0x8000;
            } else {
                bits |= 0x8000000000000000ull;
                if ((top & 0x7FFF) == 0)
                    top |= 1;
            }
            std::memcpy(q, &bits, 8);
            std::memcpy(q + 8, &top, 2);
            v = 0;
            std::memcpy(&v, q, 10);
        }
        if (std::isfinite(v) && v != 0)
            return v;
    }
}

long double next_toward(char letter, long double x, long double to) {
    if (letter == 'S')
        return std::nextafter(float(x), float(to));
    if (letter == 'D')
        return std::nextafter(double(x), double(to));
    return std::nextafter(x, to);
}

TEST(FloatMathBuiltins, ModLiesBetweenZeroAndTheDivisorsMagnitude) {
    struct Case { long double x, y, r; } cases[] = {
        {5, 3, 2}, {-1, 3, 2}, {-4, 2, 0}, {4, -2, 0}, {-7, 2, 1}, {-7, -2, 1}, {7, -2, 1}, {-7.5L, 2, 0.5L},
        {7.5L, -2, 1.5L}, {0.25L, 1, 0.25L}, {-0.25L, 1, 0.75L}, {0, 5, 0},
    };
    for (const Kernelled& f : kKernelled)
        for (const Case& c : cases) {
            Call r = call(f.mod, {c.x, c.y}, 2 * f.slot);
            expect_clean(r, std::string(1, f.letter) + " MOD");
            EXPECT_EQ(r.values[0], c.r) << f.letter << " MOD(" << double(c.x) << ", " << double(c.y) << ")";
        }
    // Against the exact remainder: fmod, raised by |y| for a negative x.
    std::mt19937_64 rng(1303);
    std::uniform_real_distribution<double> u(0.5, 1);
    for (const Kernelled& f : kKernelled)
        for (int i = 0; i < 3000; ++i) {
            // Operands of the middle binades, where no remainder leaves the family's normal range
            // (the kernel's underflow is its own condition); half of the dividends a few binades
            // above the divisor, where the remainder is not x.
            long double y = stored(f.letter, std::ldexp(u(rng), int(rng() % 60) - 30));
            long double x = stored(f.letter, std::ldexp(u(rng), int(rng() % 60) - 30));
            if (i % 2 == 0)
                x = stored(f.letter, std::ldexp(y, int(rng() % 40)) * (1 + std::ldexp((long double)(rng() % 1000), -12)));
            if (i % 3 == 0)
                x = -x;
            if (i % 5 == 0)
                y = -y;
            long double expected = std::fmod(x, y);
            if (x < 0 && expected != 0)
                expected += std::fabs(y);
            Call r = call(f.mod, {x, y}, 2 * f.slot);
            ASSERT_EQ(r.depth, 1);
            ASSERT_EQ(r.values[0], expected) << f.letter << " MOD(" << double(x) << ", " << double(y) << ")";
            ASSERT_EQ(r.control, 0x0362);
        }
}

TEST(FloatMathBuiltins, SuccAndPredAreTheNeighboursDenormalsIncluded) {
    const long double d_min_normal = 0x1p-1022L, d_min = 0x1p-1074L;
    struct Case { long double x, succ, pred; } cases[] = {
        {0, d_min_normal, -d_min_normal},
        {d_min_normal, d_min_normal + d_min, 0},
        {-d_min_normal, 0, -d_min_normal - d_min},
        {1, 1 + 0x1p-52L, 1 - 0x1p-53L},
        {-1, -(1 - 0x1p-53L), -(1 + 0x1p-52L)},
        {d_min, 2 * d_min, 0},                        // the denormals step by their own spacing
        {-d_min, 0, -2 * d_min},
        {2 * d_min, 3 * d_min, d_min},
        {d_min_normal - d_min, d_min_normal, d_min_normal - 2 * d_min},
        {0x1p-1030L, 0x1p-1030L + d_min, 0x1p-1030L - d_min},
    };
    for (const Case& c : cases) {
        Call s = call(_KVAPMDSR, {c.x}, 8), p = call(_KVAPMDPR, {c.x}, 8);
        expect_clean(s, "D SUCC");
        expect_clean(p, "D PRED");
        EXPECT_TRUE(same(s.values[0], c.succ)) << "D SUCC " << double(c.x) << " gave " << double(s.values[0]);
        EXPECT_TRUE(same(p.values[0], c.pred)) << "D PRED " << double(c.x) << " gave " << double(p.values[0]);
    }
    // Every family against nextafter, away from the two cases that differ from it (0 and the
    // smallest normals, above) and from the largest values, whose successor overflows.
    std::mt19937_64 rng(1304);
    for (const Kernelled& f : kKernelled) {
        const long double min_normal = f.letter == 'S' ? 0x1p-126L : f.letter == 'D' ? 0x1p-1022L : 0x1p-16382L;
        const long double inf = std::numeric_limits<long double>::infinity();
        for (int i = 0; i < 4000; ++i) {
            const long double x = random_value(f.letter, rng);
            if (std::fabs(x) == min_normal || !std::isfinite(next_toward(f.letter, x, inf)) ||
                !std::isfinite(next_toward(f.letter, x, -inf)))
                continue;
            Call s = call(f.succ, {x}, f.slot), p = call(f.pred, {x}, f.slot);
            ASSERT_EQ(s.depth, 1);
            ASSERT_EQ(p.depth, 1);
            long double up = next_toward(f.letter, x, inf), down = next_toward(f.letter, x, -inf);
            if (up == 0)
                up = 0.0L;   // the step from the smallest negative denormal gives +0
            ASSERT_TRUE(same(s.values[0], up)) << f.letter << " SUCC " << double(x);
            ASSERT_TRUE(same(p.values[0], down == 0 ? 0.0L : down)) << f.letter << " PRED " << double(x);
            ASSERT_EQ(s.status & 0x1D, 0) << f.letter << " SUCC " << double(x);
            ASSERT_EQ(p.status & 0x1D, 0) << f.letter << " PRED " << double(x);
            ASSERT_EQ(s.control, 0x0362);
        }
    }
}

// s * floor(|x| * 2^(n-e) + 0.5) * 2^(e-n), exact in long double for n below the precision.
long double rounded(long double x, int n, int p) {
    if (x == 0)
        return 0;
    if (n >= p)
        return x;
    int e = 0;
    std::frexp(x, &e);
    const long double t = std::ldexp(std::floor(std::ldexp(std::fabs(x), n - e) + 0.5L), e - n);
    return x < 0 ? -t : t;
}

TEST(FloatMathBuiltins, RoundKeepsTheFirstDigitsRoundingHalvesAwayFromZero) {
    struct Case { long double x; int n; long double r; } cases[] = {
        {2.5L, 2, 3}, {-2.5L, 2, -3}, {0, 5, 0}, {-0.0L, 5, 0}, {1, 0, 2}, {-3, 0, -4}, {0.75L, 1, 1},
        {0.625L, 2, 0.75L}, {-0.625L, 2, -0.75L}, {5, 2, 6}, {6.5L, 3, 7},
    };
    for (const Kernelled& f : kKernelled)
        for (const Case& c : cases) {
            Call r = call(f.round, {c.x}, f.slot + 4, c.n);
            expect_clean(r, std::string(1, f.letter) + " ROUND");
            EXPECT_TRUE(same(r.values[0], c.r)) << f.letter << " ROUND(" << double(c.x) << ", " << c.n << ") gave "
                                                << double(r.values[0]);
        }
    // All digits kept: the largest odd whole number of each family is its own rounding (the floor
    // of its half-way sum, rounded to even in the family's width, would be one unit higher).
    for (const Kernelled& f : kKernelled) {
        const long double odd = std::ldexp(1.0L, f.p) - 1;
        for (int n : {f.p, f.p + 1, 1000}) {
            Call r = call(f.round, {odd}, f.slot + 4, n);
            expect_clean(r, std::string(1, f.letter) + " ROUND of all digits");
            EXPECT_EQ(r.values[0], odd) << f.letter << " n " << n;
            Call neg = call(f.round, {-odd}, f.slot + 4, n);
            EXPECT_EQ(neg.values[0], -odd) << f.letter << " n " << n;
        }
    }
    std::mt19937_64 rng(1305);
    std::uniform_real_distribution<double> u(0.5, 1);
    for (const Kernelled& f : kKernelled)
        for (int i = 0; i < 4000; ++i) {
            long double x = stored(f.letter, std::ldexp((long double)u(rng) + std::ldexp((long double)u(rng), -40),
                                                      int(rng() % 120) - 60));
            if (i % 2)
                x = -x;
            const int n = int(rng() % (f.p + 4));
            Call r = call(f.round, {x}, f.slot + 4, n);
            ASSERT_EQ(r.depth, 1);
            ASSERT_TRUE(same(r.values[0], rounded(x, n, f.p)))
                << f.letter << " ROUND(" << double(x) << ", " << n << ") gave " << double(r.values[0]);
            ASSERT_EQ(r.status & 0x1D, 0);
            ASSERT_EQ(r.control, 0x0362);
        }
}

}  // namespace
