// Drives the debugger's fixture program (tests/kit/fixtures/debug_program.S) through its
// statement and entry hooks, defined here in place of a debug session: the debug tables as laid
// are checked against the shared layouts, and every hook call is recorded (statement, source
// file, hooked routine).
// Facts go to standard output (compared with debug_tables.out); a wrong value prints FAULT.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rbcore/services.h"
#include "rt/debug_tables.h"

#define FIXTURE extern "C" __attribute__((visibility("hidden")))

FIXTURE const ProcedureTrailer DBGMAIN_trailer, RELAY_trailer, WORK_trailer, INNER_trailer, DEEP_trailer;
FIXTURE SymbolTable DBGMAIN_SYMBOLS[], WORK_SYMBOLS[], INNER_SYMBOLS[], DEEP_SYMBOLS[];
FIXTURE const DebugRoutineInfo DBGMAIN_RIB;
FIXTURE const CuiRecord DBG_CUI, DEEP_CUI;
FIXTURE const OrdinalType DBG_HUE;
FIXTURE const SymbolTableEntry STE_COUNT, STE_TITLE, STE_MWIDTH, STE_P, STE_CELL, STE_TOTAL, STE_STACKED,
    STE_NEVER, STE_COLOR, STE_O, STE_L, STE_SYSPRINT, STE_TABLE, STE_FLAGS, STE_S, STE_S_A, STE_S_B, STE_S_B_M,
    STE_S_B_X, STE_S2, STE_S2_X, STE_N, STE_LOCAL, STE_WWIDTH, STE_Q, STE_QV, STE_ADJ, STE_ADJ_K, STE_ADJ_V,
    STE_ADJ_G, STE_ADJ_G_C, STE_RP, STE_RV, STE_CP, STE_OVER, STE_HERE, STE_DEEP_N, STE_LEVEL, STE_HOSTTEXT;
extern "C" uint8_t dbg_count[], dbg_title[], dbg_width[], dbg_p[], dbg_cell_store[], dbg_total_data[],
    dbg_stacked_alloc[], dbg_color[], dbg_o[], dbg_l[], dbg_sysprint[], dbg_table[], dbg_flags[], dbg_s[],
    dbg_s2[], dbg_q_store[], dbg_table_ad[], dbg_flags_ad[], dbg_title_sd[], dbg_over_sd[], dbg_hosttext[],
    dbg_three[], dbg_here[];

namespace {

int faults = 0;

void fault(const std::string& what) {
    std::printf("FAULT: %s\n", what.c_str());
    ++faults;
}

uint32_t u32(const void* p) { return uint32_t(uintptr_t(p)); }

// ---- The hooked frame, found as a hook finds it ----

// The caller of a hook: its frame, the code address in it and its trailer.
struct HookedFrame {
    uint32_t frame;
    uint32_t code;
    const ProcedureTrailer* trailer;
};

HookedFrame hooked_frame(void* hook_frame) {
    uint32_t self = u32(hook_frame), code = 0, frame = 0, at = 0;
    ProcedureTrailer* t = nullptr;
    _ZAR2WALK(&self, &code, &frame, &at, &t);
    return HookedFrame{frame, at, t};
}

std::string routine_name(const ProcedureTrailer* t) { return t && t->name ? t->name : "?"; }

// ---- The hook calls: each distinct call in the order first made, with its count ----

std::vector<std::pair<std::string, int>> calls;

void record(char kind, uint32_t id, const HookedFrame& h) {
    const ActiveBlockEntry e = block_entry_of(h.trailer, h.frame);
    const DebugName* source = statement_source(e.cui, id);
    char line[160];
    std::snprintf(line, sizeof line, "%c %u in %s, %.*s%s", kind, unsigned(statement_number(id)),
                  routine_name(h.trailer).c_str(), source ? int(source->length) : 4, source ? source->text : "none",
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
    std::printf("hook calls:\n");
    for (auto& c : calls)
        std::printf("  %s%s\n", c.first.c_str(), c.second > 1 ? (" x" + std::to_string(c.second)).c_str() : "");
}

// ---- Layout of the tables as laid ----

void layout_facts() {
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
        if (routine_name(r.t) != r.name)
            fault(std::string(r.name) + ": trailer name");
    }
    if (DBGMAIN_trailer.routine_info != &DBGMAIN_RIB || DBGMAIN_RIB.symbols != DBGMAIN_SYMBOLS ||
        DBGMAIN_RIB.cui != &DBG_CUI || DBGMAIN_RIB.translate_table)
        fault("DBGMAIN's routine information block");
    if (enclosing_table(INNER_SYMBOLS) != WORK_SYMBOLS || enclosing_table(WORK_SYMBOLS) != DBGMAIN_SYMBOLS ||
        enclosing_table(DBGMAIN_SYMBOLS) || enclosing_table(DEEP_SYMBOLS))
        fault("enclosing symbol tables");
    if (DBG_CUI.sources->count != 2 || DBG_CUI.flags != 0 || DEEP_CUI.flags != kCuiHostData)
        fault("CUI records");
    const auto* top = reinterpret_cast<const SymbolTableEntry*>(uintptr_t(STE_S_B_M.second_word));
    if (top != &STE_S_B || STE_S_B_M.parent()->parent() != &STE_S || STE_S_B_M.name_length != 1 ||
        std::string(STE_S_B_M.name->text, STE_S_B_M.name->length) != "S.B.M" ||
        std::string(STE_S_B.name->text, STE_S_B.name->length) != "B")
        fault("structure member names and parents");
    if (STE_TITLE.location != 0x22 || STE_STACKED.location != 0x66 || STE_COUNT.location != 0x92 ||
        !(STE_COUNT.flags & kSteInlineType) || STE_COLOR.type_descriptor() != &DBG_HUE.type)
        fault("location kinds and type descriptors");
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

}  // namespace

extern "C" void _KVAPDBGN(uint32_t id) {
    const HookedFrame h = hooked_frame(__builtin_frame_address(0));
    if (statement_number(id) == 1)
        layout_facts();
    record('N', id, h);
}

extern "C" void _KVAPDBGS(uint32_t id) {
    const HookedFrame h = hooked_frame(__builtin_frame_address(0));
    record('S', id, h);
    if (statement_number(id) == 6) {
        print_calls();
        std::printf("%d faults\n", faults);
        std::fflush(stdout);
    }
}
