// The driver of the kit-laid PL/I program (convert_program.S): runs the scenario its argument
// names and prints what the ON-units see through the condition built-ins.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

#define LOCAL extern "C" __attribute__((visibility("hidden")))

extern "C" {
void RETRYPROC(char* text, const ArithDescriptor* target);
void SIZEPROC(char* text, const ArithDescriptor* target);
void LISTPROC();
extern uint8_t convert_target[8];
extern int convert_kind;
}

namespace {

std::string_view on_string(uint8_t selector) {
    const void* a = nullptr;
    StringDescriptor* d = nullptr;
    _KVAPEOST(&selector, &a, &d);
    return {static_cast<const char*>(a), d->length};
}

char g_text[24];
ArithDescriptor g_target;
bool g_assign = true;
char g_repair = '3';

// The target as PL/I would print it: FIXED BINARY(31) or FIXED DECIMAL(p,0).
std::string target_value() {
    if (convert_kind == 1) {
        std::string bits;
        for (int i = 0; i < 4; ++i)
            bits += char('0' + ((convert_target[0] >> (7 - i)) & 1));
        return "'" + bits + "'B";
    }
    if (g_target.type == kTypeFixedBinary) {
        int32_t v;
        std::memcpy(&v, convert_target, 4);
        return std::to_string(v);
    }
    std::string digits;
    const int bytes = g_target.precision / 2 + 1;
    for (int i = 0; i < bytes; ++i) {
        digits += char('0' + (convert_target[i] >> 4));
        if (i + 1 < bytes)
            digits += char('0' + (convert_target[i] & 15));
    }
    const uint8_t sign = convert_target[bytes - 1] & 15;
    return (sign == 0xB || sign == 0xD ? "-" : "") + digits;
}

}  // namespace

// GRAPHIC text: the full-width forms of ASCII digits and capitals.
void to_graphic(const char* ascii, char* out) {
    for (; *ascii; ++ascii, out += 2) {
        const bool digit = *ascii >= '0' && *ascii <= '9';
        out[0] = char(0x82);
        out[1] = char(digit ? 0x4F + (*ascii - '0') : 0x60 + (*ascii - 'A'));
    }
    *out = 0;
}

LOCAL void conversion_unit(uint32_t) {
    if (convert_kind == 2) {
        // ONGSOURCE describes the GRAPHIC source; the unit repairs its third character.
        std::string_view g = on_string(6);
        std::printf("CONVERSION ON-unit: ONCODE=%u ONGSOURCE of %u characters\n", unsigned(_KVAPEOCD()),
                    unsigned(g.size()));
        std::fflush(stdout);
        char* at = const_cast<char*>(g.data()) + 4;
        at[0] = char(0x82);
        at[1] = char(0x52);
        _KVAPEOUG();
        return;
    }
    std::string_view src = on_string(3), ch = on_string(2);
    std::printf("CONVERSION ON-unit: ONCODE=%u ONSOURCE='%.*s' ONCHAR='%.*s'\n", unsigned(_KVAPEOCD()),
                int(src.size()), src.data(), int(ch.size()), ch.data());
    std::fflush(stdout);
    if (g_assign) {
        *static_cast<char*>(_KVAPEOCA()) = g_repair;
        _KVAPEOUC();
    }
}

LOCAL void error_unit(uint32_t) {
    std::printf("ERROR ON-unit: ONCODE=%u\n", unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}

LOCAL void size_unit(uint32_t) {
    std::printf("SIZE ON-unit: ONCODE=%u\n", unsigned(_KVAPEOCD()));
    std::fflush(stdout);
}

LOCAL void after_conversion(int intact) {
    std::printf("converted: %s, %s\n", target_value().c_str(), intact ? "EBX ESI EDI intact" : "registers lost");
    std::fflush(stdout);
}

LOCAL void convert_driver(const uint8_t* argument) {
    uint16_t n;
    std::memcpy(&n, argument, 2);
    std::string_view what(reinterpret_cast<const char*>(argument + 2), n);
    const ArithDescriptor fixed_bin31{kTypeFixedBinary, kArithLong, 31, 128};
    const ArithDescriptor fixed_dec5{kTypeFixedDecimal, kArithDecimal, 5, 128};
    if (what == "retry") {
        std::strcpy(g_text, "12X4");
        g_target = fixed_bin31;
        RETRYPROC(g_text, &g_target);
    } else if (what == "retry-twice") {
        std::strcpy(g_text, "1XX4");
        g_target = fixed_dec5;
        RETRYPROC(g_text, &g_target);
    } else if (what == "unassigned") {
        g_assign = false;
        std::strcpy(g_text, "12X4");
        g_target = fixed_bin31;
        RETRYPROC(g_text, &g_target);
    } else if (what == "size") {
        std::strcpy(g_text, "123456");
        g_target = fixed_dec5;
        SIZEPROC(g_text, &g_target);
    } else if (what == "bits") {
        convert_kind = 1;
        g_repair = '1';
        std::strcpy(g_text, "10x1");
        RETRYPROC(g_text, &g_target);
    } else if (what == "graphic") {
        convert_kind = 2;
        to_graphic("12X4", g_text);
        g_target = fixed_bin31;
        RETRYPROC(g_text, &g_target);
    } else if (what == "list") {
        LISTPROC();
    }
}
