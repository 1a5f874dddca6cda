// ZARMOUT and _ZAR2MOUT: the caller's own text to the message destination; _ZAR2MCUA: a message
// with a details part.
//
// ZARMOUT reads the caller's string by the kind of its descriptor, which compiled callers pass
// with the descriptor marker after the call: CHARACTER, NUL-terminated and VARYING strings of
// the native character set are written; other kinds are refused as unusable. A string without
// a descriptor (and _ZAR2MOUT's always) is a CHARACTER VARYING value with a 2-byte prefix.
#include <cstring>

#include <string>

#include "gwindows/message_window.h"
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

// The text of string argument `number` (1-based): by its descriptor when the caller marked
// one, else a CHARACTER VARYING value.
uint32_t argument_text(const uint8_t* frame, const void* return_address, int number, const void* string,
                       const char** text, uint32_t* length) {
    bool marked = false;
    const void* descriptor = zar2_marked_descriptor(frame, return_address, number, &marked);
    if (descriptor)
        return described_text(descriptor, string, text, length);
    *text = static_cast<const char*>(string) + 2;
    *length = prefix_of(string);
    return kMsgOk;
}

// A Glasswork program without MSGFILE: the message box, and the details window for as long as
// its DETAILS button is chosen. The message loses its line ends but for its last two characters.
uint32_t message_box_with_details(const char* text, uint32_t length, const char* details, uint32_t details_length,
                                  int severity) {
    std::string shown;
    for (uint32_t i = 0; i < length; ++i)
        if ((text[i] != '\r' && text[i] != '\n') || i + 2 >= length)
            shown += text[i];
    std::string both = std::string(text, length) + (details ? std::string(details, details_length) : "");
    uint32_t answer = 0;
    zar2_gw_message_box(shown.data(), uint32_t(shown.size()), severity, details, &answer);
    while (details && answer == kBoxAnswerDetails) {
        ConditionToken result;
        zar2_gw_show_details(both.data(), uint32_t(both.size()), severity, &result);
        if (!result.is_success())
            return kMsgPoolStorage;
        zar2_gw_message_box(shown.data(), uint32_t(shown.size()), severity, details, &answer);
    }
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

__attribute__((noinline)) RT_READS_ARGUMENT_AREA void _ZAR2MCUA(const void* message, const void* details,
                                                                int32_t* severity, int32_t* destination,
                                                                ConditionToken* feedback) {
    const auto* frame = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&message) - 8);
    const void* back = __builtin_return_address(0);
    const char *text = nullptr, *more = nullptr;
    uint32_t length = 0, more_length = 0;
    uint32_t code = kMsgOk;
    if (!destination || (*destination != 1 && *destination != 2))
        code = kMsgBadDestination;
    else if (!message)
        code = kMsgNotString;
    else
        code = argument_text(frame, back, 1, message, &text, &length);
    if (code == kMsgOk && details)
        code = argument_text(frame, back, 2, details, &more, &more_length);
    if (code == kMsgOk) {
        const int s = severity ? *severity : 0;
        if ((VOKDATA.application_type & 3) == 3 && !zar2_msg_msgfile_in_force()) {
            code = (VOKDATA.termination_flags & 1) ? kMsgOk
                                                   : message_box_with_details(text, length, more, more_length, s);
        } else {
            code = zar2_msg_put_text(text, length, *destination, feedback != nullptr);
            if (code == kMsgOk && more)
                code = zar2_msg_put_text(more, more_length, *destination, feedback != nullptr);
        }
    }
    zar2_result_store(feedback, zar2_msg_code_token(code));
}

}  // extern "C"
