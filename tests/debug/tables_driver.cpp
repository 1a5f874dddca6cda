// Runs the debugger's fixture program (tests/kit/fixtures/debug_program.S) under a debug session
// whose front end is in this program (tests/debug/front_end_recorder.cpp): the session starts at
// the first procedure entry (TEST with PROMPT), the front end animates the run, so every
// statement and entry hook reports its location, and each report is recorded (statement, source
// file, hooked routine). At three reports the debug tables are read as the commands read them:
//   statement 2 (DBGMAIN alone on the stack): the block list of one entry, storage that does
//     not exist yet, and the storage dumps (full, partial, unreadable, negative count);
//   statement 12 (INNER, called from WORK through RELAY, which is not compiled for debugging):
//     the block list INNER, WORK, DBGMAIN and the table of references resolved there;
//   statement 16 (DEEP, 41 frames deep): the block list grown past 32 entries, references in
//     another current block, a block that is not active, and dumps of EBCDIC data.
// Facts go to standard output (compared with debug_tables.out); a wrong value prints FAULT.
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debug/block_list.h"
#include "debug/builtin_names.h"
#include "debug/diagnostics.h"
#include "debug/parser.h"
#include "debug/resolve.h"
#include "debug/session.h"
#include "debug/storage_dump.h"
#include "debug/work_pools.h"
#include "front_end_recorder.h"
#include "rbcore/services.h"

// The C linkage makes these names match unmangled labels, and hidden visibility binds them inside
// this program instead of through the dynamic symbol table.
#define FIXTURE extern "C" __attribute__((visibility("hidden")))

FIXTURE const ProcedureTrailer DBGMAIN_trailer, RELAY_trailer, WORK_trailer, INNER_trailer, DEEP_trailer;
// Arrays of symbol table entry pointers ended by a null pointer; layout_facts counts them by
// walking to that null.
FIXTURE SymbolTable DBGMAIN_SYMBOLS[], WORK_SYMBOLS[], INNER_SYMBOLS[], DEEP_SYMBOLS[];
FIXTURE const DebugRoutineInfo DBGMAIN_RIB;
FIXTURE const CuiRecord DBG_CUI, DEEP_CUI;
FIXTURE const OrdinalType DBG_HUE;
FIXTURE const SymbolTableEntry STE_COUNT, STE_TITLE, STE_MWIDTH, STE_P, STE_CELL, STE_TOTAL, STE_STACKED,
    STE_NEVER, STE_GREETING, STE_NAME, STE_COLOR, STE_O, STE_L, STE_SYSPRINT, STE_TABLE, STE_FLAGS, STE_S, STE_S_A, STE_S_B, STE_S_B_M,
    STE_S_B_X, STE_S2, STE_S2_X, STE_N, STE_LOCAL, STE_WWIDTH, STE_Q, STE_QV, STE_ADJ, STE_ADJ_K, STE_ADJ_V,
    STE_ADJ_G, STE_ADJ_G_C, STE_RP, STE_RV, STE_CP, STE_OVER, STE_HERE, STE_DEEP_N, STE_LEVEL, STE_HOSTTEXT;
// Declared as byte arrays whatever they hold, so that the bare name gives the label's address,
// which u32 turns into an expected value.
extern "C" uint8_t dbg_count[], dbg_title[], dbg_width[], dbg_p[], dbg_cell_store[], dbg_total_data[],
    dbg_stacked_alloc[], dbg_color[], dbg_o[], dbg_l[], dbg_sysprint[], dbg_table[], dbg_flags[], dbg_s[],
    dbg_s2[], dbg_q_store[], dbg_table_ad[], dbg_flags_ad[], dbg_title_sd[], dbg_over_sd[], dbg_hosttext[],
    dbg_three[], dbg_here[], dbg_never_anchor[], dbg_greeting[], dbg_greeting_sd[];

