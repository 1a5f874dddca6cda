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
    kCondSize = 3,
    kCondConversion = 4,
    kCondOverflow = 5,
    kCondStringSize = 7,
    kCondSubscriptRange = 9,
    kCondError = 11,
    // Conditions of the file and stream routines; their families are given with each raise.
    kCondUndefinedFile = 17,
    kCondEndFile = 18,
    kCondTransmit = 19,
    kCondEndPage = 21,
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
// True while a test hook is installed: raisers that trap on purpose (the decimal engine's zero
// divisor) raise through the hook instead.
bool raise_hook_installed();

// Conditions of the file and stream routines carry a qualifier (the file constant, ONFILE; 0
// for none) and answer what KVABERRI answers: 1 when an ENDPAGE ON-unit was found and ran (the
// caller then skips its implicit action), 0 otherwise.
enum : uint8_t {
    kFamilyUndefinedFile = 18,
    kFamilyEndFile = 19,
    kFamilyTransmit = 20,
    kFamilyEndPage = 22,
};
int raise_file_condition(uint8_t code, uint8_t family, uint8_t subcode, const void* qualifier);

using FileRaiseHook = int (*)(uint8_t code, uint8_t family, uint8_t subcode, const void* qualifier);
// Installs a hook for the raises with a qualifier (NULL restores the default); returns the
// previous one. Without a hook: ENDPAGE and STRINGSIZE return 0 (no ON-unit: ENDPAGE takes its
// implicit action, STRINGSIZE is disabled), every other condition goes to the plain hook.
FileRaiseHook set_file_raise_hook(FileRaiseHook hook);

}  // namespace plrt
