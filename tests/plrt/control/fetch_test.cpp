// FETCH, RELEASE and DELAY: the name forms against the kit-laid module LANGFETCH (whose LFENTA
// answers 11 and LFENTB 22), names that cannot be fetched, the debugger's FETCH hook on a fresh
// load only, and DELAY's bounds through recorded sleeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plrtlib/services.h"
#include "recorded_sleep.h"
#include "service_recorders.h"
#include "velmar/module.h"

namespace {

std::vector<std::string> g_raised;
void record(uint8_t code, uint8_t family, uint8_t subcode) {
    g_raised.push_back(std::to_string(code) + "/" + std::to_string(family) + "/" + std::to_string(subcode));
}
PliConditionBlock g_block;
PliConditionBlock* block() { return &g_block; }

std::vector<std::string> g_announced;
void fetch_hook(const char* text, uint16_t length) { g_announced.emplace_back(text, length); }

class Fetch : public testing::Test {
protected:
    void SetUp() override {
        g_raised.clear();
        g_announced.clear();
        old_sink_ = redirect_raises(record);
        old_block_ = redirect_condition_block(block);
    }
    void TearDown() override {
        redirect_raises(old_sink_);
        redirect_condition_block(old_block_);
        KVAPPTCA.flags &= uint8_t(~kProcessDebugging);
        KVAPPTCA.debug_fetch_hook = nullptr;
    }
    RaiseSink old_sink_ = nullptr;
    ConditionBlockSource old_block_ = nullptr;
};

int call(const Zar2FetchRecord& r) { return r.entry ? reinterpret_cast<int (*)()>(r.entry)() : -1; }

// A CHARACTER name.
Zar2FetchRecord fetch(const std::string& name) {
    Zar2FetchRecord r{};
    StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, uint32_t(name.size())};
    _KVAPFRF(&r, name.data(), &d);
    return r;
}

void release(Zar2FetchRecord& r) {
    if (r.entry)
        _KVAPFRR(&r);
}

TEST_F(Fetch, NameFormsReachTheirEntries) {
    Zar2FetchRecord a = fetch("  LANGFETCH / LFENTA ");
    EXPECT_EQ(call(a), 11);
    // VARYING with a big-endian prefix, and a host name converted before the "/" is searched.
    uint8_t varying[40] = {0, 16};
    std::memcpy(varying + 2, "LANGFETCH/LFENTB", 16);
    Zar2FetchRecord b{};
    StringDescriptor vd{kDescriptorString, kStrCharVarying, 0, kStrPrefixBigEndian, 30};
    _KVAPFRF(&b, varying, &vd);
    EXPECT_EQ(call(b), 22);
    const uint8_t host[] = {0xD3, 0xC1, 0xD5, 0xC7, 0xC6, 0xC5, 0xE3, 0xC3, 0xC8, 0x61,
                            0xD3, 0xC6, 0xC5, 0xD5, 0xE3, 0xC1};   // LANGFETCH/LFENTA in code page 037
    Zar2FetchRecord h{};
    StringDescriptor hd{kDescriptorString, kStrCharacter, 0, kStrHost, sizeof host};
    _KVAPFRF(&h, host, &hd);
    EXPECT_EQ(call(h), 11);
    // A NUL-terminated name; the call of a fetchable entry fetches only once.
    Zar2FetchRecord n{};
    StringDescriptor nd{kDescriptorString, kStrCharNul, 0, 0, 99};
    void* first = _KVAPFRO(&n, "LANGFETCH/LFENTB", &nd);
    EXPECT_EQ(first, b.entry);
    void* again = _KVAPFRO(&n, "NOSUCH/NOSUCH", &nd);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(g_raised.empty());
    for (Zar2FetchRecord* r : {&a, &b, &h, &n})
        release(*r);
    EXPECT_TRUE(g_raised.empty());
    EXPECT_FALSE(velmar::module_is_loaded("LANGFETCH"));
}

// Names that give no entry raise ERROR 205/0 (ONCODE 9250) and leave the entry variable empty:
// a missing module or entry, an ordinal the module has not, a name with a path (only the part
// before the first "/" is a module name), parts and names too long for their buffers.
TEST_F(Fetch, NamesThatGiveNoEntryRaiseError) {
    const std::string names[] = {
        "NOSUCHMODULE/LFENTA",
        "LANGFETCH/NOSUCH",
        "LANGFETCH%3",
        "LFENTA",
        "/LFENTA",
        "LANGFETCH/",
        "../lib/LANGFETCH/LFENTA",
        std::string(60, 'M') + "/LFENTA",
        "LANGFETCH/" + std::string(300, 'E'),
        std::string(400, 'N'),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        g_raised.clear();
        Zar2FetchRecord r = fetch(name);
        EXPECT_EQ(r.entry, nullptr);
        EXPECT_EQ(g_raised, std::vector<std::string>{"11/205/0"});
    }
}

TEST_F(Fetch, ReleaseOfWhatIsNotFetchedRaisesError) {
    Zar2FetchRecord r = fetch("LANGFETCH/LFENTA");
    _KVAPFRR(&r);
    EXPECT_TRUE(g_raised.empty());
    _KVAPFRR(&r);
    EXPECT_EQ(g_raised, std::vector<std::string>{"11/205/6"});   // ONCODE 9256
}

TEST_F(Fetch, TheDebuggerHearsOfAFreshLoadOnly) {
    KVAPPTCA.flags |= kProcessDebugging;
    KVAPPTCA.debug_fetch_hook = reinterpret_cast<void*>(&fetch_hook);
    Zar2FetchRecord a = fetch("LANGFETCH/LFENTA");
    Zar2FetchRecord b = fetch("LANGFETCH/LFENTB");
    EXPECT_EQ(g_announced, std::vector<std::string>{"LANGFETCH/LFENTA"});
    release(a);
    release(b);
    Zar2FetchRecord again = fetch("LANGFETCH/LFENTB");
    EXPECT_EQ(call(again), 22);
    EXPECT_EQ(g_announced.size(), 2u);
    release(again);
    // Without debugging active nothing is told.
    KVAPPTCA.flags &= uint8_t(~kProcessDebugging);
    Zar2FetchRecord quiet = fetch("LANGFETCH/LFENTA");
    EXPECT_EQ(g_announced.size(), 2u);
    release(quiet);
}

TEST(Delay, SleepsTheGivenTimeWithinItsBounds) {
    const struct {
        int32_t milliseconds;
        std::vector<uint32_t> slept;
    } cases[] = {
        {0, {}}, {-5, {}}, {INT32_MIN, {}}, {1, {1}}, {250, {250}}, {86'340'000, {86'340'000}},
        {100'000'000, {86'340'000}}, {INT32_MAX, {86'340'000}},
    };
    for (const auto& c : cases) {
        record_sleeps(true);
        _KVAPJDLY(c.milliseconds);
        EXPECT_EQ(recorded_sleeps(), c.slept) << c.milliseconds;
    }
    record_sleeps(false);
}

}  // namespace
