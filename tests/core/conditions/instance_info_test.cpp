// Instance-specific information: records and their index, qualifying data, the message-written
// and kept flags, the nine inserts and their limits, inserts by string kind through descriptors,
// the MSGQ discard, the counter wrap and the error inserts of ZARNCOD.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <cstring>
#include <string>
#include <vector>

#include "../service_recorders.h"
#include "core/conditions/instance_info.h"
#include "core/internal.h"
#include "kit/fixed_clock.h"
#include "rbcore/services.h"
#include "rt/descriptors.h"
#include "rt/options.h"
#include "velmar/environment.h"

extern "C" void instance_marked_call(void* routine, void* a1, void* a2, void* a3, void* a4,
                                     const void* const* descriptors);

namespace {

std::vector<ConditionToken> g_signalled;
void record_signal(const ConditionToken& token) { g_signalled.push_back(token); }

// A clock that the test moves by hand.
velmar::DateTime g_now;
// The time stamps read the fixed clock; the tests move it.
void set_now(const velmar::DateTime& t) {
    g_now = t;
    fix_clock(&g_now);
}

ConditionToken token_of(int index) { return zar2_ctval(index); }

bool is(const ConditionToken& fc, int index) { return std::memcmp(&fc, &zar2_ctval(index), 8) == 0; }

int list_length(const ThreadControlBlock& tcb) {
    int n = 0;
    for (InstanceInfo* r = tcb.instance_list; r; r = r->next)
        ++n;
    return n;
}

InstanceInfo* record_of(const ConditionToken& t) {
    InstanceInfo* r = nullptr;
    zar2_instance_find(t, &r);
    return r;
}

// A string with a 2-byte length prefix, the form of an insert without a descriptor.
std::vector<uint8_t> prefixed(const std::string& s) {
    std::vector<uint8_t> v(2 + s.size());
    v[0] = static_cast<uint8_t>(s.size());
    v[1] = static_cast<uint8_t>(s.size() >> 8);
    std::memcpy(v.data() + 2, s.data(), s.size());
    return v;
}

class InstanceInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&tcb_, 0, sizeof tcb_);
        saved_tcb_ = zar2_current_tcb();
        zar2_bind_current_tcb(&tcb_);
        zar2_heap_setup(nullptr, kHeapUser);
        zar2_heap_setup(&tcb_, kHeapLibrary);   // the records live in the thread's heap
        g_signalled.clear();
        saved_sink_ = redirect_signals(record_signal);
        set_now({2026, 3, 7, 12, 0, 0, 0});
        saved_msgq_ = _ZAROPTCB.msgq;
        saved_counter_ = VOKDATA.instance_counter;
    }
    void TearDown() override {
        // Free what the test left in the thread's list.
        while (InstanceInfo* r = tcb_.instance_list) {
            tcb_.instance_list = r->next;
            for (char* insert : r->inserts) {
                void* p = insert;
                if (p)
                    ZARFRST(&p, nullptr);
            }
            void* p = r;
            ZARFRST(&p, nullptr);
        }
        _ZAROPTCB.msgq = saved_msgq_;
        VOKDATA.instance_counter = saved_counter_;
        fix_clock(nullptr);
        redirect_signals(saved_sink_);
        zar2_thread_heap_release(&tcb_);
        zar2_bind_current_tcb(saved_tcb_);
    }

    ThreadControlBlock tcb_;

private:
    ThreadControlBlock* saved_tcb_ = nullptr;
    SignalSink saved_sink_ = nullptr;
    uint32_t saved_msgq_ = 0, saved_counter_ = 0;
};