namespace {

// Raised through fault(). resolve_all prints the growth over one group of references, and the "15"
// message prints the total.
int faults = 0;

void fault(const std::string& what) {
    std::printf("FAULT: %s\n", what.c_str());
    ++faults;
}

std::string hex(uintptr_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
    return text;
}

// Cuts a pointer to the 32-bit form the tables store. The way back, as in word_at, works only for
// storage below 4 GB.
uint32_t u32(const void* p) { return uint32_t(uintptr_t(p)); }

// A missing trailer or a trailer without a name gives "?", so a report or block entry can be
// printed before it is known to be sound.
std::string routine_name(const ProcedureTrailer* t) { return t && t->name ? t->name : "?"; }

// ---- The location reports: each distinct one in the order first made, with its count ----

std::vector<std::pair<std::string, int>> calls;

// The formatted line itself is the key: a repeated report raises its count, a new one is appended,
// which keeps first-made order without a sort. Text beyond 159 characters is cut, so reports
// differing only past that point would count as one.
void record(uint32_t statement, const std::string& source, const HookedFrame& h) {
    char line[160];
    std::snprintf(line, sizeof line, "%u in %s, %s%s", unsigned(statement), routine_name(h.trailer).c_str(),
                  source.empty() ? "none" : source.c_str(),
                  compiled_for_debugging(h.trailer) ? "" : " (trailer not for debugging)");
    for (auto& c : calls) {
        if (c.first == line) {
            ++c.second;
            return;
        }
    }
    calls.emplace_back(line, 1);
}

void print_calls() {
    std::printf("location reports:\n");
    for (auto& c : calls)
        std::printf("  %s%s\n", c.first.c_str(), c.second > 1 ? (" x" + std::to_string(c.second)).c_str() : "");
}

// ---- Layout of the tables as laid ----

void layout_facts() {
    // RELAY is the odd one out: it has a trailer and a name, but its debug bits must be off, which
    // is what keeps it out of the block lists later.
    struct Routine {
        const char* name;
        const ProcedureTrailer* t;
        bool debug;
    } routines[] = {{"DBGMAIN", &DBGMAIN_trailer, true}, {"RELAY", &RELAY_trailer, false},
                    {"WORK", &WORK_trailer, true},       {"INNER", &INNER_trailer, true},
                    {"DEEP", &DEEP_trailer, true}};
    for (auto& r : routines) {
        if (compiled_for_debugging(r.t) != r.debug)
            fault(std::string(r.name) + ": debug bits");
        // The left side is a std::string, so this compares the text of the names and not their
        // addresses.
        if (routine_name(r.t) != r.name)
            fault(std::string(r.name) + ": trailer name");
    }
    if (DBGMAIN_trailer.routine_info != &DBGMAIN_RIB || DBGMAIN_RIB.symbols != DBGMAIN_SYMBOLS ||
        DBGMAIN_RIB.cui != &DBG_CUI || DBGMAIN_RIB.translate_table)
        fault("DBGMAIN's routine information block");
    // INNER lies in WORK and WORK in DBGMAIN, while DBGMAIN and DEEP have nothing outside them.
    // The resolution cases rest on this chain: INNER sees COUNT of DBGMAIN, DEEP does not.
    if (enclosing_table(INNER_SYMBOLS) != WORK_SYMBOLS || enclosing_table(WORK_SYMBOLS) != DBGMAIN_SYMBOLS ||
        enclosing_table(DBGMAIN_SYMBOLS) || enclosing_table(DEEP_SYMBOLS))
        fault("enclosing symbol tables");
    if (DBG_CUI.sources->count != 2 || DBG_CUI.flags != 0 || DEEP_CUI.flags != kCuiHostData)
        fault("CUI records");
    // A member's second word holds the address of the entry one level up, so M leads to B and B to
    // S. M's name record holds the full "S.B.M" although its name_length is 1, the length of "M"
    // alone; B's record holds just "B". The texts are built from their stored lengths, so no
    // terminator is needed.
    const auto* top = reinterpret_cast<const SymbolTableEntry*>(uintptr_t(STE_S_B_M.second_word));
    if (top != &STE_S_B || STE_S_B_M.parent()->parent() != &STE_S || STE_S_B_M.name_length != 1 ||
        std::string(STE_S_B_M.name->text, STE_S_B_M.name->length) != "S.B.M" ||
        std::string(STE_S_B.name->text, STE_S_B.name->length) != "B")
        fault("structure member names and parents");
    if (STE_TITLE.location != 0x22 || STE_STACKED.location != 0x66 || STE_COUNT.location != 0x92 ||
        !(STE_COUNT.flags & kSteInlineType) || STE_COLOR.type_descriptor() != &DBG_HUE.type)
        fault("location kinds and type descriptors");
    // Each name takes a two-byte length, low byte first, and name_length characters padded with
    // blanks. With name_length 5 that is 7 bytes a name, so the second starts at byte 7 and the
    // third at 14; BLUE has length 4 and one blank. memcmp is needed because the length's high
    // byte is zero and would end a string comparison.
    const OrdinalTable* hues = DBG_HUE.table;
    if (DBG_HUE.type != kTypeOrdinal || hues->count != 3 || hues->name_length != 5 || hues->values[2] != 2 ||
        std::memcmp(hues->names + 7, "\5\0GREEN", 7) != 0 || std::memcmp(hues->names + 14, "\4\0BLUE ", 7) != 0)
        fault("the ordinal type HUE");
    std::printf("layout: %u STEs in DBGMAIN, %u in WORK, %u in INNER, %u in DEEP\n",
                [] { unsigned n = 0; while (DBGMAIN_SYMBOLS[n]) ++n; return n; }(),
                [] { unsigned n = 0; while (WORK_SYMBOLS[n]) ++n; return n; }(),
                [] { unsigned n = 0; while (INNER_SYMBOLS[n]) ++n; return n; }(),
                [] { unsigned n = 0; while (DEEP_SYMBOLS[n]) ++n; return n; }());
}

// ---- Block lists ----

void print_blocks(const char* where) {
    // Prints the routines from the innermost outward with equal neighbours folded, then checks the
    // entries one by one. At the deep stop 41 entries of DEEP followed by DBGMAIN come out as
    // "DEEP x41 DBGMAIN".
    const BlockList& list = dbg_block_list();
    std::printf("block list at %s: %u entries, room for %u:", where, unsigned(list.count), unsigned(list.capacity));
    std::string last;
    int same = 0;
    // The pass with i equal to the count supplies an empty name, which differs from the last
    // routine and so flushes its run. With an empty list that pass matches the empty start value
    // and nothing is printed.
    for (uint32_t i = 0; i <= list.count; ++i) {
        std::string name = i < list.count ? routine_name(list.entries[i].trailer) : "";
        if (name == last) {
            ++same;
            continue;
        }
        if (!last.empty())
            std::printf(" %s%s", last.c_str(), same > 1 ? (" x" + std::to_string(same)).c_str() : "");
        last = name;
        same = 1;
    }
    std::printf("\n");
    for (uint32_t i = 0; i < list.count; ++i) {
        const ActiveBlockEntry& e = list.entries[i];
        // The entry is derived again from its own trailer and frame, so a stale or mixed-up CUI or
        // symbol table pointer shows as a difference.
        const ActiveBlockEntry expected = block_entry_of(e.trailer, e.frame);
        if (e.cui != expected.cui || e.symbols != expected.symbols || !compiled_for_debugging(e.trailer))
            fault(std::string("block entry ") + std::to_string(i));
        // The stack grows downward and the list starts at the innermost block, so frame addresses
        // must rise strictly; two entries with the same frame are a fault too.
        if (i > 0 && e.frame <= list.entries[i - 1].frame)
            fault("block entries are not in the order of the stack");
    }
}

// ---- Resolution ----

struct Expect {
    const char* reference;
    // The tables below give 0 for a reference that must not resolve, 1 for a variable and 2 for a
    // built-in. The kind decides which of the other fields are compared.
    int32_t kind;
    const SymbolTableEntry* entry;       // variables
    uint32_t address;                    // variables: data; built-ins: the number
    uint32_t runtime = 0;                // variables: the run-time descriptor (0: none)
    // The 1 is a marker and not an address: it asks for a descriptor made during resolution, whose
    // place cannot be known beforehand and whose words are printed instead.
    uint32_t array = 0;                  // variables: the array descriptor (0: none; 1: built)
    uint32_t extra = 0;                  // built-ins: argument count; members: first area word
};

// Parses one reference, resolves the tree in the given block and compares the result with the
// expectation. Differences are gathered into one string, so a reference raises the fault count by
// at most one and resolve_all can report the rise as the number of wrong references.
void resolve_case(const Expect& c, const ActiveBlockEntry* block, std::vector<std::string>* built) {
    TextNode* root = KVAQPRSR(c.reference, uint32_t(std::strlen(c.reference)), block, 0);
    if (!root) {
        fault(std::string(c.reference) + ": does not parse");
        return;
    }
    // Zeroed first, so a field the resolver leaves alone compares as null or 0 and not as leftover
    // stack contents.
    ResolvedReference r{};
    KVAQRFRR(root, block, &r);
    std::string got;
    if (r.kind != c.kind)
        got += " kind " + std::to_string(r.kind);
    if (c.kind == kResolvedVariable && r.kind == kResolvedVariable) {
        if (r.entry != c.entry)
            got += " another entry";
        // The slot is the place in the symbol table that points to the entry, so reading through
        // it must give the same entry.
        if (!r.slot || *r.slot != r.entry)
            got += " slot";
        if (u32(r.address) != c.address)
            got += " address " + hex(u32(r.address)) + " for " + hex(c.address);
        if (u32(r.runtime_descriptor) != c.runtime)
            got += " run-time descriptor " + hex(u32(r.runtime_descriptor)) + " for " + hex(c.runtime);
        if (r.type_descriptor != c.entry->type_descriptor())
            got += " type descriptor";
        // If a built descriptor is expected but none came back, control falls to the comparison
        // below, where 0 differs from the marker 1 and is reported.
        if (c.array == 1 && r.array_descriptor) {
            const auto* w = reinterpret_cast<const uint32_t*>(r.array_descriptor);
            std::string text = std::string(c.reference) + ":";
            // Four leading words and three for each dimension, with the dimension count in the
            // third word: one dimension prints 7 words, two print 10.
            for (uint32_t i = 0; i < 4 + 3 * w[2]; ++i)
                text += " " + std::to_string(int32_t(w[i]));
            built->push_back(text);
            if (uintptr_t(r.array_descriptor) % 4)
                got += " built descriptor not word-aligned";
        } else if (u32(r.array_descriptor) != c.array) {
            got += " array descriptor " + hex(u32(r.array_descriptor)) + " for " + hex(c.array);
        }
        if (r.first_area_word != c.extra)
            got += " area word " + std::to_string(r.first_area_word);
    }
    // For built-ins the address field carries the function's number and extra its argument count.
    // Family and attribute are not in the table of cases; they are worked out again from the
    // number found.
    if (c.kind == kResolvedBuiltin && r.kind == kResolvedBuiltin) {
        if (r.builtin != c.address || r.argument_count != c.extra)
            got += " built-in " + std::to_string(r.builtin) + " with " + std::to_string(r.argument_count);
        if (r.family != dbn_family(r.builtin) || r.attribute != dbn_family_index(r.builtin))
            got += " family";
    }
    // Ends what KVAQPRSR began, after everything wanted from the result has been compared or
    // copied into strings.
    KVAQPRSD();
    if (!got.empty())
        fault(std::string(c.reference) + ":" + got);
}

void resolve_all(const char* where, const std::vector<Expect>& cases, const ActiveBlockEntry* block) {
    std::vector<std::string> built;
    const int before = faults;
    for (auto& c : cases)
        resolve_case(c, block, &built);
    std::printf("resolution in %s: %zu references, %d wrong\n", where, cases.size(), faults - before);
    for (auto& b : built)
        std::printf("  built array descriptor %s\n", b.c_str());
}

// Copies the word, so the address need not be aligned. Nothing checks that it can be read; callers
// must pass mapped storage.
uint32_t word_at(uint32_t a) {
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const void*>(uintptr_t(a)), 4);
    return w;
}

