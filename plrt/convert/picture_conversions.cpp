// The arithmetic conversions with a numeric PICTURE source or target, and CHARACTER,
// binary-constant and BIT text to a numeric PICTURE. A picture target is edited from an edit
// record (KVABCZIQ): FIXED BINARY through its exact extended value (_KVAPCNF) and FLOAT through
// their 18-digit text (KVABCFK); FIXED DECIMAL is edited from its packed digits. A picture source
// is de-edited (KVABCZQI, which raises CONVERSION on an invalid image) and goes on from its
// digits: to FIXED DECIMAL directly; to FLOAT, FIXED BINARY and BIT through the packed digit
// record and its extended value (then _KVAPCYFF, _KVAPCEFX or _KVAPCRFB); to another picture by
// editing the record again. BIT to a picture goes through extended FLOAT.
#include <cstring>

#include "control/condition_block.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/operands.h"
#include "convert/picture.h"

namespace plrt::convert {

template <class C>
struct PictureConversions {
    static constexpr bool H = C::kHost;
    static const uint8_t* pic(const ArithDescriptor* d) { return reinterpret_cast<const uint8_t*>(d); }

    static void edit(const EditRecord* r, void* target, const ArithDescriptor* td) {
        if constexpr (H)
            KVAPHZIQ(r, static_cast<uint8_t*>(target), pic(td));
        else
            KVABCZIQ(r, static_cast<uint8_t*>(target), pic(td));
    }
    static void deedit(const void* source, const ArithDescriptor* sd, EditRecord* r) {
        if constexpr (H)
            KVAPHZQI(static_cast<const uint8_t*>(source), pic(sd), r);
        else
            KVABCZQI(static_cast<const uint8_t*>(source), pic(sd), r);
    }
    static void float_text(const void* value, const ArithDescriptor* d, EditRecord* r) {
        int32_t exponent = 0;
        if constexpr (H)
            KVAPHFK(value, d, &r->sign, &exponent);
        else
            KVABCFK(value, d, &r->sign, &exponent);
        r->scale = -exponent;
    }
    static void yff(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) {
        if constexpr (H)
            _KVAPHYFF(s, sd, t, td);
        else
            _KVAPCYFF(s, sd, t, td);
    }

    static void check(const uint8_t* packed, const ArithDescriptor* sd) {
        if constexpr (H)
            KVAPHDV(packed, sd);
        else
            KVABCDV(packed, sd);
    }

    // FIXED BINARY to a numeric picture.
    static void hxp(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        uint8_t ext[16];
        if constexpr (H)
            _KVAPHNF(source, sd, ext, &kExtendedDecimal);
        else
            _KVAPCNF(source, sd, ext, &kExtendedDecimal);
        EditRecord r;
        float_text(ext, &kExtendedDecimal, &r);
        r.digit_count = decimal_digits_of_binary(sd->precision) + 1;
        edit(&r, target, td);
    }

    // FIXED DECIMAL to a numeric picture. A fixed picture is edited from the packed digits
    // directly.
    static void odp(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        const uint8_t* packed = static_cast<const uint8_t*>(source);
        const uint8_t* picture = pic(td);
        if (picture[0] == kTypeFixedPicture && picture[2] <= kMaxFixedPictureDigits && sd->precision <= 31) {
            edit_packed<C>(packed, sd, static_cast<uint8_t*>(target), picture);
            return;
        }
        check(packed, sd);
        EditRecord r;
        if constexpr (H)
            KVAPHDK(packed, sd, &r.sign, &r.digit_count);
        else
            KVABCDK(packed, sd, &r.sign, &r.digit_count);
        edit(&r, target, td);
    }

    // FLOAT to a numeric picture; a hexadecimal value is made IEEE first.
    static void hfp(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        uint8_t ieee[16];
        ArithDescriptor d = *sd;
        if (sd->flags & kArithHost) {
            d.flags &= uint8_t(~kArithHost);
            yff(source, sd, ieee, &d);
            source = ieee;
        }
        EditRecord r;
        float_text(source, &d, &r);
        r.digit_count = d.precision;
        edit(&r, target, td);
    }

    // The de-edited digits as a packed digit record and its extended value; false (SIZE raised,
    // the target not written) beyond the extended range.
    static bool extended_of(const EditRecord& r, uint8_t* ext) {
        PackedDigits packed;
        int32_t exponent = -r.scale;
        int32_t rc;
        if constexpr (H) {
            KVAPHZIZ(&r.sign, &exponent, &packed);
            rc = KVAPHZZF(&packed, ext);
        } else {
            KVABCZIZ(&r.sign, &exponent, &packed);
            rc = KVABCZZF(&packed, ext);
        }
        if (rc != 0) {
            raise_size();
            return false;
        }
        return true;
    }

