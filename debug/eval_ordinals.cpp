// Ordinal storage and the ordinal built-ins.
#include "eval_ordinals.h"

#include <cstring>

#include "diagnostics.h"
#include "eval_stack.h"
#include "plrtlib/services.h"

namespace {

// The result of the last ORDINALNAME.
uint8_t name_buffer[2 + 32767];

// The index of the entry's value in its type's table, clamped to the table.
uint32_t index_of(const EvalEntry* e, const OrdinalType* t) {
    const int32_t v = KVAQAEBO(e->data, t);
    const int32_t i = _KVAPBOIX(v, t->table->values, int32_t(t->table->count));
    if (i < 0)
        return 0;
    return uint32_t(i) < t->table->count ? uint32_t(i) : t->table->count - 1;
}

}  // namespace

uint32_t ordinal_bytes(const OrdinalType& t) {
    if (t.flags & kOrdinalUnsigned)
        return t.precision <= 8 ? 1 : (t.precision <= 16 ? 2 : 4);
    return t.precision <= 7 ? 1 : (t.precision <= 15 ? 2 : 4);
}

int32_t KVAQAEBO(const void* address, const OrdinalType* type) {
    const auto* p = static_cast<const uint8_t*>(address);
    const bool u = type->flags & kOrdinalUnsigned, host = type->flags & kOrdinalHost;
    switch (ordinal_bytes(*type)) {
    case 1: return u ? int32_t(p[0]) : int32_t(int8_t(p[0]));
    case 2: {
        uint16_t h;
        std::memcpy(&h, p, 2);
        if (host)
            h = _KVA2UREV(h);
        return u ? int32_t(h) : int32_t(int16_t(h));
    }
    default: {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return int32_t(host ? _KVA4UREV(w) : w);
    }
    }
}

void KVAQAEBA(int32_t value, void* address, const OrdinalType* type) {
    const bool host = type->flags & kOrdinalHost;
    switch (ordinal_bytes(*type)) {
    case 1: *static_cast<uint8_t*>(address) = uint8_t(value); return;
    case 2: {
        uint16_t h = uint16_t(value);
        if (host)
            h = _KVA2UREV(h);
        std::memcpy(address, &h, 2);
        return;
    }
    default: {
        uint32_t w = uint32_t(value);
        if (host)
            w = _KVA4UREV(w);
        std::memcpy(address, &w, 4);
        return;
    }
    }
}

void KVAQAEB(uint16_t builtin, const char* name) {
    EvalEntry* e = EXP_OBTAIN(0);
    if (!e || e->type[0] != kTypeOrdinal) {
        DBG_INS_STR(1, name, uint32_t(std::strlen(name)));
        eval_error(kDiagNotOrdinal);
    }
    const auto* t = reinterpret_cast<const OrdinalType*>(e->type);
    const OrdinalTable* table = t->table;
    if (table->count == 0) {
        // A type without values has nothing to give: the argument stays as it is.
        if (builtin == kBuiltinOrdinalName) {
            EXP_POP(1);
            EXP_PUSH_STR(kTypeCharacter, "", 0);
        }
        return;
    }
    uint32_t i;
    switch (builtin) {
    case kBuiltinOrdinalLow: i = 0; break;
    case kBuiltinOrdinalHigh: i = table->count - 1; break;
    case kBuiltinOrdinalPred: i = index_of(e, t); i = i ? i - 1 : 0; break;
    case kBuiltinOrdinalSucc: i = index_of(e, t); i = i + 1 < table->count ? i + 1 : i; break;
    default: {
        i = index_of(e, t);
        const uint8_t* slot = table->names + size_t(i) * (table->name_length + 2);
        uint16_t n;
        std::memcpy(&n, slot, 2);
        if (n > table->name_length)
            n = uint16_t(table->name_length);
        std::memcpy(name_buffer, slot, 2u + n);
        EXP_POP(1);
        EXP_PUSH_STR(kTypeCharacter, name_buffer + 2, n);
        return;
    }
    }
    // The result is a value of the argument's type: the entry no longer refers to the program's
    // storage, so an assignment to it is refused rather than lost.
    e->kind = kEvalValue;
    e->data = e->inline_data;
    KVAQAEBA(table->values[i], e->inline_data, t);
}
