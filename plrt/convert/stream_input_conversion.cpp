// KVABCCLA and KVAPHCLA: a character text of stream I/O read as the arithmetic constant it
// spells (an unquoted item of GET LIST into a CHARACTER or BIT target, a field under an F or E
// format item), with the attributes of that constant, and then converted to the target. Stream
// input calls the native routine for ASCII text and the host routine for EBCDIC text.
//
// The attributes come from the text: FIXED DECIMAL(p,q) from its integer and fraction digits
// and its scale factor (F), FLOAT with an exponent letter (E, S, D, Q), binary with a B, complex
// with a signed imaginary part ending in I. The value goes through the text-to-arithmetic
// entries into a temporary of those attributes, and from there to the target.
//
// A constant whose scale falls outside what a descriptor holds (-128 to 127: more than 159
// integer digits, or a scale factor beyond it) cannot be represented: SIZE is raised and the
// target is left as it was.
//
// Sources read here: CHARACTER texts, bit strings, F and E fields and other fields of a width.
// Not read here: P (picture) fields and targets, which need the picture package, and C
// (complex) format items.
#include <algorithm>
#include <cstring>

#include "control/condition_block.h"
#include "control/raise.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/stream_conversion.h"

namespace plrt::convert {
namespace {

inline constexpr uint8_t kRecordFormat = 0x50, kRecordPicture = 0x54, kRecordComplex = 0x5C;

// The limits of a constant's precision, by its base and scale.
inline constexpr int kMaxFixedDecimal = 31, kMaxFloatDecimal = 18, kMaxFixedBinary = 31, kMaxFloatBinary = 64;
inline constexpr int kShortDecimal = 6, kLongDecimal = 16, kShortBinary = 21, kLongBinary = 53;

struct Part {
    const uint8_t* start;
    const uint8_t* end;        // without a B suffix
    bool binary, floating;
    int integer, fraction;
    int64_t scale_factor;      // the value after F, saturated
    uint8_t letter;            // 'S', 'D', 'Q' or 0 (E, or none)
    int precision, scale;
};

uint8_t subcode_of(const uint8_t* record) {
    if (record[0] == kRecordFormat)
        return (record[1] & kFormatE) ? 6 : 3;
    if (record[0] == kTypeFixedPicture || record[0] == kTypeFloatPicture)
        return 24;
    return 12;
}

template <class C>
struct StreamInput {
    static bool is_letter(uint8_t c, char upper) {
        if constexpr (C::kHost) {
            static constexpr struct { char l; uint8_t u, lo; } kLetters[] = {
                {'E', 0xC5, 0x85}, {'S', 0xE2, 0xA2}, {'D', 0xC4, 0x84}, {'Q', 0xD8, 0x98}, {'F', 0xC6, 0x86},
                {'B', 0xC2, 0x82}, {'I', 0xC9, 0x89}};
            for (const auto& l : kLetters)
                if (l.l == upper)
                    return c == l.u || c == l.lo;
            return false;
        } else {
            return c == uint8_t(upper) || c == uint8_t(upper + 32);
        }
    }

    // Scans one part for its attributes; false (after the CONVERSION at the bad character,
    // whose raise came back) when the text is not a constant.
    static bool scan_part(PliConditionBlock* b, Part& part, uint8_t subcode) {
        enum { kInteger, kFraction, kExponent, kScaleFactor } section = kInteger;
        bool sign_allowed = true, scale_negative = false;
        const uint8_t* p = part.start;
        for (; p < part.end; ++p) {
            const uint8_t c = *p;
            if (is_digit<C>(c)) {
                sign_allowed = false;
                switch (section) {
                case kInteger: ++part.integer; break;
                case kFraction: ++part.fraction; break;
                case kExponent: break;
                case kScaleFactor:
                    if (part.scale_factor < 100000)
                        part.scale_factor = part.scale_factor * 10 + digit_value<C>(c);
                    break;
                }
                continue;
            }
            if (is_sign<C>(c) && sign_allowed) {
                sign_allowed = false;
                if (section == kScaleFactor)
                    scale_negative = c == C::minus;
                continue;
            }
            if (c == C::point && section == kInteger) {
                section = kFraction;
                sign_allowed = false;
                continue;
            }
            if (section <= kFraction &&
                (is_letter(c, 'E') || is_letter(c, 'S') || is_letter(c, 'D') || is_letter(c, 'Q'))) {
                part.floating = true;
                part.letter = is_letter(c, 'E') ? 0 : is_letter(c, 'S') ? 'S' : is_letter(c, 'D') ? 'D' : 'Q';
                section = kExponent;
                sign_allowed = true;
                continue;
            }
            if (section <= kFraction && is_letter(c, 'F')) {
                section = kScaleFactor;
                sign_allowed = true;
                continue;
            }
            conversion_raise(b, p, subcode);
            return false;
        }
        if (scale_negative)
            part.scale_factor = -part.scale_factor;
        return true;
    }

