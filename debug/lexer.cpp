// The command lexer: one scanning procedure over the generated automaton (states by character
// classes, each cell an action and its argument). The parser sets the tables and the operand and
// then asks for one token at a time; ending actions hand identifiers and literals to the literal
// checks and fill the lexeme record themselves for operators and the end.
#include "lexer.h"

#include <cstring>

#include "diagnostics.h"

namespace {

constexpr uint8_t kEndCharacter = 0x1A;
// read_char forces this class past the operand's last byte, whatever the class table in use says
// about the end character.
constexpr uint8_t kClassEnd = 38;
constexpr uint8_t kClassBlank = 36;

// The actions of the automaton's cells, by the codes its table holds. An ending action comes
// in three codes, one for each way the token ends (keep, consume, mark).
enum LexAction : uint8_t {
    kExponentWithoutDigits = 1,
    kEndHexInteger = 2,
    kEndBitString = 3,
    kEndGraphicString = 4,
    kEndMixedString = 5,
    kEndIdentifier = 6,
    kEndDecimal = 7,
    kEndInteger = 8,
    kEndFloat = 9,
    kEndBinary = 10,
    kEndString = 11,
    kEndOperator = 12,
    kEndOfInput = 13,
    kReadNext = 14,
    kDispatchAgain = 15,
    kSkipBlanks = 16,
    kIdentifierRun = 17,
    kEndOperatorAfterPoint = 18,
    kEndOperatorAfterPointConsume = 19,
    kAppendAndEndOperator = 20,
    kEndOperatorConsume = 21,
    kStartToken = 22,
    kInvalidCharacter = 23,
    kUnderscoreAtStart = 24,
    kCommentNotEnded = 25,
    kStringNotEnded = 26,
    kStrayCommentEnd = 27,
    kSkipInComment = 28,
    kMarkPoint = 29,
    kMarkMantissa = 30,
    kAppend = 31,
    kOpenString = 32,
    kAppendClosingQuote = 33,
    kAppendDoubledQuote = 34,
    kAppendStringCharacter = 35,
    kSkipUnderscore = 36,
    kAppendRunCharacter = 37,
    kStartWithPoint = 38,
    kEndHexIntegerConsume = 39,
    kEndHexIntegerMark = 40,
    kEndBitStringConsume = 41,
    kEndBitStringMark = 42,
    kEndGraphicStringConsume = 43,
    kEndGraphicStringMark = 44,
    kEndMixedStringConsume = 45,
    kEndMixedStringMark = 46,
    kEndIdentifierConsume = 47,
    kEndIdentifierMark = 48,
    kEndDecimalConsume = 49,
    kEndIntegerConsume = 50,
    kEndFloatConsume = 51,
    kEndBinaryConsume = 52,
    kEndDecimalMark = 53,
    kEndIntegerMark = 54,
    kEndFloatMark = 55,
    kEndBinaryMark = 56,
    kEndStringConsume = 57,
    kEndStringMark = 58,
    kStartNumber = 59,
    kOpenComment = 60,
    kCloseComment = 62,
    kDoubleByteInComment = 63,
    kDoubleByteInIdentifier = 64,
    kDoubleByteInString = 65,
    kDoubleByteAtStart = 66,
};

// How a token ends: keep the current character for the next call, consume it (a blank), or keep
// it and mark the token as one that may not be followed without a separator.
enum Ending { kKeep, kConsume, kMark };

// What the scanner keeps between calls. The lookahead is a character already read when the last
// token ended; state tells how the next call begins: 1 at the start of an operand or after a
// consumed character, 2 when the lookahead still has to be scanned.
struct Lexer {
    const uint8_t* translate = kDefaultTranslate;
    const uint8_t* classes = CHT_TBL;
    const uint8_t* double_byte_table = nullptr;
    const uint8_t* position = nullptr;
    const uint8_t* last = nullptr;          // the operand's last byte
    int state = 1;
    uint8_t look_char = kEndCharacter;
    uint8_t look_class = kClassEnd;
    bool adjacent = false;
};

Lexer lx;
LexScan scan;    // the work buffers of one call (static: hooks run on the program's stack)

// position is the next unread byte, so this already holds while the operand's last byte is the
// current character.
bool at_end() { return lx.position > lx.last; }

void read_char(uint8_t& ch, uint8_t& cls) {
    // position does not move here, so reading past the end can be repeated and gives the end pair
    // again.
    if (at_end()) {
        ch = kEndCharacter;
        cls = kClassEnd;
        return;
    }
    ch = *lx.position++;
    cls = lx.classes[ch];
}

// After a double-byte character that was taken without a message, a single blank that is the
// operand's last byte is passed over.
void read_after_double_byte(uint8_t& ch, uint8_t& cls) {
    read_char(ch, cls);
    // The test comes after the read, so it holds for a blank just taken as the last byte; a blank
    // with more text behind it stays the current character.
    if (ch == ' ' && at_end()) read_char(ch, cls);
}

// Appends one character; past 4,095 characters the length becomes 4,096 and nothing is stored.
bool append(uint8_t ch) {
    // A length of 4,096 is a lasting overflow mark: it is above the limit itself, so later calls
    // for the same token store nothing either.
    if (scan.text_length >= kTokenTextMax) {
        scan.text_length = kTokenTextMax + 1;
        return false;
    }
    scan.text[scan.text_length++] = char(ch);
    return true;
}

void append_value(uint8_t ch) {
    // value takes a character only if text took it, so it never grows longer than text and needs
    // no limit check of its own.
    if (append(ch)) scan.value[scan.value_length++] = ch;
}

// Classes 23 to 25 count only inside an identifier: class 24 is accepted with in_identifier set
// and refused at the start of a token.
bool is_letter_class(uint8_t cls, bool in_identifier) {
    if (cls == 3 || (cls >= 9 && cls <= 22)) return true;
    return in_identifier && cls >= 23 && cls <= 25;
}

uint8_t double_byte_equivalent(uint8_t lead, uint8_t second) {
    if (!lx.double_byte_table || lead < 0x80) return 0;
    // The table holds 256 bytes for each lead byte from 0x80 up: lead 0x81 with second byte 0x40
    // is at 1 * 256 + 64 = 320. It must therefore cover 128 * 256 = 32,768 bytes. The result 0
    // also stands for no table or a lead below 0x80.
    return lx.double_byte_table[(lead - 0x80) * 256 + second];
}

}  // namespace

