// Breakpoints and watches through their own routines: which units' statements a breakpoint
// stops (file part after the last backslash, no case, equal lengths), the numbers, and watches
// on storage that changes, that is watched twice, and that goes away.
#include <sys/mman.h>

#include "debug/breakpoints.h"
#include "lang_support.h"

using namespace langtest;

namespace {

class Breakpoints : public LangTest {};

// A source name as a CUI record holds it.
struct Source {
    explicit Source(const std::string& text) : bytes(2 + text.size()) {
        const uint16_t n = uint16_t(text.size());
        std::memcpy(bytes.data(), &n, 2);
        std::memcpy(bytes.data() + 2, text.data(), text.size());
    }
    const DebugName* name() const { return reinterpret_cast<const DebugName*>(bytes.data()); }
    std::vector<char> bytes;
};

void set(int statement, const std::string& name) {
    ESTABLISH_STMT_BRKPT(statement, name.data(), uint32_t(name.size()));
}

std::string number(const StmtBreakpoint* b) { return b ? std::string(b->number, 4) : "none"; }

TEST_F(Breakpoints, MatchTheFileNameWithoutCaseAndOfTheSameLength) {
    set(12, "C:\\DIR\\PROG.PLI");   // 0001, stored as PROG.PLI
    set(12, "PROG");                // 0002
    set(30, "d:\\a\\b\\");           // 0003: an empty file part
    struct Case {
        uint32_t statement;
        const char* source;
        const char* found;
    } cases[] = {
        {12, "d:\\x\\prog.pli", "0001"}, {12, "prog.pli", "0001"}, {12, "PROG.PLI", "0001"},
        {12, "prog", "0002"},            {12, "e:\\PROG", "0002"}, {12, "PROGRAM.PLI", "none"},
        {12, "PRO", "none"},             {12, "PROG.PL", "none"},  {13, "prog.pli", "none"},
        {12, "", "none"},                {30, "x\\", "0003"},      {30, "", "0003"},
    };
    for (const Case& c : cases) {
        const Source s(c.source);
        EXPECT_EQ(number(dbg_breakpoint_for(make_statement_id(c.statement, 1), s.name())), c.found)
            << c.statement << " " << c.source;
    }
    EXPECT_EQ(dbg_breakpoint_for(make_statement_id(12, 0), nullptr), nullptr);
    // Setting is exact about case; the same file under another path is no new breakpoint.
    set(12, "X:\\OTHER\\PROG.PLI");
    set(12, "prog.pli");            // 0004
    EXPECT_EQ(number(dbg_breakpoints()), "0004");
    EXPECT_EQ(number(CHECK_FOR_BRKPT(12, "Z:\\PROG.PLI", 11)), "0001");
    EXPECT_EQ(number(CHECK_FOR_BRKPT(12, "PROG.PL", 7)), "none");
    // With two matching nodes the newest, first in the list, wins.
    const Source lower("prog.pli");
    EXPECT_EQ(number(dbg_breakpoint_for(make_statement_id(12, 0), lower.name())), "0004");
    CLEAR_STMT_BRKPT(12, "Q:\\prog.pli", 11);
    EXPECT_EQ(number(dbg_breakpoint_for(make_statement_id(12, 0), lower.name())), "0001");
    // Statement numbers are bits 0-19.
    set(0x100005, "A.PLI");
    const Source a("a.pli");
    EXPECT_EQ(number(dbg_breakpoint_for(make_statement_id(5, 3), a.name())), "0005");
    EXPECT_EQ(number(STMT_HAS_BRKPT2(5)), "0005");
    EXPECT_EQ(STMT_HAS_BRKPT2(4), nullptr);   // removed
}

TEST_F(Breakpoints, WatchesSeeChangesAndDropStorageThatWentAway) {
    const long page = 4096;
    auto* storage = static_cast<uint8_t*>(mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(storage, MAP_FAILED);
    uint32_t word = 7;
    const uint32_t at = uint32_t(uintptr_t(&word));
    InternedString* text = KVAQHSH("W", 1);
    ESTABLISH_ADDR_BRKPT(text, WatchTarget{4, at, nullptr, nullptr});
    ESTABLISH_ADDR_BRKPT(text, WatchTarget{2, at, nullptr, nullptr});
    ESTABLISH_ADDR_BRKPT(text, WatchTarget{4, at, nullptr, nullptr});   // the same storage again
    ESTABLISH_ADDR_BRKPT(KVAQHSH("PAGE", 4), WatchTarget{16, uint32_t(uintptr_t(storage)), nullptr, nullptr});
    EXPECT_EQ(sent_codes(), std::vector<int32_t>{kDiagWatchExists});
    EXPECT_EQ(CHANGE_ACTIVE(), nullptr);
    // A change in the upper half of the word: only the 4-byte watch sees it.
    word = 0x00070007;
    Watch* changed = CHANGE_ACTIVE();
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(std::string(changed->number, 4), "0001");
    // The page goes: its watch is dropped, the others stay.
    munmap(storage, page);
    word = 7;
    EXPECT_EQ(CHANGE_ACTIVE(), nullptr);
    int count = 0;
    for (Watch* w = dbg_watches(); w; w = w->next)
        ++count;
    EXPECT_EQ(count, 2);
    // Unreadable storage is not watched at all.
    ESTABLISH_ADDR_BRKPT(text, WatchTarget{8, uint32_t(uintptr_t(storage)), nullptr, nullptr});
    EXPECT_EQ(sent_codes(), (std::vector<int32_t>{kDiagWatchExists, kDiagNoStorage}));
    CLEAR_ADDR_BRKPT(WatchTarget{2, at, nullptr, nullptr});
    CLEAR_ADDR_NUMBER("0001");
    EXPECT_EQ(dbg_watches(), nullptr);
    // Releasing the pools empties the lists.
    set(1, "A.PLI");
    KVAQSTOT();
    EXPECT_EQ(dbg_breakpoints(), nullptr);
    KVAQSTOI();
}

TEST_F(Breakpoints, ConditionFlagsOutsideTheTableAreIgnored) {
    for (int n : {-1, 0, 24, 99, 255})
        dbg_set_at_condition(n, true);
    for (int n = -1; n <= 255; ++n)
        EXPECT_FALSE(dbg_at_condition(n)) << n;
    dbg_set_at_condition(23, true);
    EXPECT_TRUE(dbg_at_condition(23));
    dbg_set_at_condition(23, false);
    EXPECT_FALSE(dbg_at_condition(23));
}

}  // namespace
