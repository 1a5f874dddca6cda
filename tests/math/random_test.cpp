// ZARRAN0 against the Lehmer sequence that Python's integers compute, from given seeds and from
// seeds that a fixed clock gives, with the refusals and warnings through the feedback-code rule.
#include <mpfr.h>

#include <cstdint>
#include <sstream>

#include "datetime/datetime_support.h"
#include "rbmath/services.h"

namespace {

using namespace dttest;

// Python's next seeds: `steps` steps of seed * 950706376 mod (2^31 - 1) from the 32-bit image of
// each start, a start that is a multiple of the modulus taken as 1.
std::vector<int64_t> python_sequence(const std::vector<int64_t>& starts, int steps) {
    std::ostringstream list;
    for (int64_t s : starts)
        list << s << ",";
    std::string out = run("python3 -c \"m=2**31-1\nfor s in [" + list.str() + "]:\n s=(s&0xFFFFFFFF)%m or 1\n for i in range(" +
                          std::to_string(steps) + "):\n  s=s*950706376%m; print(s)\"");
    std::vector<int64_t> v;
    std::istringstream in(out);
    for (int64_t x; in >> x;)
        v.push_back(x);
    return v;
}

// seed / (2^31 - 1) rounded once to the nearest double.
double nearest_quotient(int64_t seed) {
    mpfr_t q;
    mpfr_init2(q, 53);
    mpfr_set_si(q, long(seed), MPFR_RNDN);
    mpfr_div_ui(q, q, 2147483647ul, MPFR_RNDN);
    const double d = mpfr_get_d(q, MPFR_RNDN);
    mpfr_clear(q);
    return d;
}

class Random : public DateTest {};

// Each call stores the next seed and returns it over 2^31 - 1, strictly inside (0, 1); the
// feedback code receives the success token whatever it held before.
TEST_F(Random, FollowsTheLehmerSequence) {
    const std::vector<int64_t> starts = {1, 2, 7, 12345, 16807, 950706376, 1196777271, 2147483646, 1073741824};
    const int steps = 400;
    const std::vector<int64_t> expected = python_sequence(starts, steps);
    ASSERT_EQ(expected.size(), starts.size() * steps);
    size_t k = 0;
    for (int64_t start : starts) {
        int32_t seed = int32_t(start);
        for (int i = 0; i < steps; ++i, ++k) {
            double r = 5;
            ConditionToken fc = _ZARCTVAL[ctv::ZAR2524];
            under_thread_cw([&] { ZARRAN0(&seed, &r, &fc); });
            ASSERT_EQ(msg(fc), 0);
            ASSERT_EQ(seed, expected[k]) << "start " << start << " step " << i;
            ASSERT_EQ(r, nearest_quotient(expected[k]));
            ASSERT_GT(r, 0.0);
            ASSERT_LT(r, 1.0);
        }
    }
    // The facts a reader checks by hand.
    int32_t seed = 1;
    double r;
    ZARRAN0(&seed, &r, nullptr);
    EXPECT_EQ(seed, 950706376);
    EXPECT_DOUBLE_EQ(r, 0.4427071551059872);
    seed = 2147483646;
    ZARRAN0(&seed, &r, nullptr);
    EXPECT_EQ(seed, 2147483647 - 950706376);
    EXPECT_TRUE(signalled().empty());
}

// The modulus itself would give the seed 0 and the result 0.0 (and the next call a clock
// seed): it starts the generator from 1 instead.
TEST_F(Random, TheModulusStartsFromOne) {
    int32_t seed = 2147483647;
    double r = 0;
    ConditionToken fc;
    ZARRAN0(&seed, &r, &fc);
    EXPECT_EQ(msg(fc), 0);
    EXPECT_EQ(seed, 950706376);
    EXPECT_GT(r, 0.0);
}

// A negative seed is refused: ZAR2524 (severity 3), the result -1.0 and the seed as it was;
// without a feedback code the token is signalled.
TEST_F(Random, NegativeSeedsAreRefused) {
    for (int32_t start : {-1, -5, -2147483647, INT32_MIN}) {
        int32_t seed = start;
        double r = 0;
        ConditionToken fc;
        ZARRAN0(&seed, &r, &fc);
        EXPECT_EQ(msg(fc), 2524) << start;
        EXPECT_EQ(fc.severity(), 3);
        EXPECT_EQ(r, -1.0);
        EXPECT_EQ(seed, start);
        r = 0;
        signalled().clear();
        ZARRAN0(&seed, &r, nullptr);
        ASSERT_EQ(signalled().size(), 1u);
        EXPECT_EQ(msg(signalled()[0]), 2524);
        EXPECT_EQ(r, -1.0);
        EXPECT_EQ(seed, start);
    }
}

// A seed of 0 comes from the clock: hundredths of a second since midnight with the minutes moved
// by the zone, as a 32-bit unsigned number (a zone west of Greenwich just after midnight wraps).
TEST_F(Random, ZeroSeedsComeFromTheClock) {
    struct Case {
        int h, mi, s, hs, zone;
    } cases[] = {
        {10, 20, 30, 45, 60}, {23, 59, 59, 99, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0},
        {0, 10, 0, 0, -300}, {12, 0, 0, 0, -720}, {5, 45, 0, 0, 345}, {0, 0, 0, 0, -60},
    };
    std::vector<int64_t> starts;
    for (const Case& c : cases)
        starts.push_back(int64_t(uint32_t(c.h * 360000 + (c.mi + c.zone) * 6000 + c.s * 100 + c.hs)));
    const std::vector<int64_t> expected = python_sequence(starts, 1);
    ASSERT_EQ(expected.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        const Case& c = cases[i];
        FixedClock clock(clock_at(2026, 3, 1, c.h, c.mi, c.s, c.hs, int16_t(c.zone)));
        int32_t seed = 0;
        double r = 0;
        ConditionToken fc;
        ZARRAN0(&seed, &r, &fc);
        EXPECT_EQ(msg(fc), 0);
        EXPECT_EQ(seed, expected[i]) << c.h << ":" << c.mi << " zone " << c.zone;
        EXPECT_EQ(r, nearest_quotient(expected[i]));
        EXPECT_GT(r, 0.0);
    }
}

// An unknown zone gives the warning ZAR2523 (severity 1) and the seed 1; without a feedback code
// the warning is signalled after the seed and the result are stored.
TEST_F(Random, AnUnknownZoneWarnsAndUsesOne) {
    FixedClock clock(clock_at(2026, 3, 1, 10, 0, 0, 0, velmar::kTimezoneUndefined));
    int32_t seed = 0;
    double r = 0;
    ConditionToken fc;
    ZARRAN0(&seed, &r, &fc);
    EXPECT_EQ(msg(fc), 2523);
    EXPECT_EQ(fc.severity(), 1);
    EXPECT_EQ(seed, 950706376);
    EXPECT_DOUBLE_EQ(r, 950706376 / 2147483647.0);
    seed = 0;
    r = 0;
    ZARRAN0(&seed, &r, nullptr);
    ASSERT_EQ(signalled().size(), 1u);
    EXPECT_EQ(msg(signalled()[0]), 2523);
    EXPECT_EQ(seed, 950706376);
    EXPECT_DOUBLE_EQ(r, 950706376 / 2147483647.0);
}

}  // namespace
