// The event registry, ZAR2LOAD and ZAR2FREE with the load and free events, and FETCH and
// RELEASE of the kit-laid module LANGFETCH (in the libraries' folder).
#include <cstring>
#include <string>

#include "core/lang/lang.h"
#include "core/process/modules.h"
#include "kit/kit.h"
#include "lang_support.h"
#include "velmar/module.h"

namespace {

using lang_test::name;

// Drives the handler slots and the module services and compares each feedback token by name. The
// load tests put load_handler in slot 1 and talk to it through g_load: the test sets the answer,
// new name and handle before a call, then reads what the handler saw. The fetch test follows one
// load record through its count, from the first fetch to the release that unloads the module. The
// fixture empties the slots after each test but leaves g_load alone, so a test must reset it
// before use.
extern "C" void lang_load_marked(void* name, void** handle, ConditionToken* fc, const void* const* list);

class Modules : public lang_test::LangTest {
protected:
    // Slots are emptied first; the base call must stay, because it puts back the signal sink that
    // SetUp replaced.
    void TearDown() override {
        zar2_clear_event_slots();
        LangTest::TearDown();
    }
};

TEST_F(Modules, OnlySlotsOneToSixAndSixteenToNineteenTakeHandlers) {
    // The answer carries the slot number, so slot 16 must give 1600 and a call sent to the wrong
    // handler shows up.
    auto handler = [](Zar2EventBlock* b) -> uint32_t { return b->event * 100; };
    for (uint32_t slot = 0; slot < 34; ++slot) {
        bool valid = (slot >= 1 && slot <= 6) || (slot >= 16 && slot <= 19);
        ConditionToken fc;
        _ZAR2REGEVTHNDLER(slot, handler, &fc);
        EXPECT_EQ(name(fc), valid ? "OK" : name(ctv::ZAR3501)) << slot;
        Zar2EventHandler found = nullptr;
        _ZAR2QUERYEVTHNDLER(slot, &found, &fc);
        EXPECT_EQ(name(fc), valid ? "OK" : name(ctv::ZAR3503)) << slot;
        EXPECT_EQ(found, valid ? static_cast<Zar2EventHandler>(handler) : nullptr) << slot;
        Zar2EventBlock block{24, slot, {'K', 'V', 'A', 0}, 0, 0, nullptr};
        uint32_t answer = _ZAR2CALLEVTHNDLER(&block, &fc);
        EXPECT_EQ(name(fc), valid ? "OK" : name(ctv::ZAR3502)) << slot;
        EXPECT_EQ(answer, valid ? slot * 100 : 0u) << slot;
    }
    // A new registration replaces the old one; an empty slot answers 0.
    _ZAR2REGEVTHNDLER(3, [](Zar2EventBlock*) -> uint32_t { return 7; }, nullptr);
    Zar2EventBlock block{24, 3, {'K', 'V', 'A', 0}, 0, 0, nullptr};
    // The loop left slot 3 with a handler that would answer 300, so 7 proves the replacement.
    EXPECT_EQ(_ZAR2CALLEVTHNDLER(&block, nullptr), 7u);
    zar2_clear_event_slots();
    EXPECT_EQ(_ZAR2CALLEVTHNDLER(&block, nullptr), 0u);
}

// What the load handler saw, and what it answers.
struct LoadEvent {
    int calls = 0;
    std::string name;
    uint32_t answer = 0;
    const char* rewrite = nullptr;
    void* handle = nullptr;
};
LoadEvent g_load;

// The load decision travels in b->answer, not in the return value, which stays 0 whatever the test
// asks for.
uint32_t load_handler(Zar2EventBlock* b) {
    auto* d = static_cast<Zar2ModuleEventData*>(b->data);
    ++g_load.calls;
    // The name is recorded before the rewrite below overwrites the same buffer; otherwise
    // LoadEventAnswers would see KITMODA here instead of NOSUCHXXXX.
    g_load.name = d->name;
    EXPECT_EQ(std::string(b->caller, 3), "ZAR");
    if (g_load.rewrite)
        std::strcpy(d->name, g_load.rewrite);
    d->module_handle = g_load.handle;
    b->answer = g_load.answer;
    return 0;
}

TEST_F(Modules, LoadNamesLongerThanTheBufferAreRefusedBeforeAnyCopy) {
    g_load = {};
    _ZAR2REGEVTHNDLER(1, load_handler, nullptr);
    ConditionToken fc;
    void* handle = nullptr;
    // The two lengths sit on either side of the limit: 255 characters reach the handler and fail
    // only as a load, while 256 are refused with the handler uncalled.
    std::string longest(255, 'Q'), too_long(256, 'Q');
    zar2_load_module(too_long.c_str(), nullptr, &handle, &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR3602));
    EXPECT_EQ(g_load.calls, 0);
    zar2_load_module(longest.c_str(), nullptr, &handle, &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR3601));
    EXPECT_EQ(g_load.calls, 1);
    EXPECT_EQ(g_load.name, longest);

    // Through ZAR2LOAD: a VARYING name of 300 characters with its descriptor, and one without a
    // descriptor (NUL-terminated).
    std::vector<uint8_t> varying = kit::varying(std::string(300, 'Z'));
    StringDescriptor d = kit::string_descriptor(kStrCharVarying, 300);
    // The list runs parallel to the arguments, so its first element describes the name.
    const void* list[3] = {&d, nullptr, nullptr};
    lang_load_marked(varying.data(), &handle, &fc, list);
    EXPECT_EQ(name(fc), name(ctv::ZAR3602));
    // In spite of the variable's name, data() ends in a NUL, which is what gives the length of 400
    // when no descriptor is passed.
    std::string unterminated(400, 'Y');
    ZAR2LOAD(unterminated.data(), &handle, &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR3602));
    EXPECT_EQ(g_load.calls, 1);
}

