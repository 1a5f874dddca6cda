// Operand decoding of the decimal engine: operand addresses (plain, indirect, subscripted), the
// subscript values, the loads of packed, zoned and binary operands into work values and the
// stores of work values into operands, with the engine's signaller.
#include <cstring>

#include "control/raise.h"
#include "convert/decimal_run.h"

namespace plrt::decimal {
namespace {

inline Work plus_zero_at(uint8_t* p) {
    p[0] = 0x0C;
    return Work{p, 1};
}

const uint8_t kPlusOneByte = 0x1C;

}  // namespace

const Work kPlusOne{const_cast<uint8_t*>(&kPlusOneByte), 1};

// The engine's signaller.
void KVAPDSGL(int code) {
    switch (code) {
    case 1:
        raise_condition(kCondSubscriptRange, kFamilySubscriptRange, kSubcodeLibrary);
        break;
    case 2:
        raise_condition(kCondError, kFamilyCommonLayer, 6);
        break;
    case 3:
        raise_condition(kCondError, kFamilyCommonLayer, 7);
        break;
    case 4:
        // The status mask met a loss of significant digits: the program asked for overflow to
        // be reported.
        raise_condition(kCondFixedOverflow, kFamilyFixedOverflow, kSubcodeLibrary);
        break;
    default:
        break;
    }
}

int32_t GET_INDEX_VALUE(const uint8_t* address, int kind, int precision, int shift) {
    int32_t value = 0;
    switch (kind) {
    case kKindBinary:
        if (precision < 5) {
            int16_t v;
            std::memcpy(&v, address, 2);
            value = v;
        } else {
            std::memcpy(&value, address, 4);
        }
        return value;
    case kKindPacked:
        if (KVAPDD2B(address, &value, precision, 9, -shift) != 0) {
            KVAPDSGL(1);
            return 0;
        }
        return value;
    case kKindZoned:
        if (KVAPDA2B(address, &value, precision, 9, -shift) != 0) {
            KVAPDSGL(1);
            return 0;
        }
        return value;
    default:
        KVAPDSGL(2);
        return 0;
    }
}

// The address of operand k; advances record past its operand record. NULL when a checked
// subscript lies outside its bounds and the SUBSCRIPTRANGE raise returned: the element does not
// exist, so the instruction is left undone rather than reading or writing outside the array.
uint8_t* GET_OPERAND_ADDRESS(const uint8_t*& record, int k, uint8_t mode, uint16_t desc, uint8_t* frame,
                             bool& refused) {
    if (!(mode & (1u << (k - 1)))) {
        uint8_t* location = plain_address(record, k, mode, desc, frame);
        record += 4;
        return location;
    }
    bool indirect = mode & (1u << (k + 3));
    bool frame_relative = desc & kDescFrameRelative;
    const uint8_t* r = record;
    uint16_t index_desc = rd16(r);
    uint8_t subscript_flags = r[2];
    uint8_t bounds_flags = r[3];
    uint32_t subscript_word = rd32(r + 4);
    uint32_t base_word = rd32(r + 8);
    const uint8_t* subscript = (index_desc & kDescFrameRelative) ? frame + int32_t(subscript_word)
                                                                 : to_address(subscript_word);
    if (subscript_flags & kSubscriptPointer)
        subscript = to_address(rd32(subscript));
    int32_t i = GET_INDEX_VALUE(subscript, desc_kind(index_desc), desc_precision(index_desc),
                                GETBCDDESCSHIFT(index_desc));
    uint8_t* location = frame_relative ? frame + int32_t(base_word) : to_address(base_word);
    uint8_t* base;
    const uint8_t* bounds;
    int words = ((bounds_flags & kBoundsNoUpper) ? 0 : 1) +
                ((bounds_flags & (kBoundsLowerOne | kBoundsLowerZero)) ? 0 : 1);
    if (indirect) {
        base = to_address(rd32(location));
        bounds = location + 4;
        record += 12;
    } else {
        base = location;
        bounds = r + 12;
        record += 12 + 4 * words;
    }
    int32_t upper = 2147483647;
    int32_t lower;
    if (!(bounds_flags & kBoundsNoUpper)) {
        upper = int32_t(rd32(bounds));
        bounds += 4;
    }
    if (bounds_flags & kBoundsLowerOne)
        lower = 1;
    else if (bounds_flags & kBoundsLowerZero)
        lower = 0;
    else
        lower = int32_t(rd32(bounds));
    if ((bounds_flags & kBoundsCheck) && (i > upper || i < lower)) {
        raise_condition(kCondSubscriptRange, kFamilySubscriptRange, kSubcodeLibrary);
        refused = true;
        return nullptr;
    }
    int precision = desc_precision(desc);
    uint32_t size;
    switch (desc_kind(desc)) {
    case kKindPacked: size = uint32_t(precision / 2 + 1); break;
    case kKindZoned: size = uint32_t(precision); break;
    case kKindBinary: size = precision < 5 ? 2 : 4; break;
    default: size = 0; break;
    }
    return base + (uint32_t(i) - uint32_t(lower)) * size;
}

// The work value of the operand at address, scaled by 10^shift, in buffer.
Work LOAD_TO_BUFF(uint16_t desc, const uint8_t* address, uint8_t* buffer) {
    uint8_t* w = buffer + kFront;
    if (!address)
        return plus_zero_at(w);
    int p = desc_precision(desc);
    int s = GETBCDDESCSHIFT(desc);
    Work v;
    switch (desc_kind(desc)) {
    case kKindPacked: {
        int bytes = p / 2 + 1;
        std::memcpy(w, address, bytes);
        uint8_t bad = 0;
        for (int i = 0; i < bytes - 1; ++i)
            bad |= kByteTables.check[w[i]];
        uint8_t last = w[bytes - 1];
        if ((bad & 0x80) || (last >> 4) > 9 || (last & 0x0F) < 0x0A) {
            KVAPDSGL(3);
            return plus_zero_at(w);
        }
        v = Work{w, bytes};
        if (s != 0)
            v = DECIMAL_SHIFT(v, s, true);
        break;
    }
    case kKindZoned: {
        if (p == 0)
            return plus_zero_at(w);
        int bytes = p / 2 + 1;
        std::memset(w, 0, bytes);
        uint8_t zone = address[p - 1] >> 4;
        for (int i = 0; i < p; ++i) {
            if ((address[i] & 0x0F) > 9) {
                // A digit that is not decimal cannot take part in the arithmetic: +0.
                KVAPDSGL(3);
                return plus_zero_at(w);
            }
        }
        if (zone != 3 && zone != 5)
            KVAPDSGL(3);
        for (int k = 0; k < p; ++k) {
            uint8_t d = address[p - 1 - k] & 0x0F;
            int pos = k + 1;
            uint8_t& byte = w[bytes - 1 - pos / 2];
            byte = uint8_t((pos & 1) ? (byte | d << 4) : (byte | d));
        }
        w[bytes - 1] |= zone == 3 ? 0x0C : 0x0D;
        v = DECIMAL_SHIFT(Work{w, bytes}, s, true);
        break;
    }
    case kKindBinary: {
        int t = p + s > 0 ? p + s : 0;
        KVAPDB2D(address, w, p, t, -s);
        v = Work{w, t / 2 + 1};
        break;
    }
    default:
        KVAPDSGL(2);
        return plus_zero_at(w);
    }
    return strip(v);
}

// Stores the work value v, which lies in result_buffer (it is scaled there in place), into
// operand 1; scratch takes the rounding step's sum. v becomes the form the store leaves
// (scaled, rounded, cut to the precision). Returns 1 when significant digits were lost.
int STORE_TO_OBJ_ADDRESS(uint16_t desc, uint8_t mode, Work& v, uint8_t* target, uint8_t* scratch,
                         uint8_t* result_buffer) {
    int p = desc_precision(desc);
    int s = GETBCDDESCSHIFT(desc);
    int kind = desc_kind(desc);
    int positions = 2 * v.len - 1;
    bool special = false;
    bool round = false;
    if ((mode & kModeRound) && s >= 1 && s <= positions) {
        // Digit s from the units is the most significant one the scaling drops; digit k sits
        // at nibble k from the end (the sign is nibble 0).
        uint8_t byte = v.p[v.len - 1 - s / 2];
        round = ((s & 1) ? byte >> 4 : byte & 0x0F) >= 5;
    }
    if (round && s < positions) {
        bool negative = is_negative(v);
        v = DECIMAL_SHIFT(v, -s, true);
        Work r = negative ? PACKED_SUB(v, kPlusOne, scratch + kFront)
                          : PACKED_ADD(v, kPlusOne, scratch + kFront);
        v = copy_to(result_buffer, r);
    } else if (round) {
        v.p[0] = is_negative(v) ? 0x1D : 0x1C;
        v.len = 1;
        special = true;
    } else if (s > positions) {
        v.p[0] = 0x0C;
        v.len = 1;
        special = true;
    } else {
        v = strip(DECIMAL_SHIFT(v, -s, true));
    }
    int n = special ? 1 : ((v.p[0] & 0xF0) == 0 ? 2 * v.len - 2 : 2 * v.len - 1);
    if (p < 2 * v.len - 1) {
        int keep = p / 2 + 1;
        v.p += v.len - keep;
        v.len = keep;
        if ((p & 1) == 0)
            v.p[0] &= 0x0F;
        if (is_negative(v)) {
            uint8_t any = v.p[v.len - 1] & 0xF0;
            for (int i = 0; i < v.len - 1; ++i)
                any |= v.p[i];
            if (!any)
                v.p[v.len - 1] = (v.p[v.len - 1] & 0xF0) | 0x0C;
        }
        v = strip(v);
    }
    switch (kind) {
    case kKindPacked: {
        int bytes = p / 2 + 1;
        std::memset(target, 0, bytes - v.len);
        std::memcpy(target + bytes - v.len, v.p, v.len);
        break;
    }
    case kKindZoned: {
        bool negative = is_negative(v);
        for (int k = 0; k < p; ++k) {
            int pos = k + 1;
            int d = 0;
            if (pos / 2 < v.len) {
                uint8_t byte = v.p[v.len - 1 - pos / 2];
                d = (pos & 1) ? byte >> 4 : byte & 0x0F;
            }
            target[p - 1 - k] = uint8_t((k == 0 && negative ? 0x50 : 0x30) + d);
        }
        break;
    }
    case kKindBinary:
        KVAPDD2B(v.p, target, 2 * v.len - 1, p, 0);
        break;
    default:
        KVAPDSGL(2);
        return 0;
    }
    return n > p ? 1 : 0;
}

}  // namespace plrt::decimal
