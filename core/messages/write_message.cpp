// ZARMSG and _ZAR2MSG: a token's message, with its inserts, to the message destination.
#include "messages/messages.h"
#include "rbcore/services.h"

namespace {

// Writes the message under the lock. A MSGFILE file that cannot be opened leaves the message to
// standard error.
uint32_t write_once(const ConditionToken& token, uint32_t insert_count, const char* const* inserts,
                    int destination) {
    zar2_msg_lock();
    int handle = 0;
    if (zar2_msg_output_handle(&handle) != kMsgOk) {
        handle = kStandardError;
        zar2_msg_output_failed();
    }
    char* text = nullptr;
    uint32_t length = 0;
    uint32_t code = zar2_msg_text(token, insert_count, inserts, &text, &length);
    if (code == kMsgOk)
        code = zar2_msg_write(handle, text, length, destination, &token);
    zar2_msg_unlock();
    uint32_t freed = zar2_msg_free_text(text);
    return code != kMsgOk ? code : freed;
}

}  // namespace

uint32_t zar2_msg_write_notice_if_due(uint32_t code) {
    zar2_msg_lock();
    const bool due = zar2_msg_take_notice();
    zar2_msg_unlock();
    if (!due)
        return code;
    // The output went to standard error: ZAR0457 follows it there, and the next message tries
    // the file again. When neither the output nor the notice can be written the run ends.
    zar2_msg_set_aside_msgfile(true);
    zar2_msg_reset_handle();
    uint32_t notice = write_once(zar2_ctval(ctv::ZAR0457), 0, nullptr, 2);
    zar2_msg_set_aside_msgfile(false);
    zar2_msg_reset_handle();
    if (code != kMsgOk && notice != kMsgOk)
        zar2_msg_end_run();
    return code;
}

uint32_t zar2_msg_issue(const ConditionToken& token, uint32_t insert_count, const char* const* inserts,
                        int destination, bool) {
    if (!zar2_token_valid(token))
        return kMsgBadToken;
    const char* own[9];
    uint32_t lengths[9];
    if (!inserts) {
        uint32_t code = zar2_token_inserts(token, own, lengths, &insert_count);
        if (code == kMsgNoInstance)
            insert_count = 0;
        else if (code != kMsgOk)
            return code;
        inserts = own;
    }
    return zar2_msg_write_notice_if_due(write_once(token, insert_count, inserts, destination));
}

extern "C" {

void ZARMSG(const ConditionToken* token, int32_t* destination, ConditionToken* feedback) {
    uint32_t code;
    if (!destination || (*destination != 1 && *destination != 2))
        code = kMsgBadDestination;
    else if (!token)
        code = kMsgBadToken;
    else
        code = zar2_msg_issue(*token, 0, nullptr, *destination, feedback != nullptr);
    zar2_result_store(feedback, zar2_msg_code_token(code));
}

void _ZAR2MSG(const ConditionToken* token, int32_t* insert_count, const char* const* inserts,
              int32_t* destination, ConditionToken* feedback) {
    uint32_t code;
    int32_t count = insert_count ? *insert_count : 0;
    if (!token)
        code = kMsgBadToken;
    else if (count < 0 || count > 9 || (count > 0 && !inserts))
        code = kMsgInsertNumber;
    else {
        static const char* const kNoInserts[1] = {nullptr};
        code = zar2_msg_issue(*token, uint32_t(count), count ? inserts : kNoInserts,
                              destination ? *destination : 1, feedback != nullptr);
    }
    zar2_result_store(feedback, zar2_msg_code_token(code));
}

}  // extern "C"
