// String to string conversions: CHARACTER to CHARACTER, BIT and character PICTURE, BIT to
// CHARACTER and character PICTURE, CHARACTER and BIT to GRAPHIC, GRAPHIC to GRAPHIC and to
// mixed CHARACTER, and the character PICTURE check KVAPCZCQ. Native and host twins from one
// template over the family's characters; the GRAPHIC data and the national-language table are
// the same in both families.
#include <cstring>

#include "control/condition_block.h"
#include "control/raise.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/mixed_text.h"
#include "convert/operands.h"
#include "convert/string_forms.h"
#include "rbcore/services.h"

namespace plrt::convert {

Graphic graphic_source(const void* source, const StringDescriptor* sd) {
    const uint8_t* p = static_cast<const uint8_t*>(source);
    switch (sd->type) {
    case kStrGraphicVarying: {
        const uint32_t n = read_prefix(p, sd);
        return {p + 2, n < sd->length ? n : sd->length};
    }
    case kStrGraphicNul: {
        uint32_t n = 0;
        while (n < sd->length && (p[2 * n] | p[2 * n + 1]))
            ++n;
        return {p, n};
    }
    default:
        return {p, sd->length};
    }
}

uint8_t* string_target(void* target, const StringDescriptor* td, uint32_t n, int unit) {
    uint8_t* p = static_cast<uint8_t*>(target);
    switch (td->type) {
    case kStrCharVarying:
    case kStrGraphicVarying:
        write_prefix(p, td, n);
        return p + 2;
    case kStrCharNul:
    case kStrGraphicNul:
        std::memset(p + size_t(n) * unit, 0, size_t(unit));
        return p;
    default:
        return p;
    }
}

namespace {

// Fills a fixed GRAPHIC target's characters from `from` to `to` with the double-byte blank.
void pad_graphic(uint8_t* data, uint32_t from, uint32_t to, const NlsEntry* t) {
    for (uint32_t i = from; i < to; ++i) {
        data[2 * i] = t->double_blank[0];
        data[2 * i + 1] = t->double_blank[1];
    }
}

// The GRAPHIC target of the CHARACTER and BIT entries: ERROR 1563 for a target of 16,384
// characters or more (the conversion goes on), then the double-byte characters that `next`
// produces, STRINGSIZE when it has more than the target holds.
constexpr uint32_t kGraphicLimit = 16384;

template <class Producer>
void write_graphic(void* target, const StringDescriptor* td, Producer next) {
    if (td->length >= kGraphicLimit)
        raise_error(kFamilyFormatItem, 13);
    const uint32_t limit = td->length;
    uint8_t* data = static_cast<uint8_t*>(target) + (td->type == kStrGraphicVarying ? 2 : 0);
    uint32_t m = 0;
    uint8_t pair[2];
    bool more = false;
    while (next(pair)) {
        if (m == limit) {
            more = true;
            break;
        }
        data[2 * m] = pair[0];
        data[2 * m + 1] = pair[1];
        ++m;
    }
    if (more)
        raise_stringsize();
    string_target(target, td, m, 2);
    if (td->type == kStrGraphic)
        pad_graphic(data, m, limit, graphic_table());
}

template <class C>
struct StringEntries {
    static constexpr uint8_t kOne = C::zero + 1;

    static void ccca(const void* source, const StringDescriptor* sd, void* target, const StringDescriptor* td) {
        if (!usable(source, sd, kCharacterStrings) || !usable(target, td, kCharacterStrings))
            return;
        const Text t = locate_text(source, sd);
        uint32_t n = t.length;
        const uint32_t limit = td->length;
        if (n > limit) {
            raise_stringsize(true);
            n = limit;
        }
        uint8_t* to = string_target(target, td, n, 1);
        std::memmove(to, t.start, n);
        if (td->type == kStrCharacter && n < limit)
            std::memset(to + n, C::blank, limit - n);
    }

    static void bca(const void* source, const StringDescriptor* sd, void* target, const StringDescriptor* td) {
        if (!usable(source, sd, kBitStrings) || !usable(target, td, kCharacterStrings))
            return;
        const Bits b = bit_source(source, sd);
        uint32_t n = b.length;
        const uint32_t limit = td->length;
        if (n > limit) {
            raise_stringsize();
            n = limit;
        }
        uint8_t* to = string_target(target, td, n, 1);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t bit = b.offset + i;
            to[i] = uint8_t(C::zero + ((b.data[bit >> 3] >> (7 - (bit & 7))) & 1));
        }
        if (td->type == kStrCharacter && n < limit)
            std::memset(to + n, C::blank, limit - n);
    }

