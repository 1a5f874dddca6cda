// The math condition fix-ups: the hardware rules (generated from math/hardware_fixups.txt), the
// explicit acceptance table (message x functions) and the operand classifier.
#include "entries/fixups.h"

#include <cstring>

#include "math_internal.h"

namespace {

// The x87 exceptions as the core's messages name them.
constexpr int kInvalidMessage = 3219, kZeroDivideMessage = 3215, kOverflowMessage = 3212, kUnderflowMessage = 3213;

// One function: its mnemonic and type letter, read from the name of its register-form entry.
struct Function {
    char mnemonic[4] = {};
    char type = 0;

    explicit Function(uint32_t code) {
        const char* name = code < 191 ? zar2math_entry_names[code] : nullptr;
        if (name && std::strlen(name) == 9) {
            type = name[5];
            std::memcpy(mnemonic, name + 6, 3);
        }
    }
    // m is a list of mnemonics separated by '|'.
    bool any(const char* m) const {
        for (const char* p = m; *p; p += p[3] == '|' ? 4 : 3)
            if (std::strncmp(mnemonic, p, 3) == 0)
                return true;
        return false;
    }
    bool of(const char* types) const { return type && std::strchr(types, type); }
};

// The hardware fix-up rules, resolved for every function code from math/hardware_fixups.txt.
enum FixupException : uint8_t { kInvalid, kZeroDivide, kOverflow, kUnderflow };
enum FixupGuard : uint8_t {
    kAlways, kNan, kNanSecond, kInfinite, kInfiniteFourth, kZero, kAtLeastZero, kAtLeastOne, kExponentBelowOne
};
enum FixupAction : uint8_t { kToken, kClassifyReal, kClassifyComplex, kClassifyComplexPair, kComplexLog, kKeep };
// The tables hold their texts in place, not pointers to them: a table of pointers is written by
// the loader at every start of every program, a page of it at a time.
constexpr int kInsertBytes = 16;   // tools/gen_math_fixups.py checks the rules' inserts fit
struct FixupRule {
    FixupException exception;
    FixupGuard guard;
    FixupAction action;
    uint8_t insert_count;
    uint16_t message;
    char inserts[4][kInsertBytes];
};
struct FixupRange {
    uint16_t first, count;
};
#include "hardware_fixups.inc"

struct Fix {
    MathFixup& f;
    Function fn;

    int width() const { return f.size == 16 ? 10 : f.size; }
    bool nan(int k = 0) const { return zar2math_validate_real(f.parts[k], f.size) != 0; }
    bool infinite(int k) const {
        const void* pos;
        const void* neg;
        if (f.size == 4) {
            pos = &zar2math_inf_single[0];
            neg = &zar2math_inf_single[1];
        } else if (f.size == 8) {
            pos = &zar2math_inf_double[0];
            neg = &zar2math_inf_double[1];
        } else {
            pos = zar2math_inf_extended[0];
            neg = zar2math_inf_extended[1];
        }
        return std::memcmp(f.parts[k], pos, width()) == 0 || std::memcmp(f.parts[k], neg, width()) == 0;
    }
    bool at_least(long double x) const { return zar2math_compare_to(f.parts[0], f.size, &x) != 0; }
    bool zero() const { return zar2math_is_arg_zero(f.parts[0], f.size) != 0; }
    void four_parts() {
        f.parts[2] = f.parts[1] + f.size;
        f.parts[3] = f.parts[2] + f.size;
    }
    // Classify; true when a NaN pattern named a token.
    bool classify(int kind) {
        if (kind == 3)
            four_parts();
        int t = zar2math_classify_operands(f.parts, f.size, kind);
        if (t < 0)
            return false;
        f.token_index = t;
        return true;
    }
    void add(const char* insert) {
        if (f.insert_count < 5)
            f.inserts[f.insert_count++] = insert;
    }

