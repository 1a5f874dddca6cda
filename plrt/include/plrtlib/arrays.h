// The built-in functions over arrays that compiled code calls: the subscript stepper, the
// strided integer and float vector forms of SUM and PROD, and SUM and PROD over arrays that an
// array descriptor describes. An array reduction takes the array's address, its descriptor, the
// descriptors of its family, the target, and last a byte passed by reference that is non-zero
// when the array is not connected; it stores the result at the target. A null array, a
// descriptor with a dimension count outside 1-15 or an extent below 1 raises ERROR and nothing
// is read.
#pragma once

#include <cstdint>

#include "rt/descriptors.h"

extern "C" {

// ---- Stepping through an array ----
// Moves subscripts (n values, 1 to extent each) to the next element in row-major order and
// stores the byte distance to it at *increment; at the last element the subscripts stay and the
// distance is 0.
void _KVAPAIDA(const ArrayDescriptor* d, int32_t* subscripts, int32_t* increment);

// ---- SUM and PROD of integer vectors: (first element, count, byte stride) ----
// Signed (I) and unsigned (U) elements of 4, 2 or 1 bytes; the low 32 bits of the result, no
// condition; PROD stops at a zero product.
int32_t _KVAPAI4P(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAI2P(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAI1P(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAI4S(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAI2S(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAI1S(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAU4P(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAU2P(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAU1P(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAU4S(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAU2S(const void* first, int32_t count, int32_t stride);
int32_t _KVAPAU1S(const void* first, int32_t count, int32_t stride);

// ---- SUM and PROD of real float vectors: (first element, count, byte stride) ----
// Short (S), long (D) and extended (Q) elements, accumulated in extended precision and rounded
// to the element's format once; the result in ST0.
long double _KVAPMSAP(const void* first, int32_t count, int32_t stride);
long double _KVAPMSAS(const void* first, int32_t count, int32_t stride);
long double _KVAPMDAP(const void* first, int32_t count, int32_t stride);
long double _KVAPMDAS(const void* first, int32_t count, int32_t stride);
long double _KVAPMQAP(const void* first, int32_t count, int32_t stride);
long double _KVAPMQAS(const void* first, int32_t count, int32_t stride);

// Complex short (T), long (E) and extended (R) SUMs, each part rounded to the element's format at
// every step; the real part in ST0, the imaginary part in ST1 (assembly entries: a C++ caller
// needs a thunk).
void _KVAPMTAS(const void* first, int32_t count, int32_t stride);
void _KVAPMEAS(const void* first, int32_t count, int32_t stride);
void _KVAPMRAS(const void* first, int32_t count, int32_t stride);
// Complex short (T), long (E) and extended (R) PRODs through the math library's complex
// multiply, each part rounded to the element's format at every step; a zero product does not end
// the walk.
void _KVAPMTAP(const void* first, int32_t count, int32_t stride);
void _KVAPMEAP(const void* first, int32_t count, int32_t stride);
void _KVAPMRAP(const void* first, int32_t count, int32_t stride);

// ---- SUM and PROD of FIXED BINARY and FIXED DECIMAL arrays ----
// (array, array descriptor, element descriptor, target, target descriptor, not-connected flag).
// Binary elements into a FIXED BINARY(31) target, decimal ones into a FIXED DECIMAL target (SIZE
// when the value does not fit it); FIXEDOVERFLOW when the sum or a product step leaves 32 bits
// or 31 digits (a complex binary product part outside 32 bits becomes -2^31, as the complex
// multiply leaves it). The B twins assign decimal results with the host conversion entry.
void _KVAPAPCA(const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, void* target,
               const ArithDescriptor* td, const uint8_t* not_connected);
void _KVAPASCA(const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, void* target,
               const ArithDescriptor* td, const uint8_t* not_connected);
void _KVAPAPCB(const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, void* target,
               const ArithDescriptor* td, const uint8_t* not_connected);
void _KVAPASCB(const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, void* target,
               const ArithDescriptor* td, const uint8_t* not_connected);

// ---- SUM and PROD of IEEE float arrays: (array, array descriptor, result, not-connected flag) ----
// Real short (A), complex short (B), real long (C), complex long (D), real extended (E), complex
// extended (F); the result has the element's type and is rounded to it after every element.
// The complex products go through the math library's complex multiplies, which it loads when the
// first one runs.
void _KVAPAPFA(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPFB(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPFC(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPFD(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPFE(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPFF(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASFA(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASFB(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASFC(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASFD(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASFE(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASFF(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);

// ---- SUM and PROD of hexadecimal float arrays into IEEE results ----
// The same letters and arguments as the IEEE float arrays; each element part is converted to the
// IEEE format of its length first, and the complex products multiply as the IEEE ones do.
void _KVAPAPHA(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPHB(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPHC(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPHD(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPHE(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPAPHF(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASHA(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASHB(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASHC(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASHD(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASHE(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);
void _KVAPASHF(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected);

// ---- SUM and PROD over numeric-picture arrays ----
// (array, array descriptor, picture descriptor, result or target, its descriptor, not-connected
// flag). Float pictures (F, host G) into a float result, complex products as the float arrays';
// fixed pictures (X, host Y) into a FIXED DECIMAL target through a FIXED DECIMAL(31)
// accumulator, complex products as the FIXED DECIMAL arrays'.
void _KVAPAPPF(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* r, const ArithDescriptor* rd, const uint8_t* nc);
void _KVAPASPF(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* r, const ArithDescriptor* rd, const uint8_t* nc);
void _KVAPAPPG(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* r, const ArithDescriptor* rd, const uint8_t* nc);
void _KVAPASPG(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* r, const ArithDescriptor* rd, const uint8_t* nc);
void _KVAPAPPX(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* t, const ArithDescriptor* td, const uint8_t* nc);
void _KVAPASPX(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* t, const ArithDescriptor* td, const uint8_t* nc);
void _KVAPAPPY(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* t, const ArithDescriptor* td, const uint8_t* nc);
void _KVAPASPY(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* t, const ArithDescriptor* td, const uint8_t* nc);

// ---- PROD of fixed-point arrays with a float result ----
// (array, array descriptor, element descriptor (FIXED BINARY, FIXED DECIMAL or a fixed picture's
// descriptor), result, result descriptor, not-connected flag); B is the host twin. Complex
// elements multiply into a complex result as the float arrays do.
void _KVAPAPQA(const void* a, const ArrayDescriptor* d, const ArithDescriptor* ed, void* r, const ArithDescriptor* rd, const uint8_t* nc);
void _KVAPAPQB(const void* a, const ArrayDescriptor* d, const ArithDescriptor* ed, void* r, const ArithDescriptor* rd, const uint8_t* nc);

// ---- SUM and PROD over bit-string and character-string arrays ----
// (array, array descriptor, source type record, target, target descriptor, not-connected flag):
// a FIXED BINARY target takes bit strings, any other a FIXED DECIMAL one character strings; B is
// the host twin.
void _KVAPAPSA(const void* a, const ArrayDescriptor* d, const void* type, void* t, const ArithDescriptor* td, const uint8_t* nc);
void _KVAPASSA(const void* a, const ArrayDescriptor* d, const void* type, void* t, const ArithDescriptor* td, const uint8_t* nc);
void _KVAPAPSB(const void* a, const ArrayDescriptor* d, const void* type, void* t, const ArithDescriptor* td, const uint8_t* nc);
void _KVAPASSB(const void* a, const ArrayDescriptor* d, const void* type, void* t, const ArithDescriptor* td, const uint8_t* nc);

// ---- ALL and ANY over bit-string arrays ----
// (array, array descriptor, the BOOL table of 4 bits (AND for ALL, OR for ANY), target, target
// string descriptor, not-connected flag). The B form takes the elements' and the target's bit
// offsets, and with *unaligned == 1 elements whose multipliers are bit distances. An element
// length of 0 sets the target descriptor's length to 0; a bit offset beyond 7 raises ERROR.
void _KVAPAAHA(const void* array, const ArrayDescriptor* ad, const uint8_t* z, void* target, StringDescriptor* td,
               const uint8_t* not_connected);
void _KVAPAAHB(const void* array, const ArrayDescriptor* ad, const uint8_t* z, const uint8_t* unaligned, void* target,
               StringDescriptor* td, const uint8_t* not_connected);

}  // extern "C"
