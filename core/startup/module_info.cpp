// Fills a module's module information block from the module's own procedure-range registry.
// Called by the module's start-up routine (and, until that routine exists, by the kit's
// program drivers) before the block is handed to the core.
#include "core/startup/startup.h"

// Both the registry bounds and the image base are defined by the linker in every module. The
// references are hidden so that each module reads its own, never another module's; they are
// weak so that a module without any registered procedure links and sees an empty registry.
extern "C" {
extern const ZarRangeEntry __start_zar_ranges[] __attribute__((weak, visibility("hidden")));
extern const ZarRangeEntry __stop_zar_ranges[] __attribute__((weak, visibility("hidden")));
extern const uint8_t __ehdr_start[] __attribute__((visibility("hidden")));
}

extern "C" const uint8_t* zar2_module_code_base() {
    return __ehdr_start;
}

extern "C" void zar2_module_ranges(const ZarRangeEntry** first, const ZarRangeEntry** last) {
    const ZarRangeEntry* begin = __start_zar_ranges;
    const ZarRangeEntry* end = __stop_zar_ranges;
    if (!begin || !end || end < begin)
        begin = end = nullptr;
    *first = begin;
    *last = end;
}

extern "C" int zar2_fill_module_info(ModuleInfoBlock* block, uint32_t capacity, void* module_handle) {
    const uint8_t* base = zar2_module_code_base();
    const ZarRangeEntry* first;
    const ZarRangeEntry* last;
    zar2_module_ranges(&first, &last);

    block->code_base = const_cast<uint8_t*>(base);
    block->code_end = const_cast<uint8_t*>(base);
    block->table_bytes = 0;
    block->module_handle = module_handle;

    const uint32_t count = static_cast<uint32_t>(last - first);
    if (count > capacity)
        return kZarFillTooMany;
    for (const ZarRangeEntry* e = first; e != last; ++e)
        if (e->start < base || e->end < e->start)
            return kZarFillBadEntry;

    uint32_t largest_end = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ProcedureRange& pair = block->ranges[i];
        pair.start = static_cast<uint32_t>(first[i].start - base);
        pair.end = static_cast<uint32_t>(first[i].end - base);
        if (pair.end > largest_end)
            largest_end = pair.end;
    }
    block->table_bytes = count * sizeof(ProcedureRange);
    block->code_end = const_cast<uint8_t*>(base) + largest_end;
    return kZarFillDone;
}