    // CHARACTER to BIT. The bits are built from the last character back, a chunk at a time,
    // and moved into the target; a character other than 0 and 1 raises CONVERSION 15 and leaves
    // its bit clear. The retry point restarts the scan after the length check.
    static void cba(const uint32_t* args, const RetryPoint* retry, int restarted) {
        if (!usable(reinterpret_cast<const void*>(args[0]), reinterpret_cast<const StringDescriptor*>(args[2]), kCharacterStrings) ||
            !usable(reinterpret_cast<const void*>(args[3]), reinterpret_cast<const StringDescriptor*>(args[5]), kBitStrings))
            return;
        const Text t = locate_text(reinterpret_cast<const void*>(args[0]), reinterpret_cast<const StringDescriptor*>(args[2]));
        void* target = reinterpret_cast<void*>(args[3]);
        const auto* td = reinterpret_cast<const StringDescriptor*>(args[5]);
        PliConditionBlock* b = current_condition_block();
        uint32_t n = t.length;
        if (n > td->length) {
            n = td->length;
            if (!restarted) {
                const uint8_t strings = b->valid_strings, values = b->valid_values, context = b->conversion_context;
                raise_stringsize();
                b->valid_strings = strings;
                b->valid_values = values;
                b->conversion_context = context;
            }
        }
        conversion_setup(b, t.start, n, retry);
        const bool varying = td->type == kStrBitVarying;
        uint8_t* data = static_cast<uint8_t*>(target) + (varying ? 2 : 0);
        const uint32_t o = td->bit_offset & 7;
        constexpr uint32_t kChunk = 2048;
        uint8_t buffer[kChunk / 8];
        for (uint32_t end = n; end > 0;) {
            const uint32_t start = end > kChunk ? end - kChunk : 0;
            std::memset(buffer, 0, sizeof buffer);
            for (uint32_t i = end; i-- > start;) {
                const uint8_t c = t.start[i];
                if (c == kOne)
                    buffer[(i - start) >> 3] |= uint8_t(0x80 >> ((i - start) & 7));
                else if (c != C::zero)
                    conversion_raise(b, t.start + i, 15);
            }
            const uint64_t at = uint64_t(o) + start;
            move_bits(data + at / 8, uint32_t(at % 8), buffer, 0, end - start);
            end = start;
        }
        if (varying)
            write_prefix(target, td, n);
        else
            clear_bits(data + (o + uint64_t(n)) / 8, uint32_t((o + uint64_t(n)) % 8), td->length - n);
        conversion_end(b);
    }

    static bool picture_letter(uint8_t c) {
        if constexpr (C::kHost)
            return (c >= 0xC1 && c <= 0xC9) || (c >= 0xD1 && c <= 0xD9) || (c >= 0xE2 && c <= 0xE9) || c == 0x7B ||
                   c == 0x7C || c == 0x5B || c == 0x40;
        else
            return (c >= 'A' && c <= 'Z') || c == '#' || c == '@' || c == '$' || c == ' ';
    }

    // KVAPCZCQ: the text into a character PICTURE target position by position, each character
    // checked against its position (A: a capital letter, #, @, $ or blank; 9: a digit or blank;
    // X: any). A failing character raises CONVERSION 18 and ends the assignment; the retry
    // point restarts the whole routine.
    static void zcq(const uint32_t* args, const RetryPoint* retry, int) {
        if (!usable(reinterpret_cast<const void*>(args[0]), reinterpret_cast<const StringDescriptor*>(args[1]), kCharacterStrings) ||
            !usable(reinterpret_cast<const void*>(args[2]), reinterpret_cast<const StringDescriptor*>(args[4]), kCharacterStrings) ||
            !usable(reinterpret_cast<const void*>(args[3])))
            return;
        const Text t = locate_text(reinterpret_cast<const void*>(args[0]), reinterpret_cast<const StringDescriptor*>(args[1]));
        uint8_t* target = reinterpret_cast<uint8_t*>(args[2]);
        const uint8_t* picture = reinterpret_cast<const uint8_t*>(args[3]);
        const auto* td = reinterpret_cast<const StringDescriptor*>(args[4]);
        PliConditionBlock* b = current_condition_block();
        conversion_setup(b, t.start, t.length, retry);
        if (t.length > td->length)
            raise_stringsize();
        int16_t count;
        std::memcpy(&count, picture + 4, 2);
        const uint32_t positions = count < 0 ? 0 : uint32_t(count) < td->length ? uint32_t(count) : td->length;
        for (uint32_t i = 0; i < positions; ++i) {
            if (i >= t.length) {
                target[i] = C::blank;
                continue;
            }
            const uint8_t c = t.start[i];
            const uint8_t code = picture[6 + i];
            const bool ok = code == 0 ? picture_letter(c) : code == 4 ? (is_digit<C>(c) || c == C::blank) : true;
            if (!ok) {
                conversion_raise(b, t.start + i, 18);
                break;
            }
            target[i] = c;
        }
        conversion_end(b);
    }

