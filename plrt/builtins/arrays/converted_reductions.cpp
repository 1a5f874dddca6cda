// The array reductions whose elements are converted before they are combined: SUM and PROD over
// numeric-picture arrays, PROD of fixed-point arrays with a float result, and SUM and PROD over
// bit-string and character-string arrays. Each is built once over a family of conversion
// entries, native and host (the host twins read EBCDIC images and texts).
//
// Float results are the accumulator, rounded to their format at every step; fixed results are a
// 32-bit binary accumulator (bit strings) or the FIXED DECIMAL(31) accumulator assigned to the
// target (pictures, character strings), with FIXEDOVERFLOW where the accumulator overflows. A
// condition raised inside a conversion leaves the value the conversion left when its ON-unit
// returns. Complex float products go through the math library's complex multiplies; complex
// decimal products form each part exactly and keep it in 31 digits.
#include <cstring>

#include "builtins/arrays/complex_float.h"
#include "builtins/arrays/fixed_decimal.h"
#include "builtins/arrays/walk.h"
#include "convert/convert_internal.h"
#include "convert/picture.h"
#include "plrtlib/arrays.h"
#include "plrtlib/services.h"

namespace plrt::arrays {
namespace {

using Arith = void (*)(const void*, const ArithDescriptor*, void*, const ArithDescriptor*);
using FromString = void (*)(const void*, const void*, const StringDescriptor*, void*, const ArithDescriptor*);

struct Family {
    Arith binary_to_float, decimal_to_float, picture_to_float, picture_to_decimal, decimal_to_decimal;
    FromString bits_to_binary, chars_to_decimal;
};
constexpr Family kNative{_KVAPCNF, _KVAPCEDF, _KVAPCMPF, _KVAPCMPD, _KVAPCKDD, _KVAPCPBX, _KVAPCCD};
constexpr Family kHost{_KVAPHNF, _KVAPHEDF, _KVAPHMPF, _KVAPHMPD, _KVAPHKDD, _KVAPHPBX, _KVAPHCD};

// A float accumulator of the result's format, rounded at every step, with its complex multiply.
template <class T, class M>
struct FloatResult {
    using Multiply = M;
    static constexpr int kPart = sizeof(T) > 8 ? 10 : int(sizeof(T));
    static constexpr int kImaginary = sizeof(T) > 8 ? 16 : int(sizeof(T));
    static T read(const uint8_t* cell) {
        T v = 0;
        std::memcpy(&v, cell, kPart);
        return v;
    }
    static void put(uint8_t* p, T v) { std::memcpy(p, &v, kPart); }
};

// Runs f with the C type of the float result the descriptor names.
template <class F>
void with_float_result(const ArithDescriptor* rd, F&& f) {
    if (rd->flags & kArithExtended)
        f(FloatResult<long double, ComplexExtendedMultiply>{});
    else if (rd->flags & kArithLong)
        f(FloatResult<double, ComplexLongMultiply>{});
    else
        f(FloatResult<float, ComplexShortMultiply>{});
}

bool checked(const void* array, const ArrayDescriptor* ad, const void* a, const void* b, const void* c) {
    return valid_array(array, ad) && a && b && c;
}

int32_t stride_of(const ArrayDescriptor* ad) { return ad->dim[ad->dimensions - 1].multiplier; }
bool flag(const uint8_t* not_connected) { return not_connected && *not_connected; }

// ---- Float results: pictures and PROD of fixed elements ----

// The complex float PROD over elements whose parts convert by convert(part, temporary): the
// converted pair and the running product go to the complex multiply, which stores the product
// in the result's format; the walk ends when both parts are zero.
template <class R, class Convert>
void complex_float_prod(int part_size, const uint8_t* array, const ArrayDescriptor* ad, uint8_t* result, bool nc,
                        Convert&& convert) {
    using M = typename R::Multiply;
    void* e = M::entry();
    if (!e)
        return;
    typename M::Value acc[2] = {1, 0};
    const int32_t stride = stride_of(ad);
    walk(array, ad, nc, [&](const uint8_t* p, int32_t n) {
        for (int32_t k = 0; k < n; ++k, p += stride) {
            uint8_t re[16] = {}, im[16] = {};
            convert(p, re);
            convert(p + part_size, im);
            uint8_t pair[2 * R::kImaginary] = {};   // the parts as the multiply reads an element
            std::memcpy(pair, re, R::kPart);
            std::memcpy(pair + R::kImaginary, im, R::kPart);
            M::multiply(e, acc, pair);
            if (acc[0] == 0 && acc[1] == 0)
                return true;
        }
        return false;
    });
    R::put(result, acc[0]);
    R::put(result + R::kImaginary, acc[1]);
}

// The float reduction over elements whose parts convert by convert(part, temporary); the
// imaginary part lies part_size after the real part.
template <class R, class Convert>
void float_reduce(bool prod, bool complex, int part_size, const uint8_t* array, const ArrayDescriptor* ad,
                  uint8_t* result, bool nc, Convert&& convert) {
    if (prod && complex) {
        complex_float_prod<R>(part_size, array, ad, result, nc, convert);
        return;
    }
    using T = decltype(R::read(nullptr));
    volatile T re = prod ? 1 : 0, im = 0;
    const int32_t stride = stride_of(ad);
    walk(array, ad, nc, [&](const uint8_t* p, int32_t n) {
        for (int32_t k = 0; k < n; ++k, p += stride) {
            uint8_t cell[16] = {};
            if (complex && !prod) {
                convert(p + part_size, cell);
                im = im + R::read(cell);
            }
            convert(p, cell);
            if (prod) {
                re = re * R::read(cell);
                if (re == 0)
                    return true;
            } else {
                re = re + R::read(cell);
            }
        }
        return false;
    });
    R::put(result, re);
    if (complex)
        R::put(result + R::kImaginary, im);
}

void float_pictures(bool prod, const Family& f, const void* array, const ArrayDescriptor* ad, const uint8_t* picture,
                    void* result, const ArithDescriptor* rd, const uint8_t* nc) {
    if (!checked(array, ad, picture, result, rd))
        return;
    const bool complex = rd->flags & kArithComplex;
    ArithDescriptor part = *rd;
    part.flags &= uint8_t(~kArithComplex);
    const int image = reinterpret_cast<const convert::PictureHeader*>(picture)->image_length;
    with_float_result(rd, [&](auto r) {
        float_reduce<decltype(r)>(prod, complex, image, static_cast<const uint8_t*>(array), ad,
                                  static_cast<uint8_t*>(result), flag(nc), [&](const uint8_t* p, uint8_t* cell) {
                                      f.picture_to_float(p, reinterpret_cast<const ArithDescriptor*>(picture), cell, &part);
                                  });
    });
}

void prod_to_float(const Family& f, const void* array, const ArrayDescriptor* ad, const ArithDescriptor* ed,
                   void* result, const ArithDescriptor* rd, const uint8_t* nc) {
    if (!checked(array, ad, ed, result, rd))
        return;
    const bool complex = ed->flags & kArithComplex;
    ArithDescriptor part = *rd, element = *ed;
    part.flags &= uint8_t(~kArithComplex);
    element.flags &= uint8_t(~kArithComplex);
    // The distance of an imaginary part from its real part.
    Arith convert;
    int part_size;
    if (ed->type == kTypeFixedBinary) {
        convert = f.binary_to_float;
        part_size = convert::fixed_binary_size(ed);
    } else if (ed->type == kTypeFixedDecimal) {
        convert = f.decimal_to_float;
        part_size = convert::fixed_decimal_size(ed->precision);
    } else {
        convert = f.picture_to_float;
        part_size = reinterpret_cast<const convert::PictureHeader*>(ed)->image_length;
    }
    // A picture descriptor goes to its conversion whole; an arithmetic one as a real part's.
    const ArithDescriptor* described = ed->type <= kTypeFixedDecimal ? &element : ed;
    with_float_result(rd, [&](auto r) {
        float_reduce<decltype(r)>(true, complex, part_size, static_cast<const uint8_t*>(array), ad,
                                  static_cast<uint8_t*>(result), flag(nc),
                                  [&](const uint8_t* p, uint8_t* cell) { convert(p, described, cell, &part); });
    });
}

// ---- Fixed results: fixed pictures and strings ----

// The FIXED DECIMAL(31) reduction over elements whose parts convert to 16 packed bytes by
// convert(part, cell); rows_stop says whether a zero product in a later row ends the walk (the
// string PROD only ends the row).
template <class Convert>
void decimal_reduce(bool prod, bool complex, int part_size, bool rows_stop, const uint8_t* array,
                    const ArrayDescriptor* ad, bool nc, Decimal31* re, Decimal31* im, Convert&& convert) {
    const int32_t stride = stride_of(ad);
    bool first_row = true;
    re->lo = prod ? 1 : 0;
    walk(array, ad, nc, [&](const uint8_t* p, int32_t n) {
        bool zero = false;
        for (int32_t k = 0; k < n && !zero; ++k, p += stride) {
            uint8_t cell[16];
            if (complex && prod) {
                uint8_t imaginary[16];
                convert(p, cell);
                convert(p + part_size, imaginary);
                complex_multiply(re, im, decimal_part(cell, 31), decimal_part(imaginary, 31));
                zero = re->is_zero() && im->is_zero();
                continue;
            }
            if (complex) {
                convert(p + part_size, cell);
                im->add(decimal_part(cell, 31));
            }
            convert(p, cell);
            if (prod) {
                if (multiply(re, decimal_part(cell, 31)))
                    raise_fixed_overflow();
                zero = re->is_zero();
            } else {
                re->add(decimal_part(cell, 31));
            }
        }
        const bool stop = zero && (rows_stop || first_row);
        first_row = false;
        return stop;
    });
}

void fixed_pictures(bool prod, const Family& f, const void* array, const ArrayDescriptor* ad, const uint8_t* picture,
                    void* target, const ArithDescriptor* td, const uint8_t* nc) {
    if (!checked(array, ad, picture, target, td))
        return;
    const auto* pic = reinterpret_cast<const convert::PictureHeader*>(picture);
    // PROD takes complex from the target, SUM from the picture.
    const bool complex = prod ? (td->flags & kArithComplex) : (pic->flags & kArithComplex);
    ArithDescriptor w = working(td);
    w.flags &= uint8_t(~kArithComplex);
    // SUM converts to the picture's own precision and scale, then widens the digits.
    ArithDescriptor own{kTypeFixedDecimal, 0, pic->precision, pic->scale_plus_128};
    const auto* pd = reinterpret_cast<const ArithDescriptor*>(picture);
    Decimal31 re, im;
    decimal_reduce(prod, complex, pic->image_length, true, static_cast<const uint8_t*>(array), ad, flag(nc), &re, &im,
                   [&](const uint8_t* p, uint8_t* cell) {
                       std::memset(cell, 0, 16);
                       if (prod) {
                           f.picture_to_decimal(p, pd, cell, &w);
                       } else {
                           const int bytes = convert::fixed_decimal_size(own.precision);
                           uint8_t part[16] = {};
                           f.picture_to_decimal(p, pd, part, &own);
                           std::memcpy(cell + 16 - bytes, part, size_t(bytes));
                       }
                   });
    wrap_or_overflow(&re);
    assign_decimal(re, td, static_cast<uint8_t*>(target), f.decimal_to_decimal);
    if (complex) {
        wrap_or_overflow(&im);
        assign_decimal(im, td, static_cast<uint8_t*>(target) + convert::fixed_decimal_size(td->precision),
                       f.decimal_to_decimal);
    }
}

void strings(bool prod, const Family& f, const void* array, const ArrayDescriptor* ad, const void* type, void* target,
             const ArithDescriptor* td, const uint8_t* nc) {
    if (!checked(array, ad, target, td, td))
        return;
    const auto* ed = static_cast<const StringDescriptor*>(ad->element_descriptor());
    const auto* a = static_cast<const uint8_t*>(array);
    if (td->type == kTypeFixedBinary) {
        // Bit strings: a 32-bit accumulator; the sum exact, FIXEDOVERFLOW outside 32 bits.
        const int32_t stride = stride_of(ad);
        int64_t sum = 0;
        int32_t acc = 1;
        bool first_row = true;
        walk(a, ad, flag(nc), [&](const uint8_t* p, int32_t n) {
            bool zero = false;
            for (int32_t k = 0; k < n && !zero; ++k, p += stride) {
                int32_t v = 0;
                f.bits_to_binary(p, type, ed, &v, td);
                if (prod) {
                    const int64_t x = int64_t(acc) * v;
                    acc = int32_t(uint32_t(uint64_t(x)));
                    if (x != int64_t(acc))
                        raise_fixed_overflow();
                    zero = acc == 0;
                } else {
                    sum += v;
                }
            }
            const bool stop = zero && first_row;
            first_row = false;
            return stop;
        });
        if (prod) {
            *static_cast<int32_t*>(target) = acc;
        } else {
            const int32_t r = int32_t(uint32_t(uint64_t(sum)));
            if (sum != int64_t(r))
                raise_fixed_overflow();
            *static_cast<int32_t*>(target) = r;
        }
        return;
    }
    ArithDescriptor w = working(td);
    w.flags &= uint8_t(~kArithComplex);
    Decimal31 re, im;
    decimal_reduce(prod, false, 0, false, a, ad, flag(nc), &re, &im, [&](const uint8_t* p, uint8_t* cell) {
        std::memset(cell, 0, 16);
        f.chars_to_decimal(p, type, ed, cell, &w);
    });
    wrap_or_overflow(&re);
    assign_decimal(re, td, static_cast<uint8_t*>(target), f.decimal_to_decimal);
}

}  // namespace
}  // namespace plrt::arrays