TEST_F(Modules, LoadEventAnswers) {
    _ZAR2REGEVTHNDLER(1, load_handler, nullptr);
    ConditionToken fc;
    void* handle = nullptr;

    // 4: the handler loaded the module.
    g_load = {};
    g_load.answer = 4;
    // This made-up handle is only compared, never freed; getting it back unchanged shows that the
    // handler's handle is passed through.
    g_load.handle = reinterpret_cast<void*>(0x1234);
    zar2_load_module("ANYTHING", nullptr, &handle, &fc);
    EXPECT_EQ(name(fc), "OK");
    EXPECT_EQ(handle, g_load.handle);

    // Another answer is the load's result code.
    g_load = {};
    g_load.answer = 2;
    // KITMODA can be loaded, as the cases below show, so this failure comes from the answer 2
    // alone.
    zar2_load_module("KITMODA", nullptr, &handle, &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR3601));

    // 8: the rewritten name is loaded, and copied back only where the argument has room.
    struct {
        const char* rewrite;
        const char* expected_argument;
    } cases[] = {{"KITMODA", "KITMODA   "}, {"KITMODA.DLL", "NOSUCHXXXX"}};
    // KITMODA has 7 characters and fits the 10-character argument, padded with 3 blanks.
    // KITMODA.DLL has 11, so the argument keeps its old text although the load still succeeds.
    for (auto& c : cases) {
        g_load = {};
        g_load.answer = 8;
        g_load.rewrite = c.rewrite;
        char argument[11] = "NOSUCHXXXX";
        StringDescriptor d = kit::string_descriptor(kStrCharacter, 10);
        const void* list[3] = {&d, nullptr, nullptr};
        // Cleared on each pass so that a handle from an earlier load cannot satisfy the check
        // below.
        handle = nullptr;
        lang_load_marked(argument, &handle, &fc, list);
        EXPECT_EQ(name(fc), "OK") << c.rewrite;
        EXPECT_EQ(g_load.name, "NOSUCHXXXX");   // trailing blanks of a CHARACTER name are not part of it
        EXPECT_EQ(std::string(argument, 10), c.expected_argument);
        ASSERT_NE(handle, nullptr);
        ZAR2FREE(&handle, &fc);
        EXPECT_EQ(name(fc), "OK");
    }
    // Freeing a handle the services did not load: ZAR3102.
    ZAR2FREE(&handle, &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR3102));
}

// Searches the run time's list of load records by handle; null means that no record holds it,
// which the fetch test uses to show that the record is gone.
ModuleLoadRecord* record_of(void* handle) {
    for (ModuleLoadRecord* r = VOKDATA.load_records; r; r = r->next)
        if (r->module_handle == handle)
            return r;
    return nullptr;
}