// ---- Dumps ----

std::vector<std::string> lines;
// Number of lines after which capture_line starts to report failure; a negative value means it
// never does.
int fail_after = -1;

// Stands in for the front end's line output. The line is stored before the result is chosen, so a
// refused line still appears in the printed count: with fail_after 1, the first line is kept and
// answered with -1.
int32_t capture_line(const char* line, uint32_t length) {
    lines.emplace_back(line, length);
    return fail_after >= 0 && int(lines.size()) >= fail_after ? -1 : 0;
}

// Filled by front_end_answer from "02" messages. That function is entered again while a dump
// started from a "07" report is still running, which is how the dump's own diagnostics get here.
std::vector<int32_t> diagnostics;

// Dumps and prints the lines, each address field checked and shown as an offset from `base`.
void dump(const char* what, const void* address, int32_t count, const void* base) {
    // Both lists are filled during the call below, so they are emptied first; otherwise lines and
    // diagnostics of an earlier dump would be printed with this one.
    lines.clear();
    diagnostics.clear();
    dbg_dump_storage(u32(address), count, capture_line);
    std::printf("dump %s: %zu lines", what, lines.size());
    for (int32_t d : diagnostics)
        std::printf(", diagnostic %d", d);
    std::printf("\n");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        char field[16];
        // Line i must start with the dump's address plus 16 * i in 8 hexadecimal digits. That
        // field is then replaced by the offset from base, because real addresses may change from
        // run to run and would spoil the comparison: the 3 bytes starting at bytes + 14 print as
        // +000E.
        std::snprintf(field, sizeof field, "%08X", unsigned(u32(address) + 16 * i));
        if (l.size() != kDumpLineBytes || l.compare(0, 8, field) != 0)
            fault(std::string("dump ") + what + ": address field of line " + std::to_string(i));
        std::printf("  +%04X%s\n", unsigned(u32(address) + 16 * i - u32(base)), l.substr(8).c_str());
    }
}

