// Fuzz driver of the picture analyser (_KVAPBPIC, _KVAPBPHC) and of the workers that read its
// descriptors: byte 0 chooses the family and the largest precision, the next bytes up to the
// first 0x00 are the picture text, the rest feeds values and images. The descriptor and the
// images lie in heap blocks of exactly their sizes, so that a write past them faults. For a
// numeric picture, values are edited, the image must be valid for its picture, and it must
// de-edit without CONVERSION; arbitrary images are checked and de-edited too. Raised
// conditions are counted and the routines continue, as after a normal return of an ON-unit.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/fuzz_target.h"
#include "plrt/control/condition_block.h"
#include "plrt/control/raise.h"
#include "plrt/convert/convert_internal.h"
#include "plrt/convert/picture.h"
#include "plrtlib/services.h"
#include "raise_counter.h"
#include "service_recorders.h"

using plrt::convert::EditRecord;

extern "C" const char* const fuzz_dictionary[] = {
    "9", "Z", "*", "$", "S", "+", "-", "V", "B", "/", ".", ",", "E", "K", "CR", "DB", "F(", ")", "(3)", "(511)",
    "<", ">", "<<", "<>", "<DM>", "Y", "T", "I", "R", "A", "X", "$$$,$$9V.99CR", "-----9V.99", nullptr};

namespace {

unsigned g_conversions = 0;
// An exponent field of more than 4 digit positions taken as 4 (detail 11, after an ON-unit
// returned): its further positions have no digits, and its images need not round-trip.
bool g_exponent_cut = false;
void count_raise(uint8_t code, uint8_t family, uint8_t subcode) {
    ++fuzz::g_raised;
    if (code == plrt::kCondError && family == plrt::convert::kFamilyPicture && subcode == 11)
        g_exponent_cut = true;
    if (code == plrt::kCondConversion)
        ++g_conversions;
}

// A currency text that holds a blank, a digit or a sign can be read as the characters around
// it: the images of such pictures need not read back.
bool plain_currency(const uint8_t* picture, bool host) {
    if (picture[4] < 2 || picture[8] != plrt::convert::kItemCurrencyDefinition)
        return true;
    for (int i = 0; i < picture[9]; ++i) {
        const uint8_t c = picture[10 + i];
        if (host ? (c == 0x40 || c >= 0xF0 || c == 0x4E || c == 0x60 || c == 0x5C)
                 : (c == ' ' || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '*'))
            return false;
    }
    return true;
}

// The largest descriptors: 8 + 255 item bytes, or 6 + 511 character positions.
constexpr size_t kDescriptorRoom = 6 + 511;

}  // namespace

