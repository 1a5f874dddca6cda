// Fuzz driver of the arithmetic to arithmetic conversions: any descriptor bytes (type codes
// folded onto FIXED BINARY, FIXED DECIMAL and FLOAT; any flags, precision and scale) and any
// source bytes, through the cells of both conversion tables. Source and target are allocated
// at the exact size their descriptors give, so that a read or write outside them is seen by
// the sanitizer build. Byte 0-3 are the source descriptor, 4-7 the target's, byte 8 chooses
// the table, the rest is the source value. Raised conditions are counted and the entries go
// on; each entry must return with the caller's control word.
#include <cstdlib>
#include <cstring>

#include "convert/convert_support.h"
#include "engine/fuzz_target.h"
#include "raise_counter.h"
#include "plrtlib/services.h"
#include "rt/x87.h"

extern "C" const char* const fuzz_dictionary[] = {"\x01\x04\x1f\x80", "\x00\x02\x1f\x80", "\x02\x02\x35\x80",
                                                   "\x02\x32\x35\x80", "\x00\x30\x20\x80", "\x99\x9d", nullptr};

namespace {

size_t storage(const ArithDescriptor& d) {
    switch (d.type) {
    case kTypeFixedBinary: return size_t(plrt::convert::fixed_binary_size(&d));
    case kTypeFixedDecimal: return size_t(plrt::convert::fixed_decimal_size(d.precision));
    default: return size_t(plrt::convert::float_size(&d));
    }
}

}  // namespace

extern "C" void fuzz_setup() {
    redirect_raises(fuzz::count_raise);
    redirect_condition_block(convtest::test_block);
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 9)
        return 0;
    ArithDescriptor sd, td;
    std::memcpy(&sd, data, 4);
    std::memcpy(&td, data + 4, 4);
    sd.type %= 3;
    td.type %= 3;
    const bool host = data[8] & 1;
    const size_t ns = storage(sd), nt = storage(td);
    uint8_t* source = static_cast<uint8_t*>(std::malloc(ns));
    uint8_t* target = static_cast<uint8_t*>(std::malloc(nt));
    std::memset(source, 0, ns);
    std::memcpy(source, data + 9, size - 9 < ns ? size - 9 : ns);
    std::memset(target, 0xA5, nt);
    using Entry = void (*)(const void*, const ArithDescriptor*, void*, const ArithDescriptor*);
    const Entry entry = reinterpret_cast<Entry>((host ? _KVAPHRUX : _KVAPCRUX)[sd.type * 16 + td.type]);
    // The x87 exceptions stay masked: a FLOAT source may be a signalling NaN or a value that a
    // narrower FLOAT target cannot hold, whose traps belong to the condition manager.
    __asm__ volatile("fnclex");
    x87::set_control_word(0x037F);
    entry(source, &sd, target, &td);
    if (x87::control_word() != 0x037F)
        std::abort();
    std::free(source);
    std::free(target);
    convtest::test_block()->conversion_context = 0;
    return 0;
}
