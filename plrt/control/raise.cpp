// Raising PL/I conditions: the current condition block, KVABERRI which turns it into a token of
// facility "KVA" and signals it, the ONCODE and message-number routines, and the raise and
// SIGNAL entries of compiled code.
#include <cstring>

#include "control/conditions.h"
#include "rbcore/services.h"

namespace plrt::control {

// Code, family and subcode keep their old values here; raise_codes overwrites all three on the
// next raise.
void clear_condition(PliConditionBlock* b) {
    b->qualifier = nullptr;
    b->oncode = 0;
    b->valid_strings = 0;
    b->valid_values = 0;
    b->assigned = 0;
    b->state = 0;
    b->oncount = 0;
}

// Fills the thread's current block in place, then lets KVABERRI signal from it. The qualifier is
// stored as a bare pointer, so what it points to must stay valid while the condition is handled.
// Oncode, state and oncount are not touched.
uint32_t raise_codes(uint8_t code, uint8_t family, uint8_t subcode, uint8_t valid_values,
                     const void* qualifier, uint8_t valid_strings) {
    PliConditionBlock* b = _KVAPERNG();
    b->qualifier = qualifier;
    b->code = code;
    b->family = family;
    b->subcode = subcode;
    b->valid_strings = valid_strings;
    b->valid_values = valid_values;
    return KVABERRI();
}

}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

PliConditionBlock* _KVAPERNG() { return current_block(); }
PliConditionBlock* KVAPERNG() { return current_block(); }

// The argument arrives in a register, so callers need the same regparm declaration. Without a
// thread anchor the call does nothing.
__attribute__((regparm(1))) void _KVAPERNS(PliConditionBlock* block) {
    if (PliThreadAnchor* a = thread_anchor())
        a->current = block;
}

// Uses the same lookup as KVABERRI, so the number matches the one in the signalled token.
void KVABETM(uint16_t* number, const uint8_t* family, const uint8_t* subcode) {
    *number = condition_message(*family, *subcode).number;
}

// Raising leaves oncode alone; it is derived here from the three code bytes already in the block.
void KVABEOCA(PliConditionBlock* b) { b->oncode = compute_oncode(b->code, b->family, b->subcode); }

// Takes its input from the current block, so family and subcode must be set before the call.
// Returns 1 after an ENDPAGE unit ran, 2 for an AREA retry, otherwise 0.
uint32_t KVABERRI() {
    PliConditionBlock* b = _KVAPERNG();
    ConditionToken token{};
    token.value1 = 0;
    token.value2 = static_cast<int16_t>(condition_message(b->family, b->subcode).number);
    token.flags = 0x41;
    std::memcpy(token.facility, "KVA", 3);
    ConditionToken fc{};
    ZARSMO(&token, &fc);
    ZARSGL(&token, nullptr, nullptr);
    // Fetched again because _KVAPERNS may have made another block current during the signal.
    b = _KVAPERNG();
    if (b->state & kStateEndPageRan) {
        // Cleared once read, so that a later raise through this block does not report it again.
        b->state &= static_cast<uint8_t>(~kStateEndPageRan);
        return 1;
    }
    if (b->state & kStateAreaRetry) {
        b->state &= static_cast<uint8_t>(~kStateAreaRetry);
        return 2;
    }
    return 0;
}

// The raise entries: code bytes fixed, qualifier 0, no valid strings.
uint32_t _KVAPERFO() { return raise_codes(kCondFixedOverflow, 3, 0x20, kValidOnLoc); }
uint32_t _KVAPERSI() { return raise_codes(kCondSize, 4, 0x20, kValidOnLoc); }
uint32_t _KVAPERSZ() { return raise_codes(kCondStringSize, 8, 0x20, kValidOnLoc); }
uint32_t _KVAPERSR() { return raise_codes(kCondStringRange, 9, 0x20); }
uint32_t KVAPERSR() { return _KVAPERSR(); }
uint32_t _KVAPERSU() { return raise_codes(kCondSubscriptRange, 10, 0x20); }
uint32_t _KVAPERNO() { return raise_codes(kCondError, 235, 0x40); }
uint32_t _KVAPERNL() { return raise_codes(kCondError, 253, 0x83); }
uint32_t KVAPADFO() { return raise_codes(kCondError, 249, 9); }

// SIGNAL: family = code + 1, subcode 0.
uint32_t _KVAPESGU(int32_t code) {
    // Code 2, for example, gives family 3, as in _KVAPERFO, but with subcode 0 instead of 0x20.
    return raise_codes(static_cast<uint8_t>(code), static_cast<uint8_t>(code + 1), 0);
}
uint32_t _KVAPESGN(int32_t code, const PliConditionName* name) {
    // The condition name travels as the qualifier.
    return raise_codes(static_cast<uint8_t>(code), static_cast<uint8_t>(code + 1), 0, 0, name);
}
uint32_t _KVAPESGF(int32_t code, const void* file) {
    return raise_codes(static_cast<uint8_t>(code), static_cast<uint8_t>(code + 1), 0, 0, file,
                       kValidOnFile | kValidOnKey | kValidDataField);
}
uint32_t _KVAPESGC(int32_t code) {
    return raise_codes(static_cast<uint8_t>(code), static_cast<uint8_t>(code + 1), 0, 0, nullptr,
                       kValidOnChar | kValidOnSource | kValidOnGSource);
}

}  // extern "C"
