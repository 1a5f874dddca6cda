// The literal checks of the command lexer: each turns the collected text of an identifier or a
// literal into the token the parser receives, enforces the command language's limits (31-character
// identifiers, 31-digit fixed-point numbers, 18 or 64 float digits, exponent lengths, string
// contents), repairs what exceeds them and reports each repair. The lexer's ending actions call
// them.
#include <cstring>

#include "diagnostics.h"
#include "intern.h"
#include "lexer.h"
#include "literal_converters.h"

namespace {

bool overflowed(const LexScan& scan) { return scan.text_length > kTokenTextMax; }

void set_text(LexScan& scan, const char* text, int length) {
    std::memmove(scan.text, text, length);
    scan.text_length = length;
}

void intern_text(const LexScan& scan, LexemeRecord* record) {
    record->text = KVAQHSH(scan.text, scan.text_length);
}

// The string checks store the value length and the interned value bytes.
void store_value(LexemeRecord* record, const uint8_t* bytes, int byte_count, int value_length) {
    record->value_length = uint16_t(value_length);
    InternedString* stored = KVAQHSH(bytes, byte_count);
    record->value = stored ? reinterpret_cast<const uint8_t*>(stored->bytes) : nullptr;
}

void set_arith(LexemeRecord* record, uint8_t type, uint8_t flags, int precision, int scale) {
    record->arith = ArithDescriptor{type, flags, uint8_t(precision), uint8_t(scale + 128)};
}

bool ends_with(const LexScan& scan, char c) {
    return scan.text_length > 0 && scan.text[scan.text_length - 1] == c;
}

// The contents of a string literal between its delimiters, as collected (doubled delimiters once).
struct Contents {
    const char* bytes;
    int16_t length;
};
Contents contents(const LexScan& scan) {
    return {reinterpret_cast<const char*>(scan.value), int16_t(scan.value_length)};
}

// Numbers replaced after an overflow have the text "0" and no point.
void replace_overflowed_number(LexScan& scan, int& mantissa, int& point) {
    set_text(scan, "0", 1);
    mantissa = 1;
    point = 0;
}

// Keeps the first `keep` characters and re-appends the imaginary suffix when the number had one,
// so that a cut never turns an imaginary number into a real one.
void cut_number(LexScan& scan, int keep, const char* suffix, bool imaginary) {
    scan.text_length = keep;
    for (const char* s = suffix; *s; ++s) scan.text[scan.text_length++] = *s;
    if (imaginary) scan.text[scan.text_length++] = 'I';
}

// Each of the first m characters that is not 0, 1 or the point becomes 0.
bool clear_non_binary(LexScan& scan, int m) {
    bool changed = false;
    for (int i = 0; i < m && i < scan.text_length; ++i) {
        char c = scan.text[i];
        if (c != '0' && c != '1' && c != '.') {
            scan.text[i] = '0';
            changed = true;
        }
    }
    return changed;
}

}  // namespace

void CHECK_IDENTIFIER(LexScan& scan, LexemeRecord* record, int kind) {
    record->kind = uint16_t(kind);
    bool too_long = scan.text_length > 31;
    if (too_long) {
        int n = scan.text_length > kTokenTextMax ? kTokenTextMax : scan.text_length;
        if (scan.double_byte) {
            int kept = 0;
            while (kept < n) {
                int width = scan.classes[uint8_t(scan.text[kept])] == kLexClassDoubleByteLead ? 2 : 1;
                if (kept + width > 31) break;
                kept += width;
            }
            scan.text_length = kept;
        } else {
            std::memmove(scan.text + 16, scan.text + n - 15, 15);
            scan.text_length = 31;
        }
    }
    intern_text(scan, record);
    if (too_long) KVAQDBGO(kDiagIdentifierTooLong);
    if (scan.adjacent) KVAQDBGO(kDiagNoSeparator);
}

