// The subscript stepper that compiled code calls to move through an array in row-major order,
// and the strided integer fast paths: SUM and PROD of a vector of 1-, 2- or 4-byte integers
// given by its first address, its count and its byte stride.
#include <cstring>

#include "plrtlib/arrays.h"

namespace {

// Moves the subscripts (1 to extent each) to the next element in row-major order and answers
// the byte distance to it. At the last element the subscripts are left as they are and the
// distance is 0: the stepper never reads or writes before the caller's vector.
int32_t next_subscripts(const ArrayDescriptor* d, int32_t* subscripts) {
    const uint32_t n = d->dimensions;
    uint32_t k = n;
    while (k > 1 && subscripts[k - 1] >= d->dim[k - 1].extent)
        --k;
    if (k == 1 && subscripts[0] >= d->dim[0].extent)
        return 0;
    int32_t increment = d->dim[n - 1].multiplier;
    for (uint32_t j = n; j > k; --j) {
        increment += d->dim[j - 2].multiplier - d->dim[j - 1].extent * d->dim[j - 1].multiplier;
        subscripts[j - 1] = 1;
    }
    ++subscripts[k - 1];
    return increment;
}

template <class T>
T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
int32_t strided_prod(const uint8_t* p, int32_t count, int32_t stride) {
    const uintptr_t end = uintptr_t(p) + uintptr_t(count) * uintptr_t(stride);
    uint32_t acc = 1;
    while (uintptr_t(p) < end) {
        acc *= uint32_t(int32_t(load<T>(p)));
        p += stride;
        if (acc == 0)
            break;
    }
    return int32_t(acc);
}

template <class T>
int32_t strided_sum(const uint8_t* p, int32_t count, int32_t stride) {
    const uintptr_t end = uintptr_t(p) + uintptr_t(count) * uintptr_t(stride);
    uint32_t acc = 0;
    while (uintptr_t(p) < end) {
        acc += uint32_t(int32_t(load<T>(p)));
        p += stride;
    }
    return int32_t(acc);
}

const uint8_t* bytes(const void* p) { return static_cast<const uint8_t*>(p); }

}  // namespace

extern "C" {

void _KVAPAIDA(const ArrayDescriptor* d, int32_t* subscripts, int32_t* increment) {
    *increment = next_subscripts(d, subscripts);
}

int32_t _KVAPAI4P(const void* a, int32_t n, int32_t s) { return strided_prod<int32_t>(bytes(a), n, s); }
int32_t _KVAPAI2P(const void* a, int32_t n, int32_t s) { return strided_prod<int16_t>(bytes(a), n, s); }
int32_t _KVAPAI1P(const void* a, int32_t n, int32_t s) { return strided_prod<int8_t>(bytes(a), n, s); }
int32_t _KVAPAI4S(const void* a, int32_t n, int32_t s) { return strided_sum<int32_t>(bytes(a), n, s); }
int32_t _KVAPAI2S(const void* a, int32_t n, int32_t s) { return strided_sum<int16_t>(bytes(a), n, s); }
int32_t _KVAPAI1S(const void* a, int32_t n, int32_t s) { return strided_sum<int8_t>(bytes(a), n, s); }
int32_t _KVAPAU4P(const void* a, int32_t n, int32_t s) { return strided_prod<uint32_t>(bytes(a), n, s); }
int32_t _KVAPAU2P(const void* a, int32_t n, int32_t s) { return strided_prod<uint16_t>(bytes(a), n, s); }
int32_t _KVAPAU1P(const void* a, int32_t n, int32_t s) { return strided_prod<uint8_t>(bytes(a), n, s); }
int32_t _KVAPAU4S(const void* a, int32_t n, int32_t s) { return strided_sum<uint32_t>(bytes(a), n, s); }
int32_t _KVAPAU2S(const void* a, int32_t n, int32_t s) { return strided_sum<uint16_t>(bytes(a), n, s); }
int32_t _KVAPAU1S(const void* a, int32_t n, int32_t s) { return strided_sum<uint8_t>(bytes(a), n, s); }

}  // extern "C"
