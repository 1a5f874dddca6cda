// The session state and the six hooks. Without a session the statement hook only stores the
// statement id, so that a program compiled for debugging runs at nearly its own speed until a
// session starts.
//
// The session ends once (a second end, from FINISH and then the member termination, does
// nothing), and the FETCH and condition hooks do nothing once it has ended, so nothing is ever
// written to pipes that are gone or read through lists that went with the pools.
#include "session.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "breakpoints.h"
#include "diagnostics.h"
#include "plrtlib/services.h"
#include "protocol.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "rt/pli_process.h"
#include "velmar/thread.h"
#include "velmar/velmar.h"
#include "work_pools.h"

namespace {

SessionState g_state{};
// Read by hooks on any thread without the lock: whether there is a session to stop in.
std::atomic<bool> g_active{false};
std::atomic<uint32_t> g_statement{0};

// The process lock of an active session: a ticket lock, so that threads enter their hooks in the
// order they reached them and a thread that runs through statements is no bar to the others. A
// thread whose turn it is goes in without a system call; one that must wait sleeps on the
// condition variable.
std::atomic<uint32_t> g_next_ticket{0}, g_serving{0};
std::atomic<int> g_waiting{0};
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_turn = PTHREAD_COND_INITIALIZER;
// The thread in a stopping hook (0: none).
std::atomic<uint32_t> g_owner{0};

constexpr int kFinish = 8, kAttention = 2, kError = 7;
// Message file texts of the condition and FETCH reports.
constexpr uint32_t kConditionMessage = 49, kFetchMessage = 84;
// A walk from a hook back to the hooked frame passes at most this many frames.
constexpr int kMostFramesBack = 4096;

// Enters a stopping hook: false when this thread is already in one (the debugger's own work
// raised a condition or fetched), else the thread holds the lock until release().
bool enter() {
    const uint32_t self = velmar::current_thread_id();
    if (g_owner.load() == self)
        return false;
    const uint32_t ticket = g_next_ticket.fetch_add(1);
    if (g_serving.load() != ticket) {
        pthread_mutex_lock(&g_lock);
        g_waiting.fetch_add(1);
        while (g_serving.load() != ticket)
            pthread_cond_wait(&g_turn, &g_lock);
        g_waiting.fetch_sub(1);
        pthread_mutex_unlock(&g_lock);
    }
    g_owner.store(self);
    return true;
}

// The next ticket's turn. A waiter counts itself before it looks at the turn again, so either it
// sees the new turn or it is counted here and woken.
void release() {
    g_owner.store(0);
    g_serving.fetch_add(1);
    if (g_waiting.load() > 0) {
        pthread_mutex_lock(&g_lock);
        pthread_cond_broadcast(&g_turn);
        pthread_mutex_unlock(&g_lock);
    }
}

// Leaves a stopping hook. A front end that has gone (its end of the pipes is closed) cannot come
// back: the session ends then, instead of trying the dead pipes at every later stop.
void leave() {
    if (protocol_last_result() == int32_t(velmar::kErrorBrokenPipe) && g_state.active)
        _KVAPDBGT();
    protocol_set_last_result(0);
    release();
}

// The caller of the hook whose frame is `own`.
HookedFrame caller_of(uint32_t own) {
    uint32_t self = own, code = 0, frame = 0, at = 0;
    ProcedureTrailer* t = nullptr;
    _ZAR2WALK(&self, &code, &frame, &at, &t);
    return HookedFrame{frame, at, t};
}

// Whether the hooked frame is still on the stack below `own`: the FETCH and condition hooks
// stop where the last statement, entry or call hook was, which may have returned since.
bool hooked_frame_alive(uint32_t own) {
    const HookedFrame& h = g_state.hooked;
    if (!h.frame || !h.trailer)
        return false;
    uint32_t frame = own, code = 0;
    for (int i = 0; i < kMostFramesBack; ++i) {
        uint32_t caller = 0, caller_code = 0;
        ProcedureTrailer* t = nullptr;
        _ZAR2WALK(&frame, &code, &caller, &caller_code, &t);
        if (!caller || !t)
            return false;
        if (caller == h.frame)
            return t == h.trailer;
        if (caller > h.frame)
            return false;
        frame = caller;
        code = caller_code;
    }
    return false;
}

void fill_hook_slots() {
    KVAPPTCA.debug_termination_hook = reinterpret_cast<void*>(&_KVAPDBGT);
    KVAPPTCA.debug_fetch_hook = reinterpret_cast<void*>(&_KVAPDBGF);
    KVAPPTCA.debug_condition_hook = reinterpret_cast<void*>(&_KVAPDBGE);
}

// Starts the session. A front end that cannot be started or does not connect leaves no session
// and none is tried again: the program runs on without the debugger.
bool start_session() {
    KVAPPTCA.flags |= kProcessDebugging;
    g_state.active = true;
    if (WAKE_UP_FE() != 0) {
        KVAPPTCA.flags &= uint8_t(~kProcessDebugging);
        g_state.active = false;
        g_state.ended = true;
        _ZAROPTCB.test = 0;
        return false;
    }
    g_active.store(true);
    KVAQSTOI();
    fill_hook_slots();
    FIND_BLOCK(g_state.hooked);
    return true;
}

// Whether a statement breakpoint stops the hooked routine at the statement: the hooked routine
// is the current block of a stop there, so its own CUI record names the statement's source.
bool breakpoint_here(uint32_t id) {
    if (!dbg_breakpoints())
        return false;
    const ActiveBlockEntry e = block_entry_of(g_state.hooked.trailer, g_state.hooked.frame);
    return dbg_breakpoint_for(id, statement_source(e.cui, id)) != nullptr;
}

// The location report and the command loop of a stop.
void stop_here() {
    protocol_set_last_result(0);
    IDENTIFY_LOC(g_state.statement);
    PROCESS_COMMANDS();
}

// The stop of an animated statement: reported, and a stop only when the front end ended the
// animation.
void animate_here() {
    IDENTIFY_LOC(g_state.statement);
    if (!(g_state.mode & kModeAnimate) && g_state.active)
        PROCESS_COMMANDS();
}

// The innermost routine compiled for debugging on the stack below `own`, or none.
HookedFrame innermost_debug_routine(uint32_t own) {
    uint32_t frame = own, code = 0;
    for (int i = 0; i < kMostFramesBack; ++i) {
        uint32_t caller = 0, caller_code = 0;
        ProcedureTrailer* t = nullptr;
        _ZAR2WALK(&frame, &code, &caller, &caller_code, &t);
        if (!caller || !t)
            break;
        if (compiled_for_debugging(t))
            return HookedFrame{caller, caller_code, t};
        frame = caller;
        code = caller_code;
    }
    return HookedFrame{0, 0, nullptr};
}

// The condition and FETCH stops report where the program last was: the block list is rebuilt
// from the hooked frame when that routine is still active (entry 0 current). When it has
// returned, or no hook has found one (the session starts at this stop), the innermost routine
// compiled for debugging on the stack is taken; without one the list is empty.
void locate_for_report(uint32_t own) {
    if (!hooked_frame_alive(own))
        g_state.hooked = innermost_debug_routine(own);
    FIND_BLOCK(g_state.hooked);
}

void send_report(BackEndMessage code, uint32_t message, const char* prefix, uint32_t prefix_length) {
    static char payload[kMaxPayloadBytes];
    static const char kMissing[] = "KVARMSG.MSG file could not be found.";
    std::memcpy(payload, prefix, prefix_length);
    const char* inserts[kInsertSlots];
    for (int i = 0; i < kInsertSlots; ++i)
        inserts[i] = dbg_insert_text(i + 1);
    uint32_t length = 0;
    if (!protocol_message_text(message, inserts, uint32_t(dbg_insert_count()), payload + prefix_length,
                               kInsertMax, &length)) {
        length = sizeof kMissing - 1;
        std::memcpy(payload + prefix_length, kMissing, length);
    }
    protocol_send(code, payload, prefix_length + length);
}

}  // namespace

