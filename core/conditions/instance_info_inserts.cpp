// ZARCMI and ZARGMI: one message insert into and out of a token's instance-specific information,
// in the string form of the caller's argument. Compiled callers pass argument descriptors and
// mark the call with the descriptor marker; an argument without a descriptor is a string with
// a 2-byte length prefix (insert) or an area of 80 fixed characters (output). Host (EBCDIC)
// kinds are refused as unusable kinds.
//
#include <cstring>

#include "conditions/instance_info.h"
#include "internal.h"
#include "lang/lang.h"
#include "rbcore/services.h"
#include "rt/descriptors.h"

namespace {

// The caller's string arguments are read as the language-interface services read them.
using ArgumentString = Zar2StringArgument;

const void* descriptor_of(const void* first_argument, const void* return_address, int argument_number) {
    bool marked = false;
    // The frame base lies 8 bytes below the first argument, outside the parameter's own object.
    const auto* frame = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(first_argument) - 8);
    return zar2_marked_descriptor(frame, return_address, argument_number, &marked);
}

ArgumentString examine(const void* descriptor, void* argument) { return zar2_examine_string(descriptor, argument); }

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
extern "C" __attribute__((noinline)) RT_READS_ARGUMENT_AREA void ZARCMI(ConditionToken* token, int32_t* number, void* insert,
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

extern "C" __attribute__((noinline)) RT_READS_ARGUMENT_AREA void ZARGMI(const ConditionToken* token, int32_t* number, void* area,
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