void CHECK_INT(LexScan& scan, LexemeRecord* record) {
    int n = scan.text_length;
    int message = 0;
    int precision;
    uint16_t kind = LEX_INTEGER;
    if (n > kTokenTextMax) {
        message = kDiagLiteralTooLong;
        set_text(scan, "0", 1);
        precision = 1;
    } else if (n >= 32) {
        message = kDiagDecimalTooLong;
        scan.text_length = 31;
        precision = 31;
    } else {
        precision = n;
        if (n > 10 || (n == 10 && std::memcmp(scan.text, "2147483647", 10) > 0)) kind = LEX_REAL;
    }
    record->kind = kind;
    set_arith(record, kTypeFixedDecimal, kArithDecimal, precision, 0);
    intern_text(scan, record);
    if (message) KVAQDBGO(message);
}

void CHECK_DECIMAL(LexScan& scan, LexemeRecord* record) {
    int message = 0;
    int pt = scan.point_mark;
    int m = scan.mantissa_mark;
    if (overflowed(scan)) {
        message = kDiagLiteralTooLong;
        replace_overflowed_number(scan, m, pt);
    }
    bool imaginary = ends_with(scan, 'I');
    if (m == 0) m = scan.text_length;
    int p = pt ? m - 1 : m;
    int q = pt ? m - pt : 0;
    if (p > 31) {
        p = 31;
        if (pt >= 31) {
            message = pt == 31 ? kDiagDecimalFractionCut : kDiagDecimalTooLong;
            cut_number(scan, 31, "", imaginary);
            q = 0;
        } else if (pt == 0) {
            message = kDiagDecimalTooLong;
            cut_number(scan, 31, "", imaginary);
            q = 0;
        } else {
            message = kDiagDecimalFractionCut;
            cut_number(scan, 32, "", imaginary);
            q = 32 - pt;
        }
    }
    uint8_t flags = kArithDecimal;
    record->kind = LEX_REAL;
    if (ends_with(scan, 'I')) {
        record->kind = LEX_IMAG;
        flags |= kArithComplex;
    }
    set_arith(record, kTypeFixedDecimal, flags, p, q);
    intern_text(scan, record);
    if (message) KVAQDBGO(message);
}

void CHECK_BINARY(LexScan& scan, LexemeRecord* record) {
    int message = 0;
    int pt = scan.point_mark;
    int m = scan.mantissa_mark;
    if (overflowed(scan)) {
        message = kDiagLiteralTooLong;
        replace_overflowed_number(scan, m, pt);
    }
    bool imaginary = ends_with(scan, 'I');
    if (m == 0) m = scan.text_length;
    int p = pt ? m - 1 : m;
    int q = pt ? m - pt : 0;
    if (p > 31) {
        p = 31;
        if (pt >= 31 || pt == 0) {
            message = pt == 31 ? kDiagBinaryFractionCut : kDiagBinaryTooLong;
            cut_number(scan, 31, "B", imaginary);
            m = 31;
            q = 0;
        } else {
            message = kDiagBinaryFractionCut;
            cut_number(scan, 32, "B", imaginary);
            m = 32;     // 31 digits and the point: every kept digit is checked below
            q = 32 - pt;
        }
    }
    if (clear_non_binary(scan, m)) message = kDiagBinaryDigit;
    uint8_t flags = p > 15 ? kArithLong : 0;
    record->kind = LEX_REAL;
    if (ends_with(scan, 'I')) {
        record->kind = LEX_IMAG;
        flags |= kArithComplex;
    }
    set_arith(record, kTypeFixedBinary, flags, p, q);
    intern_text(scan, record);
    if (message) KVAQDBGO(message);
}