using namespace plrt::arrays;

extern "C" {

void _KVAPAPPF(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* r, const ArithDescriptor* rd, const uint8_t* nc) {
    float_pictures(true, kNative, a, d, pic, r, rd, nc);
}
void _KVAPASPF(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* r, const ArithDescriptor* rd, const uint8_t* nc) {
    float_pictures(false, kNative, a, d, pic, r, rd, nc);
}
void _KVAPAPPG(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* r, const ArithDescriptor* rd, const uint8_t* nc) {
    float_pictures(true, kHost, a, d, pic, r, rd, nc);
}
void _KVAPASPG(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* r, const ArithDescriptor* rd, const uint8_t* nc) {
    float_pictures(false, kHost, a, d, pic, r, rd, nc);
}
void _KVAPAPPX(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* t, const ArithDescriptor* td, const uint8_t* nc) {
    fixed_pictures(true, kNative, a, d, pic, t, td, nc);
}
void _KVAPASPX(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* t, const ArithDescriptor* td, const uint8_t* nc) {
    fixed_pictures(false, kNative, a, d, pic, t, td, nc);
}
void _KVAPAPPY(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* t, const ArithDescriptor* td, const uint8_t* nc) {
    fixed_pictures(true, kHost, a, d, pic, t, td, nc);
}
void _KVAPASPY(const void* a, const ArrayDescriptor* d, const uint8_t* pic, void* t, const ArithDescriptor* td, const uint8_t* nc) {
    fixed_pictures(false, kHost, a, d, pic, t, td, nc);
}
void _KVAPAPQA(const void* a, const ArrayDescriptor* d, const ArithDescriptor* ed, void* r, const ArithDescriptor* rd, const uint8_t* nc) {
    prod_to_float(kNative, a, d, ed, r, rd, nc);
}
void _KVAPAPQB(const void* a, const ArrayDescriptor* d, const ArithDescriptor* ed, void* r, const ArithDescriptor* rd, const uint8_t* nc) {
    prod_to_float(kHost, a, d, ed, r, rd, nc);
}
void _KVAPAPSA(const void* a, const ArrayDescriptor* d, const void* type, void* t, const ArithDescriptor* td, const uint8_t* nc) {
    strings(true, kNative, a, d, type, t, td, nc);
}
void _KVAPASSA(const void* a, const ArrayDescriptor* d, const void* type, void* t, const ArithDescriptor* td, const uint8_t* nc) {
    strings(false, kNative, a, d, type, t, td, nc);
}
void _KVAPAPSB(const void* a, const ArrayDescriptor* d, const void* type, void* t, const ArithDescriptor* td, const uint8_t* nc) {
    strings(true, kHost, a, d, type, t, td, nc);
}
void _KVAPASSB(const void* a, const ArrayDescriptor* d, const void* type, void* t, const ArithDescriptor* td, const uint8_t* nc) {
    strings(false, kHost, a, d, type, t, td, nc);
}

}  // extern "C"
