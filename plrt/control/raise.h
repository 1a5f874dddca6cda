// The one place where the library's routines raise a PL/I condition. A raiser names the
// condition code, the ONCODE family and the subcode; the raise fills the current PL/I condition
// block and signals it through KVABERRI. The raise routines are the library's service object
// plrt/control/raise_service.cpp, which a unit test may replace by linking a recorder.
#pragma once

#include <cstdint>

#include "rt/pli_condition.h"

namespace plrt {

// Condition codes and their ONCODE families (family = code + 1) as the raisers use them.
enum ConditionCode : uint8_t {
    kCondZeroDivide = 1,
    kCondFixedOverflow = 2,
    kCondSize = 3,
    kCondConversion = 4,
    kCondOverflow = 5,
    kCondStringSize = 7,
    kCondStringRange = 8,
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
    kFamilyStringRange = 9,
    kFamilySubscriptRange = 10,
    kFamilyConversionFailed = 245,  // ERROR 245/31: a CONVERSION ON-unit repaired nothing
    kFamilyFormatItem = 247,        // ERROR 247/0: a bad E format item
    kFamilyCommonLayer = 255,   // ERROR family of the common layer's and the engine's errors
    kSubcodeLibrary = 0x20,     // raised by the library or detected by the processor
};

// Raises the condition; returns when the raise returns (the condition is disabled, its
// ON-unit returned normally, or a handler resumed it).
void raise_condition(uint8_t code, uint8_t family, uint8_t subcode);

// Signals the condition that a raiser has already filled into the block (the calling thread's
// current block) through KVABERRI; returns what KVABERRI answers.
uint32_t signal_condition_block(PliConditionBlock* block);

// ZERODIVIDE as the processor raises it: an integer division of 1 by 0, whose divide exception
// the PL/I condition handler maps to ZERODIVIDE and resumes past the dividing instruction.
void trap_zero_divide();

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


}  // namespace plrt
