// The walk of an array that every array reduction makes: a connected array is one run of
// equally spaced elements; an array that is not connected (a cross-section, a member of an
// array of structures) is walked row by row in row-major order with the stepping table, one
// entry {counter, reset, delta} per outer dimension, innermost first.
//
// A reduction hands the walk a row routine, row(first element, element count), which answers
// true to end the walk (PROD at a zero product). Before anything is read the array address and
// the descriptor are checked: a null address, a dimension count outside 1-15 or an extent below
// 1 raise ERROR and the walk visits nothing.
#pragma once

#include <cstdint>

#include "control/raise.h"
#include "rt/descriptors.h"

namespace plrt::arrays {

inline constexpr uint32_t kMaxDimensions = 15;

struct StepEntry {
    int32_t counter;
    int32_t reset;
    int32_t delta;
};
static_assert(sizeof(StepEntry) == 12);

// ERROR of a bad array argument: family 12, subcode 0 (message 280, "The ERROR condition was
// raised").
inline void raise_bad_array() { raise_condition(kCondError, kCondError + 1, 0); }

// Whether the array may be walked; raises ERROR when it may not.
inline bool valid_array(const void* array, const ArrayDescriptor* d) {
    if (!array || !d || d->dimensions < 1 || d->dimensions > kMaxDimensions) {
        raise_bad_array();
        return false;
    }
    int64_t count = 1;
    for (uint32_t i = 0; i < d->dimensions; ++i) {
        if (d->dim[i].extent < 1) {
            raise_bad_array();
            return false;
        }
        count *= d->dim[i].extent;
        if (count > INT32_MAX) {
            raise_bad_array();
            return false;
        }
    }
    return true;
}

// Fills the n - 1 entries of the stepping table (none for one dimension).
inline void build_step_table(StepEntry* table, const ArrayDescriptor* d) {
    const uint32_t n = d->dimensions;
    int32_t ext = d->dim[n - 1].extent;
    int32_t delta = 0;
    StepEntry* e = table;
    for (uint32_t k = n - 1; k >= 1; --k) {
        delta += d->dim[k - 1].multiplier - ext * d->dim[k].multiplier;
        ext = d->dim[k - 1].extent;
        *e++ = {ext, ext, delta};
    }
}

// The element count of a connected array.
inline int32_t element_count(const ArrayDescriptor* d) {
    int32_t count = 1;
    for (uint32_t i = 0; i < d->dimensions; ++i)
        count *= d->dim[i].extent;
    return count;
}

// Walks a checked array with byte multipliers.
template <class Row>
void walk(const uint8_t* array, const ArrayDescriptor* d, bool not_connected, Row&& row) {
    const uint32_t n = d->dimensions;
    const int32_t stride = d->dim[n - 1].multiplier;
    if (!not_connected) {
        row(array, element_count(d));
        return;
    }
    StepEntry table[kMaxDimensions - 1];
    build_step_table(table, d);
    const int32_t count = d->dim[n - 1].extent;
    const int32_t row_span = (count - 1) * stride;
    uintptr_t last = uintptr_t(array) + uintptr_t(intptr_t(row_span));
    if (row(array, count))
        return;
    uint32_t i = 0, k = n - 1;
    while (k > 0) {
        const int32_t c = table[i].counter - 1;
        if (c > 0) {
            table[i].counter = c;
            const uintptr_t start = last + uintptr_t(intptr_t(stride)) + uintptr_t(intptr_t(table[i].delta));
            last = start + uintptr_t(intptr_t(row_span));
            if (row(reinterpret_cast<const uint8_t*>(start), count))
                return;
            i = 0;
            k = n - 1;
        } else {
            table[i].counter = table[i].reset;
            ++i;
            --k;
        }
    }
}

// Walks a checked array of unaligned bit strings whose multipliers are bit distances; the row
// routine gets (row start byte, bit offset 0-7 of its first element, count).
template <class Row>
void walk_bits(const uint8_t* array, int32_t first_offset, const ArrayDescriptor* d, bool not_connected, Row&& row) {
    const uint32_t n = d->dimensions;
    const int32_t stride = d->dim[n - 1].multiplier;
    if (!not_connected) {
        row(array, first_offset, element_count(d));
        return;
    }
    StepEntry table[kMaxDimensions - 1];
    build_step_table(table, d);
    const int32_t count = d->dim[n - 1].extent;
    const uint8_t* start = array;
    int32_t offset = first_offset;
    row(start, offset, count);
    uint32_t i = 0, k = n - 1;
    while (k > 0) {
        const int32_t c = table[i].counter - 1;
        if (c > 0) {
            table[i].counter = c;
            const int32_t last = (count - 1) * stride + offset;
            const int32_t position = last + stride + table[i].delta;
            // Floor division: a negative position (a negative multiplier) moves the row start
            // back by whole bytes and keeps the offset inside the byte.
            start += position >> 3;
            offset = position & 7;
            row(start, offset, count);
            i = 0;
            k = n - 1;
        } else {
            table[i].counter = table[i].reset;
            ++i;
            --k;
        }
    }
}

}  // namespace plrt::arrays
