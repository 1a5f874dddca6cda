// The module list (module information blocks by ascending code base), the load records of
// started modules, and the queue of modules that started before the program.
#include "process/modules.h"

#include <cstring>

#include "rbcore/services.h"
#include "stack/procedure_lookup.h"
#include "storage/storage.h"

namespace {
// Keeps the module list, the load records and a first-in, first-out queue of pending modules, with
// its records and name copies in the user heap. Semaphore type 1 guards the module list, type 8
// the load records. ZAR2FREEMIT takes a handle out of both lists and, once no load record is left,
// discards the library and user heaps.
PendingModule* g_pending_head = nullptr;
PendingModule* g_pending_tail = nullptr;

void discard_user_heap() {
    Heap heap;
    if (zar2_heap_find(kHeapUser, &heap) && zar2_heap_in_use(heap))
        zar2_heap_release(heap);
}
}  // namespace

char* zar2_heap_copy(const char* text) {
    // The count includes the terminator: "ABC" asks for 4 bytes.
    size_t n = std::strlen(text) + 1;
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapUser, static_cast<int32_t>(n), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return nullptr;
    std::memcpy(p, text, n);
    return static_cast<char*>(p);
}

void zar2_push_load_record(void* module_handle, uint32_t fetched) {
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapUser, sizeof(ModuleLoadRecord), &p, 0, &fc);
    // A failed request leaves the list as it was, with no record and no sign to the caller.
    if (!fc.is_success() || !p)
        return;
    auto* r = static_cast<ModuleLoadRecord*>(p);
    ZAR2GETSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    r->next = VOKDATA.load_records;
    r->module_handle = module_handle;
    r->zero = 0;
    r->one = 1;
    r->fetched = fetched;
    VOKDATA.load_records = r;
    ZAR2RELSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
}

void zar2_add_module(ModuleInfoBlock* mib, const char* name) {
    // The name is in place before the block can be reached through the list.
    mib->module_name = name ? zar2_heap_copy(name) : nullptr;
    ZAR2GETSEMA(1, nullptr);
    ModuleInfoBlock** link = &VOKDATA.module_list;
    // Stops at the link to change: with bases 0x1000 and 0x3000, a block at 0x2000 stops at the
    // link to 0x3000. An equal base also stops here and is not inserted.
    while (*link && (*link)->code_base < mib->code_base)
        link = &(*link)->next;
    if (!*link || (*link)->code_base != mib->code_base) {
        mib->next = *link;
        *link = mib;
        zar2_module_list_changed();
    }
    ZAR2RELSEMA(1, nullptr);
}

void zar2_queue_pending(const PendingModule& module) {
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapUser, sizeof(PendingModule), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return;
    auto* r = static_cast<PendingModule*>(p);
    *r = module;
    // The copy brought the caller's link along; the new tail must end the queue.
    r->next = nullptr;
    if (g_pending_tail)
        g_pending_tail->next = r;
    else
        g_pending_head = r;
    g_pending_tail = r;
}

bool zar2_pending_modules() { return g_pending_head != nullptr; }

bool zar2_take_pending(PendingModule* out) {
    PendingModule* r = g_pending_head;
    if (!r)
        return false;
    g_pending_head = r->next;
    // Without this, the next queued module would be linked to a freed record.
    if (!g_pending_head)
        g_pending_tail = nullptr;
    *out = *r;
    out->next = nullptr;
    void* p = r;
    ZARFRST(&p, nullptr);
    return true;
}

extern "C" void ZAR2FREEMIT(void* module_handle) {
    ZAR2GETSEMA(1, nullptr);
    for (ModuleInfoBlock** link = &VOKDATA.module_list; *link; link = &(*link)->next) {
        if ((*link)->module_handle == module_handle) {
            *link = (*link)->next;
            zar2_module_list_changed();
            break;
        }
    }
    ZAR2RELSEMA(1, nullptr);

    ZAR2GETSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    for (ModuleLoadRecord** link = &VOKDATA.load_records; *link; link = &(*link)->next) {
        // One record goes per call, so a handle pushed twice needs two calls.
        if ((*link)->module_handle == module_handle) {
            ModuleLoadRecord* r = *link;
            *link = r->next;
            void* p = r;
            ZARFRST(&p, nullptr);
            break;
        }
    }
    // Read under the semaphore; also true when the list was empty before the call.
    bool last = VOKDATA.load_records == nullptr;
    ZAR2RELSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    if (last) {
        int32_t library = kHeapLibrary;
        ConditionToken fc;
        ZARDSHP(&library, &fc);
        discard_user_heap();
    }
}
