// The director thread: owner of every window of the library in a Glasswork process, serving
// the terminal requests of the other threads one at a time from its queue.
#include "io/director.h"

#include <atomic>

#include "control/raise.h"
#include "glasswork/glasswork.h"
#include "io/terminal_window.h"
#include "rbcore/services.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace {

// ERROR 199/5: a terminal request could not get its reply window.
constexpr uint8_t kFamilyShortage = 199, kSubcodeNoReplyWindow = 5;

namespace gw = glasswork;

constexpr const char* kObjectClass = "PL/I Object Window";
constexpr const char* kReplyClass = "_PLIDirObjWin";

DirectorFields* g_fields = nullptr;
const int16_t* g_settings = nullptr;
std::atomic<int32_t> g_open_semaphores{0};

uint32_t descriptor_length(uint32_t descriptor) {
    return descriptor ? *reinterpret_cast<const uint32_t*>(descriptor + 4) : 0;
}

// The typed line into the terminal window. A reply for a file of the host character set is
// in EBCDIC by now: the window shows an ASCII copy of it (from the heap: the director's stack
// is small and a line may be as long as a record).
void echo_reply(uint32_t terminal_window, const TerminalRequest* request) {
    const auto* d = reinterpret_cast<const StringDescriptor*>(request->reply_descriptor);
    const uint32_t n = request->dialog.length;
    if (!d || !(d->flags & kStrHost) || n == 0) {
        gw::send_message(terminal_window, kDirAddLine, request->reply, n);
        return;
    }
    void* copy = nullptr;
    ConditionToken fc{};
    _ZAR2GTST(0, int32_t(n), &copy, 0, &fc);
    if (!fc.is_success() || !copy)
        return;
    _ZAR2CE2A(copy, reinterpret_cast<const void*>(request->reply), n);
    gw::send_message(terminal_window, kDirAddLine, reinterpret_cast<uint32_t>(copy), n);
    ZARFRST(&copy, &fc);
}

}  // namespace

DirectorFields* kvab_director_fields() { return g_fields; }
const int16_t* kvab_terminal_settings() { return g_settings; }
int32_t kvab_director_open_semaphores() { return g_open_semaphores; }

extern "C" void* KVABWCTL(void*) {
    DirectorFields* f = g_fields;
    gw::Anchor anchor = gw::initialize_anchor();
    gw::Queue queue = 0;
    bool ok = anchor && gw::create_queue(anchor, &queue) == gw::kOk &&
              gw::register_class(anchor, kObjectClass, KVABWOWP, 0, 0);
    gw::Window window = ok ? gw::create_window(gw::kObjectParent, kObjectClass, "", 0, 0, 0, 0, 0, 0, 1, nullptr)
                           : 0;
    if (window) {
        f->anchor = anchor;
        f->queue = queue;
        f->window = window;
    }
    // Posted in every case, so that the starter never waits for a director that failed.
    velmar::post_event(reinterpret_cast<velmar::EventHandle>(f->ready));
    if (window) {
        gw::Message m;
        while (gw::get_message(anchor, &m))
            gw::dispatch_message(anchor, &m);
        f->window = 0;
        gw::destroy_window(window);
    }
    if (queue)
        gw::destroy_queue(queue);
    f->queue = 0;
    gw::terminate_anchor(anchor);
    f->anchor = 0;
    _ZAREXTD();
    return nullptr;
}

extern "C" uint32_t KVABWOWP(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    DirectorFields* f = g_fields;
    auto* request = reinterpret_cast<TerminalRequest*>(p1);
    switch (message) {
    case kDirCloseTerminal:
        gw::post_message(request->terminal_window, kDirCloseTerminal, p1, 0);
        return 0;
    case kDirDisplayDialog:
        kvab_director_dialog(request);
        KVABWPEC(request);
        return 0;
    case kDirInputDialog:
        kvab_director_dialog(request);
        if (request->dialog.button != 2)
            echo_reply(p2, request);
        KVABWPEC(request);
        return 0;
    case kDirCreateTerminal:
        KVABWOTO(request);
        return 0;
    case kDirAddLine:
        gw::send_message(p2, kDirAddLine, request->text, descriptor_length(request->descriptor));
        KVABWPEC(request);
        return 0;
    case kDirInstallHook:
        if (!f->hook_procedure)
            f->hook_procedure = reinterpret_cast<void*>(p1);
        return 0;
    case kDirRemoveHook:
        if (f->hook_procedure == reinterpret_cast<void*>(p1))
            f->hook_procedure = nullptr;
        return 0;
    default:
        if (f->hook_procedure)
            return reinterpret_cast<gw::WindowProcedure>(f->hook_procedure)(window, message, p1, p2);
        return gw::default_window_procedure(window, message, p1, p2);
    }
}

