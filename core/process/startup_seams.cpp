// Start-up's view of the platform, and the services that come later. Until a service exists,
// its seam answers as a run without that service would.
#include "core/process/startup_seams.h"

#include <cstring>

#include "core/process/modules.h"
#include "core/messages/messages.h"
#include "core/services.h"
#include "core/storage/storage.h"
#include "platform/glasswork/glasswork.h"
#include "platform/velmar/module.h"
#include "platform/velmar/process.h"

namespace {

// Answers start-up's questions about the process through velmar and glasswork calls, and passes
// other requests on to the message, debugger, language and exception services. Whether a program
// started the process, and which type a module has, both rest on one cached handle, that of the
// executable with the _ZARPGM entry. Options text is gathered in the user heap and reached through
// VOKDATA.
char g_module_name[velmar::kModuleNameBuffer];

velmar::ModuleHandle program_handle() {
    // Looked up once, on first use, and then kept. It stays 0 when the executable is not found or
    // has no _ZARPGM entry, which zar2_platform_has_program reads as no program.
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
    // The arguments follow the program name's terminator: after a name of 4 characters the result
    // points 5 characters in.
    return line + std::strlen(line) + 1;
}

const char* zar2_platform_program_name() { return velmar::command_line(); }

const char* zar2_platform_module_name(void* module_handle) {
    auto handle = static_cast<velmar::ModuleHandle>(reinterpret_cast<uintptr_t>(module_handle));
    if (velmar::query_module_name(handle, g_module_name, sizeof g_module_name) != velmar::kModuleOk)
        return nullptr;
    // Calls share this one buffer, so a caller that keeps a name must copy it before asking for
    // the next.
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
    // The call comes before free_module, as the routine's code belongs to the module loaded here.
    if (velmar::query_entry(handle, routine_name, &routine) == velmar::kModuleOk && routine)
        reinterpret_cast<MemberTerminationRoutine>(routine)(code);
    velmar::free_module(handle);
    return routine;
}

void zar2_append_options_text(const char* options) {
    const char* old = VOKDATA.options_text;
    size_t old_length = old ? std::strlen(old) : 0;
    size_t n = std::strlen(options);
    void* p = nullptr;
    ConditionToken fc;
    // Room for both texts, a comma and the terminator: lengths 3 and 4 ask for 9 bytes. If storage
    // fails, the text gathered so far stays in place.
    _ZAR2GTST(kHeapUser, static_cast<int32_t>(old_length + 1 + n + 1), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return;
    char* text = static_cast<char*>(p);
    if (old_length) {
        std::memcpy(text, old, old_length);
        text[old_length] = ',';
        std::memcpy(text + old_length + 1, options, n + 1);
        void* q = const_cast<char*>(old);
        // Freed only now that its characters have been copied.
        ZARFRST(&q, nullptr);
    } else {
        std::memcpy(text, options, n + 1);
    }
    VOKDATA.options_text = text;
}

// The options are known now: the message output opens again, on the file MSGFILE names.
void zar2_open_message_output() { zar2_msg_reset_handle(); }
void zar2_report_level_at_start() {}
void zar2_report_newer_module(const char*, uint32_t) {}
// VOKDATA.main_routine is dereferenced here, so the main routine must be registered first.
void zar2_attach_debugger() { zar2_debugger_attach(VOKDATA.main_routine->main_routine, zar2_process.process_id); }
int zar2_bind_converters() { return zar2_lang_bind_converters(); }
int zar2_load_user_exit_module() { return zar2_lang_load_user_exit_module(); }
void zar2_register_exception_handler() { zar2_exception_register_main(); }
void zar2_register_exit_list_for_thread() {
    ThreadControlBlock* tcb = zar2_current_tcb();
    // The flag is set when a thread is counted, so a second call does not raise exit_list_threads
    // again. A thread without a control block is passed over.
    if (tcb && !(tcb->flags2 & kThreadCountedForExitList))
        zar2_thread_register_exit_list(tcb);
}
void zar2_adopt_current_thread() {}
void zar2_discard_user_heap() {
    Heap heap;
    // A heap that is not found or not in use is left alone.
    if (zar2_heap_find(kHeapUser, &heap) && zar2_heap_in_use(heap))
        zar2_heap_release(heap);
}

extern "C" int ZAR2DIUX(void*, int) { return 1; }
