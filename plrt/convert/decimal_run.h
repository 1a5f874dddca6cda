// The state of one run of a decimal program and what the parts of the engine share: the entries
// and the program loop (decimal_entry.S, decimal_program.cpp) run each instruction on the binary
// path (decimal_entry.S, decimal_binary_path.cpp) or the packed path (decimal_packed_path.cpp),
// which decodes its operands through decimal_operands.cpp. All state of a run lives in the run's frame, so the
// engine is re-entrant (an ON-unit entered from a condition raised here may run decimal
// programs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/decimal_engine.h"
#include "convert/packed_arithmetic.h"

// Everything here is the engine's own: calls between its parts bind directly, without the
// procedure linkage table.
#pragma GCC visibility push(hidden)

namespace plrt::decimal {

inline uint16_t rd16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t rd32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint8_t* to_address(uint32_t word) { return reinterpret_cast<uint8_t*>(word); }

// The address of the plain (not indexed) operand k of its record.
[[gnu::always_inline]] inline uint8_t* plain_address(const uint8_t* record, int k, uint8_t mode, uint16_t desc,
                                                     uint8_t* frame) {
    uint32_t word = rd32(record);
    uint8_t* location = (desc & kDescFrameRelative) ? frame + int32_t(word) : to_address(word);
    return (mode & (0x08u << k)) ? to_address(rd32(location)) : location;
}

// A magnitude in limbs of eight decimal digits (base 10^8), the least significant first; the
// binary path may leave zero limbs on top. Operands of the binary path have at most
// kOperandLimbs limbs, so that a product fits kMaxLimbs.
inline constexpr int kOperandLimbs = 10;
inline constexpr int kMaxLimbs = 2 * kOperandLimbs + 1;
struct Magnitude {
    int n;
    uint32_t limb[kMaxLimbs];
};

// The last division that ran on the binary path, until a remainder or modulus asks for its
// division record.
struct BinaryDivision {
    bool pending;
    bool remainder_negative, divisor_negative;
    Magnitude remainder, divisor;
};

// What the binary path keeps of a run: all that a program of plain packed operands needs, so
// that such a program runs without laying the work buffers of the packed path.
struct Light {
    uint8_t* frame;
    uint8_t status;          // bit 0: significant digits lost by a store since the last reset
    uint8_t vector_loads;    // 1: the binary path reads and writes fields whole, with SSSE3
    int last_sign;           // KVAPDST of the last result: all that the end codes and 0x31 read
    BinaryDivision binary_division;
};
// The entries and the binary path (decimal_entry.S) lay a run of this size and read and write it
// at these offsets.
static_assert(sizeof(Light) == 192);
static_assert(offsetof(Light, frame) == 0 && offsetof(Light, status) == 4 && offsetof(Light, vector_loads) == 5 &&
              offsetof(Light, last_sign) == 8);
static_assert(offsetof(Light, binary_division) == 12 && offsetof(BinaryDivision, remainder_negative) == 1 &&
              offsetof(BinaryDivision, divisor_negative) == 2 && offsetof(BinaryDivision, remainder) == 4 &&
              offsetof(BinaryDivision, divisor) == 92 && offsetof(Magnitude, limb) == 4);

// Values are kept this far into their work buffer so that a carry can grow them at the front.
inline constexpr int kFront = 4;

struct Run : Light {
    uint8_t mask;            // loaded by 0x41
    bool refused;            // an operand of this instruction has no address (GET_OPERAND_ADDRESS)
    DivisionRecord division;
    alignas(16) uint8_t operand1[kWorkBytes];
    alignas(16) uint8_t operand2[kWorkBytes];
    alignas(16) uint8_t result[kWorkBytes];
    alignas(16) uint8_t remainder[kWorkBytes];
    alignas(16) uint8_t divisor[kWorkBytes];
};

// The binary path (decimal_entry.S): runs the instruction at pc and returns the address of
// the next one; NULL, with nothing done, when the instruction is not one it can take.
extern "C" const uint8_t* decimal_binary_step(const uint8_t* pc, Light* run);
inline bool run_binary(const uint8_t* pc, Light& run, const uint8_t*& ip) {
    const uint8_t* next = decimal_binary_step(pc, &run);
    if (!next)
        return false;
    ip = next;
    return true;
}
// The entries' flags: 0 until the first run asks the processor (decimal_binary_path.cpp), then
// bit 7 set when it lets the binary path read and write fields with SSSE3, and bits 0 and 1 set
// (an entry's loop over the program, its run not laid yet). decimal_ask_entry_flags asks, keeps
// and returns them; the program loop of C++ takes its runs' vector_loads from bit 7.
extern "C" uint8_t decimal_entry_flags;
extern "C" uint32_t decimal_ask_entry_flags();
inline uint8_t vector_loads() {
    uint32_t flags = __atomic_load_n(&decimal_entry_flags, __ATOMIC_RELAXED);
    if (flags == 0)
        flags = decimal_ask_entry_flags();
    return uint8_t(flags >> 7);
}
// The entries' way on (decimal_program.cpp) from the first instruction that the binary path does
// not take, with the state of the run so far: the program's value.
extern "C" int32_t decimal_resume(const uint8_t* program, const Light* light);
// The binary path's division by a divisor of two limbs or more (decimal_binary_path.cpp): the xn
// limbs of x by the n limbs of y (n >= 2, xn >= n, the top limb of y not zero) into the quotient
// q (xn limbs) and the remainder r (n limbs).
extern "C" void decimal_long_divide(const uint32_t* x, int xn, const uint32_t* y, int n, uint32_t* q, uint32_t* r);
// Lays the division record of the last binary-path division, if one is pending.
void complete_binary_division(Run& run);

// The packed path (decimal_packed_path.cpp): runs the known instruction at pc and sets ip past
// it.
void run_packed(const uint8_t* pc, Run& run, const uint8_t*& ip);

// Operand decoding (decimal_operands.cpp).
// The engine's signaller: 1 SUBSCRIPTRANGE, 2 ERROR 6 (operation), 3 ERROR 7 (data), 4 the
// status mask met a loss of digits.
void KVAPDSGL(int code);
// The address of operand k; advances record past its operand record. NULL, with refused set,
// when a checked subscript lies outside its bounds and the SUBSCRIPTRANGE raise returned.
uint8_t* GET_OPERAND_ADDRESS(const uint8_t*& record, int k, uint8_t mode, uint16_t desc, uint8_t* frame,
                             bool& refused);
// The work value of the operand at address (NULL: +0), scaled by 10^shift, in buffer.
Work LOAD_TO_BUFF(uint16_t desc, const uint8_t* address, uint8_t* buffer);
// Stores the work value v, which lies in result_buffer (it is scaled there in place), into
// operand 1; scratch takes the rounding step's sum. v becomes the form the store leaves.
// Returns 1 when significant digits were lost.
int STORE_TO_OBJ_ADDRESS(uint16_t desc, uint8_t mode, Work& v, uint8_t* target, uint8_t* scratch,
                         uint8_t* result_buffer);

// The packed constant +1 (0x1C); read only.
extern const Work kPlusOne;

inline Work copy_to(uint8_t* buffer, Work v) {
    std::memcpy(buffer + kFront, v.p, v.len);
    return Work{buffer + kFront, v.len};
}

}  // namespace plrt::decimal

#pragma GCC visibility pop
