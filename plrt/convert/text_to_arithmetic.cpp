// CHARACTER text to arithmetic values: the table entry for character sources, decimal text to
// FIXED DECIMAL, FIXED BINARY and FLOAT, binary constants, and complex texts.
#include <cstring>

#include "control/condition_block.h"
#include "control/raise.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/exact_float.h"
#include "convert/picture.h"
#include "rt/x87.h"

namespace plrt::convert {

namespace {

// Type bytes for the parts that convert_part cuts out of a longer text; the descriptor it builds
// for each part says character as well.
inline constexpr uint8_t kCharacterType[2] = {kTypeCharacter, 0};

// Both callers raise OVERFLOW first and come here only if the raise returns, so the target then
// holds the largest magnitude of its format with the sign of the source. The host flag is tested
// first; without the extended or long flag the target is taken as short, 4 bytes.
void largest_finite(void* target, const ArithDescriptor* d, bool negative) {
    uint8_t* t = static_cast<uint8_t*>(target);
    if (d->flags & kArithHost) {
        const int size = float_size(d);
        std::memset(t, 0xFF, size);
        // The first byte holds the sign bit and the characteristic, so only this byte differs
        // between the two signs; all other bytes stay at the 0xFF fill.
        t[0] = negative ? 0xFF : 0x7F;
        // In the 16-byte form byte 8 starts the second half, whose characteristic is 14 below the
        // first one (0x7F - 0x71 = 14). Byte 9 keeps its 0xFF and the last six bytes are cleared,
        // which leaves 14 + 2 = 16 hexadecimal digits, the 64 bits that the x87 extended format
        // can hold.
        if (size == 16) {
            std::memset(t + 10, 0, 6);
            t[8] = 0x71;  // 63 + 50
        }
        return;
    }
    if (d->flags & kArithExtended) {
        // All 64 significand bits set, scaled by 2**(16383 - 63), give (2**64 - 1) * 2**16320,
        // just below 2**16384.
        x87::store_extended(t, x87::make_extended(~0ULL, 16383 - 63, negative));
    } else if (d->flags & kArithLong) {
        const uint64_t v = 0x7FEFFFFFFFFFFFFFULL | (negative ? 1ULL << 63 : 0);
        std::memcpy(t, &v, 8);
    } else {
        const uint32_t v = 0x7F7FFFFFU | (negative ? 1U << 31 : 0);
        std::memcpy(t, &v, 4);
    }
}

}  // namespace

// C supplies the character codes, and C::kHost selects which family of runtime entries each step
// calls. The parsing code is shared, so a change to it affects both character sets.
template <class C>
struct TextToArithmetic {
    static void scan(const void* source, const void* type, const StringDescriptor* sd, uint8_t* out,
                     int32_t* length, int32_t* exponent, int32_t max) {
        if constexpr (C::kHost)
            KVAPHCV(static_cast<const uint8_t*>(source), type, sd, out, length, exponent, max);
        else
            KVAPCCV(static_cast<const uint8_t*>(source), type, sd, out, length, exponent, max);
    }

    // FIXED DECIMAL never passes through floating point: the scanned digits go straight to the
    // decimal store. The scan is limited to 31 digits, and the 40-byte buffer leaves room for a
    // sign and a point beside them.
    static void ccd(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td) {
        uint8_t digits[40];
        int32_t length = 0, exponent = 0;
        scan(source, type, sd, digits, &length, &exponent, 31);
        if constexpr (C::kHost)
            KVAPHZID(digits, length, exponent, td, static_cast<uint8_t*>(target));
        else
            KVABCZID(digits, length, exponent, td, static_cast<uint8_t*>(target));
    }

