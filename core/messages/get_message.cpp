// ZARMGET and _ZAR2MGET: a token's formatted message into the caller's storage, ZARMGET in
// pieces across calls.
//
// ZARMGET's area is read by the string kind of its descriptor, which compiled callers pass with
// the descriptor marker after the call; an area without one is 80 fixed characters.
#include <cstring>

#include "lang/lang.h"
#include "messages/message_area.h"
#include "messages/messages.h"
#include "rbcore/services.h"

namespace {

// Two services turn a token into message text and copy it to storage of the caller. ZARMGET works
// out the kind and size of its area, then zar2_msg_get_piece fetches the whole text anew on each
// call, cuts out the part at *index and stores it through zar2_area_store. _ZAR2MGET takes a plain
// buffer and explicit inserts and delivers only the start of the text. Both free the fetched text
// before they return and end by turning a result code into the feedback token.
constexpr uint32_t kAreaWithoutDescriptor = 80;

// Writes the low byte first, or the high byte first when reversed: a length of 300 (0x012C) in two
// bytes is 2C 01, reversed 01 2C.
void put_prefix(uint8_t* at, uint32_t value, int bytes, bool reversed) {
    for (int i = 0; i < bytes; ++i) {
        int shift = reversed ? 8 * (bytes - 1 - i) : 8 * i;
        at[i] = uint8_t(value >> shift);
    }
}

}  // namespace

// The size in bytes of text, without prefix or terminator. A maximum of 10 gives 10 for the
// CHARACTER kinds, 9 for the NUL-terminated one, 20 for GRAPHIC and 18 for NUL-terminated GRAPHIC.
uint32_t zar2_area_capacity(const MessageArea& area) {
    switch (area.kind) {
    case kAreaChar: case kAreaCharVar: case kAreaCharVar4: case kAreaCharVarRev:
        return area.maximum;
    case kAreaCharNul:
        return area.maximum ? area.maximum - 1 : 0;
    case kAreaGraphic: case kAreaGraphicVar: case kAreaGraphicVar4: case kAreaGraphicVarRev:
        return 2 * area.maximum;
    case kAreaGraphicNul:
        return area.maximum ? 2 * (area.maximum - 1) : 0;
    default:
        return 0;
    }
}

uint32_t zar2_area_store(const MessageArea& area, const char* text, uint32_t length) {
    uint32_t capacity = zar2_area_capacity(area);
    // The cut is silent and the result stays kMsgOk, so a caller that must report truncation
    // compares its length with the capacity itself, as zar2_msg_get_piece does.
    if (length > capacity)
        length = capacity;
    uint8_t* d = area.data;
    switch (area.kind) {
    case kAreaChar:
        // The whole area is blanked before the copy, so 5 bytes of text in an area of 8 leave 3
        // trailing blanks and nothing of an earlier piece.
        std::memset(d, ' ', area.maximum);
        std::memcpy(d, text, length);
        return kMsgOk;
    case kAreaGraphic:
        for (uint32_t i = 0; i < area.maximum; ++i)
            d[2 * i] = d[2 * i + 1] = ' ';
        std::memcpy(d, text, length);
        return kMsgOk;
    case kAreaCharNul:
        std::memcpy(d, text, length);
        d[length] = 0;
        return kMsgOk;
    case kAreaGraphicNul:
        std::memcpy(d, text, length);
        d[length] = d[length + 1] = 0;
        return kMsgOk;
    case kAreaCharVar: case kAreaCharVarRev:
        put_prefix(d, length, 2, area.kind == kAreaCharVarRev);
        std::memcpy(d + 2, text, length);
        return kMsgOk;
    case kAreaGraphicVar: case kAreaGraphicVarRev:
        // The prefix of a GRAPHIC kind counts two-byte characters, so 40 bytes of text are stored
        // with a prefix of 20.
        put_prefix(d, length / 2, 2, area.kind == kAreaGraphicVarRev);
        std::memcpy(d + 2, text, length);
        return kMsgOk;
    case kAreaCharVar4:
        put_prefix(d, length, 4, false);
        std::memcpy(d + 4, text, length);
        return kMsgOk;
    case kAreaGraphicVar4:
        put_prefix(d, length / 2, 4, false);
        std::memcpy(d + 4, text, length);
        return kMsgOk;
    default:
        return kMsgUnusableKind;
    }
}

