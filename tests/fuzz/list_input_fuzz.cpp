// Fuzz driver of LIST-directed input: GET STRING(S) LIST(A, B, C) over the input as the string
// S, through the file slots as compiled code calls them, into targets chosen by byte 0: FIXED
// BINARY, FIXED DECIMAL, FLOAT, CHARACTER, CHARACTER VARYING and complex FIXED DECIMAL. The
// item scan of the input mover, LIST input's item grammar (quotes, suffixes, underscores) and
// the stream-input conversion of unquoted items into CHARACTER all read the input. The string
// is held in storage of exactly its length. Raised conditions are counted and the routines go
// on as after a normal return of an ON-unit; x87 exceptions stay masked (see convert_fuzz.cpp).
#include <cstdlib>
#include <cstring>

#include "engine/fuzz_target.h"
#include "plrt/control/condition_block.h"
#include "plrt/io/io.h"
#include "rt/x87.h"
#include "raise_counter.h"
#include "service_recorders.h"


extern "C" const char* const fuzz_dictionary[] = {
    "'", "''", "\"", ",", " ", "'B", "'BX", "'B4", "'X", "'G", "'GX", "'M", "_", "1_000", "E", "F", "I",
    "+", "-", ".", "1+2I", "'0101'B", "'F0'X", "12.5F2", "1F300", nullptr};

namespace {

struct Target {
    uint8_t type[4];
    StringDescriptor d;
};
const Target kTargets[] = {
    {{kTypeFixedBinary, kArithLong, 31, 128}, {}},
    {{kTypeFixedDecimal, kArithDecimal, 7, 128 + 2}, {}},
    {{kTypeFloat, kArithDecimal | kArithLong, 16, 128}, {}},
    {{kTypeFixedDecimal, kArithDecimal | kArithComplex, 5, 128}, {}},
    {{kTypeCharacter, 0, 0, 0}, {kDescriptorString, kStrCharacter, 0, 0, 10}},
    {{kTypeCharVarying, 0, 0, 0}, {kDescriptorString, kStrCharVarying, 0, 0, 10}},
};
constexpr size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

}  // namespace

extern "C" void fuzz_setup() {
    redirect_raises(fuzz::count_raise);
    redirect_file_raises(fuzz::count_file_raise);
    redirect_condition_block(fuzz::condition_block);
    io_storage_from_c_heap(true);
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const Target& t = kTargets[data[0] % kTargetCount];
    const uint32_t length = uint32_t(size - 1);
    uint8_t* source = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    std::memcpy(source, data + 1, length);
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, length};
    static const uint8_t kName[] = {1, 0, 'S'};
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{&current_block_word, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, reinterpret_cast<const FileName*>(kName),
                    nullptr, 0};
    StreamStatementBlock s{};
    s.statement_flags = kStmtGet | kStmtList | kStmtString;
    s.string = source;
    s.string_descriptor = &sd;
    FileRequest r{nullptr, &fc, &s, 0};
    __asm__ volatile("fnclex");
    x87::set_control_word(0x037F);
    KVABOFC1.slots[kSlotStreamStart](&r);
    alignas(16) uint8_t target[3][16];
    for (auto& item : target) {
        if (!s.active)
            break;
        s.target = item;
        s.target_type = t.type;
        s.target_descriptor = &t.d;
        s.fcb->head.slots[kSlotGetItem](&r);
    }
    s.call_flags |= kCallEnd;
    s.fcb->head.slots[kSlotGetItem](&r);
    fuzz::condition_block()->pending_conversion = 0xFF;
    fuzz::condition_block()->conversion_context = 0;
    KVAPPTCA.current_statement = nullptr;
    std::free(source);
    return 0;
}