    // The digit record of the first 18 significant digits, as the scanner with its maximum of 18
    // would have made it: the digit-record steps (range check, overflow, the x87 scaling) read
    // it where the exact value leaves the target's range.
    static void record_of(const exact::DecimalText& t, bool negative, PackedDigits* r) {
        // A text without significant digits leaves the whole record zero, sign included, so a
        // negative zero becomes a plain zero on this path.
        std::memset(r, 0, sizeof *r);
        if (t.count == 0)
            return;
        uint64_t v = 0;
        int taken = 0;
        // The range may contain the decimal point, which the digit test skips. Eighteen digits
        // stay below 10**18, so v cannot overflow 64 bits.
        for (const uint8_t* p = t.begin; p < t.end && taken < 18; ++p)
            if (is_digit<C>(*p)) {
                v = v * 10 + uint64_t(digit_value<C>(*p));
                ++taken;
            }
        // Two digits go into each byte, lowest pair first: v = 1234 gives digits[0] = 0x34 and
        // digits[1] = 0x12, the rest zero.
        for (int b = 0; b < 9; ++b, v /= 100)
            r->digits[b] = uint8_t((v % 100 / 10) << 4 | v % 10);
        r->sign = negative ? 0x80 : 0;
        // Digits beyond the eighteenth are cut off, not rounded, and the exponent makes up for
        // their places: 20 digits with exponent 0 give a record with exponent 2.
        r->exponent = t.exponent + (t.count - taken);
    }

    // The digit record through the x87 (KVABCZZF), then to the target; OVERFLOW beyond the
    // extended range.
    static void store_record(PackedDigits* r, void* target, const ArithDescriptor* td) {
        uint8_t ext[16];
        int32_t rc;
        if constexpr (C::kHost)
            rc = KVAPHZZF(r, ext);
        else
            rc = KVABCZZF(r, ext);
        // A zero return code means that ext holds a usable value; with any other code ext is not
        // read.
        if (rc == 0) {
            yff(ext, &kExtendedDecimal, target, td);
            return;
        }
        raise_overflow();
        largest_finite(target, td, r->sign & 0x80);
    }

    static void yff(const void* s, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if constexpr (C::kHost)
            _KVAPHYFF(s, sd, target, td);
        else
            _KVAPCYFF(s, sd, target, td);
    }

    // A decimal number to a FLOAT target, correctly rounded under the rounding control of the
    // thread's control word. Zero and values outside the extended range (by the digit record's
    // range check, which decides OVERFLOW and the silent zero) take the digit record's path;
    // results that overflow a short or long target, or underflow it with the underflow
    // exception unmasked, are stored from the exact extended value through the x87, so that
    // the store raises what it raises for any such value. A hexadecimal target receives the
    // correctly rounded extended value through the format conversion.
    static void store_decimal(const exact::DecimalText& t, bool negative, void* target, const ArithDescriptor* td) {
        // The range check has work only near the ends of the extended range (the first digit
        // of the text is not zero).
        const int32_t e18 = t.exponent + (t.count > 18 ? t.count - 18 : 0);
        // Quick test that avoids building the record. With a nonzero first digit the value is at
        // least 10**e18, so at least 10**-4931, and it is below 10**(e18 + 18), so at most
        // 10**4932. Both bounds lie inside the normal extended range. Callers must strip leading
        // zeros, or the lower bound no longer holds.
        bool in_range = t.count > 0 && e18 > -4932 && e18 < 4915;
        PackedDigits r;
        if (!in_range) {
            record_of(t, negative, &r);
            // Near the ends of the range the record decides. A zero record is excluded before
            // KVAPCFV is asked, so zero goes on to store_record below.
            in_range = t.count > 0 && bcd18_is_nonzero(r.digits) && KVAPCFV(r.digits, r.exponent) == 0;
        }
        if (in_range) {
            // Read once, so that a second attempt with another format rounds in the same direction
            // as the first.
            const uint16_t cw = x87::control_word();
            if (td->flags & kArithHost) {
                uint8_t ext[16];
                if (exact::decimal_to_binary(t, negative, exact::kExtendedFormat, cw, ext)) {
                    yff(ext, &kExtendedDecimal, target, td);
                    return;
                }
            } else {
                const exact::Format f = (td->flags & kArithExtended) ? exact::kExtendedFormat
                                        : (td->flags & kArithLong)   ? exact::kLongFormat
                                                                     : exact::kShortFormat;
                // A false result means that the value was not delivered in this format; control
                // then goes on to the extended attempt.
                if (exact::decimal_to_binary(t, negative, f, cw, target))
                    return;
                // Beyond the short or long range: the correctly rounded extended value, stored
                // through the x87, which rounds it alike and raises what the store raises.
                uint8_t ext[16];
                // Setting bit 0x10 masks the underflow exception for this intermediate value only,
                // so that an unmasked underflow does not turn it down; the store in yff still runs
                // under the real control word. An extended target skips this step, since its own
                // format has just been tried.
                if (f != exact::kExtendedFormat &&
                    exact::decimal_to_binary(t, negative, exact::kExtendedFormat, uint16_t(cw | 0x10), ext)) {
                    yff(ext, &kExtendedDecimal, target, td);
                    return;
                }
            }
        }
        // The record is built again here because r is still unset when the quick range test passed
        // and the exact conversion then declined.
        record_of(t, negative, &r);
        store_record(&r, target, td);
    }

