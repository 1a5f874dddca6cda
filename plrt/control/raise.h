// The one place where the library's routines raise a PL/I condition. A raiser names the
// condition code, the ONCODE family and the subcode; the raise fills the current PL/I condition
// block and signals it through KVABERRI. Unit tests may install a hook that sees the
// conditions instead.
#pragma once

#include <cstdint>

namespace plrt {

// Condition codes and their ONCODE families (family = code + 1) as the raisers use them.
enum ConditionCode : uint8_t {
    kCondZeroDivide = 1,
    kCondFixedOverflow = 2,
    kCondSubscriptRange = 9,
    kCondError = 11,
};

enum : uint8_t {
    kFamilyZeroDivide = 2,
    kFamilyFixedOverflow = 3,
    kFamilySubscriptRange = 10,
    kFamilyCommonLayer = 255,   // ERROR family of the common layer's and the engine's errors
    kSubcodeLibrary = 0x20,     // raised by the library or detected by the processor
};

// Raises the condition; returns when the raise returns (the condition is disabled, its
// ON-unit returned normally, or a handler resumed it).
void raise_condition(uint8_t code, uint8_t family, uint8_t subcode);

using RaiseHook = void (*)(uint8_t code, uint8_t family, uint8_t subcode);
// Installs a hook (NULL restores the default); returns the previous one.
RaiseHook set_raise_hook(RaiseHook hook);
// True while a test hook is installed: raisers that trap on purpose (the decimal engine's zero
// divisor) raise through the hook instead.
bool raise_hook_installed();

}  // namespace plrt
