// The item routines of EDIT-directed I/O: each converts between the field that the driver read
// or allocated and the data item, through the conversion entry that suits the data item's type
// and the stream's character set, with the format item standing for the field's type record.
// F and E (KVABSFIA, KVABSFOA), numeric pictures (KVABSPIA, KVABSPOA), complex items (KVABSCIA,
// KVABSCOA), A, B, G and character pictures (KVABSAIA, KVABSAOA, KVABSBOA) and the line item
// (KVABSRIA, KVABSROA). The numeric rules (implied fraction digits, scale factors, exponents,
// rounding, SIZE) are the conversion package's; B items add their own steps around it.
#include <alloca.h>

#include "control/condition_block.h"
#include "convert/convert_internal.h"
#include "convert/picture.h"
#include "convert/stream_conversion.h"
#include "io/edit.h"

using namespace plrt;
using namespace plrt::io;
using namespace plrt::io::edit;
namespace cv = plrt::convert;

namespace {

// These records hold just a type code and a zero flag byte. Length, character set and varying form
// come from the StringDescriptor passed beside them, so a call that uses one of these records must
// pass a matching descriptor too.
constexpr uint8_t kCharacterRecord[2] = {kTypeCharacter, 0};
constexpr uint8_t kCharVaryingRecord[2] = {kTypeCharVarying, 0};
constexpr uint8_t kGraphicRecord[2] = {kTypeGraphic, 0};
constexpr uint8_t kBitRecord[2] = {kTypeBit, 0};
constexpr uint8_t kBitVaryingRecord[2] = {kTypeBitVarying, 0};
// The scratch value of a discarded or missing part of a complex value.
constexpr ArithDescriptor kFloatDec16{kTypeFloat, kArithDecimal | kArithLong, 16, 128};

uint8_t code_of(const void* type) { return *static_cast<const uint8_t*>(type); }
// Rests on the numbering of the type codes: every code up to kTypeFloat counts as arithmetic, so a
// code inserted below it would be taken for a number here.
bool is_arithmetic(uint8_t c) { return c <= kTypeFloat; }
bool is_numeric_picture(uint8_t c) { return c == kTypeFixedPicture || c == kTypeFloatPicture; }
// Character pictures are included. Dispatch chains that treat them apart must test
// kTypeCharPicture before calling this.
bool is_character(uint8_t c) { return c == kTypeCharacter || c == kTypeCharVarying || c == kTypeCharPicture; }
bool is_bit(uint8_t c) { return c == kTypeBit || c == kTypeBitVarying; }
bool is_graphic(uint8_t c) { return c == kTypeGraphic || c == kTypeGraphicVarying; }
// Byte 1 is read as arithmetic flags just for arithmetic and numeric-picture records, so the code
// is tested first and a string record gives false.
bool complex_of(const void* type) {
    const uint8_t c = code_of(type);
    return (is_arithmetic(c) || is_numeric_picture(c)) && (static_cast<const uint8_t*>(type)[1] & kArithComplex);
}
// A missing descriptor counts as native characters.
bool string_host(const StringDescriptor* d) { return d && (d->flags & kStrHost); }
bool picture_host(const void* type) { return static_cast<const uint8_t*>(type)[1] & cv::kPictureHost; }

// The length is in units of the given type. For a graphic field the caller passes two-byte units,
// not bytes.
StringDescriptor field_descriptor(uint32_t length, bool host, uint8_t type = kStrCharacter) {
    return StringDescriptor{kDescriptorString, type, 0, uint8_t(host ? kStrHost : 0), length};
}

// Marks the routine's statement as the one the conversions report on.
struct Running {
    // Complex items nest these objects: each part routine builds its own on a local copy of the
    // statement block. The destructor clears the flag but leaves current_statement alone, so the
    // complex routines must point it back at their own statement before that copy goes out of
    // scope.
    explicit Running(StreamStatementBlock* s) {
        KVAPPTCA.flags |= kProcessEditConversion;
        KVAPPTCA.current_statement = s;
    }
    ~Running() { KVAPPTCA.flags &= uint8_t(~kProcessEditConversion); }
};

// The byte length of a numeric picture descriptor that two pictures must share to be the same.
bool same_picture(const uint8_t* a, const uint8_t* b, uint32_t from) {
    // Byte 4 is the count of picture items, which follow the 8-byte head. From 0 the comparison
    // takes in code, flags, precision and scale; from 8 it covers the picture items alone. The
    // counts are compared first, so that memcmp stays within both records.
    const uint32_t n = 8u + a[4];
    return a[4] == b[4] && std::memcmp(a + from, b + from, n - from) == 0;
}

// A CHARACTER picture item as the character-picture entries read it (code 12 for 0x58).
struct CharPicture {
    // Points into `local` for short items, so an object must be built in place and not copied: a
    // copy would point into the other object's buffer, or free the same heap block twice.
    uint8_t* bytes;
    bool heap;
    // Works on a copy because the item's head has to be rewritten, and the format item itself must
    // stay as it is. A width of 506 gives 6 + 506 = 512 bytes and still fits `local`; 507 goes to
    // the heap. A negative width counts as 0, so the six head bytes are copied in any case.
    explicit CharPicture(const uint8_t* item) {
        const uint32_t n = 6u + uint32_t(width_of(item) > 0 ? width_of(item) : 0);
        heap = n > 512;
        bytes = static_cast<uint8_t*>(heap ? get_storage(n) : local);
        std::memcpy(bytes, item, n);
        bytes[0] = kTypeCharPicture;
        // Clears the kind bits that marked the item as a character picture; in a type record this
        // byte holds flags.
        bytes[1] = 0;
        // The positions again, as the character-picture entries count them.
        std::memcpy(bytes + 4, item + 2, 2);
    }
    ~CharPicture() {
        if (heap)
            free_storage(bytes);
    }
    alignas(4) uint8_t local[512];
};

// Sets the pending CONVERSION detail for one conversion and puts "none" back afterwards.
struct Detail {
    PliConditionBlock* b;
    // The code stays pending until the object dies, so the scope around a Detail must hold just
    // the conversion it describes. A later conversion in the same scope would report under the
    // same code.
    Detail(uint8_t code, bool only_if_none = false) : b(cv::current_condition_block()) {
        if (!only_if_none || b->pending_conversion == cv::kNoPendingSubcode)
            b->pending_conversion = code;
    }
    // Puts back "none", not the value found on entry. A Detail inside another one would therefore
    // end the outer code early.
    ~Detail() { b->pending_conversion = cv::kNoPendingSubcode; }
};

// ---- input: the field (source triple) to the data item (target triple) ----

// A character field to any target, as an A item assigns it.
void assign_characters(const void* field, const StringDescriptor* fd, bool host, void* target, const void* ttype,
                       const StringDescriptor* td) {
    // Shared by A items, character-picture items once checked, line items and the text targets of
    // C items.
    const uint8_t c = code_of(ttype);
    // The bytes are stored in the stream's character set even if the target has the other one; the
    // driver's target_charset converts the whole target afterwards. A field longer than the target
    // is left to the conversion entry.
    if (c == kTypeCharacter && target && td && td->type == kStrCharacter && fd->length <= td->length) {
        // Into a fixed CHARACTER string that holds the field: its characters, then blanks.
        auto* to = static_cast<uint8_t*>(target);
        const auto* from = static_cast<const uint8_t*>(field);
        uint32_t i = 0;
        for (; i < fd->length; ++i)
            to[i] = from[i];
        // Goes on from where the copy stopped: a field of 2 characters into CHARACTER(5) leaves i
        // at 2 and adds 3 blanks. The blank must be the stream's, because the driver later
        // converts the padding together with the text.
        for (const uint8_t blank = convert::blank_of(host); i < td->length; ++i)
            to[i] = blank;
        return;
    }
    // The character picture test has to come before is_character, which would accept it as well.
    // The graphic entry has one form for both character sets and learns the field's set from fd.
    if (is_bit(c))
        (host ? _KVAPHCBA : _KVAPCCBA)(field, kCharacterRecord, fd, target, ttype, td);
    else if (c == kTypeCharPicture)
        (host ? _KVAPHCQA : _KVAPCCQA)(field, kCharacterRecord, fd, target, ttype, td);
    else if (is_character(c))
        (host ? _KVAPHCCA : _KVAPCCCA)(field, kCharacterRecord, fd, target, ttype, td);
    else if (is_graphic(c))
        _KVAPCCGA(field, kCharacterRecord, fd, target, ttype, td);
    else
        (host ? _KVAPHCAA : _KVAPCCAA)(field, kCharacterRecord, fd, target, static_cast<const ArithDescriptor*>(ttype));
}

// Called after a real field has been stored in a target that may be complex, since the field
// supplies no imaginary part. Part items of a C item are passed over because KVABSCIA deals with
// both halves itself.
void zero_imaginary(StreamStatementBlock* s, const uint8_t* item, bool host) {
    if (!complex_of(s->target_type) || (item[1] & kItemPart))
        return;
    // The address is not used here. KVABSCIA makes the same call with 1 instead of 2 and stores
    // through the address it gets.
    void* imaginary;
    (host ? KVAPHGZA : KVABCGZA)(s->target, static_cast<const ArithDescriptor*>(s->target_type), &imaginary, 2);
}

uint32_t input_length(const uint8_t* item) {
    // A negative width becomes 0. Converted directly to unsigned, -1 would turn into a length of
    // over four thousand million.
    const int16_t w = width_of(item);
    return uint32_t(w > 0 ? w : 0);
}

// ---- output: the data item (source triple) to the field (target triple) ----

// An arithmetic or numeric-picture value written through an F or E item.
void fe_from_arithmetic(const void* source, const void* stype, void* field, const uint8_t* item,
                        const StringDescriptor* fd) {
    const auto* ad = static_cast<const ArithDescriptor*>(stype);
    switch (ad->type) {
    case kTypeFixedBinary: _KVAPCNC(source, ad, field, item, fd); return;
    case kTypeFixedDecimal: _KVAPCDC(source, ad, field, item, fd); return;
    case kTypeFloat: _KVAPCFC(source, ad, field, item, fd); return;
    default: break;
    }
    // A numeric picture: its value, FIXED DECIMAL of its precision and scale (or FLOAT DECIMAL
    // of its precision), written as that.
    const auto* pic = static_cast<const uint8_t*>(stype);
    // The picture's image may stand in either character set, and that picks the entry that reads
    // it. The step after it works on a number and needs no such choice.
    const bool host = picture_host(stype);
    alignas(8) uint8_t value[32] = {};
    if (ad->type == kTypeFixedPicture) {
        // Precision and scale are taken over as they stand in the picture record; the scale byte
        // is biased by 128 in both records, so it needs no adjustment.
        const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, pic[2], pic[3]};
        (host ? _KVAPHMPD : _KVAPCMPD)(source, ad, value, &d);
        _KVAPCDC(value, &d, field, item, fd);
    } else {
        // The intermediate value has 33 digits in extended form whatever precision the picture
        // declares; 128 is the biased form of scale 0.
        const ArithDescriptor d{kTypeFloat, uint8_t(kArithDecimal | kArithLong | kArithExtended), 33, 128};
        (host ? _KVAPHMPF : _KVAPCMPF)(source, ad, value, &d);
        _KVAPCFC(value, &d, field, item, fd);
    }
}

