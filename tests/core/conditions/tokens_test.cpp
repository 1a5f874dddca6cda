// Condition tokens: building and decoding (ZARNCOD, ZARDCOD), validation and the validated
// comparison, the tokens of the condition being handled (ZARGTOK, ZARITOK) and the feedback rule.
//
// Token images in the tables were computed outside the run time with Python:
//     struct.pack('<hhB3sI', value1, value2, case*64 + severity*8 + control, facility, instance).hex()
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../service_recorders.h"
#include "core/internal.h"
#include "rbcore/services.h"
#include "rt/condition.h"

namespace {

// Renders the bytes in memory order, so multi-byte fields read low byte first: a halfword of 3
// prints as 0300 and 1234 (hex 04D2) as D204. The default of 12 covers a whole token: two
// halfwords, the flag byte, three facility characters and the instance word.
std::string hex(const void* p, size_t n = 12) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        // The cast to an unsigned byte keeps values from 80 up at two digits; a sign-extended char
        // would print as eight and be cut off by the small buffer.
        std::snprintf(buf, sizeof buf, "%02X", static_cast<const uint8_t*>(p)[i]);
        s += buf;
    }
    return s;
}

// Inverse of hex(): each pair of digits at offset 2 * i becomes byte i. The image must hold at
// least 24 hexadecimal digits, since the loop reads them without checking the length and stoul
// throws on a pair it cannot convert.
ConditionToken from_hex(const char* image) {
    ConditionToken t;
    uint8_t* b = reinterpret_cast<uint8_t*>(&t);
    for (int i = 0; i < 12; ++i)
        b[i] = static_cast<uint8_t>(std::stoul(std::string(image + 2 * i, 2), nullptr, 16));
    return t;
}

// A token filled with a byte pattern that no service writes, to see what was left alone.
const char* const kUntouched = "EEEEEEEEEEEEEEEEEEEEEEEE";
// The EE fill has to stay in step with kUntouched: comparing hex() of a token with that string
// proves that none of its 12 bytes was written.
ConditionToken untouched() {
    ConditionToken t;
    std::memset(&t, 0xEE, sizeof t);
    return t;
}

// Global because the sink is a plain function with no context argument. Tests that signal more
// than once clear it between steps, so that element 0 belongs to the latest call.
std::vector<ConditionToken> g_signalled;
void record_signal(const ConditionToken& token) { g_signalled.push_back(token); }

// The calling thread gets a zeroed thread control block of its own and every signal is recorded
// instead of being raised.
class TokenServices : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&tcb_, 0, sizeof tcb_);
        // Kept so that TearDown can rebind it; tcb_ dies with the fixture and must not stay bound
        // to the thread afterwards.
        saved_tcb_ = zar2_current_tcb();
        zar2_bind_current_tcb(&tcb_);
        zar2_heap_setup(nullptr, kHeapUser);
        zar2_heap_setup(&tcb_, kHeapLibrary);   // inserts and message texts need the heaps
        g_signalled.clear();
        saved_sink_ = redirect_signals(record_signal);
    }
    // Undoes SetUp in reverse: the sink goes back first, then the heaps of tcb_ are released while
    // its storage still exists, and only then does the thread get its earlier block back.
    void TearDown() override {
        redirect_signals(saved_sink_);
        zar2_thread_heap_release(&tcb_);
        zar2_bind_current_tcb(saved_tcb_);
    }

    ThreadControlBlock tcb_;
    ThreadControlBlock* saved_tcb_ = nullptr;
    SignalSink saved_sink_ = nullptr;
};

// One row of arguments for ZARNCOD. has_instance separates a missing instance address from an
// instance of 0; both give a zero instance word in the token.
struct BuildArgs {
    int16_t value1, value2, token_case, severity, control;
    char facility[3];
    bool has_instance;
    uint32_t instance;
};

// Takes the row by value, so the service receives addresses into a copy and the tables cannot be
// changed through them.
void build(BuildArgs a, ConditionToken* result, ConditionToken* feedback) {
    ZARNCOD(&a.value1, &a.value2, &a.token_case, &a.severity, &a.control, a.facility,
            a.has_instance ? &a.instance : nullptr, result, feedback);
}

