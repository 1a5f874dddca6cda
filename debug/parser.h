// The command parser: a table-driven pushdown automaton over the lexer's tokens that builds the
// tree of text nodes a command's back end walks. The tree is built in place in the parse pool:
// tokens are read into a doubly linked chain, and each reduction cuts a run of the chain out,
// hangs it under one new node and puts that node in the run's place. Expressions come out in
// postfix order (an operator node follows its operands).
#pragma once

#include <cstdint>

#include "lexer.h"

enum TextKind : uint8_t {
    TXT_UNKNOWN = 0,
    TXT_RFRNC = 1,
    TXT_EXPRESSION = 2,
    TXT_CONSTANT = 3,
    TXT_PREFIX_OP = 4,
    TXT_INFIX_OP = 5,
    TXT_LEXEME = 6,
    TXT_LCTR = 7,
    TXT_ASSIGN_OP = 8,
};

inline constexpr int kRefListMax = 15;

// A name or subscript list: 64 bytes of the parse pool.
struct RefList {
    uint32_t count;
    void* entries[kRefListMax];    // names: InternedString*; subscripts: TextNode*
};
RT_LAYOUT_SIZE(RefList, 64);

struct TextNode {
    TextNode* next;
    TextNode* previous;
    uint8_t kind;              // TextKind
    union {
        LexemeRecord lexeme;   // TXT_CONSTANT, TXT_PREFIX_OP, TXT_INFIX_OP, TXT_LEXEME, TXT_ASSIGN_OP
        TextNode* first_child; // TXT_EXPRESSION
        struct {
            RefList* names;
            RefList* subscripts;   // null when none
            TextNode* qualifier;   // the TXT_RFRNC node before "->", or null
        } ref;                 // TXT_RFRNC
    };
};
RT_LAYOUT_SIZE(TextNode, 24);
RT_LAYOUT_AT(TextNode, kind, 8);
RT_LAYOUT_AT(TextNode, lexeme, 12);

inline constexpr int kParseStackMax = 512;

void SPLICE_TEXT(TextNode* node, TextNode* first, TextNode* end);
void SWAP_TEXT(TextNode* a, TextNode* b);

// The tree as text, for tests and for a person reading it. Nodes print as
//   (child child ... )            TXT_EXPRESSION
//   ref[QUAL -> NAME.NAME; SUB, SUB]  TXT_RFRNC (qualifier and subscripts when present)
//   TEXT                          a constant, by its token text
//   pre:- in:+ set:= lex:(        operators and other lexeme nodes, marked by kind
// e.g. "a+b*c" gives ((ref[A]) ((ref[B]) (ref[C]) in:*) in:+).
struct DumpBuffer {
    char* text;
    uint32_t capacity;
    uint32_t length;
};
void dbg_dump_text_tree(const TextNode* root, DumpBuffer& out);

extern "C" {
// Returns the root text node, or null after a diagnostic (1037 for a syntax error).
TextNode* KVAQPRSR(const char* operand, uint32_t length, const void* block_entry, int assignment);
void KVAQPRSD();
}
