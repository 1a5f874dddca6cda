// FIND_BLOCK and the block list: a walk of the stack from the hooked frame through the core's
// _ZAR2WALK, keeping the routines whose trailers carry the debug bits. The list grows by 32
// entries at a time in work pool 0.
#include "block_list.h"

#include <cstring>

#include "rbcore/services.h"
#include "work_pools.h"

namespace {

// A walk that never reaches a frame without a trailer (a corrupt frame chain) ends here.
constexpr uint32_t kMostFrames = 1u << 20;

BlockList g_list{nullptr, 0, 0, 0};

void forget() { g_list = BlockList{nullptr, 0, 0, 0}; }

// Room for one more entry: a new list of capacity + 32 entries, the entries copied, the old list
// freed. False when the pools refuse (they are gone then, and so is the list).
bool make_room() {
    if (g_list.entries && g_list.count < g_list.capacity)
        return true;
    const uint32_t capacity = g_list.capacity + kBlockListStep;
    auto* grown = static_cast<ActiveBlockEntry*>(KVAQSTOG(capacity * sizeof(ActiveBlockEntry)));
    if (!grown) {
        forget();
        return false;
    }
    if (g_list.entries) {
        std::memcpy(grown, g_list.entries, g_list.count * sizeof(ActiveBlockEntry));
        KVAQSTOF(g_list.entries, g_list.capacity * sizeof(ActiveBlockEntry));
    }
    g_list.entries = grown;
    g_list.capacity = capacity;
    return true;
}

bool append(const ActiveBlockEntry& e) {
    if (!make_room())
        return false;
    g_list.entries[g_list.count++] = e;
    return true;
}

}  // namespace

const BlockList& dbg_block_list() { return g_list; }

void dbg_block_list_reset() { forget(); }

void FIND_BLOCK(const HookedFrame& hooked) {
    g_list.count = 0;
    g_list.current = 0;
    if (!hooked.frame || !hooked.trailer)
        return;
    if (!append(block_entry_of(hooked.trailer, hooked.frame)))
        return;
    uint32_t frame = hooked.frame, code = hooked.code;
    for (uint32_t guard = 0; guard < kMostFrames; ++guard) {
        uint32_t caller = 0, caller_code = 0;
        ProcedureTrailer* t = nullptr;
        _ZAR2WALK(&frame, &code, &caller, &caller_code, &t);
        if (!t || !caller)
            break;
        if (compiled_for_debugging(t) && !append(block_entry_of(t, caller)))
            return;
        frame = caller;
        code = caller_code;
    }
    g_list.current = 0;
}

const ActiveBlockEntry* dbg_block(uint32_t i) {
    return g_list.entries && i < g_list.count ? &g_list.entries[i] : nullptr;
}

const ActiveBlockEntry* dbg_current_block() { return dbg_block(g_list.current); }

bool dbg_select_block(uint32_t i) {
    if (!dbg_block(i))
        return false;
    g_list.current = i;
    return true;
}

uint32_t dbg_frame_of_table(SymbolTable* table, const ActiveBlockEntry* from) {
    if (!table || !g_list.entries)
        return 0;
    uint32_t i = 0;
    if (from >= g_list.entries && from < g_list.entries + g_list.count)
        i = uint32_t(from - g_list.entries);
    for (; i < g_list.count; ++i)
        if (g_list.entries[i].symbols == table)
            return g_list.entries[i].frame;
    return 0;
}
