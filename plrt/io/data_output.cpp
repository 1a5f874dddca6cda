// PUT DATA: KVABSDOA writes each variable of a data list as name=value items, a scalar once and
// an array element by element with its subscripts (the last varying fastest), through LIST
// output, which writes the name text in front of the value. KVABSDOT ends the statement with a
// semicolon in place of the blank that follows the last item.
#include <alloca.h>

#include "io/data.h"

using namespace plrt;
using namespace plrt::io;

namespace {

StreamStatementBlock* statement_of(void* request) {
    return static_cast<StreamStatementBlock*>(static_cast<FileRequest*>(request)->operand);
}

// Room of the name text on the stack; a longer name with its subscripts goes to the heap.
inline constexpr uint32_t kNameRoom = 663;
// A subscript as the arithmetic-to-character conversion writes it.
inline constexpr uint32_t kSubscriptRoom = 16;
inline constexpr uint32_t kSubscriptsRoom = 2 + kMostDimensions * (kSubscriptRoom + 1);

const uint8_t kNameType[2] = {kTypeCharVarying, 0};

// Appends a subscript, without the leading blanks of its conversion.
uint32_t put_subscript(uint8_t* to, int32_t value) {
    static const ArithDescriptor kBinary31{kTypeFixedBinary, kArithLong, 31, 128};
    static const uint8_t kCharacter[2] = {kTypeCharacter, 0};
    static const StringDescriptor kWork{kDescriptorString, kStrCharVarying, 0, 0, kSubscriptRoom};
    uint8_t work[2 + kSubscriptRoom] = {};
    _KVAPCACA(&value, &kBinary31, work, kCharacter, &kWork);
    uint32_t n = uint32_t(work[0] | work[1] << 8);
    if (n > kSubscriptRoom)
        n = kSubscriptRoom;
    uint32_t i = 0;
    while (i < n && work[2 + i] == ' ')
        ++i;
    copy_bytes(to, work + 2 + i, n - i);
    return n - i;
}

// Whether an array has no element: a dimension of extent 0 (or less).
bool empty_array(const ArrayDescriptor* a) {
    const uint32_t n = a->dimensions > kMostDimensions ? kMostDimensions : a->dimensions;
    for (uint32_t i = 0; i < n; ++i)
        if (a->dim[i].extent <= 0)
            return true;
    return false;
}

// Writes the items of one variable.
void put_variable(FileRequest* request, StreamStatementBlock* s, const DataSymbol* e) {
    uint8_t* address = nullptr;
    const void* descriptor = nullptr;
    LocationArea area;
    KVABSWLK(e, &address, &descriptor, &area, request);
    if (!address)
        return;
    const uint8_t* value_descriptor = value_descriptor_of(e);
    s->source_type = value_descriptor;

    uint32_t name_length;
    const uint8_t* name = name_of(e, &name_length);
    const bool array = e->dimensions != 0 && descriptor;
    DataStep step{};
    StringDescriptor bits{};
    void* pair[2] = {address, const_cast<void*>(descriptor)};
    if (array) {
        if (empty_array(static_cast<const ArrayDescriptor*>(descriptor)))
            return;
        step.element_string = &bits;
        step.value_descriptor = value_descriptor;
        step.flags = kStepFirst;
        KVABSVAR(pair, &step);
    }
    // The name text: a 16-bit length, the name, the subscript list and the equal sign.
    const uint32_t need = 2 + name_length + (array ? kSubscriptsRoom : 0) + 1;
    const bool small = need <= 2 + kNameRoom;
    auto* text = static_cast<uint8_t*>(small ? alloca(2 + kNameRoom) : get_storage(need));
    copy_bytes(text + 2, name, name_length);
    for (;;) {
        uint32_t n = name_length;
        uint8_t* at = text + 2;
        if (array) {
            s->source = step.element;
            s->source_descriptor = step.element_string;
            at[n++] = '(';
            const uint32_t dimensions = static_cast<const ArrayDescriptor*>(descriptor)->dimensions;
            for (uint32_t i = 0; i < dimensions && i < uint32_t(kMostDimensions); ++i) {
                n += put_subscript(at + n, step.subscripts[i]);
                at[n++] = ',';
            }
            at[n - 1] = ')';
        } else {
            s->source = address;
            s->source_descriptor = static_cast<const StringDescriptor*>(descriptor);
        }
        at[n++] = '=';
        text[0] = uint8_t(n);
        text[1] = uint8_t(n >> 8);
        s->target = text;
        s->target_type = kNameType;
        KVABSLOA(request);
        if (!array)
            break;
        step.flags = 0;
        KVABSVAR(pair, &step);
        if (step.flags & kStepPassedLast || step.error)
            break;
    }
    s->target = nullptr;
    s->target_type = nullptr;
    if (!small)
        free_storage(text);
}

}  // namespace

extern "C" {

void KVABSDOA(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    StreamStatementBlock* s = statement_of(request);
    for_each_symbol(s->data_list, [&](const DataSymbol* e) {
        put_variable(r, s, e);
        return true;
    });
}

void KVABSDOT(void* request) {
    StreamStatementBlock* s = statement_of(request);
    FileControlBlock* f = s->fcb;
    const bool host = (s->statement_flags & kStmtString) ? (s->string_descriptor->flags & kStrHost) != 0
                                                         : is_host(*f) && !is_terminal(*f);
    const uint8_t semicolon = host ? 0x5E : 0x3B;
    TextMoveRequest move{};
    move.action = kMoveReplace | kMoveAppendIfEmpty;
    move.length = 1;
    move.text = &semicolon;
    KVABSMOA(&move, s);
}

}  // extern "C"
