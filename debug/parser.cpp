// The command parser: the generated action rows drive a pushdown automaton whose stack holds
// return states (and the node that was the lookahead when each was pushed), so every operand
// position is parsed by one small group of states. Reductions relink nodes of the parse pool;
// nothing is copied or freed during a parse, and the command loop discards the whole tree with
// KVAQPRSD once the command's back end has used it.
//
// Limits the automaton itself does not check: the stack holds 512 entries and a reference's
// name and subscript lists 15 entries each. A command that would exceed them is a syntax error.
#include "parser.h"

#include <cstring>

#include "diagnostics.h"
#include "intern.h"
#include "rt/debug_tables.h"
#include "work_pools.h"

namespace {

// Actions of the parser rows beside the shifts (1-53, 55-57).
// Actions below kDropSemicolon, and 55-57 (states numbered past it), shift: they name the next
// state. The rest reduce or end the parse.
enum : uint8_t {
    kDropSemicolon = 54,
    kLastShiftState = 57,
    kAccept = 58,
    kSyntaxError = 59,
    kWholeReference = 60,
    kLiteral = 61,
    kPrefixOperation = 62,
    kCompoundReference = 63,
    kReferenceOperand = 64,
    kInfixOperation = 65,
    kParenthesised = 66,
    kAssignment = 67,
};

// The fixed states take one action whatever the token.
bool fixed_state(int state) {
    return state == 0 || state == 6 || state == 9 || state == 12 || state == 26 || state == 41;
}

struct StackEntry {
    uint8_t return_state;
    TextNode* node;
};

uint8_t working_classes[256];

// Chooses the class and translate tables of the block whose command this is: the unit's class
// words ORed into the lexer's classes, and the routine's translate table.
void set_up_tables(const void* block_entry) {
    const uint8_t* translate = nullptr;
    const uint8_t* classes = CHT_TBL;
    if (auto* entry = static_cast<const ActiveBlockEntry*>(block_entry); entry && entry->cui) {
        std::memcpy(working_classes, CHT_TBL, sizeof working_classes);
        if (auto* unit = reinterpret_cast<const uint8_t*>(entry->cui->class_words)) {
            for (int i = 0; i < 256; ++i) working_classes[i] |= unit[i];
        }
        classes = working_classes;
        if (compiled_for_debugging(entry->trailer)) {
            if (auto* rib = static_cast<const DebugRoutineInfo*>(entry->trailer->routine_info))
                translate = rib->translate_table;
        }
    }
    KVAQLEXI(translate, classes);
}

class Parser {
public:
    TextNode* run(int start_state);

private:
    TextNode* new_node(uint8_t kind) {
        auto* node = static_cast<TextNode*>(KVAQSTOA(sizeof(TextNode)));
        if (node) node->kind = kind;
        return node;
    }
    RefList* new_list() { return static_cast<RefList*>(KVAQSTOA(sizeof(RefList))); }

    // Reads the next token into a new lexeme node linked after `after`; it becomes the lookahead.
    bool read_token(TextNode* after) {
        TextNode* node = new_node(TXT_LEXEME);
        if (!node) return false;
        KVAQLEXB(&node->lexeme);
        node->previous = after;
        node->next = nullptr;
        if (after) after->next = node;
        lookahead_ = node;
        return true;
    }

    bool push(uint8_t return_state, TextNode* node) {
        if (depth_ == kParseStackMax) return false;
        stack_[depth_++] = {return_state, node};
        return true;
    }
    StackEntry pop() { return depth_ ? stack_[--depth_] : StackEntry{0, nullptr}; }

    bool reduce_compound_reference();
    TextNode* wrap(TextNode* first, TextNode* end) {
        TextNode* expression = new_node(TXT_EXPRESSION);
        if (!expression) return nullptr;
        expression->first_child = first;
        SPLICE_TEXT(expression, first, end);
        return expression;
    }

