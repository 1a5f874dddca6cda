// The math condition fix-ups: the hardware table (function group x x87 exception), the explicit
// acceptance table (message x functions) and the operand classifier.
#include "entries/fixups.h"

#include <cstring>
#include <initializer_list>

#include "math_internal.h"

namespace {

constexpr int kInvalid = 3219, kZeroDivide = 3215, kOverflow = 3212, kUnderflow = 3213;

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
    bool is(const char* m) const { return std::strncmp(mnemonic, m, 3) == 0; }
    // m is a list of mnemonics separated by '|'.
    bool any(const char* m) const {
        for (const char* p = m; *p; p += p[3] == '|' ? 4 : 3)
            if (std::strncmp(mnemonic, p, 3) == 0)
                return true;
        return false;
    }
    bool of(const char* types) const { return type && std::strchr(types, type); }
};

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
    void token(int message, std::initializer_list<const char*> inserts = {}) {
        f.token_index = zar2math_message_token(message);
        for (const char* i : inserts)
            add(i);
    }
    // The insert of the operand width: S or T, D or E, Q or R.
    const char* by_width(const char* s, const char* d, const char* q) const {
        return f.size == 4 ? s : f.size == 8 ? d : q;
    }
    void token_w(int message, const char* s, const char* d, const char* q) { token(message, {by_width(s, d, q)}); }

    void hardware(int message);
    void hardware_complex(int message);
};

void Fix::hardware(int m) {
    const bool I = m == kInvalid, Z = m == kZeroDivide, O = m == kOverflow, U = m == kUnderflow;
    const bool sd = fn.of("SD"), q = fn.type == 'Q';
    if (fn.of("TER"))
        return hardware_complex(m);
    if (!fn.of("SDQ"))
        return;   // the I functions keep the fallback

    if ((fn.is("ABS") && sd) || fn.is("MDF") || fn.is("ERF") || (fn.any("TNH|ATN") && sd)) {
        if (I) token(2069);
        if (U) token(fn.is("ERF") ? 2059 : 2058);
    } else if ((fn.any("ABS|ATH|ASN|ACS|ATN|SIN|COS|TAN") && q) || fn.any("CEL|FXP|FLR|NWN|INT")) {
        if (I) token(2069);
    } else if (fn.is("ERC")) {
        if (I) token(2069);
        if (U) token_w(2011, "9.19", "26.54", "106.53");
    } else if (fn.is("EXP")) {
        if (I && sd) token(2069);
        if (O) token_w(2039, "88.73", "709.79", "11356.53");
        if (U) token_w(2010, "-87.33", "-708.39", "-11355.13");
    } else if (fn.is("XPI")) {
        if (I) {
            if (sd || nan()) {
                token(2070);
            } else {
                int32_t exponent;
                std::memcpy(&exponent, f.parts[0] + 16, 4);
                token(exponent < 1 ? 2023 : 2041);
            }
        }
        if (Z && sd) token(2004);
        if (O) token(2023);
        if (U) token(2041);
    } else if (fn.any("XPS|XPD|XPQ")) {
        if (I && !classify(1) && sd) token(infinite(0) ? 2044 : 2068);
        if (Z && sd) token(2068);
        if (O) token(2023);
        if (U) token(2041);
    } else if (fn.is("GMA")) {
        if (I) token(2069);
        if (Z && q) token(2040, {"+0.0"});
        if (O) {
            if (at_least(1.0L))
                token_w(2011, "35.04", "171.62", "1755.54");
            else
                token_w(2091, "2.938E-39", "5.562E-309", "8.405E-4933");
        }
    } else if (fn.is("LGM")) {
        if (I) {
            if (sd || nan())
                token(2069);
            else
                token(2010, {"0.0"});
        }
        if (Z && q) token(2022, {"0.0"});
        if (O) token_w(2011, "4.085E+36", "2.559E+305", "1.048E+4928");
    } else if (fn.any("SNH|CSH")) {
        if (I && sd) token(2069);
        if (O) {
            if (fn.type == 'S')
                token(2016, {"89.41"});
            else
                token_w(2017, "", "710.47", "11357.22");
        }
        if (U && fn.is("SNH") && sd) token(2058);
    } else if (fn.is("HPT")) {
        if (I) classify(1);
        if (U) token(2062);
    } else if ((fn.any("ATH|ASN|ACS") && sd) || fn.any("ASD|ACD|ATD")) {
        if (I) {
            if (nan())
                token(2069);
            else
                token(2016, {"1.0"});
        }
        if (U && fn.any("ASD|ATD")) token(2041);
        if (U && fn.any("ATH|ASN")) token(2058);
    } else if (fn.any("AT2|A2D")) {
        if (I && !classify(1) && fn.is("A2D")) token(2057);
        if (Z && fn.is("A2D") && q) token(2057);
        if (U) token(2041);
    } else if ((fn.any("LOG|LG1|LG2") && sd) || fn.is("SQT")) {
        if (I) {
            if (nan())
                token(2069);
            else
                token(2010, {"0.0"});
        }
        if (Z && !fn.is("SQT")) token(2022, {"0.0"});
    } else if (fn.any("LOG|LG1|LG2")) {
        if (I) token(2069);
        if (Z) token(2040, {"+0.0"});
    } else if (fn.is("MOD")) {
        if (I && !classify(1)) token(2053);
        if (U) token(2059);
    } else if (fn.is("NIN")) {
        if (I) token(nan() ? 2069 : 2023);
    } else if (fn.is("DIM")) {
        if (I) {
            if (q || !classify(1))
                token(2056);
        }
        if (O) token(2023);
        if (U) token(2060);
    } else if (fn.is("LXP")) {
        if (I) token(2070);
        if (O) token(2023);
        if (U) token(2041);
    } else if (fn.is("SGN")) {
        if (!sd)
            return;
        if (I) token(nan(1) ? 2072 : 2070);
        if (U) token(2066);
    } else if ((fn.any("SIN|COS|TAN") && sd) || fn.any("SND|CSD|TND")) {
        if (I) {
            if (nan())
                token(2069);
            else
                token(2022, {"infinity"});
        }
        if (Z && fn.is("TND")) token(2097);
        if (U && fn.any("SND|TND")) token(2041);
        if (U && fn.any("SIN|TAN")) token(2058);
    } else if (fn.any("CTN|CTD")) {
        if (I) {
            if ((fn.is("CTN") && q) || nan())
                token(2069);
            else
                token(2022, {"infinity"});
        }
        if (Z) {
            if (fn.is("CTN") || zero())
                token(2022, {"0.0"});
            else
                token(2096);
        }
        if (O) {
            if (fn.is("CTN"))
                token_w(2055, "2.939E-39", "5.563E-309", "8.405E-4933");
            else
                token_w(2055, "1.684E-37", "3.187E-307", "4.816E-4931");
        }
    }
}