const SessionState& dbg_session() { return g_state; }
uint8_t dbg_mode() { return g_state.mode; }
void dbg_set_mode(uint8_t set, uint8_t clear) { g_state.mode = uint8_t((g_state.mode | set) & ~clear); }

int IDENTIFY_LOC(uint32_t id) {
    static char payload[kMaxPayloadBytes];
    protocol_put_number(payload, statement_number(id), 7);
    uint32_t length = 7;
    const ActiveBlockEntry* block = dbg_current_block();
    if (const DebugName* source = block ? statement_source(block->cui, id) : nullptr) {
        uint32_t n = source->length < kMaxPayloadBytes - 7 ? source->length : kMaxPayloadBytes - 7;
        std::memcpy(payload + 7, source->text, n);
        length += n;
    }
    if (protocol_send(BackEndMessage::kLocation, payload, length) != 0)
        return -1;
    const int reply = protocol_reply_code();
    if (reply == 35 && (g_state.mode & kModeAnimate)) {
        g_state.mode &= uint8_t(~kModeAnimate);
        SEND_CMDMSG(BackEndMessage::kAnimationEnded);
    }
    return reply;
}

extern "C" {

__attribute__((noinline)) void _KVAPDBGS(uint32_t statement_id) {
    g_statement.store(statement_id, std::memory_order_relaxed);
    if (!g_active.load(std::memory_order_relaxed))
        return;
    const uint32_t own = uint32_t(uintptr_t(__builtin_frame_address(0)));
    if (!enter())
        return;
    if (!g_state.active) {
        leave();
        return;
    }
    g_state.statement = statement_id;
    g_state.hooked = caller_of(own);
    // The block list is built only for a stop or a report: a statement that goes on needs none.
    Watch* changed = dbg_watches() ? CHANGE_ACTIVE() : nullptr;
    if (changed) {
        FIND_BLOCK(g_state.hooked);
        SEND_CMDMSG(BackEndMessage::kWatchStop);
        IDENTIFY_LOC(statement_id);
        UPDATE_ADDR_BRKPTS(changed);
        protocol_set_last_result(0);
        PROCESS_COMMANDS();
    } else if ((g_state.mode & kModeStep) || breakpoint_here(statement_id)) {
        FIND_BLOCK(g_state.hooked);
        stop_here();
    } else if (g_state.mode & kModeAnimate) {
        FIND_BLOCK(g_state.hooked);
        animate_here();
    }
    leave();
}

__attribute__((noinline)) void _KVAPDBGN(uint32_t statement_id) {
    if (!g_active.load(std::memory_order_relaxed) && !(_ZAROPTCB.test == 1 && _ZAROPTCB.test_prompt == 1))
        return;
    const uint32_t own = uint32_t(uintptr_t(__builtin_frame_address(0)));
    if (!enter())
        return;
    g_statement.store(statement_id, std::memory_order_relaxed);
    g_state.statement = statement_id;
    g_state.hooked = caller_of(own);
    if (!g_state.active) {
        if (!g_state.ended && _ZAROPTCB.test == 1 && _ZAROPTCB.test_prompt == 1 && start_session())
            stop_here();
    } else {
        Watch* changed = dbg_watches() ? CHANGE_ACTIVE() : nullptr;
        const bool stop = changed || (g_state.mode & (kModeStopAtEntry | kModeStep)) || breakpoint_here(statement_id);
        if (stop || (g_state.mode & kModeAnimate))
            FIND_BLOCK(g_state.hooked);
        if (changed)
            UPDATE_ADDR_BRKPTS(changed);
        if (stop)
            stop_here();
        else if (g_state.mode & kModeAnimate)
            animate_here();
    }
    leave();
}

__attribute__((noinline)) void _KVAPDBGC(uint32_t statement_id) {
    g_statement.store(statement_id, std::memory_order_relaxed);
    if (g_state.ended)
        return;
    const uint32_t own = uint32_t(uintptr_t(__builtin_frame_address(0)));
    if (!enter())
        return;
    g_state.statement = statement_id;
    if (g_state.ended) {
        leave();
        return;
    }
    g_state.hooked = caller_of(own);
    if (g_state.active) {
        FIND_BLOCK(g_state.hooked);
        if (Watch* changed = CHANGE_ACTIVE())
            UPDATE_ADDR_BRKPTS(changed);
        stop_here();
    } else if (start_session()) {
        stop_here();
    }
    leave();
}

__attribute__((noinline)) void _KVAPDBGE() {
    if (g_state.ended)
        return;
    const uint32_t own = uint32_t(uintptr_t(__builtin_frame_address(0)));
    if (!enter())
        return;
    // The condition's number among the debugger's condition names; 0 when it has none.
    const uint32_t raw = _KVAPERNI();
    const int n = raw <= uint32_t(kConditionCount) ? int(raw) : 0;
    if (n == kFinish) {
        _KVAPDBGT();
        leave();
        return;
    }
    const bool stop = dbg_at_condition(n) ||
                      (_ZAROPTCB.test == 1 && (_ZAROPTCB.test_level == kTestAll ||
                                               (_ZAROPTCB.test_level == kTestError && (n == kAttention || n == kError))));
    if (!stop || g_state.ended) {
        leave();
        return;
    }
    g_state.statement = g_statement.load(std::memory_order_relaxed);
    if (!g_state.active) {
        if (!start_session()) {
            leave();
            return;
        }
    }
    locate_for_report(own);
    if (n)
        DBG_INS_CID(1, n);
    else
        DBG_INS_STR(1, "CONDITION", 9);
    DBG_INS_NUM(2, _KVAPEOCD());
    char number[2];
    protocol_put_number(number, uint32_t(n), 2);
    protocol_set_last_result(0);
    send_report(BackEndMessage::kConditionReport, kConditionMessage, number, 2);
    if (IDENTIFY_LOC(g_state.statement) == 12)
        dbg_set_at_condition(n, false);
    PROCESS_COMMANDS();
    leave();
}

__attribute__((noinline)) void _KVAPDBGF(const char* name, uint16_t length) {
    if (!g_active.load() || !dbg_stop_on_fetch())
        return;
    const uint32_t own = uint32_t(uintptr_t(__builtin_frame_address(0)));
    if (!enter())
        return;
    if (!g_state.active || !dbg_stop_on_fetch()) {
        leave();
        return;
    }
    g_state.statement = g_statement.load(std::memory_order_relaxed);
    locate_for_report(own);
    DBG_INS_STR(1, name, length > kInsertMax ? kInsertMax : length);
    protocol_set_last_result(0);
    send_report(BackEndMessage::kFetchReport, kFetchMessage, "", 0);
    if (IDENTIFY_LOC(g_state.statement) == 14)
        dbg_set_stop_on_fetch(false);
    PROCESS_COMMANDS();
    leave();
}

void _KVAPDBGT() {
    if (g_state.ended && !g_state.active)
        return;
    // From the member termination of another thread while one is stopped: wait for it.
    const bool locked = enter();
    if (!g_state.ended || g_state.active) {
        KVAPPTCA.flags &= uint8_t(~kProcessDebugging);
        g_state.active = false;
        g_active.store(false);
        g_state.ended = true;
        _ZAROPTCB.test = 0;
        dbg_set_stop_on_fetch(false);
        KVAQSTOT();
        if (protocol_connected())
            protocol_end_session();
        protocol_set_last_result(-1);
    }
    if (locked)
        release();
}

}  // extern "C"
