// The math message table: which PL/I condition a math condition of the common layer becomes.
//
// A math message names what went wrong (an argument outside the domain, an infinite argument, an
// operand that is not a number, a result too large); the function code in its qualifying data
// names the function. The message chooses the ERROR family, the function the subcode, so that
// ONCODE tells both:
//   241 (ONCODE 1500 + s)  an argument outside the function's domain
//   239 (1550 + s)         a zero or infinite argument the function cannot take
//   193 (1600 + s)         an operand that is not a number, not normalised or not valid
//   191 (1650 + s)         a power whose operands it cannot take
//   165 (2450 + s)         a result too large for its format
// with the subcode s of the function's group below. The rows of the logarithms and the integer
// powers keep their established subcodes. Overflow and underflow messages become OVERFLOW and
// UNDERFLOW, and the unmappable quotient of the complex division ZERODIVIDE, for any function.
#include <cstring>

#include "control/conditions.h"

namespace plrt::control {
namespace {

// Type letter and mnemonic of each function code ("DLOG"), empty for a code without a function.
const char* const kFunctionNames[191] = {
#include "rbmath/function_names.inc"
};

struct Group {
    const char* mnemonics;  // three letters each, separated by '|'
    uint8_t subcode;
};

// Every mnemonic of the master list has a group; degree forms share the radian form's.
const Group kGroups[] = {
    {"XPI", 1}, {"XPD|XPS|XPQ|XPR|XPT|XPE", 2}, {"EXP", 3}, {"LOG|LG1|LG2", 5}, {"SQT", 6},
    {"ASN|ACS|ASD|ACD", 7}, {"ATN|AT2|ATD|A2D", 8}, {"SIN|COS|SND|CSD", 9},
    {"TAN|CTN|TND|CTD", 10}, {"SNH|CSH", 11}, {"TNH|ATH", 13}, {"ERF|ERC", 14},
    {"GMA|LGM", 15}, {"MOD|DIM|INT|NIN|NWN|SGN|CEL|FLR|FXP|LXP|MDF|HPT", 16},
    {"ABS|IMG|CJG", 17}, {"MLT|DVD", 18},
};

bool names(const char* list, const char* mnemonic) {
    for (const char* p = list;; p += 4) {
        if (std::strncmp(p, mnemonic, 3) == 0)
            return true;
        if (p[3] != '|')
            return false;
    }
}

enum Family : uint8_t { kResultTooLarge = 165, kPower = 191, kNotANumber = 193, kZeroOrInfinite = 239,
                        kDomain = 241 };

// The family of each math message 2001-2097; 0 for the messages of the fixed conditions.
Family message_family(int m) {
    switch (m) {
    case 2003: case 2004: case 2022: case 2030: case 2031: case 2044: case 2045: case 2046:
    case 2047: case 2048: case 2049: case 2051: case 2052: case 2068:
        return kZeroOrInfinite;
    case 2019: case 2054: case 2055: case 2056: case 2062: case 2063: case 2064: case 2065:
    case 2066: case 2069:
        return kNotANumber;
    case 2043:
        return kPower;
    case 2009: case 2011: case 2016: case 2017: case 2021: case 2028: case 2029: case 2032:
    case 2033: case 2034: case 2035: case 2036: case 2037: case 2039: case 2050: case 2060:
    case 2092: case 2093: case 2094: case 2095: case 2096:
        return kResultTooLarge;
    default:
        return m >= 2070 && m <= 2090 ? kNotANumber : kDomain;
    }
}

// The rows that keep their own subcodes: the logarithms and the real and integer powers.
struct Fixed {
    const char* mnemonics;
    const char* types;
    int message;
    Family family;
    uint8_t subcode;
};
const Fixed kFixed[] = {
    {"LOG|LG1|LG2", "SDQ", 2010, kDomain, 5}, {"LOG|LG1|LG2", "SDQ", 2022, kZeroOrInfinite, 28},
    {"LOG|LG1|LG2", "SDQ", 2069, kNotANumber, 30}, {"LOG|LG1|LG2", "SDQ", 2095, kResultTooLarge, 12},
    {"XPI", "SDQI", 2004, kZeroOrInfinite, 1}, {"XPI", "SDQI", 2043, kPower, 26},
    {"XPI", "SDQI", 2070, kPower, 29}, {"XPI", "SDQI", 2095, kResultTooLarge, 27},
};

}  // namespace

MathCondition math_condition(uint32_t function, int message) {
    if (message == 2023)
        return {kCondOverflow, 6, 0x20};
    if (message == 2041 || message == 2058 || message == 2059 || message == 2061)
        return {kCondUnderflow, 7, 0x20};
    if (message == 2067 && function == 46)
        return {kCondZeroDivide, 2, 0x20};
    const char* name = function < 191 ? kFunctionNames[function] : "";
    if (message < 2001 || message > 2097 || !name[0])
        return {kCondError, 199, 4};
    const char* mnemonic = name + 1;
    for (const Fixed& f : kFixed)
        if (f.message == message && names(f.mnemonics, mnemonic) && std::strchr(f.types, name[0]))
            return {kCondError, f.family, f.subcode};
    for (const Group& g : kGroups)
        if (names(g.mnemonics, mnemonic))
            return {kCondError, message_family(message), g.subcode};
    return {kCondError, 199, 4};
}

}  // namespace plrt::control