// The flag byte packs case * 64 + severity * 8 + control. The first row gives 64 + 24 + 1 = 89,
// hex 59; the third gives 128 + 32 + 7 = 167, hex A7. Both halfwords go in as given: the second
// row stores -1 and -32768, and the fifth pairs value 32767 with severity 0.
TEST_F(TokenServices, BuildIsByteExact) {
    struct Case { BuildArgs args; const char* image; } cases[] = {
        {{3, 1234, 1, 3, 1, {'K', 'V', 'A'}, false, 0}, "0300D204594B564100000000"},
        {{-1, -32768, 0, 0, 0, {'Z', 'A', 'R'}, true, 0x12345678}, "FFFF0080005A415278563412"},
        {{4, 9999, 2, 4, 7, {'A', '1', 'z'}, true, 0xFFFFFFFF}, "04000F27A741317AFFFFFFFF"},
        {{2, 0, 1, 2, 0, {'K', '\0', 'A'}, false, 0}, "02000000504B004100000000"},       // NUL accepted
        {{32767, 10000, 1, 0, 7, {'\0', '\0', '\0'}, true, 1}, "FF7F10274700000001000000"},  // values unchecked
        {{0, 0, 0, 0, 0, {'\0', '\0', '\0'}, false, 0}, "000000000000000000000000"},
    };
    for (const Case& c : cases) {
        // The fill matters most for rows without an instance: the last four bytes must be set to
        // zero by the service, not merely left as they were.
        ConditionToken result = untouched();
        ConditionToken feedback = untouched();
        build(c.args, &result, &feedback);
        EXPECT_EQ(hex(&result), c.image);
        EXPECT_EQ(hex(&feedback), "000000000000000000000000") << c.image;
        // Without a feedback code success is silent.
        result = untouched();
        build(c.args, &result, nullptr);
        EXPECT_EQ(hex(&result), c.image);
    }
    EXPECT_TRUE(g_signalled.empty());
}

// The order shows in rows with several faults at once. Case 3, severity 9, control 9 and facility
// ### answer with the case error; with a good case, severity 5 wins over control 8; with both
// good, control 8 wins over the facility. Severity 4 and control 7 are the highest accepted
// values, so the row that uses them fails on its facility alone.
TEST_F(TokenServices, BuildChecksCaseThenSeverityThenControlThenFacility) {
    struct Case { BuildArgs args; int error; } cases[] = {
        {{3, 1, 3, 9, 9, {'#', '#', '#'}, false, 0}, ctv::ZAR0401},
        {{3, 1, -1, 3, 1, {'K', 'V', 'A'}, false, 0}, ctv::ZAR0401},
        {{3, 1, 1, 5, 8, {'#', '#', '#'}, false, 0}, ctv::ZAR0403},
        {{3, 1, 2, -1, 1, {'K', 'V', 'A'}, false, 0}, ctv::ZAR0403},
        {{3, 1, 1, 4, 8, {'#', '#', '#'}, false, 0}, ctv::ZAR0402},
        {{3, 1, 0, 0, -1, {'K', 'V', 'A'}, false, 0}, ctv::ZAR0402},
        {{3, 1, 1, 4, 7, {'K', '#', 'A'}, false, 0}, ctv::ZAR0452},
        {{3, 1, 1, 3, 1, {'K', 'V', ' '}, false, 0}, ctv::ZAR0452},
        {{3, 1, 1, 3, 1, {'\xC1', 'V', 'A'}, false, 0}, ctv::ZAR0452},   // EBCDIC 'A' is no ASCII letter
    };
    // Pins the positions in the condition table. They do not follow the message numbers: ZAR0403
    // is entry 40 while ZAR0402 is entry 26.
    EXPECT_EQ(ctv::ZAR0401, 25);
    EXPECT_EQ(ctv::ZAR0403, 40);
    EXPECT_EQ(ctv::ZAR0402, 26);
    EXPECT_EQ(ctv::ZAR0452, 88);
    for (const Case& c : cases) {
        ConditionToken result = untouched();
        ConditionToken feedback = untouched();
        build(c.args, &result, &feedback);
        EXPECT_TRUE(feedback.same_condition(zar2_ctval(c.error))) << "entry " << c.error << ": " << hex(&feedback);
        EXPECT_EQ(hex(&result), kUntouched) << "token written on error " << c.error;

        // Without a feedback code the error is signalled and the token still not written.
        g_signalled.clear();
        build(c.args, &result, nullptr);
        // ASSERT rather than EXPECT, because the next line reads element 0, which must not happen
        // on an empty vector.
        ASSERT_EQ(g_signalled.size(), 1u);
        EXPECT_TRUE(g_signalled[0].same_condition(zar2_ctval(c.error)));
        EXPECT_EQ(hex(&result), kUntouched);
    }
}

