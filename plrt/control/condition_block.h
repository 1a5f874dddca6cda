// The conversion package's CONVERSION protocol on the current PL/I condition block, and the
// SIZE, STRINGSIZE, OVERFLOW and ERROR raisers of the conversion entries.
//
// The block is the PL/I member's (rt/pli_condition.h): the calling thread's current block,
// plrt::control::current_block(). The conversion entries read and write only the fields of the
// protocol: code, family, subcode, pending CONVERSION subcode, qualifier, the valid and
// assigned flags, the conversion context, the ON strings and the retry point.
//
// The retry of a CONVERSION: an entry that owns a retry point is an assembly shell
// (retry_shells.S) with a standard frame; it records (frame, restart address, stack position) in
// the block before the body scans. When a CONVERSION ON-unit has assigned ONSOURCE or ONCHAR
// (conversion_retry_requested), the PL/I condition handler resets the block for the retry
// (prepare_conversion_retry) and goes to the retry point: the shell's restart label, which
// calls its body again on the repaired text and restores the caller's EBX, ESI and EDI from its
// own frame.
#pragma once

#include <cstdint>

#include "rt/descriptors.h"
#include "rt/pli_condition.h"

namespace plrt::convert {

using PliConditionBlock = ::PliConditionBlock;
using OnString = PliOnString;
using RetryPoint = PliRetryPoint;

// ON string selectors (1-based in the block's table).
enum : int { kOnFile = 1, kOnChar = 2, kOnSource = 3, kOnKey = 4, kDataField = 5, kOnGSource = 6 };
inline PliOnString& on_string(PliConditionBlock* b, int selector) { return b->strings[selector - 1]; }

using ::kAssignedOnChar;
using ::kAssignedOnGSource;
using ::kAssignedOnSource;
using ::kValidOnChar;
using ::kValidOnFile;
using ::kValidOnGSource;
using ::kValidOnSource;
enum : uint8_t {  // conversion context
    kContextHeld = kConvEnclosing, kContextStreamInput = kConvStreamInput, kContextStream = kConvStreamIo,
    kContextGraphic = kConvGraphic,
};
inline constexpr uint8_t kNoPendingSubcode = 0xFF;

// The calling thread's current PL/I condition block (plrt/control/raise_service.cpp).
PliConditionBlock* current_condition_block();

// CONVERSION protocol. Set-up (only when none of the context bits 0x80, 0x40, 0x10 is set):
// ONSOURCE := the text, marked valid, and the retry point recorded. Returns true when done.
bool conversion_setup(PliConditionBlock* b, const void* text, uint32_t length, const RetryPoint* retry);
// Raise for the offending character at `offending` with the raiser's own subcode. Returns when
// the raise returns (CONVERSION disabled).
void conversion_raise(PliConditionBlock* b, const uint8_t* offending, uint8_t subcode);
// Normal end: the valid flags of ONSOURCE, ONCHAR and ONGSOURCE are cleared.
inline void conversion_end(PliConditionBlock* b) { b->valid_strings &= 0x9B; }

// True when the ON-unit of the CONVERSION just raised assigned what restarts the conversion:
// ONGSOURCE for a GRAPHIC source (context bit 0x10), else ONSOURCE or ONCHAR.
bool conversion_retry_requested(const PliConditionBlock* b);
// Resets the block for the restart of the conversion and returns its retry point. The
// condition is over: qualifier, ONCODE, ONCOUNT, valid flags and handling state are cleared;
// the conversion context is cleared, so that the restarted entry sets itself up again; the
// assigned flags are cleared, except in stream input (context bit 0x40), whose item reader
// reads them after the restart.
RetryPoint prepare_conversion_retry(PliConditionBlock* b);
// prepare_conversion_retry, then straight to the retry point. Only for a caller that has no
// condition handling to unwind; the PL/I condition handler goes there itself.
[[noreturn]] void restart_conversion(PliConditionBlock* b);

// Other conditions of the conversion entries (qualifier 0, no ON string valid; the valid ON
// values become ONLOC alone unless keep_values).
void raise_size(bool always_32 = false, bool keep_values = false);  // subcode 1 while the context marks stream I/O
void raise_stringsize(bool keep_values = false);
void raise_overflow();
void raise_error(uint8_t family, uint8_t subcode);

}  // namespace plrt::convert

// Assembly: jumps to a retry point (EBP, ESP and EIP from the record).
extern "C" [[noreturn]] void KVABCRTY(const plrt::convert::RetryPoint* retry);

namespace plrt::convert {
// The GRAPHIC form of the protocol. Set-up (under the same rule as conversion_setup): the
// ONGSOURCE-assigned flag cleared, ONGSOURCE := the GRAPHIC source of n characters, marked
// valid, the retry point recorded and context bit 0x10 set; returns the bit's previous value
// (true when it was set), which graphic_conversion_end puts back.
bool graphic_conversion_setup(PliConditionBlock* b, const void* source, uint32_t characters, const RetryPoint* retry);
// Normal end: context bit 0x10 as it was, the ONGSOURCE-assigned flag cleared and, unless the
// bit was set before, the valid flags of ONSOURCE, ONCHAR and ONGSOURCE cleared.
void graphic_conversion_end(PliConditionBlock* b, bool was_graphic);
}  // namespace plrt::convert
