// Calls of the library's float built-ins as compiled code makes them (float_caller.S): the
// operands on the x87 stack, the first on top, their slots reserved below the call, under the
// run time's thread control word (invalid operation, zero divide, overflow and underflow
// unmasked, so an exception the entry raises traps).
#pragma once

#include <cstdint>
#include <vector>

extern "C" int plrt_test_call_x87(const void* entry, int nparts, int slot_bytes, const long double* parts,
                                  int32_t eax_in, long double* out, int32_t* eax_out);

namespace floatcall {

struct Call {
    int depth = 0;             // values left on the x87 stack
    long double values[8] = {};
    int32_t eax = 0;
    uint16_t status = 0;       // the status word after the call
    uint16_t control = 0;      // the control word after the call
};

inline Call call(void (*entry)(), std::vector<long double> parts, int slot_bytes, int32_t eax_in = 0) {
    Call c;
    const uint16_t thread = 0x0362, library = 0x037F;
    asm volatile("fnclex\n\tfldcw %0" : : "m"(thread));
    c.depth = plrt_test_call_x87(reinterpret_cast<const void*>(entry), int(parts.size()), slot_bytes, parts.data(),
                                 eax_in, c.values, &c.eax);
    asm volatile("fnstsw %0" : "=m"(c.status));
    asm volatile("fnstcw %0" : "=m"(c.control));
    asm volatile("fnclex\n\tfldcw %0" : : "m"(library));
    return c;
}

}  // namespace floatcall
