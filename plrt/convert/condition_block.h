// The conversion package's view of the current PL/I condition block, and the CONVERSION, SIZE,
// STRINGSIZE, OVERFLOW and ERROR raisers of the conversion entries.
//
// The block is the PL/I member's per-condition-level block (172 bytes); the conversion entries
// read and write only the fields laid out here. Until the PL/I member provides the thread's
// current block, each thread has a block of its own here (condition_block.cpp), and the member
// installs its accessor with set_condition_block_source.
//
// The retry of a CONVERSION: an entry that owns a retry point is an assembly shell
// (retry_shells.S) with a standard frame; it records (frame, restart address, stack position) in
// the block before the body scans. When a CONVERSION ON-unit has assigned ONSOURCE or ONCHAR,
// the PL/I condition handler calls restart_conversion(block), which resets the conversion
// context and the assigned flags and resumes at the restart address: the shell calls its body
// again on the repaired text and restores the caller's EBX, ESI and EDI from its own frame.
#pragma once

#include <cstdint>

#include "rt/descriptors.h"

namespace plrt::convert {

struct OnString {
    const void* address;
    StringDescriptor descriptor;
};
RT_LAYOUT_SIZE(OnString, 12);

struct RetryPoint {
    uint32_t frame;
    uint32_t restart;
    uint32_t stack;
};
RT_LAYOUT_SIZE(RetryPoint, 12);

// ON string selectors (1-based in the block's table).
enum : int { kOnFile = 1, kOnChar = 2, kOnSource = 3, kOnKey = 4, kDataField = 5, kOnGSource = 6 };

enum : uint8_t {  // valid ON strings (+18)
    kValidOnFile = 0x80, kValidOnChar = 0x40, kValidOnSource = 0x20, kValidOnGSource = 0x04,
};
enum : uint8_t {  // assigned by the ON-unit (+20)
    kAssignedOnSource = 0x80, kAssignedOnChar = 0x40, kAssignedOnGSource = 0x20,
};
enum : uint8_t {  // conversion context (+21)
    kContextHeld = 0x80, kContextStreamInput = 0x40, kContextStream = 0x20, kContextGraphic = 0x10,
};
inline constexpr uint8_t kNoPendingSubcode = 0xFF;

struct PliConditionBlock {
    char eyecatcher[3];          // "OCA"
    uint8_t zero;
    PliConditionBlock* older;
    uint8_t code;                // 8
    uint8_t family;
    uint8_t subcode;
    uint8_t pending_subcode;     // 11: pending CONVERSION subcode, 0xFF none
    const void* qualifier;       // 12
    uint16_t oncode;             // 16
    uint8_t valid_strings;       // 18
    uint8_t valid_values;        // 19
    uint8_t assigned;            // 20
    uint8_t context;             // 21
    uint8_t handling;            // 22
    uint8_t reserved23;
    uint32_t oncount;            // 24
    OnString on_strings[7];      // 28: by selector 1-7
    OnString onloc;              // 112
    uint32_t handler_frame;      // 124
    uint32_t handler_address;    // 128
    uint32_t token_length;       // 132
    uint8_t token[12];           // 136
    uint8_t storage_mark[4];     // 148
    RetryPoint retry;            // 152
    uint8_t further[8];          // 164

    OnString& on(int selector) { return on_strings[selector - 1]; }
};
RT_LAYOUT_SIZE(PliConditionBlock, 172);
RT_LAYOUT_AT(PliConditionBlock, code, 8);
RT_LAYOUT_AT(PliConditionBlock, pending_subcode, 11);
RT_LAYOUT_AT(PliConditionBlock, valid_strings, 18);
RT_LAYOUT_AT(PliConditionBlock, context, 21);
RT_LAYOUT_AT(PliConditionBlock, on_strings, 28);
RT_LAYOUT_AT(PliConditionBlock, retry, 152);

// The calling thread's current PL/I condition block.
PliConditionBlock* current_condition_block();
using ConditionBlockSource = PliConditionBlock* (*)();
void set_condition_block_source(ConditionBlockSource source);  // NULL: this package's own block

// The stream hook KVABSCVA: takes the pending CONVERSION subcode (adjusted in stream input),
// stores it at *subcode and resets the pending subcode to 0xFF. Stream I/O installs its own.
using StreamSubcodeHook = void (*)(uint8_t* subcode);
void set_stream_subcode_hook(StreamSubcodeHook hook);  // NULL: the package's default

// CONVERSION protocol. Set-up (only when none of the context bits 0x80, 0x40, 0x10 is set):
// ONSOURCE := the text, marked valid, and the retry point recorded. Returns true when done.
bool conversion_setup(PliConditionBlock* b, const void* text, uint32_t length, const RetryPoint* retry);
// Raise for the offending character at `offending` with the raiser's own subcode. Returns when
// the raise returns (CONVERSION disabled).
void conversion_raise(PliConditionBlock* b, const uint8_t* offending, uint8_t subcode);
// Normal end: the valid flags of ONSOURCE, ONCHAR and ONGSOURCE are cleared.
inline void conversion_end(PliConditionBlock* b) { b->valid_strings &= 0x9B; }

// True when the ON-unit of the CONVERSION just raised assigned what restarts the conversion.
bool conversion_retry_requested(const PliConditionBlock* b);
// Resets the conversion context and the assigned flags and resumes at the block's retry point.
[[noreturn]] void restart_conversion(PliConditionBlock* b);

// Other conditions of the conversion entries (qualifier 0, no ON string valid; the valid ON
// values become ONLOC alone unless keep_values).
void raise_size(bool always_32 = false);   // subcode 1 while the context marks stream I/O
void raise_stringsize(bool keep_values = false);
void raise_overflow();
void raise_error(uint8_t family, uint8_t subcode);

}  // namespace plrt::convert

// Assembly: jumps to a retry point (EBP, ESP and EIP from the record).
extern "C" [[noreturn]] void KVABCRTY(const plrt::convert::RetryPoint* retry);