// Maps each byte to itself except 0x61 to 0x7A, the small letters, which become capitals: 'a'
// (0x61) is the second element of its row and gives 'A'.
const uint8_t kDefaultTranslate[256] = {
#define ROW(b) b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9, b + 10, b + 11, b + 12, b + 13, b + 14, b + 15
    ROW(0x00), ROW(0x10), ROW(0x20), ROW(0x30), ROW(0x40), ROW(0x50),
    0x60, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    ROW(0x80), ROW(0x90), ROW(0xA0), ROW(0xB0), ROW(0xC0), ROW(0xD0), ROW(0xE0), ROW(0xF0),
#undef ROW
};

// The table is kept by pointer, and neither KVAQLEXI nor KVAQLEXS resets it. Null switches the
// lookup off.
void dbg_set_double_byte_table(const uint8_t* table) { lx.double_byte_table = table; }

void KVAQLEXI(const uint8_t* translate, const uint8_t* classes) {
    // Both tables are kept by pointer and must stay valid while tokens are read; null selects the
    // default.
    lx.translate = translate ? translate : kDefaultTranslate;
    lx.classes = classes ? classes : CHT_TBL;
}

// The operand is not copied, so it must stay in place until its last token has been read. Nothing
// is read here: the end pair merely fills the lookahead until the first call.
void KVAQLEXS(const char* operand, uint32_t length) {
    lx.position = reinterpret_cast<const uint8_t*>(operand);
    // With length 0, last lies one byte before position and at_end() holds at once.
    lx.last = lx.position + length - 1;
    lx.adjacent = false;
    lx.state = 1;
    lx.look_char = kEndCharacter;
    lx.look_class = kClassEnd;
}