TEST_F(InstanceInfoTest, RecordsTakeTheNextIndexAndAStamp) {
    VOKDATA.instance_counter = 41;
    set_now({2026, 3, 7, 9, 5, 4, 7});
    ConditionToken a = token_of(ctv::ZAR0460), fc;
    _ZARCISI(&a, &fc);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(a.instance, 42u);
    EXPECT_EQ(VOKDATA.instance_counter, 42u);
    InstanceInfo* r = record_of(a);
    ASSERT_NE(r, nullptr);
    // Python: datetime(2026,3,7,9,5,4).strftime('%Y%m%d%H%M%S') + '07' + '0'
    EXPECT_EQ(std::string(r->stamp, 17), "20260307090504070");
    EXPECT_EQ(tcb_.instance_list, r);

    // Wrap: the counter would turn negative; the record is made with index 1 and ZAR0461.
    VOKDATA.instance_counter = 0x7FFFFFFF;
    ConditionToken b = token_of(ctv::ZAR0460);
    _ZARCISI(&b, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0461));
    EXPECT_EQ(fc.severity(), 0);
    EXPECT_EQ(b.instance, 1u);
    EXPECT_EQ(tcb_.instance_list->index, 1u);
    EXPECT_EQ(tcb_.instance_list->next, r);
    EXPECT_EQ(r->previous, tcb_.instance_list);

    // Not a valid token.
    ConditionToken bad = token_of(ctv::ZAR0460);
    bad.value1 = 7;
    _ZARCISI(&bad, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0102));
    // Without a feedback code a failure is signalled.
    _ZARCISI(&bad, nullptr);
    ASSERT_EQ(g_signalled.size(), 1u);
    EXPECT_TRUE(is(g_signalled[0], ctv::ZAR0102));
}

TEST_F(InstanceInfoTest, QualifyingData) {
    ConditionToken t = token_of(ctv::ZAR0460), fc;
    void* data = nullptr;
    ZARGQDT(&t, &data, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0462));   // index 0: no record
    _ZARCISI(&t, &fc);
    ZARGQDT(&t, &data, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0466));   // a record without qualifying data

    int payload = 5;
    void* set = &payload;
    ZARSQDT(&t, &set, &fc);
    EXPECT_TRUE(fc.is_success());
    ZARGQDT(&t, &data, &fc);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(data, &payload);
    EXPECT_EQ(record_of(t)->flags & kInstanceQualifyingData, kInstanceQualifyingData);

    // A null pointer detaches them.
    void* none = nullptr;
    ZARSQDT(&t, &none, &fc);
    EXPECT_TRUE(fc.is_success());
    ZARGQDT(&t, &data, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0466));

    // ZARSQDT creates the record of a token that has none.
    ConditionToken fresh = token_of(ctv::ZAR0459);
    ZARSQDT(&fresh, &set, &fc);
    EXPECT_TRUE(fc.is_success());
    EXPECT_NE(fresh.instance, 0u);
    data = nullptr;
    ZARGQDT(&fresh, &data, &fc);
    EXPECT_EQ(data, &payload);

    // An index that is not in the thread's list, and an invalid token.
    ConditionToken stray = token_of(ctv::ZAR0459);
    stray.instance = 0x12345;
    ZARGQDT(&stray, &data, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0462));
    ZARSQDT(&stray, &set, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0462));
    ConditionToken bad = stray;
    bad.flags = 0xFF;
    ZARGQDT(&bad, &data, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0102));
    ZARSQDT(&bad, &set, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0102));
}

TEST_F(InstanceInfoTest, MessageWrittenAndKeptFlags) {
    ConditionToken t = token_of(ctv::ZAR0460), fc;
    int32_t written = 7;
    ZARGMOF(&t, &written, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0462));
    EXPECT_EQ(written, 0);

    ZARSMO(&t, &fc);                     // creates the record
    EXPECT_TRUE(fc.is_success());
    ASSERT_NE(t.instance, 0u);
    ZARGMOF(&t, &written, &fc);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(written, 1);
    ZARSMO(&t, &fc);                     // set again: no change
    EXPECT_EQ(record_of(t)->flags, kInstanceMessageWritten);

    struct Case { int32_t value; int result; uint32_t kept; } cases[] = {
        {1, ctv::kSuccess, kInstanceKept}, {1, ctv::kSuccess, kInstanceKept}, {2, ctv::ZAR0465, kInstanceKept},
        {-1, ctv::ZAR0465, kInstanceKept}, {0, ctv::kSuccess, 0}, {0, ctv::kSuccess, 0},
    };
    for (const Case& c : cases) {
        int32_t v = c.value;
        ZARSAPT(&t, &v, &fc);
        EXPECT_TRUE(is(fc, c.result)) << c.value;
        EXPECT_EQ(record_of(t)->flags & kInstanceKept, c.kept) << c.value;
        EXPECT_EQ(record_of(t)->flags & kInstanceMessageWritten, kInstanceMessageWritten);
    }
    // A refused value creates no record.
    ConditionToken fresh = token_of(ctv::ZAR0460);
    int32_t v = 3;
    ZARSAPT(&fresh, &v, &fc);
    EXPECT_EQ(fresh.instance, 0u);
    EXPECT_EQ(list_length(tcb_), 1);

    // The condition manager's in-use mark.
    EXPECT_EQ(zar2_instance_mark_in_use(t), ctv::kSuccess);
    EXPECT_EQ(record_of(t)->flags & kInstanceInUse, kInstanceInUse);
    EXPECT_EQ(zar2_instance_clear_in_use(t), ctv::kSuccess);
    EXPECT_EQ(record_of(t)->flags & kInstanceInUse, 0u);
}

