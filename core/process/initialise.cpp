// ZARINT: the core's initialisation service, called by the start-up routine of every module.
// The first call in a process builds the process state; each call registers its module and the
// language members of its language control block; the program's call also runs the program
// part (user exits, options, message output, exception handler, exit list) and answers the
// program's main routine.
#include <cstring>

#include "core/process/members.h"
#include "core/process/modules.h"
#include "core/process/startup_seams.h"
#include "core/process/termination.h"
#include "core/services.h"
#include "platform/velmar/process.h"

namespace {

constexpr uintptr_t kNoMainRoutine = ~uintptr_t{0};
void* const kRegisteredWithoutMain = reinterpret_cast<void*>(~uintptr_t{0});

struct NewerModule {
    bool present;
    uint32_t level;
    char name[260];
};
NewerModule g_newer{};

bool main_routine_known() {
    return reinterpret_cast<uintptr_t>(VOKDATA.main_routine) != kNoMainRoutine;
}

[[noreturn]] void startup_failure(int ctval_index, int exit_code) {
    zar2_issue_ctval(ctval_index);
    velmar::exit_process(exit_code);
}

// The argument string: the command line after the program name, with leading blanks and tabs
// skipped.
void set_argument_string() {
    const char* args = zar2_platform_argument_string();
    while (*args == ' ' || *args == '\t')
        ++args;
    size_t n = std::strlen(args);
    if (n) {
        ZARCXIT.argument = zar2_heap_copy(args);
        ZARCXIT.argument_length = ZARCXIT.argument ? static_cast<uint32_t>(n) : 0;
    } else {
        ZARCXIT.argument = nullptr;
        ZARCXIT.argument_length = 0;
    }
    ZARCXIT.preinit_options_length = 0;
    void* buffer = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapUser, 256, &buffer, 0, &fc);
    if (buffer)
        std::memset(buffer, 0, 256);
    ZARCXIT.work_buffer = static_cast<uint8_t*>(buffer);
}

void copy_name(char* field, const char* name) {
    std::strncpy(field, name, 259);
    field[259] = '\0';
}

void first_call_setup() {
    zar2_process_setup();
    set_argument_string();
    _zar2387();
    zar2_process.initialised = true;
    zar2_process.dll_mode = !zar2_platform_has_program();
    zar2_process.started_by_program = !zar2_process.dll_mode;
}

// Collects the options strings of a language control block into VOKDATA's options text.
void collect_options(void* lcb, ModuleInfoBlock* mib) {
    zar2_walk_lcb(lcb, mib, [](uint32_t type, uint8_t* record) {
        if (type == kLcbOptions) {
            auto* r = reinterpret_cast<OptionsRecord*>(record);
            if (r->options)
                zar2_append_options_text(r->options);
        }
    });
}

struct Registration {
    UserExit init_exit;
    UserExit preinit_exit;
    void* lcb;
    ModuleInfoBlock* mib;
    char* name;
    bool program;
};

void program_part_before_members(const Registration& r, UserExit term_exit, UserExit exitlist_exit,
                                 void* stack_position) {
    ZARCXIT.function = 1;
    if (r.preinit_exit)
        r.preinit_exit(&ZARCXIT);
    collect_options(r.lcb, r.mib);
    zar2_process_options();
    zar2_open_message_output();
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (tcb)
        tcb->registration_record = stack_position;
    zar2_register_exception_handler();
    VOKDATA.termination_exit = term_exit;
    VOKDATA.exit_list_exit = exitlist_exit;
    zar2_register_exit_list_for_thread();
}

void register_or_fail(const Registration& r) {
    bool name_kept = false;
    RegistrationResult result = zar2_register_members(r.lcb, r.mib, r.program, r.name, &name_kept);
    if (result != RegistrationResult::kOk)
        startup_failure(zar2_registration_ctval(result), zar2_registration_exit_code(result));
    if (!name_kept && r.name) {
        void* p = r.name;
        ZARFRST(&p, nullptr);
    }
}