    // The precision and scale of a scanned part (the caller's F or E item gives the scale).
    static bool attributes(Part& part, const uint8_t* record) {
        const bool decimal = !part.binary;
        const int short_limit = decimal ? kShortDecimal : kShortBinary;
        const int long_limit = decimal ? kLongDecimal : kLongBinary;
        const int max = part.floating ? (decimal ? kMaxFloatDecimal : kMaxFloatBinary)
                                      : (decimal ? kMaxFixedDecimal : kMaxFixedBinary);
        int64_t p, q;
        if (part.letter == 'S') {
            p = short_limit, q = 0;
        } else if (part.letter == 'D') {
            p = long_limit, q = 0;
        } else if (part.letter == 'Q') {
            p = max, q = 0;
        } else {
            const int64_t sf = part.scale_factor;
            p = part.integer + part.fraction + std::max<int64_t>(0, sf - part.fraction) +
                std::max<int64_t>(0, -part.integer - sf);
            q = std::max<int64_t>(0, part.fraction - sf);
        }
        if (record[0] == kRecordFormat)
            q = record[4];
        if (p > max) {
            q -= p - max;
            p = max;
        }
        if (p < 1)
            p = 1;
        part.precision = int(p);
        if (!part.floating && (q < -128 || q > 127))
            return false;
        part.scale = part.floating ? 0 : int(q);
        return true;
    }

    static ArithDescriptor descriptor_of(const Part& part) {
        uint8_t flags = part.binary ? 0 : kArithDecimal;
        if (part.floating) {
            const int short_limit = part.binary ? kShortBinary : kShortDecimal;
            const int long_limit = part.binary ? kLongBinary : kLongDecimal;
            if (part.precision > long_limit)
                flags |= kArithExtended;
            else if (part.precision > short_limit)
                flags |= kArithLong;
        } else if (part.binary && part.precision > 15) {
            flags |= kArithLong;
        }
        const uint8_t type = uint8_t(part.floating ? kTypeFloat : part.binary ? kTypeFixedBinary : kTypeFixedDecimal);
        return ArithDescriptor{type, flags, uint8_t(part.precision), uint8_t(part.scale + 128)};
    }

    // The attributes of a complex constant from those of its two parts.
    static ArithDescriptor common_of(const Part& a, const Part& b) {
        const ArithDescriptor da = descriptor_of(a), db = descriptor_of(b);
        uint8_t type = da.type == db.type ? da.type : uint8_t((a.floating || b.floating) ? kTypeFloat : kTypeFixedBinary);
        const bool decimal = !a.binary && !b.binary;
        uint8_t flags = uint8_t(((da.flags | db.flags) & ~kArithDecimal) | (decimal ? kArithDecimal : 0) | kArithComplex);
        auto binary_digits = [](int v) { return v < 0 ? -((-v * 849 + 255) / 256) : (v * 849 + 255) / 256; };
        int p1 = a.precision, q1 = a.scale, p2 = b.precision, q2 = b.scale;
        if (!decimal) {
            if (!a.binary) p1 = binary_digits(p1), q1 = binary_digits(q1);
            if (!b.binary) p2 = binary_digits(p2), q2 = binary_digits(q2);
        }
        int q = std::max(q1, q2);
        int p = std::max(p1 - q1, p2 - q2) + q + 1;
        if (type == kTypeFloat)
            q = 0;
        const int max = type == kTypeFloat ? (decimal ? kMaxFloatDecimal : kMaxFloatBinary)
                                           : (decimal ? kMaxFixedDecimal : kMaxFixedBinary);
        if (p > max)
            p = max;
        if (type == kTypeFixedBinary && p > 15)
            flags |= kArithLong;
        return ArithDescriptor{type, flags, uint8_t(p), uint8_t(std::clamp(q, -128, 127) + 128)};
    }