// A real arithmetic or numeric-picture value edited through a numeric picture item.
void picture_from_arithmetic(const void* source, const void* stype, void* field, const uint8_t* item) {
    // Both records are read through ArithDescriptor, whose leading fields numeric pictures share.
    // The item's own picture record starts at +4, behind the item head.
    const auto* ad = static_cast<const ArithDescriptor*>(stype);
    const auto* pic = reinterpret_cast<const ArithDescriptor*>(item + 4);
    switch (ad->type) {
    case kTypeFixedBinary: _KVAPCHXP(source, ad, field, pic); return;
    case kTypeFixedDecimal: _KVAPCODP(source, ad, field, pic); return;
    case kTypeFloat: _KVAPCHFP(source, ad, field, pic); return;
    default:
        // Compared from byte 0, so flags, and with them the character set, must agree too. The
        // source is then already the image wanted, and its length, byte 5 of the picture record,
        // is all that has to be known to copy it.
        if (same_picture(static_cast<const uint8_t*>(stype), item + 4, 0))
            copy_bytes(field, source, item[4 + 5]);
        else
            (picture_host(stype) ? _KVAPHMPP : _KVAPCMPP)(source, ad, field, pic);
        return;
    }
}

// The real form of a complex descriptor (its first 8 + item count bytes for a picture).
struct RealType {
    alignas(4) uint8_t bytes[8 + 256];
    // Clearing the complex flag makes a part routine treat the address it is given as one real
    // value, so the same routine serves the real and the imaginary half. A picture keeps its items
    // because the image is still needed to convert each half.
    explicit RealType(const void* type) {
        const auto* t = static_cast<const uint8_t*>(type);
        const uint32_t n = is_numeric_picture(t[0]) ? 8u + t[4] : 4u;
        std::memcpy(bytes, t, n);
        bytes[1] &= uint8_t(~kArithComplex);
    }
};

