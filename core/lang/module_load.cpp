// ZAR2LOAD and ZAR2FREE: loading and freeing a module by name, with events 1 and 2 through
// which a user-exit module may take over or rewrite the request.
#include <cstdio>
#include <cstring>

#include "lang/lang.h"
#include "rbcore/services.h"
#include "velmar/module.h"

namespace {

void* as_pointer(velmar::ModuleHandle h) { return reinterpret_cast<void*>(uintptr_t{h}); }
velmar::ModuleHandle as_handle(void* p) {
    return static_cast<velmar::ModuleHandle>(reinterpret_cast<uintptr_t>(p));
}

// The token of a loader's return code: 2 not found, 123 invalid name (and the names the
// services refuse as too long), anything else ZAR3102 with the number as its insert.
void store_loader_result(ConditionToken* feedback, uint32_t rc, bool loading = true) {
    if (rc == velmar::kModuleOk)
        return zar2_result_store(feedback, ctv::kSuccess);
    if (loading && rc == velmar::kModuleNotFound)
        return zar2_result_store(feedback, ctv::ZAR3601);
    if (loading && (rc == velmar::kModuleInvalidName || rc == velmar::kModuleNameTooLong))
        return zar2_result_store(feedback, ctv::ZAR3602);
    ConditionToken token = zar2_ctval(ctv::ZAR3102);
    char number[16];
    std::snprintf(number, sizeof number, "%u", rc);
    const char* inserts[] = {number};
    zar2_set_error_inserts(token, 1, inserts);
    zar2_result_store(feedback, token);
}

uint32_t raise_module_event(uint32_t event, Zar2ModuleEventData* data, bool* counts) {
    Zar2EventBlock block{sizeof(Zar2EventBlock), event, {'Z', 'A', 'R', 0}, 0, 0, data};
    ConditionToken fc;
    _ZAR2CALLEVTHNDLER(&block, &fc);
    *counts = fc.is_success() && block.return_code == 0;
    return block.answer;
}

}  // namespace

bool zar2_module_name_acceptable(const char* name, size_t length) {
    return name && length >= 1 && length <= kZar2ModuleNameMax;
}

void zar2_load_module(const char* name, const Zar2StringArgument* name_argument, void** handle,
                      ConditionToken* feedback) {
    // The name goes into a 256-byte buffer that the event handler may rewrite: a longer name is
    // refused here, before anything is copied.
    size_t length = name ? strnlen(name, kZar2ModuleNameBuffer) : 0;
    if (!zar2_module_name_acceptable(name, length))
        return zar2_result_store(feedback, ctv::ZAR3602);
    char buffer[kZar2ModuleNameBuffer] = {};
    std::memcpy(buffer, name, length);

    Zar2ModuleEventData data{sizeof(Zar2ModuleEventData), nullptr, buffer};
    bool counts = false;
    uint32_t answer = raise_module_event(1, &data, &counts);
    buffer[kZar2ModuleNameMax] = 0;
    if (counts) {
        if (answer == 4) {
            if (handle)
                *handle = data.module_handle;
            return zar2_result_store(feedback, ctv::kSuccess);
        }
        if (answer == 8) {
            // The rewritten name goes back to the caller only where the argument has room for
            // it; it is loaded in any case.
            if (name_argument)
                zar2_store_name_argument(*name_argument, buffer);
        } else if (answer != 0) {
            return store_loader_result(feedback, answer);
        }
    }

    velmar::ModuleHandle h = 0;
    uint32_t rc = velmar::load_module(buffer, &h);
    if (rc == velmar::kModuleTooManyOpenFiles)
        rc = velmar::load_module(buffer, &h);
    if (rc == velmar::kModuleOk && handle)
        *handle = as_pointer(h);
    store_loader_result(feedback, rc);
}

// The name is argument 1; a compiled caller passes its descriptor and marks the call.
extern "C" __attribute__((noinline)) RT_READS_ARGUMENT_AREA void ZAR2LOAD(void* module_name, void** module_handle,
                                                   ConditionToken* feedback) {
    bool marked = false;
    const void* descriptor = zar2_marked_descriptor(reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&module_name) - 8),
                                                    __builtin_return_address(0), 1, &marked);
    Zar2StringArgument a = zar2_examine_string(descriptor, module_name);
    char name[kZar2ModuleNameBuffer];
    if (!module_name)
        return zar2_result_store(feedback, ctv::ZAR3602);
    int result = zar2_copy_name_argument(a, name, sizeof name);
    if (result != ctv::kSuccess)
        return zar2_result_store(feedback, ctv::ZAR3602);
    zar2_load_module(name, &a, module_handle, feedback);
}

extern "C" void ZAR2FREE(void** module_handle, ConditionToken* feedback) {
    if (!module_handle)
        return store_loader_result(feedback, velmar::kModuleInvalidHandle, false);
    Zar2ModuleEventData data{sizeof(Zar2ModuleEventData), *module_handle, nullptr};
    bool counts = false;
    uint32_t answer = raise_module_event(2, &data, &counts);
    if (counts && answer == 4)
        return zar2_result_store(feedback, ctv::kSuccess);
    if (counts && answer != 0)
        return store_loader_result(feedback, answer, false);
    store_loader_result(feedback, velmar::free_module(as_handle(*module_handle)), false);
}