    bool holds(FixupGuard g) const {
        switch (g) {
        case kAlways: return true;
        case kNan: return nan(0);
        case kNanSecond: return nan(1);
        case kInfinite: return infinite(0);
        case kInfiniteFourth: return infinite(3);
        case kZero: return zero();
        case kAtLeastZero: return at_least(0.0L);
        case kAtLeastOne: return at_least(1.0L);
        case kExponentBelowOne: {
            int32_t exponent;   // the integer exponent follows the extended operand's slot
            std::memcpy(&exponent, f.parts[0] + 16, 4);
            return exponent < 1;
        }
        }
        return false;
    }
    void hardware(FixupException e);
};

// The rules of the exception are tried in order; the first whose guard holds acts. A
// classification that finds no NaN goes on to the next rule.
void Fix::hardware(FixupException e) {
    const FixupRange& range = kHardwareRanges[f.code];
    for (const FixupRule* r = kHardwareRules + range.first; r != kHardwareRules + range.first + range.count; ++r) {
        if (r->exception != e || !holds(r->guard))
            continue;
        switch (r->action) {
        case kClassifyReal:
        case kClassifyComplex:
        case kClassifyComplexPair:
            if (classify(r->action - kClassifyReal + 1))
                return;
            continue;
        case kComplexLog:
            f.token_index = zar2math_complex_log(f.parts[0], f.parts[1], f.size);
            return;
        case kKeep:
            return;
        case kToken:
            f.token_index = zar2math_message_token(r->message);
            for (int i = 0; i < r->insert_count; ++i)
                add(r->inserts[i]);
            return;
        }
    }
}

// The explicit acceptance table: a message (or a range of them) is accepted from the functions
// of its rows, with the row's inserts. A message with no row is accepted from any function.
struct Acceptance {
    int first, last;
    char mnemonics[64];
    char types[8];
    char inserts[4][kInsertBytes];   // an empty text ends them
};

#define DVD_INSERTS "\x01"   // marks the inserts that depend on the operands

const Acceptance kAccepted[] = {
    {2003, 2003, "XPI", "I", {}},
    {2042, 2042, "XPI", "I", {}},
    {2004, 2004, "XPI", "SDQ", {}},
    {2010, 2010, "EXP", "Q", {"-11355.13"}},
    {2011, 2011, "GMA", "Q", {"1755.54"}},
    {2012, 2012, "GMA|LGM", "SD", {"0.0"}},
    {2012, 2012, "GMA|LOG|LG1|LG2", "Q", {"-0.0"}},
    {2015, 2015, "EXP|SNH|CSH|TNH", "TE", {"2**63"}},
    {2015, 2015, "EXP|SNH|CSH|TNH", "R", {"2**64"}},
    {2016, 2016, "ASN|ACS|ATH", "Q", {"1.0"}},
    {2017, 2017, "SIN|COS|TAN|CTN", "SD", {"2**63"}},
    {2017, 2017, "SIN|COS|TAN|CTN", "Q", {"2**64"}},
    {2019, 2019, "SIN|COS|TAN", "TE", {"2**63"}},
    {2019, 2019, "SIN|COS|TAN", "R", {"2**64"}},
    {2022, 2022, "INT|NWN|CEL|FLR|FXP|MDF", "SDQ", {"infinity"}},
    {2023, 2023, "XPI|DIM|SGN", "I", {}},
    {2023, 2023, "XPQ|HPT", "Q", {}},
    {2028, 2028, "TAN", "R", {}},
    {2029, 2029, "TNH", "R", {}},
    {2030, 2030, "LOG|SQT", "TER", {"infinity", "0.0"}},
    {2030, 2030, "EXP|ATN|SNH|CSH|TNH", "TER", {"+/- infinity", "0.0"}},
    {2031, 2031, "SIN|COS|TAN", "R", {}},
    {2031, 2031, "ATH", "TER", {}},
    {2034, 2034, "EXP", "R", {"-11355.13", "-11354.79", "43.66"}},
    {2038, 2038, "MOD", "I", {"0.0"}},
    {2040, 2040, "SQT", "SDQ", {"-0.0"}},
    {2040, 2040, "ABS", "I", {"-2**31"}},
    {2041, 2041, "XPQ", "Q", {}},
    {2044, 2044, "XPQ", "Q", {}},
    {2043, 2043, "XPI", "SDQ", {}},
    {2043, 2043, "XPS", "S", {}},
    {2043, 2043, "XPD", "D", {}},
    {2043, 2043, "XPQ", "Q", {}},
    {2045, 2045, "XPS", "S", {}},
    {2045, 2045, "XPD", "D", {}},
    {2045, 2045, "XPQ", "Q", {}},
    {2068, 2068, "XPS", "S", {}},
    {2068, 2068, "XPD", "D", {}},
    {2068, 2068, "XPQ", "Q", {}},
    {2046, 2046, "MLT", "TER", {"+/- infinity", "0.0", "0.0", "0.0"}},
    {2046, 2046, "DVD", "TER", {DVD_INSERTS}},
    {2047, 2047, "MLT|DVD", "TER", {}},
    {2048, 2049, "XPI", "TER", {}},
    {2050, 2050, "XPT", "T", {"2**63"}},
    {2050, 2050, "XPE", "E", {"2**63"}},
    {2050, 2050, "XPR", "R", {"2**55"}},
    {2051, 2051, "XPT", "T", {}},
    {2051, 2051, "XPE", "E", {}},
    {2051, 2051, "XPR", "R", {}},
    {2052, 2052, "XPR", "R", {}},
    {2092, 2093, "XPR", "R", {}},
    {2057, 2057, "AT2", "SDQ", {}},
    {2058, 2058, "ASN|ATN|SIN|TAN|SNH|TNH|ATH|ABS", "Q", {}},
    {2061, 2061, "XPI|XPR", "R", {}},
    {2066, 2066, "XPI|SGN", "Q", {}},
    {2067, 2067, "DVD", "R", {"0.0", "0.0"}},
    {2069, 2069, "EXP|SNH|CSH|TNH", "Q", {}},
    {2070, 2070, "DIM|SGN", "Q", {}},
    {2072, 2072, "DIM|SGN", "Q", {}},
    {2071, 2071, "DIM", "Q", {}},
    {2071, 2071, "SGN", "SDQ", {}},
    {2073, 2075, "LOG|EXP|XPI|ATN|SIN|COS|TAN|SNH|CSH|TNH|ATH|SQT|IMG|CJG", "R", {}},
    {2076, 2090, "XPR|MLT|DVD", "R", {}},
    {2094, 2094, "XPI|XPR|ABS", "R", {}},
    {2095, 2095, "LOG|EXP|XPI|SNH|CSH|ATH|SQT|ABS", "SDQTER", {}},
    {2095, 2095, "LG1|LG2|GMA|LGM|LXP|DIM|SGN", "SDQ", {}},
    {2095, 2095, "XPS", "S", {}},
    {2095, 2095, "XPD", "D", {}},
    {2095, 2095, "XPQ|HPT", "Q", {}},
    {2095, 2095, "XPT", "T", {}},
    {2095, 2095, "XPE", "E", {}},
    {2095, 2095, "XPR", "R", {}},
    {2095, 2095, "CJG|IMG|MLT|DVD", "TER", {}},
};

}  // namespace