    // Tests the nine packed bytes, which hold all 18 digits; the sign and exponent of the record
    // play no part.
    static bool bcd18_is_nonzero(const uint8_t* d) {
        for (int i = 0; i < 9; ++i)
            if (d[i])
                return true;
        return false;
    }

    // The number of a scanned digit string: sign, digits with at most one point.
    static void store_scanned(const uint8_t* digits, int32_t length, int32_t exponent, void* target, const ArithDescriptor* td) {
        const uint8_t* p = digits;
        const uint8_t* end = digits + length;
        bool negative = false;
        // Only a minus is looked for; the loops below have no case for a plus at the front.
        if (p < end && *p == C::minus) {
            negative = true;
            ++p;
        }
        // Leading zeros and the point are skipped so that the text starts with a nonzero digit, as
        // the range test in store_decimal requires. For a zero value p reaches end and the count
        // stays 0.
        while (p < end && (*p == C::zero || *p == C::point))
            ++p;
        exact::DecimalText t{p, end, 0, 0, C::zero};
        int32_t fraction = 0;
        bool point = false;
        // The loop starts at the first character, not at p, because the point and some fraction
        // zeros may already have been skipped and still count for the scale. For "-0.0125" with
        // exponent 0, p stands at the 1, fraction becomes 4 and count 3, so the value is 125 *
        // 10**-4.
        for (const uint8_t* q = digits; q < end; ++q) {
            if (*q == C::point)
                point = true;
            else if (is_digit<C>(*q) && point)
                ++fraction;
            if (q >= p && is_digit<C>(*q))
                ++t.count;
        }
        t.exponent = exponent - fraction;
        store_decimal(t, negative, target, td);
    }

    static void thf(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td) {
        // The four bytes beyond the digit maximum leave room for the sign and the point.
        uint8_t digits[exact::kMaxDigits + 4];
        int32_t length = 0, exponent = 0;
        scan(source, type, sd, digits, &length, &exponent, exact::kMaxDigits);
        store_scanned(digits, length, exponent, target, td);
    }

    // A decimal text to FLOAT in one pass, for the texts that the scanner takes without a
    // condition: a sign, digits with at most one point, and an exponent of 1 to 4 digits after
    // an exponent letter, a sign or both. The value is thf's. False, with nothing written, for
    // any other text and for one of more digits than thf reads: thf then scans it itself.
    static bool decimal_float(const uint8_t* p, const uint8_t* end, void* target, const ArithDescriptor* td) {
        // The caller must pass a text that is not empty: the first character is read without a
        // test against end. ccaa ensures this by trimming blanks and handling the blank text
        // itself.
        bool negative = false;
        if (is_sign<C>(*p)) {
            negative = *p == C::minus;
            if (++p == end)
                return false;
        }
        // Leading zeros are not counted as digits, so this flag is what tells "0" from a text that
        // has no digit at all.
        bool zero_seen = false;
        while (p < end && *p == C::zero) {
            zero_seen = true;
            ++p;
        }
        exact::DecimalText t{p, p, 0, 0, C::zero};
        int32_t exponent = 0;
        for (; p < end && is_digit<C>(*p); ++p)
            ++t.count;
        if (p < end && *p == C::point) {
            ++p;
            // With no digit before the point, the zeros behind it only lower the exponent, and the
            // digits begin after them. For ".0012" two zeros and two digits give exponent -4 and
            // count 2, so 12 * 10**-4. With digits before the point, begin stays put and the point
            // lies inside the range.
            if (t.count == 0) {
                for (; p < end && *p == C::zero; ++p)
                    zero_seen = true, --exponent;
                t.begin = p;
            }
            for (; p < end && is_digit<C>(*p); ++p)
                ++t.count, --exponent;
        }
        t.end = p;
        // Refuses a sign or point without digits, and texts too long for the digit maximum.
        if ((t.count == 0 && !zero_seen) || t.count > exact::kMaxDigits)
            return false;
        if (p < end) {
            // The letter is optional, so "12+3" is read like "12E+3". A character that is neither
            // letter nor sign is left in place and fails the digit test in the loop below.
            if (is_exponent_letter<C>(*p) && ++p == end)
                return false;
            bool eneg = false;
            if (is_sign<C>(*p))
                eneg = *p++ == C::minus;
            // At least one exponent digit must follow, and at most four, which keeps value at 9999
            // or less.
            if (p == end || end - p > 4)
                return false;
            int32_t value = 0;
            for (; p < end; ++p) {
                if (!is_digit<C>(*p))
                    return false;
                value = value * 10 + digit_value<C>(*p);
            }
            // The exponent already holds minus the number of fraction digits: "1.25E+3" has -2 + 3
            // = 1, so 125 * 10**1. The target is first touched by the store below, which is why
            // every refusal above leaves it unchanged.
            exponent += eneg ? -value : value;
        }
        t.exponent = exponent;
        store_decimal(t, negative, target, td);
        return true;
    }

