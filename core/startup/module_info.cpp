// Fills a module's module information block from the module's own procedure-range registry.
// Called by the module's start-up routine before the block is handed to the core, and by the
// kit's program drivers, which hand their blocks to the core themselves.
#include "zarstart/startup.h"

#include <elf.h>
#include <cstring>

// The registry bounds, the image base and the bounds of the optional sections are defined by
// the linker in every module. The references are hidden so that each module reads its own,
// never another module's. Each section is laid here empty as well, so that it exists in every
// module: a module without registered procedures, catch-all trailer or debug information sees
// an empty one.
asm(".pushsection zar_ranges, \"aw\", @progbits\n\t.balign 4\n\t.popsection\n\t"
    ".pushsection zar_catchall, \"aw\", @progbits\n\t.balign 4\n\t.popsection\n\t"
    ".pushsection zar_debug, \"aw\", @progbits\n\t.popsection");
extern "C" {
extern const ZarRangeEntry __start_zar_ranges[] __attribute__((visibility("hidden")));
extern const ZarRangeEntry __stop_zar_ranges[] __attribute__((visibility("hidden")));
extern const uint8_t __ehdr_start[] __attribute__((visibility("hidden")));
// A C++ module's catch-all trailer (one small assembly object per library, ZAR_CATCHALL_TRAILER)
// and the module's line-number debug information (laid by the kit).
extern const ProcedureTrailer* const __start_zar_catchall[] __attribute__((visibility("hidden")));
extern const ProcedureTrailer* const __stop_zar_catchall[] __attribute__((visibility("hidden")));
extern const uint8_t __start_zar_debug[] __attribute__((visibility("hidden")));
extern const uint8_t __stop_zar_debug[] __attribute__((visibility("hidden")));
}

namespace {

// The module's executable segment as loaded, from the program headers that follow the ELF
// header in memory: [*low, *high). False when there is none.
bool code_segment(const uint8_t* base, const uint8_t** low, const uint8_t** high) {
    auto* eh = reinterpret_cast<const Elf32_Ehdr*>(base);
    if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0)
        return false;
    auto* ph = reinterpret_cast<const Elf32_Phdr*>(base + eh->e_phoff);
    uint32_t first_vaddr = ~0u;
    for (int i = 0; i < eh->e_phnum; ++i)
        if (ph[i].p_type == PT_LOAD && ph[i].p_vaddr < first_vaddr)
            first_vaddr = ph[i].p_vaddr;
    for (int i = 0; i < eh->e_phnum; ++i) {
        if (ph[i].p_type != PT_LOAD || !(ph[i].p_flags & PF_X))
            continue;
        *low = base + (ph[i].p_vaddr - first_vaddr);
        *high = *low + ph[i].p_memsz;
        return true;
    }
    return false;
}

}  // namespace

extern "C" const uint8_t* zar2_module_code_base() {
    return __ehdr_start;
}

extern "C" void zar2_module_ranges(const ZarRangeEntry** first, const ZarRangeEntry** last) {
    const ZarRangeEntry* begin = __start_zar_ranges;
    const ZarRangeEntry* end = __stop_zar_ranges;
    if (!zar2_section_laid(begin, end))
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
    uint32_t pairs = count;

    // The catch-all pair of a C++ module comes last, over its whole executable segment; its
    // trailer lies in read-only data, which the link places after all code.
    if (zar2_section_laid(__start_zar_catchall, __stop_zar_catchall)) {
        const uint8_t* low;
        const uint8_t* high;
        auto* trailer = reinterpret_cast<const uint8_t*>(__start_zar_catchall[0]);
        if (code_segment(base, &low, &high) && trailer >= high) {
            if (pairs + 1 > capacity)
                return kZarFillTooMany;
            ProcedureRange& pair = block->ranges[pairs++];
            pair.start = static_cast<uint32_t>(low - base);
            pair.end = static_cast<uint32_t>(trailer - base);
            if (pair.end > largest_end)
                largest_end = pair.end;
        }
    }

    // Where the start-up hands over the module's line-number information (address, length).
    ZarModuleDebugInfo debug{};
    if (zar2_section_laid(__start_zar_debug, __stop_zar_debug)) {
        debug.data = __start_zar_debug;
        debug.length = static_cast<uint32_t>(__stop_zar_debug - __start_zar_debug);
    }
    std::memcpy(block->reserved, &debug, sizeof debug);

    block->table_bytes = pairs * sizeof(ProcedureRange);
    block->code_end = const_cast<uint8_t*>(base) + largest_end;
    return kZarFillDone;
}
