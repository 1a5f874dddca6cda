// Picture descriptors and the workers of the picture package (not exported): the numeric
// editor and de-editor, and the edit record they meet the arithmetic conversions in.
//
// Numeric picture descriptor: type (5 fixed, 7 float), flags, precision, scale + 128, item
// count, image length, mantissa field flags, exponent field flags, then the items (one byte per
// picture character; E and K are followed by the exponent's digit count, the currency definition
// by the length and characters of the currency text). Character picture descriptor: type 12,
// flags, u16 positions, u16 positions again, then one code per position.
#pragma once

#include <cstdint>

#include "rt/abi.h"
#include "rt/descriptors.h"

namespace plrt::convert {

struct PictureHeader {
    uint8_t type;
    uint8_t flags;
    uint8_t precision;
    uint8_t scale_plus_128;
    uint8_t item_count;
    uint8_t image_length;
    uint8_t field_flags;
    uint8_t exponent_flags;
    uint8_t items[];

    int scale() const { return int(scale_plus_128) - 128; }
};
RT_LAYOUT_SIZE(PictureHeader, 8);

enum : uint8_t {
    kPictureHost = 0x20,       // flags: the currency text is in EBCDIC
    kPictureLongFloat = 0x02,  // flags: a float mantissa of 7 or more digit positions
    // field flags
    kFieldAsterisk = 0x02,     // the zero-suppression fill is '*'
    kFieldAllSuppressed = 0x04,  // a zero value edits as the fill in every position
    kFieldDriftCurrency = 0x08, kFieldDriftMinus = 0x10, kFieldDriftPlus = 0x20, kFieldDriftS = 0x40,
};

// Item codes.
enum PictureItem : uint8_t {
    kItem9 = 0, kItemY = 4, kItemZ = 8, kItemStar = 12, kItemE = 16, kItemK = 20,
    kItemT = 24, kItemI = 28, kItemR = 32, kItemCR = 36, kItemDB = 40, kItemB = 44,
    kItemSLast = 48, kItemSFloat = 52, kItemSStatic = 56,
    kItemPlusLast = 60, kItemPlusFloat = 64, kItemPlusStatic = 68,
    kItemMinusLast = 72, kItemMinusFloat = 76, kItemMinusStatic = 80,
    kItemDollarLast = 84, kItemDollarFloat = 88, kItemDollarStatic = 92,
    kItemSlashLast = 96, kItemSlashFloat = 100, kItemSlashStatic = 104,
    kItemPointLast = 108, kItemPointFloat = 112, kItemPointStatic = 116,
    kItemCommaLast = 120, kItemCommaFloat = 124, kItemCommaStatic = 128,
    kItemV = 132, kItemCurrencyLast = 136, kItemCurrencyFloat = 140, kItemCurrencyStatic = 144,
    kItemCurrencyDefinition = 148,
};

// Character picture codes.
enum : uint8_t { kCharPicA = 0, kCharPic9 = 4, kCharPicX = 8 };

// The longest digit fields the editor and de-editor take.
inline constexpr int kMaxFixedPictureDigits = 31, kMaxFloatPictureDigits = 18, kMaxExponentDigits = 4;

// ERROR family of the picture analyser; the detail is the subcode.
inline constexpr uint8_t kFamilyPicture = 197;

// Edit record: the value is the 31 digits read as an integer times 10 to the power -scale.
#pragma pack(push, 1)
struct EditRecord {
    int32_t digit_count;
    int32_t scale;
    uint8_t sign;
    uint8_t digits[31];
};
#pragma pack(pop)
RT_LAYOUT_SIZE(EditRecord, 40);

// The characters of edited images in the two families (with charset.h's NativeChars and
// HostChars).
struct NativePictureChars {
    static constexpr uint8_t star = '*', dollar = '$', slash = '/', comma = ',', upper_c = 'C', upper_r = 'R';
    static constexpr uint8_t upper_d = 'D', upper_b = 'B', upper_e = 'E', open_brace = '{', close_brace = '}';
    static constexpr uint8_t letter_a = 'A', letter_j = 'J';  // A-I and J-R are contiguous in both
    static constexpr uint8_t exponent_letters[8] = {'E', 'e', 'S', 's', 'D', 'd', 'Q', 'q'};
};
struct HostPictureChars {
    static constexpr uint8_t star = 0x5C, dollar = 0x5B, slash = 0x61, comma = 0x6B, upper_c = 0xC3, upper_r = 0xD9;
    static constexpr uint8_t upper_d = 0xC4, upper_b = 0xC2, upper_e = 0xC5, open_brace = 0xC0, close_brace = 0xD0;
    static constexpr uint8_t letter_a = 0xC1, letter_j = 0xD1;
    static constexpr uint8_t exponent_letters[8] = {0xC5, 0x85, 0xE2, 0xA2, 0xC4, 0x84, 0xD8, 0x98};
};

inline bool is_numeric_picture(uint8_t type) { return type == kTypeFixedPicture || type == kTypeFloatPicture; }

// Edits a FIXED DECIMAL value (packed, of precision at most 31) into a fixed picture of at most
// 31 digit positions: the FIXED DECIMAL to numeric PICTURE conversion, with the packed check
// and SIZE of the digit-text path.
template <class C>
__attribute__((visibility("hidden"))) void edit_packed(const uint8_t* packed, const ArithDescriptor* sd, uint8_t* image,
                                                    const uint8_t* picture);

}  // namespace plrt::convert

extern "C" {
// Editing (raises SIZE) and de-editing (raises CONVERSION 40 with a retry point: a shell).
void KVABCZIQ(const plrt::convert::EditRecord* record, uint8_t* image, const uint8_t* picture);
void KVAPHZIQ(const plrt::convert::EditRecord* record, uint8_t* image, const uint8_t* picture);
void KVABCZQI(const uint8_t* image, const uint8_t* picture, plrt::convert::EditRecord* record);
void KVAPHZQI(const uint8_t* image, const uint8_t* picture, plrt::convert::EditRecord* record);
// CHARACTER text and binary-constant text to a numeric picture.
void KVABCCPA(const void* text, const void* type, const StringDescriptor* sd, void* target, const uint8_t* picture);
void KVAPHCPA(const void* text, const void* type, const StringDescriptor* sd, void* target, const uint8_t* picture);
void KVABCCPB(const void* text, const void* type, const StringDescriptor* sd, void* target, const uint8_t* picture);
void KVAPHCPB(const void* text, const void* type, const StringDescriptor* sd, void* target, const uint8_t* picture);
}
