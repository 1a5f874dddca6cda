// The decimal-program engine: the format of the decimal programs that compiled code hands to
// KVAPDBCD, and the entries that run them (KVAPDBCD, KVAPDMNP: decimal_entry.S) with the engine
// behind them.
//
// Program: a sequence of instructions, each opening with its opcode; multi-byte fields are
// little-endian.
//   end           0x00 or 0x21
//   sign flags    0x31, offsets o1 o2 o3, u32 base address
//   one operand   opcode, mode, descriptor 1, record 1
//   two operands  opcode, mode, descriptors 1 and 2, two unused bytes, records 1 and 2
//   three         opcode, mode, descriptors 1, 2 and 3, records 1, 2 and 3
// Mode byte: bit k-1 operand k indexed, bit k+3 operand k indirect, bit 3 round the store.
// Operand descriptor (u16): bit 15 frame-relative address word, bits 8-14 shift (two's
// complement, -64..63), bits 2-7 precision, bits 0-1 kind (0 binary, 1 packed, 2 zoned).
#pragma once

#include <cstdint>

#include "plrtlib/services.h"

namespace plrt::decimal {

enum Opcode : uint8_t {
    kOpEnd = 0x00, kOpEndLoss = 0x21, kOpSignFlags = 0x31,
    kOpSetMask = 0x41, kOpIncrement1 = 0x46, kOpDecrement1 = 0x47, kOpNegate1 = 0x49,
    kOpRemainder = 0x4A, kOpAbsolute1 = 0x4B, kOpModulus = 0x4D,
    kOpAdd2 = 0x81, kOpSubtract2 = 0x82, kOpMultiply2 = 0x83, kOpDivide2 = 0x84,
    kOpCompare = 0x85, kOpIncrement2 = 0x86, kOpDecrement2 = 0x87, kOpMove = 0x88,
    kOpNegate2 = 0x89, kOpAbsolute2 = 0x8B,
    kOpAdd3 = 0xC1, kOpSubtract3 = 0xC2, kOpMultiply3 = 0xC3, kOpDivide3 = 0xC4,
};

enum OperandKind : uint8_t { kKindBinary = 0, kKindPacked = 1, kKindZoned = 2, kKindInvalid = 3 };

enum : uint8_t {
    kModeRound = 0x08,
    kBoundsNoUpper = 0x80, kBoundsLowerOne = 0x40, kBoundsLowerZero = 0x20, kBoundsCheck = 0x10,
    kSubscriptPointer = 0x80,
};

constexpr uint16_t kDescFrameRelative = 0x8000;

inline int GETBCDDESCSHIFT(uint16_t d) {
    int s = (d >> 8) & 0x7F;
    return (s & 0x40) ? s - 0x80 : s;
}
inline int desc_precision(uint16_t d) { return (d >> 2) & 0x3F; }
inline int desc_kind(uint16_t d) { return d & 3; }

// The same with every instruction on the packed path: the reference that the binary path's
// results are held to (decimal_paths_test).
__attribute__((visibility("hidden"))) int32_t run_by_packed_path(const uint8_t* program, uint8_t* frame,
                                                                 const uint8_t** next);

}  // namespace plrt::decimal

// The entries (decimal_entry.S): KVAPDBCD for compiled code (plrtlib/services.h), KVAPDMNP for
// the library's own programs. The single argument is the program's address (cdecl, the caller
// pops it); the frame base is the caller's EBP. Both return the program's value, with the zero
// and sign flags set from it.
extern "C" int32_t KVAPDMNP(const uint8_t* program);
// The same engine as a call of C++ (the entries take the same paths): runs the decimal program at
// program. Frame-relative operands are addressed from frame, the frame base of the routine that
// called the entry. When next is not null, the address right after the program's end code is
// stored there. Returns the program's
// value: the sign of the last result (-1, 0, 1), or 2 from end code 0x21 when significant digits
// were lost. Each instruction runs on the binary path when it can, else on the packed path.
extern "C" __attribute__((visibility("hidden"))) int32_t decimal_run(const uint8_t* program, uint8_t* frame,
                                                                    const uint8_t** next);