TEST_F(InstanceInfoTest, ArrayOfInsertsUpToNine) {
    const char* nine[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
    ConditionToken t = token_of(ctv::ZAR0460), fc;
    int32_t count = 9;
    _ZAR2CMI(&t, &count, nine, &fc);
    EXPECT_TRUE(fc.is_success());
    InstanceInfo* r = record_of(t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->insert_count, 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_STREQ(r->inserts[i], nine[i]);
        EXPECT_EQ(r->insert_lengths[i], std::strlen(nine[i]) + 1);
        EXPECT_NE(r->inserts[i], nine[i]);   // copies
    }
    // A tenth is refused, as is a negative count; nothing changes.
    for (int32_t bad : {10, -1}) {
        ConditionToken u = token_of(ctv::ZAR0460);
        _ZAR2CMI(&u, &bad, nine, &fc);
        EXPECT_TRUE(is(fc, ctv::ZAR0553)) << bad;
        EXPECT_EQ(u.instance, 0u);
    }
    EXPECT_EQ(list_length(tcb_), 1);

    // 254 characters are stored, 255 refused; the first failure stops the loop and the token
    // receives no index.
    std::string s254(254, 'x'), s255(255, 'y');
    const char* limits[] = {s254.c_str(), s255.c_str(), "never"};
    ConditionToken u = token_of(ctv::ZAR0460);
    count = 3;
    _ZAR2CMI(&u, &count, limits, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0463));
    EXPECT_EQ(u.instance, 0u);
    InstanceInfo* made = tcb_.instance_list;
    EXPECT_EQ(std::string(made->inserts[0]), s254);
    EXPECT_EQ(made->inserts[1], nullptr);
    EXPECT_EQ(made->inserts[2], nullptr);

    // Replacing inserts of an existing record, then setting a smaller count.
    const char* two[] = {"A", "B"};
    count = 2;
    _ZAR2CMI(&t, &count, two, &fc);
    EXPECT_TRUE(fc.is_success());
    EXPECT_STREQ(r->inserts[0], "A");
    EXPECT_EQ(r->insert_count, 2u);
}

