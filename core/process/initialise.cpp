// ZARINT: the core's initialisation service, called by the start-up routine of every module.
// The first call in a process builds the process state; each call registers its module and the
// language members of its language control block; the program's call also runs the program
// part (user exits, options, message output, exception handler, exit list) and answers the
// program's main routine.
#include <cstring>

#include "messages/messages.h"
#include "process/members.h"
#include "process/modules.h"
#include "process/platform_view.h"
#include "process/termination.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "velmar/process.h"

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

// Appends an options string record's text to the options text in VOKDATA, entries joined by ",".
void append_options_text(const char* options) {
    const char* old = VOKDATA.options_text;
    size_t old_length = old ? std::strlen(old) : 0;
    size_t n = std::strlen(options);
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(kHeapUser, static_cast<int32_t>(old_length + 1 + n + 1), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return;
    char* text = static_cast<char*>(p);
    if (old_length) {
        std::memcpy(text, old, old_length);
        text[old_length] = ',';
        std::memcpy(text + old_length + 1, options, n + 1);
        void* q = const_cast<char*>(old);
        ZARFRST(&q, nullptr);
    } else {
        std::memcpy(text, options, n + 1);
    }
    VOKDATA.options_text = text;
}

// The three parts of a level word as decimal texts: version, release, modification.
struct LevelTexts {
    char part[3][6];
    explicit LevelTexts(uint32_t level) {
        const uint32_t values[3] = {level >> 16, (level >> 8) & 0xFF, level & 0xFF};
        for (int i = 0; i < 3; ++i) {
            char digits[6];
            int k = 0;
            uint32_t v = values[i];
            do {
                digits[k++] = static_cast<char>('0' + v % 10);
                v /= 10;
            } while (v);
            for (int j = 0; j < k; ++j)
                part[i][j] = digits[k - 1 - j];
            part[i][k] = '\0';
        }
    }
};

bool is_missing_message_file(const ConditionToken& fc) { return fc.same_condition(zar2_ctval(ctv::ZAR0458)); }

// Writes a start-up message with its inserts to the message output; the failure token, or
// success.
ConditionToken write_startup_message(int ctval_index, int insert_count, const char* const* inserts) {
    int32_t count = insert_count;
    int32_t destination = 1;
    ConditionToken fc;
    _ZAR2MSG(&zar2_ctval(ctval_index), &count, inserts, &destination, &fc);
    return fc;
}

// The emergency text for a missing message file, the failure's own message otherwise.
void report_message_failure(const ConditionToken& fc) {
    if (is_missing_message_file(fc)) {
        int32_t destination = 1;
        ConditionToken ignored;
        _ZAR2EMSG(&fc, &destination, &ignored);
    } else {
        zar2_write_token_message(fc);
    }
}

// With TERMTHDACT(DUMP) or TERMTHDACT(TRACE) the run names the run-time level it runs at
// (ZAR3459). Answers false when the message cannot be written; its failure is reported.
bool report_level_at_start() {
    if (_ZAROPTCB.termthdact != kTermthdactDump && _ZAROPTCB.termthdact != kTermthdactTrace)
        return true;
    LevelTexts system(kSystemLevel);
    const char* inserts[3] = {system.part[0], system.part[1], system.part[2]};
    ConditionToken fc = write_startup_message(ctv::ZAR3459, 3, inserts);
    if (fc.is_success())
        return true;
    report_message_failure(fc);
    return false;
}

// A module built for a newer run-time level than this one (ZAR3458). Without its message file
// the run cannot say so and ends; any other failure is signalled.
void report_newer_module(const char* name, uint32_t level) {
    LevelTexts module(level);
    LevelTexts system(kSystemLevel);
    const char* inserts[7] = {name,           module.part[0], module.part[1], module.part[2],
                              system.part[0], system.part[1], system.part[2]};
    ConditionToken fc = write_startup_message(ctv::ZAR3458, 7, inserts);
    if (fc.is_success())
        return;
    if (is_missing_message_file(fc)) {
        report_message_failure(fc);
        zar2_end_failed_run(fc);   // a failed run: never status 0
    }
    zar2_signal(fc);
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
                append_options_text(r->options);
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
    // The options are known now: the message output opens again, on the file MSGFILE names.
    zar2_msg_reset_handle();
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (tcb)
        tcb->registration_record = stack_position;
    zar2_exception_register_main();
    VOKDATA.termination_exit = term_exit;
    VOKDATA.exit_list_exit = exitlist_exit;
    if (tcb && !(tcb->flags2 & kThreadCountedForExitList))
        zar2_thread_register_exit_list(tcb);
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
    if (!zar2_current_tcb() && !zar2_thread_adopt())
        return nullptr;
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
    zar2_msg_reset_handle();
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
    if (zar2_lang_bind_converters() != 0)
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
            zar2_msg_reset_handle();
            VOKDATA.termination_exit = term_exit;
            VOKDATA.exit_list_exit = exitlist_exit;
            VOKDATA.application_type = VOKDATA.process_type;
            copy_name(VOKDATA.program_name, zar2_platform_program_name());
            if (!report_level_at_start() || zar2_lang_load_user_exit_module() != 0)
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

    report_level_at_start();
    ZAR2RELSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));

    if (main_routine_known() && g_newer.present) {
        g_newer.present = false;
        report_newer_module(g_newer.name, g_newer.level);
    }
    if (!main_routine_known() || is_dll) {
        if (is_dll)
            return kRegisteredWithoutMain;
        startup_failure(ctv::ZAR3563, 100);
    }

    zar2_debugger_attach(VOKDATA.main_routine->main_routine, zar2_process.process_id);
    zar2_process.locking = true;

    ZAR2GETSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    int32_t failure = zar2_lang_bind_converters();
    ZAR2RELSEMA(4, reinterpret_cast<void*>(&ZAR2RELGLOBSEM));
    if (failure == 0)
        failure = zar2_lang_load_user_exit_module();
    // A module the options name that cannot be bound ends the run before the main routine; the
    // return code is the number of the message that said why, never 0.
    if (failure != 0) {
        ConditionToken reason{};
        reason.value2 = static_cast<int16_t>(failure);
        zar2_end_failed_run(reason);
    }

    return VOKDATA.main_routine->main_routine;
}
