// Fuzz driver of the numeric text of the conversions: CHARACTER to FIXED DECIMAL, FIXED BINARY
// and FLOAT (real and complex, decimal and binary precisions, scaled) through the table entries
// of compiled code, _KVAPCCAA and its code page 037 twin _KVAPHCAA, which run the numeric text
// scanner. Byte 0 chooses the target; byte 1 the twin and the string type of the source.
// Raised conditions are counted and the entries continue, as after a normal return of an
// ON-unit. The x87 exceptions stay masked: under the thread's control word an overflowing store
// traps on purpose, and the condition manager that turns the trap into OVERFLOW is not part of
// this driver (the core's load-time set-up leaves the thread's word in force: it is replaced).
#include <cstdlib>
#include <cstring>

#include "engine/fuzz_target.h"
#include "plrt/control/raise.h"
#include "plrt/control/condition_block.h"
#include "plrt/convert/convert_internal.h"
#include "rt/x87.h"
#include "raise_counter.h"
#include "service_recorders.h"


extern "C" const char* const fuzz_dictionary[] = {
    "E", "e", "D", "Q", "B", "I", "+", "-", ".", " ", "E+", "E-", "1E5000", "1E-5000", "4932", "4951",
    "999999999999999999999999999999999", "0.000000000000000000001", "2147483648", "32768",
    "\x4E", "\x60", "\x4B", "\xC5", "\xF0", "\xF9", "\x40", "\xC9", "\xC2", nullptr};

namespace {

const uint8_t kCharType[2] = {kTypeCharacter, 0};


const ArithDescriptor kTargets[] = {
    {kTypeFixedDecimal, kArithDecimal, 5, 128 + 2},  {kTypeFixedDecimal, kArithDecimal, 15, 128},
    {kTypeFixedDecimal, kArithDecimal, 31, 128 + 10}, {kTypeFixedDecimal, kArithDecimal, 1, 128 - 3},
    {kTypeFixedDecimal, kArithDecimal | kArithComplex, 3, 128},
    {kTypeFixedBinary, 0, 15, 128},                  {kTypeFixedBinary, kArithLong, 31, 128},
    {kTypeFixedBinary, kArithLong, 31, 128 + 8},     {kTypeFixedBinary, kArithComplex, 15, 128},
    {kTypeFixedBinary, kArithUnsigned | kArithLong, 32, 128},
    {kTypeFloat, 0, 21, 128},                        {kTypeFloat, kArithLong, 53, 128},
    {kTypeFloat, kArithExtended, 64, 128},           {kTypeFloat, kArithLong | kArithComplex, 53, 128},
    {kTypeFloat, kArithDecimal, 6, 128},             {kTypeFloat, kArithDecimal | kArithLong, 16, 128},
    {kTypeFloat, kArithDecimal | kArithExtended, 18, 128},
    {kTypeFloat, kArithHost, 21, 128},               {kTypeFloat, kArithHost | kArithLong, 53, 128},
};
constexpr size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

}  // namespace

extern "C" void fuzz_setup() {
    redirect_raises(fuzz::count_raise);
    redirect_condition_block(fuzz::condition_block);
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const ArithDescriptor& d = kTargets[data[0] % kTargetCount];
    const uint8_t mode = data[1];
    const uint8_t* text = data + 2;
    const uint32_t length = uint32_t(size - 2);

    // The source as the chosen string type: fixed length, varying (length prefix) or NUL-ended.
    StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, length};
    uint8_t* source = static_cast<uint8_t*>(std::malloc(length + 2));
    switch ((mode >> 1) & 3) {
    case 1:
        sd.type = kStrCharVarying;
        source[0] = uint8_t(length);
        source[1] = uint8_t(length >> 8);
        std::memcpy(source + 2, text, length);
        break;
    case 2:
        sd.type = kStrCharNul;
        std::memcpy(source, text, length);
        break;
    default:
        std::memcpy(source, text, length);
        break;
    }

    alignas(16) uint8_t target[64];
    std::memset(target, 0xA5, sizeof target);
    __asm__ volatile("fnclex");
    x87::set_control_word(0x037F);
    if (mode & 1)
        _KVAPHCAA(source, kCharType, &sd, target, &d);
    else
        _KVAPCCAA(source, kCharType, &sd, target, &d);
    std::free(source);
    // An entry returns with the caller's control word.
    if (x87::control_word() != 0x037F)
        std::abort();
    // The conversion state of the block is what the next statement starts from.
    fuzz::condition_block()->conversion_context = 0;
    return 0;
}
