// PROD and SUM of arrays of FIXED BINARY and FIXED DECIMAL elements with a fixed-point result,
// native and host twins from one template (they differ in the decimal assignment entry only).
//
// Binary elements (1, 2 or 4 bytes, signed or unsigned, native or big-endian) are accumulated
// in 32 bits and stored into a FIXED BINARY(31) target; decimal elements in a FIXED DECIMAL(31)
// accumulator assigned to the target through the decimal-to-decimal conversion, which raises
// SIZE when the value does not fit. SUM is exact; a sum that does not fit the accumulator, or a
// product step that does not, raises FIXEDOVERFLOW, and the accumulator keeps its low-order
// bits or digits. PROD ends the walk at the first zero product. Packed elements with a bad digit
// or sign raise ERROR and count as +0 when the ON-unit returns.
//
// A complex binary PROD multiplies through the complex FIXED BINARY multiply, which raises
// FIXEDOVERFLOW for a part outside 32 bits; a complex decimal PROD forms each part of the
// product exactly from the old accumulator and keeps it in 31 digits.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "builtins/arrays/fixed_decimal.h"
#include "builtins/arrays/walk.h"
#include "builtins/vector_scans.h"
#include "convert/convert_internal.h"
#include "plrtlib/arrays.h"
#include "plrtlib/complex_fixed.h"

