// The one place where the library's routines raise a PL/I condition. A raiser names the
// condition code, the ONCODE family and the subcode; the raise fills the current PL/I condition
// block and signals it through KVABERRI once that exists. Until then the raise goes to a
// replaceable hook: tests install one to see the conditions; the default hook reports the
// condition on standard error and ends the run as an unhandled condition would.
#pragma once

#include <cstdint>

namespace plrt {

// Condition codes and their ONCODE families (family = code + 1) as the raisers use them.
enum ConditionCode : uint8_t {
    kCondZeroDivide = 1,
    kCondFixedOverflow = 2,
    kCondSize = 3,
    kCondConversion = 4,
    kCondOverflow = 5,
    kCondStringSize = 7,
    kCondSubscriptRange = 9,
    kCondError = 11,
};

enum : uint8_t {
    kFamilyZeroDivide = 2,
    kFamilyFixedOverflow = 3,
    kFamilySize = 4,
    kFamilyConversion = 5,
    kFamilyOverflow = 6,
    kFamilyStringSize = 8,
    kFamilySubscriptRange = 10,
    kFamilyConversionFailed = 245,  // ERROR 245/31: a CONVERSION ON-unit repaired nothing
    kFamilyFormatItem = 247,        // ERROR 247/0: a bad E format item
    kFamilyCommonLayer = 255,   // ERROR family of the common layer's and the engine's errors
    kSubcodeLibrary = 0x20,     // raised by the library or detected by the processor
};

// Raises the condition; returns when the raise returns (the condition is disabled, its
// ON-unit returned normally, or a handler resumed it).
void raise_condition(uint8_t code, uint8_t family, uint8_t subcode);

using RaiseHook = void (*)(uint8_t code, uint8_t family, uint8_t subcode);
// Installs a hook (NULL restores the default); returns the previous one.
RaiseHook set_raise_hook(RaiseHook hook);
// True while a hook other than the default is installed. The processor-exception path is not
// in place yet, so raisers that must trap on purpose (the decimal engine's zero divisor) raise
// through the hook instead when one is installed.
bool raise_hook_installed();

}  // namespace plrt