    static void efx(const void* s, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        if constexpr (C::kHost)
            _KVAPHEFX(s, sd, target, td);
        else
            _KVAPCEFX(s, sd, target, td);
    }

    // Goes through an extended FLOAT: thf rounds the decimal text to that format, and efx then
    // converts it to the fixed target. The same descriptor serves as the target of the first step
    // and the source of the second, so both must read ext alike.
    static void ccn(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td) {
        static constexpr ArithDescriptor kExtended{kTypeFloat, 0x14, 0, 0};
        uint8_t ext[16];
        thf(source, type, sd, ext, &kExtended);
        efx(ext, &kExtended, target, td);
    }

    // Binary constant (the B removed) to FLOAT.
    static void uif(const uint32_t* args, const RetryPoint* retry) {
        // The arguments arrive as 32-bit words: text, string descriptor, target and target
        // descriptor are words 0, 2, 3 and 4. Word 1 is not read here.
        const uint8_t* text = reinterpret_cast<const uint8_t*>(args[0]);
        const auto* sd = reinterpret_cast<const StringDescriptor*>(args[2]);
        void* target = reinterpret_cast<void*>(args[3]);
        const auto* td = reinterpret_cast<const ArithDescriptor*>(args[4]);
        const Text t = locate_text(text, sd);
        PliConditionBlock* b = current_condition_block();
        // From here on each way out must call conversion_end, the early returns included.
        conversion_setup(b, t.start, t.length, retry);
        const uint8_t* p = t.start;
        const uint8_t* end = t.start + t.length;
        bool negative = false;
        if (p < end && is_sign<C>(*p)) {
            negative = *p == C::minus;
            ++p;
        }
        uint64_t integer = 0, fraction = 0;
        int int_bits = 0, frac_bits = 0, frac_zeros = 0;
        bool any = false, size = false;
        while (p < end && (*p == C::zero || *p == C::zero + 1)) {
            any = true;
            // Leading zeros take no space; the 65th significant bit sets size. The scan still runs
            // on over the remaining bits.
            if (int_bits || *p != C::zero) {
                if (int_bits == 64)
                    size = true;
                else
                    integer = integer << 1 | uint64_t(*p - C::zero), ++int_bits;
            }
            ++p;
        }
        if (p < end && *p == C::point) {
            ++p;
            while (p < end && (*p == C::zero || *p == C::zero + 1)) {
                any = true;
                // Zeros ahead of the first one bit are counted apart so that they do not use up
                // the 63 bits kept; bits beyond those are dropped. ".00101" gives frac_zeros 2,
                // fraction 5 and frac_bits 3, so 5 * 2**-5 = 0.15625.
                if (frac_bits == 0 && *p == C::zero)
                    ++frac_zeros;
                else if (frac_bits < 63)
                    fraction = fraction << 1 | uint64_t(*p - C::zero), ++frac_bits;
                ++p;
            }
        }
        // SIZE is raised before the exponent is looked at, and the target stays unwritten if the
        // raise returns.
        if (size) {
            raise_size();
            conversion_end(b);
            return;
        }
        int32_t exponent = 0;
        const uint8_t* bad = nullptr;
        if (any && p < end && is_exponent_letter<C>(*p)) {
            ++p;
            bool eneg = false;
            if (p < end && is_sign<C>(*p)) {
                eneg = *p == C::minus;
                ++p;
            }
            int count = 0;
            // The exponent is written in decimal digits but counts powers of two. Six digits at
            // most are taken, so it cannot overflow; a seventh is left over and reported as the
            // bad character.
            while (p < end && is_digit<C>(*p) && count < 6) {
                exponent = exponent * 10 + digit_value<C>(*p);
                ++count;
                ++p;
            }
            // When the text ends right after the exponent letter or its sign, that last character
            // is reported, as there is none after it.
            if (count == 0)
                bad = p < end ? p : p - 1;
            else if (p < end)
                bad = p;
            if (eneg)
                exponent = -exponent;
        } else if (p < end) {
            bad = p;
        }
        if (!bad && !any)
            bad = end;  // the character after the text: the B the caller removed
        // The target is not written if the raise returns.
        if (bad) {
            conversion_raise(b, bad, 12);
            conversion_end(b);
            return;
        }
        long double v = integer ? x87::make_extended(integer, 0, false) : 0.0L;
        if (fraction)
            v += x87::make_extended(fraction, -(frac_bits + frac_zeros), false);
        uint8_t ext[10];
        if (v != 0.0L) {
            // The power of two of the leading bit after scaling. For "101E3" the value 5 has power
            // 2, so l2 is 5, which fits 5 * 8 = 40. Testing it before the multiplication keeps the
            // scaling itself from overflowing.
            const int l2 = int(x87::exponent_field(v)) - 16383 + exponent;
            if (l2 >= 16384) {
                raise_overflow();
                largest_finite(target, td, negative);
                conversion_end(b);
                return;
            }
            // Results below the smallest normal extended value become zero without a condition.
            if (l2 < -16382) {
                std::memset(target, 0, float_size(td));
                conversion_end(b);
                return;
            }
            // Scale in two exact steps so that neither power leaves the extended range.
            const int half = exponent / 2;
            v = v * x87::power_of_two(half) * x87::power_of_two(exponent - half);
        }
        // The sign is applied last, so the range tests and the scaling work on the magnitude
        // alone.
        x87::store_extended(ext, negative ? -v : v);
        static constexpr ArithDescriptor kBinaryExtended{kTypeFloat, 0x16, 33, 0x80};
        if constexpr (C::kHost)
            _KVAPHYFF(ext, &kBinaryExtended, target, td);
        else
            _KVAPCYFF(ext, &kBinaryExtended, target, td);
        conversion_end(b);
    }