    // A numeric picture to FIXED BINARY.
    static void mpx(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        EditRecord r;
        deedit(source, sd, &r);
        uint8_t ext[16];
        if (!extended_of(r, ext))
            return;
        if constexpr (H)
            _KVAPHEFX(ext, &kExtendedDecimal, target, td);
        else
            _KVAPCEFX(ext, &kExtendedDecimal, target, td);
    }

    // A numeric picture to FIXED DECIMAL.
    static void mpd(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        EditRecord r;
        deedit(source, sd, &r);
        if constexpr (H)
            KVAPHZID(&r.sign, 32, -r.scale, td, static_cast<uint8_t*>(target));
        else
            KVABCZID(&r.sign, 32, -r.scale, td, static_cast<uint8_t*>(target));
    }

    // A numeric picture to FLOAT.
    static void mpf(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        EditRecord r;
        deedit(source, sd, &r);
        uint8_t ext[16];
        if (extended_of(r, ext))
            yff(ext, &kExtendedDecimal, target, td);
    }

    // A numeric picture to a numeric picture.
    static void mpp(const void* source, const ArithDescriptor* sd, void* target, const ArithDescriptor* td) {
        EditRecord r;
        deedit(source, sd, &r);
        edit(&r, target, td);
    }

    // A numeric picture to BIT: its value as extended FLOAT DECIMAL of the picture's precision
    // (p - q for a fixed picture) to the bits.
    static void mpb(const void* source, const ArithDescriptor* sd, void* target, const void* type,
                    const StringDescriptor* td) {
        EditRecord r;
        deedit(source, sd, &r);
        uint8_t ext[16];
        if (!extended_of(r, ext))
            return;
        const int p = sd->precision, q = sd->type == kTypeFixedPicture ? sd->scale() : 0;
        const int n = p - q < 0 ? 0 : p - q > 255 ? 255 : p - q;
        const ArithDescriptor d{kTypeFloat, 0x14, uint8_t(n), 128};
        if constexpr (H)
            _KVAPHRFB(ext, &d, target, type, td);
        else
            _KVAPCRFB(ext, &d, target, type, td);
    }

    // BIT to a numeric picture, through extended FLOAT.
    static void pbp(const void* source, const void* type, const StringDescriptor* sd, void* target,
                    const ArithDescriptor* td) {
        uint8_t ext[16];
        if constexpr (H)
            _KVAPHPBF(source, type, sd, ext, &kExtendedDecimal);
        else
            _KVAPCPBF(source, type, sd, ext, &kExtendedDecimal);
        hfp(ext, &kExtendedDecimal, target, td);
    }

    // CHARACTER text to a numeric picture: a fixed picture through FIXED DECIMAL of the
    // picture's precision and scale, a float picture through extended FLOAT DECIMAL.
    static void cpa(const void* text, const void* type, const StringDescriptor* sd, void* target, const uint8_t* picture) {
        const auto* td = reinterpret_cast<const ArithDescriptor*>(picture);
        if (picture[0] == kTypeFixedPicture) {
            const ArithDescriptor fd{kTypeFixedDecimal, kArithDecimal, picture[2], picture[3]};
            uint8_t packed[16];
            if constexpr (H)
                _KVAPHCD(text, type, sd, packed, &fd);
            else
                _KVAPCCD(text, type, sd, packed, &fd);
            odp(packed, &fd, target, td);
            return;
        }
        static constexpr ArithDescriptor kFloatDecimal{kTypeFloat, 0x14, 64, 128};
        uint8_t ext[16];
        if constexpr (H)
            _KVAPHTHF(text, type, sd, ext, &kFloatDecimal);
        else
            _KVAPCTHF(text, type, sd, ext, &kFloatDecimal);
        hfp(ext, &kFloatDecimal, target, td);
    }

    // Binary-constant text to a numeric picture, through extended FLOAT.
    static void cpb(const void* text, const void* type, const StringDescriptor* sd, void* target, const uint8_t* picture) {
        static constexpr ArithDescriptor kIntermediate{kTypeFloat, 0x16, 33, 0x80};
        uint8_t ext[16];
        if constexpr (H)
            KVAPHUIF(static_cast<const uint8_t*>(text), type, sd, ext, &kIntermediate);
        else
            KVAPCUIF(static_cast<const uint8_t*>(text), type, sd, ext, &kIntermediate);
        hfp(ext, &kIntermediate, target, reinterpret_cast<const ArithDescriptor*>(picture));
    }
};

}  // namespace plrt::convert

