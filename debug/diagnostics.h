// Diagnostics of the debug session back end: the nine message inserts, the numbered diagnostics
// 1000-1122 (sent as message code - 999 of the debugger's message file), listing lines, and the
// table of PL/I condition names that messages and reports use.
//
// Everything leaves through one sink. The pipe protocol connects its senders there (they read the
// message file, send "02" or "03" and read the front end's reply); tests install a sink of their
// own to see what would have been sent.
#pragma once

#include <cstdint>

// Message codes of the back end (the diagnostic numbers; the message file holds code - 999).
enum DebugDiagnostic : int32_t {
    kDiagNotListable = 1000,             // a value of a type that cannot be listed
    kDiagNoStorage = 1001,               // variable without storage
    kDiagNameNotFound = 1002,            // name not found, ambiguous, or not a built-in
    kDiagStorageShortage = 1003,         // the work pools could not grow: they are released
    kDiagUnderscoreAtStart = 1007,       // "_" at the start of a token (skipped)
    kDiagInvalidCharacter = 1008,        // invalid character (skipped); lone double-byte lead byte at the end
    kDiagCommentNotEnded = 1009,         // end of the operand inside a comment
    kDiagStringNotEnded = 1010,          // end of the operand inside a string
    kDiagStrayCommentEnd = 1011,         // "*/" outside a comment (dropped)
    kDiagExponentDigits = 1012,          // exponent without digits (0 assumed)
    kDiagIdentifierTooLong = 1013,       // identifier longer than 31 characters (shortened)
    kDiagNoSeparator = 1014,             // identifier or string right after an identifier or literal
    kDiagHexInvalid = 1015,              // invalid character in a hexadecimal literal
    kDiagHexOdd = 1016,                  // odd number of hexadecimal digits in an X string
    kDiagGxDigits = 1017,                // GX digits not a multiple of 4
    kDiagBitInvalid = 1018,              // invalid character in a B string
    kDiagDecimalFractionCut = 1019,      // fixed decimal over 31 digits, point within the first 31
    kDiagBinaryFractionCut = 1020,       // fixed binary over 31 digits, point within the first 31
    kDiagBinaryDigit = 1021,             // digit other than 0 and 1 in a binary number (made 0)
    kDiagBinaryFloatFractionCut = 1022,  // binary float mantissa over 64 digits, point within 64
    kDiagDecimalFloatFractionCut = 1023, // decimal float mantissa over 18 digits, point within 18
    kDiagDoubleByteMisplaced = 1024,     // double-byte character not allowed where it stands
    kDiagDoubleByteInLiteral = 1025,     // double-byte characters in a character, bit, GX or XN literal
    kDiagLiteralTooLong = 1026,          // literal longer than 4,095 characters (replaced)
    kDiagBinaryTooLong = 1027,           // fixed binary over 31 digits; XN literal over 8 digits
    kDiagGraphicNotDoubleByte = 1028,    // G string contents not double-byte characters
    kDiagDecimalTooLong = 1029,          // integer or fixed decimal over 31 digits
    kDiagBinaryFloatTooLong = 1030,      // binary float mantissa over 64 digits
    kDiagBinaryExponentTooLong = 1031,   // binary float exponent over 5 digits (0 used)
    kDiagDecimalExponentTooLong = 1032,  // decimal float exponent over 4 digits (0 used)
    kDiagDecimalFloatTooLong = 1033,     // decimal float mantissa over 18 digits
    kDiagNoBreakpoints = 1034,
    kDiagNoWatches = 1035,
    kDiagDumpOperand = 1036,             // address operand: fewer than 8 digits, or unreadable length
    kDiagSyntax = 1037,                  // the command does not parse (also: too deep, too many parts)
    kDiagHexListValue = 1038,
    kDiagHexWatchValue = 1039,
    kDiagConditionRaised = 1040,         // inserts: condition name, ONCODE
    kDiagStackFull = 1041,
    kDiagAggregateOperand = 1042,
    kDiagSubscriptAggregate = 1043,
    kDiagTooFewSubscripts = 1044,
    kDiagTooManySubscripts = 1045,
    kDiagSubscriptLow = 1046,
    kDiagSubscriptHigh = 1047,
    kDiagPrefixOperand = 1049,
    kDiagBooleanOperand = 1050,
    kDiagSubscriptNotComputational = 1051,
    kDiagConcatOperand = 1052,
    kDiagConcatenationCut = 1053,        // a concatenation longer than 65,534 is cut there
    kDiagLocatorAggregate = 1059,
    kDiagLocatorNotPointer = 1060,
    kDiagLocatorNotBased = 1061,
    kDiagCompareProgramControl = 1062,
    kDiagHexListNotContiguous = 1066,
    kDiagHexWatchNotContiguous = 1067,
    kDiagPlusProgramControl = 1068,      // inserts: both attribute texts (likewise 1070, 1072, 1074)
    kDiagMinusProgramControl = 1070,
    kDiagTimesProgramControl = 1072,
    kDiagDivideProgramControl = 1074,
    kDiagArgNotComputational = 1076,     // inserts of 1076-1109: 1 the built-in's name
    kDiagArgComplexRealOnly = 1077,
    kDiagFirstArgComplex = 1078,
    kDiagSecondArgComplex = 1079,
    kDiagBinValueArgument = 1080,
    kDiagFirstArgNotComputational = 1081,
    kDiagSecondArgNotComputational = 1082,
    kDiagDumpAddressDigits = 1084,
    kDiagDumpCountNegative = 1085,
    kDiagTooFewArguments = 1086,
    kDiagTooManyArguments = 1087,
    kDiagAddrStorageClass = 1088,
    kDiagNotOrdinal = 1089,
    kDiagNotFile = 1090,
    kDiagArgNNotComputational = 1091,    // insert 2: the argument's position
    kDiagShiftNegative = 1092,
    kDiagPointerExpected = 1094,
    kDiagOffsetExpected = 1095,
    kDiagAreaExpected = 1096,
    kDiagSecondNotOffset = 1097,
    kDiagSecondNotPointer = 1098,
    kDiagNotArray = 1099,
    kDiagDimensionNotComputational = 1100,
    kDiagDimensionMissing = 1101,
    kDiagDimensionLow = 1102,
    kDiagDimensionHigh = 1103,
    kDiagBuiltinNotComputed = 1104,
    kDiagStarArgument = 1109,
    kDiagAddrNotReference = 1107,
    kDiagComplexOrdering = 1110,
    kDiagOrdinalTypes = 1111,
    kDiagWatchExists = 1119,
    kDiagDumpTooLong = 1120,
    kDiagPointerAggregate = 1121,
    kDiagNotPointer = 1122,
};

