// Line numbers for code addresses: _ZAR2GLN, _ZAR2GEIP and _ZAR2GSLT, from the debug
// information that a module carries ("NB04", or the older form with 10-byte directory entries).
//
// Our modules are ELF objects: a module's debug information is its section zar_debug, which its
// start-up routine hands over in the module information block (ZarModuleDebugInfo in the first
// reserved bytes). The loader relocates the segment offsets of its module records, so they are
// the segments' addresses: the module is one object, number 1, whose offsets are addresses (its
// load offset is 0). The information is copied once per module into a module debug record
// (library heap, under semaphore type 8) and kept for the life of the process.
#include "stack/line_numbers.h"

#include <cstring>

#include "rbcore/services.h"
#include "stack/procedure_lookup.h"
#include "zarstart/startup.h"

namespace {

struct ModuleDebugRecord {
    char module_name[260];
    void* object_table;
    const uint8_t* debug_data;     // 8 bytes after the start of the debug information
    const uint8_t* directory;      // first directory entry
    uint16_t header_word;
    uint16_t entry_size;
    uint32_t entry_count;
    uint16_t nb04;                 // 2 for "NB04"
    uint16_t older;                // 1 for the older form
    ModuleDebugRecord* next;
};
RT_LAYOUT_SIZE(ModuleDebugRecord, 288);

ModuleDebugRecord* g_records = nullptr;
uint32_t g_reads = 0;

uint16_t u16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
uint32_t u32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

void name_of(const ModuleInfoBlock* m, char* out) {
    std::memset(out, 0, 260);
    if (m->module_name && m->module_name[0])
        std::strncpy(out, m->module_name, 259);
    else
        std::memcpy(out, &m, sizeof m);   // an unnamed module is known by its block
}

// Reads the module's debug information into a new record; ZAR3350 when it has none (the record
// is kept all the same, so that it is not read again), ZAR3101 when it cannot be read.
int read_module(const ModuleInfoBlock* m, ModuleDebugRecord** out) {
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapLibrary, sizeof(ModuleDebugRecord), &p, 0, &fc);
    if (!p)
        return ctv::ZAR3101;
    auto* r = static_cast<ModuleDebugRecord*>(p);
    std::memset(r, 0, sizeof *r);
    name_of(m, r->module_name);
    r->next = g_records;
    g_records = r;
    *out = r;
    ++g_reads;

    ZarModuleDebugInfo info;
    std::memcpy(&info, m->reserved, sizeof info);
    if (!info.data || info.length < 8)
        return ctv::ZAR3350;
    uint32_t dir = u32(info.data + 4);
    if (dir < 8 || dir >= info.length)
        return ctv::ZAR3101;
    void* copy = nullptr;
    _ZAR2GTST(kHeapLibrary, static_cast<int32_t>(info.length), &copy, 0, &fc);
    if (!copy)
        return ctv::ZAR3101;
    auto* base = static_cast<uint8_t*>(copy);
    std::memcpy(base, info.data, info.length);
    const uint8_t* d = base + dir;
    if (std::memcmp(base, "NB04", 4) == 0) {
        if (dir + 8 > info.length)
            return ctv::ZAR3101;
        r->header_word = u16(d);
        r->entry_size = u16(d + 2);
        r->entry_count = u32(d + 4);
        r->directory = d + r->header_word;
        r->nb04 = 2;
    } else {
        r->entry_count = u16(d);
        r->entry_size = 10;
        r->directory = d + 2;
        r->older = 1;
    }
    if (r->entry_size < 10 ||
        static_cast<uint64_t>(r->directory - base) + uint64_t{r->entry_count} * r->entry_size > info.length) {
        r->entry_count = 0;
        return ctv::ZAR3101;
    }
    r->debug_data = base + 8;
    return ctv::kSuccess;
}

struct DirEntry {
    uint16_t type;
    uint16_t module;
    const uint8_t* data;           // the subsection
    uint32_t length;
};

DirEntry entry(const ModuleDebugRecord* r, uint32_t i) {
    const uint8_t* e = r->directory + i * r->entry_size;
    return DirEntry{u16(e), u16(e + 2), r->debug_data - 8 + u32(e + 4), u32(e + 8)};
}

struct LineTable {
    int form;                      // 0, 1, 2; -1 for the older 6-byte entries
    const uint8_t* entries;
    uint32_t count;
    uint32_t segment_offset;
};

uint32_t entry_bytes(int form) { return form < 0 ? 6 : form == 0 ? 8 : form == 1 ? 12 : 16; }

struct Entry {
    uint32_t line, offset, word1, word2;
};

Entry read_entry(const LineTable& t, uint32_t i) {
    const uint8_t* e = t.entries + i * entry_bytes(t.form);
    switch (t.form) {
    case -1: return {u16(e), u32(e + 2), 0, 0};
    case 0: return {u16(e), u32(e + 4), 0, 0};
    case 1: return {0, u32(e + 8), u32(e), u32(e + 4)};
    default: return {u16(e), u32(e + 12), u32(e + 4), u32(e + 8)};
    }
}