    // Uses the runtime entry because uif itself wants an argument block and a retry point, which
    // the callers here do not have.
    static void uif_call(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td) {
        if constexpr (C::kHost)
            KVAPHUIF(static_cast<const uint8_t*>(source), type, sd, target, td);
        else
            KVAPCUIF(static_cast<const uint8_t*>(source), type, sd, target, td);
    }

    // Binary text to FIXED DECIMAL in two steps, through an intermediate with 64 bits of
    // precision; its descriptor must be the same in both calls.
    static void uid(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td) {
        static constexpr ArithDescriptor kIntermediate{kTypeFloat, 0x10, 64, 0};
        uint8_t ext[16];
        uif_call(source, type, sd, ext, &kIntermediate);
        if constexpr (C::kHost)
            _KVAPHHFD(ext, &kIntermediate, target, td);
        else
            _KVAPCHFD(ext, &kIntermediate, target, td);
    }

    // Like uid, but the second step is efx, for a FIXED BINARY target.
    static void uix(const void* source, const void* type, const StringDescriptor* sd, void* target, const ArithDescriptor* td) {
        static constexpr ArithDescriptor kIntermediate{kTypeFloat, 0x10, 64, 0};
        uint8_t ext[16];
        uif_call(source, type, sd, ext, &kIntermediate);
        efx(ext, &kIntermediate, target, td);
    }