namespace plrt::arrays {
namespace {

using convert::fixed_binary_size;
using convert::fixed_decimal_size;

template <class T, bool Host>
T load_part(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (Host && sizeof(T) == 2)
        v = T(__builtin_bswap16(uint16_t(v)));
    else if constexpr (Host && sizeof(T) == 4)
        v = T(__builtin_bswap32(uint32_t(v)));
    return v;
}

// The binary loops over the elements of one part size and byte order. Sums are exact in 64
// bits: 2^31 elements of 32 bits cannot overflow them.
template <class T, bool Host>
struct BinaryLoops {
    static void sum(const uint8_t* p, int32_t count, int32_t stride, bool complex, int64_t* re, int64_t* im) {
        int64_t r = *re, i = *im;
        if (complex) {
            for (int32_t n = 0; n < count; ++n, p += stride) {
                i += load_part<T, Host>(p + sizeof(T));
                r += load_part<T, Host>(p);
            }
        } else if (sizeof(T) == 4 && !Host && stride == 4) {
            r += builtins::sum_words(p, count, std::is_unsigned_v<T>);
        } else {
            for (int32_t n = 0; n < count; ++n, p += stride)
                r += load_part<T, Host>(p);
        }
        *re = r;
        *im = i;
    }
    // One step of the real product, as the walk makes it: FIXEDOVERFLOW when the step's product
    // leaves 32 bits (the accumulator keeps its low-order bits). True at a zero product.
    static bool step(const uint8_t* p, int32_t* acc) {
        int32_t a = *acc;
        bool overflow;
        if constexpr (std::is_same_v<T, uint32_t>) {
            // An element above 2^31 - 1 does not fit the accumulator's type: the product in 64 bits.
            const int64_t product = int64_t(a) * int64_t(load_part<T, Host>(p));
            a = int32_t(uint32_t(uint64_t(product)));
            overflow = product != int64_t(a);
        } else {
            overflow = __builtin_mul_overflow(a, int32_t(load_part<T, Host>(p)), &a);
        }
        *acc = a;
        if (overflow)
            raise_fixed_overflow();
        return a == 0;
    }
    // Real product; answers true at a zero product. Signed elements go eight at a time in four
    // independent products: where none of the multiplies overflows and the eight elements'
    // product times the accumulator is neither zero nor -2^31, no element is zero, so each step
    // of the walk has at most that product's magnitude, below 2^31: every step fits, and that
    // product is the walk's. Otherwise those eight take the walk's steps one by one.
    static bool prod(const uint8_t* p, int32_t count, int32_t stride, int32_t* acc) {
        int32_t n = 0;
        if constexpr (std::is_signed_v<T>) {
            for (; count - n >= 8; n += 8, p += 8 * stride) {
                int32_t l[4], x;
                bool overflow = false;
                for (int k = 0; k < 4; ++k) {
                    l[k] = load_part<T, Host>(p + k * stride);
                    overflow |= __builtin_mul_overflow(l[k], int32_t(load_part<T, Host>(p + (k + 4) * stride)), &l[k]);
                }
                overflow |= __builtin_mul_overflow(l[0], l[1], &l[0]);
                overflow |= __builtin_mul_overflow(l[2], l[3], &l[2]);
                overflow |= __builtin_mul_overflow(l[0], l[2], &x);
                overflow |= __builtin_mul_overflow(x, *acc, &x);
                if (!overflow && x != 0 && x != INT32_MIN) {
                    *acc = x;
                    continue;
                }
                for (int k = 0; k < 8; ++k)
                    if (step(p + k * stride, acc))
                        return true;
            }
        }
        for (; n < count; ++n, p += stride)
            if (step(p, acc))
                return true;
        return false;
    }
};

template <bool Host>
struct BinaryDispatch {
    template <class F>
    static auto with(const ArithDescriptor* d, F&& f) {
        const bool u = d->flags & kArithUnsigned;
        switch (fixed_binary_size(d)) {
        case 1:
            return u ? f(BinaryLoops<uint8_t, Host>{}) : f(BinaryLoops<int8_t, Host>{});
        case 2:
            return u ? f(BinaryLoops<uint16_t, Host>{}) : f(BinaryLoops<int16_t, Host>{});
        default:
            return u ? f(BinaryLoops<uint32_t, Host>{}) : f(BinaryLoops<int32_t, Host>{});
        }
    }
};

// The binary SUM: exact per row, FIXEDOVERFLOW once when the total leaves 32 bits.
void store_binary_sum(int64_t total, int32_t* target) {
    *target = int32_t(uint32_t(uint64_t(total)));
    if (total != int64_t(*target))
        raise_fixed_overflow();
}

template <bool Host>
void binary_sum(const uint8_t* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, int32_t* target,
                bool not_connected) {
    const bool complex = ed->flags & kArithComplex;
    const int32_t stride = ad->dim[ad->dimensions - 1].multiplier;
    int64_t re = 0, im = 0;
    BinaryDispatch<Host>::with(ed, [&](auto loops) {
        walk(array, ad, not_connected, [&](const uint8_t* p, int32_t n) {
            loops.sum(p, n, stride, complex, &re, &im);
            return false;
        });
        return 0;
    });
    int32_t r, i;
    store_binary_sum(re, &r);
    if (complex)
        store_binary_sum(im, &i);
    target[0] = r;
    if (complex)
        target[1] = i;
}

template <bool Host>
void binary_prod(const uint8_t* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, int32_t* target,
                 bool not_connected) {
    const int32_t stride = ad->dim[ad->dimensions - 1].multiplier;
    int32_t acc = 1;
    BinaryDispatch<Host>::with(ed, [&](auto loops) {
        walk(array, ad, not_connected, [&](const uint8_t* p, int32_t n) { return loops.prod(p, n, stride, &acc); });
        return 0;
    });
    *target = acc;
}

// The complex binary PROD: acc := acc x element through the complex multiply, the accumulator a
// COMPLEX FIXED BINARY(31) and the element described by its part's size, signedness and byte
// order at scale 0.
void binary_complex_prod(const uint8_t* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, int32_t* target,
                         bool not_connected) {
    static constexpr ArithDescriptor kAccumulator{kTypeFixedBinary, kArithComplex | kArithLong, 31, 128};
    const int size = fixed_binary_size(ed);
    const bool u = ed->flags & kArithUnsigned;
    const ArithDescriptor element{
        kTypeFixedBinary,
        uint8_t(kArithComplex | (size == 4 ? kArithLong : 0) | (ed->flags & (kArithUnsigned | kArithHost))),
        uint8_t(size == 1 ? (u ? 8 : 7) : size == 2 ? (u ? 16 : 15) : 31), 128};
    const int32_t stride = ad->dim[ad->dimensions - 1].multiplier;
    int32_t acc[2] = {1, 0};
    walk(array, ad, not_connected, [&](const uint8_t* p, int32_t n) {
        for (int32_t k = 0; k < n; ++k, p += stride) {
            int32_t product[2];
            _KVAPMVUA(acc, &kAccumulator, p, &element, product, &kAccumulator);
            acc[0] = product[0];
            acc[1] = product[1];
            if (acc[0] == 0 && acc[1] == 0)
                return true;
        }
        return false;
    });
    target[0] = acc[0];
    target[1] = acc[1];
}

bool valid_decimal(const ArithDescriptor* ed) {
    if (ed->precision < 1 || ed->precision > 31) {
        raise_bad_array();
        return false;
    }
    return true;
}

void decimal_sum(const uint8_t* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, uint8_t* target,
                 const ArithDescriptor* td, bool not_connected, Assign assign) {
    if (!valid_decimal(ed))
        return;
    const int p = ed->precision;
    const int part = fixed_decimal_size(p);
    const bool complex = ed->flags & kArithComplex;
    const int32_t stride = ad->dim[ad->dimensions - 1].multiplier;
    Decimal31 re, im;
    walk(array, ad, not_connected, [&](const uint8_t* e, int32_t n) {
        for (int32_t k = 0; k < n; ++k, e += stride) {
            if (complex)
                im.add(decimal_part(e + part, p));
            Decimal31 v;
            if (part <= 9 && read_packed(e, p, &v))
                re.add_small(v.lo);
            else
                re.add(decimal_part(e, p));
        }
        return false;
    });
    wrap_or_overflow(&re);
    assign_decimal(re, td, target, assign);
    if (complex) {
        wrap_or_overflow(&im);
        assign_decimal(im, td, target + fixed_decimal_size(td->precision), assign);
    }
}

void decimal_prod(const uint8_t* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, uint8_t* target,
                  const ArithDescriptor* td, bool not_connected, Assign assign) {
    if (!valid_decimal(ed))
        return;
    const int p = ed->precision;
    const int part = fixed_decimal_size(p);
    const bool complex = ed->flags & kArithComplex;
    const int32_t stride = ad->dim[ad->dimensions - 1].multiplier;
    Decimal31 acc, im;
    acc.lo = 1;
    walk(array, ad, not_connected, [&](const uint8_t* e, int32_t n) {
        for (int32_t k = 0; k < n; ++k, e += stride) {
            if (complex) {
                const Decimal31 e_re = decimal_part(e, p), e_im = decimal_part(e + part, p);
                complex_multiply(&acc, &im, e_re, e_im);
                if (acc.is_zero() && im.is_zero())
                    return true;
                continue;
            }
            if (multiply(&acc, decimal_part(e, p)))
                raise_fixed_overflow();
            if (acc.is_zero())
                return true;
        }
        return false;
    });
    assign_decimal(acc, td, target, assign);
    if (complex)
        assign_decimal(im, td, target + fixed_decimal_size(td->precision), assign);
}

void fixed_reduction(bool prod, const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, void* target,
                     const ArithDescriptor* td, const uint8_t* not_connected, Assign assign) {
    if (!valid_array(array, ad) || !ed || !td || !target)
        return;
    const auto* a = static_cast<const uint8_t*>(array);
    const bool nc = not_connected && *not_connected;
    if (ed->type == kTypeFixedBinary) {
        const bool host = ed->flags & kArithHost;
        auto* t = static_cast<int32_t*>(target);
        if (prod && (ed->flags & kArithComplex))
            binary_complex_prod(a, ad, ed, t, nc);
        else if (prod)
            host ? binary_prod<true>(a, ad, ed, t, nc) : binary_prod<false>(a, ad, ed, t, nc);
        else
            host ? binary_sum<true>(a, ad, ed, t, nc) : binary_sum<false>(a, ad, ed, t, nc);
        return;
    }
    auto* t = static_cast<uint8_t*>(target);
    if (prod)
        decimal_prod(a, ad, ed, t, td, nc, assign);
    else
        decimal_sum(a, ad, ed, t, td, nc, assign);
}

}  // namespace
}  // namespace plrt::arrays

using namespace plrt::arrays;

extern "C" {

void _KVAPAPCA(const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, void* target,
               const ArithDescriptor* td, const uint8_t* not_connected) {
    fixed_reduction(true, array, ad, ed, target, td, not_connected, _KVAPCKDD);
}
void _KVAPASCA(const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, void* target,
               const ArithDescriptor* td, const uint8_t* not_connected) {
    fixed_reduction(false, array, ad, ed, target, td, not_connected, _KVAPCKDD);
}
void _KVAPAPCB(const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, void* target,
               const ArithDescriptor* td, const uint8_t* not_connected) {
    fixed_reduction(true, array, ad, ed, target, td, not_connected, _KVAPHKDD);
}
void _KVAPASCB(const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed, void* target,
               const ArithDescriptor* td, const uint8_t* not_connected) {
    fixed_reduction(false, array, ad, ed, target, td, not_connected, _KVAPHKDD);
}

}  // extern "C"
