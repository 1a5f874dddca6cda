// The conversion package's condition protocol on the PL/I member's condition block; see
// condition_block.h.
#include "control/condition_block.h"

#include "control/conditions.h"
#include "control/raise.h"
#include "io/input.h"

namespace plrt::convert {
namespace {


// Shared body of the SIZE, STRINGSIZE, OVERFLOW and ERROR raisers. It fills the thread's current
// block in place, so every field has to be set before the signal at the end.
void raise_plain(uint8_t code, uint8_t family, uint8_t subcode, bool keep_values) {
    PliConditionBlock* b = current_condition_block();
    b->qualifier = nullptr;
    b->valid_strings = 0;
    if (!keep_values)
        b->valid_values = kValidOnLoc;
    b->code = code;
    b->family = family;
    b->subcode = subcode;
    signal_condition_block(b);
}

}  // namespace

bool conversion_setup(PliConditionBlock* b, const void* text, uint32_t length, const RetryPoint* retry) {
    // With one of these bits set nothing is written: the ONSOURCE and retry point already in the
    // block stay, so a retry goes to the entry that recorded them and not to this one.
    if (b->conversion_context & (kContextHeld | kContextStreamInput | kContextGraphic))
        return false;
    on_string(b, kOnSource) = {text, StringDescriptor{kDescriptorString, kStrCharacter, 0, 0, length}};
    b->valid_strings |= kValidOnSource;
    b->retry = *retry;
    return true;
}

void conversion_raise(PliConditionBlock* b, const uint8_t* offending, uint8_t subcode) {
    // A GRAPHIC source has its text in ONGSOURCE, so ONCHAR stays as it is. Otherwise ONCHAR
    // addresses the offending byte in place, with length 1.
    if (!(b->conversion_context & kContextGraphic)) {
        on_string(b, kOnChar) = {offending, StringDescriptor{kDescriptorString, kStrCharacter, 0, 0, 1}};
        b->valid_strings |= kValidOnChar;
    }
    b->code = kCondConversion;
    b->family = kFamilyConversion;
    b->qualifier = nullptr;
    // A subcode already pending is kept; the raiser's own is noted only when the field holds 0xFF.
    if (b->pending_conversion == kNoPendingSubcode)
        b->pending_conversion = subcode;
    b->valid_strings &= uint8_t(~kValidOnFile);
    uint8_t final_subcode = subcode;
    // The stream step: the pending subcode becomes the raise's, completed for stream input.
    KVABSCVA(&final_subcode);
    b->subcode = final_subcode;
    // Flag bits run from 0x80 for selector 1 downwards, so 0xE4 keeps ONFILE, ONCHAR, ONSOURCE and
    // ONGSOURCE and drops selectors 4, 5 and 7.
    b->valid_strings &= 0xE4;
    b->valid_values = kValidOnLoc;
    signal_condition_block(b);
}

bool conversion_retry_requested(const PliConditionBlock* b) {
    uint8_t wanted = (b->conversion_context & kContextGraphic) ? kAssignedOnGSource
                                                               : (kAssignedOnSource | kAssignedOnChar);
    return (b->assigned & wanted) != 0;
}

RetryPoint prepare_conversion_retry(PliConditionBlock* b) {
    // This test has to come before the context is zeroed below, or stream input would lose its
    // assigned flags and state too.
    if (!(b->conversion_context & kContextStreamInput)) {
        b->assigned = 0;
        b->state = 0;
    }
    b->conversion_context = 0;
    b->valid_strings = 0;
    b->valid_values = 0;
    b->qualifier = nullptr;
    b->oncode = 0;
    b->oncount = 0;
    return b->retry;
}

void restart_conversion(PliConditionBlock* b) {
    RetryPoint target = prepare_conversion_retry(b);
    KVABCRTY(&target);
}

void raise_size(bool always_32, bool keep_values) {
    PliConditionBlock* b = current_condition_block();
    uint8_t subcode = (!always_32 && (b->conversion_context & kContextStream)) ? 1 : kSubcodeLibrary;
    raise_plain(kCondSize, kFamilySize, subcode, keep_values);
}

void raise_stringsize(bool keep_values) {
    raise_plain(kCondStringSize, kFamilyStringSize, kSubcodeLibrary, keep_values);
}

void raise_overflow() { raise_plain(kCondOverflow, kFamilyOverflow, kSubcodeLibrary, false); }

void raise_error(uint8_t family, uint8_t subcode) { raise_plain(kCondError, family, subcode, false); }

}  // namespace plrt::convert

namespace plrt::convert {

bool graphic_conversion_setup(PliConditionBlock* b, const void* source, uint32_t characters, const RetryPoint* retry) {
    // Read before the bit is set below. A nested call gets true, and its graphic_conversion_end
    // then leaves the bit and the valid flags to the outer conversion.
    const bool was = b->conversion_context & kContextGraphic;
    if (b->conversion_context & (kContextHeld | kContextStreamInput | kContextGraphic))
        return was;
    // A flag left from an earlier assignment would make conversion_retry_requested ask for a
    // restart that no ON-unit of this conversion wanted.
    b->assigned &= uint8_t(~kAssignedOnGSource);
    on_string(b, kOnGSource) = {source, StringDescriptor{kDescriptorString, kStrGraphic, 0, 0, characters}};
    b->valid_strings |= kValidOnGSource;
    b->retry = *retry;
    b->conversion_context |= kContextGraphic;
    return was;
}

void graphic_conversion_end(PliConditionBlock* b, bool was_graphic) {
    if (!was_graphic)
        b->conversion_context &= uint8_t(~kContextGraphic);
    b->assigned &= uint8_t(~kAssignedOnGSource);
    if (!was_graphic)
        conversion_end(b);
}

}  // namespace plrt::convert