void Fix::hardware_complex(int m) {
    const bool I = m == kInvalid, Z = m == kZeroDivide, O = m == kOverflow, U = m == kUnderflow;
    const bool te = fn.of("TE");
    // Invalid operation of the T and E forms: classify the complex operand; `none` when no part
    // is a NaN (0: keep the fallback).
    auto invalid2 = [&](int none, std::initializer_list<const char*> inserts = {}) {
        if (I && te && !classify(2) && none)
            token(none, inserts);
    };

    if (fn.is("ABS")) {
        if (I) classify(2);
        if (O && te) token(2094);
        if (U) token(2065);
    } else if (fn.is("CJG")) {
        invalid2(0);
        if (U) token(2064);
    } else if (fn.any("MLT|DVD")) {
        if (I && te) {
            four_parts();
            if (!classify(3)) {
                if ((fn.is("MLT") && fn.type == 'E') || infinite(3))
                    token(2047);
                else
                    token(2046, {"+/- 0.0", "0.0", "+/- 0.0", "0.0"});
            }
        }
        if (Z && fn.is("DVD") && te) token(2067, {"0.0", "0.0"});
        if (O) token(2094);
        if (U) token(2061);
    } else if (fn.is("EXP")) {
        invalid2(2030, {"+/- infinity", "0.0"});
        if (O) token(2032, {by_width("89.06", "710.12", "11356.87"), by_width("88.73", "709.79", "11356.53")});
        if (U)
            token(2034, {by_width("-87.33", "-708.39", "-11355.13"), by_width("-86.98", "-708.04", "-11354.79"),
                         by_width("15.94", "36.04", "43.66")});
    } else if (fn.is("XPI")) {
        invalid2(2049);
        if (O) token(2094);
        if (U) token(2061);
    } else if (fn.any("XPT|XPE|XPR")) {
        if (I && te) {
            four_parts();
            if (!classify(3))
                token(2051);
        }
        if (Z && te) token(2052);
        if (O) token(2094);
        if (U) token(2061);
    } else if (fn.any("SNH|CSH|TNH")) {
        invalid2(2030, {"+/- infinity", "0.0"});
        if (O && !(fn.is("TNH") && te))
            token(2033, {by_width("89.76", "710.82", "11357.56"), by_width("89.41", "710.47", "11357.21")});
        if (U) {
            if (fn.is("SNH"))
                token(2035, {by_width("5.848E-30", "3.594E-290", "1.159E-4930")});
            else
                token(fn.is("CSH") ? 2029 : 2061);
        }
    } else if (fn.is("IMG")) {
        invalid2(0);
        if (U) token(2063);
    } else if (fn.is("ATH")) {
        invalid2(2031);
        if (U) token(2061);
    } else if (fn.is("ATN")) {
        invalid2(2030, {"+/- infinity", "0.0"});
        if (Z) token(2018, {"0.0", "+/- 1.0"});
        if (U) token(2061);
    } else if (fn.is("LOG")) {
        invalid2(0);
        if (Z) token(2054, {"0.0", "0.0"});
        if (U) f.token_index = zar2math_complex_log(f.parts[0], f.parts[1], f.size);
    } else if (fn.is("SQT")) {
        invalid2(0);
        if (U) token(at_least(0.0L) ? 2029 : 2028);
    } else if (fn.any("SIN|COS|TAN")) {
        invalid2(2031);
        if (O && !fn.is("TAN"))
            token(2036, {by_width("89.76", "710.82", "11357.56"), by_width("89.41", "710.47", "11357.21")});
        if (U) {
            if (fn.is("SIN"))
                token(2037, {by_width("5.848E-30", "3.594E-290", "1.159E-4930")});
            else
                token(fn.is("COS") ? 2029 : 2061);
        }
    }
}

// The explicit acceptance table: a message (or a range of them) is accepted from the functions
// of its rows, with the row's inserts. A message with no row is accepted from any function.
struct Acceptance {
    int first, last;
    const char* mnemonics;
    const char* types;
    const char* inserts[4];
};

constexpr const char* kDvdInserts = "\x01";   // marks the inserts that depend on the operands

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
    {2046, 2046, "DVD", "TER", {kDvdInserts}},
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
    Fix fix{f, Function(f.code)};
    fix.hardware(message);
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
        if (a.inserts[0] == kDvdInserts) {
            fix.four_parts();
            fix.add(fix.infinite(0) ? "+/- infinity" : "+/- 0.0");
            fix.add("0.0");
            fix.add(fix.infinite(2) ? "+/- infinity" : "+/- 0.0");
            fix.add("0.0");
        } else {
            for (const char* i : a.inserts)
                if (i)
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