// ZARDCOD stores every field whatever the token, then judges it: case 1-2, severity at most 4,
// an alphanumeric facility, unless the first 8 bytes are zero.
TEST_F(TokenServices, DecodeStoresFieldsThenJudges) {
    // Flag byte 67 is 103 = 64 + 4 * 8 + 7, so case 1, severity 4, control 7. Byte D9 is 217 = 192
    // + 24 + 1, giving case 3, which is stored and then refused. The fields are expected in full
    // on the refused rows too. The row with 2 in the first halfword and severity 3 in the flag
    // bits decodes successfully; zar2_token_valid is stricter and rejects that same image.
    struct Case {
        const char* image;
        int16_t value1, value2, token_case, severity, control;
        char facility[3];
        uint32_t instance;
        int answer;
    } cases[] = {
        {"000000000000000000000000", 0, 0, 0, 0, 0, {0, 0, 0}, 0, ctv::kSuccess},
        {"000000000000000005000000", 0, 0, 0, 0, 0, {0, 0, 0}, 5, ctv::kSuccess},
        {"0400ED0D674B564107000000", 4, 3565, 1, 4, 7, {'K', 'V', 'A'}, 7, ctv::kSuccess},
        {"02006600595A415200000000", 2, 102, 1, 3, 1, {'Z', 'A', 'R'}, 0, ctv::kSuccess},  // halfword differs
        {"03006600995A415200000000", 3, 102, 2, 3, 1, {'Z', 'A', 'R'}, 0, ctv::kSuccess},  // case 2
        {"03001027595A415200000000", 3, 10000, 1, 3, 1, {'Z', 'A', 'R'}, 0, ctv::kSuccess},
        {"00000F27476B3961FFFFFFFF", 0, 9999, 1, 0, 7, {'k', '9', 'a'}, 0xFFFFFFFF, ctv::kSuccess},
        {"03006600195A415200000000", 3, 102, 0, 3, 1, {'Z', 'A', 'R'}, 0, ctv::ZAR0102},  // case 0
        {"03006600D95A415200000000", 3, 102, 3, 3, 1, {'Z', 'A', 'R'}, 0, ctv::ZAR0102},  // case 3
        {"05000100695A415200000000", 5, 1, 1, 5, 1, {'Z', 'A', 'R'}, 0, ctv::ZAR0102},    // severity 5
        {"03000100795A415200000000", 3, 1, 1, 7, 1, {'Z', 'A', 'R'}, 0, ctv::ZAR0102},    // severity 7
        {"03000100595A005200000000", 3, 1, 1, 3, 1, {'Z', 0, 'R'}, 0, ctv::ZAR0102},      // NUL
        {"01000100495A412300000000", 1, 1, 1, 1, 1, {'Z', 'A', '#'}, 0, ctv::ZAR0102},
    };
    for (const Case& c : cases) {
        const ConditionToken token = from_hex(c.image);
        // 99 and the question marks occur in no row, so a field that the service skipped cannot
        // pass for a stored one.
        int16_t v1 = 99, v2 = 99, tc = 99, sev = 99, ctl = 99;
        char fac[3] = {'?', '?', '?'};
        uint32_t inst = 99;
        ConditionToken feedback = untouched();
        ZARDCOD(&token, &v1, &v2, &tc, &sev, &ctl, fac, &inst, &feedback);
        EXPECT_EQ(hex(&feedback), hex(&zar2_ctval(c.answer))) << c.image;
        EXPECT_EQ(v1, c.value1) << c.image;
        EXPECT_EQ(v2, c.value2) << c.image;
        EXPECT_EQ(tc, c.token_case) << c.image;
        EXPECT_EQ(sev, c.severity) << c.image;
        EXPECT_EQ(ctl, c.control) << c.image;
        // The facility is three characters with no terminating NUL, hence memcmp and not a string
        // comparison.
        EXPECT_EQ(std::memcmp(fac, c.facility, 3), 0) << c.image;
        EXPECT_EQ(inst, c.instance) << c.image;
    }
    EXPECT_TRUE(g_signalled.empty());
}

