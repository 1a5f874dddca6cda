// Data descriptors that compiled code passes with its arguments.
#pragma once

#include "rt/abi.h"

// Conversion type codes: they open every arithmetic descriptor and index the conversion tables.
enum ConversionType : uint8_t {
    kTypeFixedBinary = 0, kTypeFixedDecimal = 1, kTypeFloat = 2,
    kTypeFixedPicture = 5, kTypeFloatPicture = 7,
    kTypeCharacter = 8, kTypeBit = 9, kTypeCharVarying = 10, kTypeBitVarying = 11,
    kTypeCharPicture = 12, kTypeGraphic = 13, kTypeGraphicVarying = 15,
};

// Arithmetic descriptor flags (byte 1).
enum : uint8_t {
    kArithComplex = 0x01,
    kArithLong = 0x02,         // FLOAT long form; FIXED BINARY precision above 15
    kArithDecimal = 0x04,
    kArithExtended = 0x10,     // FLOAT extended; FIXED BINARY UNSIGNED
    kArithUnsigned = 0x10,
    kArithHost = 0x20,         // hexadecimal float; big-endian binary
};

struct ArithDescriptor {
    uint8_t type;
    uint8_t flags;
    uint8_t precision;
    uint8_t scale_plus_128;

    int scale() const { return int(scale_plus_128) - 128; }
};
RT_LAYOUT_SIZE(ArithDescriptor, 4);

// String types (byte 1 of a string descriptor).
enum StringType : uint8_t {
    kStrCharacter = 2, kStrCharNul = 3, kStrCharVarying = 4,
    kStrBit = 6, kStrBitVarying = 7,
    kStrGraphic = 9, kStrGraphicNul = 10, kStrGraphicVarying = 11,
};

// String descriptor flags (byte 3).
enum : uint8_t {
    kStrPrefixBigEndian = 0x80,
    kStrHost = 0x40,
};

inline constexpr uint8_t kDescriptorString = 2;
inline constexpr uint8_t kDescriptorArray = 3;

struct StringDescriptor {
    uint8_t kind;              // 2
    uint8_t type;
    uint8_t bit_offset;        // BIT strings: first bit in the first byte, from the top
    uint8_t flags;
    uint32_t length;
};
RT_LAYOUT_SIZE(StringDescriptor, 8);
RT_LAYOUT_AT(StringDescriptor, length, 4);

struct ArrayDimension {
    int32_t lower;
    int32_t extent;
    int32_t multiplier;
};
RT_LAYOUT_SIZE(ArrayDimension, 12);

// Array descriptor; the element's own descriptor follows the last dimension.
struct ArrayDescriptor {
    uint8_t compiler[3];       // not set by the library (byte 0 the kind, byte 2 a bit offset)
    uint8_t padding;           // bytes added after each element
    uint32_t element_length;
    uint32_t dimensions;
    int32_t virtual_origin;    // sum of lower bound x multiplier
    ArrayDimension dim[];

    const void* element_descriptor() const { return &dim[dimensions]; }
};
RT_LAYOUT_SIZE(ArrayDescriptor, 16);
RT_LAYOUT_AT(ArrayDescriptor, padding, 3);
RT_LAYOUT_AT(ArrayDescriptor, element_length, 4);
RT_LAYOUT_AT(ArrayDescriptor, dimensions, 8);
RT_LAYOUT_AT(ArrayDescriptor, virtual_origin, 12);
RT_LAYOUT_AT(ArrayDescriptor, dim, 16);