// An F(w) field of a plain integer (blanks, an optional sign, at most ten digits, blanks) into
// a FIXED BINARY target of scale 0 that holds it: stored at once. Anything else (a point, an
// exponent, a bad character, a value the target does not hold) is left to the conversion
// entry, which raises what the field calls for.
bool plain_integer_field(const StreamStatementBlock* s, const uint8_t* item, bool host) {
    // Nothing is stored until the last check has passed, so a false return at any point leaves the
    // target untouched for the conversion entry.
    const auto* d = static_cast<const ArithDescriptor*>(s->target_type);
    // item[4] is the count of implied fraction digits and item[5] the scale factor biased by 128,
    // so 0 and 128 mean a plain F(w). Complex targets are refused, which is why the caller may
    // return without clearing an imaginary part.
    if (d->type != kTypeFixedBinary || d->scale() != 0 || (d->flags & (kArithComplex | kArithHost)) ||
        d->precision > 31 || (item[1] & kItemIsE) || item[4] != 0 || item[5] != 128)
        return false;
    const auto* p = static_cast<const uint8_t*>(s->source);
    const uint8_t blank = convert::blank_of(host), zero = host ? 0xF0 : 0x30;
    uint32_t i = 0, n = input_length(item);
    while (i < n && p[i] == blank)
        ++i;
    while (n > i && p[n - 1] == blank)
        --n;
    // 0x60 and 0x4E are minus and plus in EBCDIC, 0x2D and 0x2B in ASCII. The sign must touch the
    // first digit: a blank after it fails the digit test below.
    const bool negative = i < n && p[i] == (host ? 0x60 : 0x2D);
    if (i < n && (negative || p[i] == (host ? 0x4E : 0x2B)))
        ++i;
    // An entirely blank field ends with i == n and a blank before i, passes, and is stored as 0; a
    // field of width 0 does too. In " -" the character before i is the sign, so the field is
    // refused.
    if (n - i > 10 || (i == n && i > 0 && p[i - 1] != blank))
        return false;  // a sign alone is no number
    // Nine digits in 32 bits, a tenth in 64.
    uint32_t head = 0;
    // Nine nines fit an unsigned 32-bit number, ten do not, since its limit is 4294967295. For a
    // field of ten digits the last one is therefore held back and added in 64 bits.
    const uint32_t stop = n - i == 10 ? n - 1 : n;
    for (; i < stop; ++i) {
        // The unsigned byte wraps for characters below the digit zero, so one comparison catches
        // both sides: an ASCII point gives 0x2E - 0x30 = 0xFE, which is above 9.
        const uint8_t digit = uint8_t(p[i] - zero);
        if (digit > 9)
            return false;
        head = head * 10 + digit;
    }
    int64_t v = head;
    if (i < n) {
        const uint8_t digit = uint8_t(p[i] - zero);
        if (digit > 9)
            return false;
        v = v * 10 + digit;
    }
    // The magnitude is tested: at precision 15, 32767 is stored here, while 32768 and -32768 both
    // go to the conversion entry. An unsigned target accepts -0 but no other negative value.
    if (v >= (int64_t(1) << d->precision) || (negative && (d->flags & kArithUnsigned) && v != 0))
        return false;
    cv::write_fixed_binary(s->target, d, negative ? -v : v);
    return true;
}

// An F(w,d) field of plain digits (blanks, an optional sign, digits with at most one point,
// blanks) into a real FIXED DECIMAL(p,q) target that holds its value exactly: stored at once as
// the conversion entry would store it (a point overrides d; zero is stored positive). Anything
// else (an exponent, a bad character, a sign or point alone, more fraction digits than q, a value
// the target does not hold) is left to the conversion entry, which truncates or raises.
bool plain_decimal_field(const StreamStatementBlock* s, const uint8_t* item, bool host) {
    // As with the integer shortcut, the target is written after the last check, so a false return
    // leaves it unchanged. The limit of 18 digits keeps the significant digits within `value`.
    const auto* d = static_cast<const ArithDescriptor*>(s->target_type);
    const int p = d->precision, q = d->scale();
    if (d->type != kTypeFixedDecimal || (d->flags & (kArithComplex | kArithHost)) || p > 18 || q < 0 || q > p ||
        (item[1] & kItemIsE) || item[5] != 128)
        return false;
    const auto* c = static_cast<const uint8_t*>(s->source);
    const uint8_t blank = convert::blank_of(host), zero = host ? 0xF0 : 0x30;
    uint32_t i = 0, n = input_length(item);
    while (i < n && c[i] == blank)
        ++i;
    while (n > i && c[n - 1] == blank)
        --n;
    const bool negative = i < n && c[i] == (host ? 0x60 : 0x2D);
    // Remembered because a sign without digits must be refused below, whereas a blank field
    // without a sign is a valid zero.
    const bool signed_field = i < n && (negative || c[i] == (host ? 0x4E : 0x2B));
    if (signed_field)
        ++i;
    uint8_t value[20];  // the digits from the first one other than 0
    int digits = 0, significant = 0, fraction = -1;  // fraction: digits after the point, -1 without one
    for (; i < n; ++i) {
        const uint8_t digit = uint8_t(c[i] - zero);
        if (digit <= 9) {
            // Leading zeros are not kept and do not count toward the 18, so a long field such as
            // 000000000000000000012 still passes. They do count in `digits`, which is how "0" is
            // told from a lone point.
            if (significant > 0 || digit != 0) {
                if (significant == 18)
                    return false;
                value[significant++] = digit;
            }
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (c[i] == (host ? 0x4B : 0x2E) && fraction < 0) {
            // The point starts the count of fraction digits. A second point fails the `fraction <
            // 0` test and sends the field to the conversion entry.
            fraction = 0;
        } else {
            return false;
        }
    }
    // A blank field has no digits, sign or point, so it goes on and is stored as zero.
    if (digits == 0 && (signed_field || fraction >= 0))
        return false;  // a sign or a point alone is no number
    // A written point decides the number of fraction digits, otherwise the item's d does. With
    // F(6,2), " 12345" means 123.45 (places 2), while "1234.5" has places 1.
    const int places = fraction >= 0 ? fraction : item[4];
    // significant - places is the number of integer digits. 123.45 has 5 - 2 = 3, which fits the 4
    // of DECIMAL(7,3). "1.50" into a target with q = 1 is refused although its last digit is 0,
    // because the digits are counted and not examined.
    if (places > q || significant - places > p - q)
        return false;
    // The target's p digits from the right: q - places zeros, the digits, zeros; two a byte, the
    // last byte with the sign.
    auto digit_at = [&](int k) {  // k from the right, 0 the last place
        // `at` turns a place counted from the right of the target into an index in `value`. Places
        // below the field's last fraction digit and places above its first digit both read as 0,
        // so `value` is never indexed outside the digits stored.
        const int at = significant - 1 - (k - (q - places));
        return k < q - places || at < 0 ? 0 : value[at];
    };
    auto* t = static_cast<uint8_t*>(s->target);
    // For 123.45 into DECIMAL(7,3), q - places is 1, so the digits from the right are 0, 5, 4, 3,
    // 2, 1, 0 and the four bytes become 01 23 45 0C. With an even p the spare top half-byte lies
    // past the digits and gets 0.
    int b = cv::fixed_decimal_size(p) - 1;
    t[b] = uint8_t(digit_at(0) << 4 | (negative && significant != 0 ? 0x0D : 0x0C));
    for (int k = 1; --b >= 0; k += 2)
        t[b] = uint8_t(digit_at(k + 1) << 4 | digit_at(k));
    return true;
}

// A FIXED BINARY integer (scale 0) through F(w) without fraction digits or scale factor:
// right-aligned digits and a leading minus sign. False when the value does not fit the field,
// which the conversion entry then reports (SIZE).
bool plain_integer_output(const StreamStatementBlock* s, const uint8_t* item, uint8_t* field) {
    // The caller also passes numeric pictures, which the type test turns away before the source is
    // read as a binary number.
    const auto* d = static_cast<const ArithDescriptor*>(s->source_type);
    if (d->type != kTypeFixedBinary || d->scale() != 0 || (d->flags & kArithComplex) || (item[1] & kItemIsE) ||
        item[4] != 0 || item[5] != 128)
        return false;
    const int64_t v = cv::read_fixed_binary(s->source, d);
    uint64_t m = uint64_t(v < 0 ? -v : v);
    uint8_t digits[24];
    int n = 0;
    // The loop body runs at least once, so the value 0 gives one digit and not an empty field.
    do {
        digits[n++] = uint8_t('0' + m % 10);
        m /= 10;
    } while (m);
    const int w = width_of(item);
    // The minus sign needs a position too: -123 fits F(4), but in F(3) it needs 4 and is refused.
    // Since the field has not been written yet, the conversion entry finds the driver's blanks
    // still in it.
    if (n + (v < 0) > w)
        return false;
    // Filled from the right end: for -123 in F(6) the digits take positions 5 to 3, the sign
    // position 2, and `at` is then the number of blanks still to be set in front.
    int at = w;
    for (int k = 0; k < n; ++k)
        field[--at] = digits[k];
    if (v < 0)
        field[--at] = '-';
    std::memset(field, ' ', size_t(at));
    return true;
}

}  // namespace