// ---- The stops ----

// Rebuilds the block list at a stop and shows it; the list when it has the expected length.
const BlockList* rebuild(const HookedFrame& h, const char* where, uint32_t expected) {
    // FIND_BLOCK must come first, since the printing and the current block both read the list it
    // leaves.
    FIND_BLOCK(h);
    print_blocks(where);
    const BlockList& list = dbg_block_list();
    // A null result stops stop_in_inner and stop_deep before they index entries that a shorter
    // list would not have.
    return list.count == expected ? &list : nullptr;
}

void stop_in_main(const HookedFrame& h) {
    // A hooked routine whose trailer does not mark it compiled for debugging has no tables.
    FIND_BLOCK(HookedFrame{h.frame, h.code, &RELAY_trailer});
    const ActiveBlockEntry* plain = dbg_block(0);
    std::printf("hooked RELAY: %u entries, entry 0 %s\n", unsigned(dbg_block_list().count),
                plain && plain->trailer == &RELAY_trailer && !plain->cui && !plain->symbols ? "without tables" : "wrong");
    // A null trailer with frame 0 stands for a stop with no routine; the line printed shows the
    // entry count and whether a current block remains.
    FIND_BLOCK(HookedFrame{0, 0, nullptr});
    std::printf("no hooked frame: %u entries, current block %s\n", unsigned(dbg_block_list().count),
                dbg_current_block() ? "set" : "none");
    // The two trials above replaced the list, so it is built again from the real frame before
    // anything is resolved or dumped.
    rebuild(h, "statement 2", 1);
    // Fetched after the rebuild, so that it belongs to the list now in force. A reference expected
    // with kind 1 and address 0 below is one whose declaration is found although its storage does
    // not exist yet.
    const ActiveBlockEntry* block = dbg_current_block();
    resolve_all("DBGMAIN before P and STACKED are set",
                {
                    {"WIDTH", 1, &STE_MWIDTH, u32(dbg_width)},
                    {"CELL", 1, &STE_CELL, 0},
                    {"STACKED", 1, &STE_STACKED, 0},
                    {"LOCAL", 0, nullptr, 0},
                },
                block);

    // 27 values are given and the other 13 bytes are zero. The text fills bytes 0 to 13; from byte
    // 14 come a letter, a zero, control codes and bytes above 0x7F, so the character column meets
    // both printable and unprintable data.
    static const uint8_t bytes[40] = {'D', 'U', 'M', 'P', ' ', 'o', 'f', ' ', 't', 'w', 'e', 'n', 't', 'y',
                                      0x41, 0x00, 0x7F, 0x1F, 0x20, 0xC1, 0x80, 0xFF, 0x09, 0x0A, '1', '2', '3'};
    dump("of 20 bytes", bytes, 20, bytes);
    dump("of 16 bytes", bytes, 16, bytes);
    dump("of 3 bytes (A, 00, 7F)", bytes + 14, 3, bytes);
    dump("of 0 bytes", bytes, 0, bytes);
    dump("of -1 bytes", bytes, -1, bytes);
    dump("of 27 bytes, ASCII block", bytes, 27, bytes);
    // 40 bytes would fill three lines of 16, 16 and 8 bytes; the line count printed shows how far
    // the dump went after the refusal.
    fail_after = 1;
    dump("of 40 bytes to a front end that fails the first line", bytes, 40, bytes);
    // Left at 1, it would make the later dumps fail on their first line as well.
    fail_after = -1;

    // Readable storage followed by a page that is not mapped: the line of the first group that
    // cannot be read whole ends the dump.
    const long page = 4096;
    // Two pages are mapped together and the second is released, which makes sure that the page
    // right after the readable one is not mapped.
    auto* two = static_cast<uint8_t*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    for (int i = 0; i < page; ++i)
        two[i] = uint8_t('a' + i % 26);
    munmap(two + page, page);
    // Starts 40 bytes before the end: two groups of 16 can be read whole, the third has 8 readable
    // bytes and 8 beyond the edge. The next dump has 4 readable bytes and 4 beyond it, so its very
    // first group fails.
    dump("across the end of mapped storage", two + page - 40, 64, two + page - 40);
    dump("of 8 bytes ending 4 past mapped storage", two + page - 4, 8, two + page - 4);
    munmap(two, page);
    dump("of an address that is not mapped", two, 32, two);
    dump("of the null page", reinterpret_cast<void*>(16), 16, reinterpret_cast<void*>(16));
    // Mapped but without read access, a different case from an address with no mapping at all.
    auto* guarded = static_cast<uint8_t*>(mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    dump("of storage that cannot be read", guarded, 16, guarded);
    munmap(guarded, page);

    uint8_t packed[4] = {};
    // Eight digits fill four bytes. Both letter cases occur, and the "z" is no hexadecimal digit,
    // so the output also records how such a character is packed.
    HEX2CHAR(packed, 8, "C1f0A9z0");
    std::printf("HEX2CHAR(\"C1f0A9z0\"): %02X %02X %02X %02X\n", packed[0], packed[1], packed[2], packed[3]);
    // Filled with 0xEE so that any part of the two bytes that three digits leave untouched can be
    // seen.
    uint8_t odd[2] = {0xEE, 0xEE};
    HEX2CHAR(odd, 3, "12F");
    std::printf("HEX2CHAR(\"12F\", 3 digits): %02X %02X\n", odd[0], odd[1]);
}

void stop_in_inner(const HookedFrame& h) {
    // Three entries although four routines are active: RELAY, between INNER and WORK, is not
    // compiled for debugging and must be left out.
    const BlockList* list = rebuild(h, "statement 12", 3);
    if (!list)
        return;
    // Entry 1 is WORK, the caller's block. Its variables lie at fixed distances below this frame
    // address, so the expected addresses must be computed at the stop.
    const uint32_t work = list->entries[1].frame;
    // The area holds offset words and descriptors for ADJ's members. For ADJ.V the word at area +
    // 8 is 4, so its data is at adj + 4; its array descriptor follows at area + 12 and, 28 bytes
    // on (four words and three for one dimension), its element descriptor at area + 40. The next
    // member's words start at area + 44.
    const uint32_t area = work - 176, adj = work - 48;
    // The first word of this storage is the address of the current data of STACKED, and its
    // descriptor is expected 4 bytes in. It is read at the stop because the storage is allocated
    // while the program runs.
    const uint32_t stacked_data = word_at(u32(dbg_stacked_alloc));
    // Fields left out of a row are 0 and are still compared, so a plain variable must come back
    // without descriptors. Plain X must fail because both S.B.X and S2.X match it, while S.X and
    // B.X skip a level and still name one member.
    const std::vector<Expect> cases = {
        // names declared outward, hidden, and not visible
        {"COUNT", 1, &STE_COUNT, u32(dbg_count)},
        {"WIDTH", 1, &STE_WWIDTH, work - 8},
        {"LEVEL", 0, nullptr, 0},
        {"IDTH", 0, nullptr, 0},
        {"COUNT.X", 0, nullptr, 0},
        // every data-location kind
        {"TITLE", 1, &STE_TITLE, u32(dbg_title), u32(dbg_title_sd)},                   // 2
        {"CELL", 1, &STE_CELL, u32(dbg_cell_store)},                                   // 1
        {"TOTAL", 1, &STE_TOTAL, u32(dbg_total_data)},                                 // 5
        {"GREETING", 1, &STE_GREETING, u32(dbg_greeting), u32(dbg_greeting_sd)},       // 5, desc 1
        {"NAME", 1, &STE_NAME, u32(dbg_title), u32(dbg_title_sd)},                     // 3, desc 3
        {"STACKED", 1, &STE_STACKED, stacked_data, u32(dbg_stacked_alloc) + 4},       // 6
        {"NEVER", 1, &STE_NEVER, 0},                                                   // 6, none
        {"N", 1, &STE_N, u32(dbg_three)},                                              // 3
        {"LOCAL", 1, &STE_LOCAL, work - 4},                                            // 4
        {"Q", 1, &STE_Q, work - 12},
        {"QV", 1, &STE_QV, u32(dbg_q_store)},                                          // 3, based
        {"RP", 1, &STE_RP, work - 12},                                                 // 3
        {"RV", 1, &STE_RV, u32(dbg_q_store)},                                          // 7
        {"CP", 1, &STE_CP, stacked_data, u32(dbg_stacked_alloc) + 4},                 // 8
        {"OVER", 1, &STE_OVER, work - 4 + 2, u32(dbg_over_sd)},                        // 9
        {"HERE", 1, &STE_HERE, u32(dbg_here)},
        {"P", 1, &STE_P, u32(dbg_p)},
        {"O", 1, &STE_O, u32(dbg_o)},
        {"L", 1, &STE_L, u32(dbg_l)},
        {"SYSPRINT", 1, &STE_SYSPRINT, u32(dbg_sysprint)},
        {"COLOR", 1, &STE_COLOR, u32(dbg_color)},
        // arrays, unaligned bit arrays
        {"TABLE", 1, &STE_TABLE, u32(dbg_table), u32(dbg_table_ad) + 28, u32(dbg_table_ad)},
        {"FLAGS", 1, &STE_FLAGS, u32(dbg_flags), u32(dbg_flags_ad) + 28, u32(dbg_flags_ad)},
        // qualified names
        {"M", 1, &STE_S_B_M, u32(dbg_s) + 4},
        {"B.M", 1, &STE_S_B_M, u32(dbg_s) + 4},
        {"S.M", 1, &STE_S_B_M, u32(dbg_s) + 4},
        {"S.B.M", 1, &STE_S_B_M, u32(dbg_s) + 4},
        {"S.A", 1, &STE_S_A, u32(dbg_s)},
        {"S", 1, &STE_S, u32(dbg_s)},
        {"S.B", 1, &STE_S_B, u32(dbg_s) + 4},
        {"X", 0, nullptr, 0},
        {"S2.X", 1, &STE_S2_X, u32(dbg_s2)},
        {"S.X", 1, &STE_S_B_X, u32(dbg_s) + 8},
        {"B.X", 1, &STE_S_B_X, u32(dbg_s) + 8},
        {"S.B.X", 1, &STE_S_B_X, u32(dbg_s) + 8},
        {"S2.B.X", 0, nullptr, 0},
        {"B.S.X", 0, nullptr, 0},
        {"S.Z", 0, nullptr, 0},
        // the built-in fallback
        {"SIN", 2, nullptr, 102},
        {"SQRT(2)", 2, nullptr, 105, 0, 0, 1},
        {"MAX(COUNT, 3, 4)", 2, nullptr, 60, 0, 0, 3},
        {"S.SIN", 0, nullptr, 0},
        {"NOSUCHNAME", 0, nullptr, 0},
        // adjustable members: offsets and descriptors in WORK's descriptor area
        {"ADJ", 1, &STE_ADJ, adj, area},
        {"K", 1, &STE_ADJ_K, adj, area + 4},
        {"ADJ.V", 1, &STE_ADJ_V, adj + 4, area + 8 + 4 + 28, area + 8 + 4, 4},
        {"G", 1, &STE_ADJ_G, adj + 16, area + 44 + 4 + 28, area + 44 + 4, 16},
        {"C", 1, &STE_ADJ_G_C, adj + 16, area + 76 + 4 + 28, 1, 16},
        {"G.C", 1, &STE_ADJ_G_C, adj + 16, area + 76 + 4 + 28, 1, 16},
    };
    resolve_all("INNER", cases, dbg_current_block());
}

void stop_deep(const HookedFrame& h) {
    // 41 frames of DEEP and DBGMAIN make 42 entries, numbered 0 to 41 from the innermost.
    const BlockList* found = rebuild(h, "statement 16", 42);
    if (!found)
        return;
    // In the first group below, LEVEL is in the innermost frame itself, but N's data is expected
    // in the frame of the caller, entry 1.
    const BlockList& list = *found;
    // LEVEL in the deepest DEEP, then in the one five calls out, selected as the current block.
    resolve_all("the deepest DEEP",
                {{"LEVEL", 1, &STE_LEVEL, list.entries[0].frame - 4},
                 {"N", 1, &STE_DEEP_N, list.entries[1].frame - 8},
                 {"TITLE", 0, nullptr, 0},            // DBGMAIN's, not in scope in DEEP
                 {"COUNT", 2, nullptr, 28}},          // not declared here: the file built-in
                dbg_current_block());
    // Block 42 is one past the last entry and must be refused. The compiler may evaluate the two
    // calls in either order, so the check on the current block holds only if a refusal leaves the
    // selection as it was.
    std::printf("select block 5: %s, block 42: %s\n", dbg_select_block(5) ? "yes" : "no",
                dbg_select_block(42) ? "yes" : "no");
    const ActiveBlockEntry* fifth = dbg_current_block();
    if (fifth != &list.entries[5])
        fault("selected block");
    resolve_all("DEEP five calls out", {{"LEVEL", 1, &STE_LEVEL, list.entries[5].frame - 4}}, fifth);
    std::printf("LEVEL there: %u\n", unsigned(word_at(list.entries[5].frame - 4)));
    // A block whose routine is not active: its frame-based variables have no storage.
    const ActiveBlockEntry idle{&DBG_CUI, &WORK_trailer, 0, WORK_SYMBOLS};
    // A controlled variable whose anchor points at storage that is not mapped: no storage.
    auto* gone = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Mapping a page and releasing it at once yields an address known to have nothing behind it.
    munmap(gone, 4096);
    uint32_t anchor = 0;
    // The real anchor is saved before the bad address is stored and put back right after the one
    // resolution, because the fixture program runs on with this variable.
    std::memcpy(&anchor, dbg_never_anchor, 4);
    const uint32_t bad = u32(gone);
    std::memcpy(dbg_never_anchor, &bad, 4);
    resolve_all("DEEP, NEVER's anchor unmapped", {{"NEVER", 1, &STE_NEVER, 0}}, &idle);
    std::memcpy(dbg_never_anchor, &anchor, 4);
    // With frame 0, LOCAL must give address 0 and not a small offset below zero, while COUNT,
    // which does not depend on a frame, keeps its real address.
    resolve_all("WORK, not active", {{"LOCAL", 1, &STE_LOCAL, 0}, {"COUNT", 1, &STE_COUNT, u32(dbg_count)}}, &idle);

    // EBCDIC data in DEEP's block; the same bytes in DBGMAIN's, which are ASCII.
    dbg_select_block(0);
    dump("of HOSTTEXT in DEEP (EBCDIC)", dbg_hosttext, 4, dbg_hosttext);
    // The same four bytes are dumped under both blocks; the selected block decides how the
    // character column is read. Entry 41 is DBGMAIN, the outermost.
    dbg_select_block(41);
    dump("of HOSTTEXT in DBGMAIN (ASCII)", dbg_hosttext, 4, dbg_hosttext);
    // Puts the selection back on the innermost block, where the stop began.
    dbg_select_block(0);
}

}  // namespace

