// RANDOM and RANDOM(seed) against the multiplicative congruential sequence as Python computes it,
// the seed kept in the process block between calls, a seed taken from the fixed clock, and the
// ERROR of a negative seed and of a clock without a time zone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "../convert/convert_support.h"
#include "kit/fixed_clock.h"
#include "plrtlib/services.h"

using namespace convtest;

namespace {

struct Draw {
    uint32_t seed;
    double value;
};

// The sequence from each start seed, count steps each, by Python's integers and float division.
std::vector<std::vector<Draw>> python_sequences(const std::vector<uint32_t>& starts, int count) {
    std::string program = "import sys\nfor s in [";
    for (uint32_t s : starts)
        program += std::to_string(s) + ",";
    program += "]:\n    for _ in range(" + std::to_string(count) +
               "):\n        s = s % 2147483647 or 1\n        s = s * 950706376 % 2147483647\n"
               "        print(s, (s / 2147483647).hex())\n";
    // A file of this process's own: the tests of this file run as processes side by side.
    static int calls = 0;
    const std::string path =
        ::testing::TempDir() + "lehmer_" + std::to_string(getpid()) + "_" + std::to_string(++calls) + ".py";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(program.c_str(), f);
    std::fclose(f);
    FILE* out = popen((std::string(PYTHON_EXECUTABLE) + " " + path).c_str(), "r");
    std::vector<std::vector<Draw>> all(starts.size());
    char hex[64];
    for (auto& sequence : all)
        for (int k = 0; k < count; ++k) {
            Draw d{};
            if (std::fscanf(out, "%u %63s", &d.seed, hex) != 2)
                break;
            d.value = std::strtod(hex, nullptr);
            sequence.push_back(d);
        }
    pclose(out);
    std::remove(path.c_str());
    return all;
}

std::string error_raised() {
    std::string all;
    for (const Raised& r : raised())
        all += std::to_string(r.code) + ":" + std::to_string(r.family) + "/" + std::to_string(r.subcode) + " ";
    return all;
}

struct SeedKept {
    uint32_t old = KVAPPTCA.random_seed;
    ~SeedKept() { KVAPPTCA.random_seed = old; }
};

TEST(RandomBuiltin, FollowsTheSequenceFromTheSeedItIsGivenAndTheOneItKeeps) {
    SeedKept kept;
    Recorder r;
    const std::vector<uint32_t> starts = {1, 2, 12345, 2147483646, 2147483647, 0x7FFFFFFF - 2, 950706376, 777777};
    const int count = 300;
    const auto expected = python_sequences(starts, count);
    for (size_t i = 0; i < starts.size(); ++i) {
        ASSERT_EQ(expected[i].size(), size_t(count));
        // RANDOM(seed) sets the seed word, and RANDOM() goes on from what it holds.
        EXPECT_EQ(_KVAPBRN1(int32_t(starts[i])), expected[i][0].value) << starts[i];
        EXPECT_EQ(KVAPPTCA.random_seed, expected[i][0].seed);
        for (int k = 1; k < count; ++k) {
            const double v = _KVAPBRN0();
            ASSERT_EQ(v, expected[i][k].value) << starts[i] << " step " << k;
            ASSERT_EQ(KVAPPTCA.random_seed, expected[i][k].seed);
            ASSERT_GT(v, 0.0);
            ASSERT_LT(v, 1.0);
        }
    }
    EXPECT_EQ(error_raised(), "");
    // The value of the first step from 1.
    EXPECT_NEAR(_KVAPBRN1(1), 0.4427071551, 1e-10);
}

TEST(RandomBuiltin, ASeedOfZeroComesFromTheClock) {
    SeedKept kept;
    Recorder r;
    velmar::DateTime noon{};
    noon.year = 2024;
    noon.month = 2;
    noon.day = 29;
    noon.hours = 12;
    noon.minutes = 30;
    noon.seconds = 15;
    noon.hundredths = 42;
    noon.timezone = 60;
    fix_clock(&noon);
    const double v = _KVAPBRN1(0);
    // Hundredths since midnight with the minutes moved by the zone.
    const uint32_t clock = 12 * 360000u + (30 + 60) * 6000u + 15 * 100u + 42;
    const auto expected = python_sequences({clock}, 2);
    EXPECT_EQ(v, expected[0][0].value);
    EXPECT_EQ(_KVAPBRN0(), expected[0][1].value);
    EXPECT_EQ(error_raised(), "");

    // Without a time zone the generator starts from 1 and says so: ERROR 195/1, the number drawn.
    noon.timezone = velmar::kTimezoneUndefined;
    fix_clock(&noon);
    raised().clear();
    EXPECT_EQ(_KVAPBRN1(0), 950706376.0 / 2147483647.0);
    EXPECT_EQ(error_raised(), "11:195/1 ");
    fix_clock(nullptr);
}

TEST(RandomBuiltin, ANegativeSeedRaisesErrorAndStaysUntilAGoodOneIsGiven) {
    SeedKept kept;
    Recorder r;
    for (int32_t bad : {-1, -2147483647 - 1}) {
        raised().clear();
        _KVAPBRN1(bad);
        EXPECT_EQ(error_raised(), "11:195/2 ") << bad;
        EXPECT_EQ(int32_t(KVAPPTCA.random_seed), bad);
        raised().clear();
        _KVAPBRN0();
        EXPECT_EQ(error_raised(), "11:195/2 ") << bad;
    }
    raised().clear();
    EXPECT_EQ(_KVAPBRN1(1), 950706376.0 / 2147483647.0);
    EXPECT_EQ(error_raised(), "");
}

}  // namespace
