// Three small services compiled code calls directly: _KVAPCCP / _KVAPHCP check a character
// value against a character PICTURE (A, 9 and X positions); _KVAPBFCM tells whether two FILE
// values denote the same file; _KVAPBMPS moves a character string of any kind into a target of
// any kind, with STRINGSIZE when it is too long, never splitting a double-byte character.
#include <cstring>

#include "control/raise.h"
#include "convert/charset.h"
#include "convert/picture.h"
#include "plrtlib/services.h"
#include "rt/file.h"
#include "rt/national_language.h"
#include "rt/pli_process.h"

namespace plrt::convert {
namespace {

// Letters and the blank (A positions); digits and the blank (9 positions). True: accepted.
template <class C>
bool is_letter(uint8_t c) {
    if (c == C::blank)
        return true;
    if constexpr (C::kHost)
        return (c >= 0xC1 && c <= 0xC9) || (c >= 0xD1 && c <= 0xD9) || (c >= 0xE2 && c <= 0xE9) ||
               (c >= 0x81 && c <= 0x89) || (c >= 0x91 && c <= 0x99) || (c >= 0xA2 && c <= 0xA9);
    else
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <class C>
void check(const uint8_t* value, const uint8_t* picture, int32_t* result, const uint8_t* extra) {
    *result = 0;
    const int n = picture[2] | picture[3] << 8;
    for (int i = 0; i < n; ++i) {
        const uint8_t c = value[i];
        const uint8_t code = picture[6 + i];
        bool ok = true;
        if (code == kCharPicA)
            ok = is_letter<C>(c) || (extra && extra[c] == 0);
        else if (code == kCharPic9)
            ok = c == C::blank || is_digit<C>(c);
        if (!ok) {
            *result = 1;
            return;
        }
    }
}

constexpr uint8_t kAttributeFileByte = 6 - 4, kAttributeSameFile = 0x04;

}  // namespace
}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {

void _KVAPCCP(const uint8_t* value, const uint8_t* picture, int32_t* result, const uint8_t* extra) {
    check<NativeChars>(value, picture, result, extra);
}
void _KVAPHCP(const uint8_t* value, const uint8_t* picture, int32_t* result, const uint8_t* extra) {
    check<HostChars>(value, picture, result, extra);
}

// Byte 6 of a file constant is byte 2 of its declared-attribute word.
int32_t _KVAPBFCM(const FileConstant* a, const FileConstant* b) {
    if (a == b)
        return 0;
    if (!a || !b)
        return 1;
    if (!a->declared.has(kAttributeFileByte, kAttributeSameFile) || !b->declared.has(kAttributeFileByte, kAttributeSameFile))
        return 1;
    const FileName* x = a->name;
    const FileName* y = b->name;
    if (!x || !y || x->length != y->length || x->length < 0)
        return 1;
    return std::memcmp(x->text, y->text, size_t(x->length)) == 0 ? 0 : 1;
}

void _KVAPBMPS(const void* source, const StringDescriptor* sd, const void*, const void*, void* target,
               const StringDescriptor* td) {
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint32_t length = sd->length;
    if (sd->type == kStrCharVarying) {
        const uint16_t prefix = (sd->flags & kStrPrefixBigEndian) ? uint16_t(s[0] << 8 | s[1]) : uint16_t(s[0] | s[1] << 8);
        length = prefix;
        s += 2;
    } else if (sd->type == kStrCharNul) {
        const void* nul = std::memchr(s, 0, sd->length);
        if (nul)
            length = uint32_t(static_cast<const uint8_t*>(nul) - s);
    }
    uint32_t capacity = td->length;
    if (td->type == kStrCharVarying && capacity > 0xFFFF)
        capacity = 0xFFFF;
    if (length > capacity) {
        plrt::raise_condition(plrt::kCondStringSize, plrt::kFamilyStringSize, 33);
        length = capacity;
    }
    // A double-byte character is never split: a lead byte whose partner lies past the end is
    // dropped.
    const auto* nls = static_cast<const NlsEntry*>(KVAPPTCA.nls_tables);
    if (const uint8_t* lead = nls ? nls->lead_bytes : nullptr) {
        uint32_t i = 0;
        while (i < length)
            i += lead[s[i]] != 0 ? 2 : 1;
        if (i > length)
            --length;
    }
    uint8_t* t = static_cast<uint8_t*>(target);
    if (td->type == kStrCharVarying) {
        if (td->flags & kStrPrefixBigEndian) {
            t[0] = uint8_t(length >> 8);
            t[1] = uint8_t(length);
        } else {
            t[0] = uint8_t(length);
            t[1] = uint8_t(length >> 8);
        }
        std::memmove(t + 2, s, length);
    } else if (td->type == kStrCharNul) {
        std::memmove(t, s, length);
        t[length] = 0;
    } else {
        std::memmove(t, s, length);
        std::memset(t + length, (td->flags & kStrHost) ? HostChars::blank : NativeChars::blank, td->length - length);
    }
}

}
