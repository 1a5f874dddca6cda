// The module list, the module load records and the queue of modules started before the program.
#pragma once

#include "internal.h"

struct ModuleLoadRecord {
    ModuleLoadRecord* next;
    void* module_handle;
    uint32_t zero;
    uint32_t one;
    uint32_t fetched;          // 1 for a module loaded by FETCH, 0 for a started module
};
RT_LAYOUT_SIZE(ModuleLoadRecord, 20);

// A module whose start-up ran before the program's: registered right after it, in load order.
struct PendingModule {
    UserExit init_exit;
    UserExit preinit_exit;
    void* lcb;
    ModuleInfoBlock* mib;
    void* entry_frame;
    char* module_name;         // heap copy
    PendingModule* next;
};
RT_LAYOUT_SIZE(PendingModule, 28);

// Pushes a load record for a started (fetched = 0) or fetched module, under semaphore type 8.
void zar2_push_load_record(void* module_handle, uint32_t fetched);
// Inserts a module information block into the module list by ascending code base, once.
// Stores the heap copy of name in the block.
void zar2_add_module(ModuleInfoBlock* mib, const char* name);
// A heap copy of a NUL-terminated text (user heap), or NULL when storage fails.
char* zar2_heap_copy(const char* text);

void zar2_queue_pending(const PendingModule& module);
// Takes the oldest pending module into *out and frees its record; false when none is queued.
bool zar2_take_pending(PendingModule* out);
bool zar2_pending_modules();