inline constexpr int kDiagFirst = 1000;
inline constexpr int kDiagLast = 1122;
inline constexpr int kInsertSlots = 9;
inline constexpr int kInsertMax = 256;     // characters an insert keeps
inline constexpr uint32_t kListingMax = 502;

// One entry of the condition-name table: 16-bit length, then up to 14 characters.
struct ConditionName {
    uint16_t length;
    char text[14];
};
static_assert(sizeof(ConditionName) == 16);

// Where diagnostics and listing lines go; the pipe protocol's senders fit it as they are
// (protocol_send_diagnostic, protocol_send_listing_line). `diagnostic` receives the message code
// (1000-1122), the table of the nine insert slot addresses (NUL-terminated texts) and the insert
// count; it sends message code - 999 of the message file with those inserts as "02" and reads
// the reply. `listing` sends one "03" line (already cut to 502 bytes) and reads the reply. Both
// return the result of the pipe operation, which the diagnostics do not use.
struct DiagnosticSink {
    int32_t (*diagnostic)(int32_t code, const char* const* inserts, uint32_t insert_count);
    int32_t (*listing)(const char* text, uint32_t length);
};

// The message number of a debugger message code in the message file.
inline constexpr int32_t dbg_message_number(int32_t code) { return code - 999; }

// Installs a sink and returns the previous one. The default sink drops everything (no front end).
DiagnosticSink dbg_set_diagnostic_sink(DiagnosticSink sink);

// The insert count: the highest slot filled since the last diagnostic.
int dbg_insert_count();
// The text of insert slot n (1-9).
const char* dbg_insert_text(int n);

const ConditionName* COND_NAME(int condition);     // 1-23, else null
void DBG_INS_STR(int n, const char* text, uint32_t length);
void DBG_INS_VSTR(int n, const void* varying);     // 16-bit length, then the characters
void DBG_INS_NUM(int n, int32_t value);
void DBG_INS_CID(int n, int condition);
void REFLECT_IN_LOG(const char* text, uint32_t length);

extern "C" {
void KVAQDBGO(int32_t code);
void KVAQDBGL(const char* text, uint32_t length);
}