extern "C" {

void KVABSFIA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->source_type);
    const bool host = stream_host(s);
    // The two shortcuts cover the common fields and raise nothing themselves. When both decline,
    // the conversion entry starts from the unchanged field, so errors are detected and reported in
    // one place.
    if (plain_integer_field(s, item, host) || plain_decimal_field(s, item, host))
        return;
    const StringDescriptor fd = field_descriptor(input_length(item), host);
    const uint8_t c = code_of(s->target_type);
    const auto* td = static_cast<const ArithDescriptor*>(s->target_type);
    // The format item is passed where a type record is expected; the entries take the implied
    // digits, scale factor and E form from it.
    switch (c) {
    case kTypeFixedBinary: (host ? _KVAPHCN : _KVAPCCN)(s->source, item, &fd, s->target, td); break;
    case kTypeFixedDecimal: (host ? _KVAPHCD : _KVAPCCD)(s->source, item, &fd, s->target, td); break;
    case kTypeFloat: (host ? _KVAPHTHF : _KVAPCTHF)(s->source, item, &fd, s->target, td); break;
    case kTypeFixedPicture:
    case kTypeFloatPicture:
        (host ? KVAPHCPA : KVABCCPA)(s->source, item, &fd, s->target, static_cast<const uint8_t*>(s->target_type));
        break;
    default:
        if (is_graphic(c)) {
            // Through CHARACTER VARYING text of the target's length.
            const uint32_t n = s->target_descriptor->length;
            // The two extra bytes hold the length prefix of the varying string. The text is built
            // at full target length in characters, then widened to graphic in a second step.
            auto* scratch = static_cast<uint8_t*>(get_storage(n + 2));
            const StringDescriptor vd{kDescriptorString, kStrCharVarying, 0, 0, n};
            (host ? KVAPHCLA : KVABCCLA)(s->source, item, &fd, scratch, kCharVaryingRecord, &vd);
            _KVAPCCGA(scratch, kCharVaryingRecord, &vd, s->target, s->target_type, s->target_descriptor);
            free_storage(scratch);
        } else {
            (host ? KVAPHCLA : KVABCCLA)(s->source, item, &fd, s->target, s->target_type, s->target_descriptor);
        }
        return;
    }
    // String targets have returned above; what arrives here is arithmetic or a numeric picture,
    // which may be complex.
    zero_imaginary(s, item, host);
}

void KVABSFOA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->target_type);
    // The stream's character set plays no part in the output routines. The driver converts the
    // finished field according to the source's type and flags.
    const StringDescriptor fd = field_descriptor(input_length(item), false);
    const uint8_t c = code_of(s->source_type);
    if (is_arithmetic(c) || is_numeric_picture(c)) {
        if (!plain_integer_output(s, item, static_cast<uint8_t*>(s->target)))
            fe_from_arithmetic(s->source, s->source_type, s->target, item, &fd);
    } else if (is_bit(c)) {
        // A bit string has no direct way into an F or E field, so it goes through a long FLOAT
        // DECIMAL(16) number, which takes these 8 bytes.
        alignas(8) uint8_t value[8];
        const bool host = string_host(s->source_descriptor);
        (host ? _KVAPHPBF : _KVAPCPBF)(s->source, s->source_type, s->source_descriptor, value, &kFloatDec16);
        (host ? _KVAPHFC : _KVAPCFC)(value, &kFloatDec16, s->target, item, &fd);
    } else if (is_graphic(c)) {
        uint32_t n;
        string_value(s->source, s->source_descriptor, &n);
        // Room for two characters for each graphic unit, with the descriptor below set to the same
        // 2 * n. A source of 5 units gets a CHARACTER(10) intermediate.
        auto* scratch = static_cast<uint8_t*>(get_storage(2 * n + 2));
        const StringDescriptor cd{kDescriptorString, kStrCharacter, 0, 0, 2 * n};
        {
            // The inner braces end the detail code before the text is converted to the number, so
            // an error in that second step is not reported as one of the graphic step.
            Detail detail(52);
            _KVAPCGCA(s->source, s->source_type, s->source_descriptor, scratch, kCharacterRecord, &cd);
        }
        KVABCCLA(scratch, kCharacterRecord, &cd, s->target, item, &fd);
        free_storage(scratch);
    } else {
        (string_host(s->source_descriptor) ? KVAPHCLA : KVABCCLA)(s->source, s->source_type, s->source_descriptor,
                                                                  s->target, item, &fd);
    }
}

