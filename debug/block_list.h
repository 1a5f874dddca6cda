// The block list: the routines compiled for debugging that are active on the stack when the
// program stops, the stopped routine first and then its callers outward, and the current block
// in which command names are resolved. The stopping hooks rebuild it from the hooked frame
// (FIND_BLOCK); the command loop selects another current block; resolution finds the frames of
// enclosing blocks in it. The list lives in work pool 0 and goes with the pools.
#pragma once

#include <cstdint>

#include "rt/debug_tables.h"

// The caller of a hook, as the hook finds it with _ZAR2WALK: its frame, the code address in it
// and its procedure trailer. All 0 when no routine was found.
struct HookedFrame {
    uint32_t frame;
    uint32_t code;
    const ProcedureTrailer* trailer;
};

inline constexpr uint32_t kBlockListStep = 32;   // first capacity, and each growth

struct BlockList {
    ActiveBlockEntry* entries;     // null until the first rebuild, and after the pools went
    uint32_t count;
    uint32_t capacity;
    uint32_t current;              // index of the current block (count when the list is empty)
};

// The list of the session.
const BlockList& dbg_block_list();

// Rebuilds the list from the hooked frame: entry 0 the hooked routine (its CUI record and symbol
// table when its trailer marks it compiled for debugging, else none), then each caller found by
// _ZAR2WALK whose trailer marks it compiled for debugging, until the walk finds no trailer. The
// current block becomes entry 0. Without a hooked frame the list is empty. When the pools cannot
// give room for a longer list (they are released then), the list is empty.
void FIND_BLOCK(const HookedFrame& hooked);

// The current block, or null when the list is empty.
const ActiveBlockEntry* dbg_current_block();
// Entry i, or null when there is none.
const ActiveBlockEntry* dbg_block(uint32_t i);
// Makes entry i the current block; false (and no change) when there is no entry i.
bool dbg_select_block(uint32_t i);

// The frame of the first entry whose symbol table is `table`, searched from `from` outward to
// the end of the list (from the list's start when `from` is not one of its entries); 0 when no
// entry has that table (its routine is not active, or not compiled for debugging).
uint32_t dbg_frame_of_table(SymbolTable* table, const ActiveBlockEntry* from);

// Called when the work pools are released: the list's storage is gone.
void dbg_block_list_reset();