    // The text of a part into `into`, with the common attributes.
    static void convert_part(const Part& part, void* into, const ArithDescriptor* d) {
        static constexpr uint8_t kCharacter[2] = {kTypeCharacter, 0};
        const StringDescriptor sd{kDescriptorString, kStrCharacter, uint8_t(C::kHost ? kStrHost : 0), 0,
                                  uint32_t(part.end - part.start)};
        ArithDescriptor real = *d;
        real.flags &= uint8_t(~kArithComplex);
        switch (d->type) {
        case kTypeFixedDecimal:
            (C::kHost ? _KVAPHCD : _KVAPCCD)(part.start, kCharacter, &sd, into, &real);
            break;
        case kTypeFixedBinary:
            real.flags &= uint8_t(~kArithUnsigned);
            if (part.binary)
                (C::kHost ? KVAPHUIX : KVAPCUIX)(part.start, kCharacter, &sd, into, &real);
            else
                (C::kHost ? _KVAPHCN : _KVAPCCN)(part.start, kCharacter, &sd, into, &real);
            break;
        default:
            if (part.binary)
                (C::kHost ? KVAPHUIF : KVAPCUIF)(part.start, kCharacter, &sd, into, &real);
            else
                (C::kHost ? _KVAPHTHF : _KVAPCTHF)(part.start, kCharacter, &sd, into, &real);
            break;
        }
    }

    // The temporary to the target by its record.
    static void deliver(const uint8_t* temporary, const ArithDescriptor* d, void* target, const uint8_t* record,
                        const StringDescriptor* td) {
        using ToText = void (*)(const void*, const ArithDescriptor*, void*, const void*, const StringDescriptor*);
        switch (record[0]) {
        case kRecordFormat: {
            ArithDescriptor real = *d;
            real.flags &= uint8_t(~kArithComplex);
            ToText entry = d->type == kTypeFixedBinary    ? (C::kHost ? _KVAPHNC : _KVAPCNC)
                           : d->type == kTypeFixedDecimal ? (C::kHost ? _KVAPHDC : _KVAPCDC)
                                                          : (C::kHost ? _KVAPHFC : _KVAPCFC);
            entry(temporary, &real, target, record, td);
            return;
        }
        case kTypeBit:
        case kTypeBitVarying: {
            const uint32_t cell = (C::kHost ? _KVAPHRUX : _KVAPCRUX)[d->type * 16 + record[0]];
            if (!cell) {
                raise_error(plrt::kFamilyCommonLayer, 0);
                return;
            }
            reinterpret_cast<ToText>(cell)(temporary, d, target, record, td);
            return;
        }
        case kRecordPicture:
        case kTypeFixedPicture:
        case kTypeFloatPicture:
            // Picture targets are edited by the picture package.
            raise_error(plrt::kFamilyCommonLayer, 0);
            return;
        default:
            (C::kHost ? _KVAPHACA : _KVAPCACA)(temporary, d, target, record, td);
            return;
        }
    }

