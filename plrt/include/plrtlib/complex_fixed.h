// Complex FIXED BINARY and FIXED DECIMAL arithmetic that compiled code calls for the operators
// *, / and ** and the built-in ABS: the first three arguments in EAX, EDX and ECX, the rest on
// the stack. Operands go by address with their arithmetic descriptors (a complex value is its
// real part followed by its imaginary part of the same size); the result's descriptor gives its
// precision and scale factor. Every result part is the exact value at the result's scale factor
// truncated toward zero, the real part stored first.
#pragma once

#include <cstdint>

#include "rt/descriptors.h"

extern "C" {

// ---- COMPLEX FIXED BINARY ----
// Parts of 1, 2 or 4 bytes by precision and signedness (flag 0x10), bytes reversed under the
// host-format flag (0x20). A result part outside the 32-bit range raises FIXEDOVERFLOW (and
// gets -2147483648 when the condition returns); one that fits 32 bits but not the result's size
// keeps its low-order bytes. A zero divisor raises ZERODIVIDE before anything is stored; both
// parts are then 0.
// z1 * z2, z1 / z2, real x / complex z2 (only the real part of x is read) and z ** n (1 for
// n <= 0).
__attribute__((regparm(3))) void _KVAPMVUA(const void* z1, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR);
__attribute__((regparm(3))) void _KVAPMVUB(const void* z1, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR);
__attribute__((regparm(3))) void _KVAPMVUC(const void* x, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR);
__attribute__((regparm(3))) void _KVAPMVUD(const void* z, const ArithDescriptor* d, int32_t n, void* result,
                                           const ArithDescriptor* dR);
// ABS(re + im*i) of the two parts by value: the modulus rounded to the nearest integer (halves
// upward), at the parts' scale factor; above 2147483647 FIXEDOVERFLOW, and 0 when it returns.
__attribute__((regparm(3))) int32_t _KVAPMRUA(int32_t re, int32_t im);

// ---- COMPLEX FIXED DECIMAL ----
// Packed parts of (p + 2) / 2 bytes, p at most 31 (a greater operand or result precision raises
// ERROR and nothing is stored). A result part with more digits than the result's precision
// raises SIZE and keeps its low-order digits. A zero divisor raises ZERODIVIDE for each
// quotient, which is 0 when the condition returns. In the power a part beyond 200 digits raises
// FIXEDOVERFLOW, and the power goes on with the low-order 31 digits of each part.
__attribute__((regparm(3))) void _KVAPMVVA(const void* z1, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR);
__attribute__((regparm(3))) void _KVAPMVVB(const void* z1, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR);
__attribute__((regparm(3))) void _KVAPMVVC(const void* x, const ArithDescriptor* d1, const void* z2,
                                           const ArithDescriptor* d2, void* result, const ArithDescriptor* dR);
__attribute__((regparm(3))) void _KVAPMVVD(const void* z, const ArithDescriptor* d, int32_t n, void* result,
                                           const ArithDescriptor* dR);
// ABS(z) into a real FIXED DECIMAL target: the modulus at the target's scale factor, truncated.
__attribute__((regparm(3))) void _KVAPMRVA(const void* z, const ArithDescriptor* d, void* target,
                                           const ArithDescriptor* dT);

}  // extern "C"
