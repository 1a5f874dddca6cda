// _ZAR2PRMT, the prompt service: writes a prompt to standard output and reads the reply line
// from the caller's input handle into pool storage (the caller frees it with ZAR2FRTL). The
// reply keeps its line end, as CR LF: a line that ends in LF alone (as lines of Linux input
// do) gets the CR in front of it. An empty reply means the input has ended.
//
// One line is taken per call, however the input delivers its bytes: what a read brings beyond
// the line end (a pipe or a file gives many lines at once) is kept for the next prompt on the
// same handle.
//
// A Glasswork program has no console: its prompt is answered in the prompt dialog of the
// message window's thread, and the typed line is echoed into the message window. Elsewhere a
// handler registered for event 6 may give the reply in pieces; a handler that fails or gives an
// answer of its own leaves the rest of the reply to the input handle.
#include <cstring>

#include "gwindows/message_window.h"
#include "internal.h"
#include "messages/message_event.h"
#include "messages/messages.h"
#include "rbcore/services.h"
#include "velmar/file.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

namespace {

inline constexpr uint32_t kPiece = 265;

// The bytes read beyond the last reply's line end, for its handle (under the message lock).
struct Lookahead {
    int32_t handle = -1;
    uint32_t length = 0;
    uint8_t bytes[kPiece];
};
Lookahead g_lookahead;

// Grows a pool block to hold `need` bytes; false when no pool storage can be had.
bool grow(uint8_t** block, uint32_t* capacity, uint32_t used, uint32_t need) {
    if (need <= *capacity)
        return true;
    int32_t size = int32_t(*capacity + kPiece > need ? *capacity + kPiece : need + kPiece);
    void* grown = nullptr;
    ConditionToken fc{};
    ZAR2GTTL(&size, &grown, &fc);
    if (!grown)
        return false;
    if (*block) {
        std::memcpy(grown, *block, used);
        void* old = *block;
        ZAR2FRTL(&old, &fc);
    }
    *block = static_cast<uint8_t*>(grown);
    *capacity = uint32_t(size);
    return true;
}

// Appends bytes up to and including the first LF; true when the line is complete.
bool take_line(const uint8_t* from, uint32_t n, uint32_t* used_of_from, uint8_t* to, uint32_t* length) {
    const auto* lf = static_cast<const uint8_t*>(std::memchr(from, '\n', n));
    const uint32_t k = lf ? uint32_t(lf - from) + 1 : n;
    std::memcpy(to + *length, from, k);
    *length += k;
    *used_of_from = k;
    return lf != nullptr;
}

void free_pool(uint8_t* block) {
    if (!block)
        return;
    void* old = block;
    ConditionToken fc{};
    ZAR2FRTL(&old, &fc);
}

// The prompt event data of event 6.
struct PromptEventData {
    uint32_t size;            // 24
    uint32_t prompt_length;   // 0 after the first call
    const char* prompt;       // 0 after the first call
    uint32_t input_handle;
    uint32_t reply_length;    // set by the handler
    uint8_t* reply;           // the reply area of kPiece bytes
};
RT_LAYOUT_SIZE(PromptEventData, 24);

enum : uint32_t { kAnswerComplete = 4, kAnswerPartial = 8 };

// The reply of a Glasswork program, from the message window's prompt dialog: the typed line
// (without the prompt it was offered with) and CR LF in pool storage, echoed into the message
// window. A cancelled dialog is an empty reply, the end of the input. False when storage for
// the reply could not be had.
bool prompt_in_dialog(int32_t handle, const char* prompt, uint8_t** reply, uint32_t* length) {
    PromptRequest request{};
    request.input_handle = uint32_t(handle);
    request.prompt = prompt ? prompt : "";
    if (velmar::create_event(&request.event, false) != velmar::kNoError)
        return false;
    if (zar2_gw_prompt(&request) == 0 && request.result != kPromptNoStorage)
        velmar::wait_event(request.event, velmar::kIndefiniteWait);
    bool ok = request.result != kPromptNoStorage;
    bool echoed = false;
    if (ok && request.result == kPromptDone && request.reply) {
        uint32_t n = 0;
        const char* typed = zar2_gw_prompt_answer(&request, &n);
        uint8_t* block = nullptr;
        uint32_t capacity = 0;
        ok = grow(&block, &capacity, 0, n + 4);
        if (ok) {
            std::memcpy(block, typed, n);
            block[n] = '\r';
            block[n + 1] = '\n';
            zar2_msg_put_text(reinterpret_cast<const char*>(block), n + 2, 1, true);
            *reply = block;
            *length = n + 2;
            echoed = true;
        }
    }
    if (request.reply) {
        void* shown = request.reply;
        ConditionToken fc{};
        ZARFRST(&shown, &fc);
    }
    // The typed line stays in sight a moment before the program goes on.
    if (echoed)
        velmar::sleep_milliseconds(3000);
    velmar::close_event(request.event);
    return ok;
}

// The pieces of the reply that the event 6 handler gives, appended to the block; *dropped when
// the handler failed or answered otherwise, and the rest is to be read from the handle. False
// when storage could not be had.
bool prompt_through_handler(Zar2EventHandler handler, int32_t handle, const char* prompt, uint8_t** block,
                            uint32_t* capacity, uint32_t* length, bool* dropped) {
    int32_t size = kPiece;
    void* area = nullptr;
    ConditionToken fc{};
    ZAR2GTTL(&size, &area, &fc);
    if (!area)
        return false;
    PromptEventData data{sizeof(PromptEventData), prompt ? uint32_t(std::strlen(prompt)) : 0, prompt,
                         uint32_t(handle), 0, static_cast<uint8_t*>(area)};
    bool ok = true;
    for (;;) {
        Zar2EventBlock event{24, 6, {'Z', 'A', 'R', 0}, 0, 0, &data};
        data.reply_length = 0;
        handler(&event);
        if (event.return_code != 0 || (event.answer != kAnswerComplete && event.answer != kAnswerPartial)) {
            *dropped = true;
            break;
        }
        const uint32_t n = data.reply_length < kPiece ? data.reply_length : kPiece;
        if (!grow(block, capacity, *length, *length + n + 1)) {
            ok = false;
            break;
        }
        std::memcpy(*block + *length, area, n);
        *length += n;
        if (event.answer == kAnswerComplete || n < kPiece)
            break;
        data.prompt_length = 0;
        data.prompt = nullptr;
    }
    ZAR2FRTL(&area, &fc);
    return ok;
}

}  // namespace

