// The date services' seams to the common layer: the feedback rule and the signal, storage from
// the thread's heap, the host character set, and the fallback of the string-argument adapter.
#include <cstdio>
#include <cstdlib>

#include "datetime/dt_internal.h"
#include "rbcore/services.h"

namespace {

// A token without a feedback code is signalled to the condition manager.
void default_signal(const ConditionToken& token) {
    ConditionToken copy = token;
    ZARSGL(&copy, nullptr, nullptr);
}

Zar2dtSignalHook g_signal_hook = default_signal;

uint16_t prefix16(const uint8_t* p, bool reversed) {
    return reversed ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8);
}

uint32_t bounded(uint32_t n, uint32_t maximum) { return n > maximum ? maximum : n; }

uint32_t nul_length(const uint8_t* p, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && p[n])
        ++n;
    return n;
}

// Without a limit of its own a NUL-terminated text is searched no further than this.
constexpr uint32_t kNulSearchLimit = 65535;

}  // namespace

Zar2dtSignalHook zar2dt_set_signal_hook(Zar2dtSignalHook hook) {
    Zar2dtSignalHook old = g_signal_hook;
    g_signal_hook = hook ? hook : default_signal;
    return old;
}

void zar2dt_signal(const ConditionToken& token) {
    ConditionToken copy = token;
    g_signal_hook(copy);
}

void zar2dt_feedback(ConditionToken* feedback, const ConditionToken& token) {
    if (feedback) {
        *feedback = token;
        return;
    }
    if (!token.is_success())
        zar2dt_signal(token);
}

void* zar2dt_get_storage(int32_t size, ConditionToken* feedback) {
    void* p = nullptr;
    _ZAR2GTST(-2, size, &p, 0, feedback);
    return feedback->is_success() ? p : nullptr;
}

void zar2dt_free_storage(void* p) {
    if (!p)
        return;
    ConditionToken ignored;
    ZARFRST(&p, &ignored);
}

// Host text goes through the core's converters (the built-in pair, or the TRTAB module's),
// which work from the last byte to the first, so target and source may be the same area.
void zar2dt_to_host(void* target, const void* source, uint32_t length) { _ZAR2CA2E(target, source, length); }

void zar2dt_to_native(void* target, const void* source, uint32_t length) { _ZAR2CE2A(target, source, length); }

// The descriptor marker after the call into the service: "test ecx, imm32" (F7 C1 imm32), whose
// immediate is the offset from the service's frame base of the hidden descriptor-list argument.
ArgumentInfo zar2dt_read_descriptor(const void* first_argument, const void* return_address, int position,
                                    const void* argument) {
    ArgumentInfo info;
    const uint8_t* code = static_cast<const uint8_t*>(return_address);
    const void* descriptor = nullptr;
    if (code && code[0] == 0xF7 && code[1] == 0xC1) {
        int32_t offset;
        std::memcpy(&offset, code + 2, 4);
        const uint8_t* frame_base = static_cast<const uint8_t*>(first_argument) - 8;
        const void* const* list;
        std::memcpy(&list, frame_base + offset, sizeof list);
        if (list)
            descriptor = list[position - 1];
    }
    if (!descriptor) {
        info.kind = kKindChar;
        info.maximum = 80;
        info.no_descriptor = true;
        return info;
    }
    const uint8_t* data = static_cast<const uint8_t*>(argument);
    const uint8_t* d = static_cast<const uint8_t*>(descriptor);
    info.kind = kKindNotString;
    if (d[0] == kDescriptorString) {
        const auto* s = static_cast<const StringDescriptor*>(descriptor);
        bool host = s->flags & kStrHost, reversed = s->flags & kStrPrefixBigEndian;
        uint32_t max = s->length;
        info.maximum = max;
        switch (s->type) {
        case kStrCharacter:
            info.kind = host ? kKindHostChar : kKindChar;
            info.current = max;
            break;
        case kStrCharNul:
            info.kind = host ? kKindHostCharNul : kKindCharNul;
            info.current = nul_length(data, max ? max : kNulSearchLimit);
            if (!max)
                info.maximum = info.current;
            break;
        case kStrCharVarying:
            info.kind = host ? (reversed ? kKindHostCharVarRev : kKindHostCharVar)
                             : (reversed ? kKindCharVarRev : kKindCharVar);
            info.current = bounded(prefix16(data, reversed), max);
            break;
        case 5: {
            uint32_t n;
            std::memcpy(&n, data, 4);
            info.kind = kKindCharVar4;
            info.current = bounded(n, max);
            break;
        }
        case kStrGraphic:
            info.kind = kKindGraphic;
            info.current = max;
            break;
        case kStrGraphicNul:
            info.kind = kKindGraphicNul;
            info.current = nul_length(data, max ? max : kNulSearchLimit);
            break;
        case kStrGraphicVarying:
            info.kind = reversed ? kKindGraphicVarRev : kKindGraphicVar;
            info.current = bounded(prefix16(data, reversed), max);
            break;
        case 12: {
            uint32_t n;
            std::memcpy(&n, data, 4);
            info.kind = kKindGraphicVar4;
            info.current = bounded(n, max);
            break;
        }
        default:
            break;
        }
    } else if (d[0] == kDescriptorArray) {
        const auto* ad = static_cast<const ArrayDescriptor*>(descriptor);
        if (ad->dimensions == 1 && ad->element_length == 1 && ad->dim[0].extent > 0) {
            const auto* e = static_cast<const StringDescriptor*>(ad->element_descriptor());
            if (e->kind == kDescriptorString && (e->type == kStrCharacter || e->type == kStrGraphic)) {
                info.kind = e->type == kStrCharacter ? kKindCharArray : kKindGraphicArray;
                info.maximum = uint32_t(ad->dim[0].extent);
                info.current = nul_length(data, info.maximum);
            }
        }
    }
    return info;
}
