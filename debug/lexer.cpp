// The command lexer: one scanning procedure over the generated automaton (states by character
// classes, each cell an action and its argument). The parser sets the tables and the operand and
// then asks for one token at a time; ending actions hand identifiers and literals to the literal
// checks and fill the lexeme record themselves for operators and the end.
#include "lexer.h"

#include <cstring>

#include "diagnostics.h"

namespace {

constexpr uint8_t kEndCharacter = 0x1A;
constexpr uint8_t kClassEnd = 38;
constexpr uint8_t kClassBlank = 36;

// How a token ends: keep the current character for the next call, consume it (a blank), or keep
// it and mark the token as one that may not be followed without a separator.
enum Ending { kKeep, kConsume, kMark };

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

bool at_end() { return lx.position > lx.last; }

void read_char(uint8_t& ch, uint8_t& cls) {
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
    if (ch == ' ' && at_end()) read_char(ch, cls);
}

// Appends one character; past 4,095 characters the length becomes 4,096 and nothing is stored.
bool append(uint8_t ch) {
    if (scan.text_length >= kTokenTextMax) {
        scan.text_length = kTokenTextMax + 1;
        return false;
    }
    scan.text[scan.text_length++] = char(ch);
    return true;
}

void append_value(uint8_t ch) {
    if (append(ch)) scan.value[scan.value_length++] = ch;
}

bool is_letter_class(uint8_t cls, bool in_identifier) {
    if (cls == 3 || (cls >= 9 && cls <= 22)) return true;
    return in_identifier && cls >= 23 && cls <= 25;
}

uint8_t double_byte_equivalent(uint8_t lead, uint8_t second) {
    if (!lx.double_byte_table || lead < 0x80) return 0;
    return lx.double_byte_table[(lead - 0x80) * 256 + second];
}

}  // namespace

const uint8_t kDefaultTranslate[256] = {
#define ROW(b) b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9, b + 10, b + 11, b + 12, b + 13, b + 14, b + 15
    ROW(0x00), ROW(0x10), ROW(0x20), ROW(0x30), ROW(0x40), ROW(0x50),
    0x60, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    ROW(0x80), ROW(0x90), ROW(0xA0), ROW(0xB0), ROW(0xC0), ROW(0xD0), ROW(0xE0), ROW(0xF0),
#undef ROW
};

void dbg_set_double_byte_table(const uint8_t* table) { lx.double_byte_table = table; }

void KVAQLEXI(const uint8_t* translate, const uint8_t* classes) {
    lx.translate = translate ? translate : kDefaultTranslate;
    lx.classes = classes ? classes : CHT_TBL;
}

void KVAQLEXS(const char* operand, uint32_t length) {
    lx.position = reinterpret_cast<const uint8_t*>(operand);
    lx.last = lx.position + length - 1;
    lx.adjacent = false;
    lx.state = 1;
    lx.look_char = kEndCharacter;
    lx.look_class = kClassEnd;
}

