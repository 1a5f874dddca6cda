// Condition tokens: the 12-byte values in which every error and condition crosses the system.
#pragma once

#include <cstring>

#include "rt/abi.h"

struct ConditionToken {
    int16_t value1;        // case 1: severity 0-4
    int16_t value2;        // case 1: message number 0-9999
    uint8_t flags;         // bits 7-6 case, bits 5-3 severity, bits 2-0 control
    char facility[3];      // "ZAR" common layer, "KVA" PL/I library
    uint32_t instance;     // index of the instance-specific information, 0 for none

    int token_case() const { return flags >> 6; }
    int severity() const { return (flags >> 3) & 7; }
    int control() const { return flags & 7; }
    // Success is decided on the first 8 bytes; the instance word does not count.
    // (No static of zero bytes: a function-local static of an inline function is a unique
    // symbol, and a module that binds one can no longer be unloaded.)
    bool is_success() const {
        uint32_t words[2];
        std::memcpy(words, this, 8);
        return (words[0] | words[1]) == 0;
    }
    bool same_condition(const ConditionToken& other) const {
        return std::memcmp(this, &other, 8) == 0;
    }
};
RT_LAYOUT_SIZE(ConditionToken, 12);
RT_LAYOUT_AT(ConditionToken, value2, 2);
RT_LAYOUT_AT(ConditionToken, flags, 4);
RT_LAYOUT_AT(ConditionToken, facility, 5);
RT_LAYOUT_AT(ConditionToken, instance, 8);

// Severity letters of message identifiers (ZAR3459I).
inline constexpr char kSeverityLetters[] = "IWESC";

RT_EXTERN_C const ConditionToken _ZARCTVAL[340];