// The line table of the module that covers the address.
int find_table(uint32_t address, LineTable* table) {
    ProcedureLookup found{};
    if (!zar2_lookup_procedure(reinterpret_cast<const void*>(address), &found) ||
        !(found.trailer->flags & kProcLineNumbers))
        return ctv::ZAR3350;
    char name[260];
    name_of(found.module, name);

    ZAR2GETSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    ModuleDebugRecord* r = g_records;
    while (r && std::memcmp(r->module_name, name, sizeof name) != 0)
        r = r->next;
    int result = ctv::kSuccess;
    if (!r)
        result = read_module(found.module, &r);
    ZAR2RELSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    if (result != ctv::kSuccess)
        return result;
    if (!r->debug_data)
        return ctv::ZAR3350;

    // Object 1, the address itself as its offset (see above).
    const uint16_t object = 1;
    const uint32_t offset = address;
    int module_index = -1;
    uint32_t segment_offset = 0;
    uint8_t style_version = 0;
    for (uint32_t i = 0; i < r->entry_count && module_index < 0; ++i) {
        DirEntry e = entry(r, i);
        if (e.type != 0x101 || e.length < 21)
            continue;
        uint16_t segments = u16(e.data + 14);
        if (segments == 0)
            segments = 1;
        const uint8_t* further = e.data + 21 + e.data[20];
        for (uint16_t s = 0; s < segments; ++s) {
            const uint8_t* seg = s == 0 ? e.data : further + 10 * (s - 1);
            if (seg + 10 > e.data + e.length)
                break;
            uint32_t start = u32(seg + 2);
            if (u16(seg) == object && offset >= start && offset - start < u32(seg + 6)) {
                module_index = e.module;
                segment_offset = start;
                style_version = e.data[19];
                break;
            }
        }
    }
    if (module_index < 0)
        return ctv::ZAR3350;

    for (uint32_t i = 0; i < r->entry_count; ++i) {
        DirEntry e = entry(r, i);
        if (e.module != module_index || (e.type != 0x105 && e.type != 0x109 && e.type != 0x10B))
            continue;
        LineTable t{-1, nullptr, 0, segment_offset};
        if (e.type == 0x105 || e.type == 0x109) {
            const uint8_t* p = e.data + 1 + e.data[0] + (e.type == 0x109 ? 2 : 0);
            t.count = u16(p);
            t.entries = p + 2;
        } else if (style_version == 3) {
            const uint8_t* header = e.data + u32(e.data);
            t.form = header[14];
            if (t.form == 0 || t.form == 2) {
                t.count = u16(e.data - 4);
                t.entries = e.data + 4;
            } else {
                t.count = u16(header + 16);
                t.entries = header + 20;
                if (t.form == 3)
                    t.form = 0;
            }
        } else {
            t.form = *(e.data - 6);
            t.count = u16(e.data - 4);
            t.entries = e.data;
        }
        if (t.form > 2)
            return ctv::ZAR3350;
        *table = t;
        return ctv::kSuccess;
    }
    return ctv::ZAR3350;
}

}  // namespace

uint32_t zar2_line_info_reads() { return g_reads; }

extern "C" {

void _ZAR2GLN(void** code, uint32_t* line, uint32_t* word1, uint32_t* word2, ConditionToken* feedback) {
    uint32_t address = code ? reinterpret_cast<uint32_t>(*code) : 0;
    LineTable t{};
    int result = find_table(address, &t);
    if (result == ctv::kSuccess) {
        bool found = false;
        Entry best{};
        uint32_t best_at = 0;
        for (uint32_t i = 0; i < t.count; ++i) {
            Entry e = read_entry(t, i);
            uint32_t at = e.offset + t.segment_offset;
            if (at <= address && (!found || at >= best_at)) {
                best = e;
                best_at = at;
                found = true;
            }
        }
        if (!found) {
            result = ctv::ZAR3350;
        } else {
            if (line && t.form != 1)
                *line = best.line;
            if (t.form == 1 || t.form == 2) {
                if (word1)
                    *word1 = best.word1;
                if (word2)
                    *word2 = best.word2;
            }
        }
    }
    zar2_result_store(feedback, result);
}

uint32_t _ZAR2GEIP(uint32_t line, void* routine, ConditionToken* feedback) {
    LineTable t{};
    int result = find_table(reinterpret_cast<uint32_t>(routine), &t);
    uint32_t address = 0;
    if (result == ctv::kSuccess) {
        result = ctv::ZAR3350;
        for (uint32_t i = 0; i < t.count && t.form != 1; ++i) {
            Entry e = read_entry(t, i);
            if (e.line == line) {
                address = t.segment_offset + e.offset;
                result = ctv::kSuccess;
                break;
            }
        }
    }
    zar2_result_store(feedback, result);
    return address;
}

void _ZAR2GSLT(void* routine, uint32_t, uint32_t** array, ConditionToken* feedback) {
    LineTable t{};
    int result = find_table(reinterpret_cast<uint32_t>(routine), &t);
    if (array)
        *array = nullptr;
    if (result == ctv::kSuccess) {
        void* p = nullptr;
        ConditionToken fc;
        _ZAR2GTST(kHeapLibrary, static_cast<int32_t>(4 * (t.count + 1)), &p, 0, &fc);
        if (!p) {
            result = fc.is_success() ? ctv::ZAR3101 : ctv::kSuccess;
            if (!fc.is_success()) {
                zar2_result_store(feedback, fc);
                return;
            }
        } else {
            auto* words = static_cast<uint32_t*>(p);
            uint32_t n = t.count;
            uint32_t* out = words + 1;
            for (uint32_t i = 0; i < t.count; ++i) {
                uint32_t l = read_entry(t, i).line;
                if (l)
                    *out++ = l;
                else
                    --n;
            }
            words[0] = n;
            if (array)
                *array = words;
        }
    }
    zar2_result_store(feedback, result);
}

}  // extern "C"
