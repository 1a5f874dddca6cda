// PROD and SUM of arrays of IEEE float elements (short, long, extended; real and complex) into
// a result of the element's own type, and the strided vector forms for real elements.
//
// In the array forms the result is the accumulator: every step is stored into the result's
// format, so the running value is rounded to the element's precision at each step, and an x87
// overflow or underflow of a step traps at that store under the thread's control word. PROD
// ends the walk at a zero product (negative zero included; a NaN is not zero). The vector forms
// keep the running value in extended precision and round once, at the end. The hexadecimal
// float arrays convert each element part to the IEEE format of the result first.
//
// The complex products (hexadecimal elements after their conversion) go through the math
// library's register-form complex multiplies, found by name in the math library the first time a
// product needs one: the library does not link the math library, so that a program without math
// never loads it. When it cannot be loaded the product raises ERROR and leaves the result
// unchanged.
#include <atomic>
#include <cstring>
#include <type_traits>

#include "builtins/arrays/complex_float.h"
#include "builtins/arrays/walk.h"
#include "builtins/math_library.h"
#include "plrtlib/arrays.h"
#include "plrtlib/services.h"

namespace plrt::arrays {
namespace {

// An element format: the C type of one part (long double for the 10-byte extended value) and
// the distance of an imaginary part from its real part.
template <class T, int Imaginary>
struct Format {
    using Value = T;
    static constexpr int kPart = sizeof(T) > 8 ? 10 : int(sizeof(T));
    static constexpr int kImaginary = Imaginary;
    static T load(const uint8_t* p) {
        T v = 0;
        std::memcpy(&v, p, kPart);
        return v;
    }
    static void put(uint8_t* p, T v) { std::memcpy(p, &v, kPart); }
};
using Short = Format<float, 4>;
using Long = Format<double, 8>;
using Extended = Format<long double, 16>;

// The running value lives in a volatile cell of the element's format, so that every step is
// stored (rounded, and trapping on overflow) before the next one reads it.
template <class F, class Source = F>
void float_prod(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected) {
    if (!valid_array(array, ad) || !result)
        return;
    using T = typename F::Value;
    volatile T acc = 1;
    const int32_t stride = ad->dim[ad->dimensions - 1].multiplier;
    walk(static_cast<const uint8_t*>(array), ad, not_connected && *not_connected, [&](const uint8_t* p, int32_t n) {
        for (int32_t k = 0; k < n; ++k, p += stride) {
            acc = acc * Source::load(p);
            if (acc == 0)
                return true;
        }
        return false;
    });
    F::put(static_cast<uint8_t*>(result), acc);
}

template <class F, bool Complex, class Source = F>
void float_sum(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected) {
    if (!valid_array(array, ad) || !result)
        return;
    using T = typename F::Value;
    volatile T re = 0, im = 0;
    const int32_t stride = ad->dim[ad->dimensions - 1].multiplier;
    walk(static_cast<const uint8_t*>(array), ad, not_connected && *not_connected, [&](const uint8_t* p, int32_t n) {
        for (int32_t k = 0; k < n; ++k, p += stride) {
            if constexpr (Complex)
                im = im + Source::load(p + Source::kImaginary);
            re = re + Source::load(p);
        }
        return false;
    });
    auto* r = static_cast<uint8_t*>(result);
    F::put(r, re);
    if constexpr (Complex)
        F::put(r + F::kImaginary, im);
}

// Hexadecimal float elements (big-endian, base 16, excess 64; 4, 8 or 16 bytes a part), each part
// converted to the IEEE format F of the result before it is used.
template <class F, uint8_t Flags, uint8_t Precision, int Part>
struct Hexadecimal {
    static constexpr int kImaginary = Part;
    static typename F::Value load(const uint8_t* p) {
        static constexpr ArithDescriptor source{kTypeFloat, uint8_t(Flags | kArithHost), Precision, 0x80};
        static constexpr ArithDescriptor target{kTypeFloat, Flags, Precision, 0x80};
        uint8_t cell[16] = {};
        _KVAPCYFF(p, &source, cell, &target);
        return F::load(cell);
    }
};
using HexShort = Hexadecimal<Short, 0, 0x15, 4>;
using HexLong = Hexadecimal<Long, kArithLong, 0x35, 8>;
using HexExtended = Hexadecimal<Extended, uint8_t(kArithLong | kArithExtended), 0x40, 16>;

// A register-form complex multiply of the math library; null (after ERROR) when the library or
// the entry cannot be found. A found entry is kept; a failure is not, so a later call tries again.
void* multiply_entry(std::atomic<void*>& kept, const char* name) {
    if (void* e = kept.load(std::memory_order_acquire))
        return e;
    void* e = nullptr;
    if (!builtins::math_library_entries(&name, 1, &e)) {
        raise_bad_array();
        return nullptr;
    }
    // Another thread may have kept the same entry first: the library stays loaded either way.
    void* expected = nullptr;
    return kept.compare_exchange_strong(expected, e, std::memory_order_acq_rel) ? e : expected;
}

std::atomic<void*> g_multiply_T{nullptr};
std::atomic<void*> g_multiply_E{nullptr};
std::atomic<void*> g_multiply_R{nullptr};

}  // namespace

void* ComplexShortMultiply::entry() { return multiply_entry(g_multiply_T, "_ZARTTMLT"); }
void* ComplexLongMultiply::entry() { return multiply_entry(g_multiply_E, "_ZARTEMLT"); }
void* ComplexExtendedMultiply::entry() { return multiply_entry(g_multiply_R, "_ZARTRMLT"); }

namespace {

// A complex element format with its multiply.
struct ComplexShort : ComplexShortMultiply {
    using F = Short;
};
struct ComplexLong : ComplexLongMultiply {
    using F = Long;
};
struct ComplexExtended : ComplexExtendedMultiply {
    using F = Extended;
};

// The complex array PROD: the running product is stored in the result's format after every
// element (by the multiply's call) and the walk ends when both parts are zero. Elements of
// another format (hexadecimal) are converted into a cell of the result's format first.
template <class C, class Source = typename C::F>
void complex_prod(const void* array, const ArrayDescriptor* ad, void* result, const uint8_t* not_connected) {
    if (!valid_array(array, ad) || !result)
        return;
    void* e = C::entry();
    if (!e)
        return;
    typename C::F::Value acc[2] = {1, 0};
    const int32_t stride = ad->dim[ad->dimensions - 1].multiplier;
    walk(static_cast<const uint8_t*>(array), ad, not_connected && *not_connected, [&](const uint8_t* p, int32_t n) {
        for (int32_t k = 0; k < n; ++k, p += stride) {
            if constexpr (std::is_same_v<Source, typename C::F>) {
                C::multiply(e, acc, p);
            } else {
                uint8_t cell[2 * C::F::kImaginary];
                C::F::put(cell, Source::load(p));
                C::F::put(cell + C::F::kImaginary, Source::load(p + Source::kImaginary));
                C::multiply(e, acc, cell);
            }
            if (acc[0] == 0 && acc[1] == 0)
                return true;
        }
        return false;
    });
    auto* r = static_cast<uint8_t*>(result);
    C::F::put(r, acc[0]);
    C::F::put(r + C::F::kImaginary, acc[1]);
}

// The complex vector PROD: every element is multiplied in, a zero product included; out receives
// the pair as extended values. Without the multiply the answer is (1, 0), after ERROR.
template <class C>
void vector_complex_prod(const void* a, int32_t count, int32_t stride, long double* out) {
    typename C::F::Value acc[2] = {1, 0};
    if (count > 0) {
        if (void* e = C::entry()) {
            for (const auto* p = static_cast<const uint8_t*>(a); count > 0; --count, p += stride)
                C::multiply(e, acc, p);
        }
    }
    out[0] = acc[0];
    out[1] = acc[1];
}

// The vector forms: extended accumulation, one rounding at the end.
template <class F>
long double vector_prod(const void* a, int32_t count, int32_t stride) {
    const auto* p = static_cast<const uint8_t*>(a);
    long double acc = 1.0L;
    for (; count > 0; --count, p += stride)
        acc *= F::load(p);
    volatile typename F::Value rounded = typename F::Value(acc);
    return rounded;
}

template <class F>
long double vector_sum(const void* a, int32_t count, int32_t stride) {
    const auto* p = static_cast<const uint8_t*>(a);
    long double acc = 0.0L;
    for (; count > 0; --count, p += stride)
        acc += F::load(p);
    volatile typename F::Value rounded = typename F::Value(acc);
    return rounded;
}

// The complex vector SUM: each part summed in the element's format, the imaginary part first;
// out receives the pair as extended values (the assembly shell loads them onto the x87 stack).
template <class F>
void vector_complex_sum(const void* a, int32_t count, int32_t stride, long double* out) {
    const auto* p = static_cast<const uint8_t*>(a);
    using T = typename F::Value;
    volatile T re = 0, im = 0;
    for (; count > 0; --count, p += stride) {
        im = im + F::load(p + F::kImaginary);
        re = re + F::load(p);
    }
    out[0] = re;
    out[1] = im;
}

}  // namespace
}  // namespace plrt::arrays

