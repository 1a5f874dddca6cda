// _ZAR2FERT and _ZAR2RLRT: fetching and releasing entry points of other modules for FETCH and
// RELEASE. Each module known to these services has a record in the process-wide list that
// start-up keeps for its started modules (VOKDATA+0x1BC, semaphore type 8): the fetch count
// (entries fetched and not released), whether start-up registered the module (never unloaded
// here) and whether it was fetched. A record made here also keeps the module's name, so that
// a module whose handle went stale can be loaded again.
#include <cstring>

#include "lang/lang.h"
#include "process/modules.h"
#include "rbcore/services.h"
#include "velmar/module.h"

namespace {

// The load record as the fetch services read it (same 20 bytes), and a name behind it when the
// record was made here.
struct FetchModule {
    FetchModule* next;
    void* module_handle;
    uint32_t fetch_count;
    uint32_t started;
    uint32_t fetched;
    char name[kZar2ModuleNameBuffer];   // only in records made by _ZAR2FERT (started == 0)
};
static_assert(offsetof(FetchModule, name) == sizeof(ModuleLoadRecord));

FetchModule*& list_head() { return reinterpret_cast<FetchModule*&>(VOKDATA.load_records); }

void lock() { ZAR2GETSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM)); }
void unlock() { ZAR2RELSEMA(8, reinterpret_cast<void*>(&ZAR2RELGLOBSEM)); }

velmar::ModuleHandle as_handle(void* p) {
    return static_cast<velmar::ModuleHandle>(reinterpret_cast<uintptr_t>(p));
}
void* as_pointer(velmar::ModuleHandle h) { return reinterpret_cast<void*>(uintptr_t{h}); }

bool handle_valid(void* handle) { return velmar::module_handle_is_loaded(as_handle(handle)); }

// A handle that no longer names a module is loaded again by the record's name (records made
// here only); false when that is not possible.
bool revive(FetchModule* m) {
    if (handle_valid(m->module_handle))
        return true;
    if (m->started || !m->name[0])
        return false;
    void* h = nullptr;
    ConditionToken fc;
    zar2_load_module(m->name, nullptr, &h, &fc);
    if (!fc.is_success())
        return false;
    m->module_handle = h;
    return true;
}

bool lookup_entry(void* handle, const char* entry_name, uint32_t ordinal, void** entry) {
    *entry = nullptr;
    uint32_t rc = entry_name ? velmar::query_entry(as_handle(handle), entry_name, entry)
                             : velmar::query_entry_by_ordinal(as_handle(handle), ordinal, entry);
    return rc == velmar::kModuleOk && *entry;
}

// A name argument (argument number of _ZAR2FERT) taken as its string kind into buffer; the
// fetch services' own tokens on refusal.
int take_name(const void* descriptor, void* argument, char* buffer, size_t capacity) {
    Zar2StringArgument a = zar2_examine_string(descriptor, argument);
    int result = zar2_copy_name_argument(a, buffer, capacity);
    return result;
}

FetchModule* find_record(void* handle) {
    for (FetchModule* m = list_head(); m; m = m->next)
        if (m->module_handle == handle)
            return m;
    return nullptr;
}

bool in_list(const FetchModule* record) {
    for (FetchModule* m = list_head(); m; m = m->next)
        if (m == record)
            return true;
    return false;
}

void unlink_and_free(FetchModule* record) {
    for (FetchModule** link = &list_head(); *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            void* p = record;
            ZARFRST(&p, nullptr);
            return;
        }
    }
}

// The fetch part of "*": the first module of the list that has the entry.
int fetch_from_any(const char* entry_name, Zar2FetchRecord* record) {
    if (!entry_name)
        return ctv::ZAR3607;
    lock();
    for (FetchModule* m = list_head(); m; m = m->next) {
        void* entry = nullptr;
        if (!lookup_entry(m->module_handle, entry_name, 0, &entry) && !(revive(m) &&
                                                                     lookup_entry(m->module_handle, entry_name, 0, &entry)))
            continue;
        record->entry = entry;
        record->module_record = m;
        ++m->fetch_count;
        unlock();
        return ctv::kSuccess;
    }
    unlock();
    return ctv::ZAR3607;
}

}  // namespace