void CHECK_FLOAT(LexScan& scan, LexemeRecord* record) {
    int message = 0;
    int pt = scan.point_mark;
    int m = scan.mantissa_mark;
    if (overflowed(scan)) {
        message = kDiagLiteralTooLong;
        replace_overflowed_number(scan, m, pt);
    }
    if (m == 0) m = scan.text_length;
    bool imaginary = ends_with(scan, 'I');
    int e = imaginary ? scan.text_length - 1 : scan.text_length;
    int p = pt ? m - 1 : m;
    bool binary = e >= 1 && scan.text[e - 1] == 'B' && e - 1 > m;
    int limit = binary ? 64 : 18;

    // The exponent part: from the exponent letter (position m) to the end.
    static char exponent[kTokenTextMax + 1];
    int exponent_length = scan.text_length > m ? scan.text_length - m : 0;
    std::memcpy(exponent, scan.text + m, exponent_length);

    if (p > limit) {
        p = limit;
        int keep;
        if (pt >= limit) {
            message = pt == limit ? (binary ? kDiagBinaryFloatFractionCut : kDiagDecimalFloatFractionCut)
                                  : (binary ? kDiagBinaryFloatTooLong : kDiagDecimalFloatTooLong);
            keep = limit;
        } else if (pt == 0) {
            message = binary ? kDiagBinaryFloatTooLong : kDiagDecimalFloatTooLong;
            keep = limit;
        } else {
            message = binary ? kDiagBinaryFloatFractionCut : kDiagDecimalFloatFractionCut;
            keep = limit + 1;
        }
        std::memcpy(scan.text + keep, exponent, exponent_length);
        scan.text_length = keep + exponent_length;
        m = keep;
    }
    if (binary && clear_non_binary(scan, m)) message = kDiagBinaryDigit;

    // Exponent digits: after the letter and an optional sign, up to the B or the end, less an I.
    if (scan.text_length > m) {
        char letter = scan.text[m];
        int start = m + 1;
        if (start < scan.text_length && (scan.text[start] == '+' || scan.text[start] == '-')) ++start;
        int stop = scan.text_length - (imaginary ? 1 : 0) - (binary ? 1 : 0);
        int digits = stop - start;
        if (digits > (binary ? 5 : 4)) {
            message = binary ? kDiagBinaryExponentTooLong : kDiagDecimalExponentTooLong;
            char tail[3];
            int tail_length = 0;
            if (binary) tail[tail_length++] = 'B';
            if (imaginary) tail[tail_length++] = 'I';
            scan.text_length = start;
            scan.text[scan.text_length++] = '0';
            std::memcpy(scan.text + scan.text_length, tail, tail_length);
            scan.text_length += tail_length;
        }
        switch (letter) {
            case 'S': p = binary ? 21 : 6; break;
            case 'D': p = binary ? 53 : 16; break;
            case 'Q': p = binary ? 64 : 18; break;
            default: break;    // E keeps the mantissa's precision
        }
    }
    uint8_t flags = binary ? 0 : kArithDecimal;
    if (p > (binary ? 21 : 6)) flags |= kArithLong;
    if (p > (binary ? 53 : 16)) flags |= kArithExtended;
    record->kind = LEX_REAL;
    if (imaginary) {
        record->kind = LEX_IMAG;
        flags |= kArithComplex;
    }
    set_arith(record, kTypeFloat, flags, p, 0);
    intern_text(scan, record);
    if (message) KVAQDBGO(message);
}

void CHECK_STRING(LexScan& scan, LexemeRecord* record, int kind) {
    record->kind = uint16_t(kind);
    int errors[2] = {0, 0};
    if (overflowed(scan) || scan.double_byte) {
        errors[0] = overflowed(scan) ? kDiagLiteralTooLong : kDiagDoubleByteInLiteral;
        set_text(scan, "''", 2);
        store_value(record, nullptr, 0, 0);
    } else if (ends_with(scan, 'X')) {
        Contents c = contents(scan);
        static uint8_t bytes[(kTokenTextMax + 2) / 2];
        int16_t error, digits;
        KVAQPXS(&error, &digits, bytes, c.length, c.bytes);
        store_value(record, bytes, (digits + 1) / 2, (digits + 1) / 2);
        if (digits & 1) errors[0] = kDiagHexOdd;
        if (error) errors[1] = kDiagHexInvalid;
    } else {
        store_value(record, scan.value, scan.value_length, scan.value_length);
    }
    intern_text(scan, record);
    for (int e : errors)
        if (e) KVAQDBGO(e);
    if (scan.adjacent) KVAQDBGO(kDiagNoSeparator);
}

