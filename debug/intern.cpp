// String interning over the general work pool: a linear list, newest first, never pruned; it
// is emptied when the pools are released.
#include "intern.h"

#include <cstddef>
#include <cstring>

#include "work_pools.h"

namespace {

struct InternNode {
    InternNode* next;
    int16_t length;
    char bytes[];
};
static_assert(sizeof(InternNode) == 8 && offsetof(InternNode, length) == 4 && offsetof(InternNode, bytes) == 6);

InternNode* intern_list = nullptr;

}  // namespace

void dbg_intern_reset() { intern_list = nullptr; }

InternedString* KVAQHSH(const void* bytes, int32_t length) {
    if (length < 0 || length > 32767) return nullptr;
    for (InternNode* node = intern_list; node; node = node->next) {
        if (node->length == length && (length == 0 || std::memcmp(node->bytes, bytes, length) == 0))
            return reinterpret_cast<InternedString*>(&node->length);
    }
    auto* node = static_cast<InternNode*>(KVAQSTOG(uint32_t(length) + 6));
    if (!node) return nullptr;
    node->length = int16_t(length);
    if (length) std::memcpy(node->bytes, bytes, length);
    node->next = intern_list;
    intern_list = node;
    return reinterpret_cast<InternedString*>(&node->length);
}