    static void convert_part(const uint8_t* start, uint32_t length, bool binary, void* target, const ArithDescriptor* td) {
        // A part has no descriptor of its own, so one is built here from its length. It lives on
        // the stack and ends with this call.
        const StringDescriptor part{kDescriptorString, kStrCharacter, 0, 0, length};
        switch (td->type) {
        case kTypeFixedBinary:
            binary ? uix(start, kCharacterType, &part, target, td) : ccn(start, kCharacterType, &part, target, td);
            break;
        case kTypeFixedDecimal:
            binary ? uid(start, kCharacterType, &part, target, td) : ccd(start, kCharacterType, &part, target, td);
            break;
        case kTypeFloat:
            binary ? uif_call(start, kCharacterType, &part, target, td) : thf(start, kCharacterType, &part, target, td);
            break;
        default: {
            // For any other type byte the same pointer is handed on as a picture, not as an
            // arithmetic descriptor.
            const uint8_t* picture = reinterpret_cast<const uint8_t*>(td);
            if constexpr (C::kHost)
                binary ? KVAPHCPB(start, kCharacterType, &part, target, picture)
                       : KVAPHCPA(start, kCharacterType, &part, target, picture);
            else
                binary ? KVABCCPB(start, kCharacterType, &part, target, picture)
                       : KVABCCPA(start, kCharacterType, &part, target, picture);
            break;
        }
        }
    }

    // ccaa passes mode 3 after a text with only an imaginary part and mode 2 after one with only a
    // real part. The address returned in imag is not needed here.
    static void zero_part(void* target, const ArithDescriptor* td, int mode) {
        void* imag;
        if constexpr (C::kHost)
            KVAPHGZA(target, td, &imag, mode);
        else
            KVABCGZA(target, td, &imag, mode);
    }

    static void ccaa(const uint32_t* args, const RetryPoint* retry) {
        // The digit zero in the character set of C, used in place of empty, blank and digitless
        // texts.
        static const uint8_t kZeroText[1] = {C::zero};
        const void* source = reinterpret_cast<const void*>(args[0]);
        const auto* sd = reinterpret_cast<const StringDescriptor*>(args[2]);
        void* target = reinterpret_cast<void*>(args[3]);
        const auto* td = reinterpret_cast<const ArithDescriptor*>(args[4]);
        Text t = locate_text(source, sd);
        if (t.length == 0)
            t = {kZeroText, 1};
        PliConditionBlock* b = current_condition_block();
        // The flag is set only if conversion_setup returns true; the common exit clears it in
        // either case, so a return that bypasses done would leave it set.
        if (conversion_setup(b, t.start, t.length, retry))
            b->conversion_context |= kContextHeld;
        const uint8_t* first = t.start;
        const uint8_t* p = t.start;
        const uint8_t* end = t.start + t.length;
        while (p < end && *p == C::blank)
            ++p;
        // A text of blanks only, unlike an empty one, raises the condition at its first character.
        // If the raise returns, the target receives zero.
        if (p == end) {
            conversion_raise(b, first, 12);
            convert_part(kZeroText, 1, false, target, td);
            goto done;
        }
        // Needs no lower bound, because p is known to stand on a character that is not blank.
        while (end[-1] == C::blank)
            --end;
        if (is_letter_i<C>(end[-1])) {
            if (end - p == 1) {
                conversion_raise(b, first, 12);
                convert_part(kZeroText, 1, false, target, td);
                goto done;
            }
            --end;
            bool imag_binary = false;
            // The B is removed only if something remains before it; otherwise it stays in the part
            // for the conversion to judge.
            if (end - p > 1 && is_letter_b<C>(end[-1])) {
                imag_binary = true;
                --end;
            }
            const uint8_t* sign = nullptr;
            // Searches backwards for the sign that starts the imaginary part, passing over signs
            // that follow an exponent letter. "1E+2-3E-1I" is split at the second minus from the
            // right, giving "1E+2" and "-3E-1".
            for (const uint8_t* s = end - 1; s >= p; --s) {
                if (is_sign<C>(*s) && !(s > p && is_exponent_letter<C>(s[-1]))) {
                    sign = s;
                    break;
                }
                // Leaves before s could move below the start of the text.
                if (s == p)
                    break;
            }
            // Without a splitting sign, or with the sign at the very front, the whole text is the
            // imaginary part.
            const uint8_t* imag_start = sign ? sign : p;
            uint8_t scratch[256];
            // If the target is not complex, the imaginary part is still converted, so its errors
            // are still found, but the result lands in scratch and is dropped.
            void* imag_target = scratch;
            if (td->flags & kArithComplex) {
                if constexpr (C::kHost)
                    KVAPHGZA(target, td, &imag_target, 1);
                else
                    KVABCGZA(target, td, &imag_target, 1);
            }
            // The imaginary part is converted before the real one, so if both are faulty its
            // condition comes first.
            convert_part(imag_start, uint32_t(end - imag_start), imag_binary, imag_target, td);
            if (imag_start == p) {
                zero_part(target, td, 3);
            } else {
                const uint8_t* real_end = imag_start;
                bool real_binary = false;
                // Each part carries its own B: in "101B+11BI" both are binary, while in "5+11BI"
                // only the imaginary one is.
                if (is_letter_b<C>(real_end[-1]) && real_end - p > 1) {
                    real_binary = true;
                    --real_end;
                }
                convert_part(p, uint32_t(real_end - p), real_binary, target, td);
            }
        } else {
            bool binary = false;
            if (is_letter_b<C>(end[-1]) && end - p > 1) {
                binary = true;
                --end;
            }
            // The one-pass route is tried only for decimal text to FLOAT. When it declines,
            // nothing has been written, so convert_part can start over on the same text and raise
            // whatever it calls for.
            if (binary || td->type != kTypeFloat || !decimal_float(p, end, target, td))
                convert_part(p, uint32_t(end - p), binary, target, td);
            if (td->flags & kArithComplex)
                zero_part(target, td, 2);
        }
    done:
        b->conversion_context &= uint8_t(~kContextHeld);
        conversion_end(b);
    }
};

}  // namespace plrt::convert

