// Fixed layouts of the record statements READ, WRITE, REWRITE, DELETE and LOCATE: the record
// statement descriptor that compiled code lays per statement, its record operand and its key
// operand. The record slots of the file operation vector receive a file request whose operand
// is the descriptor. Every offset is asserted.
//
// The statement and option words are bit strings (byte 0 first); the bits named below are
// those of their second byte.
#pragma once

#include "rt/abi.h"

// Statement kinds: the offset of the slot the statement calls.
enum : uint8_t {
    kRecLocate = 0x28, kRecWrite = 0x2c, kRecRewrite = 0x30, kRecDelete = 0x34, kRecRead = 0x38,
    kRecKind3c = 0x3c, kRecKind40 = 0x40,
};
// Statement bits (byte +0x05).
enum : uint8_t {
    kStmWrite = 0x02, kStmRewrite = 0x04, kStmDelete = 0x08, kStmLocate = 0x10, kStmRead = 0x20, kStmUnlock = 0x40,
    kStmOutput = kStmWrite | kStmLocate,
};
// Option bits (byte +0x07), and the two of byte +0x06.
enum : uint8_t {
    kRoFrom = 0x01, kRoInto = 0x02, kRoSet = 0x04, kRoIgnore = 0x08, kRoKey = 0x10, kRoKeyfrom = 0x20, kRoKeyto = 0x40,
};
enum : uint8_t { kRoHigh40 = 0x40, kRoHigh80 = 0x80 };

// Record operand kinds and flags.
enum : uint8_t {
    kOperandFixed = 0, kOperandVariable = 1, kOperandNulTerminated = 2, kOperandCharVaryingLe = 3,
    kOperandBitVaryingLe = 4, kOperandCharVaryingBe = 5, kOperandBitVaryingBe = 6,
};
enum : uint8_t { kOperandHost = 0x80 };

struct RecordOperand {
    void* address;              // INTO/FROM data (a VARYING string's prefix), SET pointer; IGNORE: count
    uint8_t kind;               // +4
    uint8_t flags;              // +5
    uint8_t reserved[2];        // +6, not read
    uint32_t length;            // +8
};
RT_LAYOUT_SIZE(RecordOperand, 12);
RT_LAYOUT_AT(RecordOperand, kind, 4);
RT_LAYOUT_AT(RecordOperand, flags, 5);
RT_LAYOUT_AT(RecordOperand, length, 8);

// Key operand flags.
enum : uint8_t {
    kKeyVarying = 0x80, kKeyGraphic = 0x40, kKeyNulTerminated = 0x20, kKeyBigEndian = 0x10, kKeyHost = 0x08,
};

struct KeyOperand {
    void* address;              // the key variable (a VARYING string's prefix)
    uint8_t flags;              // +4
    uint8_t reserved;
    int16_t length;             // +6: characters (declared length of a KEYTO target)
};
RT_LAYOUT_SIZE(KeyOperand, 8);
RT_LAYOUT_AT(KeyOperand, flags, 4);
RT_LAYOUT_AT(KeyOperand, length, 6);

struct RecordStatement {
    uint8_t kind;               // +0x00
    uint8_t reserved1[3];
    uint8_t statements[2];      // +0x04
    uint8_t options[2];         // +0x06
    RecordOperand* record;      // +0x08
    KeyOperand* key;            // +0x0c
    uint32_t word10;            // +0x10, not read
    uint8_t* locate_byte;       // +0x14: 0x80 while a LOCATE has not assigned its pointer
    int32_t* length_word;       // +0x18
};
RT_LAYOUT_SIZE(RecordStatement, 28);
RT_LAYOUT_AT(RecordStatement, statements, 4);
RT_LAYOUT_AT(RecordStatement, options, 6);
RT_LAYOUT_AT(RecordStatement, record, 8);
RT_LAYOUT_AT(RecordStatement, key, 12);
RT_LAYOUT_AT(RecordStatement, locate_byte, 0x14);
RT_LAYOUT_AT(RecordStatement, length_word, 0x18);
