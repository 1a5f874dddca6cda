// The operand checks of the conversion entries. An entry refuses a null address, a null
// descriptor, a type its cell does not take, or an arithmetic precision that the storage rules
// do not cover, before it reads or writes any operand byte: it raises ERROR (family 255,
// subcode 6; 7 for a FIXED DECIMAL precision outside 1 to 31, the engine's bad packed data)
// and returns with the target as it was.
#pragma once

#include <cstdint>

#include "rt/descriptors.h"

namespace plrt::convert {

inline constexpr uint8_t kSubcodeBadOperand = 6;
inline constexpr uint8_t kSubcodeBadPackedData = 7;
// A packed decimal field holds at most 31 digits; a FIXED BINARY value at most 32 bits
// (UNSIGNED FIXED BINARY(32)).
inline constexpr int kMaxDecimalPrecision = 31;
inline constexpr int kMaxBinaryPrecision = 32;

// Raises ERROR (255, subcode) and answers false.
bool refuse_operand(uint8_t subcode);

// An arithmetic operand of the given conversion type code, its precision at most `limit` (by
// default the type's own limit).
bool refuse_arithmetic(const void* address, const ArithDescriptor* d, uint8_t type);
inline bool usable(const void* address, const ArithDescriptor* d, uint8_t type, int limit = 0) {
    if (__builtin_expect(!address || !d || d->type != type, 0))
        return refuse_arithmetic(address, d, type);
    if (limit == 0)
        limit = type == kTypeFixedDecimal ? kMaxDecimalPrecision : type == kTypeFixedBinary ? kMaxBinaryPrecision : 255;
    if (__builtin_expect(d->precision == 0 && type != kTypeFloat, 0) || d->precision > limit)
        return refuse_arithmetic(address, d, type);
    return true;
}

// An arithmetic operand of any arithmetic type (FIXED BINARY, FIXED DECIMAL, FLOAT or a
// numeric PICTURE), for the entries that pass it on to one that checks its precision.
inline bool usable_arithmetic(const void* address, const ArithDescriptor* d) {
    if (__builtin_expect(address && d && d->type < 8 && ((0xA7u >> d->type) & 1), 1))
        return true;
    return refuse_operand(kSubcodeBadOperand);
}

// String operands, by the string types a cell takes (bit i for string type i).
inline constexpr uint32_t kCharacterStrings = 1u << kStrCharacter | 1u << kStrCharNul | 1u << kStrCharVarying;
inline constexpr uint32_t kBitStrings = 1u << kStrBit | 1u << kStrBitVarying;
inline constexpr uint32_t kGraphicStrings = 1u << kStrGraphic | 1u << kStrGraphicNul | 1u << kStrGraphicVarying;
inline bool usable(const void* address, const StringDescriptor* d, uint32_t types) {
    if (__builtin_expect(address && d && d->type < 32 && ((types >> d->type) & 1), 1))
        return true;
    return refuse_operand(kSubcodeBadOperand);
}

// A record that the entry reads (a picture descriptor): present.
inline bool usable(const void* record) { return __builtin_expect(record != nullptr, 1) || refuse_operand(kSubcodeBadOperand); }

}  // namespace plrt::convert
