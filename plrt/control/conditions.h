// What the PL/I member knows about each condition: the 26 condition codes with their ONCODE
// bases, ONCONDID values, prefix bits, name messages and attributes; the ONCODE bases of the
// ERROR-group families; the message number of each (family, subcode); and the internal routines
// of the raising and handling code that the other files of the member share.
#pragma once

#include <cstdint>

#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "rt/abi.h"
#include "rt/pli_condition.h"
#include "rt/pli_process.h"

struct MemberBlock;
struct ConditionInfoBlock;

namespace plrt::control {

enum : uint8_t {
    kCondZeroDivide = 1, kCondFixedOverflow = 2, kCondSize = 3, kCondConversion = 4,
    kCondOverflow = 5, kCondUnderflow = 6, kCondStringSize = 7, kCondStringRange = 8,
    kCondSubscriptRange = 9, kCondArea = 10, kCondError = 11, kCondFinish = 12, kCondCheck = 13,
    kCondCondition = 14, kCondKey = 15, kCondRecord = 16, kCondUndefinedFile = 17,
    kCondEndFile = 18, kCondTransmit = 19, kCondName = 20, kCondEndPage = 21, kCondStorage = 22,
    kCondInvalidOp = 23, kCondPending = 24, kCondAttention = 25, kCondNewCondition = 26,
};

enum : uint8_t {  // attributes
    kAttrEnabled = 0x01, kAttrQualified = 0x02, kAttrReturnRule = 0x04, kAttrError = 0x08,
    kAttrMessage = 0x10,
};

enum : uint8_t {  // FINISH subcodes
    kFinishEnd = 0x60, kFinishStop = 0x80, kFinishExit = 0xA0, kFinishError = 0xC0,
};

struct ConditionInfo {
    const char* name;
    const char* short_name;
    uint16_t oncode_base;
    uint8_t oncondid;
    uint16_t name_message;
    uint8_t attributes;
};

// Code 1-26; NULL for any other code.
const ConditionInfo* condition_info(uint8_t code);
inline uint32_t prefix_bit(uint8_t code) { return code >= 1 && code <= 26 ? 0x80000000u >> code : 0; }

struct MessageRef {
    uint16_t number;
    uint8_t severity;   // 0-4
};
// The message of (family, subcode); number 0 for a pair the table does not hold.
MessageRef condition_message(uint8_t family, uint8_t subcode);
// The ONCODE of (code, family, subcode).
uint16_t compute_oncode(uint8_t code, uint8_t family, uint8_t subcode);

// The PL/I condition a math message of the common layer becomes, from the function code of its
// qualifying data (the math message table).
struct MathCondition {
    uint8_t code, family, subcode;
};
MathCondition math_condition(uint32_t function, int message);

// The member block in PLILCB2.
extern "C" {
RT_MODULE_LOCAL extern uint8_t plrt_member_block_data[];
}
extern "C" MemberBlock* plrt_member_block();

// Blocks of the calling thread, looked up on every condition and every converted item: inline,
// so that the lookup is the one call into the core.
inline PliThreadAnchor* thread_anchor() {
    return static_cast<PliThreadAnchor*>(_ZAR2GETLOCALDATA(reinterpret_cast<MemberBlock*>(plrt_member_block_data)));
}
inline PliConditionBlock* current_block() {
    PliThreadAnchor* a = thread_anchor();
    return a ? a->current : nullptr;
}
// Clears the fields of a condition that is over (qualifier, ONCODE, valid, assigned, state, ONCOUNT).
void clear_condition(PliConditionBlock* b);

// Fills the current block with the code bytes (qualifier 0, no valid strings) and raises it.
uint32_t raise_codes(uint8_t code, uint8_t family, uint8_t subcode, uint8_t valid_values = 0,
                     const void* qualifier = nullptr, uint8_t valid_strings = 0);

// The end of the run for a FINISH that ends it: PLIRETV + 1000 for STOP and EXIT, else + 2000.
[[noreturn]] void end_run(uint8_t finish_subcode);

// A condition that arises while the run ends, when no condition can be raised any more (output
// of a file that the end closes fails): its message is written, and the run ends as a failed
// run, its final code 2000 higher (once).
void end_of_run_failure(uint8_t code, uint8_t family, uint8_t subcode, const void* file);

// The condition message with its location line (flags 0x40) or a calling trace (0x80), or with
// neither a heading and the calling trace.
void write_condition_message(PliConditionBlock* b, const ConditionInfoBlock* cib, uint8_t flags);
// The same texts as one CHARACTER VARYING value from the user heap (freed with _KVAPPGDB): the
// heading or message and the lines after it, each ended by a carriage return and line feed;
// *length is its size with the prefix.
void* condition_text(PliConditionBlock* b, const ConditionInfoBlock* cib, uint8_t flags, uint32_t* length);
// Writes one message of the library's message file to the message output, with insert 1.
void write_kva_message(uint16_t number, const char* insert, int severity);

// Closes every open file at termination (the I/O subsystem's close_all_files with the kind).
void close_open_files(int kind);

}  // namespace plrt::control

