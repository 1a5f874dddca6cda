// ZARMOUT and _ZAR2MOUT: the caller's own text to the message destination.
//
// ZARMOUT reads the caller's string by the kind of its descriptor, which compiled callers pass
// with the descriptor marker after the call: CHARACTER, NUL-terminated and VARYING strings of
// the native character set are written; other kinds are refused as unusable. A string without
// a descriptor (and _ZAR2MOUT's always) is a CHARACTER VARYING value with a 2-byte prefix.
#include <cstring>

#include "lang/lang.h"
#include "messages/messages.h"
#include "rbcore/services.h"
#include "velmar/message.h"

namespace {

uint16_t prefix_of(const void* varying) {
    uint16_t n;
    std::memcpy(&n, varying, 2);
    return n;
}

// Where the text of a described string starts and how long it is; kMsgOk, or the code that
// refuses the string.
uint32_t described_text(const void* descriptor, const void* string, const char** text, uint32_t* length) {
    Zar2StringArgument a = zar2_examine_string(descriptor, const_cast<void*>(string));
    const char* data = reinterpret_cast<const char*>(a.data);
    switch (a.kind) {
    case kKindChar: case kKindCharNul: *text = data; break;
    case kKindCharVar: case kKindCharVarRev: *text = data + 2; break;
    case kKindCharVar4: *text = data + 4; break;
    case kKindNotString: return kMsgNotString;
    default: return kMsgUnusableKind;
    }
    int32_t current = 0, maximum = 0;
    if (zar2_string_lengths(a, &current, &maximum) != ctv::kSuccess || current < 0)
        return kMsgNotString;
    *length = static_cast<uint32_t>(current);
    return kMsgOk;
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

__attribute__((noinline)) RT_READS_ARGUMENT_AREA void ZARMOUT(const void* string, int32_t* destination, ConditionToken* feedback) {
    bool marked = false;
    // The frame base lies 8 bytes below the first argument (taken from the parameter's address:
    // a realigned frame keeps its frame pointer away from the arguments).
    const auto* frame = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&string) - 8);
    const void* descriptor = zar2_marked_descriptor(frame, __builtin_return_address(0), 1, &marked);
    uint32_t code;
    const char* text = nullptr;
    uint32_t length = 0;
    if (!destination || (*destination != 1 && *destination != 2)) {
        code = kMsgBadDestination;
    } else if (!string) {
        code = kMsgNotString;
    } else {
        code = kMsgOk;
        if (descriptor) {
            code = described_text(descriptor, string, &text, &length);
        } else {
            text = static_cast<const char*>(string) + 2;
            length = prefix_of(string);
        }
        if (code == kMsgOk)
            code = zar2_msg_put_text(text, length, *destination, feedback != nullptr);
    }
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
