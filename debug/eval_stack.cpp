// The evaluation stack: 512 entries in static storage and the depth, the data mode of the
// current block, and the error that sends a diagnostic and escapes.
#include "eval_stack.h"

#include <cstring>

#include "diagnostics.h"
#include "eval_guard.h"
#include "intern.h"
#include "work_pools.h"

namespace {

// An entry may point into itself (type, data and string_descriptor at its inline members), so
// copying a whole entry leaves the copy pointing at the original.
EvalEntry stack[kEvalStackEntries];
int depth = 0;
EvalDataMode mode{false, true};

}  // namespace

void eval_set_data_mode(const uint8_t* cui_flags) {
    mode.ebcdic = cui_flags && (*cui_flags & kCuiHostData);
    mode.binary_as_bit = !cui_flags || (*cui_flags & kCuiBinaryAsBit);
}

const EvalDataMode& eval_data_mode() { return mode; }

void eval_reset() { depth = 0; }

int eval_depth() { return depth; }

void eval_error(int32_t code) {
    KVAQDBGO(code);
    eval_escape();
}

EvalEntry* EXP_PUSH() {
    if (depth >= kEvalStackEntries)
        eval_error(kDiagStackFull);
    EvalEntry* e = &stack[depth++];
    // A reused slot still holds the fields of the entry popped from it; after this the pushers set
    // just the fields they need.
    std::memset(e, 0, sizeof *e);
    return e;
}

// Popping more than the stack holds empties it. The slots keep their contents until a push reuses
// them.
void EXP_POP(int n) { depth = n >= depth ? 0 : depth - n; }

EvalEntry* EXP_OBTAIN(int d) {
    const int at = depth + d;
    // At depth 3, d = 0 gives at = 3 and so stack[2], and d = -2 gives stack[0]; d = -3 or d = 1
    // gives null.
    return at >= 1 && at <= depth ? &stack[at - 1] : nullptr;
}

EvalEntry* EXP_PUSH_NUM(const ArithDescriptor& descriptor, const void* data, uint32_t bytes) {
    EvalEntry* e = EXP_PUSH();
    e->kind = kEvalValue;
    std::memcpy(e->inline_type, &descriptor, 4);
    e->type = e->inline_type;
    // Data beyond 32 bytes is cut off here, unlike in EXP_PUSH_STR, which stores it elsewhere.
    std::memcpy(e->inline_data, data, bytes < kEvalInlineBytes ? bytes : kEvalInlineBytes);
    e->data = e->inline_data;
    return e;
}

EvalEntry* EXP_PUSH_CTL(uint16_t type_word, const void* data, uint32_t bytes) {
    EvalEntry* e = EXP_PUSH();
    e->kind = kEvalValue;
    std::memcpy(e->inline_type, &type_word, 2);
    e->type = e->inline_type;
    std::memcpy(e->inline_data, data, bytes < kEvalInlineBytes ? bytes : kEvalInlineBytes);
    e->data = e->inline_data;
    return e;
}

uint32_t eval_string_bytes(uint8_t type, uint32_t length) {
    // Rounded up to whole bytes: 9 bits take (9 + 7) / 8 = 2.
    if (type == kTypeBit)
        return (length + 7) / 8;
    if (type == kTypeGraphic)
        return 2 * length;
    return length;
}

EvalEntry* EXP_PUSH_STR(uint16_t type_word, const void* data, uint32_t length) {
    const uint8_t type = uint8_t(type_word);
    const uint32_t bytes = eval_string_bytes(type, length);
    uint8_t* stored = nullptr;
    // Long data is stored before the push, so a storage shortage escapes without leaving a
    // half-built entry on the stack.
    if (bytes > kEvalInlineBytes) {
        // Kept for the session: interned when the length fits an interned string, else a block
        // of the general pool.
        if (InternedString* s = KVAQHSH(data, int32_t(bytes))) {
            stored = reinterpret_cast<uint8_t*>(s->bytes);
        } else if ((stored = static_cast<uint8_t*>(KVAQSTOG(bytes))) != nullptr) {
            std::memcpy(stored, data, bytes);
        } else {
            eval_error(kDiagStorageShortage);
        }
    }
    EvalEntry* e = EXP_PUSH();
    e->kind = kEvalValue;
    std::memcpy(e->inline_type, &type_word, 2);
    e->type = e->inline_type;
    e->inline_string = {kDescriptorString,
                        uint8_t(type == kTypeBit ? kStrBit : (type == kTypeGraphic ? kStrGraphic : kStrCharacter)), 0,
                        0, length};
    e->string_descriptor = &e->inline_string;
    if (stored) {
        e->data = stored;
    } else {
        // EXP_PUSH has already cleared the slot, so data must not point into the inline data of
        // the entry just popped.
        std::memcpy(e->inline_data, data, bytes);
        e->data = e->inline_data;
    }
    return e;
}