using N = plrt::convert::PictureConversions<plrt::convert::NativeChars>;
using H = plrt::convert::PictureConversions<plrt::convert::HostChars>;

namespace {

// A numeric picture operand: an address and a descriptor of type 5 or 7 whose digit positions
// the editor and de-editor hold.
bool usable_picture(const void* address, const ArithDescriptor* d) {
    if (__builtin_expect(address && d && plrt::convert::is_numeric_picture(d->type) &&
                             d->precision <= (d->type == kTypeFloatPicture ? plrt::convert::kMaxFloatPictureDigits
                                                                           : plrt::convert::kMaxFixedPictureDigits),
                         1))
        return true;
    return plrt::convert::refuse_operand(plrt::convert::kSubcodeBadOperand);
}
using plrt::convert::usable;
constexpr uint8_t kPicture = 0xFF;  // the operand is a numeric picture
bool usable_operand(const void* address, const ArithDescriptor* d, uint8_t type) {
    return type == kPicture ? usable_picture(address, d) : usable(address, d, type);
}

}  // namespace

extern "C" {
// Each entry checks its operands, then converts.
#define PICTURE_ENTRY(name, fn, source_type, target_type)                                             \
    void _KVAPC##name(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) { \
        if (usable_operand(s, sd, source_type) && usable_operand(t, td, target_type))                 \
            N::fn(s, sd, t, td);                                                                      \
    }                                                                                                 \
    void _KVAPH##name(const void* s, const ArithDescriptor* sd, void* t, const ArithDescriptor* td) { \
        if (usable_operand(s, sd, source_type) && usable_operand(t, td, target_type))                 \
            H::fn(s, sd, t, td);                                                                      \
    }
PICTURE_ENTRY(HXP, hxp, kTypeFixedBinary, kPicture)
PICTURE_ENTRY(ODP, odp, kTypeFixedDecimal, kPicture)
PICTURE_ENTRY(HFP, hfp, kTypeFloat, kPicture)
PICTURE_ENTRY(MPX, mpx, kPicture, kTypeFixedBinary)
PICTURE_ENTRY(MPD, mpd, kPicture, kTypeFixedDecimal)
PICTURE_ENTRY(MPF, mpf, kPicture, kTypeFloat)
PICTURE_ENTRY(MPP, mpp, kPicture, kPicture)
#undef PICTURE_ENTRY

void _KVAPCMPB(const void* s, const ArithDescriptor* sd, void* t, const void* ty, const StringDescriptor* td) {
    if (usable_picture(s, sd) && usable(t, td, plrt::convert::kBitStrings))
        N::mpb(s, sd, t, ty, td);
}
void _KVAPHMPB(const void* s, const ArithDescriptor* sd, void* t, const void* ty, const StringDescriptor* td) {
    if (usable_picture(s, sd) && usable(t, td, plrt::convert::kBitStrings))
        H::mpb(s, sd, t, ty, td);
}
void _KVAPCPBP(const void* s, const void* ty, const StringDescriptor* sd, void* t, const ArithDescriptor* td) {
    if (usable(s, sd, plrt::convert::kBitStrings) && usable_picture(t, td))
        N::pbp(s, ty, sd, t, td);
}
void _KVAPHPBP(const void* s, const void* ty, const StringDescriptor* sd, void* t, const ArithDescriptor* td) {
    if (usable(s, sd, plrt::convert::kBitStrings) && usable_picture(t, td))
        H::pbp(s, ty, sd, t, td);
}

void KVABCCPA(const void* x, const void* ty, const StringDescriptor* sd, void* t, const uint8_t* p) { N::cpa(x, ty, sd, t, p); }
void KVAPHCPA(const void* x, const void* ty, const StringDescriptor* sd, void* t, const uint8_t* p) { H::cpa(x, ty, sd, t, p); }
void KVABCCPB(const void* x, const void* ty, const StringDescriptor* sd, void* t, const uint8_t* p) { N::cpb(x, ty, sd, t, p); }
void KVAPHCPB(const void* x, const void* ty, const StringDescriptor* sd, void* t, const uint8_t* p) { H::cpb(x, ty, sd, t, p); }
}
