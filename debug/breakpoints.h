// The stop requests a session keeps: statement breakpoints (stop before a statement of a source
// file), watches (stop when the bytes of a variable change) and the AT-condition and
// stop-on-FETCH flags. The hooks test them; the command loop sets, lists and removes them. The
// nodes live in work pool 0 and go with the pools.
#pragma once

#include <cstdint>

#include "intern.h"
#include "rt/debug_tables.h"

// A statement breakpoint: bits 0-19 of the statement ids it matches and the source file name
// after its last backslash (a copy in pool 0).
struct StmtBreakpoint {
    StmtBreakpoint* next;
    StmtBreakpoint* previous;
    char number[4];            // "0001", ...
    int32_t statement;
    char* name;
    int32_t name_length;
};

// A watch: the watched storage, its copy as last seen, and what the value formatter needs.
struct Watch {
    Watch* next;
    Watch* previous;
    char number[4];
    InternedString* text;      // the reference as typed
    uint32_t address;
    uint8_t* saved;            // copy in pool 0
    int32_t length;
    const void* type;          // type descriptor, or null: the value is not shown in reports
    const void* string;        // string descriptor, or null
};

// Both nodes are taken with this one size.
inline constexpr uint32_t kStopNodeBytes = 36;
static_assert(sizeof(Watch) == kStopNodeBytes && sizeof(StmtBreakpoint) <= kStopNodeBytes);

// What the watch command evaluates its reference to.
struct WatchTarget {
    int32_t length;
    uint32_t address;
    const void* string;
    const void* type;
};

// The debugger's PL/I condition numbers run from 1 to 23.
inline constexpr int kConditionCount = 23;

// ---- Statement breakpoints ----

// The source name of a command 5 or 6 operand: the characters after its last backslash.
void dbg_source_file_part(const char* name, uint32_t length, const char** part, uint32_t* part_length);

// The node for the statement whose name is exactly the file part of `name` (case kept).
StmtBreakpoint* CHECK_FOR_BRKPT(int32_t statement, const char* name, uint32_t length);
// Sets the breakpoint unless CHECK_FOR_BRKPT finds it; the new node gets the next number.
void ESTABLISH_STMT_BRKPT(int32_t statement, const char* name, uint32_t length);
void CLEAR_STMT_BRKPT(int32_t statement, const char* name, uint32_t length);
// The first node, in list order, for the statement id in a unit whose source file is `source`:
// the same statement number and the same file name after the last backslash, compared without
// case, and of the same length.
StmtBreakpoint* dbg_breakpoint_for(uint32_t id, const DebugName* source);
// The same for the statement's source name in the current block.
StmtBreakpoint* STMT_HAS_BRKPT(uint32_t id);
StmtBreakpoint* STMT_HAS_BRKPT2(int32_t number);
// Command 29: "11" per node, or diagnostic 1034; then "16".
void QUERY_STMT_BRKPTS();
// Command 31: "13" and the node removed; command 34: "14". Nothing when there is no such node.
void CLEAR_AT_STMT_BRKPT(int32_t number);
void VIEW_AT_STMT_BRKPT(int32_t number);

// ---- Watches ----

Watch* ADDR_HAS_BRKPT(uint32_t address, int32_t length);
// Diagnostic 1119 when the storage is watched with that length already; otherwise a new watch
// with a copy of the bytes as they are now. Storage that cannot be read is not watched (the
// diagnostic of a condition in the evaluation is sent).
void ESTABLISH_ADDR_BRKPT(InternedString* text, const WatchTarget& target);
void CLEAR_ADDR_BRKPT(const WatchTarget& target);
void CLEAR_ADDR_NUMBER(const char* digits);
// Command 30: "12" per watch, or diagnostic 1035; then "16".
void QUERY_ADDR_BRKPTS();
// The first watch whose storage differs from its copy; a watch whose storage cannot be read any
// more is dropped on the way.
Watch* CHANGE_ACTIVE();
// "08" for each changed watch from `first` on, "16" after the last. A reply of 32 removes the
// watch; any other refreshes its copy.
void UPDATE_ADDR_BRKPTS(Watch* first);
void DELE_BRKPT(StmtBreakpoint* node);
void DELE_BRKPT(Watch* node);

// The lists, newest first (for tests and the listings).
StmtBreakpoint* dbg_breakpoints();
Watch* dbg_watches();

// ---- AT-condition and FETCH flags ----

// Condition numbers outside 1-23 are ignored.
void dbg_set_at_condition(int condition, bool on);
bool dbg_at_condition(int condition);
void dbg_set_stop_on_fetch(bool on);
bool dbg_stop_on_fetch();

// The lists' storage went with the pools: both lists are empty. The counters keep counting.
void dbg_breakpoints_reset();