void KVABSPIA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->source_type);
    const auto* pic = reinterpret_cast<const ArithDescriptor*>(item + 4);
    const bool host = stream_host(s);
    // Byte 5 of the picture record is the length of its image, which is the number of field bytes
    // used; the item's own width is not consulted.
    const uint32_t n = item[4 + 5];
    const StringDescriptor fd = field_descriptor(n, host);
    {
        // The field must be an image of the picture.
        Detail detail(21);
        // The field is edited from the picture to the same picture just for the checks this
        // brings, and the result is dropped. It comes before any store into the target. 256 bytes
        // are enough because the image length is a single byte.
        uint8_t local[256];
        (host ? _KVAPHMPP : _KVAPCMPP)(s->source, pic, local, pic);
    }
    // The order of the tests matters: a character picture would also pass is_character. What is
    // left at the end is a numeric picture target. If its items and complexity match those of the
    // format item, the image is copied in the stream's character set and the driver converts it
    // afterwards; otherwise it is edited again.
    const uint8_t c = code_of(s->target_type);
    const auto* td = static_cast<const ArithDescriptor*>(s->target_type);
    if (is_graphic(c))
        _KVAPCAGA(s->source, pic, s->target, s->target_type, s->target_descriptor);
    else if (c == kTypeCharPicture)
        (host ? _KVAPHCQA : _KVAPCCQA)(s->source, kCharacterRecord, &fd, s->target, s->target_type, s->target_descriptor);
    else if (is_character(c))
        (host ? _KVAPHCCA : _KVAPCCCA)(s->source, kCharacterRecord, &fd, s->target, s->target_type, s->target_descriptor);
    else if (is_bit(c))
        (host ? _KVAPHMPB : _KVAPCMPB)(s->source, pic, s->target, s->target_type, s->target_descriptor);
    else if (c == kTypeFixedBinary)
        (host ? _KVAPHMPX : _KVAPCMPX)(s->source, pic, s->target, td);
    else if (c == kTypeFixedDecimal)
        (host ? _KVAPHMPD : _KVAPCMPD)(s->source, pic, s->target, td);
    else if (c == kTypeFloat)
        (host ? _KVAPHMPF : _KVAPCMPF)(s->source, pic, s->target, td);
    else if (same_picture(static_cast<const uint8_t*>(s->target_type), item + 4, 8) &&
             !((static_cast<const uint8_t*>(s->target_type)[1] ^ item[5]) & kArithComplex))
        copy_bytes(s->target, s->source, n);
    else
        (host ? _KVAPHMPP : _KVAPCMPP)(s->source, pic, s->target, td);
    if (is_arithmetic(c) || is_numeric_picture(c))
        zero_imaginary(s, item, host);
}

void KVABSPOA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->target_type);
    const auto* pic = reinterpret_cast<const ArithDescriptor*>(item + 4);
    // The picture record inside the item is the target type and carries its own image length, so
    // no field descriptor is built. Arithmetic and numeric-picture sources fall to the last
    // branch, which can copy an image outright if the pictures are the same.
    const uint8_t c = code_of(s->source_type);
    if (is_character(c))
        (string_host(s->source_descriptor) ? _KVAPHCAA : _KVAPCCAA)(s->source, s->source_type, s->source_descriptor,
                                                                    s->target, pic);
    else if (is_bit(c))
        (string_host(s->source_descriptor) ? _KVAPHPBP : _KVAPCPBP)(s->source, s->source_type, s->source_descriptor,
                                                                    s->target, pic);
    else if (is_graphic(c))
        _KVAPCGAA(s->source, s->source_type, s->source_descriptor, s->target, pic);
    else
        picture_from_arithmetic(s->source, s->source_type, s->target, item);
}

void KVABSCIA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->source_type);
    const bool host = stream_host(s);
    const uint8_t c = code_of(s->target_type);
    // Text targets receive the field as it was written and the parts are not looked at separately,
    // so the split into real and imaginary does not apply to them.
    if (is_character(c) || is_graphic(c)) {
        // The whole field, read as the complex constant it spells.
        const StringDescriptor fd = field_descriptor(input_length(item), host);
        const uint8_t kComplexText[2] = {kTypeCharacter, 0};
        if (is_graphic(c)) {
            const uint32_t n = s->target_descriptor->length;
            auto* scratch = static_cast<uint8_t*>(get_storage(n + 2));
            const StringDescriptor vd{kDescriptorString, kStrCharVarying, 0, 0, n};
            (host ? _KVAPHCCA : _KVAPCCCA)(s->source, kComplexText, &fd, scratch, kCharVaryingRecord, &vd);
            _KVAPCCGA(scratch, kCharVaryingRecord, &vd, s->target, s->target_type, s->target_descriptor);
            free_storage(scratch);
        } else {
            assign_characters(s->source, &fd, host, s->target, s->target_type, s->target_descriptor);
        }
        return;
    }
    const uint8_t* part = item + 4;
    const uint32_t part_width = input_length(part);
    // The part routines take their source and target from a statement block, so they get a copy
    // whose addresses and types can be changed for each half while the driver's block stays
    // intact.
    StreamStatementBlock copy = *s;
    copy.source_type = part;
    const RealType real(s->target_type);
    const bool complex = complex_of(s->target_type);
    // A bit target has no real and imaginary halves and keeps its own record; the other types here
    // are given their real form.
    if (!is_bit(c))
        copy.target_type = real.bytes;
    auto part_routine = part[0] == kItemPicture ? KVABSPIA : KVABSFIA;
    // The parts convert under the driver's ONSOURCE (the whole field) and retry point.
    PliConditionBlock* b = cv::current_condition_block();
    // The held mark tells the routines below that ONSOURCE and the retry point are already set, so
    // an ON-unit sees the complete field and not one half. It is removed at the end only if it was
    // not there on entry, because an outer holder may still depend on it.
    const bool held = (b->conversion_context & cv::kContextHeld) != 0;
    b->conversion_context |= cv::kContextHeld;
    part_routine(&copy);
    // The imaginary half follows directly: with a first part of width 6 it starts at byte 6 of the
    // field.
    copy.source = static_cast<const uint8_t*>(s->source) + part_width;
    alignas(8) uint8_t dropped[8];
    if (complex) {
        void* imaginary;
        (host ? KVAPHGZA : KVABCGZA)(s->target, static_cast<const ArithDescriptor*>(s->target_type), &imaginary, 1);
        // For a complex target the second half is stored at the imaginary part's address, still
        // under the real form of the type set above.
        copy.target = imaginary;
    } else {
        // A target that is not complex has no place for the imaginary half. It is converted all
        // the same, into 8 bytes that are thrown away, so its characters go through the same
        // checks.
        copy.target = dropped;
        copy.target_type = &kFloatDec16;
        copy.target_descriptor = nullptr;
    }
    part_routine(&copy);
    if (!held)
        b->conversion_context &= uint8_t(~cv::kContextHeld);
    // The part routines left this pointing at `copy`, which is about to go out of scope.
    KVAPPTCA.current_statement = s;
}