int zar2math_message_token(int m) {
    if (m == 2001) return 176;
    if (m >= 2002 && m <= 2022) return 147 + (m - 2002);
    if (m >= 2023 && m <= 2027) return 183 + (m - 2023);
    if (m >= 2028 && m <= 2053) return 193 + (m - 2028);
    if (m >= 2054 && m <= 2072) return 250 + (m - 2054);
    if (m >= 2073 && m <= 2090) return 270 + (m - 2073);
    if (m == 2091) return 295;
    if (m >= 2092 && m <= 2094) return 312 + (m - 2092);
    if (m == 2095) return 316;
    if (m >= 2096 && m <= 2097) return 337 + (m - 2096);
    return -1;
}

void zar2math_hardware_fixup(int message, MathFixup& f) {
    if (f.code >= 191)
        return;
    Fix fix{f, Function(f.code)};
    switch (message) {
    case kInvalidMessage: return fix.hardware(kInvalid);
    case kZeroDivideMessage: return fix.hardware(kZeroDivide);
    case kOverflowMessage: return fix.hardware(kOverflow);
    case kUnderflowMessage: return fix.hardware(kUnderflow);
    }
}

void zar2math_explicit_fixup(int message, MathFixup& f) {
    Fix fix{f, Function(f.code)};
    bool has_row = false;
    for (const Acceptance& a : kAccepted) {
        if (message < a.first || message > a.last)
            continue;
        has_row = true;
        if (!fix.fn.any(a.mnemonics) || !fix.fn.of(a.types))
            continue;
        if (std::strcmp(a.inserts[0], DVD_INSERTS) == 0) {
            fix.four_parts();
            fix.add(fix.infinite(0) ? "+/- infinity" : "+/- 0.0");
            fix.add("0.0");
            fix.add(fix.infinite(2) ? "+/- infinity" : "+/- 0.0");
            fix.add("0.0");
        } else {
            for (const auto& i : a.inserts)
                if (i[0])
                    fix.add(i);
        }
        return;
    }
    if (has_row)
        f.token_index = zar2math_defaultFPUCW();
}

int zar2math_classify_operands(const uint8_t* const parts[4], int size, int kind) {
    const int n = kind == 3 ? 4 : 2;
    int pattern = 0;   // bit 3 the first part ... bit 0 the fourth
    for (int k = 0; k < n; ++k)
        if (zar2math_validate_real(parts[k], size))
            pattern |= 8 >> k;
    if (pattern == 0)
        return -1;
    if (kind != 3) {
        const int top = pattern >> 2;   // 1 the second only, 2 the first only, 3 both
        const int message = top == 3 ? 2072 : top == 2 ? 2070 : 2071;
        return zar2math_message_token(kind == 2 ? message + 3 : message);
    }
    static const int complex[16] = {0,    2079, 2077, 2081, 2078, 2083, 2085, 2086,
                                    2076, 2084, 2082, 2087, 2080, 2088, 2089, 2090};
    return zar2math_message_token(complex[pattern]);
}