    static void cla(const uint32_t* args, const RetryPoint* retry) {
        static const uint8_t kZeroText[1] = {C::zero};
        const void* source = reinterpret_cast<const void*>(args[0]);
        const auto* record = reinterpret_cast<const uint8_t*>(args[1]);
        const auto* sd = reinterpret_cast<const StringDescriptor*>(args[2]);
        void* target = reinterpret_cast<void*>(args[3]);
        const auto* target_record = reinterpret_cast<const uint8_t*>(args[4]);
        const auto* td = reinterpret_cast<const StringDescriptor*>(args[5]);
        PliConditionBlock* b = current_condition_block();
        if (record[0] == kRecordPicture || record[0] == kRecordComplex) {
            raise_error(plrt::kFamilyCommonLayer, 0);
            return;
        }
        if (record[0] == kTypeBit || record[0] == kTypeBitVarying) {
            // A bit string is the value it holds, as FLOAT BINARY(1) of the long form.
            static constexpr ArithDescriptor kBitValue{kTypeFloat, kArithLong, 1, 128};
            alignas(16) uint8_t value[16] = {};
            (C::kHost ? _KVAPHPBF : _KVAPCPBF)(source, record, sd, value, &kBitValue);
            deliver(value, &kBitValue, target, target_record, td);
            return;
        }
        Text t;
        if (record[0] == kTypeCharacter || record[0] == kTypeCharVarying) {
            t = locate_text(source, sd);
        } else {
            int16_t width;
            std::memcpy(&width, record + 2, 2);
            t = {static_cast<const uint8_t*>(source), uint32_t(width > 0 ? width : 0)};
        }
        const uint8_t subcode = subcode_of(record);
        if (conversion_setup(b, t.start, t.length, retry))
            b->conversion_context |= kContextHeld;
        if (t.length == 0)
            t = {kZeroText, 1};
        const uint8_t* p = t.start;
        const uint8_t* end = t.start + t.length;
        while (p < end && *p == C::blank)
            ++p;
        alignas(16) uint8_t temporary[32] = {};
        Part parts[2] = {};
        ArithDescriptor common{kTypeFixedDecimal, kArithDecimal, 1, 128};
        int count = 1;
        if (p == end) {
            // A field of blanks is 0 (under an E item a CONVERSION first).
            if (record[0] == kRecordFormat && (record[1] & kFormatE))
                conversion_raise(b, end - 1, subcode);
            parts[0] = Part{kZeroText, kZeroText + 1, false, false, 1, 0, 0, 0, 1, 0};
            convert_part(parts[0], temporary, &common);
        } else {
            while (end[-1] == C::blank)
                --end;
            // A complex constant: the text ends in I; the imaginary part starts at a sign that
            // is neither the first character nor right after an exponent letter or F.
            const uint8_t* imaginary = nullptr;
            bool imaginary_only = false;
            if (is_letter(end[-1], 'I')) {
                const uint8_t* last = end - 1;
                if (record[0] == kRecordFormat || last == p || !(is_digit<C>(last[-1]) || is_letter(last[-1], 'B') ||
                                                                  last[-1] == C::point)) {
                    conversion_raise(b, last, subcode);
                    b->conversion_context &= uint8_t(~kContextHeld);
                    conversion_end(b);
                    return;
                }
                for (const uint8_t* s = last - 1; s > p; --s) {
                    if (is_sign<C>(*s) && !(is_letter(s[-1], 'E') || is_letter(s[-1], 'S') || is_letter(s[-1], 'D') ||
                                            is_letter(s[-1], 'Q') || is_letter(s[-1], 'F'))) {
                        imaginary = s;
                        break;
                    }
                }
                if (!imaginary) {
                    imaginary = p;
                    imaginary_only = true;
                }
                end = last;
                count = imaginary_only ? 1 : 2;
            }
            const uint8_t* bounds[2][2] = {{p, imaginary && !imaginary_only ? imaginary : end}, {imaginary, end}};
            if (imaginary_only)
                bounds[0][1] = end;
            for (int i = 0; i < count; ++i) {
                Part& part = parts[i];
                part.start = bounds[i][0];
                part.end = bounds[i][1];
                if (part.end - part.start > 1 && is_letter(part.end[-1], 'B')) {
                    part.binary = true;
                    --part.end;
                }
                if (!scan_part(b, part, subcode) || !attributes(part, record)) {
                    if (part.precision > 0)
                        raise_size();
                    b->conversion_context &= uint8_t(~kContextHeld);
                    conversion_end(b);
                    return;
                }
            }
            common = count == 2 ? common_of(parts[0], parts[1]) : descriptor_of(parts[0]);
            if (imaginary)
                common.flags |= kArithComplex;
            void* imaginary_part = temporary;
            if (common.flags & kArithComplex)
                (C::kHost ? KVAPHGZA : KVABCGZA)(temporary, &common, &imaginary_part, 1);
            if (imaginary_only) {
                convert_part(parts[0], imaginary_part, &common);
                void* unused;
                (C::kHost ? KVAPHGZA : KVABCGZA)(temporary, &common, &unused, 3);
            } else {
                convert_part(parts[0], temporary, &common);
                if (count == 2)
                    convert_part(parts[1], imaginary_part, &common);
            }
        }
        deliver(temporary, &common, target, target_record, td);
        b->conversion_context &= uint8_t(~kContextHeld);
        conversion_end(b);
    }
};

}  // namespace
}  // namespace plrt::convert

extern "C" {
__attribute__((visibility("hidden"))) void convert_cla_native_body(const uint32_t* a, const plrt::convert::RetryPoint* r, int) {
    plrt::convert::StreamInput<plrt::convert::NativeChars>::cla(a, r);
}
__attribute__((visibility("hidden"))) void convert_cla_host_body(const uint32_t* a, const plrt::convert::RetryPoint* r, int) {
    plrt::convert::StreamInput<plrt::convert::HostChars>::cla(a, r);
}
}