// Module name and entry name are arguments 1 and 2, with descriptors when the call is marked.
extern "C" __attribute__((noinline)) RT_READS_ARGUMENT_AREA void _ZAR2FERT(void* module_name, void* entry_name, uint32_t ordinal,
                                                    Zar2FetchRecord* record, int32_t* loaded,
                                                    ConditionToken* feedback) {
    bool marked = false;
    // The frame base lies 8 bytes below the first argument.
    const auto* frame = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&module_name) - 8);
    const void* return_address = __builtin_return_address(0);
    const void* module_descriptor = zar2_marked_descriptor(frame, return_address, 1, &marked);
    const void* entry_descriptor = zar2_marked_descriptor(frame, return_address, 2, &marked);

    if (loaded)
        *loaded = 0;
    if (!module_name || !record)
        return zar2_result_store(feedback, ctv::ZAR3605);
    char module[kZar2ModuleNameBuffer];
    int result = take_name(module_descriptor, module_name, module, sizeof module);
    if (result != ctv::kSuccess)
        return zar2_result_store(feedback, result);
    char entry_text[kZar2ModuleNameBuffer];
    const char* entry = nullptr;
    if (entry_name) {
        result = take_name(entry_descriptor, entry_name, entry_text, sizeof entry_text);
        if (result != ctv::kSuccess)
            return zar2_result_store(feedback, result);
        if (entry_text[0])
            entry = entry_text;
    }

    if (std::strcmp(module, "*") == 0)
        return zar2_result_store(feedback, fetch_from_any(entry, record));

    velmar::ModuleHandle found = 0;
    void* handle = nullptr;
    if (velmar::query_module_handle(module, &found) == velmar::kModuleOk) {
        handle = as_pointer(found);
    } else {
        ConditionToken fc;
        zar2_load_module(module, nullptr, &handle, &fc);
        if (!fc.is_success())
            return zar2_result_store(feedback, ctv::ZAR3608);
        if (loaded)
            *loaded = 1;
    }

    lock();
    FetchModule* m = find_record(handle);
    if (m) {
        m->fetched = 1;
    } else {
        void* p = nullptr;
        ConditionToken fc;
        _ZAR2GTST(kHeapUser, sizeof(FetchModule), &p, 0, &fc);
        if (!p) {
            unlock();
            return zar2_result_store(feedback, fc);
        }
        m = static_cast<FetchModule*>(p);
        m->module_handle = handle;
        m->fetch_count = 0;
        m->started = 0;
        m->fetched = 1;
        std::memcpy(m->name, module, sizeof m->name);
        m->next = list_head();
        list_head() = m;
    }
    record->module_record = m;
    unlock();

    if (!entry && ordinal == 0)
        return zar2_result_store(feedback, ctv::ZAR3606);
    void* address = nullptr;
    bool hit = lookup_entry(m->module_handle, entry, ordinal, &address);
    if (!hit && !handle_valid(m->module_handle) && revive(m))
        hit = lookup_entry(m->module_handle, entry, ordinal, &address);
    if (!hit)
        return zar2_result_store(feedback, ctv::ZAR3607);
    lock();
    record->entry = address;
    ++m->fetch_count;
    unlock();
    zar2_result_store(feedback, ctv::kSuccess);
}

extern "C" void _ZAR2RLRT(Zar2FetchRecord* record, int32_t* state, ConditionToken* feedback) {
    if (state)
        *state = 0;
    if (!record || !record->entry)
        return zar2_result_store(feedback, ctv::ZAR3613);
    record->entry = nullptr;
    auto* m = static_cast<FetchModule*>(record->module_record);
    void* handle = nullptr;
    lock();
    bool known = m && in_list(m);
    if (known) {
        if (m->fetch_count)
            --m->fetch_count;
        handle = m->module_handle;
    }
    bool others = known && m->fetch_count > 0;
    unlock();
    if (others)
        return zar2_result_store(feedback, ctv::kSuccess);

    int result = ctv::kSuccess;
    // Only what these services loaded is freed: a module that the process loaded at its start
    // (or start-up registered) stays.
    if (known && velmar::module_load_count(as_handle(handle)) > 0) {
        ConditionToken fc;
        ZAR2FREE(&handle, &fc);
        if (!fc.is_success())
            result = ctv::ZAR3614;
    }

    lock();
    // The free may have ended the module and, with it, its start-up record.
    if (!known || !in_list(m)) {
        if (state)
            *state = 2;
    } else if (!m->started && !handle_valid(m->module_handle)) {
        if (state)
            *state = 2;
        unlink_and_free(m);
    }
    for (FetchModule* r = list_head(); r;) {
        FetchModule* next = r->next;
        if (r->fetch_count == 0 && !r->started && !handle_valid(r->module_handle))
            unlink_and_free(r);
        r = next;
    }
    unlock();
    record->module_record = nullptr;
    zar2_result_store(feedback, result);
}

void zar2_free_fetched_modules() {
    lock();
    for (FetchModule** link = &list_head(); *link;) {
        FetchModule* m = *link;
        if (!m->fetched) {
            link = &m->next;
            continue;
        }
        void* handle = m->module_handle;
        if (m->started) {
            // A registered module's record goes when its module ends (its own unload removes it).
            m->fetched = 0;
            m->fetch_count = 0;
        } else {
            *link = m->next;
            void* p = m;
            ZARFRST(&p, nullptr);
        }
        unlock();
        ConditionToken fc;
        while (velmar::module_load_count(as_handle(handle)) > 0) {
            ZAR2FREE(&handle, &fc);
            if (!fc.is_success())
                break;
        }
        lock();
        link = &list_head();
    }
    unlock();
}
