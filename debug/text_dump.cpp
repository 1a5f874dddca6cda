// A printed form of a parse tree, for tests and for a person reading one: expressions in
// parentheses with their children in order (operators last), references as ref[...], lexeme nodes
// by their token text with a marker for operators. The output is cut at the buffer's capacity.
#include <cstring>

#include "intern.h"
#include "parser.h"

namespace {

// Keeps one byte back for the terminator: with capacity 8 and length 5 the room is 2, so a longer
// text is cut to 2 characters and the zero goes to index 7. Once the buffer is full, later calls
// add nothing, and with capacity 0 nothing is written.
void put(DumpBuffer& out, const char* text, uint32_t length) {
    uint32_t room = out.capacity > out.length + 1 ? out.capacity - out.length - 1 : 0;
    if (length > room) length = room;
    std::memcpy(out.text + out.length, text, length);
    out.length += length;
    if (out.capacity) out.text[out.length] = '\0';
}
void put(DumpBuffer& out, const char* text) { put(out, text, uint32_t(std::strlen(text))); }

// The text is preceded by its two-byte length; memcpy reads that length at any alignment.
void put_varying(DumpBuffer& out, const void* varying) {
    if (!varying) {
        put(out, "<null>");
        return;
    }
    uint16_t length;
    std::memcpy(&length, varying, 2);
    put(out, static_cast<const char*>(varying) + 2, length);
}

void dump(const TextNode* node, DumpBuffer& out, int depth) {
    if (!node) {
        put(out, "<null>");
        return;
    }
    // Bounds the recursion on deep trees; siblings are walked by the loop below and do not add
    // depth.
    if (depth > 1000) {
        put(out, "...");
        return;
    }
    switch (node->kind) {
        // The constants 1 and 2 followed by an infix + print as "(1 2 in:+)".
        case TXT_EXPRESSION: {
            put(out, "(");
            for (const TextNode* child = node->first_child; child; child = child->next) {
                if (child != node->first_child) put(out, " ");
                dump(child, out, depth + 1);
            }
            put(out, ")");
            return;
        }
        // A.B with subscripts 1 and 2, qualified by a reference to P, prints as "ref[ref[P] ->
        // A.B; 1, 2]".
        case TXT_RFRNC: {
            put(out, "ref[");
            if (node->ref.qualifier) {
                dump(node->ref.qualifier, out, depth + 1);
                put(out, " -> ");
            }
            const RefList* names = node->ref.names;
            for (uint32_t i = 0; names && i < names->count; ++i) {
                if (i) put(out, ".");
                put_varying(out, names->entries[i]);
            }
            // A list with no entries still prints "; ", which tells it from a null list.
            if (const RefList* subs = node->ref.subscripts) {
                put(out, "; ");
                for (uint32_t i = 0; i < subs->count; ++i) {
                    if (i) put(out, ", ");
                    dump(static_cast<const TextNode*>(subs->entries[i]), out, depth + 1);
                }
            }
            put(out, "]");
            return;
        }
        case TXT_PREFIX_OP: put(out, "pre:"); break;
        case TXT_INFIX_OP: put(out, "in:"); break;
        case TXT_ASSIGN_OP: put(out, "set:"); break;
        case TXT_LEXEME: put(out, "lex:"); break;
        case TXT_CONSTANT: break;
        // Returns here so that the lexeme is read only for the five kinds above.
        default:
            put(out, "?");
            return;
    }
    put_varying(out, node->lexeme.text);
}

}  // namespace

// Earlier contents of the buffer are discarded, and a null root prints "<null>".
void dbg_dump_text_tree(const TextNode* root, DumpBuffer& out) {
    out.length = 0;
    if (out.capacity) out.text[0] = '\0';
    dump(root, out, 0);
}