extern "C" void _ZAR2PRMT(int32_t* handle, char** reply, int32_t* reply_length, const char* prompt,
                          ConditionToken* feedback) {
    *reply = nullptr;
    *reply_length = 0;
    if ((VOKDATA.application_type & 3) == 3) {
        uint8_t* typed = nullptr;
        uint32_t n = 0;
        if (!prompt_in_dialog(*handle, prompt, &typed, &n)) {
            zar2_result_store(feedback, zar2_msg_code_token(kMsgReplyStorage));
            return;
        }
        *reply = reinterpret_cast<char*>(typed);
        *reply_length = int32_t(n);
        zar2_result_store(feedback, ctv::kSuccess);
        return;
    }
    zar2_msg_lock();
    uint8_t* block = nullptr;
    uint32_t capacity = 0, length = 0;
    bool complete = false, failed = false;
    if (Zar2EventHandler handler = zar2_msg_event_handler(6)) {
        bool dropped = false;
        failed = !prompt_through_handler(handler, *handle, prompt, &block, &capacity, &length, &dropped);
        complete = !dropped;
    }
    if (!complete && !failed && prompt && *prompt) {
        uint32_t written = 0;
        velmar::write_file(1, prompt, uint32_t(std::strlen(prompt)), &written);
    }
    if (!complete && !failed && g_lookahead.handle == *handle && g_lookahead.length > 0) {
        if (!grow(&block, &capacity, length, length + g_lookahead.length + 1)) {
            failed = true;
        } else {
            uint32_t used = 0;
            complete = take_line(g_lookahead.bytes, g_lookahead.length, &used, block, &length);
            std::memmove(g_lookahead.bytes, g_lookahead.bytes + used, g_lookahead.length - used);
            g_lookahead.length -= used;
        }
    }
    while (!complete && !failed) {
        uint8_t piece[kPiece];
        uint32_t got = 0;
        if (velmar::read_file(*handle, piece, kPiece, &got) != velmar::kNoError || got == 0)
            break;
        if (!grow(&block, &capacity, length, length + got + 1)) {
            failed = true;
            break;
        }
        uint32_t used = 0;
        complete = take_line(piece, got, &used, block, &length);
        if (used < got) {
            g_lookahead.handle = *handle;
            std::memcpy(g_lookahead.bytes, piece + used, got - used);
            g_lookahead.length = got - used;
        }
    }
    zar2_msg_unlock();
    if (failed) {
        free_pool(block);
        zar2_result_store(feedback, zar2_msg_code_token(kMsgPoolStorage));
        return;
    }
    if (length > 0 && block[length - 1] == '\n' && (length < 2 || block[length - 2] != '\r')) {
        block[length - 1] = '\r';
        block[length++] = '\n';
    }
    *reply = reinterpret_cast<char*>(block);
    *reply_length = int32_t(length);
    zar2_result_store(feedback, ctv::kSuccess);
}
