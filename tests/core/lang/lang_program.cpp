// The body of the kit-laid program LANGMAIN: converts a text with the current converter pair,
// loads a module by name, starts a thread and makes a test call (and with a debugger attached
// signals a warning), and prints what it saw and what an attached debugger module (LANGDBG)
// recorded.
#include <cstdio>
#include <cstring>

#include "rbcore/services.h"
#include "velmar/module.h"
#include "velmar/thread.h"

extern "C" void LANGTEST(const char* command, ConditionToken* feedback);
extern "C" void LANGSIGNAL(const ConditionToken* token, ConditionToken* feedback);

namespace {

void* g_thread_seen = nullptr;
void* thread_routine(void* argument) {
    g_thread_seen = argument;
    return nullptr;
}

uint32_t debugger_word(void* handle, const char* name) {
    void* address = nullptr;
    auto h = static_cast<velmar::ModuleHandle>(reinterpret_cast<uintptr_t>(handle));
    if (velmar::query_entry(h, name, &address) != velmar::kModuleOk || !address)
        return 0xFFFFFFFF;
    return *static_cast<uint32_t*>(address);
}

}  // namespace

extern "C" void lang_program_body(void*) {
    uint8_t text[] = "[a!]";
    _ZAR2CA2E(text, text, 4);
    std::printf("A2E:");
    for (int i = 0; i < 4; ++i)
        std::printf(" %02X", text[i]);
    _ZAR2CE2A(text, text, 4);
    std::printf(" back: %.4s\n", text);

    void* handle = nullptr;
    ConditionToken fc;
    ZAR2LOAD(const_cast<char*>("KITMODA"), &handle, &fc);
    std::printf("load KITMODA: %s\n", fc.is_success() ? "ok" : "failed");
    ZAR2FREE(&handle, &fc);

    uint32_t id = 0, stack = 65536;
    _ZAR2CRTH(thread_routine, &id, &stack, reinterpret_cast<void*>(0x5A5A), 0, &fc);
    velmar::wait_thread(&id, true);

    LANGTEST("STEP", &fc);
    std::printf("ZARTEST: %s\n", fc.is_success() ? "ok" : "no debugger");

    void* debugger = nullptr;
    _ZAR2QUERYDEBUG(&debugger, &fc);
    if (!debugger) {
        std::printf("no debugger attached\n");
    } else {
        // A warning signalled with a feedback code from a frame that enables it: no handler takes
        // it, so it comes back; the debugger's condition routine sees it first.
        ConditionToken warning{};
        warning.value1 = 1;
        warning.value2 = 254;
        warning.flags = 0x49;
        std::memcpy(warning.facility, "ZAR", 3);
        LANGSIGNAL(&warning, &fc);
        std::printf("debugger: init %u, main routine %s, table count %u, first \"%s\", 24th \"%s\"\n",
                    debugger_word(debugger, "DBG_INIT_CALLS"),
                    debugger_word(debugger, "DBG_INIT_MAIN") != 0 ? "given" : "missing",
                    debugger_word(debugger, "DBG_TABLE_COUNT"),
                    reinterpret_cast<const char*>(debugger_word(debugger, "DBG_TABLE_FIRST")),
                    reinterpret_cast<const char*>(debugger_word(debugger, "DBG_TABLE_24TH")));
        std::printf("debugger: task calls %u, routine %s\n", debugger_word(debugger, "DBG_TASK_CALLS"),
                    debugger_word(debugger, "DBG_TASK_ROUTINE") == reinterpret_cast<uintptr_t>(&thread_routine)
                        ? "the thread's" : "other");
        std::printf("debugger: test calls %u, command \"%s\"\n", debugger_word(debugger, "DBG_TEST_CALLS"),
                    reinterpret_cast<const char*>(debugger_word(debugger, "DBG_TEST_COMMAND")));
        std::printf("debugger: condition calls %u, cause %u, message %u\n",
                    debugger_word(debugger, "DBG_CONDITION_CALLS"), debugger_word(debugger, "DBG_CONDITION_CAUSE"),
                    debugger_word(debugger, "DBG_CONDITION_MESSAGE"));
    }
    std::fflush(stdout);
}