// The two services differ on purpose-built input: ZARNCOD accepts a NUL in the facility, ZARDCOD
// accepts only letters and digits. A token can therefore be built with success and still be
// answered with ZAR0102 when decoded.
TEST_F(TokenServices, NulFacilityIsBuiltButNotDecoded) {
    ConditionToken token = untouched();
    ConditionToken feedback = untouched();
    build({3, 1, 1, 3, 1, {'Z', '\0', 'R'}, false, 0}, &token, &feedback);
    // Stops here if building failed, since the decode below would then judge the fill pattern
    // instead of the NUL facility.
    ASSERT_TRUE(feedback.is_success());
    int16_t v1, v2, tc, sev, ctl;
    char fac[3];
    uint32_t inst;
    ZARDCOD(&token, &v1, &v2, &tc, &sev, &ctl, fac, &inst, &feedback);
    EXPECT_TRUE(feedback.same_condition(zar2_ctval(ctv::ZAR0102)));
    EXPECT_EQ(ctv::ZAR0102, 7);
    // Decoding without a feedback code signals the rejection.
    ZARDCOD(&token, &v1, &v2, &tc, &sev, &ctl, fac, &inst, nullptr);
    ASSERT_EQ(g_signalled.size(), 1u);
    EXPECT_TRUE(g_signalled[0].same_condition(zar2_ctval(ctv::ZAR0102)));
}

// Required argument addresses that are NULL: the answer is ZAR0102, nothing is written through
// the missing address, no token is built.
TEST_F(TokenServices, MissingArgumentsAnswerInvalidToken) {
    // These values form a valid token, so the one address left out is the only possible cause of
    // an error.
    int16_t v1 = 3, v2 = 1, tc = 1, sev = 3, ctl = 1;
    const char* fac = "KVA";
    for (int missing = 0; missing < 7; ++missing) {
        ConditionToken result = untouched();
        ConditionToken feedback = untouched();
        // Each pass drops one required address. The instance is null on every pass and is not
        // counted, because it is optional. On pass 6 the result itself is not handed over, so only
        // the feedback code says anything about that pass.
        ZARNCOD(missing == 0 ? nullptr : &v1, missing == 1 ? nullptr : &v2, missing == 2 ? nullptr : &tc,
                missing == 3 ? nullptr : &sev, missing == 4 ? nullptr : &ctl, missing == 5 ? nullptr : fac,
                nullptr, missing == 6 ? nullptr : &result, &feedback);
        EXPECT_TRUE(feedback.same_condition(zar2_ctval(ctv::ZAR0102))) << "argument " << missing;
        EXPECT_EQ(hex(&result), kUntouched) << "argument " << missing;
    }

    ConditionToken feedback = untouched();
    ZARDCOD(nullptr, &v1, &v2, &tc, &sev, &ctl, nullptr, nullptr, &feedback);
    EXPECT_TRUE(feedback.same_condition(zar2_ctval(ctv::ZAR0102)));

    // A missing output: the other fields are still stored.
    const ConditionToken token = zar2_ctval(ctv::ZAR3565);
    // Cleared first, so that the 4 and 3565 expected below can only come from the decode.
    v1 = v2 = 0;
    char out[3] = {};
    feedback = untouched();
    // The token itself is a valid table entry; ZAR0102 comes from the missing output addresses
    // alone.
    ZARDCOD(&token, &v1, &v2, nullptr, nullptr, nullptr, out, nullptr, &feedback);
    EXPECT_TRUE(feedback.same_condition(zar2_ctval(ctv::ZAR0102)));
    EXPECT_EQ(v1, 4);
    EXPECT_EQ(v2, 3565);
    EXPECT_EQ(std::memcmp(out, "ZAR", 3), 0);
    EXPECT_TRUE(g_signalled.empty());
}

