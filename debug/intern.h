// The intern list: one stored copy of every byte string the back end keeps beyond a command
// (token texts, long string values, names). Asking twice for the same bytes gives the same
// address, so stored texts are kept by pointer for the rest of the session.
#pragma once

#include <cstdint>

// A stored string: signed 16-bit length, then the bytes (a CHARACTER VARYING value).
struct InternedString {
    int16_t length;
    char bytes[];
};

// Address of the stored copy of `length` bytes at `bytes`, compared exactly. Null when the
// length does not fit the 16-bit length field or the general pool is gone.
extern "C" InternedString* KVAQHSH(const void* bytes, int32_t length);
