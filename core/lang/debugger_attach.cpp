// Debugger attach: a debugger that runs outside the process announces its module in the pipe
// "\PIPE\" + the process id in eight hexadecimal digits + ".DBG"; start-up loads that module and
// from then on the run time calls its hooks (test calls, conditions, thread start, notices).
//
// The announcement is taken only from a pipe that nobody else could have made: the platform's
// pipes live in a directory that only this user may enter (an unsafe directory is refused), the
// process at the other end must run under this user's id, the read is bounded in size and time,
// and the name must be a bare module name, found through the configured module path, never a
// path of its own.
//
// The probe is silent while no debugger is asked for (run-time option TEST) or announced: a pipe
// folder that is not this user's alone (another user may have made it in /tmp) is refused aloud
// only under TEST. An announced module that cannot be loaded is told, and the program runs
// without the debugger.
#include <cstdio>
#include <cstring>

#include "lang/lang.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "velmar/module.h"
#include "velmar/pipe.h"

namespace {

constexpr uint32_t kNameBytes = 128;          // the most the debugger may send
constexpr int kReadTimeoutMs = 2000;          // per read
constexpr int kReadAttempts = 3;

using InitHook = void (*)(void* main_routine, void* name_table);
using TestHook = void (*)(void* return_address, void* command, void* descriptors);
using TaskHook = void (*)(void* routine);
using NoticeHook = void (*)(int kind, void* data);

// VOKDATA+0x58..0x6C: the module handle, then the five hooks.
enum { kHandle = 0, kTest = 1, kInit = 2, kCondition = 3, kTask = 4, kNotice = 5 };
const char* const kHookNames[] = {nullptr, "DBGZARBTEST", "DBGZARBINIT", "DBGZARBCM", "DBGZARBTASK", "DBGZARBNT"};

bool g_attached = false;

struct ConditionNameTable {
    uint32_t count;
    const char* names[32];
};
const ConditionNameTable kConditionNames = {
    24,
    {"PL/I ZERODIVIDE", "PL/I FIXEDOVERFLOW", "PL/I SIZE", "PL/I CONVERSION", "PL/I OVERFLOW",
     "PL/I UNDERFLOW", "PL/I STRINGSIZE", "PL/I STRINGRANGE", "PL/I SUBSCRIPTRANGE", "PL/I AREA",
     "PL/I ERROR", "PL/I FINISH", "PL/I CONDITION", "PL/I KEY", "PL/I RECORD", "PL/I UNDEFINEDFILE",
     "PL/I ENDFILE", "PL/I TRANSMIT", "PL/I NAME", "PL/I ENDPAGE", "PL/I STORAGE", "PL/I INVALIDOP",
     "PL/I ATTENTION", "RB/2 CONDITION", "FUTURE_COND_1", "FUTURE_COND_2", "FUTURE_COND_3",
     "FUTURE_COND_4", "FUTURE_COND_5", "FUTURE_COND_6", "FUTURE_COND_7", "FUTURE_COND_8"}};
static_assert(sizeof(ConditionNameTable) == 4 + 32 * 4);

void* hook(int which) { return g_attached ? VOKDATA.debugger_entries[which] : nullptr; }

void refuse(const char* pipe_name, const char* why) {
    (void)pipe_name;
    std::fprintf(stderr, "ZAR debugger announcement refused: %s\n", why);
}

// A bare module name: letters, digits, '_', '-' and '.', not starting with '.'; no path.
bool bare_module_name(const char* name) {
    if (!name[0] || name[0] == '.')
        return false;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// Reads the announced name from the pipe: at most 128 bytes, NUL-terminated here whatever came.
bool read_announcement(const char* pipe_name, char* name) {
    velmar::PipeHandle pipe = velmar::kNoPipe;
    velmar::ApiRet rc = velmar::open_pipe(pipe_name, velmar::PipeAccess::kServerWrites, &pipe);
    if (rc == velmar::kErrorFileNotFound || rc == velmar::kErrorPathNotFound)
        return false;   // no debugger: silent
    if (rc == velmar::kErrorAccessDenied) {
        if (_ZAROPTCB.test)
            refuse(pipe_name, "the pipe's folder or its owner is not this user's alone");
        return false;
    }
    if (rc != velmar::kNoError)
        return false;
    bool ok = false;
    velmar::PeerCredentials peer{};
    if (velmar::pipe_peer(pipe, &peer) != velmar::kNoError || peer.uid != velmar::current_user_id()) {
        refuse(pipe_name, "the process at the other end runs under another user");
    } else {
        uint8_t buffer[kNameBytes + 1] = {};
        uint32_t got = 0;
        for (int attempt = 0; attempt < kReadAttempts && !ok; ++attempt) {
            rc = velmar::read_pipe(pipe, buffer, kNameBytes, &got, kReadTimeoutMs);
            if (rc == velmar::kNoError)
                ok = true;
            if (rc == velmar::kNoError && got == 0)
                break;   // the other end closed without a name
        }
        buffer[got <= kNameBytes ? got : kNameBytes] = 0;
        std::memcpy(name, buffer, kNameBytes + 1);
        if (ok && !bare_module_name(name)) {
            refuse(pipe_name, "the module name is not a bare module name");
            ok = false;
        } else if (!ok) {
            refuse(pipe_name, "no module name arrived");
        }
    }
    velmar::close_pipe(pipe);
    return ok;
}

}  // namespace

void zar2_debugger_attach(void* main_routine, uint32_t process_id) {
    char pipe_name[] = "\\PIPE\\00000000.DBG";
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 13; i >= 6; --i, process_id >>= 4)
        pipe_name[i] = kHex[process_id & 0xF];

