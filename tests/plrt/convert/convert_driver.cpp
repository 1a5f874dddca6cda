// The driver of the kit-laid PL/I program (convert_program.S): runs the scenario its argument
// names and prints what the ON-units see through the condition built-ins.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

// C linkage keeps these names unmangled so that the assembly program can refer to them, and hidden
// visibility binds those references inside the linked module.
#define LOCAL extern "C" __attribute__((visibility("hidden")))

extern "C" {
void RETRYPROC(char* text, const ArithDescriptor* target);
void SIZEPROC(char* text, const ArithDescriptor* target);
void LISTPROC();
void ASSIGNPROC();
// Both are shared with the compiled caller. Set convert_kind before a procedure starts:
// checked_conversion picks its entry by it, and conversion_unit and target_value pick their form
// by the same value.
extern uint8_t convert_target[8];
extern int convert_kind;
}

namespace {

// The service fills in an address and a descriptor, and the view is built on them without copying.
// A write through its data therefore reaches the storage the service named, which the GRAPHIC
// repair relies on.
std::string_view on_string(uint8_t selector) {
    const void* a = nullptr;
    StringDescriptor* d = nullptr;
    _KVAPEOST(&selector, &a, &d);
    return {static_cast<const char*>(a), d->length};
}

// The longest text is the GRAPHIC one: four characters of two bytes and a terminator, 9 bytes.
// to_graphic and strcpy check no bounds, so a longer scenario text needs a larger array.
char g_text[24];
ArithDescriptor g_target;
bool g_assign = true;
// One character is replaced per call of the unit, so '1XX4' needs two calls to become 1334.
char g_repair = '3';

// The target as PL/I would print it: FIXED BINARY(31) or FIXED DECIMAL(p,0).
std::string target_value() {
    // This test comes first because the bits scenario never fills in g_target. The string sits in
    // the top four bits of the first byte, so 0xB0 prints as '1011'B.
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
    // Packed decimal holds two digits a byte with the sign in the last low half: precision 5 takes
    // 5 / 2 + 1 = 3 bytes. Leading zeros stay, so 01 33 4C prints as 01334.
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
    // Only digits and capitals may come in, since anything but a digit takes the capitals'
    // formula. '1' gives 82 50 and 'X' gives 82 77; out must have room for two bytes a character
    // and the final null.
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
        // Characters are two bytes wide, so offset 4 is the third one. 0x52 is 0x4F + 3, the digit
        // 3 by to_graphic's rule, which makes the text 1234. The bytes must be in place before
        // _KVAPEOUG is called.
        char* at = const_cast<char*>(g.data()) + 4;
        at[0] = char(0x82);
        at[1] = char(0x52);
        _KVAPEOUG();
        return;
    }
    std::string_view src = on_string(3), ch = on_string(2);
    // The lengths come from the descriptors, so the print does not depend on a terminator after
    // ONSOURCE or ONCHAR.
    std::printf("CONVERSION ON-unit: ONCODE=%u ONSOURCE='%.*s' ONCHAR='%.*s'\n", unsigned(_KVAPEOCD()),
                int(src.size()), src.data(), int(ch.size()), ch.data());
    // Flushed at once, so the line is not lost in the buffer if the program ends abnormally after
    // the unit.
    std::fflush(stdout);
    // In the unassigned scenario the unit returns with the character as it was and without calling
    // _KVAPEOUC. Otherwise the new character is stored first and the service called after it.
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

// The ON SIZE unit of the assignments: the ONCODE and the x87 control word the unit runs under
// (the thread's, never the truncation of a FLOAT to FIXED BINARY store).
LOCAL void assign_size_unit(uint32_t) {
    uint16_t word;
    // Bits 10 and 11 of the control word select the rounding: 037F rounds to nearest, while 0F7F
    // would show truncation still in force.
    __asm__ volatile("fnstcw %0" : "=m"(word));
    std::printf("  SIZE ON-unit: ONCODE=%u, control word %04X\n", unsigned(_KVAPEOCD()), unsigned(word));
    std::fflush(stdout);
}

// The ON CONVERSION unit of the assignments: repairs the offending character with '0'.
LOCAL void assign_conversion_unit(uint32_t) {
    std::string_view ch = on_string(2);
    std::printf("  CONVERSION ON-unit: ONCODE=%u ONCHAR='%.*s'\n", unsigned(_KVAPEOCD()), int(ch.size()), ch.data());
    std::fflush(stdout);
    *static_cast<char*>(_KVAPEOCA()) = '0';
    _KVAPEOUC();
}

namespace {

using ArithEntry = void (*)(const void*, const ArithDescriptor*, void*, const ArithDescriptor*);
using FromText = void (*)(const void*, const void*, const StringDescriptor*, void*, const ArithDescriptor*);

// An arithmetic value as PL/I's list form would show it, from its bytes and descriptor.
std::string shown(const uint8_t* v, const ArithDescriptor& d) {
    char b[64];
    if (d.type == kTypeFixedBinary) {
        int64_t i;
        // The precision decides the width: one byte up to 7 bits, or 8 when unsigned, then two
        // bytes, then four. The flag also decides the sign: the byte FB is 251 unsigned and -5
        // signed. The scale is not applied, so targets shown here need scale 0.
        if (d.precision <= 7 || (d.precision == 8 && (d.flags & kArithUnsigned)))
            i = (d.flags & kArithUnsigned) ? int64_t(v[0]) : int64_t(int8_t(v[0]));
        else if (d.precision <= 15 || (d.precision == 16 && (d.flags & kArithUnsigned)))
            i = int16_t(v[0] | v[1] << 8);
        else
            i = int32_t(v[0] | v[1] << 8 | v[2] << 16 | uint32_t(v[3]) << 24);
        std::snprintf(b, sizeof b, "%lld", (long long)i);
        return b;
    }
    if (d.type == kTypeFixedDecimal) {
        // The digits without leading zeros (one kept before the point), the point q from the end.
        const int bytes = d.precision / 2 + 1, q = d.scale();
        const int count = 2 * bytes - 1;
        // By default printing starts at the last digit before the point; the loop moves the start
        // left to an earlier nonzero digit. With 000000162 and q = 2, count is 9 and first is 6,
        // which prints 1.62.
        int first = count - (q > 0 ? q + 1 : 1);
        for (int k = 0; k < count - (q > 0 ? q + 1 : 1); ++k) {
            const uint8_t nib = k & 1 ? v[k / 2] & 15 : v[k / 2] >> 4;
            if (nib) {
                first = k;
                break;
            }
        }
        char* out = b;
        const uint8_t sign = v[bytes - 1] & 15;
        if (sign == 0xB || sign == 0xD)
            *out++ = '-';
        for (int k = first; k < count; ++k) {
            if (q > 0 && k == count - q)
                *out++ = '.';
            *out++ = char('0' + (k & 1 ? v[k / 2] & 15 : v[k / 2] >> 4));
        }
        *out = 0;
        return b;
    }
    // Other types are read as an 8-byte long float, so a short float target must not be passed. 17
    // significant digits identify a double uniquely.
    double x;
    std::memcpy(&x, v, 8);
    std::snprintf(b, sizeof b, "%.17g", x);
    return b;
}

}  // namespace

// Assignments across the kinds, each through its cell of the native conversion table, with
// SIZE enabled: the target printed after the conversion returns.
LOCAL void assign_across_kinds() {
    // The last field is the scale plus 128: 131 means three binary places, so the stored 13 stands
    // for 13 / 8 = 1.625, and 130 makes the digits 12345 stand for 123.45.
    const ArithDescriptor b15_3{kTypeFixedBinary, 0, 15, 131}, b15{kTypeFixedBinary, 0, 15, 128},
        b31{kTypeFixedBinary, kArithLong, 31, 128}, u8{kTypeFixedBinary, kArithUnsigned, 8, 128},
        d5_2{kTypeFixedDecimal, kArithDecimal, 5, 130}, d3_1{kTypeFixedDecimal, kArithDecimal, 3, 129},
        d15{kTypeFixedDecimal, kArithDecimal, 15, 128}, d9_2{kTypeFixedDecimal, kArithDecimal, 9, 130},
        flong{kTypeFloat, kArithLong, 53, 128}, fshort{kTypeFloat, 0, 21, 128};
    const int16_t thirteen = 13;
    const float seventy_thousand = 70000.0f;
    const double ten_billion = 1e10, quarter = -2.75;
    const uint8_t dec_123_45[3] = {0x12, 0x34, 0x5C}, dec_2147483648[8] = {0, 0, 0x02, 0x14, 0x74, 0x83, 0x64, 0x8C};
    const int32_t minus_five = -5;
    struct Assignment {
        const char* what;
        const void* source;
        const ArithDescriptor* sd;
        const ArithDescriptor* td;
    } assignments[] = {
        {"FIXED BIN(15,3) 1.625 to FIXED BIN(15)", &thirteen, &b15_3, &b15},
        {"FIXED BIN(15,3) 1.625 to FIXED DEC(9,2)", &thirteen, &b15_3, &d9_2},
        {"FLOAT 70000 to FIXED BIN(15)", &seventy_thousand, &fshort, &b15},
        {"FIXED DEC(5,2) 123.45 to FIXED DEC(3,1)", dec_123_45, &d5_2, &d3_1},
        {"FIXED DEC(5,2) 123.45 to FLOAT", dec_123_45, &d5_2, &flong},
        {"FIXED DEC(15) 2147483648 to FIXED BIN(31)", dec_2147483648, &d15, &b31},
        {"FLOAT 1E10 to FIXED BIN(31)", &ten_billion, &flong, &b31},
        {"FLOAT -2.75 to FIXED DEC(3,1)", &quarter, &flong, &d3_1},
        {"FIXED BIN(31) -5 to UNSIGNED FIXED BIN(8)", &minus_five, &b31, &u8},
    };
    for (const Assignment& a : assignments) {
        uint8_t target[16];
        std::memset(target, 0, sizeof target);
        // The unsigned row is recognised by its descriptor's address. Its byte starts at 77, so a
        // conversion that stores nothing is told apart from one that stores 0.
        if (a.td == &u8)
            target[0] = 77;
        std::printf("%s\n", a.what);
        std::fflush(stdout);
        // The table has 16 cells per source type, indexed by the target type within them. The
        // cells have differing signatures, so the cast must fit the source: arithmetic here,
        // FromText for the CHARACTER row.
        reinterpret_cast<ArithEntry>(_KVAPCRUX[a.sd->type * 16 + a.td->type])(a.source, a.sd, target, a.td);
        std::printf("  = %s\n", shown(target, *a.td).c_str());
    }
    // CHARACTER to FIXED BINARY: CONVERSION repairs '7X000' to 70000, which raises SIZE.
    char text[] = "7X000";
    const uint8_t character[2] = {kTypeCharacter, 0};
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, 5};
    uint8_t target[4] = {};
    std::printf("CHARACTER '%s' to FIXED BIN(15)\n", text);
    std::fflush(stdout);
    reinterpret_cast<FromText>(_KVAPCRUX[kTypeCharacter * 16 + kTypeFixedBinary])(text, character, &sd, target, &b15);
    std::printf("  = %s (text now '%s')\n", shown(target, b15).c_str(), text);
    uint16_t word;
    // Read again after the last conversion, to show whether a changed rounding mode was left
    // behind for the thread.
    __asm__ volatile("fnstcw %0" : "=m"(word));
    std::printf("control word after the assignments %04X\n", unsigned(word));
}

LOCAL void after_conversion(int intact) {
    std::printf("converted: %s, %s\n", target_value().c_str(), intact ? "EBX ESI EDI intact" : "registers lost");
    std::fflush(stdout);
}

LOCAL void convert_driver(const uint8_t* argument) {
    uint16_t n;
    // The argument is a two-byte length followed by that many characters, with no terminator
    // needed. The copy avoids assuming that the length is aligned. A name that matches no branch
    // runs nothing.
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
        // Six digits against a precision of 5: the value is valid as a number but too large for
        // the target.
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
    } else if (what == "assign") {
        ASSIGNPROC();
    }
}