void KVABSCOA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->target_type);
    const uint8_t* part = item + 4;
    const uint32_t part_width = input_length(part);
    StreamStatementBlock copy = *s;
    copy.target_type = part;
    const uint8_t c = code_of(s->source_type);
    // A string source is first read as the complex value it spells.
    constexpr ArithDescriptor kComplexFloat{kTypeFloat, kArithDecimal | kArithLong | kArithComplex, 16, 128};
    // Two long floats, real then imaginary. The zeros matter for a bit source, which fills just
    // the first 8 bytes through kFloatDec16: its imaginary part is then 0 when the value is read
    // as complex below.
    alignas(8) uint8_t value[16] = {};
    const void* source = s->source;
    const void* stype = s->source_type;
    if (!is_arithmetic(c) && !is_numeric_picture(c)) {
        if (is_graphic(c)) {
            uint32_t n;
            string_value(s->source, s->source_descriptor, &n);
            // Taken from the stack, so it needs no release and lasts until the routine returns.
            auto* scratch = static_cast<uint8_t*>(alloca(2 * n + 2));
            const StringDescriptor cd{kDescriptorString, kStrCharacter, 0, 0, 2 * n};
            _KVAPCGCA(s->source, s->source_type, s->source_descriptor, scratch, kCharacterRecord, &cd);
            _KVAPCCAA(scratch, kCharacterRecord, &cd, value, &kComplexFloat);
        } else if (is_bit(c)) {
            (string_host(s->source_descriptor) ? _KVAPHPBF : _KVAPCPBF)(s->source, s->source_type, s->source_descriptor,
                                                                        value, &kFloatDec16);
        } else {
            (string_host(s->source_descriptor) ? _KVAPHCAA : _KVAPCCAA)(s->source, s->source_type, s->source_descriptor,
                                                                        value, &kComplexFloat);
        }
        source = value;
        // From here on a string source is handled exactly like a complex arithmetic one.
        stype = &kComplexFloat;
    }
    // The part routines must see one real number at a time, so the complex flag is removed from
    // the type they are given.
    const RealType real(stype);
    copy.source = source;
    copy.source_type = real.bytes;
    copy.source_descriptor = nullptr;
    auto part_routine = part[0] == kItemPicture ? KVABSPOA : KVABSFOA;
    part_routine(&copy);
    // The second part is written straight after the first, at the first part's width, into the
    // same field.
    copy.target = static_cast<uint8_t*>(s->target) + part_width;
    alignas(8) uint8_t zero[8] = {};
    if (complex_of(stype)) {
        void* imaginary;
        KVABCGZA(const_cast<void*>(source), static_cast<const ArithDescriptor*>(stype), &imaginary, 1);
        copy.source = imaginary;
    } else {
        // A real source still fills the imaginary part of the field: a zero of type FLOAT
        // DECIMAL(16) is edited through the part item.
        copy.source = zero;
        copy.source_type = &kFloatDec16;
    }
    part_routine(&copy);
    // Set back because the part routines made `copy`, a local, the current statement.
    KVAPPTCA.current_statement = s;
}

void KVABSAIA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->source_type);
    const bool host = stream_host(s);
    const uint32_t w = input_length(item);
    const uint8_t c = code_of(s->target_type);
    switch (item[1] & kKindMask) {
    case kKindA: {
        const StringDescriptor fd = field_descriptor(w, host);
        assign_characters(s->source, &fd, host, s->target, s->target_type, s->target_descriptor);
        return;
    }
    case kKindCharPicture: {
        // The field must fit the item's picture, position by position.
        const CharPicture picture(item);
        // Source and checked copy have the same length and character set, so assign_characters can
        // treat the copy just like a field that was read directly.
        const StringDescriptor fd = field_descriptor(w, host);
        // Short fields use the stack and longer ones the heap. The same limit of 1024 decides
        // about the release below, and the two tests must stay in step.
        auto* scratch = static_cast<uint8_t*>(w <= 1024 ? alloca(w + 1) : get_storage(w + 1));
        const StringDescriptor sd = field_descriptor(w, host);
        (host ? _KVAPHCQA : _KVAPCCQA)(s->source, kCharacterRecord, &fd, scratch, picture.bytes, &sd);
        // The checked copy is assigned and not the field itself, so the target is not touched
        // before the text has passed the picture.
        assign_characters(scratch, &sd, host, s->target, s->target_type, s->target_descriptor);
        if (w > 1024)
            free_storage(scratch);
        return;
    }
    case kKindG: {
        // The input driver has already changed a G item's width from graphic units to bytes: G(5)
        // arrives with w = 10, and the descriptor needs the 5 again.
        const StringDescriptor fd = field_descriptor(w / 2, host, kStrGraphic);
        if (is_bit(c))
            _KVAPCGBA(s->source, kGraphicRecord, &fd, s->target, s->target_type, s->target_descriptor);
        else if (c == kTypeCharPicture)
            _KVAPCGQA(s->source, kGraphicRecord, &fd, s->target, s->target_type, s->target_descriptor);
        else if (is_character(c))
            _KVAPCGCA(s->source, kGraphicRecord, &fd, s->target, s->target_type, s->target_descriptor);
        else if (is_graphic(c))
            _KVAPCGGA(s->source, kGraphicRecord, &fd, s->target, s->target_type, s->target_descriptor);
        else
            _KVAPCGAA(s->source, kGraphicRecord, &fd, s->target, static_cast<const ArithDescriptor*>(s->target_type));
        return;
    }
    default: {
        // B: the digits between the blanks, as a bit string.
        const auto* p = static_cast<const uint8_t*>(s->source);
        const uint8_t blank = convert::blank_of(host);
        // Blanks are dropped at both ends: " 101  " gives from = 1, to = 4 and three digits. A
        // blank inside stays and is judged by the conversion. An all-blank field leaves from ==
        // to, an empty bit string.
        uint32_t from = 0, to = w;
        while (from < to && p[from] == blank)
            ++from;
        while (to > from && p[to - 1] == blank)
            --to;
        const uint32_t n = to - from;
        const StringDescriptor text = field_descriptor(n, host);
        if (is_bit(c)) {
            (host ? _KVAPHCBA : _KVAPCCBA)(p + from, kCharacterRecord, &text, s->target, s->target_type, s->target_descriptor);
            return;
        }
        // Eight bits a byte, rounded up, plus one spare byte so that an empty string still has
        // storage: 3 digits take 2 bytes, 9 digits take 3.
        const uint32_t bytes = (n + 7) / 8 + 1;
        auto* bits = static_cast<uint8_t*>(bytes <= 1024 ? alloca(bytes) : get_storage(bytes));
        const StringDescriptor bd{kDescriptorString, kStrBit, 0, 0, n};
        {
            // Covers the step from characters to bits alone. The block ends before the bits are
            // assigned to the target, which then reports under its own codes.
            Detail detail(9);
            (host ? _KVAPHCBA : _KVAPCCBA)(p + from, kCharacterRecord, &text, bits, kBitRecord, &bd);
        }
        const auto* td = static_cast<const ArithDescriptor*>(s->target_type);
        // Bit targets have returned above, so the default branch is left with fixed and varying
        // character strings.
        switch (c) {
        case kTypeFixedBinary: (host ? _KVAPHPBX : _KVAPCPBX)(bits, kBitRecord, &bd, s->target, td); break;
        case kTypeFixedDecimal: (host ? _KVAPHPBD : _KVAPCPBD)(bits, kBitRecord, &bd, s->target, td); break;
        case kTypeFloat: (host ? _KVAPHPBF : _KVAPCPBF)(bits, kBitRecord, &bd, s->target, td); break;
        case kTypeFixedPicture:
        case kTypeFloatPicture: (host ? _KVAPHPBP : _KVAPCPBP)(bits, kBitRecord, &bd, s->target, td); break;
        case kTypeCharPicture:
            (host ? _KVAPHBQA : _KVAPCBQA)(bits, kBitRecord, &bd, s->target, s->target_type, s->target_descriptor);
            break;
        case kTypeGraphic:
        case kTypeGraphicVarying:
            _KVAPCBGA(bits, kBitRecord, &bd, s->target, s->target_type, s->target_descriptor);
            break;
        default:
            (host ? _KVAPHBCA : _KVAPCBCA)(bits, kBitRecord, &bd, s->target, s->target_type, s->target_descriptor);
            break;
        }
        if (bytes > 1024)
            free_storage(bits);
        return;
    }
    }
}

