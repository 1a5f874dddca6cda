// ZARMOUT and _ZAR2MOUT: the caller's own text to the message destination.
//
// The caller's string arrives as a CHARACTER VARYING value (2-byte length prefix), the form of
// an argument without a descriptor; string arguments with descriptors are read by their kind
// once the string-information service of the language interface is part of the core.
#include <cstring>

#include "core/messages/messages.h"
#include "core/services.h"
#include "platform/velmar/message.h"

namespace {

uint16_t prefix_of(const void* varying) {
    uint16_t n;
    std::memcpy(&n, varying, 2);
    return n;
}

}  // namespace

uint32_t zar2_msg_put_text(const char* text, uint32_t length, int destination, bool) {
    zar2_msg_lock();
    int handle = 0;
    if (zar2_msg_output_handle(&handle) != kMsgOk) {
        handle = kStandardError;
        zar2_msg_output_failed();
    }
    uint32_t code = zar2_msg_write(handle, text, length, destination, nullptr);
    zar2_msg_unlock();
    // As for a message: the text went to standard error and ZAR0457 follows the first time.
    return zar2_msg_write_notice_if_due(code);
}

extern "C" {

void ZARMOUT(const void* string, int32_t* destination, ConditionToken* feedback) {
    uint32_t code;
    if (!destination || (*destination != 1 && *destination != 2))
        code = kMsgBadDestination;
    else if (!string)
        code = kMsgNotString;
    else
        code = zar2_msg_put_text(static_cast<const char*>(string) + 2, prefix_of(string), *destination,
                                 feedback != nullptr);
    zar2_result_store(feedback, zar2_msg_code_token(code));
}

void _ZAR2MOUT(const void* varying, int32_t* destination, int32_t* handle, ConditionToken* feedback) {
    uint32_t code;
    if (!varying) {
        code = kMsgNotString;
    } else {
        const char* text = static_cast<const char*>(varying) + 2;
        uint32_t length = prefix_of(varying);
        if (handle) {
            velmar::ApiRet rc = velmar::put_message(*handle, text, length);
            code = rc == velmar::kNoError ? kMsgOk : uint32_t(rc);
        } else {
            code = zar2_msg_put_text(text, length, destination ? *destination : 1, feedback != nullptr);
        }
    }
    zar2_result_store(feedback, zar2_msg_code_token(code));
}

}  // extern "C"