extern "C" void fuzz_setup() {
    redirect_raises(count_raise);
    redirect_condition_block(fuzz::condition_block);
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool host = data[0] & 1;
    const int32_t max = (data[0] >> 1) % 40;
    size_t text_end = 1;
    while (text_end < size && data[text_end] != 0)
        ++text_end;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int32_t length = int32_t(text_end - 1);
    const uint8_t* rest = data + (text_end < size ? text_end + 1 : size);
    const size_t rest_size = size_t(data + size - rest);

    uint8_t* d = static_cast<uint8_t*>(std::malloc(kDescriptorRoom));
    g_exponent_cut = false;
    if (host)
        _KVAPBPHC(text, length, d, max);
    else
        _KVAPBPIC(text, length, d, max);
    const bool numeric = d[0] == kTypeFixedPicture || d[0] == kTypeFloatPicture;
    if (!numeric) {
        if (d[0] != kTypeCharPicture) {
            std::fprintf(stderr, "picture '%.*s': descriptor type %u\n", int(length), text, d[0]);
            std::abort();
        }
        const size_t n = size_t(d[2] | d[3] << 8);
        uint8_t* value = static_cast<uint8_t*>(std::malloc(n ? n : 1));
        for (size_t i = 0; i < n; ++i)
            value[i] = i < rest_size ? rest[i] : 'A';
        int32_t result = 7;
        (host ? _KVAPHCP : _KVAPCCP)(value, d, &result, nullptr);
        if (result != 0 && result != 1)
            std::abort();
        std::free(value);
        std::free(d);
        return 0;
    }
    // The descriptor in a block of its own size.
    const size_t bytes = 8 + size_t(d[4]);
    uint8_t* picture = static_cast<uint8_t*>(std::malloc(bytes));
    std::memcpy(picture, d, bytes);
    std::free(d);
    const size_t image_length = picture[5];
    uint8_t* image = static_cast<uint8_t*>(std::malloc(image_length ? image_length : 1));
    const uint8_t zero = host ? 0xF0 : '0';

    // Values from the rest: 31 digits, a scale and a sign per value.
    for (size_t at = 0; at + 4 <= rest_size || at == 0; at += 4) {
        EditRecord r;
        r.digit_count = 31;
        r.sign = at < rest_size && (rest[at] & 1) ? (host ? 0x60 : '-') : (host ? 0x4E : '+');
        for (int i = 0; i < 31; ++i)
            r.digits[i] = uint8_t(zero + (at + 1 + i / 8 < rest_size ? rest[at + 1 + i / 8] >> (i % 8) & 1 ? (i * 7) % 10 : 0 : 0));
        r.scale = at + 3 < rest_size ? int8_t(rest[at + 3]) : 0;
        const unsigned before = fuzz::g_raised;
        (host ? KVAPHZIQ : KVABCZIQ)(&r, image, picture);
        if (fuzz::g_raised == before && !g_exponent_cut && plain_currency(picture, host)) {
            // An image the editor wrote without SIZE is valid and de-edits without CONVERSION.
            int32_t valid = 7;
            (host ? _KVAPHCQ : _KVAPCCQ)(image, picture, &valid);
            const unsigned conversions = g_conversions;
            EditRecord back;
            (host ? KVAPHZQI : KVABCZQI)(image, picture, &back);
            if (valid != 0 || g_conversions != conversions) {
                std::fprintf(stderr, "picture '%.*s' (%s): edited image '%.*s' %s\n", int(length), text,
                             host ? "host" : "native", int(image_length), reinterpret_cast<char*>(image),
                             valid != 0 ? "is not valid" : "raises CONVERSION when de-edited");
                std::abort();
            }
        }
        if (at + 4 > rest_size)
            break;
    }
    // A FIXED DECIMAL(15, s) value through the FIXED DECIMAL to picture entry (which edits a
    // fixed picture from its plan) gives the image of the same value edited item by item.
    if (picture[0] == kTypeFixedPicture && rest_size >= 9) {
        uint8_t packed[8];
        for (int b = 0; b < 8; ++b) {
            const uint8_t x = rest[b];
            packed[b] = uint8_t((x >> 4) % 10 << 4 | (x & 15) % 10);
        }
        packed[7] = uint8_t((packed[7] & 0xF0) | ((rest[8] & 1) ? 0x0D : 0x0C));
        const ArithDescriptor d15{kTypeFixedDecimal, kArithDecimal, 15, uint8_t(128 + int8_t(rest[8]) % 20)};
        uint8_t* planned = static_cast<uint8_t*>(std::malloc(image_length ? image_length : 1));
        const unsigned before = fuzz::g_raised;
        (host ? _KVAPHODP : _KVAPCODP)(packed, &d15, planned, reinterpret_cast<const ArithDescriptor*>(picture));
        EditRecord r;
        int32_t pair[2];
        (host ? KVAPHDK : KVABCDK)(packed, &d15, &r.sign, pair);
        r.digit_count = pair[0];
        r.scale = pair[1];
        (host ? KVAPHZIQ : KVABCZIQ)(&r, image, picture);
        if (std::memcmp(planned, image, image_length) != 0 || fuzz::g_raised - before > 2) {
            std::fprintf(stderr, "picture '%.*s': the FIXED DECIMAL entry wrote '%.*s', the editor '%.*s'\n",
                         int(length), text, int(image_length), reinterpret_cast<char*>(planned),
                         int(image_length), reinterpret_cast<char*>(image));
            std::abort();
        }
        std::free(planned);
    }
    // An arbitrary image: checked and de-edited.
    for (size_t i = 0; i < image_length; ++i)
        image[i] = i < rest_size ? rest[i] : ' ';
    int32_t valid = 7;
    (host ? _KVAPHCQ : _KVAPCCQ)(image, picture, &valid);
    if (valid != 0 && valid != 1) {
        std::fprintf(stderr, "picture '%.*s': check result %d\n", int(length), text, int(valid));
        std::abort();
    }
    EditRecord back;
    (host ? KVAPHZQI : KVABCZQI)(image, picture, &back);
    fuzz::condition_block()->conversion_context = 0;
    std::free(image);
    std::free(picture);
    return 0;
}
