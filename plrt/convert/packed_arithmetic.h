// Packed-decimal arithmetic on the work values of the decimal engine (its packed path and operand
// decoding), their only callers. None of these routines is exported.
//
// A packed value holds two digits per byte, most significant first, with the sign in the low
// nibble of the last byte (0xB and 0xD negative, 0xA, 0xC, 0xE, 0xF positive; results get 0xC
// or 0xD). A work value has no leading zero bytes, so zero is a one-byte value whose high nibble
// is 0, whatever its sign nibble. Work values are passed as (pointer, length) pairs; results
// are written into a buffer the caller owns and returned as a pointer into it.
#pragma once

#include <cstdint>

namespace plrt::decimal {

struct Work {
    uint8_t* p;
    int len;
};

// Work buffers hold any value a decimal program can produce: two 63-digit operands scaled by
// 10^63 and multiplied give 128 bytes, and a store may append 32 more.
inline constexpr int kWorkBytes = 256;

// Byte tables: a packed byte 0x00-0x99 to its value 0-99 (0 for other bytes); 0-99 to its
// packed byte; the table of KVAPDD2B (the value, or 0x80 for a byte with a nibble above 9).
struct ByteTables {
    uint8_t value[256];
    uint8_t packed[100];
    uint8_t check[256];
};
extern const ByteTables kByteTables;

inline bool is_negative_sign(uint8_t nibble) { return nibble == 0xB || nibble == 0xD; }
inline bool is_negative(Work v) { return is_negative_sign(v.p[v.len - 1] & 0x0F); }

// Removes leading zero bytes, keeping one byte at least.
inline Work strip(Work v) {
    while (v.len > 1 && v.p[0] == 0) {
        ++v.p;
        --v.len;
    }
    return v;
}

// Division record: filled by every PACKED_DIV, completed by COMPUTE_REMAINDER. The remainder
// and divisor-copy storage belongs to the caller (rem_buf, divisor_buf).
struct DivisionRecord {
    Work remainder;          // remainder digits, sign position zero until completed
    int alignment;           // 1: the remainder is aligned on its sign-nibble position
    int factor;              // normalising factor still to be undone (0 or 1: none)
    int dividend_sign;       // -1 or 1
    int ready;               // 1 once the remainder is a signed work value
    Work divisor;            // the divisor as loaded, with its sign
    uint8_t* rem_buf;        // kWorkBytes each
    uint8_t* divisor_buf;
};

// x + y, x - y, x * y into out (kWorkBytes). The operands are read only.
Work PACKED_ADD(Work x, Work y, uint8_t* out);
Work PACKED_SUB(Work x, Work y, uint8_t* out);
Work PACKED_MUL(Work x, Work y, uint8_t* out);
// Truncated x / y into out; the record gets the divisor copy and the remainder. A zero divisor
// raises ZERODIVIDE through an integer division by zero; if execution continues, the quotient
// and the remainder are +0.
Work PACKED_DIV(Work x, Work y, uint8_t* out, DivisionRecord& record);
// Gives the record's remainder its sign (that of the dividend, +0 for zero); idempotent.
void COMPUTE_REMAINDER(DivisionRecord& record);
// v * 10^n in place (n < 0: divided with truncation; every digit dropped gives +0, 0x0C). With
// keep_sign the sign survives as 0xC or 0xD. A positive n needs (n + 1) / 2 bytes of room
// after the value.
Work DECIMAL_SHIFT(Work v, int n, bool keep_sign);
// Magnitude compare of two values without leading zero bytes (sign nibbles ignored): -1, 0, 1.
int KVAPDDC(Work x, Work y);
// Sign test: -1 negative, 0 zero, 1 positive.
int KVAPDST(Work v);

// Packed (a digits) or zoned (a bytes) digits to a binary integer of b digits, dropping the c
// low-order digits (c < 0: appending -c zero digits, keeping 9 low digits). b < 5 stores a
// 16-bit integer (modulo 10,000), else a 32-bit one. Returns 907 (and stores 0) for an invalid
// digit or sign, else 0.
int KVAPDD2B(const uint8_t* packed, void* out, int a, int b, int c);
int KVAPDA2B(const uint8_t* zoned, void* out, int a, int b, int c);
// A binary integer (16-bit when precision q < 5, else 32-bit) to t packed digits (t / 2 + 1
// bytes at out), dividing by 10^n first (n < 0: appending -n zero digits).
void KVAPDB2D(const void* binary, uint8_t* out, int q, int t, int n);

}  // namespace plrt::decimal