    static void zcq_call(const void* s, const StringDescriptor* sd, void* t, const void* picture, const StringDescriptor* td) {
        if constexpr (C::kHost)
            KVAPHZCQ(s, sd, t, picture, td, nullptr);
        else
            KVAPCZCQ(s, sd, t, picture, td, nullptr);
    }

    static void bqa(const void* source, const StringDescriptor* sd, void* target, const void* picture, const StringDescriptor* td) {
        if (!usable(source, sd, kBitStrings) || !usable(target, td, kCharacterStrings) || !usable(picture))
            return;
        bca(source, sd, target, td);
        zcq_call(target, td, target, picture, td);
    }

    // CHARACTER (mixed text) to GRAPHIC: a lead byte and the byte after it are one double-byte
    // character; any other byte becomes its double-byte form. A lead byte that ends the text is
    // taken as a single byte, so that nothing past the text is read. The national-language
    // tables are those of ASCII text: host text (code page 037, which has no lead bytes) meets
    // them through the core's conversion to ASCII, a piece at a time.
    static void cga(const void* source, const StringDescriptor* sd, void* target, const StringDescriptor* td) {
        if (!usable(source, sd, kCharacterStrings) || !usable(target, td, kGraphicStrings))
            return;
        const Text t = locate_text(source, sd);
        const NlsEntry* nls = graphic_table();
        const uint8_t* p = t.start;
        const uint8_t* end = t.start + t.length;
        if constexpr (C::kHost) {
            uint8_t piece[256];
            uint32_t have = 0, at = 0;
            write_graphic(target, td, [&](uint8_t* pair) {
                if (at == have) {
                    if (p == end)
                        return false;
                    have = uint32_t(end - p) < sizeof piece ? uint32_t(end - p) : uint32_t(sizeof piece);
                    _ZAR2CE2A(piece, p, have);
                    p += have;
                    at = 0;
                }
                const uint8_t c = piece[at++];
                pair[0] = nls->double_forms[2 * c];
                pair[1] = nls->double_forms[2 * c + 1];
                return true;
            });
            return;
        }
        write_graphic(target, td, [&](uint8_t* pair) {
            if (p == end)
                return false;
            if (nls->lead_bytes[*p] == 1 && end - p >= 2) {
                pair[0] = p[0];
                pair[1] = p[1];
                p += 2;
            } else {
                pair[0] = nls->double_forms[2 * *p];
                pair[1] = nls->double_forms[2 * *p + 1];
                ++p;
            }
            return true;
        });
    }

    // BIT to GRAPHIC: the double-byte forms of the characters 0 and 1 of the bits (the same
    // GRAPHIC text in both families).
    static void bga(const void* source, const StringDescriptor* sd, void* target, const StringDescriptor* td) {
        if (!usable(source, sd, kBitStrings) || !usable(target, td, kGraphicStrings))
            return;
        const Bits b = bit_source(source, sd);
        const NlsEntry* nls = graphic_table();
        uint32_t i = 0;
        write_graphic(target, td, [&](uint8_t* pair) {
            if (i == b.length)
                return false;
            const uint32_t bit = b.offset + i++;
            const uint8_t c = uint8_t('0' + ((b.data[bit >> 3] >> (7 - (bit & 7))) & 1));
            pair[0] = nls->double_forms[2 * c];
            pair[1] = nls->double_forms[2 * c + 1];
            return true;
        });
    }