// Every call in DLL mode: the module and its members are registered at once; no main routine.
void* register_in_dll_mode(UserExit init_exit, UserExit preinit_exit, UserExit term_exit,
                           UserExit exitlist_exit, void* lcb, ModuleInfoBlock* mib, void* handle) {
    if (!zar2_current_tcb())
        zar2_adopt_current_thread();
    const char* name = zar2_platform_module_name(handle);
    if (!name)
        return nullptr;
    zar2_add_module(mib, name);
    ZARCXIT.function = 1;
    ZARCXIT.preinit_options_length = 0;
    ZARCXIT.preinit_options = nullptr;
    if (preinit_exit)
        preinit_exit(&ZARCXIT);
    bool main_seen = false, options_seen = false;
    if (!zar2_walk_lcb(lcb, mib, [&](uint32_t type, uint8_t*) {
            main_seen |= type == kLcbMainRoutine;
            options_seen |= type == kLcbOptions;
        }))
        return nullptr;
    if (main_seen && (options_seen || ZARCXIT.preinit_options)) {
        collect_options(lcb, mib);
        zar2_process_options();
    }
    zar2_open_message_output();
    VOKDATA.termination_exit = term_exit;
    VOKDATA.exit_list_exit = exitlist_exit;
    char* copy = zar2_heap_copy(name);
    bool name_kept = false;
    if (zar2_register_members(lcb, mib, false, copy, &name_kept) != RegistrationResult::kOk)
        return nullptr;
    if (!name_kept && copy) {
        void* p = copy;
        ZARFRST(&p, nullptr);
    }
    if (init_exit)
        init_exit(&ZARCXIT);
    if (zar2_bind_converters() != 0)
        return nullptr;
    return kRegisteredWithoutMain;
}

}  // namespace

extern "C" void* ZARINT(UserExit init_exit, UserExit preinit_exit, UserExit term_exit, UserExit exitlist_exit,
                        void* lcb, ModuleInfoBlock* mib, void* entry_frame, void* handle,
                        void* stack_position, uint32_t level, uint32_t, uint32_t) {
    bool first = !zar2_process.initialised;
    if (first) {
        first_call_setup();
        if (zar2_process.dll_mode) {
            if (!zar2_walk_lcb(lcb, mib, [](uint32_t, uint8_t*) {}))
                return nullptr;
            collect_options(lcb, mib);
            zar2_process_options();
            zar2_open_message_output();
            VOKDATA.termination_exit = term_exit;
            VOKDATA.exit_list_exit = exitlist_exit;
            VOKDATA.application_type = VOKDATA.process_type;
            copy_name(VOKDATA.program_name, zar2_platform_program_name());
            if (zar2_load_user_exit_module() != 0)
                return nullptr;
        }
    }

    zar2_push_load_record(handle, 0);
    if (zar2_process.dll_mode)
        return register_in_dll_mode(init_exit, preinit_exit, term_exit, exitlist_exit, lcb, mib, handle);

    ZAR2GETSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    const char* name = zar2_platform_module_name(handle);
    uint32_t application_type = 0;
    if (!name || !zar2_platform_application_type(handle, &application_type))
        startup_failure(ctv::ZAR3563, 99);
    if (level > kSystemLevel) {
        g_newer.present = true;
        g_newer.level = level;
        copy_name(g_newer.name, name);
    }

    bool is_dll = (application_type & kAppTypeDll) != 0;
    bool program_iteration = false;
    char* name_copy = zar2_heap_copy(name);
    if (is_dll) {
        if (!main_routine_known()) {
            zar2_queue_pending({init_exit, preinit_exit, lcb, mib, entry_frame, name_copy, nullptr});
            ZAR2RELSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
            return kRegisteredWithoutMain;
        }
    } else {
        VOKDATA.application_type = application_type;
        copy_name(VOKDATA.program_name, name);
        program_iteration = !main_routine_known();
    }

    Registration r{init_exit, preinit_exit, lcb, mib, name_copy, program_iteration};
    for (;;) {
        zar2_add_module(r.mib, r.name);
        if (r.program)
            program_part_before_members(r, term_exit, exitlist_exit, stack_position);
        register_or_fail(r);
        if (r.program) {
            ZARCXIT.function = 1;
            if (r.init_exit)
                r.init_exit(&ZARCXIT);
        }
        if (!program_iteration)
            break;
        PendingModule pending;
        if (!zar2_take_pending(&pending))
            break;
        r = {pending.init_exit, pending.preinit_exit, pending.lcb, pending.mib, pending.module_name, false};
    }

    zar2_report_level_at_start();
    ZAR2RELSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));

    if (main_routine_known() && g_newer.present) {
        zar2_report_newer_module(g_newer.name, g_newer.level);
        g_newer.present = false;
    }
    if (!main_routine_known() || is_dll) {
        if (is_dll)
            return kRegisteredWithoutMain;
        startup_failure(ctv::ZAR3563, 100);
    }

    zar2_attach_debugger();
    zar2_process.locking = true;

    ZAR2GETSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    int32_t failure = zar2_bind_converters();
    ZAR2RELSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    if (failure == 0)
        failure = zar2_load_user_exit_module();
    // A module the options name that cannot be bound ends the run before the main routine; the
    // return code is the number of the message that said why, never 0.
    if (failure != 0) {
        ConditionToken reason{};
        reason.value2 = static_cast<int16_t>(failure);
        zar2_end_failed_run(reason);
    }

    return VOKDATA.main_routine->main_routine;
}
