// _ZAR2PRMT, the prompt service: writes a prompt to standard output and reads the reply line
// from the caller's input handle into pool storage (the caller frees it with ZAR2FRTL). The
// reply keeps its line end, as CR LF: a line that ends in LF alone (as lines of Linux input
// do) gets the CR in front of it. An empty reply means the input has ended.
//
// One line is taken per call, however the input delivers its bytes: what a read brings beyond
// the line end (a pipe or a file gives many lines at once) is kept for the next prompt on the
// same handle.
//
// Not served here: the reply handler of event 6 and the prompt dialog of a Glasswork program;
// a prompt always reads the input handle.
#include <cstring>

#include "internal.h"
#include "messages/messages.h"
#include "rbcore/services.h"
#include "velmar/file.h"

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

}  // namespace

extern "C" void _ZAR2PRMT(int32_t* handle, char** reply, int32_t* reply_length, const char* prompt,
                          ConditionToken* feedback) {
    *reply = nullptr;
    *reply_length = 0;
    zar2_msg_lock();
    if (prompt && *prompt) {
        uint32_t written = 0;
        velmar::write_file(1, prompt, uint32_t(std::strlen(prompt)), &written);
    }
    uint8_t* block = nullptr;
    uint32_t capacity = 0, length = 0;
    bool complete = false, failed = false;
    if (g_lookahead.handle == *handle && g_lookahead.length > 0) {
        if (!grow(&block, &capacity, 0, g_lookahead.length + 1)) {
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
        if (block) {
            void* old = block;
            ConditionToken fc{};
            ZAR2FRTL(&old, &fc);
        }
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