using namespace plrt::arrays;

extern "C" {
RT_MODULE_LOCAL void plrt_vector_sum_T(const void* a, int32_t n, int32_t s, long double* out) {
    vector_complex_sum<Short>(a, n, s, out);
}
RT_MODULE_LOCAL void plrt_vector_sum_E(const void* a, int32_t n, int32_t s, long double* out) {
    vector_complex_sum<Long>(a, n, s, out);
}
RT_MODULE_LOCAL void plrt_vector_sum_R(const void* a, int32_t n, int32_t s, long double* out) {
    vector_complex_sum<Extended>(a, n, s, out);
}
RT_MODULE_LOCAL void plrt_vector_prod_T(const void* a, int32_t n, int32_t s, long double* out) {
    vector_complex_prod<ComplexShort>(a, n, s, out);
}
RT_MODULE_LOCAL void plrt_vector_prod_E(const void* a, int32_t n, int32_t s, long double* out) {
    vector_complex_prod<ComplexLong>(a, n, s, out);
}
RT_MODULE_LOCAL void plrt_vector_prod_R(const void* a, int32_t n, int32_t s, long double* out) {
    vector_complex_prod<ComplexExtended>(a, n, s, out);
}
}

extern "C" {

void _KVAPAPFA(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_prod<Short>(a, d, r, nc); }
void _KVAPAPFC(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_prod<Long>(a, d, r, nc); }
void _KVAPAPFE(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_prod<Extended>(a, d, r, nc); }
void _KVAPAPFB(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { complex_prod<ComplexShort>(a, d, r, nc); }
void _KVAPAPFD(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { complex_prod<ComplexLong>(a, d, r, nc); }
void _KVAPAPFF(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { complex_prod<ComplexExtended>(a, d, r, nc); }
void _KVAPASFA(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Short, false>(a, d, r, nc); }
void _KVAPASFC(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Long, false>(a, d, r, nc); }
void _KVAPASFE(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Extended, false>(a, d, r, nc); }
void _KVAPASFB(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Short, true>(a, d, r, nc); }
void _KVAPASFD(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Long, true>(a, d, r, nc); }
void _KVAPASFF(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Extended, true>(a, d, r, nc); }

void _KVAPAPHA(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_prod<Short, HexShort>(a, d, r, nc); }
void _KVAPAPHC(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_prod<Long, HexLong>(a, d, r, nc); }
void _KVAPAPHE(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_prod<Extended, HexExtended>(a, d, r, nc); }
void _KVAPAPHB(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { complex_prod<ComplexShort, HexShort>(a, d, r, nc); }
void _KVAPAPHD(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { complex_prod<ComplexLong, HexLong>(a, d, r, nc); }
void _KVAPAPHF(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { complex_prod<ComplexExtended, HexExtended>(a, d, r, nc); }
void _KVAPASHA(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Short, false, HexShort>(a, d, r, nc); }
void _KVAPASHC(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Long, false, HexLong>(a, d, r, nc); }
void _KVAPASHE(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Extended, false, HexExtended>(a, d, r, nc); }
void _KVAPASHB(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Short, true, HexShort>(a, d, r, nc); }
void _KVAPASHD(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Long, true, HexLong>(a, d, r, nc); }
void _KVAPASHF(const void* a, const ArrayDescriptor* d, void* r, const uint8_t* nc) { float_sum<Extended, true, HexExtended>(a, d, r, nc); }

long double _KVAPMSAP(const void* a, int32_t n, int32_t s) { return vector_prod<Short>(a, n, s); }
long double _KVAPMSAS(const void* a, int32_t n, int32_t s) { return vector_sum<Short>(a, n, s); }
long double _KVAPMDAP(const void* a, int32_t n, int32_t s) { return vector_prod<Long>(a, n, s); }
long double _KVAPMDAS(const void* a, int32_t n, int32_t s) { return vector_sum<Long>(a, n, s); }
long double _KVAPMQAP(const void* a, int32_t n, int32_t s) { return vector_prod<Extended>(a, n, s); }
long double _KVAPMQAS(const void* a, int32_t n, int32_t s) { return vector_sum<Extended>(a, n, s); }

}  // extern "C"