    static void gga(const void* source, const StringDescriptor* sd, void* target, const StringDescriptor* td) {
        if (!usable(source, sd, kGraphicStrings) || !usable(target, td, kGraphicStrings))
            return;
        const Graphic g = graphic_source(source, sd);
        uint32_t n = g.length;
        if (n > td->length) {
            raise_stringsize();
            n = td->length;
        }
        uint8_t* to = string_target(target, td, n, 2);
        std::memmove(to, g.data, size_t(n) * 2);
        if (td->type == kStrGraphic)
            pad_graphic(to, n, td->length, graphic_table());
    }

    // GRAPHIC to CHARACTER as mixed text: the bytes unchanged, never half a double-byte
    // character.
    static void gcm(const void* source, const StringDescriptor* sd, void* target, const StringDescriptor* td) {
        if (!usable(source, sd, kGraphicStrings) || !usable(target, td, kCharacterStrings))
            return;
        const Graphic g = graphic_source(source, sd);
        uint64_t bytes = uint64_t(g.length) * 2;
        const uint32_t limit = td->length;
        if (bytes > limit) {
            raise_stringsize();
            bytes = limit;
        }
        uint32_t b = uint32_t(bytes);
        const NlsEntry* nls = graphic_table();
        uint32_t i = 0;
        while (i < b)
            i += nls->lead_bytes[g.data[i]] == 1 ? 2 : 1;
        if (i > b)
            --b;
        uint8_t* to = string_target(target, td, b, 1);
        std::memmove(to, g.data, b);
        if (td->type == kStrCharacter && b < limit)
            std::memset(to + b, C::blank, limit - b);
    }
};

using SN = StringEntries<NativeChars>;
using SH = StringEntries<HostChars>;

}  // namespace
}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {
__attribute__((visibility("hidden"))) void convert_cba_native_body(const uint32_t* a, const RetryPoint* r, int s) { SN::cba(a, r, s); }
__attribute__((visibility("hidden"))) void convert_cba_host_body(const uint32_t* a, const RetryPoint* r, int s) { SH::cba(a, r, s); }
__attribute__((visibility("hidden"))) void convert_zcq_native_body(const uint32_t* a, const RetryPoint* r, int s) { SN::zcq(a, r, s); }
__attribute__((visibility("hidden"))) void convert_zcq_host_body(const uint32_t* a, const RetryPoint* r, int s) { SH::zcq(a, r, s); }

#define STRING_ENTRY(native, host, fn)                                                                               \
    void native(const void* s, const void*, const StringDescriptor* sd, void* t, const void*, const StringDescriptor* td) { \
        SN::fn(s, sd, t, td);                                                                                            \
    }                                                                                                                    \
    void host(const void* s, const void*, const StringDescriptor* sd, void* t, const void*, const StringDescriptor* td) {   \
        SH::fn(s, sd, t, td);                                                                                            \
    }
STRING_ENTRY(_KVAPCCCA, _KVAPHCCA, ccca)
STRING_ENTRY(_KVAPCBCA, _KVAPHBCA, bca)
STRING_ENTRY(_KVAPCCGA, _KVAPHCGA, cga)
STRING_ENTRY(_KVAPCBGA, _KVAPHBGA, bga)
STRING_ENTRY(_KVAPCGGA, _KVAPHGGA, gga)
STRING_ENTRY(_KVAPCGCM, _KVAPHGCM, gcm)
#undef STRING_ENTRY

void _KVAPCCQA(const void* s, const void*, const StringDescriptor* sd, void* t, const void* tt, const StringDescriptor* td) {
    KVAPCZCQ(s, sd, t, tt, td, nullptr);
}
void _KVAPHCQA(const void* s, const void*, const StringDescriptor* sd, void* t, const void* tt, const StringDescriptor* td) {
    KVAPHZCQ(s, sd, t, tt, td, nullptr);
}
void _KVAPCBQA(const void* s, const void*, const StringDescriptor* sd, void* t, const void* tt, const StringDescriptor* td) {
    SN::bqa(s, sd, t, tt, td);
}
void _KVAPHBQA(const void* s, const void*, const StringDescriptor* sd, void* t, const void* tt, const StringDescriptor* td) {
    SH::bqa(s, sd, t, tt, td);
}

}  // extern "C"