    StackEntry stack_[kParseStackMax];
    int depth_ = 0;
    int state_ = 0;
    TextNode* lookahead_ = nullptr;
};

bool append_entry(RefList* list, void* entry) {
    if (list->count == kRefListMax) return false;
    list->entries[list->count++] = entry;
    return true;
}

bool is_subscript(const TextNode* node) {
    return node->kind == TXT_EXPRESSION || node->kind == TXT_CONSTANT ||
           (node->kind == TXT_LEXEME && node->lexeme.kind == LEX_STAR);
}

bool Parser::reduce_compound_reference() {
    StackEntry entry;
    do {
        entry = pop();
    } while (entry.node && entry.return_state != 52);
    if (!entry.node || !entry.node->previous) return false;
    state_ = 52;
    TextNode* first = entry.node->previous;

    TextNode* reference = new_node(TXT_RFRNC);
    if (!reference || !(reference->ref.names = new_list())) return false;
    for (TextNode* node = first; node != lookahead_; node = node->next) {
        if (is_subscript(node)) {
            if (!reference->ref.subscripts && !(reference->ref.subscripts = new_list())) return false;
            break;
        }
    }
    for (TextNode* node = first; node != lookahead_;) {
        TextNode* next = node->next;
        if (node->kind == TXT_RFRNC) {
            reference->ref.qualifier = node;
            node->next = nullptr;
        } else if (is_subscript(node)) {
            if (!append_entry(reference->ref.subscripts, node)) return false;
            node->next = nullptr;
        } else if (node->kind == TXT_LEXEME && node->lexeme.kind == LEX_IDENTIFIER) {
            if (!append_entry(reference->ref.names, const_cast<void*>(node->lexeme.text))) return false;
        }
        node = next;
    }
    SPLICE_TEXT(reference, first, lookahead_);
    return true;
}

TextNode* Parser::run(int start_state) {
    state_ = start_state;
    depth_ = 0;
    if (!read_token(nullptr)) return nullptr;

    for (;;) {
        int action;
        if (state_ <= 0 || state_ >= kParseStates) {
            action = kSyntaxError;
        } else if (fixed_state(state_)) {
            action = kParseActions[state_][0];
        } else {
            int kind = lookahead_->lexeme.kind;
            action = kind < 37 ? kParseActions[state_][kind] : int(kSyntaxError);
        }

        if (action < kDropSemicolon || (action > kDropSemicolon && action <= kLastShiftState)) {
            if (kParseReturn[state_] && !push(kParseReturn[state_], lookahead_)) action = kSyntaxError;
            else {
                state_ = action;
                if (!read_token(lookahead_)) return nullptr;
                continue;
            }
        }

        switch (action) {
            case kDropSemicolon: {
                TextNode* before = lookahead_->previous;
                if (!read_token(before)) return nullptr;
                state_ = kDropSemicolon;
                continue;
            }
            case kAccept: {
                TextNode* root = lookahead_->previous;
                if (!root) break;
                return root;
            }
            case kWholeReference: {
                if (!depth_) break;
                TextNode* identifier = stack_[depth_ - 1].node;
                TextNode* reference = new_node(TXT_RFRNC);
                if (!reference || !(reference->ref.names = new_list())) return nullptr;
                append_entry(reference->ref.names, const_cast<void*>(identifier->lexeme.text));
                SPLICE_TEXT(reference, identifier, lookahead_);
                state_ = 52;
                continue;
            }
            case kLiteral:
                state_ = pop().return_state;
                lookahead_->previous->kind = TXT_CONSTANT;
                continue;
            case kPrefixOperation: {
                StackEntry entry = pop();
                state_ = entry.return_state;
                TextNode* op = entry.node;
                TextNode* operand = op->next;
                if (!wrap(op, lookahead_)) return nullptr;
                op->kind = TXT_PREFIX_OP;
                SWAP_TEXT(op, operand);
                lookahead_->previous->first_child = operand;
                continue;
            }
            case kCompoundReference:
                if (!reduce_compound_reference()) break;
                continue;
            case kReferenceOperand: {
                state_ = pop().return_state;
                if (!wrap(lookahead_->previous, lookahead_)) return nullptr;
                continue;
            }
            case kInfixOperation:
            case kAssignment: {
                StackEntry entry = pop();
                state_ = entry.return_state;
                TextNode* op = entry.node;
                TextNode* left = op->previous;
                TextNode* right = op->next;
                if (!left || !wrap(left, lookahead_)) break;
                op->kind = action == kInfixOperation ? TXT_INFIX_OP : TXT_ASSIGN_OP;
                SWAP_TEXT(op, right);
                continue;
            }
            case kParenthesised: {
                state_ = pop().return_state;
                TextNode* close = lookahead_;
                TextNode* open = close->previous ? close->previous->previous : nullptr;
                if (!open || !read_token(close)) {
                    if (!open) break;
                    return nullptr;
                }
                if (!wrap(open, lookahead_)) return nullptr;
                continue;
            }
            default:
                break;
        }
        KVAQDBGO(kDiagSyntax);
        return nullptr;
    }
}

Parser parser;    // static: the stack is 4 KB and hooks run on the program's stack

}  // namespace

void SPLICE_TEXT(TextNode* node, TextNode* first, TextNode* end) {
    node->next = end;
    node->previous = first->previous;
    if (first->previous) first->previous->next = node;
    if (end->previous) end->previous->next = nullptr;
    end->previous = node;
    first->previous = nullptr;
}

void SWAP_TEXT(TextNode* a, TextNode* b) {
    TextNode* before = a->previous;
    TextNode* after = b->next;
    if (before) before->next = b;
    if (after) after->previous = a;
    b->previous = before;
    b->next = a;
    a->previous = b;
    a->next = after;
}

TextNode* KVAQPRSR(const char* operand, uint32_t length, const void* block_entry, int assignment) {
    set_up_tables(block_entry);
    KVAQLEXS(operand, length);
    return parser.run(assignment ? 2 : 1);
}

void KVAQPRSD() { KVAQSTOB(); }
