// Math conditions end to end through the condition manager (traps and explicit signals of the
// square-root kernels, through the register form and the callable services), and the fix-up
// tables on the cases where a choice depends on the function, the exception or the operands.
#include <cmath>
#include <string>
#include <vector>

#include "../math_test.h"
#include "math/entries/fixups.h"
#include "rbcore/services.h"

namespace {

using namespace mathtest;

using Inserts = std::vector<std::string>;

// 0xFFFF when every x87 register is empty.
uint16_t tag_word() {
    uint32_t env[7];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    return static_cast<uint16_t>(env[2]);
}

struct MathConditions : ::testing::Test {
    SignalRecorder recorder;
};

// SQRT(-4.0) in the register form traps at the kernel's wait; the condition reaches the caller
// as ZAR2010 with the kernel's name and "0.0", the qualifying data name the entry and its slot,
// and the resumed caller finds the one value it pops (a NaN) under its own control word.
TEST_F(MathConditions, RegisterFormTrapResumesInCaller) {
    Outcome o = call_register_form(kThreadCW, reinterpret_cast<const void*>(&_ZARTDSQT), {-4.0L}, 8);
    ASSERT_EQ(SignalRecorder::conditions.size(), 1u);
    const Recorded& r = SignalRecorder::conditions[0];
    EXPECT_EQ(r.cause, 2);
    EXPECT_EQ(r.token.value2, 2010);
    EXPECT_EQ(r.token.severity(), 2);
    EXPECT_EQ(r.initial.value2, 3219);
    EXPECT_EQ(r.inserts, (Inserts{"_ZARTDSQT", "0.0"}));
    ASSERT_TRUE(r.has_data);
    EXPECT_EQ(r.data.code, 18u);
    EXPECT_EQ(r.data.entry, reinterpret_cast<const void*>(&_ZARTDSQT));
    ASSERT_EQ(o.depth, 1);
    EXPECT_TRUE(std::isnan(o.values[0]));
    EXPECT_EQ(o.control_after, kThreadCW);
    EXPECT_EQ(o.status & 0x3F & ~0x20, 0);
}

// An explicit signal of the kernel (SQRT(-0)) is accepted with its insert and attached to the
// original token too; the kernel called directly names itself in the qualifying data.
TEST_F(MathConditions, ExplicitSignalKeepsTokenWithInserts) {
    double x = -0.0;
    Outcome o = call_kernel(kThreadCW, reinterpret_cast<const void*>(&zar2math_kernel_ZARTDSQT), &x, 8);
    ASSERT_EQ(SignalRecorder::conditions.size(), 1u);
    const Recorded& r = SignalRecorder::conditions[0];
    EXPECT_EQ(r.token.value2, 2040);
    EXPECT_EQ(r.inserts, (Inserts{"_ZARTDSQT", "-0.0"}));
    EXPECT_EQ(token_inserts(r.initial), (Inserts{"_ZARTDSQT", "-0.0"}));
    ASSERT_TRUE(r.has_data);
    EXPECT_EQ(r.data.code, 18u);
    EXPECT_EQ(r.data.entry, reinterpret_cast<const void*>(&zar2math_kernel_ZARTDSQT));
    ASSERT_EQ(o.depth, 1);
    EXPECT_EQ(o.control_after, kThreadCW);
}

// With a feedback code the service stores the token there and returns: the result area keeps
// its contents, the x87 stack is empty, the control word is the caller's.
TEST_F(MathConditions, ServiceWithFeedbackCode) {
    load_control_word(kThreadCW);
    double x = -4.0, result = 123.0;
    ConditionToken fc{};
    ZARSDSQT(&x, &fc, &result);
    const uint16_t cw = control_word(), tags = tag_word(), sw = status_word();
    load_control_word(kLibraryCW);
    EXPECT_EQ(fc.value2, 2010);
    EXPECT_EQ(fc.severity(), 2);
    EXPECT_EQ(token_inserts(fc), (Inserts{"ZARSDSQT", "0.0"}));
    EXPECT_EQ(result, 123.0);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(tags, 0xFFFF);
    EXPECT_EQ(sw & 0x3F & ~0x20, 0);
    EXPECT_TRUE(SignalRecorder::conditions.empty());
    // The feedback code keeps no qualifying data.
    void* qd = nullptr;
    ConditionToken q{};
    ZARGQDT(&fc, &qd, &q);
    EXPECT_FALSE(q.is_success());

    // ZAR2095 comes with its result, which the service stores before the token.
    x = INFINITY;
    ZARSDSQT(&x, &fc, &result);
    EXPECT_EQ(fc.value2, 2095);
    EXPECT_TRUE(std::isinf(result));
}

// Without a feedback code the condition goes on and is claimed by the service in the handling
// pass: bit 31 in the function code, the service's address and argument list, its name as the
// first insert; the service's caller resumes with an empty x87 stack.
TEST_F(MathConditions, ServiceWithoutFeedbackCodeGoesOn) {
    double x = -4.0, result = 7.0;
    const void* args[4] = {&x, nullptr, &result, nullptr};
    load_control_word(kThreadCW);
    zar2test_call_service(reinterpret_cast<const void*>(&ZARSDSQT), args);
    const uint16_t cw = control_word(), tags = tag_word();
    load_control_word(kLibraryCW);
    ASSERT_EQ(SignalRecorder::conditions.size(), 1u);
    const Recorded& r = SignalRecorder::conditions[0];
    EXPECT_EQ(r.cause, 1);
    EXPECT_EQ(r.token.value2, 2010);
    EXPECT_EQ(r.inserts, (Inserts{"ZARSDSQT", "0.0"}));
    ASSERT_TRUE(r.has_data);
    EXPECT_EQ(r.data.code, 18u | kMathClaimedByService);
    EXPECT_EQ(r.data.entry, reinterpret_cast<const void*>(&ZARSDSQT));
    EXPECT_EQ(result, 7.0);
    EXPECT_EQ(cw, kThreadCW);
    EXPECT_EQ(tags, 0xFFFF);
}

// The fix-ups: one case per kind of choice (by exception, by type, by operand, by control word).
struct FixupCase {
    const char* what;
    const char* entry;        // register-form entry name of the function
    bool hardware;
    int message;              // hardware message or the signalled math message
    std::vector<long double> operands;
    uint16_t cw;
    int token;                // expected message of the new token, 0 none (kept), -1 fallback
    Inserts inserts;          // besides insert 1
};

uint32_t code_of(const char* entry) {
    for (uint32_t c = 0; c < 191; ++c)
        if (zar2math_entry_names[c] && std::string(zar2math_entry_names[c]) == entry)
            return c;
    return 0xFFFFFFFF;
}

TEST(MathFixups, Tables) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN(), inf = INFINITY;
    const FixupCase cases[] = {
        {"D LOG -1 invalid", "_ZARTDLOG", true, 3219, {-1}, kThreadCW, 2010, {"0.0"}},
        {"D LOG NaN invalid", "_ZARTDLOG", true, 3219, {nan}, kThreadCW, 2069, {}},
        {"S EXP overflow", "_ZARTSEXP", true, 3212, {100}, kThreadCW, 2039, {"88.73"}},
        {"Q EXP invalid", "_ZARTQEXP", true, 3219, {1}, kThreadCW, -1, {}},
        {"S SNH overflow", "_ZARTSSNH", true, 3212, {100}, kThreadCW, 2016, {"89.41"}},
        {"D SNH overflow", "_ZARTDSNH", true, 3212, {800}, kThreadCW, 2017, {"710.47"}},
        {"D GMA 200 overflow", "_ZARTDGMA", true, 3212, {200}, kThreadCW, 2011, {"171.62"}},
        {"D GMA -0.5 overflow", "_ZARTDGMA", true, 3212, {-0.5}, kThreadCW, 2091, {"5.562E-309"}},
        {"S XPS both NaN", "_ZARTSXPS", true, 3219, {nan, nan}, kThreadCW, 2072, {}},
        {"S XPS +inf base", "_ZARTSXPS", true, 3219, {inf, 2}, kThreadCW, 2044, {}},
        {"T DVD zero divide", "_ZARTTDVD", true, 3215, {1, 0, 0, 0}, kThreadCW, 2067, {"0.0", "0.0"}},
        {"D CTD zero divide", "_ZARTDCTD", true, 3215, {180}, kThreadCW, 2096, {}},
        {"E MLT 4 parts NaN", "_ZARTEMLT", true, 3219, {1, 2, 3, nan}, kThreadCW, 2079, {}},
        {"T SQT underflow", "_ZARTTSQT", true, 3213, {-1, 0}, kThreadCW, 2028, {}},
        {"I ABS invalid", "_ZARTIABS", true, 3219, {}, kThreadCW, -1, {}},
        {"D SQT denormal", "_ZARTDSQT", true, 3218, {1}, 0x037F, -1, {}},
        {"Q SNH explicit 2010", "_ZARTQSNH", false, 2010, {1}, kThreadCW, -1, {}},
        {"Q EXP explicit 2010", "_ZARTQEXP", false, 2010, {1}, kThreadCW, 0, {"-11355.13"}},
        {"D SIN explicit 2095", "_ZARTDSIN", false, 2095, {1}, 0x037F, -1, {}},
        {"D SQT explicit 2001", "_ZARTDSQT", false, 2001, {1}, kThreadCW, 0, {}},
    };
    for (const FixupCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t code = code_of(c.entry);
        ASSERT_LT(code, 191u);
        MathFixup f;
        f.code = code;
        f.size = zar2math_operand_size(c.entry);
        uint8_t area[64] = {};
        for (size_t k = 0; k < c.operands.size(); ++k) {
            uint8_t* at = area + k * f.size;
            if (f.size == 4) { float v = static_cast<float>(c.operands[k]); std::memcpy(at, &v, 4); }
            else if (f.size == 8) { double v = static_cast<double>(c.operands[k]); std::memcpy(at, &v, 8); }
            else std::memcpy(at, &c.operands[k], 10);
        }
        f.parts[0] = area;
        f.parts[1] = area + f.size;
        f.inserts[0] = c.entry;
        load_control_word(c.cw);
        const int fallback = zar2math_defaultFPUCW();
        f.token_index = c.hardware ? fallback : 0;
        if (c.hardware)
            zar2math_hardware_fixup(c.message, f);
        else
            zar2math_explicit_fixup(c.message, f);
        load_control_word(kLibraryCW);
        const int expected = c.token == -1 ? fallback : c.token == 0 ? 0 : zar2math_message_token(c.token);
        EXPECT_EQ(f.token_index, expected);
        Inserts got;
        for (int i = 1; i < f.insert_count; ++i)
            got.push_back(f.inserts[i]);
        EXPECT_EQ(got, c.inserts);
    }
    EXPECT_EQ(zar2math_message_token(2001), 176);
    EXPECT_EQ(zar2math_message_token(2097), 338);
    EXPECT_EQ(zar2math_message_token(2098), -1);
}

}  // namespace
