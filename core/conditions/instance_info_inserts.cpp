// ZARCMI and ZARGMI: one message insert into and out of a token's instance-specific information,
// in the string form of the caller's argument. Compiled callers pass argument descriptors and
// mark the call with the descriptor marker; an argument without a descriptor is a string with
// a 2-byte length prefix (insert) or an area of 80 fixed characters (output).
//
// Host (EBCDIC) kinds need the character-set converter of the language-interface services and
// are refused as unusable kinds until it is in place.
#include <cstring>

#include "core/conditions/instance_info.h"
#include "core/internal.h"
#include "core/services.h"
#include "rt/descriptors.h"

namespace {

// String kinds of the caller's arguments.
enum StringKind : int {
    kKindNone = 0,           // no descriptor
    kKindNotString = 1,
    kKindChar = 2, kKindCharNul = 3, kKindCharVar = 4, kKindCharVar4 = 5,
    kKindBit = 6, kKindBitVar = 7, kKindBitVar4 = 8,
    kKindGraphic = 9, kKindGraphicNul = 10, kKindGraphicVar = 11, kKindGraphicVar4 = 12,
    kKindCharArray = 40, kKindGraphicArray = 41,
    kKindHostChar = 50, kKindHostCharNul = 51, kKindHostCharVarRev = 52, kKindCharVarRev = 53,
    kKindHostCharVar = 54, kKindBitVarRev = 55, kKindGraphicVarRev = 56,
};

struct ArgumentString {
    int kind;
    uint8_t* data;
    uint32_t maximum;        // descriptor length (array: its extent)
};

// The descriptor marker after a call: "test ecx, imm32" (F7 C1 imm32); the immediate is the
// offset from the called routine's frame base of the descriptor list's address.
const void* descriptor_of(const void* first_argument, const void* return_address, int argument_number) {
    const uint8_t* code = static_cast<const uint8_t*>(return_address);
    if (!code || code[0] != 0xF7 || code[1] != 0xC1)
        return nullptr;
    int32_t offset;
    std::memcpy(&offset, code + 2, 4);
    const uint8_t* frame_base = static_cast<const uint8_t*>(first_argument) - 8;
    const void* const* list;
    std::memcpy(&list, frame_base + offset, sizeof list);
    return list ? list[argument_number - 1] : nullptr;
}

ArgumentString examine(const void* descriptor, void* argument) {
    ArgumentString a{kKindNone, static_cast<uint8_t*>(argument), 0};
    if (!descriptor)
        return a;
    const uint8_t* d = static_cast<const uint8_t*>(descriptor);
    a.kind = kKindNotString;
    if (d[0] == kDescriptorString) {
        const StringDescriptor* s = static_cast<const StringDescriptor*>(descriptor);
        bool host = s->flags & kStrHost, reversed = s->flags & kStrPrefixBigEndian;
        a.maximum = s->length;
        switch (s->type) {
        case 2: a.kind = host ? kKindHostChar : kKindChar; break;
        case 3: a.kind = host ? kKindHostCharNul : kKindCharNul; break;
        case 4: a.kind = host ? (reversed ? kKindHostCharVarRev : kKindHostCharVar)
                              : (reversed ? kKindCharVarRev : kKindCharVar); break;
        case 5: a.kind = kKindCharVar4; break;
        case 6: a.kind = kKindBit; break;
        case 7: a.kind = reversed ? kKindBitVarRev : kKindBitVar; break;
        case 8: a.kind = kKindBitVar4; break;
        case 9: a.kind = kKindGraphic; break;
        case 10: a.kind = kKindGraphicNul; break;
        case 11: a.kind = reversed ? kKindGraphicVarRev : kKindGraphicVar; break;
        case 12: a.kind = kKindGraphicVar4; break;
        default: break;
        }
    } else if (d[0] == kDescriptorArray) {
        // One dimension of 1-byte CHARACTER or GRAPHIC elements; its size is the extent.
        const ArrayDescriptor* ad = static_cast<const ArrayDescriptor*>(descriptor);
        if (ad->dimensions == 1 && ad->element_length == 1 && ad->dim[0].extent > 0) {
            const StringDescriptor* e = static_cast<const StringDescriptor*>(ad->element_descriptor());
            if (e->kind == kDescriptorString && (e->type == 2 || e->type == 9)) {
                a.kind = e->type == 2 ? kKindCharArray : kKindGraphicArray;
                a.maximum = static_cast<uint32_t>(ad->dim[0].extent);
            }
        }
    }
    return a;
}

uint16_t prefix16(const uint8_t* p, bool reversed) {
    return reversed ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t prefix32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// A prefix count never reaches beyond the declared maximum.
uint32_t bounded(uint32_t count, uint32_t maximum) { return maximum && count > maximum ? maximum : count; }

// Bytes before the first NUL, looking at no more than limit bytes.
uint32_t nul_length(const uint8_t* p, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && p[n])
        ++n;
    return n;
}

// Where the insert's text starts and how many bytes it has; a _ZARCTVAL index on refusal.
// Texts longer than an insert may be are measured only as far as needed to know that.
int insert_text(const ArgumentString& a, const uint8_t** text, uint32_t* length) {
    const uint32_t too_long = kMaxInsertBytes + 1;
    const uint8_t* d = a.data;
    switch (a.kind) {
    case kKindNone: *text = d + 2; *length = prefix16(d, false); return ctv::kSuccess;
    case kKindChar: *text = d; *length = a.maximum; return ctv::kSuccess;
    case kKindCharNul:
        *text = d;
        *length = nul_length(d, a.maximum ? a.maximum : too_long);
        return ctv::kSuccess;
    case kKindCharVar: *text = d + 2; *length = bounded(prefix16(d, false), a.maximum); return ctv::kSuccess;
    case kKindCharVarRev: *text = d + 2; *length = bounded(prefix16(d, true), a.maximum); return ctv::kSuccess;
    case kKindCharVar4: *text = d + 4; *length = bounded(prefix32(d), a.maximum); return ctv::kSuccess;
    case kKindGraphic: *text = d; *length = 2 * a.maximum; return ctv::kSuccess;
    case kKindGraphicNul: {
        uint32_t units = 0, limit = a.maximum ? a.maximum : too_long / 2 + 1;
        while (units < limit && d[2 * units] && d[2 * units + 1])
            ++units;
        *text = d;
        *length = 2 * units;
        return ctv::kSuccess;
    }
    case kKindGraphicVar: *text = d + 2; *length = 2 * bounded(prefix16(d, false), a.maximum); return ctv::kSuccess;
    case kKindGraphicVarRev: *text = d + 2; *length = 2 * bounded(prefix16(d, true), a.maximum); return ctv::kSuccess;
    case kKindGraphicVar4: *text = d + 4; *length = 2 * bounded(prefix32(d), a.maximum); return ctv::kSuccess;
    case kKindCharArray:
    case kKindGraphicArray: *text = d; *length = nul_length(d, a.maximum); return ctv::kSuccess;
    case kKindNotString: return ctv::ZAR0501;
    default: return ctv::ZAR0101;
    }
}

void put_prefix16(uint8_t* p, uint32_t v, bool reversed) {
    if (reversed) {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
}

// Stores the text into the caller's area by its kind, never beyond the area; ZAR0455 when the
// area holds less than the whole text.
int store_into_area(const ArgumentString& a, const char* text, uint32_t length) {
    uint8_t* d = a.data;
    uint32_t capacity = 0;
    uint32_t n = 0;
    switch (a.kind) {
    case kKindNone:
    case kKindChar:
    case kKindGraphic:
        capacity = a.kind == kKindNone ? 80 : a.kind == kKindGraphic ? 2 * a.maximum : a.maximum;
        n = length < capacity ? length : capacity;
        std::memset(d, ' ', capacity);
        std::memcpy(d, text, n);
        break;
    case kKindCharNul:
    case kKindCharArray:
    case kKindGraphicArray:
        // Room for the NUL; an area of maximum 0 holds as much as the text already in it.
        capacity = a.maximum ? a.maximum - 1 : nul_length(d, 0xFFFFFFFFu);
        n = length < capacity ? length : capacity;
        std::memcpy(d, text, n);
        d[n] = 0;
        break;
    case kKindGraphicNul:
        capacity = a.maximum ? 2 * (a.maximum - 1) : 0;
        n = (length < capacity ? length : capacity) & ~1u;
        std::memcpy(d, text, n);
        d[n] = d[n + 1] = 0;
        break;
    case kKindCharVar:
    case kKindCharVarRev:
        capacity = a.maximum;
        n = length < capacity ? length : capacity;
        put_prefix16(d, n, a.kind == kKindCharVarRev);
        std::memcpy(d + 2, text, n);
        break;
    case kKindCharVar4:
        capacity = a.maximum;
        n = length < capacity ? length : capacity;
        std::memcpy(d, &n, 4);
        std::memcpy(d + 4, text, n);
        break;
    case kKindGraphicVar:
    case kKindGraphicVarRev:
        capacity = 2 * a.maximum;
        n = (length < capacity ? length : capacity) & ~1u;
        put_prefix16(d, n / 2, a.kind == kKindGraphicVarRev);
        std::memcpy(d + 2, text, n);
        break;
    case kKindGraphicVar4: {
        capacity = 2 * a.maximum;
        n = (length < capacity ? length : capacity) & ~1u;
        uint32_t units = n / 2;
        std::memcpy(d, &units, 4);
        std::memcpy(d + 4, text, n);
        break;
    }
    case kKindNotString: return ctv::ZAR0501;
    default: return ctv::ZAR0101;
    }
    return capacity < length ? ctv::ZAR0455 : ctv::kSuccess;
}

bool token_ok(const ConditionToken* token) { return token && zar2_token_valid(*token); }

}  // namespace

// Both services read their own third argument's descriptor, so they must be entered by a plain
// call from the routine that passed it: the return address and the argument slots are theirs.
extern "C" __attribute__((noinline)) void ZARCMI(ConditionToken* token, int32_t* number, void* insert,
                                                 ConditionToken* feedback) {
    const void* descriptor = descriptor_of(&token, __builtin_return_address(0), 3);
    if (!token_ok(token))
        return zar2_result_store(feedback, ctv::ZAR0102);
    if (!number || *number < 1 || *number > kMaxInserts)
        return zar2_result_store(feedback, ctv::ZAR0553);
    InstanceInfo* r = nullptr;
    int result = zar2_instance_get(*token, &r);
    if (!r)
        return zar2_result_store(feedback, result);
    if (!insert)
        return zar2_result_store(feedback, ctv::ZAR0501);
    const uint8_t* text = nullptr;
    uint32_t length = 0;
    result = insert_text(examine(descriptor, insert), &text, &length);
    if (result == ctv::kSuccess)
        result = zar2_instance_store_insert(r, *number, reinterpret_cast<const char*>(text), length);
    zar2_result_store(feedback, result);
}

extern "C" __attribute__((noinline)) void ZARGMI(const ConditionToken* token, int32_t* number, void* area,
                                                 ConditionToken* feedback) {
    const void* descriptor = descriptor_of(&token, __builtin_return_address(0), 3);
    if (!token_ok(token))
        return zar2_result_store(feedback, ctv::ZAR0102);
    if (!number || *number < 1 || *number > kMaxInserts)
        return zar2_result_store(feedback, ctv::ZAR0553);
    InstanceInfo* r = nullptr;
    int result = zar2_instance_find(*token, &r);
    if (!r)
        return zar2_result_store(feedback, result);
    const char* insert = r->inserts[*number - 1];
    if (!insert)
        return zar2_result_store(feedback, ctv::ZAR0450);
    if (!area)
        return zar2_result_store(feedback, ctv::ZAR0501);
    uint32_t length = r->insert_lengths[*number - 1] - 1;
    zar2_result_store(feedback, store_into_area(examine(descriptor, area), insert, length));
}