// Runs the automaton from the saved state and lookahead to the end of one token. The cell for the
// current state and character class names the action; an action that does not end the token reads
// on, changes the state or does both, and the loop looks up the next cell. State and lookahead
// live in locals meanwhile, so each return must go through end(), or the next call would start
// from old values.
void KVAQLEXB(LexemeRecord* record) {
    std::memset(record, 0, sizeof *record);
    scan.text_length = 0;
    scan.value_length = 0;
    scan.double_byte = false;
    scan.point_mark = 0;
    scan.mantissa_mark = 0;
    // The mark left by the previous token, taken before end() overwrites it, so the literal checks
    // can see it for this one.
    scan.adjacent = lx.adjacent;
    scan.classes = lx.classes;

    int state = lx.state;
    uint8_t ch = lx.look_char;
    uint8_t cls = lx.look_class;

    // Ends the token: saves the lookahead and the state of the next call, and sets or clears the
    // adjacency mark.
    auto end = [&](Ending ending) {
        lx.adjacent = ending == kMark;
        // A kept or marked character is scanned again from state 2; after a consumed one the next
        // call starts from state 1.
        lx.state = ending == kConsume ? 1 : 2;
        lx.look_char = ch;
        lx.look_class = cls;
    };
    auto end_operator = [&](int kind, Ending ending) {
        record->kind = uint16_t(kind);
        record->op.length = uint16_t(scan.text_length);
        // At most two characters are copied, while op.length holds the full count.
        std::memcpy(record->op.chars, scan.text, scan.text_length > 2 ? 2 : scan.text_length);
        // This points into the record itself, so a copied record would still refer to the
        // original's text.
        record->text = &record->op;
        end(ending);
    };
    auto end_of_input = [&]() {
        record->kind = LEX_EOF;
        // The rest of the operand has been used up by the unfinished comment or string, so the end
        // pair is set as the lookahead for a further call.
        ch = kEndCharacter;
        cls = kClassEnd;
        end(kKeep);
    };

    for (;;) {
        // An action that does not read leaves ch as it is, and the same character is looked up
        // again. Its cell must then lead to another state, or the loop would not end.
        const LexCell cell = kLexTable[state][cls];
        const int arg = cell.arg;
        switch (cell.action) {
            case kExponentWithoutDigits:
                KVAQDBGO(kDiagExponentDigits);
                // The added digit completes the exponent, so the text 1E goes on as 1E0. The
                // current character is not taken; it is looked up again in the new state.
                append('0');
                state = arg;
                continue;
            case kEndHexInteger: case kEndHexIntegerConsume: case kEndHexIntegerMark:
                // As in the groups below, the check builds the record from scan, and the three
                // codes differ only in the ending passed to end().
                CHECK_XN_STRING(scan, record);
                end(cell.action == kEndHexInteger ? kKeep : cell.action == kEndHexIntegerConsume ? kConsume : kMark);
                return;
            case kEndBitString: case kEndBitStringConsume: case kEndBitStringMark:
                CHECK_B_STRING(scan, record);
                end(cell.action == kEndBitString ? kKeep : cell.action == kEndBitStringConsume ? kConsume : kMark);
                return;
            case kEndGraphicString: case kEndGraphicStringConsume: case kEndGraphicStringMark:
                CHECK_G_STRING(scan, record);
                end(cell.action == kEndGraphicString ? kKeep : cell.action == kEndGraphicStringConsume ? kConsume : kMark);
                return;
            case kEndMixedString: case kEndMixedStringConsume: case kEndMixedStringMark:
                CHECK_M_STRING(scan, record);
                end(cell.action == kEndMixedString ? kKeep : cell.action == kEndMixedStringConsume ? kConsume : kMark);
                return;
            case kEndIdentifier: case kEndIdentifierConsume: case kEndIdentifierMark:
                // The cell's argument goes on to the check here and for strings; the other literal
                // checks need none.
                CHECK_IDENTIFIER(scan, record, arg);
                end(cell.action == kEndIdentifier ? kKeep : cell.action == kEndIdentifierConsume ? kConsume : kMark);
                return;
            case kEndDecimal: case kEndDecimalConsume: case kEndDecimalMark:
                CHECK_DECIMAL(scan, record);
                end(cell.action == kEndDecimal ? kKeep : cell.action == kEndDecimalConsume ? kConsume : kMark);
                return;
            case kEndInteger: case kEndIntegerConsume: case kEndIntegerMark:
                CHECK_INT(scan, record);
                end(cell.action == kEndInteger ? kKeep : cell.action == kEndIntegerConsume ? kConsume : kMark);
                return;
            case kEndFloat: case kEndFloatConsume: case kEndFloatMark:
                CHECK_FLOAT(scan, record);
                end(cell.action == kEndFloat ? kKeep : cell.action == kEndFloatConsume ? kConsume : kMark);
                return;
            case kEndBinary: case kEndBinaryConsume: case kEndBinaryMark:
                CHECK_BINARY(scan, record);
                end(cell.action == kEndBinary ? kKeep : cell.action == kEndBinaryConsume ? kConsume : kMark);
                return;
            case kEndString: case kEndStringConsume: case kEndStringMark:
                CHECK_STRING(scan, record, arg);
                end(cell.action == kEndString ? kKeep : cell.action == kEndStringConsume ? kConsume : kMark);
                return;
            case kEndOperator: case kEndOperatorAfterPoint:
                end_operator(arg, kKeep);
                return;
            case kEndOperatorAfterPointConsume: case kEndOperatorConsume:
                end_operator(arg, kConsume);
                return;
            case kAppendAndEndOperator:
                // The current character belongs to the operator, hence kConsume: with kKeep the
                // next call would scan it again as the start of a token.
                append(ch);
                end_operator(arg, kConsume);
                return;
            case kEndOfInput:
                record->kind = LEX_EOF;
                end(kKeep);
                return;
            // Nothing is appended, so characters passed this way leave no trace in the token's
            // text.
            case kReadNext: case kOpenComment: case kCloseComment:
                state = arg;
                read_char(ch, cls);
                continue;
            case kDispatchAgain:
                state = arg;
                continue;
            case kSkipBlanks:
                state = arg;
                // Drops the current character before testing the next. The test is for the blank
                // itself, not its class; at the end of the operand the end character stops the
                // loop.
                do read_char(ch, cls);
                while (ch == ' ');
                continue;
            case kIdentifierRun:
                // The new state must be set before the run, because the inner loop looks up its
                // cells in that state's row.
                state = arg;
                append(lx.translate[ch]);
                for (;;) {
                    read_char(ch, cls);
                    // The run stays in one state and ignores the arguments of its cells. The
                    // character that breaks it is not appended; the outer loop looks it up.
                    if (kLexTable[state][cls].action != kAppendRunCharacter) break;
                    append(lx.translate[ch]);
                }
                continue;
            case kStartToken:
                // Discards text gathered so far without reading, so the current character becomes
                // the first of the token.
                scan.text_length = 0;
                state = arg;
                continue;
            case kInvalidCharacter:
                KVAQDBGO(kDiagInvalidCharacter);
                // The state stays the same, so scanning resumes as if the character were not
                // there, with one message for each such character.
                read_char(ch, cls);
                continue;
            case kUnderscoreAtStart:
                KVAQDBGO(kDiagUnderscoreAtStart);
                read_char(ch, cls);
                continue;
            case kCommentNotEnded:
                KVAQDBGO(kDiagCommentNotEnded);
                end_of_input();
                return;
            case kStringNotEnded:
                KVAQDBGO(kDiagStringNotEnded);
                end_of_input();
                return;
            case kStrayCommentEnd:
                KVAQDBGO(kDiagStrayCommentEnd);
                state = arg;
                continue;
            case kSkipInComment: case kSkipUnderscore:
                // The character is left out of the text, so an underscore skipped here does not
                // reach the literal checks.
                read_char(ch, cls);
                continue;
            case kMarkPoint:
                // Holds the text length at this moment, without the current character, which is
                // still to be looked up.
                scan.point_mark = scan.text_length;
                state = arg;
                continue;
            case kMarkMantissa:
                // One less than the text length, leaving out the character appended last: with
                // four characters in the text the mark is 3.
                scan.mantissa_mark = scan.text_length - 1;
                state = arg;
                continue;
            case kAppend: case kAppendClosingQuote: case kAppendRunCharacter:
                // These characters go to text but not to value. A string opened, given three
                // characters and closed has a text of 5, quotes included, and a value of 3.
                // Translation applies here, not to characters inside strings.
                append(lx.translate[ch]);
                state = arg;
                read_char(ch, cls);
                continue;
            case kOpenString:
                scan.value_length = 0;
                append(ch);
                state = arg;
                read_char(ch, cls);
                continue;
            case kAppendDoubledQuote: case kAppendStringCharacter:
                // A doubled quote is appended once, so value holds the string as meant, not as
                // written.
                append_value(ch);
                state = arg;
                read_char(ch, cls);
                continue;
            case kStartWithPoint:
                // The mark counts the point appended two lines below: with an empty text before
                // it, the text length is then 1 as well.
                scan.point_mark = 1;
                scan.mantissa_mark = 0;
                append(lx.translate[ch]);
                state = arg;
                read_char(ch, cls);
                continue;
            case kStartNumber:
                // Clears marks left by an earlier attempt within the same call; the first digit is
                // not read here but looked up in the new state.
                scan.point_mark = 0;
                scan.mantissa_mark = 0;
                state = arg;
                continue;
            case kDoubleByteInComment:    // double-byte character in a comment: both bytes pass
                if (!at_end()) {
                    // The second byte is read but never looked up, so one that equals a comment
                    // delimiter cannot end the comment.
                    read_char(ch, cls);
                    read_after_double_byte(ch, cls);
                } else {
                    read_char(ch, cls);
                }
                continue;
            case kDoubleByteInIdentifier: case kDoubleByteAtStart: {    // in an identifier, at the start of a token
                // The lead byte is the operand's last, so there is no second byte to pair it with.
                if (at_end()) {
                    KVAQDBGO(kDiagInvalidCharacter);
                    read_char(ch, cls);
                    continue;
                }
                uint8_t lead = ch;
                read_char(ch, cls);
                uint8_t second = ch;
                uint8_t equivalent = double_byte_equivalent(lead, second);
                uint8_t equivalent_class = lx.classes[equivalent];
                // The pair stays a double-byte character when its equivalent has class 0 or is
                // itself a lead byte. Both bytes are appended untranslated, since the translate
                // table is meant for single bytes.
                if (equivalent_class == 0 || equivalent_class == kLexClassDoubleByteLead) {
                    scan.double_byte = true;
                    append(lead);
                    append(second);
                    // The next state comes from this row's cell for a lead byte, not from the cell
                    // being carried out.
                    state = kLexTable[state][kLexClassDoubleByteLead].arg;
                    read_after_double_byte(ch, cls);
                } else if (is_letter_class(equivalent_class, cell.action == kDoubleByteInIdentifier)) {
                    // The equivalent replaces the pair as the current character. The state is
                    // unchanged, so the next round treats it like a letter typed as a single byte.
                    ch = equivalent;
                    cls = equivalent_class;
                } else {
                    KVAQDBGO(kDiagDoubleByteMisplaced);
                }
                continue;
            }
            case kDoubleByteInString:    // in a string
                if (at_end()) {
                    // A lead byte without a second one is kept as an ordinary character of the
                    // string.
                    append_value(ch);
                    read_char(ch, cls);
                    continue;
                }
                scan.double_byte = true;
                {
                    uint8_t lead = ch;
                    read_char(ch, cls);
                    // Both bytes are stored or neither, so a character is never split: at length
                    // 4,093 the pair fits and gives 4,095, at 4,094 the overflow mark is set
                    // instead.
                    if (scan.text_length >= kTokenTextMax - 1) {
                        scan.text_length = kTokenTextMax + 1;
                    } else {
                        append_value(lead);
                        append_value(ch);
                    }
                }
                read_after_double_byte(ch, cls);
                continue;
            default:    // no cell names an unused action; treat one as the end
                record->kind = LEX_EOF;
                end(kKeep);
                return;
        }
    }
}
