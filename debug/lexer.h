// The command lexer: a table-driven automaton that hands the parser one token at a time, and the
// lexeme record that describes a token. Identifiers and literals pass through the literal checks
// (literal_checks.cpp), which fix their kind and attributes, repair what exceeds the language's
// limits and intern their text. Diagnostics never stop the scan.
#pragma once

#include <cstdint>

#include "command_tables.h"
#include "rt/descriptors.h"

// The record the lexer fills for each token (12 bytes; the payload of a lexeme text node).
struct LexemeRecord {
    uint16_t value_length;     // string literals: characters, bits or graphic characters; else 0
    uint16_t kind;             // LexKind
    const void* text;          // VARYING text: interned, or `op` for operators, null at the end
    union {
        ArithDescriptor arith;         // numbers
        const uint8_t* value;          // strings: the interned value bytes (past the length word)
        uint32_t natural;              // 'hh...'XN
        struct {
            uint16_t length;
            char chars[2];
        } op;                          // operators and punctuation
    };
};
RT_LAYOUT_SIZE(LexemeRecord, 12);
RT_LAYOUT_AT(LexemeRecord, kind, 2);
RT_LAYOUT_AT(LexemeRecord, text, 4);
RT_LAYOUT_AT(LexemeRecord, arith, 8);

inline constexpr int kTokenTextMax = 4095;         // a length of 4096 marks an overflow
inline constexpr int kLexClassDoubleByteLead = 8;

// What a scan has collected for the token being ended; the literal checks read it.
struct LexScan {
    char text[kTokenTextMax + 1];
    int text_length;                   // 4096 after an overflow
    uint8_t value[kTokenTextMax + 1];  // the contents of a string literal
    int value_length;
    bool double_byte;                  // the token holds double-byte characters
    int point_mark;                    // characters up to and including the point; 0 = none
    int mantissa_mark;                 // text length before the exponent or suffix; 0 = none
    bool adjacent;                     // the previous token may not be followed without a separator
    const uint8_t* classes;            // the working class table
};

// The literal checks, one per token class.
void CHECK_IDENTIFIER(LexScan& scan, LexemeRecord* record, int kind);
void CHECK_INT(LexScan& scan, LexemeRecord* record);
void CHECK_DECIMAL(LexScan& scan, LexemeRecord* record);
void CHECK_BINARY(LexScan& scan, LexemeRecord* record);
void CHECK_FLOAT(LexScan& scan, LexemeRecord* record);
void CHECK_STRING(LexScan& scan, LexemeRecord* record, int kind);
void CHECK_B_STRING(LexScan& scan, LexemeRecord* record);
void CHECK_G_STRING(LexScan& scan, LexemeRecord* record);
void CHECK_M_STRING(LexScan& scan, LexemeRecord* record);
void CHECK_XN_STRING(LexScan& scan, LexemeRecord* record);

// The default translate table (a-z to A-Z, every other byte to itself).
extern const uint8_t kDefaultTranslate[256];

// The double-byte character table of PL/I run-time control (single-byte equivalents at
// (lead - 0x80) * 256 + second byte), or null when none is known: then no double-byte character
// has an equivalent.
void dbg_set_double_byte_table(const uint8_t* table);

extern "C" {
void KVAQLEXI(const uint8_t* translate, const uint8_t* classes);
void KVAQLEXS(const char* operand, uint32_t length);
void KVAQLEXB(LexemeRecord* record);
}
