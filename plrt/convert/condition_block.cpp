// The conversion package's condition protocol; see condition_block.h.
#include "plrt/convert/condition_block.h"

#include "plrt/control/raise.h"

namespace plrt::convert {
namespace {

// The zeroed block has no context bits set, so conversion_setup accepts it. The pending subcode
// must start at 0xFF, because a 0 there would count as pending and displace the first raiser's own
// subcode.
PliConditionBlock make_own_block() {
    PliConditionBlock b{};
    b.eyecatcher[0] = 'O';
    b.eyecatcher[1] = 'C';
    b.eyecatcher[2] = 'A';
    b.pending_subcode = kNoPendingSubcode;
    b.token_length = 12;
    return b;
}

// Each thread gets its own block, while g_source and g_stream_hook below are shared by all
// threads.
thread_local PliConditionBlock t_own_block = make_own_block();

PliConditionBlock* own_block() { return &t_own_block; }

ConditionBlockSource g_source = own_block;

void default_stream_hook(uint8_t* subcode) {
    // The incoming *subcode is ignored: the pending value replaces it, and the reset keeps it from
    // leaking into the next CONVERSION.
    PliConditionBlock* b = current_condition_block();
    *subcode = b->pending_subcode;
    b->pending_subcode = kNoPendingSubcode;
}

StreamSubcodeHook g_stream_hook = default_stream_hook;

void clear_for_raise(PliConditionBlock* b, bool keep_values) {
    b->qualifier = nullptr;
    b->valid_strings = 0;
    if (!keep_values)
        b->valid_values = 0x20;
}

}  // namespace

PliConditionBlock* current_condition_block() { return g_source(); }

void set_condition_block_source(ConditionBlockSource source) { g_source = source ? source : own_block; }

void set_stream_subcode_hook(StreamSubcodeHook hook) { g_stream_hook = hook ? hook : default_stream_hook; }

bool conversion_setup(PliConditionBlock* b, const void* text, uint32_t length, const RetryPoint* retry) {
    // With any of these bits on, the ONSOURCE and retry point already in the block stay untouched.
    if (b->context & (kContextHeld | kContextStreamInput | kContextGraphic))
        return false;
    OnString& s = b->on(kOnSource);
    s.address = text;
    s.descriptor = StringDescriptor{kDescriptorString, kStrCharacter, 0, 0, length};
    b->valid_strings |= kValidOnSource;
    b->retry = *retry;
    return true;
}

void conversion_raise(PliConditionBlock* b, const uint8_t* offending, uint8_t subcode) {
    if (!(b->context & kContextGraphic)) {
        OnString& c = b->on(kOnChar);
        c.address = offending;
        c.descriptor = StringDescriptor{kDescriptorString, kStrCharacter, 0, 0, 1};
        b->valid_strings |= kValidOnChar;
    }
    b->code = kCondConversion;
    b->family = kFamilyConversion;
    b->qualifier = nullptr;
    // A subcode already pending wins over the raiser's: with 7 pending and 9 passed in, the
    // default hook delivers 7.
    if (b->pending_subcode == kNoPendingSubcode)
        b->pending_subcode = subcode;
    b->valid_strings &= uint8_t(~kValidOnFile);
    uint8_t final_subcode = subcode;
    g_stream_hook(&final_subcode);
    b->subcode = final_subcode;
    // 0xE4 keeps the bits 0x80, 0x40, 0x20 and 0x04. ONFILE was cleared before the hook ran, so it
    // is valid here only if the hook set it.
    b->valid_strings &= 0xE4;
    b->valid_values = 0x20;
    raise_condition(kCondConversion, kFamilyConversion, final_subcode);
}

bool conversion_retry_requested(const PliConditionBlock* b) {
    // A graphic conversion restarts only on ONGSOURCE; otherwise either ONSOURCE or ONCHAR is
    // enough.
    uint8_t wanted = (b->context & kContextGraphic) ? kAssignedOnGSource : (kAssignedOnSource | kAssignedOnChar);
    return (b->assigned & wanted) != 0;
}

void restart_conversion(PliConditionBlock* b) {
    RetryPoint target = b->retry;
    // Clearing the context lets conversion_setup accept the block again on the rerun, and clearing
    // the assigned flags keeps an old repair from counting as a new one.
    b->context = 0;
    b->assigned = 0;
    KVABCRTY(&target);
}

void raise_size(bool always_32) {
    PliConditionBlock* b = current_condition_block();
    // For example, context 0x20 gives subcode 1, unless always_32 is set.
    uint8_t subcode = (!always_32 && (b->context & kContextStream)) ? 1 : kSubcodeLibrary;
    clear_for_raise(b, false);
    b->code = kCondSize;
    b->family = kFamilySize;
    b->subcode = subcode;
    raise_condition(kCondSize, kFamilySize, subcode);
}

void raise_stringsize(bool keep_values) {
    PliConditionBlock* b = current_condition_block();
    // With keep_values the valid_values byte stays as it was, instead of becoming 0x20.
    clear_for_raise(b, keep_values);
    b->code = kCondStringSize;
    b->family = kFamilyStringSize;
    b->subcode = kSubcodeLibrary;
    raise_condition(kCondStringSize, kFamilyStringSize, kSubcodeLibrary);
}

void raise_overflow() {
    PliConditionBlock* b = current_condition_block();
    clear_for_raise(b, false);
    b->code = kCondOverflow;
    b->family = kFamilyOverflow;
    b->subcode = kSubcodeLibrary;
    raise_condition(kCondOverflow, kFamilyOverflow, kSubcodeLibrary);
}

void raise_error(uint8_t family, uint8_t subcode) {
    PliConditionBlock* b = current_condition_block();
    // Only the qualifier and valid flags are reset; a pending CONVERSION subcode survives.
    clear_for_raise(b, false);
    b->code = kCondError;
    b->family = family;
    b->subcode = subcode;
    raise_condition(kCondError, family, subcode);
}

}  // namespace plrt::convert
