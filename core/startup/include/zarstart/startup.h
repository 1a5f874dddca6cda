// The module start-up pieces linked into every module (library ZARSTART). Everything here is
// module-local: each module fills its own module information block from its own registry.
#pragma once

#include "rt/module.h"

// One entry of a module's procedure-range registry: the absolute addresses [start, end) of a
// procedure's code; its trailer begins at end. Entries live in the writable section
// `zar_ranges` (so the loader relocates them), in order: an outer procedure before the
// procedures nested in it. The kit's procedure macros lay one per procedure.
struct ZarRangeEntry {
    const uint8_t* start;
    const uint8_t* end;
};
RT_LAYOUT_SIZE(ZarRangeEntry, 8);

#define ZAR_RANGE_SECTION "zar_ranges"

// The start-up finds what a module lays for it through sections of its own link, each laid
// empty by the start-up itself, so that a module without one links and sees none:
//   zar_module_blocks  one ZarModuleBlocks record: the module's language control block and
//                      module information block (none: an empty block with room for 256 pairs)
//   zar_module_final   the address of the module's final routine (none: the final routine
//                      answers 1)
//   zar_catchall       the address of a C++ module's catch-all trailer
//   zar_debug          the module's line-number debug information
struct ZarModuleBlocks {
    void* lcb;
    ModuleInfoBlock* mib;
    uint32_t capacity;             // pairs the block has room for
};
RT_LAYOUT_SIZE(ZarModuleBlocks, 12);

// True when a section between the linker's bounds holds anything. The bounds are compared as
// addresses: they are distinct objects to the compiler.
inline bool zar2_section_laid(const void* start, const void* stop) {
    return reinterpret_cast<uintptr_t>(stop) > reinterpret_cast<uintptr_t>(start);
}

// What the start-up routine leaves in the first reserved bytes of the module information block:
// the module's line-number debug information (section zar_debug), or NULL and 0.
struct ZarModuleDebugInfo {
    const uint8_t* data;
    uint32_t length;
};
RT_LAYOUT_SIZE(ZarModuleDebugInfo, 8);

// Results of zar2_fill_module_info.
enum ZarFillResult : int {
    kZarFillDone = 0,
    kZarFillTooMany = -1,       // the registry holds more pairs than the block has room for
    kZarFillBadEntry = -2,      // an entry lies below the code base or ends before it starts
};

extern "C" {

// The module's image base, which serves as its code base: every range offset is relative to it.
RT_MODULE_LOCAL const uint8_t* zar2_module_code_base();

// The module's registry as laid by the link: [*first, *last). Empty when the module has none.
RT_MODULE_LOCAL void zar2_module_ranges(const ZarRangeEntry** first, const ZarRangeEntry** last);

// Fills the block as the start-up routine does: code base, the procedure-range table as offsets
// from it (in registry order), the table's byte length, code end = code base + the largest end
// offset, and the module handle. `capacity` is the number of pairs the block has room for; a
// registry that does not fit, or a malformed entry, leaves an empty table (length 0, code end =
// code base) and nothing written past the block. A C++ module (one that lays its catch-all
// trailer in section zar_catchall) gets one more pair, last, over its executable segment up to that trailer, which must
// lie above the segment; it must fit the capacity too. The first 8 reserved bytes receive the
// module's debug information (ZarModuleDebugInfo). The other fields are left as they are.
RT_MODULE_LOCAL int zar2_fill_module_info(ModuleInfoBlock* block, uint32_t capacity, void* module_handle);

}  // extern "C"