void KVABSAOA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->target_type);
    const uint32_t w = input_length(item);
    const uint8_t c = code_of(s->source_type);
    if ((item[1] & kKindMask) == kKindG) {
        // Here w is just the source's length in characters, which the driver used as a default.
        // The real number of graphic units is known after the conversion.
        if ((item[1] & kItemNoWidth) && is_character(c)) {
            // Without a width: the source's GRAPHIC form, built as GRAPHIC VARYING in the field;
            // its length becomes the item's width and its characters move to the field's start.
            auto* field = static_cast<uint8_t*>(s->target);
            const StringDescriptor vd{kDescriptorString, kStrGraphicVarying, 0, 0, w};
            constexpr uint8_t kGraphicVaryingRecord[2] = {kTypeGraphicVarying, 0};
            _KVAPCCGA(s->source, s->source_type, s->source_descriptor, field, kGraphicVaryingRecord, &vd);
            uint16_t m;
            // The field was allocated as 2 * w bytes plus at least 2, so the length prefix and w
            // graphic units both fit.
            std::memcpy(&m, field, 2);
            if (m > w)
                m = uint16_t(w);
            // The regions overlap by all but the two prefix bytes, so memmove is required here.
            std::memmove(field, field + 2, size_t(2 * m));
            // The driver reads the width back after this routine and sends 2 * m bytes. Writing to
            // the item is allowed because the output driver passes its private copy and not the
            // program's format list.
            set_width(const_cast<uint8_t*>(item), m);
            return;
        }
        // On output the width of a G item is still in graphic units, so it is used undivided,
        // unlike in KVABSAIA.
        const StringDescriptor fd = field_descriptor(w, false, kStrGraphic);
        if (is_graphic(c))
            _KVAPCGGA(s->source, s->source_type, s->source_descriptor, s->target, kGraphicRecord, &fd);
        else if (is_character(c))
            _KVAPCCGA(s->source, s->source_type, s->source_descriptor, s->target, kGraphicRecord, &fd);
        else if (is_bit(c))
            _KVAPCBGA(s->source, s->source_type, s->source_descriptor, s->target, kGraphicRecord, &fd);
        else
            _KVAPCAGA(s->source, static_cast<const ArithDescriptor*>(s->source_type), s->target, kGraphicRecord, &fd);
        return;
    }
    // An A item: whatever the source, the field is plain CHARACTER of length w. The branches
    // differ in how they read the source.
    const StringDescriptor fd = field_descriptor(w, false);
    if (is_graphic(c))
        _KVAPCGCA(s->source, s->source_type, s->source_descriptor, s->target, kCharacterRecord, &fd);
    else if (is_character(c))
        (string_host(s->source_descriptor) ? _KVAPHCCA : _KVAPCCCA)(s->source, kCharacterRecord, s->source_descriptor,
                                                                    s->target, kCharacterRecord, &fd);
    else if (is_bit(c))
        (string_host(s->source_descriptor) ? _KVAPHBCA : _KVAPCBCA)(s->source, s->source_type, s->source_descriptor,
                                                                    s->target, kCharacterRecord, &fd);
    else
        _KVAPCACA(s->source, static_cast<const ArithDescriptor*>(s->source_type), s->target, kCharacterRecord, &fd);
}