TEST_F(Modules, FetchAndReleaseCountEntriesPerModule) {
    // The test needs the module unloaded at the start, or the first fetch could not report 1 in
    // loaded.
    ASSERT_FALSE(velmar::module_is_loaded("LANGFETCH"));
    ConditionToken fc;
    int32_t loaded = -1, state = -1;
    Zar2FetchRecord a{}, b{}, any{}, none{};
    char module[] = "LANGFETCH";
    char entry_a[] = "LFENTA", entry_b[] = "LFENTB";

    _ZAR2FERT(module, entry_a, 0, &a, &loaded, &fc);
    ASSERT_EQ(name(fc), "OK");
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(reinterpret_cast<int (*)()>(a.entry)(), 11);
    _ZAR2FERT(module, entry_b, 7, &b, &loaded, &fc);   // the ordinal is ignored beside a name
    ASSERT_EQ(name(fc), "OK");
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(reinterpret_cast<int (*)()>(b.entry)(), 22);
    EXPECT_EQ(a.module_record, b.module_record);
    auto* record = static_cast<ModuleLoadRecord*>(a.module_record);
    EXPECT_EQ(record_of(record->module_handle), record);
    EXPECT_EQ(record->zero, 2u);     // fetch count
    EXPECT_EQ(record->one, 0u);      // not a started module
    EXPECT_EQ(record->fetched, 1u);

    // "*" finds the entry in a module fetched before.
    _ZAR2FERT(const_cast<char*>("*"), entry_b, 0, &any, &loaded, &fc);
    ASSERT_EQ(name(fc), "OK");
    EXPECT_EQ(any.entry, b.entry);
    // This is the same entry as b, yet the count goes from 2 to 3: it counts fetches, not distinct
    // entries, so each needs its own release.
    EXPECT_EQ(record->zero, 3u);

    // Refusals, each leaving the count alone.
    struct {
        const char* what;
        void* module;
        void* entry;
        uint32_t ordinal;
        int result;
    } refusals[] = {
        {"no module name", nullptr, entry_a, 0, ctv::ZAR3605},
        {"neither entry nor ordinal", module, nullptr, 0, ctv::ZAR3606},
        {"missing entry", module, const_cast<char*>("NOSUCH"), 0, ctv::ZAR3607},
        {"ordinal (modules here have none)", module, nullptr, 1, ctv::ZAR3607},
        {"* without a hit", const_cast<char*>("*"), const_cast<char*>("NOSUCH"), 0, ctv::ZAR3607},
        {"missing module", const_cast<char*>("NOSUCHMODULE"), entry_a, 0, ctv::ZAR3608},
    };
    for (auto& r : refusals) {
        // Reset for each case, so that a non-null entry can only come from the refused call
        // itself.
        none = {};
        _ZAR2FERT(r.module, r.entry, r.ordinal, &none, &loaded, &fc);
        EXPECT_EQ(name(fc), name(r.result)) << r.what;
        EXPECT_EQ(none.entry, nullptr) << r.what;
    }
    std::string long_name(300, 'M');
    _ZAR2FERT(long_name.data(), entry_a, 0, &none, &loaded, &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR3610));
    // Still 3 after the six refusals in the table and the overlong name.
    EXPECT_EQ(record->zero, 3u);

    // Releasing: the module stays while entries remain fetched; the last release frees it.
    _ZAR2RLRT(&a, &state, &fc);
    EXPECT_EQ(name(fc), "OK");
    EXPECT_EQ(state, 0);
    EXPECT_EQ(a.entry, nullptr);
    EXPECT_EQ(record->zero, 2u);
    _ZAR2RLRT(&any, &state, &fc);
    EXPECT_TRUE(velmar::module_is_loaded("LANGFETCH"));
    // Saved while one fetch is still outstanding. The next release takes the count from 1 to 0 and
    // removes the record, so record must not be read after it.
    void* handle = record->module_handle;
    _ZAR2RLRT(&b, &state, &fc);
    EXPECT_EQ(name(fc), "OK");
    EXPECT_EQ(state, 2);             // the module is gone and its record with it
    EXPECT_EQ(b.module_record, nullptr);
    EXPECT_FALSE(velmar::module_is_loaded("LANGFETCH"));
    EXPECT_EQ(record_of(handle), nullptr);

    // The first release of a cleared its entry, so a second one is refused rather than counted
    // again.
    _ZAR2RLRT(&a, &state, &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR3613));
}

TEST_F(Modules, NoDebuggerAttached) {
    // Starts as a non-null value so that the null below must have been written by the query, which
    // reports success even with no debugger.
    void* handle = reinterpret_cast<void*>(1);
    ConditionToken fc;
    _ZAR2QUERYDEBUG(&handle, &fc);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(name(fc), "OK");
    ZARTEST(const_cast<char*>("go"), &fc);
    EXPECT_EQ(name(fc), name(ctv::ZAR2530));
}

}  // namespace
