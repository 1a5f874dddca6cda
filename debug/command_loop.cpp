// PROCESS_COMMANDS: asks the front end for one command at a time ("01") while the program is
// stopped and carries it out. Every command runs under the evaluation guard, so a condition that
// a command raises (a numeric operand that is no number, storage that cannot be read) ends that
// command with a diagnostic and never reaches the program's ON-units. Operands shorter than
// their fixed fields, condition numbers outside 1-23 and block numbers outside the block list
// are ignored.
#include <cstring>

#include "breakpoints.h"
#include "diagnostics.h"
#include "intern.h"
#include "parser.h"
#include "eval_display.h"
#include "eval_guard.h"
#include "plrtlib/services.h"
#include "rt/descriptors.h"
#include "protocol.h"
#include "session.h"
#include "storage_dump.h"
#include "work_pools.h"

namespace {

constexpr uint32_t kDumpMax = 10000;
constexpr uint32_t kDumpDefault = 16;

struct Command {
    int code;
    const char* operand;   // the reply after its two code characters
    uint32_t length;       // L
    bool resume;           // the loop ends: the program goes on
};

// A text converted as CHARACTER to FIXED BINARY(31) by the library's conversion.
struct Conversion {
    const char* text;
    uint32_t length;
    int32_t value;
};

void convert_to_binary(void* argument) {
    auto* c = static_cast<Conversion*>(argument);
    const uint8_t type[2] = {kTypeCharacter, 0};
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, c->length};
    const ArithDescriptor target{0, 2, 31, 128};
    _KVAPCCAA(c->text, type, &sd, &c->value, &target);
}

// The number in the text; false after the guard's diagnostic when it is none. An empty text is
// no number.
bool operand_number(const char* text, uint32_t length, int32_t* value) {
    Conversion c{text, length, 0};
    if (length == 0)
        return false;
    if (eval_run_guarded(convert_to_binary, &c) != kEvalCompleted)
        return false;
    *value = c.value;
    return true;
}