uint32_t zar2_msg_get_piece(const ConditionToken& token, const MessageArea& area, int32_t* index) {
    if (!zar2_token_valid(token))
        return kMsgBadToken;
    const char* inserts[9];
    uint32_t lengths[9], count = 0;
    uint32_t code = zar2_token_inserts(token, inserts, lengths, &count);
    // A token without a record is no error here: its message is fetched with no inserts.
    if (code == kMsgNoInstance)
        count = 0;
    else if (code != kMsgOk)
        return code;

    char* text = nullptr;
    uint32_t length = 0;
    code = zar2_msg_text(token, count, inserts, &text, &length);
    if (code != kMsgOk)
        return code;
    // An index outside the text (negative, or past its end) yields an empty piece and ends.
    uint32_t from = 0;
    if (*index > 0)
        from = uint32_t(*index) < length ? uint32_t(*index) : length;
    else if (*index < 0)
        from = length;
    uint32_t capacity = zar2_area_capacity(area);
    // With a text of 200 bytes and a capacity of 80, successive calls store 80, 80 and 40 bytes,
    // and *index goes from 0 to 80, to 160 and back to 0. The first two calls answer
    // kMsgTruncated.
    uint32_t rest = length - from;
    code = zar2_area_store(area, text + from, rest);
    if (code == kMsgOk) {
        // A rest that just fills the area is the last piece, so no further call is needed to fetch
        // an empty one.
        if (rest > capacity) {
            *index = int32_t(from + capacity);
            code = kMsgTruncated;
        } else {
            *index = 0;
        }
    }
    // The text is freed even when the area refused it. A failed free is reported only if nothing
    // else went wrong, so it can't hide kMsgTruncated, which tells the caller to call again.
    uint32_t freed = zar2_msg_free_text(text);
    return code != kMsgOk ? code : freed;
}

extern "C" {

// The function must not be inlined: the descriptor is looked up from the address of its first
// parameter and its own return address, which have to belong to the caller's real call.
__attribute__((noinline)) RT_READS_ARGUMENT_AREA void ZARMGET(const ConditionToken* token, void* area, int32_t* index,
                                        ConditionToken* feedback) {
    bool marked = false;
    // The frame base lies 8 bytes below the first argument (taken from the parameter's address:
    // a realigned frame keeps its frame pointer away from the arguments).
    const auto* frame = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(&token) - 8);
    const void* descriptor = zar2_marked_descriptor(frame, __builtin_return_address(0), 2, &marked);
    MessageArea where{kAreaChar, static_cast<uint8_t*>(area), kAreaWithoutDescriptor};
    uint32_t code = kMsgOk;
    if (descriptor) {
        // The area's kind decides how the text is stored; a kind that cannot hold a message
        // text is refused when the text is stored.
        Zar2StringArgument a = zar2_examine_string(descriptor, area);
        if (a.kind == kKindNotString)
            code = kMsgNotString;
        where = MessageArea{a.kind, a.data, a.maximum};
    }
    // A missing token outranks an unsuitable descriptor, whose code is kept until here; no text is
    // fetched unless all these checks pass.
    if (!token)
        code = kMsgBadToken;
    else if (!area || !index)
        code = kMsgNotString;
    else if (code == kMsgOk)
        code = zar2_msg_get_piece(*token, where, index);
    zar2_result_store(feedback, zar2_msg_code_token(code));
}

void _ZAR2MGET(const ConditionToken* token, int32_t* insert_count, const char* const* inserts, char* buffer,
               int32_t* buffer_length, int32_t* message_length, ConditionToken* feedback) {
    uint32_t code;
    int32_t count = insert_count ? *insert_count : 0;
    // Cleared before the checks, so a call that fails still leaves a length of 0.
    if (message_length)
        *message_length = 0;
    if (!token || !zar2_token_valid(*token))
        code = kMsgBadToken;
    else if (count < 0 || count > 9 || (count > 0 && !inserts))
        code = kMsgInsertNumber;
    else if (!buffer || !buffer_length || *buffer_length < 0)
        code = kMsgNotString;
    else {
        char* text = nullptr;
        uint32_t length = 0;
        code = zar2_msg_text(*token, uint32_t(count), inserts, &text, &length);
        if (code == kMsgOk) {
            uint32_t capacity = uint32_t(*buffer_length);
            // A text of 300 bytes in a buffer of 256 gives a length of 256 and kMsgTruncated. The
            // length is what was copied, not what the text needs, and no NUL is added.
            uint32_t n = length < capacity ? length : capacity;
            std::memcpy(buffer, text, n);
            if (message_length)
                *message_length = int32_t(n);
            if (length > capacity)
                code = kMsgTruncated;
            uint32_t freed = zar2_msg_free_text(text);
            if (code == kMsgOk)
                code = freed;
        }
    }
    zar2_result_store(feedback, zar2_msg_code_token(code));
}

}  // extern "C"