using namespace plrt::convert;
using TN = TextToArithmetic<NativeChars>;
using TH = TextToArithmetic<HostChars>;

extern "C" {
// Plain functions with C linkage around the template's members, one per character set; the third
// parameter is ignored. Hidden visibility keeps the names from being exported by the library.
__attribute__((visibility("hidden"))) void convert_ccaa_native_body(const uint32_t* a, const RetryPoint* r, int) { TN::ccaa(a, r); }
__attribute__((visibility("hidden"))) void convert_ccaa_host_body(const uint32_t* a, const RetryPoint* r, int) { TH::ccaa(a, r); }
__attribute__((visibility("hidden"))) void convert_uif_native_body(const uint32_t* a, const RetryPoint* r, int) { TN::uif(a, r); }
__attribute__((visibility("hidden"))) void convert_uif_host_body(const uint32_t* a, const RetryPoint* r, int) { TH::uif(a, r); }

// Defines a pair of entries with equal parameters for one member, the first for the native and the
// second for the host character set.
#define TEXT_ENTRY(native, host, fn)                                                                      \
    void native(const void* s, const void* t, const StringDescriptor* sd, void* g, const ArithDescriptor* d) { TN::fn(s, t, sd, g, d); } \
    void host(const void* s, const void* t, const StringDescriptor* sd, void* g, const ArithDescriptor* d) { TH::fn(s, t, sd, g, d); }
TEXT_ENTRY(_KVAPCCD, _KVAPHCD, ccd)
TEXT_ENTRY(_KVAPCCN, _KVAPHCN, ccn)
TEXT_ENTRY(_KVAPCTHF, _KVAPHTHF, thf)
#undef TEXT_ENTRY

void KVAPCUID(const uint8_t* s, const void* t, const StringDescriptor* sd, void* g, const ArithDescriptor* d) { TN::uid(s, t, sd, g, d); }
void KVAPHUID(const uint8_t* s, const void* t, const StringDescriptor* sd, void* g, const ArithDescriptor* d) { TH::uid(s, t, sd, g, d); }
void KVAPCUIX(const uint8_t* s, const void* t, const StringDescriptor* sd, void* g, const ArithDescriptor* d) { TN::uix(s, t, sd, g, d); }
void KVAPHUIX(const uint8_t* s, const void* t, const StringDescriptor* sd, void* g, const ArithDescriptor* d) { TH::uix(s, t, sd, g, d); }
}