// The same without a diagnostic of its own.
bool quiet_number(const char* text, uint32_t length, int32_t* value) {
    Conversion c{text, length, 0};
    int32_t condition = 0;
    uint16_t oncode = 0;
    if (length == 0 || eval_run_quietly(convert_to_binary, &c, &condition, &oncode) != kEvalCompleted)
        return false;
    *value = c.value;
    return true;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Commands 19 and 20: "hhhhhhhh", or "hhhhhhhh", one separator and a decimal length.
void dump_at_address(const Command& c, bool reversed) {
    uint32_t p = 0, last = c.length;
    while (p < c.length && c.operand[p] == ' ')
        ++p;
    while (last > p && c.operand[last - 1] == ' ')
        --last;
    const char* text = c.operand + p;
    const uint32_t n = last - p;
    REFLECT_IN_LOG(text, n);
    uint32_t h = 0;   // 1-based position of the first character that is not a hex digit
    for (uint32_t i = 0; i < n && !h; ++i)
        if (!is_hex(text[i]))
            h = i + 1;
    int32_t count = int32_t(kDumpDefault);
    if (h >= 1 && h <= 8) {
        KVAQDBGO(kDiagDumpOperand);
    } else if ((h == 0 && n != 8) || h > 9) {
        KVAQDBGO(kDiagDumpAddressDigits);
    } else if (h == 9 && !quiet_number(text + 9, n - 9, &count)) {
        KVAQDBGO(kDiagDumpOperand);
    } else if (count > int32_t(kDumpMax)) {
        KVAQDBGO(kDiagDumpTooLong);
    } else {
        uint8_t bytes[4];
        HEX2CHAR(bytes, 8, text);
        uint32_t address = 0;
        for (int i = 0; i < 4; ++i)
            address |= uint32_t(bytes[reversed ? 3 - i : i]) << (8 * i);
        BUFFER_HEX(address, count);
    }
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

void list_blocks() {
    for (uint32_t i = 0;; ++i) {
        const ActiveBlockEntry* e = dbg_block(i);
        if (!e)
            break;
        const char* name = e->trailer && e->trailer->name ? e->trailer->name : "";
        if (protocol_send(BackEndMessage::kActiveBlock, name, uint32_t(std::strlen(name))) != 0)
            return;
    }
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

// The position (0-based) of the first character of the operand from `from` on that is not a
// blank; the operand's length when there is none.
uint32_t skip_blanks(const Command& c, uint32_t from = 0) {
    uint32_t p = from;
    while (p < c.length && c.operand[p] == ' ')
        ++p;
    return p;
}

void echo_from(const Command& c, uint32_t p) { REFLECT_IN_LOG(c.operand + p, c.length - p); }

// The parse tree of operand characters from `from` on, or null after the parser's own diagnostic.
const TextNode* parse(const Command& c, uint32_t from, int assignment) {
    return KVAQPRSR(c.operand + from, c.length - from, dbg_current_block(), assignment);
}

// 7: LIST of a reference or expression.
void list_command(const Command& c) {
    const uint32_t p = skip_blanks(c);
    echo_from(c, p);
    if (const TextNode* tree = parse(c, 0, 0)) {
        KVAQEXPL(tree, dbg_current_block(), c.operand + p, c.length - p);
        KVAQPRSD();
    }
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

// 8: the storage of a reference, in hexadecimal.
void hex_command(const Command& c) {
    echo_from(c, skip_blanks(c));
    if (const TextNode* tree = parse(c, 0, 0)) {
        uint32_t address = 0, length = 0;
        KVAQEXPH(tree, dbg_current_block(), &address, &length);
        KVAQPRSD();
        if (length != 0)
            BUFFER_HEX(address, int32_t(length));
    }
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

// The storage command 9 or 10 watches: none (length 0) after a parse error or a diagnostic.
WatchTarget watched_storage(const Command& c) {
    WatchStorage storage{};
    if (const TextNode* tree = parse(c, 0, 0)) {
        KVAQEXPC(tree, dbg_current_block(), &storage);
        KVAQPRSD();
    }
    return WatchTarget{int32_t(storage.length), uint32_t(reinterpret_cast<uintptr_t>(storage.address)),
                       storage.string_descriptor, storage.type_descriptor};
}

// 9 and 10: set and clear a watch; only 9 ends with "16".
void watch_command(const Command& c, bool set) {
    const WatchTarget target = watched_storage(c);
    if (target.length != 0) {
        if (set) {
            const uint32_t p = skip_blanks(c);
            ESTABLISH_ADDR_BRKPT(KVAQHSH(c.operand + p, int32_t(c.length - p)), target);
        } else {
            CLEAR_ADDR_BRKPT(target);
        }
    }
    if (set)
        SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

// 27: an assignment.
void assign_command(const Command& c) {
    echo_from(c, skip_blanks(c));
    if (const TextNode* tree = parse(c, 0, 1)) {
        KVAQEXPA(tree, dbg_current_block());
        KVAQPRSD();
    }
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

// 36: count bytes (four binary bytes, least significant first) at the value of a pointer
// expression.
void pointer_dump_command(const Command& c) {
    if (c.length >= 4) {
        int32_t count = 0;
        for (int i = 3; i >= 0; --i)
            count = int32_t(uint32_t(count) << 8 | uint8_t(c.operand[i]));
        echo_from(c, skip_blanks(c, 4));
        if (const TextNode* tree = parse(c, 4, 0)) {
            EvalOutcome outcome = kEvalCompleted;
            const uint32_t pointer = KVAQEXPP(tree, dbg_current_block(), &outcome);
            KVAQPRSD();
            if (outcome == kEvalCompleted && count != 0)
                BUFFER_HEX(pointer, count);
        }
    }
    SEND_CMDMSG(BackEndMessage::kEndOfOutput);
}

// 11 and 12: one digit, or two.
int condition_operand(const Command& c) {
    if (c.length == 0)
        return 0;
    if (c.length == 1)
        return c.operand[0] & 15;
    return 10 * (c.operand[0] & 15) + (c.operand[1] & 15);
}

void carry_out(void* argument) {
    Command& c = *static_cast<Command*>(argument);
    int32_t n = 0;
    switch (c.code) {
    case 1: c.resume = true; break;
    case 2: _KVAPDBGT(); break;
    case 5:
    case 6:
        if (c.length >= 7 && operand_number(c.operand, 7, &n)) {
            if (c.code == 5)
                ESTABLISH_STMT_BRKPT(n, c.operand + 7, c.length - 7);
            else
                CLEAR_STMT_BRKPT(n, c.operand + 7, c.length - 7);
        }
        break;
    case 7: list_command(c); break;
    case 8: hex_command(c); break;
    case 9: watch_command(c, true); break;
    case 10: watch_command(c, false); break;
    case 11: dbg_set_at_condition(condition_operand(c), true); break;
    case 12: dbg_set_at_condition(condition_operand(c), false); break;
    case 13: dbg_set_stop_on_fetch(true); break;
    case 14: dbg_set_stop_on_fetch(false); break;
    case 15:
    case 21: dbg_set_mode(kModeStopAtEntry, 0); break;
    case 16:
    case 22: dbg_set_mode(0, kModeStopAtEntry); break;
    case 17:
        dbg_set_mode(kModeAnimate, 0);
        c.resume = true;
        break;
    case 18:
        dbg_set_mode(kModeStep, 0);
        c.resume = true;
        break;
    case 19: dump_at_address(c, false); break;
    case 20: dump_at_address(c, true); break;
    case 24: list_blocks(); break;
    case 27: assign_command(c); break;
    case 26:
        if (operand_number(c.operand, c.length, &n) && n >= 1)
            dbg_select_block(uint32_t(n - 1));
        break;
    case 29: QUERY_STMT_BRKPTS(); break;
    case 30: QUERY_ADDR_BRKPTS(); break;
    case 31:
        if (c.length >= 4 && operand_number(c.operand, 4, &n))
            CLEAR_AT_STMT_BRKPT(n);
        break;
    case 32:
        if (operand_number(c.operand, c.length, &n) && n >= 0 && n <= 9999) {
            char digits[4];
            protocol_put_number(digits, uint32_t(n), 4);
            CLEAR_ADDR_NUMBER(digits);
        }
        break;
    case 34:
        if (c.length >= 4 && operand_number(c.operand, 4, &n))
            VIEW_AT_STMT_BRKPT(n);
        break;
    case 36: pointer_dump_command(c); break;
    // 33 brings the program's own session to the foreground: a terminal program has none.
    default: break;
    }
}

}  // namespace

void PROCESS_COMMANDS() {
    if (dbg_mode() & kModeAnimate)
        SEND_CMDMSG(BackEndMessage::kAnimationEnded);
    dbg_set_mode(0, kModeStep | kModeAnimate);
    // The reply is copied out: a command's own messages read replies into the same buffer.
    static char operand[kProtocolBufferBytes];
    while (protocol_last_result() == 0) {
        if (SEND_CMDMSG(BackEndMessage::kReadyForCommand) != 0)
            return;
        const uint32_t got = protocol_reply_length();
        if (got < 1) {
            _KVAPDBGT();
            return;
        }
        const int code = protocol_reply_code();
        if (code < 0 || code > kHighestCommand)
            continue;
        Command c{code, operand, got - 2, false};
        std::memcpy(operand, protocol_reply() + 2, c.length);
        eval_run_guarded(carry_out, &c);
        if (c.resume)
            return;
        // The pools ran out during the command and were released with every list in them: the
        // session cannot go on and ends in order.
        if (dbg_session().active && !dbg_pool_anchor(0)) {
            _KVAPDBGT();
            return;
        }
    }
}
