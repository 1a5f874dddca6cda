// A caller's output area for a message text, by its string kind, and storing a piece of text
// into it: fixed kinds are blank-filled first, NUL-terminated kinds get their NUL, prefixed
// kinds their 2-byte or 4-byte length (byte-reversed where the kind says so). A copy never
// exceeds the area.
#pragma once

#include <cstdint>

#include "rt/token.h"

enum MessageAreaKind : int {
    kAreaChar = 2,            // CHARACTER(n)
    kAreaCharNul = 3,         // NUL-terminated CHARACTER(n)
    kAreaCharVar = 4,         // CHARACTER VARYING: 2-byte prefix
    kAreaCharVar4 = 5,        // 4-byte prefix
    kAreaGraphic = 9,         // GRAPHIC(n): n two-byte characters
    kAreaGraphicNul = 10,
    kAreaGraphicVar = 11,
    kAreaGraphicVar4 = 12,
    kAreaCharVarRev = 53,     // CHARACTER VARYING with a byte-reversed prefix
    kAreaGraphicVarRev = 56,
};

struct MessageArea {
    int kind;
    uint8_t* data;
    uint32_t maximum;         // in characters (two bytes each for GRAPHIC kinds)
};

// The bytes of text that the area can take; 0 for a kind that cannot hold a message.
uint32_t zar2_area_capacity(const MessageArea& area);
// Stores length bytes of text (at most the capacity). kMsgUnusableKind for another kind.
uint32_t zar2_area_store(const MessageArea& area, const char* text, uint32_t length);

// ZARMGET's work: the piece of the token's message at *index into the area; *index moves on
// by the capacity while more text follows (result kMsgTruncated) and becomes 0 with the last.
uint32_t zar2_msg_get_piece(const ConditionToken& token, const MessageArea& area, int32_t* index);
