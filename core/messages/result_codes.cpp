// The end of every message service: its internal result code becomes a condition token.
#include <cstdio>

#include "messages/messages.h"

namespace {

// Searches a fixed table from the top for an internal code and builds the token from the condition
// number beside it. Several codes share a condition, as kMsgFileNotFound and kMsgFileMissing do
// with ZAR0458, so a token does not tell which code it came from.
struct CodeToken {
    uint32_t code;
    int ctval;
};

constexpr CodeToken kCodeTokens[] = {
    {kMsgOk, ctv::kSuccess},
    {kMsgFileNotFound, ctv::ZAR0458},
    {kMsgNumberMissing, ctv::ZAR0454},
    {kMsgFileMissing, ctv::ZAR0458},
    {kMsgNoSuchInsert, ctv::ZAR0450},
    {kMsgFreeFailed, ctv::ZAR3805},
    {kMsgUnusableKind, ctv::ZAR0101},
    {kMsgUnusableKind2, ctv::ZAR0101},
    {kMsgInsertNumber, ctv::ZAR0553},
    {kMsgTruncated, ctv::ZAR0455},
    {kMsgNoInstance, ctv::ZAR0462},
    {kMsgCounterWrapped, ctv::ZAR0461},
    {kMsgInsertTooLong, ctv::ZAR0463},
    {kMsgInstanceFailed, ctv::ZAR0464},
    {kMsgFlagValue, ctv::ZAR0465},
    {kMsgNoQualifyingData, ctv::ZAR0466},
    {kMsgPoolStorage, ctv::ZAR3804},
    {kMsgWindowThread, ctv::ZAR3452},
    {kMsgBadDestination, ctv::ZAR0451},
    {kMsgWindowShow, ctv::ZAR3453},
    {kMsgReplyStorage, ctv::ZAR3451},
    {kMsgInstanceStorage, ctv::ZAR0459},
    {kMsgQueueFull, ctv::ZAR0460},
    {kMsgOutputFile, ctv::ZAR0457},
    {kMsgBadToken, ctv::ZAR0102},
    {kMsgNotString, ctv::ZAR0501},
    {kMsgNoDescriptor, ctv::ZAR0502},
    {kMsgNoNul, ctv::ZAR0505},
};

}  // namespace

ConditionToken zar2_msg_code_token(uint32_t code) {
    for (const CodeToken& c : kCodeTokens) {
        if (c.code == code)
            return zar2_ctval(c.ctval);
    }
    // A code without a row, such as an unlisted error that _ZAR2MOUT passes on from put_message,
    // becomes ZAR3102 with its decimal number as the insert.
    ConditionToken token = zar2_ctval(ctv::ZAR3102);
    // The largest value, 4294967295, takes ten digits and a NUL, so 12 bytes hold every code.
    char number[12];
    std::snprintf(number, sizeof number, "%u", code);
    const char* inserts[1] = {number};
    zar2_set_error_inserts(token, 1, inserts);
    return token;
}