void KVABSBOA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->target_type);
    const uint32_t w = input_length(item);
    const uint8_t c = code_of(s->source_type);
    auto* field = static_cast<uint8_t*>(s->target);
    const StringDescriptor fd = field_descriptor(w, false);
    if ((item[1] & kKindMask) == kKindCharPicture) {
        const CharPicture picture(item);
        if (is_arithmetic(c) || is_numeric_picture(c)) {
            // Arithmetic values hold no characters, so the character set matters just for a
            // numeric-picture source.
            const bool host = is_numeric_picture(c) && picture_host(s->source_type);
            (host ? _KVAPHACA : _KVAPCACA)(s->source, static_cast<const ArithDescriptor*>(s->source_type), field,
                                           picture.bytes, &fd);
        } else if (is_bit(c)) {
            (string_host(s->source_descriptor) ? _KVAPHBQA : _KVAPCBQA)(s->source, s->source_type, s->source_descriptor,
                                                                        field, picture.bytes, &fd);
        } else if (is_graphic(c)) {
            _KVAPCGQA(s->source, s->source_type, s->source_descriptor, field, picture.bytes, &fd);
        } else {
            // Set for character sources alone, where the text itself may not fit the picture's
            // positions.
            Detail detail(18);
            (string_host(s->source_descriptor) ? _KVAPHCQA : _KVAPCCQA)(s->source, s->source_type, s->source_descriptor,
                                                                        field, picture.bytes, &fd);
        }
        return;
    }
    // B.
    if (is_arithmetic(c) || is_numeric_picture(c)) {
        // A two-byte length prefix and 32 bytes of bits, enough for the 255 that vd allows. A
        // number is turned into a bit string first, and the bits are then written as digits into
        // the field.
        alignas(4) uint8_t bits[2 + 32] = {};
        const StringDescriptor vd{kDescriptorString, kStrBitVarying, 0, 0, 255};
        const auto* ad = static_cast<const ArithDescriptor*>(s->source_type);
        // Stays false for arithmetic sources; for a numeric picture it selects the entries of both
        // steps.
        bool host = false;
        switch (c) {
        case kTypeFixedBinary: _KVAPCRXB(s->source, ad, bits, kBitVaryingRecord, &vd); break;
        case kTypeFixedDecimal: _KVAPCEDB(s->source, ad, bits, kBitVaryingRecord, &vd); break;
        case kTypeFloat: _KVAPCRFB(s->source, ad, bits, kBitVaryingRecord, &vd); break;
        default:
            host = picture_host(s->source_type);
            (host ? _KVAPHMPB : _KVAPCMPB)(s->source, ad, bits, kBitVaryingRecord, &vd);
            break;
        }
        (host ? _KVAPHBCA : _KVAPCBCA)(bits, kBitVaryingRecord, &vd, field, item, &fd);
        return;
    }
    if (is_bit(c)) {
        (string_host(s->source_descriptor) ? _KVAPHBCA : _KVAPCBCA)(s->source, s->source_type, s->source_descriptor,
                                                                    field, item, &fd);
        return;
    }
    // Character data: its characters must be binary digits; shorter values are filled with 0.
    uint32_t n;
    const uint8_t* text;
    uint8_t* scratch = nullptr;
    bool host = string_host(s->source_descriptor);
    if (is_graphic(c)) {
        uint32_t units;
        string_value(s->source, s->source_descriptor, &units);
        // One byte for each graphic unit plus the length prefix; string_value below reads that
        // prefix and returns the text behind it.
        scratch = static_cast<uint8_t*>(get_storage(units + 2));
        const StringDescriptor vd{kDescriptorString, kStrCharVarying, 0, 0, units};
        _KVAPCGCA(s->source, s->source_type, s->source_descriptor, scratch, kCharVaryingRecord, &vd);
        text = string_value(scratch, &vd, &n);
        // The scratch text is native whatever the source was, so the digits must be compared with
        // the native 0 and 1.
        host = false;
    } else {
        text = string_value(s->source, s->source_descriptor, &n);
    }
    const uint8_t zero = host ? 0xF0 : 0x30, one = host ? 0xF1 : 0x31;
    // STRINGSIZE is raised before the cut. Without the cut, the loop below would write past the w
    // bytes of the field.
    if (n > w) {
        cv::raise_stringsize();
        n = w;
    }
    PliConditionBlock* b = cv::current_condition_block();
    for (uint32_t i = 0; i < n; ++i) {
        // Each character that is not a binary digit raises CONVERSION at its own position, so the
        // condition can name it. If control returns here, the position gets a 0 and the loop goes
        // on. A retry instead runs the whole routine again on the repaired source.
        if (text[i] != zero && text[i] != one) {
            if (b->pending_conversion == cv::kNoPendingSubcode)
                b->pending_conversion = is_graphic(c) ? 55 : 15;
            // The mark makes the condition one on graphic data. It is not reset here; the driver's
            // end_conversion does that.
            if (is_graphic(c))
                b->conversion_context |= cv::kContextGraphic;
            cv::conversion_raise(b, text + i, is_graphic(c) ? 55 : 15);
            b->pending_conversion = cv::kNoPendingSubcode;
            field[i] = zero;
            continue;
        }
        field[i] = text[i];
    }
    // The digits stand at the left and the zeros are added on the right, as for a bit string:
    // '101' through B(5) goes out as 10100.
    if (n < w)
        std::memset(field + n, zero, w - n);
    if (scratch)
        free_storage(scratch);
}

void KVABSRIA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->source_type);
    const bool host = stream_host(s);
    // The driver has set the item's width to the number of characters it took from the rest of the
    // line, so the line is assigned like an A field of that width. An empty line gives a field of
    // length 0.
    const StringDescriptor fd = field_descriptor(input_length(item), host);
    assign_characters(s->source, &fd, host, s->target, s->target_type, s->target_descriptor);
}

void KVABSROA(StreamStatementBlock* s) {
    Running running(s);
    const auto* item = static_cast<const uint8_t*>(s->target_type);
    // A line item has no width of its own; the driver has set it to the default width for the
    // source. At width 0 the driver does not call this routine and just ends the line.
    const StringDescriptor fd = field_descriptor(input_length(item), false);
    // The last branch is left with character sources, character pictures included, since the other
    // kinds are tested before it.
    const uint8_t c = code_of(s->source_type);
    if (is_arithmetic(c))
        _KVAPCACA(s->source, static_cast<const ArithDescriptor*>(s->source_type), s->target, kCharacterRecord, &fd);
    else if (is_numeric_picture(c))
        (picture_host(s->source_type) ? _KVAPHACA : _KVAPCACA)(
            s->source, static_cast<const ArithDescriptor*>(s->source_type), s->target, kCharacterRecord, &fd);
    else if (is_bit(c))
        (string_host(s->source_descriptor) ? _KVAPHBCA : _KVAPCBCA)(s->source, s->source_type, s->source_descriptor,
                                                                    s->target, kCharacterRecord, &fd);
    else if (is_graphic(c))
        _KVAPCGCA(s->source, s->source_type, s->source_descriptor, s->target, kCharacterRecord, &fd);
    else
        (string_host(s->source_descriptor) ? _KVAPHCCA : _KVAPCCCA)(s->source, s->source_type, s->source_descriptor,
                                                                    s->target, kCharacterRecord, &fd);
}

}  // extern "C"