TEST_F(InstanceInfoTest, SingleInsertWithoutDescriptor) {
    ConditionToken t = token_of(ctv::ZAR0460), fc;
    std::vector<uint8_t> text = prefixed("hello");
    for (int32_t number : {0, 10}) {
        ZARCMI(&t, &number, text.data(), &fc);
        EXPECT_TRUE(is(fc, ctv::ZAR0553)) << number;
        EXPECT_EQ(t.instance, 0u);           // no record made
        EXPECT_EQ(list_length(tcb_), 0);
    }
    int32_t three = 3;
    ZARCMI(&t, &three, text.data(), &fc);
    EXPECT_TRUE(fc.is_success());
    InstanceInfo* r = record_of(t);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->inserts[2], "hello");
    EXPECT_EQ(r->insert_count, 1u);
    std::vector<uint8_t> again = prefixed("bye");
    ZARCMI(&t, &three, again.data(), &fc);
    EXPECT_TRUE(fc.is_success());
    EXPECT_STREQ(r->inserts[2], "bye");
    EXPECT_EQ(r->insert_count, 1u);
    EXPECT_EQ(r->insert_lengths[2], 4u);

    std::vector<uint8_t> s254 = prefixed(std::string(254, 'a')), s255 = prefixed(std::string(255, 'b'));
    int32_t one = 1;
    ZARCMI(&t, &one, s254.data(), &fc);
    EXPECT_TRUE(fc.is_success());
    ZARCMI(&t, &one, s255.data(), &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0463));
    EXPECT_EQ(std::string(r->inserts[0]), std::string(254, 'a'));   // the old one stays

    // Out: without a descriptor the area is 80 fixed characters, blank filled.
    char area[81];
    std::memset(area, '#', sizeof area);
    ZARGMI(&t, &three, area, &fc);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(std::string(area, 80), "bye" + std::string(77, ' '));
    EXPECT_EQ(area[80], '#');
    ZARGMI(&t, &one, area, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0455));
    EXPECT_EQ(std::string(area, 80), std::string(80, 'a'));
    EXPECT_EQ(area[80], '#');
    int32_t two = 2;
    ZARGMI(&t, &two, area, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0450));
    ConditionToken none = token_of(ctv::ZAR0460);
    ZARGMI(&none, &two, area, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0462));
    int32_t ten = 10;
    ZARGMI(&t, &ten, area, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0553));
}

StringDescriptor string_descriptor(uint8_t type, uint32_t length, uint8_t flags = 0) {
    StringDescriptor d{};
    d.kind = kDescriptorString;
    d.type = type;
    d.flags = flags;
    d.length = length;
    return d;
}

// Inserts and areas with descriptors, passed the way compiled code passes them.
TEST_F(InstanceInfoTest, InsertsByStringKind) {
    ConditionToken t = token_of(ctv::ZAR0460), fc;
    int32_t number = 1;
    auto store = [&](void* insert, const void* descriptor) {
        const void* list[4] = {nullptr, nullptr, descriptor, nullptr};
        instance_marked_call(reinterpret_cast<void*>(&ZARCMI), &t, &number, insert, &fc, list);
        InstanceInfo* r = record_of(t);
        return r && r->inserts[number - 1] ? std::string(r->inserts[number - 1]) : std::string("<none>");
    };

    char fixed[] = "abcdefgh";
    StringDescriptor d = string_descriptor(kStrCharacter, 5);
    EXPECT_EQ(store(fixed, &d), "abcde");
    EXPECT_TRUE(fc.is_success());

    char nul[] = "xyz\0rest";
    d = string_descriptor(kStrCharNul, 8);
    EXPECT_EQ(store(nul, &d), "xyz");

    uint8_t varying[] = {3, 0, 'v', 'a', 'r', 'X'};
    d = string_descriptor(kStrCharVarying, 10);
    EXPECT_EQ(store(varying, &d), "var");
    uint8_t reversed[] = {0, 2, 'r', 'v', 'X'};
    d = string_descriptor(kStrCharVarying, 10, kStrPrefixBigEndian);
    EXPECT_EQ(store(reversed, &d), "rv");

    // GRAPHIC: two bytes per character; 127 characters are 254 bytes, 128 are refused.
    std::vector<char> graphic(257, 'g');
    graphic[256] = '\0';
    d = string_descriptor(kStrGraphic, 127);
    EXPECT_EQ(store(graphic.data(), &d), std::string(254, 'g'));
    EXPECT_TRUE(fc.is_success());
    d = string_descriptor(kStrGraphic, 128);
    store(graphic.data(), &d);
    EXPECT_TRUE(is(fc, ctv::ZAR0463));

    std::vector<char> big(300, 'c');
    d = string_descriptor(kStrCharacter, 255);
    store(big.data(), &d);
    EXPECT_TRUE(is(fc, ctv::ZAR0463));
    d = string_descriptor(kStrCharacter, 254);
    EXPECT_EQ(store(big.data(), &d), std::string(254, 'c'));

    d = string_descriptor(kStrBit, 8);
    store(fixed, &d);
    EXPECT_TRUE(is(fc, ctv::ZAR0101));
    d = string_descriptor(kStrCharacter, 4, kStrHost);    // host kinds wait for the converter
    store(fixed, &d);
    EXPECT_TRUE(is(fc, ctv::ZAR0101));
    ArithDescriptor arith{kTypeFixedBinary, 0, 31, 128};
    store(fixed, &arith);
    EXPECT_TRUE(is(fc, ctv::ZAR0501));

    // Out: a 20-character insert into CHARACTER(8) gives its first 8 characters and ZAR0455.
    std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    const char* one[] = {twenty.c_str()};
    int32_t count = 1;
    _ZAR2CMI(&t, &count, one, &fc);
    auto get = [&](void* area, const void* descriptor) {
        const void* list[4] = {nullptr, nullptr, descriptor, nullptr};
        instance_marked_call(reinterpret_cast<void*>(&ZARGMI), &t, &number, area, &fc, list);
    };
    char area[12];
    std::memset(area, '#', sizeof area);
    d = string_descriptor(kStrCharacter, 8);
    get(area, &d);
    EXPECT_TRUE(is(fc, ctv::ZAR0455));
    EXPECT_EQ(std::string(area, 12), "ABCDEFGH####");

    std::memset(area, '#', sizeof area);
    d = string_descriptor(kStrCharNul, 8);
    get(area, &d);
    EXPECT_TRUE(is(fc, ctv::ZAR0455));
    EXPECT_EQ(std::string(area, 12), std::string("ABCDEFG\0####", 12));

    uint8_t var_area[14];
    std::memset(var_area, '#', sizeof var_area);
    d = string_descriptor(kStrCharVarying, 10, kStrPrefixBigEndian);
    get(var_area, &d);
    EXPECT_TRUE(is(fc, ctv::ZAR0455));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(var_area), 14), std::string("\0\x0a" "ABCDEFGHIJ##", 14));

    char wide[30];
    std::memset(wide, '#', sizeof wide);
    d = string_descriptor(kStrCharacter, 25);
    get(wide, &d);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(std::string(wide, 30), twenty + "     #####");
}

