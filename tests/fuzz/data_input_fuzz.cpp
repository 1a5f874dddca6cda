// Fuzz driver of DATA-directed input: GET STRING(S) DATA(A, C, X, S.T) over the input as the
// string S, through the file slots as compiled code calls them, with the data list and symbol
// entries laid as the compiler lays them. The name mode of the input mover, the name parser
// (qualified names, subscripts, the limits of both), the look-up, the element check of the
// two-dimensional X(-2:2, 1:3) and LIST input of the values all read the input. Every target
// lies between guard bytes that must come out untouched; the string is held in storage of
// exactly its length. Raised conditions are counted and the routines go on as after a normal
// return of an ON-unit; x87 exceptions stay masked (see convert_fuzz.cpp).
#include <cstdlib>
#include <cstring>

#include "engine/fuzz_target.h"
#include "plrt/control/condition_block.h"
#include "plrt/io/data.h"
#include "rt/x87.h"
#include "raise_counter.h"
#include "service_recorders.h"

using plrt::io::DataSymbol;

extern "C" const char* const fuzz_dictionary[] = {
    "=", ";", ",", " ", "(", ")", ".", "A", "C", "X", "S.T", "X(1,2)", "X(-2,3)", "X(+007,1)", "'", "''",
    "A=1;", "C='ab';", "S . T=", "0000000000001", nullptr};

namespace {

// The variables, each between guards.
constexpr uint8_t kGuard = 0xA5;
struct Storage {
    uint8_t g0[16];
    int32_t a;
    uint8_t g1[16];
    uint16_t c_length;
    char c[10];
    uint8_t g2[16];
    int32_t x[5][3];
    uint8_t g3[16];
    uint8_t t[4];
    uint8_t g4[16];
};

const ArithDescriptor kBin31{kTypeFixedBinary, kArithLong, 31, 128};
const ArithDescriptor kDec72{kTypeFixedDecimal, kArithDecimal, 7, 128 + 2};
const uint8_t kVarying[2] = {kTypeCharVarying, 0};
const StringDescriptor kVaryingD{kDescriptorString, kStrCharVarying, 0, 0, 10};
// X(-2:2, 1:3) of FIXED BINARY(31): multipliers 12 and 4, origin -2 * 12 + 1 * 4.
const uint32_t kXDescriptor[4 + 6 + 2] = {kDescriptorArray, 4, 2, uint32_t(-24 + 4), uint32_t(-2), 5, 12, 1, 3, 4, 0, 0};

struct Entry {
    DataSymbol e;
    char more[8];
};
Entry entry(const char* name, void* address, const void* type, const void* descriptor, uint8_t dimensions) {
    Entry n{};
    n.e.flags = plrt::io::kSymInlineName;
    n.e.dimensions = dimensions;
    n.e.classes = uint8_t(2 | (descriptor ? 0x20 : 0));
    n.e.address_word = uint32_t(uintptr_t(address));
    n.e.descriptor_word = uint32_t(uintptr_t(descriptor));
    n.e.value_descriptor = uint32_t(uintptr_t(type));
    const int16_t length = int16_t(std::strlen(name));
    std::memcpy(&n.e.name, &length, 2);
    std::memcpy(reinterpret_cast<uint8_t*>(&n.e.name) + 2, name, size_t(length));
    return n;
}

}  // namespace

extern "C" void fuzz_setup() {
    redirect_raises(fuzz::count_raise);
    redirect_file_raises(fuzz::count_file_raise);
    redirect_condition_block(fuzz::condition_block);
    io_storage_from_c_heap(true);
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    Storage v;
    std::memset(&v, kGuard, sizeof v);
    Entry entries[] = {
        entry("A", &v.a, &kBin31, nullptr, 0),
        entry("C", &v.c_length, kVarying, &kVaryingD, 0),
        entry("X", v.x, &kBin31, kXDescriptor, 2),
        entry("S.T", v.t, &kDec72, nullptr, 0),
    };
    const uint32_t list[] = {uint32_t(uintptr_t(&entries[0])), uint32_t(uintptr_t(&entries[1])),
                             uint32_t(uintptr_t(&entries[2])), uint32_t(uintptr_t(&entries[3])), 0, 0};
    const uint32_t length = uint32_t(size);
    uint8_t* source = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    std::memcpy(source, data, length);
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, length};
    static const uint8_t kName[] = {1, 0, 'S'};
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{&current_block_word, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, reinterpret_cast<const FileName*>(kName),
                    nullptr, 0};
    StreamStatementBlock s{};
    s.statement_flags = kStmtGet | kStmtData | kStmtString;
    s.string = source;
    s.string_descriptor = &sd;
    FileRequest r{nullptr, &fc, &s, 0};
    __asm__ volatile("fnclex");
    x87::set_control_word(0x037F);
    KVABOFC1.slots[kSlotStreamStart](&r);
    if (s.active) {
        s.data_list = const_cast<uint32_t*>(list);
        s.fcb->head.slots[kSlotGetItem](&r);
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotGetItem](&r);
    }
    fuzz::condition_block()->pending_conversion = 0xFF;
    fuzz::condition_block()->conversion_context = 0;
    KVAPPTCA.current_statement = nullptr;
    std::free(source);
    for (const uint8_t* g : {v.g0, v.g1, v.g2, v.g3, v.g4})
        for (int i = 0; i < 16; ++i)
            if (g[i] != kGuard)
                std::abort();
    return 0;
}