    // Most runs have no debugger: a look for the pipe decides that, before any pipe is opened.
    // Only TEST tells of an unsafe pipe folder, so only under TEST is the folder looked at
    // first; otherwise one look at the pipe's own name is enough.
    if (!(_ZAROPTCB.test ? velmar::pipe_may_exist(pipe_name) : velmar::pipe_name_taken(pipe_name)))
        return;
    char name[kNameBytes + 1];
    g_attached = true;
    if (!read_announcement(pipe_name, name)) {
        g_attached = false;
        return;
    }
    void* handle = nullptr;
    ConditionToken fc;
    zar2_load_module(name, nullptr, &handle, &fc);
    if (!fc.is_success() || !handle) {
        g_attached = false;
        if (!fc.is_success())
            zar2_write_token_message(fc);
        refuse(pipe_name, "the announced module cannot be loaded, the program runs without the debugger");
        return;
    }
    VOKDATA.debugger_entries[kHandle] = handle;
    auto h = static_cast<velmar::ModuleHandle>(reinterpret_cast<uintptr_t>(handle));
    for (int i = kTest; i <= kNotice; ++i) {
        void* entry = nullptr;
        if (velmar::query_entry(h, kHookNames[i], &entry) != velmar::kModuleOk)
            entry = nullptr;
        VOKDATA.debugger_entries[i] = entry;
    }
    if (auto init = reinterpret_cast<InitHook>(hook(kInit)))
        init(main_routine, const_cast<ConditionNameTable*>(&kConditionNames));
}

bool zar2_debugger_attached() { return g_attached; }

void zar2_debugger_thread_start(void* routine) {
    if (auto task = reinterpret_cast<TaskHook>(hook(kTask)))
        task(routine);
}

void zar2_debugger_notify(int kind, void* data) {
    if (auto notice = reinterpret_cast<NoticeHook>(hook(kNotice)))
        notice(kind, data);
}

void* zar2_debugger_condition_entry() { return hook(kCondition); }

extern "C" void _ZAR2QUERYDEBUG(void** handle, ConditionToken* feedback) {
    if (handle)
        *handle = g_attached ? VOKDATA.debugger_entries[kHandle] : nullptr;
    if (feedback)
        *feedback = zar2_ctval(ctv::kSuccess);
}

// The command string is argument 1; a marked call passes its descriptor list on to the hook.
extern "C" __attribute__((noinline)) RT_READS_ARGUMENT_AREA void ZARTEST(void* command, ConditionToken* feedback) {
    const void* return_address = __builtin_return_address(0);
    auto test = reinterpret_cast<TestHook>(hook(kTest));
    if (!test)
        return zar2_result_store(feedback, ctv::ZAR2530);
    bool marked = false;
    void* const* descriptors = zar2_marked_descriptor_list(
        reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&command) - 8), return_address, &marked);
    test(const_cast<void*>(return_address), command, const_cast<void**>(descriptors));
    zar2_result_store(feedback, ctv::kSuccess);
}