// The front end: "17" (animate) to every "01", and the checks at the location reports.
std::string front_end_answer(const std::string& message) {
    const std::string code = message.substr(0, 2);
    if (code == "01")
        return "17";
    // Four digits follow the code, and 999 is added to them: "0001" is kept as 1000. Shorter
    // messages carry no number and are passed over.
    if (code == "02" && message.size() >= 6)
        diagnostics.push_back(std::stoi(message.substr(2, 4)) + 999);
    if (code == "15") {
        print_calls();
        std::printf("session end; %d faults\n", faults);
        std::fflush(stdout);
    }
    // A location report is the code, seven digits of statement number and the source name. At
    // exactly 9 characters the name is empty, which record prints as "none"; anything shorter is
    // answered and ignored.
    if (code != "07" || message.size() < 9)
        return "00";
    const uint32_t statement = uint32_t(std::stoul(message.substr(2, 7)));
    const std::string source = message.substr(9);
    // Taken as a copy, so the stops can call FIND_BLOCK with other frames and still return to this
    // one.
    const HookedFrame h = dbg_session().hooked;
    record(statement, source, h);
    // record has already run, so a size of 1 means that no other distinct location has been
    // reported yet.
    if (statement == 1 && calls.size() == 1)
        layout_facts();
    else if (statement == 2)
        stop_in_main(h);
    else if (statement == 12)
        stop_in_inner(h);
    else if (statement == 16 && source == "dbgfix.inc")
        stop_deep(h);
    else if (statement == 6) {
        // Releases the pools while the session is still running, then asks for the list afresh; no
        // pointer into the list from an earlier stop may be used after this.
        KVAQSTOT();
        std::printf("block list after the pools are released: %u entries\n", unsigned(dbg_block_list().count));
    }
    return "00";
}
