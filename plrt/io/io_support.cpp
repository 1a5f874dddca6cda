// What the file and stream routines share: the process block KVAPPTCA, storage from the
// core's user heap, ASCII/EBCDIC conversion, and the seams to the file-event services and to
// the arithmetic conversions. See io.h.
#include "plrt/io/io.h"

#include <cstdio>

#include "core/services.h"

extern "C" {
// The PL/I process block. The PL/I member clears and fills it at process start; until it does,
// the fields the file routines read point at their tables already.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PliProcessBlock KVAPPTCA = {
    .tab_table = PLITABS,
    .default_definitions = PLIDDT,
    .terminal_defaults = PLITRML,
    .default_onchar = 0x20,
    .random_seed = 1,
};
#pragma GCC diagnostic pop
}

namespace plrt::io {
namespace {

void* core_get(uint32_t size) {
    void* p = nullptr;
    ConditionToken feedback{};
    _ZAR2GTST(0, int32_t(size), &p, 0, &feedback);
    if (!p || !feedback.is_success()) {
        raise_error(199, 1);
        return nullptr;
    }
    return p;
}

void core_free(void* p) {
    ConditionToken feedback{};
    ZARFRST(&p, &feedback);
}

GetStorage g_get = core_get;
FreeStorage g_free = core_free;

// ASCII (ISO 8859-1) to EBCDIC code page 037, generated with Python:
//   bytes(range(256)).decode('latin-1').encode('cp037')
const uint8_t kAsciiToEbcdic[256] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1, 0x07,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x15, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B,
    0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08, 0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xFF,
    0x41, 0xAA, 0x4A, 0xB1, 0x9F, 0xB2, 0x6A, 0xB5, 0xBD, 0xB4, 0x9A, 0x8A, 0x5F, 0xCA, 0xAF, 0xBC,
    0x90, 0x8F, 0xEA, 0xFA, 0xBE, 0xA0, 0xB6, 0xB3, 0x9D, 0xDA, 0x9B, 0x8B, 0xB7, 0xB8, 0xB9, 0xAB,
    0x64, 0x65, 0x62, 0x66, 0x63, 0x67, 0x9E, 0x68, 0x74, 0x71, 0x72, 0x73, 0x78, 0x75, 0x76, 0x77,
    0xAC, 0x69, 0xED, 0xEE, 0xEB, 0xEF, 0xEC, 0xBF, 0x80, 0xFD, 0xFE, 0xFB, 0xFC, 0xAD, 0xAE, 0x59,
    0x44, 0x45, 0x42, 0x46, 0x43, 0x47, 0x9C, 0x48, 0x54, 0x51, 0x52, 0x53, 0x58, 0x55, 0x56, 0x57,
    0x8C, 0x49, 0xCD, 0xCE, 0xCB, 0xCF, 0xCC, 0xE1, 0x70, 0xDD, 0xDE, 0xDB, 0xDC, 0x8D, 0x8E, 0xDF,
};

struct EbcdicToAscii {
    uint8_t t[256];
    EbcdicToAscii() {
        for (int i = 0; i < 256; ++i)
            t[kAsciiToEbcdic[i]] = uint8_t(i);
    }
};
const EbcdicToAscii kEbcdicToAscii;

FileEventHandler g_event_handler = nullptr;

void default_arithmetic(const void* source, const void* type, char* target, uint32_t width, bool) {
    const auto* d = static_cast<const ArithDescriptor*>(type);
    std::memset(target, ' ', width);
    if (d->type != kTypeFixedBinary || d->scale() != 0 || (d->flags & (kArithComplex | kArithHost))) {
        raise_error(237, 9);
        return;
    }
    int64_t v;
    const bool is_unsigned = (d->flags & kArithUnsigned) != 0;
    if (d->precision <= 7 || (d->precision == 8 && is_unsigned))
        v = is_unsigned ? int64_t(*static_cast<const uint8_t*>(source)) : int64_t(*static_cast<const int8_t*>(source));
    else if (d->precision <= 15 || (d->precision == 16 && is_unsigned))
        v = is_unsigned ? int64_t(*static_cast<const uint16_t*>(source)) : int64_t(*static_cast<const int16_t*>(source));
    else
        v = is_unsigned ? int64_t(*static_cast<const uint32_t*>(source)) : int64_t(*static_cast<const int32_t*>(source));
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(v));
    if (n > 0 && uint32_t(n) <= width)
        std::memcpy(target + width - uint32_t(n), digits, uint32_t(n));
}

ArithmeticToText g_arithmetic = default_arithmetic;

}  // namespace

void* get_storage(uint32_t size) {
    void* p = g_get(size);
    if (p)
        std::memset(p, 0, size);
    return p;
}

void free_storage(void* address) {
    if (address)
        g_free(address);
}

void set_storage_services(GetStorage get, FreeStorage free) {
    g_get = get ? get : core_get;
    g_free = free ? free : core_free;
}

void native_to_host(uint8_t* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        text[i] = kAsciiToEbcdic[text[i]];
}

void host_to_native(uint8_t* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        text[i] = kEbcdicToAscii.t[text[i]];
}

bool file_event_handler_exists() { return g_event_handler != nullptr; }

void call_file_event_handler(FileEventBlock* block) {
    if (g_event_handler)
        g_event_handler(block);
}

void set_file_event_handler(FileEventHandler handler) { g_event_handler = handler; }

void set_arithmetic_to_text(ArithmeticToText convert) { g_arithmetic = convert ? convert : default_arithmetic; }

void arithmetic_to_text(const void* source, const void* type, char* target, uint32_t width, bool host) {
    g_arithmetic(source, type, target, width, host);
}

}  // namespace plrt::io
