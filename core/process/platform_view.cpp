// Start-up's view of the platform: the command line, the names and application types of
// modules, whether a compiled program started the process, and the re-binding of a member's
// termination routine in a module that is no longer loaded.
#include "process/platform_view.h"

#include <cstring>

#include "glasswork/glasswork.h"
#include "internal.h"
#include "process/modules.h"
#include "rbcore/services.h"
#include "velmar/module.h"
#include "velmar/process.h"

namespace {

char g_module_name[velmar::kModuleNameBuffer];

velmar::ModuleHandle program_handle() {
    static const velmar::ModuleHandle handle = [] {
        velmar::ModuleHandle h = 0;
        void* marker = nullptr;
        // The process's executable is the module that holds the program's entry point.
        velmar::ModuleHandle exe = 0;
        if (velmar::query_program_module(&exe) == velmar::kModuleOk &&
            velmar::query_entry(exe, "_ZARPGM", &marker) == velmar::kModuleOk)
            h = exe;
        return h;
    }();
    return handle;
}

}  // namespace

const char* zar2_platform_argument_string() {
    const char* line = velmar::command_line();
    return line + std::strlen(line) + 1;
}

const char* zar2_platform_program_name() { return velmar::command_line(); }

const char* zar2_platform_module_name(void* module_handle) {
    auto handle = static_cast<velmar::ModuleHandle>(reinterpret_cast<uintptr_t>(module_handle));
    if (velmar::query_module_name(handle, g_module_name, sizeof g_module_name) != velmar::kModuleOk)
        return nullptr;
    return g_module_name;
}

bool zar2_platform_application_type(void* module_handle, uint32_t* type) {
    auto handle = static_cast<velmar::ModuleHandle>(reinterpret_cast<uintptr_t>(module_handle));
    if (!velmar::module_handle_is_loaded(handle))
        return false;
    // The program is a Glasswork program when the window manager's switch says so.
    if (handle == program_handle())
        *type = glasswork::process_is_windowed() ? kAppTypeGlasswork : 0;
    else
        *type = kAppTypeDll;
    return true;
}

bool zar2_platform_has_program() { return program_handle() != 0; }

bool zar2_platform_module_loaded(const char* module_name) { return velmar::module_is_loaded(module_name); }

void* zar2_platform_rebind(const char* module_name, const char* routine_name, int code) {
    velmar::ModuleHandle handle = 0;
    if (velmar::load_module(module_name, &handle) != velmar::kModuleOk) {
        zar2_write_token_message(zar2_ctval(ctv::ZAR3601));
        return nullptr;
    }
    void* routine = nullptr;
    if (velmar::query_entry(handle, routine_name, &routine) == velmar::kModuleOk && routine)
        reinterpret_cast<MemberTerminationRoutine>(routine)(code);
    velmar::free_module(handle);
    return routine;
}