// Stricter than ZARDCOD: the first halfword must equal the severity in the flag bits, only case 1
// passes, and the message number must lie in 0 to 9999. The zero token is valid only if all 12
// bytes are zero, whereas ZARDCOD looks at the first 8 and accepts an instance of 5 there.
TEST(TokenValidation, Table) {
    struct Case { const char* image; bool valid; const char* why; } cases[] = {
        {"000000000000000000000000", true, "all zero"},
        {"000000000000000005000000", false, "zero with an instance word is not all zero"},
        {"0300D204594B564100000000", true, "KVA1234S"},
        {"0400ED0D674B564107000000", true, "control 7, instance given"},
        {"00000000404B564100000000", true, "message 0, control 0"},
        {"00000F27476B3961FFFFFFFF", true, "lower case and digit, message 9999"},
        {"02006600595A415200000000", false, "severity halfword 2, flag bits 3"},
        {"03006600995A415200000000", false, "case 2"},
        {"03006600195A415200000000", false, "case 0"},
        {"03001027595A415200000000", false, "message 10000"},
        {"0300FFFF595A415200000000", false, "message -1"},
        {"05000100695A415200000000", false, "severity 5 in both"},
        {"FFFF0100415A415200000000", false, "severity halfword -1"},
        {"03000100595A005200000000", false, "NUL in the facility"},
        {"01000100495A412300000000", false, "# in the facility"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zar2_token_valid(from_hex(c.image)), c.valid) << c.why;
    // Each entry of the condition table has to pass the same check, so a new entry with a
    // mismatched severity or a bad facility fails here.
    for (int i = 0; i < ctv::kCount; ++i)
        EXPECT_TRUE(zar2_token_valid(zar2_ctval(i))) << "entry " << i;
}

TEST_F(TokenServices, ComparisonSignalsOnlyForAnInvalidSecondToken) {
    const ConditionToken a = zar2_ctval(ctv::ZAR3565);
    ConditionToken a_other_instance = a;
    // Differs from a in the instance word only, to show that the comparison leaves the instance
    // out.
    a_other_instance.instance = 42;
    const ConditionToken invalid = from_hex("02006600595A415200000000");
    // Equality is settled before validity: the last row is equal and stays silent although both
    // tokens are invalid. Only when the tokens differ is the second one judged, and the answer is
    // still false after the signal.
    struct Case { ConditionToken x, y; bool equal; bool signals; } cases[] = {
        {a, a_other_instance, true, false},
        {a, zar2_ctval(ctv::ZAR0102), false, false},
        {a, invalid, false, true},
        {invalid, a, false, false},       // only B is judged
        {invalid, invalid, true, false},  // equal tokens are not judged
    };
    for (const Case& c : cases) {
        g_signalled.clear();
        EXPECT_EQ(zar2_token_equal_checked(c.x, c.y), c.equal) << hex(&c.x) << " " << hex(&c.y);
        ASSERT_EQ(g_signalled.size(), c.signals ? 1u : 0u) << hex(&c.y);
        if (c.signals) {
            EXPECT_EQ(hex(&g_signalled[0]), hex(&zar2_ctval(ctv::ZAR0102)));
        }
    }
}

TEST_F(TokenServices, CurrentAndInitialTokenOfTheNewestCondition) {
    EXPECT_EQ(ctv::ZAR0260, 6);
    // No condition: entry 6, copied into the result as well.
    ConditionToken result = untouched();
    ConditionToken feedback = untouched();
    ZARGTOK(&result, &feedback);
    EXPECT_EQ(hex(&feedback), hex(&zar2_ctval(ctv::ZAR0260)));
    EXPECT_EQ(hex(&result), hex(&zar2_ctval(ctv::ZAR0260)));
    result = untouched();
    // With no feedback code the answer is both copied into the result and signalled.
    ZARITOK(&result, nullptr);
    EXPECT_EQ(hex(&result), hex(&zar2_ctval(ctv::ZAR0260)));
    ASSERT_EQ(g_signalled.size(), 1u);
    EXPECT_TRUE(g_signalled[0].same_condition(zar2_ctval(ctv::ZAR0260)));
    feedback = untouched();
    ZARGTOK(nullptr, &feedback);
    EXPECT_EQ(hex(&feedback), hex(&zar2_ctval(ctv::ZAR0260)));

    // Two chained blocks: the newest one answers.
    ConditionInfoBlock older{}, newest{};
    // The older block carries a different condition in both fields, so a service that read the
    // wrong end of the chain would return a visibly wrong token.
    older.current_token = older.initial_token = zar2_ctval(ctv::ZAR3209);
    // Current and initial token differ, which tells ZARGTOK and ZARITOK apart. This one is
    // KVA1234S with instance 9, and the instance must come back too.
    newest.current_token = from_hex("0300D204594B564109000000");   // promoted, with an instance
    newest.initial_token = zar2_ctval(ctv::ZAR0802);
    newest.older = &older;
    tcb_.newest_condition = &newest;
    struct Case { void (*service)(ConditionToken*, ConditionToken*); const char* expected; } cases[] = {
        {ZARGTOK, "0300D204594B564109000000"},
        {ZARITOK, "04002203615A415200000000"},   // ZAR0802C
    };
    for (const Case& c : cases) {
        result = untouched();
        feedback = untouched();
        c.service(&result, &feedback);
        EXPECT_EQ(hex(&result), c.expected);
        EXPECT_EQ(hex(&feedback), "000000000000000000000000");
        feedback = untouched();
        // The result address is optional: with a condition present the call still answers success.
        c.service(nullptr, &feedback);
        EXPECT_EQ(hex(&feedback), "000000000000000000000000");
    }
    // The chained blocks are locals of this test, so the pointer must be cleared before they go
    // out of scope and TearDown runs.
    tcb_.newest_condition = nullptr;
}

TEST_F(TokenServices, ThreadUnknownToTheRunTimeHasNoCondition) {
    // TearDown still works after this, because it names tcb_ directly and does not ask for the
    // current block.
    zar2_bind_current_tcb(nullptr);
    ConditionToken result = untouched();
    ConditionToken feedback = untouched();
    ZARGTOK(&result, &feedback);
    EXPECT_EQ(hex(&feedback), hex(&zar2_ctval(ctv::ZAR0260)));
    EXPECT_EQ(hex(&result), hex(&zar2_ctval(ctv::ZAR0260)));
}

// The feedback rule: copied whole into a feedback code; without one success is silent, a failure
// is signalled, or on a terminating thread only its message is written.
TEST_F(TokenServices, FeedbackRule) {
    const ConditionToken error = from_hex("03002303595A415207000000");   // ZAR0803S, instance 7
    // Not all zero, yet it counts as success: without a feedback code it causes neither signal nor
    // message, and with one the instance 9 is copied along.
    ConditionToken success_with_instance{};
    success_with_instance.instance = 9;
    // A feedback code takes precedence over the terminating flag: the second row stores the error
    // and writes nothing. The flag matters only for a failure without a feedback code, where it
    // turns the signal into a message line ending in CR LF.
    struct Case {
        const ConditionToken* result;
        bool feedback;
        bool terminating;
        const char* stored;     // in the feedback code
        size_t signals;
        const char* message;    // on standard error
    } cases[] = {
        {&error, true, false, "03002303595A415207000000", 0, ""},
        {&error, true, true, "03002303595A415207000000", 0, ""},
        {&success_with_instance, true, false, "000000000000000009000000", 0, ""},
        {&success_with_instance, false, false, nullptr, 0, ""},
        {&success_with_instance, false, true, nullptr, 0, ""},
        {&error, false, false, nullptr, 1, ""},
        {&error, false, true, nullptr, 0, "ZAR0803S The heap id is not valid.\r\n"},
    };
    for (const Case& c : cases) {
        g_signalled.clear();
        tcb_.flags = c.terminating ? kThreadTerminating : 0;
        ConditionToken feedback = untouched();
        ::testing::internal::CaptureStderr();
        zar2_result_store(c.feedback ? &feedback : nullptr, *c.result);
        // Also ends the capture, which has to happen on every pass before the next one starts a
        // new capture.
        std::string written = ::testing::internal::GetCapturedStderr();
        if (c.stored) {
            EXPECT_EQ(hex(&feedback), c.stored);
        }
        EXPECT_EQ(g_signalled.size(), c.signals) << hex(c.result) << " terminating " << c.terminating;
        if (c.signals) {
            EXPECT_EQ(hex(&g_signalled[0]), hex(c.result));
        }
        EXPECT_EQ(written, c.message) << hex(c.result) << " terminating " << c.terminating;
    }
    // Cleared so that TearDown releases the heaps of a thread that is not marked as terminating.
    tcb_.flags = 0;
}

TEST_F(TokenServices, ServiceOnATerminatingThreadWritesItsError) {
    tcb_.flags = kThreadTerminating;
    ConditionToken result = untouched();
    ::testing::internal::CaptureStderr();
    // Case 3 is the only bad argument, and the value shows up in the message text. With no
    // feedback code and no signal, that message is the only report of the error.
    build({3, 1, 3, 3, 1, {'K', 'V', 'A'}, false, 0}, &result, nullptr);
    ZARGTOK(nullptr, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ZAR0401S The case 3 of a condition token is outside 0 to 2.\r\n"
              "ZAR0260S No condition is being handled on this thread.\r\n");
    EXPECT_TRUE(g_signalled.empty());
    EXPECT_EQ(hex(&result), kUntouched);
    tcb_.flags = 0;
}

}  // namespace