// The request reaches its reply window through the window's creation data, so that two
// windowed threads sending at the same moment each get their own request back.
extern "C" void KVABWDIR(uint32_t message, TerminalRequest* request, uint32_t p2) {
    DirectorFields* f = g_fields;
    gw::Anchor anchor = gw::current_anchor();
    const bool own_anchor = anchor == 0;
    if (own_anchor)
        anchor = gw::initialize_anchor();
    gw::Queue queue = 0;
    gw::Result made = gw::create_queue(anchor, &queue);
    const bool windowed = made == gw::kErrorQueueExists;

    if (windowed) {
        request->wait_state |= kRequestWaiting;
        gw::register_class(anchor, kReplyClass, DIRECTORWINPROC, 0, 4);
        request->reply_window = gw::create_window(gw::kObjectParent, kReplyClass, kReplyClass, 0, 0, 0, 0, 0, 0,
                                                  0, request);
        if (!request->reply_window) {
            request->wait_state &= uint8_t(~kRequestWaiting);
            plrt::raise_condition(plrt::kCondError, kFamilyShortage, kSubcodeNoReplyWindow);
            return;
        }
    } else {
        request->reply_window = 0;
        request->wait_state &= uint8_t(~kRequestWaiting);
    }

    const gw::Window director = f ? f->window : 0;
    if (!windowed) {
        velmar::EventHandle event = nullptr;
        if (velmar::create_event(&event, false) == velmar::kNoError) {
            ++g_open_semaphores;
            request->semaphore = reinterpret_cast<uint32_t>(event);
            if (director && gw::post_message(director, message, reinterpret_cast<uint32_t>(request), p2))
                velmar::wait_event(event, velmar::kIndefiniteWait);
            velmar::close_event(event);
            --g_open_semaphores;
            request->semaphore = 0;
        }
        if (made == gw::kOk)
            gw::destroy_queue(queue);
    } else {
        if (director && gw::post_message(director, message, reinterpret_cast<uint32_t>(request), p2)) {
            bool quit = false;
            gw::Message m;
            while (request->wait_state & kRequestWaiting) {
                if (!gw::get_message(anchor, &m)) {
                    quit = true;   // kept for the thread's own loop once the reply came
                    continue;
                }
                gw::dispatch_message(anchor, &m);
            }
            if (quit)
                gw::post_queue_message(gw::current_queue(), gw::kMsgQuit, 0, 0);
        }
        gw::destroy_window(request->reply_window);
        request->reply_window = 0;
        request->wait_state &= uint8_t(~kRequestWaiting);
    }
    if (own_anchor)
        gw::terminate_anchor(anchor);
}

extern "C" void KVABWPEC(TerminalRequest* request) {
    if (request->wait_state & kRequestWaiting)
        gw::post_message(request->reply_window, kDirReply, 0, 0);
    else
        velmar::post_event(reinterpret_cast<velmar::EventHandle>(request->semaphore));
}

extern "C" uint32_t DIRECTORWINPROC(uint32_t window, uint32_t message, uint32_t p1, uint32_t p2) {
    switch (message) {
    case gw::kMsgCreate:
        gw::set_window_word(window, 0, p1);
        return 0;
    case kDirReply:
        if (auto* request = reinterpret_cast<TerminalRequest*>(gw::query_window_word(window, 0)))
            request->wait_state &= uint8_t(~kRequestWaiting);
        return 0;
    default:
        return gw::default_window_procedure(window, message, p1, p2);
    }
}

bool kvab_director_start(DirectorFields* fields, const int16_t* terminal_settings) {
    g_fields = fields;
    g_settings = terminal_settings;
    velmar::EventHandle ready = nullptr;
    if (velmar::create_event(&ready, false) != velmar::kNoError)
        return false;
    fields->ready = reinterpret_cast<uint32_t>(ready);
    uint32_t stack = 32768;
    ConditionToken fc;
    _ZAR2CRTH(KVABWCTL, &fields->thread, &stack, nullptr, 0, &fc);
    if (!fc.is_success()) {
        fields->thread = 0;
        return false;
    }
    velmar::wait_event(ready, velmar::kIndefiniteWait);
    return true;
}

uint32_t kvab_director_stop(DirectorFields* fields) {
    if (!fields->thread)
        return 0;
    // At the end of the process the director has been handed the end like every other thread
    // and is gone (or going): it is only waited for. A director still serving gets the quit
    // message first.
    uint32_t id = fields->thread;
    uint32_t rc = velmar::wait_thread(&id, false);
    if (rc == velmar::kErrorThreadNotTerminated) {
        if (fields->window)
            glasswork::post_message(fields->window, glasswork::kMsgQuit, 0, 0);
        id = fields->thread;
        rc = velmar::wait_thread(&id, true);
    }
    fields->thread = 0;
    if (fields->ready) {
        velmar::close_event(reinterpret_cast<velmar::EventHandle>(fields->ready));
        fields->ready = 0;
    }
    return rc;
}
