// The engine's add, subtract, multiply, divide (remainder, modulus) and compare against Python's
// decimal module: decimal_cases.py writes random cases (1 to 63 digits, sign nibbles 0xA-0xF,
// random load and store shifts, rounding) with the results its exact model expects; each case
// runs here as a decimal program, and every stored byte, the digit-loss report and the end value
// must match; a second run keeps to operands of at most 18 digits, where the engine takes its
// binary path. PLRT_DECIMAL_CASES sets the number of cases (default 3000), PLRT_DECIMAL_SEED the
// seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "decimal_support.h"

using dectest::desc;
using dectest::hex;
using dectest::unhex;
using plrt::decimal::kKindPacked;

namespace {

std::string env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

struct Case {
    int form, op, round, p1, s1, p2, s2, p3, s3;
    std::string left, right, target;
    int loss, value;
    std::string remainder, modulus;
};

std::vector<Case> generate(bool small) {
    std::string source = env("RT_SOURCE_DIR", ".");
    std::string out = env("RT_BINARY_DIR", "/tmp") + "/decimal_cases." + std::to_string(getpid()) + ".txt";
    std::string command = "python3 " + source + "/tests/plrt/convert/decimal_cases.py --count " +
                          env("PLRT_DECIMAL_CASES", "3000") + " --seed " + env("PLRT_DECIMAL_SEED", "1") +
                          " --out " + out + (small ? " --small" : "");
    std::vector<Case> cases;
    if (std::system(command.c_str()) != 0)
        return cases;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        Case c;
        f >> c.form >> c.op >> c.round >> c.p1 >> c.s1 >> c.p2 >> c.s2 >> c.p3 >> c.s3 >> c.left >> c.right >>
            c.target >> c.loss >> c.value;
        if (c.op == 0x84)
            f >> c.remainder >> c.modulus;
        cases.push_back(c);
    }
    std::remove(out.c_str());
    return cases;
}

std::string describe(const Case& c) {
    std::ostringstream s;
    s << "form " << c.form << " op 0x" << std::hex << c.op << std::dec << " round " << c.round << " p1 " << c.p1
      << " s1 " << c.s1 << " p2 " << c.p2 << " s2 " << c.s2 << " p3 " << c.p3 << " s3 " << c.s3 << " left "
      << c.left << " right " << c.right;
    return s.str();
}

void check_against_python(bool small) {
    std::vector<Case> cases = generate(small);
    ASSERT_FALSE(cases.empty()) << "decimal_cases.py produced no cases";
    dectest::RaiseRecorder recorder;   // no case may raise anything
    int failures = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> left = unhex(c.left), right = unhex(c.right);
        std::vector<uint8_t> target(c.p1 / 2 + 1, 0);
        uint8_t mode = c.round ? 0x08 : 0;
        dectest::Program program;
        uint16_t d1 = desc(kKindPacked, c.p1, c.s1), d2 = desc(kKindPacked, c.p2, c.s2),
                 d3 = desc(kKindPacked, c.p3, c.s3);
        auto lay = [&](dectest::Program& p, int op, std::vector<uint8_t>& t, uint16_t dt, uint8_t m) {
            if (c.form == 2)
                p.op(uint8_t(op), m, {dt, d2}, {t.data(), right.data()});
            else
                p.op(uint8_t(op + 0x40), m, {dt, d2, d3}, {t.data(), right.data(), left.data()});
        };
        if (c.form == 2)
            target = left;
        lay(program, c.op, target, d1, mode);
        program.end(c.op == 0x85 ? 0x00 : 0x21);
        bool at_end = false;
        int32_t value = program.run(&at_end);
        bool ok = at_end && value == c.value && (c.op == 0x85 || hex(target) == c.target);
        if (c.op == 0x84) {
            // Remainder and modulus of the same division, stored as packed 63.
            std::vector<uint8_t> scratch = left, rem(32, 0), mod(32, 0);
            if (c.form == 3)
                scratch.assign(c.p1 / 2 + 1, 0);
            uint16_t d63 = desc(kKindPacked, 63);
            dectest::Program p2;
            lay(p2, 0x84, scratch, d1, 0);
            p2.op(0x4A, 0, {d63}, {rem.data()}).op(0x4D, 0, {d63}, {mod.data()}).end();
            p2.run();
            ok = ok && hex(rem) == c.remainder && hex(mod) == c.modulus;
            if (!ok && failures < 20) {
                ADD_FAILURE() << describe(c) << "\n remainder " << hex(rem) << " expected " << c.remainder
                              << "\n modulus " << hex(mod) << " expected " << c.modulus;
            }
        }
        if (!ok && failures++ < 20) {
            ADD_FAILURE() << describe(c) << "\n target " << hex(target) << " expected " << c.target
                          << "\n value " << value << " expected " << c.value << (at_end ? "" : " (run did not end at its end code)");
        }
    }
    EXPECT_EQ(failures, 0) << "of " << cases.size() << " cases";
    EXPECT_TRUE(recorder.raised().empty());
}

TEST(DecimalDifferential, MatchesPythonDecimal) {
    check_against_python(false);
}

// Operands of at most 18 digits with small shifts: the engine's binary path.
TEST(DecimalDifferential, ShortOperandsMatchPythonDecimal) {
    check_against_python(true);
}

}  // namespace