TEST_F(InstanceInfoTest, MsgqDiscardsTheOldestFreeRecord) {
    _ZAROPTCB.msgq = 2;
    ConditionToken a = token_of(ctv::ZAR0460), b = a, c = a, fc;
    g_now.seconds = 1;
    fix_clock(&g_now);
    _ZARCISI(&a, &fc);
    g_now.seconds = 2;
    fix_clock(&g_now);
    _ZARCISI(&b, &fc);
    g_now.seconds = 3;
    fix_clock(&g_now);
    _ZARCISI(&c, &fc);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(list_length(tcb_), 2);
    EXPECT_EQ(record_of(a), nullptr);
    EXPECT_NE(record_of(b), nullptr);
    EXPECT_NE(record_of(c), nullptr);

    // Equal stamps: of two records made within one hundredth of a second the older goes.
    ConditionToken d = token_of(ctv::ZAR0460), e = d, f = d;
    _ZAROPTCB.msgq = 4;
    g_now.seconds = 0;
    fix_clock(&g_now);
    _ZARCISI(&d, &fc);
    _ZARCISI(&e, &fc);
    EXPECT_EQ(std::memcmp(record_of(d)->stamp, record_of(e)->stamp, 17), 0);
    _ZAROPTCB.msgq = 3;
    _ZARCISI(&f, &fc);   // four records at the limit 3: d and e share the smallest stamp
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(record_of(d), nullptr);
    EXPECT_NE(record_of(e), nullptr);
    EXPECT_EQ(list_length(tcb_), 4);    // only one record is discarded per creation
    _ZARCISI(&f, &fc);   // e goes next, though the newer f shares its stamp; f names the new record
    EXPECT_EQ(record_of(e), nullptr);
    ConditionToken older_f = token_of(ctv::ZAR0460);
    older_f.instance = tcb_.instance_list->next->index;

    // Kept and in-use records are never discarded; with nothing left to discard: ZAR0460.
    int32_t keep = 1;
    for (ConditionToken* k : {&b, &c, &older_f}) {
        ZARSAPT(k, &keep, &fc);
        EXPECT_TRUE(fc.is_success());
    }
    EXPECT_EQ(zar2_instance_mark_in_use(f), ctv::kSuccess);
    _ZAROPTCB.msgq = 2;
    ConditionToken g = token_of(ctv::ZAR0460);
    _ZARCISI(&g, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0460));
    EXPECT_EQ(g.instance, 0u);
    EXPECT_EQ(list_length(tcb_), 4);
    EXPECT_EQ(zar2_instance_clear_in_use(f), ctv::kSuccess);
    _ZARCISI(&g, &fc);
    EXPECT_TRUE(fc.is_success());
    EXPECT_EQ(record_of(f), nullptr);
    EXPECT_NE(record_of(older_f), nullptr);
    EXPECT_NE(record_of(b), nullptr);
    EXPECT_NE(record_of(c), nullptr);
}

