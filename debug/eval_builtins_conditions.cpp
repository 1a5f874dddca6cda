// The condition built-ins of command expressions: the values of the condition the program is
// handling, from the PL/I library's condition services. ONCHAR, ONSOURCE and ONGSOURCE become
// pseudo-variable entries over the library's own storage, so that assigning to them reaches it.
#include <cstring>

#include "diagnostics.h"
#include "eval_builtins.h"
#include "eval_builtins_common.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"

namespace {

enum : uint16_t {
    kBuiltinDatafield = 33, kBuiltinOnCode = 68, kBuiltinOnCount = 69, kBuiltinOnFile = 70, kBuiltinOnKey = 71,
    kBuiltinOnLoc = 72, kBuiltinOnCondCond = 218, kBuiltinOnCondId = 242,
};

constexpr uint32_t kMaxString = 32767;
constexpr uint32_t kNameBuffer = 300;

// The library's ON string selectors.
enum : uint8_t { kSelectOnFile = 1, kSelectOnSource = 3, kSelectOnKey = 4, kSelectDatafield = 5, kSelectOnGSource = 6 };

// The work string a character value is copied into before it is pushed.
uint8_t work[kMaxString];

// Pushes the n bytes at address as a CHARACTER value, in EBCDIC in EBCDIC mode.
void push_character(const void* address, uint32_t n) {
    if (!address)
        n = 0;
    if (n > kMaxString)
        n = kMaxString;
    if (n)
        std::memcpy(work, address, n);
    if (eval_data_mode().ebcdic)
        _ZAR2CA2E(work, work, n);
    EXP_PUSH_STR(kTypeCharacter, work, n);
}

// A name (ONFILE, ONLOC, ONCONDCOND) of at most 255 characters: the low byte of its length.
void push_name(const void* address, uint32_t length) {
    uint8_t name[kNameBuffer];
    const uint32_t n = address ? (length & 0xFF) : 0;
    if (n)
        std::memcpy(name, address, n);
    push_character(name, n);
}

void push_string(uint8_t selector, bool whole_length) {
    const void* address = nullptr;
    StringDescriptor* descriptor = nullptr;
    _KVAPEOST(&selector, &address, &descriptor);
    const uint32_t length = descriptor ? descriptor->length : 0;
    if (whole_length)
        push_character(address, length);
    else
        push_name(address, length);
}

// A pseudo-variable entry of the type over the library's storage.
EvalEntry* push_pseudo_variable(uint16_t builtin, uint8_t type) {
    EvalEntry* e = EXP_PUSH();
    e->kind = kEvalPseudoVariable;
    e->builtin = builtin;
    e->inline_type[0] = type;
    e->type = e->inline_type;
    return e;
}

void push_onchar() {
    EvalEntry* e = push_pseudo_variable(kBuiltinOnChar, kTypeCharacter);
    e->inline_string = {kDescriptorString, kStrCharacter, 0, 0, 1};
    e->string_descriptor = &e->inline_string;
    e->data = static_cast<uint8_t*>(eval_data_mode().ebcdic ? _KVAPEOCE() : _KVAPEOCA());
}

void push_source(uint16_t builtin, uint8_t type, uint8_t selector) {
    EvalEntry* e = push_pseudo_variable(builtin, type);
    const void* address = nullptr;
    StringDescriptor* descriptor = nullptr;
    _KVAPEOST(&selector, &address, &descriptor);
    e->data = static_cast<uint8_t*>(const_cast<void*>(address));
    if (descriptor) {
        e->string_descriptor = descriptor;
    } else {
        e->inline_string = {kDescriptorString, uint8_t(type == kTypeGraphic ? kStrGraphic : kStrCharacter), 0, 0, 0};
        e->string_descriptor = &e->inline_string;
    }
}

}  // namespace

void KVAQAOB(const BuiltinCall& builtin) {
    switch (builtin.builtin) {
    case kBuiltinOnCode: {
        const uint16_t v = _KVAPEOCD();
        EXP_PUSH_NUM(kFixedBin15, &v, 2);
        return;
    }
    case kBuiltinOnCount: case kBuiltinOnCondId: {
        const uint32_t v = builtin.builtin == kBuiltinOnCount ? _KVAPEOCT() : _KVAPERNI();
        EXP_PUSH_NUM(kFixedBin31, &v, 4);
        return;
    }
    case kBuiltinDatafield: push_string(kSelectDatafield, true); return;
    case kBuiltinOnKey: push_string(kSelectOnKey, true); return;
    case kBuiltinOnFile: push_string(kSelectOnFile, false); return;
    case kBuiltinOnLoc: {
        const void* address = nullptr;
        const StringDescriptor* descriptor = nullptr;
        _KVAPEONL(&address, &descriptor);
        push_name(address, descriptor ? descriptor->length : 0);
        return;
    }
    case kBuiltinOnCondCond: {
        const void* address = nullptr;
        uint32_t length = 0;
        _KVAPERNC(&address, &length);
        push_name(address, length);
        return;
    }
    case kBuiltinOnChar: push_onchar(); return;
    case kBuiltinOnSource: push_source(kBuiltinOnSource, kTypeCharacter, kSelectOnSource); return;
    case kBuiltinOnGSource: push_source(kBuiltinOnGSource, kTypeGraphic, kSelectOnGSource); return;
    default: builtin_error(builtin, kDiagBuiltinNotComputed);
    }
}