void KVAQLEXB(LexemeRecord* record) {
    std::memset(record, 0, sizeof *record);
    scan.text_length = 0;
    scan.value_length = 0;
    scan.double_byte = false;
    scan.point_mark = 0;
    scan.mantissa_mark = 0;
    scan.adjacent = lx.adjacent;
    scan.classes = lx.classes;

    int state = lx.state;
    uint8_t ch = lx.look_char;
    uint8_t cls = lx.look_class;

    // Ends the token: saves the lookahead and the state of the next call, and sets or clears the
    // adjacency mark.
    auto end = [&](Ending ending) {
        lx.adjacent = ending == kMark;
        lx.state = ending == kConsume ? 1 : 2;
        lx.look_char = ch;
        lx.look_class = cls;
    };
    auto end_operator = [&](int kind, Ending ending) {
        record->kind = uint16_t(kind);
        record->op.length = uint16_t(scan.text_length);
        std::memcpy(record->op.chars, scan.text, scan.text_length > 2 ? 2 : scan.text_length);
        record->text = &record->op;
        end(ending);
    };
    auto end_of_input = [&]() {
        record->kind = LEX_EOF;
        ch = kEndCharacter;
        cls = kClassEnd;
        end(kKeep);
    };

    for (;;) {
        const LexCell cell = kLexTable[state][cls];
        const int arg = cell.arg;
        switch (cell.action) {
            case 1:
                KVAQDBGO(kDiagExponentDigits);
                append('0');
                state = arg;
                continue;
            case 2: case 39: case 40:
                CHECK_XN_STRING(scan, record);
                end(cell.action == 2 ? kKeep : cell.action == 39 ? kConsume : kMark);
                return;
            case 3: case 41: case 42:
                CHECK_B_STRING(scan, record);
                end(cell.action == 3 ? kKeep : cell.action == 41 ? kConsume : kMark);
                return;
            case 4: case 43: case 44:
                CHECK_G_STRING(scan, record);
                end(cell.action == 4 ? kKeep : cell.action == 43 ? kConsume : kMark);
                return;
            case 5: case 45: case 46:
                CHECK_M_STRING(scan, record);
                end(cell.action == 5 ? kKeep : cell.action == 45 ? kConsume : kMark);
                return;
            case 6: case 47: case 48:
                CHECK_IDENTIFIER(scan, record, arg);
                end(cell.action == 6 ? kKeep : cell.action == 47 ? kConsume : kMark);
                return;
            case 7: case 49: case 53:
                CHECK_DECIMAL(scan, record);
                end(cell.action == 7 ? kKeep : cell.action == 49 ? kConsume : kMark);
                return;
            case 8: case 50: case 54:
                CHECK_INT(scan, record);
                end(cell.action == 8 ? kKeep : cell.action == 50 ? kConsume : kMark);
                return;
            case 9: case 51: case 55:
                CHECK_FLOAT(scan, record);
                end(cell.action == 9 ? kKeep : cell.action == 51 ? kConsume : kMark);
                return;
            case 10: case 52: case 56:
                CHECK_BINARY(scan, record);
                end(cell.action == 10 ? kKeep : cell.action == 52 ? kConsume : kMark);
                return;
            case 11: case 57: case 58:
                CHECK_STRING(scan, record, arg);
                end(cell.action == 11 ? kKeep : cell.action == 57 ? kConsume : kMark);
                return;
            case 12: case 18:
                end_operator(arg, kKeep);
                return;
            case 19: case 21:
                end_operator(arg, kConsume);
                return;
            case 20:
                append(ch);
                end_operator(arg, kConsume);
                return;
            case 13:
                record->kind = LEX_EOF;
                end(kKeep);
                return;
            case 14: case 60: case 62:
                state = arg;
                read_char(ch, cls);
                continue;
            case 15:
                state = arg;
                continue;
            case 16:
                state = arg;
                do read_char(ch, cls);
                while (ch == ' ');
                continue;
            case 17:
                state = arg;
                append(lx.translate[ch]);
                for (;;) {
                    read_char(ch, cls);
                    if (kLexTable[state][cls].action != 37) break;
                    append(lx.translate[ch]);
                }
                continue;
            case 22:
                scan.text_length = 0;
                state = arg;
                continue;
            case 23:
                KVAQDBGO(kDiagInvalidCharacter);
                read_char(ch, cls);
                continue;
            case 24:
                KVAQDBGO(kDiagUnderscoreAtStart);
                read_char(ch, cls);
                continue;
            case 25:
                KVAQDBGO(kDiagCommentNotEnded);
                end_of_input();
                return;
            case 26:
                KVAQDBGO(kDiagStringNotEnded);
                end_of_input();
                return;
            case 27:
                KVAQDBGO(kDiagStrayCommentEnd);
                state = arg;
                continue;
            case 28: case 36:
                read_char(ch, cls);
                continue;
            case 29:
                scan.point_mark = scan.text_length;
                state = arg;
                continue;
            case 30:
                scan.mantissa_mark = scan.text_length - 1;
                state = arg;
                continue;
            case 31: case 33: case 37:
                append(lx.translate[ch]);
                state = arg;
                read_char(ch, cls);
                continue;
            case 32:
                scan.value_length = 0;
                append(ch);
                state = arg;
                read_char(ch, cls);
                continue;
            case 34: case 35:
                append_value(ch);
                state = arg;
                read_char(ch, cls);
                continue;
            case 38:
                scan.point_mark = 1;
                scan.mantissa_mark = 0;
                append(lx.translate[ch]);
                state = arg;
                read_char(ch, cls);
                continue;
            case 59:
                scan.point_mark = 0;
                scan.mantissa_mark = 0;
                state = arg;
                continue;
            case 63:    // double-byte character in a comment: both bytes pass
                if (!at_end()) {
                    read_char(ch, cls);
                    read_after_double_byte(ch, cls);
                } else {
                    read_char(ch, cls);
                }
                continue;
            case 64: case 66: {    // in an identifier, at the start of a token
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
                if (equivalent_class == 0 || equivalent_class == kLexClassDoubleByteLead) {
                    scan.double_byte = true;
                    append(lead);
                    append(second);
                    state = kLexTable[state][kLexClassDoubleByteLead].arg;
                    read_after_double_byte(ch, cls);
                } else if (is_letter_class(equivalent_class, cell.action == 64)) {
                    ch = equivalent;
                    cls = equivalent_class;
                } else {
                    KVAQDBGO(kDiagDoubleByteMisplaced);
                }
                continue;
            }
            case 65:    // in a string
                if (at_end()) {
                    append_value(ch);
                    read_char(ch, cls);
                    continue;
                }
                scan.double_byte = true;
                {
                    uint8_t lead = ch;
                    read_char(ch, cls);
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