// A long run of creations at a small MSGQ, the clock going on for the first half and now and then
// set back in the second, with random records kept: after each creation the records left are exactly those a
// model keeps, which discards by the rule itself (among the free records the smallest stamp, of
// equal stamps the oldest) over the whole list.
TEST_F(InstanceInfoTest, MsgqDiscardsByTheStampRuleOverALongRun) {
    struct Model {
        uint32_t index;
        std::string stamp;
        bool held;
    };
    std::vector<Model> model;   // oldest first
    std::mt19937 rng(460);
    _ZAROPTCB.msgq = 40;
    uint32_t hundredths = 0;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t move = rng() % 50;
        hundredths = move == 0 && step >= 1500 && hundredths > 500 ? hundredths - 500 : hundredths + (move < 10 ? 0 : 7);
        g_now = {2026, 3, 7, 12, uint8_t(hundredths / 6000 % 60), uint8_t(hundredths / 100 % 60), uint8_t(hundredths % 100)};
        fix_clock(&g_now);
        ConditionToken t = token_of(ctv::ZAR0460), fc;
        _ZARCISI(&t, &fc);
        if (model.size() >= 40) {
            int victim = -1;
            for (int i = int(model.size()) - 1; i >= 0; --i)   // newest to oldest, as the list runs
                if (!model[size_t(i)].held && (victim < 0 || model[size_t(i)].stamp <= model[size_t(victim)].stamp))
                    victim = i;
            if (victim < 0) {
                ASSERT_TRUE(is(fc, ctv::ZAR0460)) << step;
                continue;
            }
            model.erase(model.begin() + victim);
        }
        ASSERT_TRUE(fc.is_success()) << step;
        InstanceInfo* r = record_of(t);
        ASSERT_NE(r, nullptr);
        const bool held = rng() % 30 == 0;
        if (held) {
            int32_t keep = 1;
            ZARSAPT(&t, &keep, &fc);
        }
        model.push_back({t.instance, std::string(r->stamp, sizeof r->stamp), held});
        std::vector<uint32_t> ours, theirs;
        for (InstanceInfo* q = tcb_.instance_list; q; q = q->next)
            ours.insert(ours.begin(), q->index);
        for (const Model& m : model)
            theirs.push_back(m.index);
        ASSERT_EQ(ours, theirs) << "step " << step;
    }
}

TEST_F(InstanceInfoTest, ErrorInsertsOfZarncodReachTheToken) {
    int16_t v1 = 3, v2 = 1, tc = 5, sev = 1, ctl = 1;
    ConditionToken result{}, fc;
    ZARNCOD(&v1, &v2, &tc, &sev, &ctl, "KVA", nullptr, &result, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0401));
    ASSERT_NE(fc.instance, 0u);
    InstanceInfo* r = record_of(fc);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->insert_count, 1u);
    EXPECT_STREQ(r->inserts[0], "5");

    // Without a thread known to the run time there is no record; the token stays without one.
    zar2_bind_current_tcb(nullptr);
    ZARNCOD(&v1, &v2, &tc, &sev, &ctl, "KVA", nullptr, &result, &fc);
    EXPECT_TRUE(is(fc, ctv::ZAR0401));
    EXPECT_EQ(fc.instance, 0u);
    zar2_bind_current_tcb(&tcb_);
}

}  // namespace