void CHECK_B_STRING(LexScan& scan, LexemeRecord* record) {
    record->kind = LEX_BIT_STR;
    int error_message = 0;
    if (overflowed(scan) || scan.double_byte) {
        error_message = overflowed(scan) ? kDiagLiteralTooLong : kDiagDoubleByteInLiteral;
        set_text(scan, "''", 2);
        store_value(record, nullptr, 0, 0);
    } else {
        Contents c = contents(scan);
        static uint8_t bytes[(kTokenTextMax + 2) / 2];
        int16_t error, count;
        if (ends_with(scan, 'B')) {
            KVAQPBS(&error, &count, bytes, c.length, c.bytes);
            store_value(record, bytes, (count + 7) / 8, count);
            if (error) error_message = kDiagBitInvalid;
        } else {    // BX or B4
            KVAQPXS(&error, &count, bytes, c.length, c.bytes);
            store_value(record, bytes, (count + 1) / 2, 4 * count);
            if (error) error_message = kDiagHexInvalid;
        }
    }
    intern_text(scan, record);
    if (error_message) KVAQDBGO(error_message);
    if (scan.adjacent) KVAQDBGO(kDiagNoSeparator);
}

namespace {

void FLAG_SBCS_IN_G_STRING(LexScan& scan, LexemeRecord* record, int& message) {
    set_text(scan, "''G", 3);
    store_value(record, nullptr, 0, 0);
    message = kDiagGraphicNotDoubleByte;
}

}  // namespace

void CHECK_G_STRING(LexScan& scan, LexemeRecord* record) {
    record->kind = LEX_GRAPHIC_STR;
    int errors[2] = {0, 0};
    if (overflowed(scan)) {
        errors[0] = kDiagLiteralTooLong;
        set_text(scan, "''G", 3);
        store_value(record, nullptr, 0, 0);
    } else if (ends_with(scan, 'X')) {    // GX
        if (scan.double_byte) {
            errors[0] = kDiagDoubleByteInLiteral;
            set_text(scan, "''G", 3);
            store_value(record, nullptr, 0, 0);
        } else {
            Contents c = contents(scan);
            static uint8_t bytes[(kTokenTextMax + 2) / 2];
            int16_t error, digits;
            KVAQPXS(&error, &digits, bytes, c.length, c.bytes);
            int byte_count = (digits + 1) / 2;
            store_value(record, bytes, byte_count, (byte_count + 1) / 2);
            if (digits % 4) errors[0] = kDiagGxDigits;
            if (error) errors[1] = kDiagHexInvalid;
        }
    } else {
        int k = scan.value_length;
        bool units = k % 2 == 0 && scan.double_byte;
        for (int i = 0; units && i < k; i += 2)
            units = scan.classes[scan.value[i]] == kLexClassDoubleByteLead;
        if (k == 0) {
            store_value(record, nullptr, 0, 0);
        } else if (units) {
            store_value(record, scan.value, k, k / 2);
        } else {
            FLAG_SBCS_IN_G_STRING(scan, record, errors[0]);
        }
    }
    intern_text(scan, record);
    for (int e : errors)
        if (e) KVAQDBGO(e);
    if (scan.adjacent) KVAQDBGO(kDiagNoSeparator);
}

void CHECK_M_STRING(LexScan& scan, LexemeRecord* record) {
    record->kind = LEX_STRING;
    bool too_long = overflowed(scan);
    if (too_long) {
        set_text(scan, "''", 2);
        store_value(record, nullptr, 0, 0);
    } else {
        store_value(record, scan.value, scan.value_length, scan.value_length);
    }
    intern_text(scan, record);
    if (too_long) KVAQDBGO(kDiagLiteralTooLong);
}

void CHECK_XN_STRING(LexScan& scan, LexemeRecord* record) {
    record->kind = LEX_NATURAL;
    record->natural = 0;
    int errors[2] = {0, 0};
    if (overflowed(scan) || scan.double_byte) {
        errors[0] = overflowed(scan) ? kDiagLiteralTooLong : kDiagDoubleByteInLiteral;
        set_text(scan, "0", 1);
    } else {
        Contents c = contents(scan);
        static uint8_t bytes[(kTokenTextMax + 2) / 2];
        int16_t error, digits;
        KVAQPXS(&error, &digits, bytes, c.length, c.bytes);
        if (error) errors[0] = kDiagHexInvalid;
        if (digits > 8) errors[1] = kDiagBinaryTooLong;
        if (!error && digits <= 8) {
            uint32_t value = 0;
            for (int i = 0; i < (digits + 1) / 2; ++i) value = value << 8 | bytes[i];
            if (digits & 1) value >>= 4;
            record->natural = value;
        }
    }
    intern_text(scan, record);
    for (int e : errors)
        if (e) KVAQDBGO(e);
}
