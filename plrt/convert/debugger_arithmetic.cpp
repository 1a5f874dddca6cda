// Arithmetic on values whose attributes are known only at run time, as arithmetic descriptors:
// the PL/I attribute rules (common attributes of two operands, FLOAT attributes, the result of
// an infix operator) and the compares, prefix minus and infix operations of each class. The
// debugger's expression evaluator is their only caller; it sets the four precision limits once
// (_KVAPZDDI) and calls the others per operation.
//
// FIXED DECIMAL work values are the decimal engine's packed work values (packed_arithmetic.h);
// every temporary lies in a buffer of kWorkBytes, which holds the widest value an operation
// forms (a 62-digit dividend scaled by up to 10^382).
#include <cstring>

#include "builtins/math_library.h"
#include "control/raise.h"
#include "convert/packed_arithmetic.h"
#include "plrtlib/complex_fixed.h"
#include "plrtlib/services.h"
#include "rt/descriptors.h"
#include "rt/x87.h"

namespace {

using plrt::decimal::Work;
using plrt::decimal::kWorkBytes;

enum : uint8_t { kFixedBin = 0, kFixedDec = 1, kFloat = 2, kFixedPic = 5, kFloatPic = 7 };
enum : int32_t { kAdd = 1, kSubtract = 2, kMultiply = 3, kDivide = 4, kPower = 5 };

// N_FD, N_FB, N_LD, N_LB.
uint8_t g_limits[4];
int n_fd() { return g_limits[0]; }
int n_fb() { return g_limits[1]; }
int n_ld() { return g_limits[2]; }
int n_lb() { return g_limits[3]; }

// Bits for d decimal digits: ceil(3.32 d), 53 for 16 digits, 127 above 38 digits.
int bits_for_digits(int d) {
    if (d < 0)
        d = 0;
    if (d > 38)
        return 127;
    if (d == 16)
        return 53;
    return (332 * d + 99) / 100;
}
// Digits for b bits: ceil(b / 3.32).
int digits_for_bits(int b) {
    if (b < 0)
        b = 0;
    if (b > 255)
        b = 255;
    return (100 * b + 331) / 332;
}

bool is_string_type(uint8_t t) { return t >= 8 && t <= 15; }
bool is_bit_type(uint8_t t) { return t == 9 || t == 11; }

uint8_t scale_byte(int q) {
    if (q < -128)
        q = -128;
    if (q > 127)
        q = 127;
    return uint8_t(q + 128);
}

// The storage form of a FLOAT of binary or decimal precision p.
uint8_t binary_form(int p) { return p > 53 ? kArithExtended : (p > 21 ? kArithLong : 0); }
uint8_t decimal_form(int p) { return p > 16 ? kArithExtended : (p >= 7 ? kArithLong : 0); }

// The descriptor a string operand stands for in arithmetic.
ArithDescriptor string_as_arithmetic(uint8_t type) {
    if (is_bit_type(type))
        return {kFixedBin, kArithLong, uint8_t(n_fb()), 128};
    return {kFixedDec, kArithDecimal, uint8_t(n_fd()), 128};
}

ArithDescriptor fixed_binary_copy(const ArithDescriptor& s) {
    ArithDescriptor d = s;
    d.flags &= uint8_t(~(kArithLong | kArithUnsigned | kArithHost));
    if (d.precision > 15)
        d.flags |= kArithLong;
    return d;
}
ArithDescriptor host_cleared(const ArithDescriptor& s) {
    ArithDescriptor d = s;
    d.flags &= uint8_t(~kArithHost);
    return d;
}
ArithDescriptor as_fixed_decimal(const ArithDescriptor& s) {
    ArithDescriptor d = s;
    d.type = kFixedDec;
    return d;
}

ArithDescriptor fixed_dec_to_fixed_bin(const ArithDescriptor& s) {
    int p = bits_for_digits(s.precision) + 1;
    if (p > n_fb())
        p = n_fb();
    const int q = s.scale();
    const int scale = q >= 0 ? bits_for_digits(q) : -bits_for_digits(-q);
    return {kFixedBin, uint8_t((s.flags & kArithComplex) | (p > 15 ? kArithLong : 0)), uint8_t(p), scale_byte(scale)};
}

ArithDescriptor fixed_bin_to_fixed_dec(const ArithDescriptor& s) {
    const int p = s.precision, q = s.scale();
    int digits, scale;
    if (q <= 0) {
        const int d = digits_for_bits(p - q);
        digits = d <= n_fd() ? d : n_fd();
        scale = d <= n_fd() ? 0 : n_fd() - d;
    } else if (q < p) {
        const int d = digits_for_bits(p - q) + q;
        digits = d <= n_fd() ? d : n_fd();
        scale = d <= n_fd() ? q : n_fd() + q - d;
    } else {
        digits = scale = q < n_fd() ? q : n_fd();
    }
    return {kFixedDec, uint8_t((s.flags & kArithComplex) | kArithDecimal), uint8_t(digits), scale_byte(scale)};
}

// The FLOAT helpers leave the scale byte of the out descriptor as it was.
void set_float(ArithDescriptor* out, uint8_t flags, int p) {
    out->type = kFloat;
    out->flags = flags;
    out->precision = uint8_t(p);
}

int clamp_max(int p, int limit) { return p < limit ? p : limit; }
int precision_in_bits(const ArithDescriptor& o) {
    return (o.flags & kArithDecimal) ? bits_for_digits(o.precision) : o.precision;
}

void float_dec_to_float_bin(ArithDescriptor* out, const ArithDescriptor& s) {
    set_float(out, uint8_t(s.flags & ~(kArithDecimal | kArithHost)), clamp_max(bits_for_digits(s.precision), n_lb()));
}
void fixed_bin_to_float_bin(ArithDescriptor* out, const ArithDescriptor& s, const ArithDescriptor& o) {
    int p = s.precision > precision_in_bits(o) ? s.precision : precision_in_bits(o);
    p = clamp_max(p, n_lb());
    set_float(out, uint8_t((s.flags & kArithComplex) | binary_form(p)), p);
}
// FIXED DECIMAL or float numeric PICTURE to FLOAT BINARY.
void decimal_to_float_bin(ArithDescriptor* out, const ArithDescriptor& s, const ArithDescriptor& o) {
    const int b = bits_for_digits(s.precision);
    const int p = clamp_max(b > o.precision ? b : o.precision, n_lb());
    set_float(out, uint8_t((s.flags & kArithComplex) | binary_form(p)), p);
}
// FIXED DECIMAL or float numeric PICTURE to FLOAT DECIMAL.
void decimal_to_float_dec(ArithDescriptor* out, const ArithDescriptor& s, const ArithDescriptor& o) {
    const int p = clamp_max(s.precision > o.precision ? s.precision : o.precision, n_ld());
    set_float(out, uint8_t((s.flags & kArithComplex) | kArithDecimal | decimal_form(p)), p);
}

bool is_decimal(const ArithDescriptor& d) { return d.flags & kArithDecimal; }

// The ERROR of a request the routines cannot carry out (_KVAPERNO's condition).
void raise_error() { plrt::raise_condition(plrt::kCondError, 235, 0x40); }

// The common attributes of the pair (a, b) with a's type code not above b's.
void common_ordered(ArithDescriptor* oa, ArithDescriptor* ob, const ArithDescriptor& a, const ArithDescriptor& b) {
    const bool scales_zero = a.scale() == 0 && b.scale() == 0;
    switch (a.type) {
    case kFixedBin:
        switch (b.type) {
        case kFixedBin:
            *oa = scales_zero ? fixed_binary_copy(a) : fixed_bin_to_fixed_dec(a);
            *ob = scales_zero ? fixed_binary_copy(b) : fixed_bin_to_fixed_dec(b);
            return;
        case kFixedDec:
        case kFixedPic:
            if (scales_zero) {
                *oa = fixed_binary_copy(a);
                *ob = fixed_dec_to_fixed_bin(b);
            } else {
                *oa = fixed_bin_to_fixed_dec(a);
                *ob = as_fixed_decimal(b);
            }
            return;
        case kFloat:
            fixed_bin_to_float_bin(oa, a, b);
            if (is_decimal(b))
                float_dec_to_float_bin(ob, b);
            else
                *ob = host_cleared(b);
            return;
        case kFloatPic:
            fixed_bin_to_float_bin(oa, a, b);
            decimal_to_float_bin(ob, b, a);
            return;
        }
        return;
    case kFixedDec:
        switch (b.type) {
        case kFixedDec:
            *oa = a;
            *ob = b;
            return;
        case kFloat:
            if (is_decimal(b))
                decimal_to_float_dec(oa, a, b);
            else
                decimal_to_float_bin(oa, a, b);
            *ob = host_cleared(b);
            return;
        case kFixedPic:
            *oa = a;
            *ob = as_fixed_decimal(b);
            return;
        case kFloatPic:
            decimal_to_float_dec(oa, a, b);
            decimal_to_float_dec(ob, b, a);
            return;
        }
        return;
    case kFloat:
        switch (b.type) {
        case kFloat:
            if (is_decimal(a) == is_decimal(b)) {
                *oa = host_cleared(a);
                *ob = host_cleared(b);
            } else if (is_decimal(a)) {
                float_dec_to_float_bin(oa, a);
                *ob = host_cleared(b);
            } else {
                *oa = host_cleared(a);
                float_dec_to_float_bin(ob, b);
            }
            return;
        case kFixedPic:
        case kFloatPic:
            *oa = host_cleared(a);
            if (is_decimal(a))
                decimal_to_float_dec(ob, b, a);
            else
                decimal_to_float_bin(ob, b, a);
            return;
        }
        return;
    case kFixedPic:
        if (b.type == kFixedPic) {
            *oa = as_fixed_decimal(a);
            *ob = as_fixed_decimal(b);
        } else if (b.type == kFloatPic) {
            decimal_to_float_dec(oa, a, b);
            decimal_to_float_dec(ob, b, a);
        }
        return;
    case kFloatPic:
        if (b.type == kFloatPic) {
            decimal_to_float_dec(oa, a, b);
            decimal_to_float_dec(ob, b, a);
        }
        return;
    default:
        raise_error();
    }
}

// ---- FIXED BINARY ----

// Reports an overflow. The routines with a report mode report every overflow as one condition:
// mode 0 FIXEDOVERFLOW (a SIZE is signalled as FIXEDOVERFLOW), any other mode SIZE (a
// FIXEDOVERFLOW is signalled as SIZE), as ON-units of the one condition for the other would.
// Elsewhere each condition is raised as itself.
struct Report {
    bool remapped;
    int16_t mode;
    void fixed_overflow() const {
        if (remapped && mode != 0)
            plrt::raise_condition(plrt::kCondSize, plrt::kFamilySize, 0);
        else
            plrt::raise_condition(plrt::kCondFixedOverflow, plrt::kFamilyFixedOverflow, plrt::kSubcodeLibrary);
    }
    void size() const {
        if (remapped && mode == 0)
            plrt::raise_condition(plrt::kCondFixedOverflow, plrt::kFamilyFixedOverflow, 0);
        else
            plrt::raise_condition(plrt::kCondSize, plrt::kFamilySize, plrt::kSubcodeLibrary);
    }
};

int binary_part_size(const ArithDescriptor* d) {
    const int p = d->precision;
    const bool u = d->flags & kArithUnsigned;
    if (p <= 7 || (p == 8 && u))
        return 1;
    if (p <= 15 || (p == 16 && u))
        return 2;
    return 4;
}

int32_t load_binary_part(const void* v, const ArithDescriptor* d, int part) {
    const int n = binary_part_size(d);
    const uint8_t* p = static_cast<const uint8_t*>(v) + part * n;
    const bool u = d->flags & kArithUnsigned;
    if (n == 1)
        return u ? int32_t(p[0]) : int32_t(int8_t(p[0]));
    if (n == 2) {
        uint16_t h;
        std::memcpy(&h, p, 2);
        return u ? int32_t(h) : int32_t(int16_t(h));
    }
    int32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// ASSIGN_REAL_PART and ASSIGN_IMAG_PART: 1- and 2-byte parts are checked against their width
// (SIZE) and stored cut to it after the condition returns; 4-byte parts are stored as they are.
void store_binary_part(void* v, const ArithDescriptor* d, int part, int32_t x, const Report& report) {
    const int n = binary_part_size(d);
    uint8_t* p = static_cast<uint8_t*>(v) + part * n;
    const bool u = d->flags & kArithUnsigned;
    if (n == 1) {
        if (u ? (x < 0 || x > 255) : (x < -128 || x > 127))
            report.size();
        p[0] = uint8_t(x);
    } else if (n == 2) {
        if (u ? (x < 0 || x > 65535) : (x < -32768 || x > 32767))
            report.size();
        const uint16_t h = uint16_t(x);
        std::memcpy(p, &h, 2);
    } else {
        std::memcpy(p, &x, 4);
    }
}

// Copies the parts of a FIXED BINARY value part by part, each a load of its own width (a fault on
// a bad operand address is then one of this library's own instructions).
void copy_binary(uint8_t* to, const void* from, int part_size, int parts) {
    const auto* p = static_cast<const uint8_t*>(from);
    for (int i = 0; i < parts; ++i, p += part_size, to += part_size) {
        switch (part_size) {
        case 1: std::memcpy(to, p, 1); break;
        case 2: std::memcpy(to, p, 2); break;
        default: std::memcpy(to, p, 4); break;
        }
    }
}

int32_t checked_add(int32_t a, int32_t b, const Report& r) {
    int32_t s;
    if (__builtin_add_overflow(a, b, &s))
        r.fixed_overflow();
    return s;
}
int32_t checked_sub(int32_t a, int32_t b, const Report& r) {
    int32_t s;
    if (__builtin_sub_overflow(a, b, &s))
        r.fixed_overflow();
    return s;
}
int32_t checked_mul(int32_t a, int32_t b, const Report& r) {
    int32_t s;
    if (__builtin_mul_overflow(a, b, &s))
        r.fixed_overflow();
    return s;
}
// Truncating division; a zero divisor raises ZERODIVIDE through the processor's divide
// exception (the quotient is then 0), and the one quotient that leaves 32 bits (-2^31 / -1) is
// a FIXEDOVERFLOW.
int32_t truncating_div(int32_t a, int32_t b, const Report& r) {
    if (b == 0) {
        plrt::trap_zero_divide();
        return 0;
    }
    if (b == -1 && a == INT32_MIN) {
        r.fixed_overflow();
        return INT32_MIN;
    }
    return a / b;
}
// x ** n: the product of n factors x from 1 (1 for n <= 0), each multiplication checked. The
// factors 0, 1 and -1 give their result at once, and the first overflow ends the product (the
// value is lost), so that no exponent makes the loop long.
int32_t integer_power(int32_t x, int32_t n, const Report& r) {
    if (n <= 0)
        return 1;
    if (x == 0 || x == 1)
        return x;
    if (x == -1)
        return (n & 1) ? -1 : 1;
    int32_t acc = 1;
    for (int32_t i = 0; i < n; ++i) {
        int32_t next;
        if (__builtin_mul_overflow(acc, x, &next)) {
            r.fixed_overflow();
            return next;
        }
        acc = next;
    }
    return acc;
}

void binary_infix(void* result, const ArithDescriptor* rd, const void* x, const ArithDescriptor* xd, int32_t op,
                  const void* y, const ArithDescriptor* yd, const Report& r) {
    const bool xc = xd->flags & kArithComplex, yc = yd->flags & kArithComplex;
    const int32_t xr = load_binary_part(x, xd, 0), yr = load_binary_part(y, yd, 0);
    const int32_t xi = xc ? load_binary_part(x, xd, 1) : 0, yi = yc ? load_binary_part(y, yd, 1) : 0;
    int32_t re = 0, im = 0;
    if (!xc && !yc) {
        switch (op) {
        case kAdd: re = checked_add(xr, yr, r); break;
        case kSubtract: re = checked_sub(xr, yr, r); break;
        case kMultiply: re = checked_mul(xr, yr, r); break;
        case kPower: {
            int32_t n;
            std::memcpy(&n, y, 4);
            re = integer_power(xr, n, r);
            break;
        }
        default: re = truncating_div(xr, yr, r); break;
        }
    } else if (xc && !yc) {
        switch (op) {
        case kAdd: re = checked_add(xr, yr, r); im = xi; break;
        case kSubtract: re = checked_sub(xr, yr, r); im = xi; break;
        case kMultiply: re = checked_mul(xr, yr, r); im = checked_mul(xi, yr, r); break;
        case kPower: {
            int32_t n;
            std::memcpy(&n, y, 4);
            _KVAPMVUD(x, xd, n, result, rd);
            return;
        }
        default: re = truncating_div(xr, yr, r); im = truncating_div(xi, yr, r); break;
        }
    } else if (!xc && yc) {
        switch (op) {
        case kAdd: re = checked_add(xr, yr, r); im = yi; break;
        case kSubtract: re = checked_sub(xr, yr, r); im = checked_sub(0, yi, r); break;
        case kMultiply: re = checked_mul(xr, yr, r); im = checked_mul(xr, yi, r); break;
        case kPower: raise_error(); return;   // a complex exponent has no FIXED power
        default: _KVAPMVUC(x, xd, y, yd, result, rd); return;
        }
    } else {
        switch (op) {
        case kAdd: re = checked_add(xr, yr, r); im = checked_add(xi, yi, r); break;
        case kSubtract: re = checked_sub(xr, yr, r); im = checked_sub(xi, yi, r); break;
        case kMultiply: _KVAPMVUA(x, xd, y, yd, result, rd); return;
        case kPower: raise_error(); return;   // a complex exponent has no FIXED power
        default: _KVAPMVUB(x, xd, y, yd, result, rd); return;
        }
    }
    store_binary_part(result, rd, 0, re, r);
    if (rd->flags & kArithComplex)
        store_binary_part(result, rd, 1, im, r);
}

// ---- FLOAT ----

int float_part_size(const ArithDescriptor* d) {
    if (d->flags & kArithExtended)
        return (d->flags & kArithComplex) ? 16 : 10;
    return (d->flags & kArithLong) ? 8 : 4;
}
long double load_float_part(const void* v, const ArithDescriptor* d, int part) {
    const uint8_t* p = static_cast<const uint8_t*>(v) + part * float_part_size(d);
    if (d->flags & kArithExtended)
        return x87::load_extended(p);
    if (d->flags & kArithLong)
        return x87::load_double(p);
    return x87::load_float(p);
}
void store_float_part(void* v, const ArithDescriptor* d, int part, long double x) {
    uint8_t* p = static_cast<uint8_t*>(v) + part * float_part_size(d);
    if (d->flags & kArithExtended)
        x87::store_extended(p, x);
    else if (d->flags & kArithLong)
        x87::store_double(p, x);
    else
        x87::store_float(p, x);
}

// ---- FLOAT powers and complex products and quotients: the math library's callable services ----

// The service's entry, loaded by name (the PL/I library does not name the math library); ERROR
// when it cannot be had.
void* math_service(const char* name) {
    void* entry = nullptr;
    if (!plrt::builtins::math_library_entries(&name, 1, &entry)) {
        raise_error();
        return nullptr;
    }
    return entry;
}

enum FloatForm { kShort, kLong, kExtended };
FloatForm form_of(const ArithDescriptor* d) {
    return (d->flags & kArithExtended) ? kExtended : ((d->flags & kArithLong) ? kLong : kShort);
}

// A complex value for a complex service of the given form: two floats, two doubles, or two
// 16-byte slots of extended values.
struct ComplexArgument {
    alignas(16) uint8_t bytes[32] = {};
    ComplexArgument() = default;
    ComplexArgument(FloatForm form, long double re, long double im) {
        if (form == kShort) {
            x87::store_float(bytes, re);
            x87::store_float(bytes + 4, im);
        } else if (form == kLong) {
            x87::store_double(bytes, re);
            x87::store_double(bytes + 8, im);
        } else {
            x87::store_extended(bytes, re);
            x87::store_extended(bytes + 16, im);
        }
    }
    long double part(FloatForm form, int k) const {
        if (form == kShort)
            return x87::load_float(bytes + 4 * k);
        if (form == kLong)
            return x87::load_double(bytes + 8 * k);
        return x87::load_extended(bytes + 16 * k);
    }
};

// Stores a result computed in `form` (real when im is null) in the result's form; a real
// result of a complex descriptor gets the imaginary part zero.
void store_power(void* result, const ArithDescriptor* rd, long double re, const long double* im) {
    store_float_part(result, rd, 0, re);
    if (rd->flags & kArithComplex)
        store_float_part(result, rd, 1, im ? *im : 0.0L);
}

// x ** n with a FIXED BINARY exponent (its first 32 bits), in x's form (real or complex); x ** y
// in the result's form otherwise, a real operand of a complex power taking the imaginary part 0.
// Each goes to the math library's callable service of its form.
void float_power(void* result, const ArithDescriptor* rd, const void* x, const ArithDescriptor* xd, const void* y,
                 const ArithDescriptor* yd) {
    const bool xc = xd->flags & kArithComplex, yc = yd->flags & kArithComplex, rc = rd->flags & kArithComplex;
    const long double base = load_float_part(x, xd, 0);
    const long double base_im = xc ? load_float_part(x, xd, 1) : 0.0L;
    if (yd->type == kFixedBin) {
        int32_t n;
        std::memcpy(&n, y, 4);
        const FloatForm form = form_of(xd);
        if (xc) {
            static const char* const names[] = {"ZARSTXPI", "ZARSEXPI", "ZARSRXPI"};
            void* e = math_service(names[form]);
            if (!e)
                return;
            const ComplexArgument a(form, base, base_im);
            ComplexArgument r;
            reinterpret_cast<void (*)(const void*, const int32_t*, ConditionToken*, void*)>(e)(a.bytes, &n, nullptr,
                                                                                              r.bytes);
            const long double im = r.part(form, 1);
            store_power(result, rd, r.part(form, 0), &im);
            return;
        }
        static const char* const names[] = {"ZARSSXPI", "ZARSDXPI", "ZARSQXPI"};
        void* e = math_service(names[form]);
        if (!e)
            return;
        switch (form) {
        case kShort: {
            float a, r = 0;
            x87::store_float(&a, base);
            reinterpret_cast<void (*)(const float*, const int32_t*, ConditionToken*, float*)>(e)(&a, &n, nullptr, &r);
            store_power(result, rd, x87::load_float(&r), nullptr);
            return;
        }
        case kLong: {
            double a, r = 0;
            x87::store_double(&a, base);
            reinterpret_cast<void (*)(const double*, const int32_t*, ConditionToken*, double*)>(e)(&a, &n, nullptr, &r);
            store_power(result, rd, x87::load_double(&r), nullptr);
            return;
        }
        case kExtended: {
            long double r = 0;
            reinterpret_cast<void (*)(const long double*, const int32_t*, ConditionToken*, long double*)>(e)(
                &base, &n, nullptr, &r);
            store_power(result, rd, r, nullptr);
            return;
        }
        }
        return;
    }
    const long double exponent = load_float_part(y, yd, 0);
    const FloatForm form = form_of(rd);
    if (rc) {
        static const char* const names[] = {"ZARSTXPT", "ZARSEXPE", "ZARSRXPR"};
        void* e = math_service(names[form]);
        if (!e)
            return;
        const ComplexArgument a(form, base, base_im), b(form, exponent, yc ? load_float_part(y, yd, 1) : 0.0L);
        ComplexArgument r;
        reinterpret_cast<void (*)(const void*, const void*, ConditionToken*, void*)>(e)(a.bytes, b.bytes, nullptr,
                                                                                       r.bytes);
        const long double im = r.part(form, 1);
        store_power(result, rd, r.part(form, 0), &im);
        return;
    }
    if (xc || yc) {   // a complex operand has no real power
        raise_error();
        return;
    }
    static const char* const names[] = {"ZARSSXPS", "ZARSDXPD", "ZARSQXPQ"};
    void* e = math_service(names[form]);
    if (!e)
        return;
    switch (form) {
    case kShort: {
        float a, b, r = 0;
        x87::store_float(&a, base);
        x87::store_float(&b, exponent);
        reinterpret_cast<void (*)(const float*, const float*, ConditionToken*, float*)>(e)(&a, &b, nullptr, &r);
        store_power(result, rd, x87::load_float(&r), nullptr);
        return;
    }
    case kLong: {
        double a, b, r = 0;
        x87::store_double(&a, base);
        x87::store_double(&b, exponent);
        reinterpret_cast<void (*)(const double*, const double*, ConditionToken*, double*)>(e)(&a, &b, nullptr, &r);
        store_power(result, rd, x87::load_double(&r), nullptr);
        return;
    }
    case kExtended: {
        long double r = 0;
        reinterpret_cast<void (*)(const long double*, const long double*, ConditionToken*, long double*)>(e)(
            &base, &exponent, nullptr, &r);
        store_power(result, rd, r, nullptr);
        return;
    }
    }
}

// Complex products and quotients in the result's form (an extended complex value in two 16-byte
// slots, as the services take it).
void complex_product_or_quotient(void* result, const ArithDescriptor* rd, bool product, long double xr, long double xi,
                                 long double yr, long double yi) {
    const FloatForm form = form_of(rd);
    if (!(rd->flags & kArithComplex)) {
        raise_error();
        return;
    }
    static const char* const names[2][3] = {{"ZARSTDVD", "ZARSEDVD", "ZARSRDVD"}, {"ZARSTMLT", "ZARSEMLT", "ZARSRMLT"}};
    void* e = math_service(names[product][form]);
    if (!e)
        return;
    if (form == kShort) {
        float a[2], b[2], r[2] = {};
        x87::store_float(&a[0], xr);
        x87::store_float(&a[1], xi);
        x87::store_float(&b[0], yr);
        x87::store_float(&b[1], yi);
        reinterpret_cast<void (*)(const float*, const float*, ConditionToken*, float*)>(e)(a, b, nullptr, r);
        store_float_part(result, rd, 0, x87::load_float(&r[0]));
        store_float_part(result, rd, 1, x87::load_float(&r[1]));
    } else if (form == kLong) {
        double a[2], b[2], r[2] = {};
        x87::store_double(&a[0], xr);
        x87::store_double(&a[1], xi);
        x87::store_double(&b[0], yr);
        x87::store_double(&b[1], yi);
        reinterpret_cast<void (*)(const double*, const double*, ConditionToken*, double*)>(e)(a, b, nullptr, r);
        store_float_part(result, rd, 0, x87::load_double(&r[0]));
        store_float_part(result, rd, 1, x87::load_double(&r[1]));
    } else {
        uint8_t a[32] = {}, b[32] = {}, r[32] = {};
        x87::store_extended(a, xr);
        x87::store_extended(a + 16, xi);
        x87::store_extended(b, yr);
        x87::store_extended(b + 16, yi);
        reinterpret_cast<void (*)(const uint8_t*, const uint8_t*, ConditionToken*, uint8_t*)>(e)(a, b, nullptr, r);
        store_float_part(result, rd, 0, x87::load_extended(r));
        store_float_part(result, rd, 1, x87::load_extended(r + 16));
    }
}

// ---- FIXED DECIMAL ----

// A packed value in a work buffer of its own.
struct Packed {
    uint8_t buf[kWorkBytes];
    Work w;
};

bool negative_sign(uint8_t b) { return (b & 0x0F) == 0x0B || (b & 0x0F) == 0x0D; }

// The part (0 real, 1 imaginary) of a FIXED DECIMAL value of precision p, as a work value.
void load_packed(Packed& v, const void* data, int p, int part) {
    const int n = p / 2 + 1;
    std::memset(v.buf, 0, sizeof v.buf);
    std::memcpy(v.buf, static_cast<const uint8_t*>(data) + part * n, n);
    v.w = plrt::decimal::strip(Work{v.buf, n});
}
void load_zero(Packed& v) {
    std::memset(v.buf, 0, sizeof v.buf);
    v.buf[0] = 0x0C;
    v.w = Work{v.buf, 1};
}
// Moves w (which may lie in v's own buffer) to the start of v's buffer, the rest cleared.
void copy_work(Packed& v, Work w) {
    std::memmove(v.buf, w.p, w.len);
    std::memset(v.buf + w.len, 0, sizeof v.buf - w.len);
    v.w = Work{v.buf, w.len};
}

// Significant digits of a work value's magnitude (0 for zero).
int digit_count(Work w) {
    w = plrt::decimal::strip(w);
    if (w.len == 1)
        return (w.p[0] >> 4) ? 1 : 0;
    return 2 * w.len - ((w.p[0] >> 4) ? 1 : 2);
}

// Keeps the k low-order digits of v, with its sign.
void keep_low(Packed& v, int k) {
    const int n = k / 2 + 1;
    if (v.w.len > n) {
        std::memmove(v.buf, v.w.p + (v.w.len - n), n);
        std::memset(v.buf + n, 0, sizeof v.buf - n);
        if (!(k & 1))
            v.buf[0] &= 0x0F;
        v.w = plrt::decimal::strip(Work{v.buf, n});
    } else if (v.w.len == n && !(k & 1)) {
        v.w.p[0] &= 0x0F;
        v.w = plrt::decimal::strip(v.w);
    }
}

// v times 10^n (n < 0: divided, truncating), the sign kept. The value starts its buffer, which
// holds the room a shift up needs.
void shift(Packed& v, int n) {
    if (n == 0)
        return;
    if (v.w.p != v.buf)
        copy_work(v, v.w);
    if (n < 0 && -n >= 2 * v.w.len) {
        const bool neg = negative_sign(v.w.p[v.w.len - 1]);
        load_zero(v);
        v.buf[0] = neg ? 0x0D : 0x0C;
        return;
    }
    v.w = plrt::decimal::strip(plrt::decimal::DECIMAL_SHIFT(v.w, n, true));
}

// Converts v of scale s to digits digits at scale q: surplus fraction digits are truncated, and
// integer digits that do not fit are a SIZE (after which the low-order digits are kept), as the
// FIXED DECIMAL to FIXED DECIMAL conversion does.
void fit(Packed& v, long long s, int digits, int q, const Report& r) {
    long long n = q - s;
    const int have = digit_count(v.w);
    if (have == 0) {
        n = 0;
    } else if (n > 0 && have + n > digits) {
        r.size();
        if (n >= digits) {
            load_zero(v);
            return;
        }
    } else if (n < 0 && -n >= have) {
        n = -2 * kWorkBytes;
    }
    shift(v, int(n));
    if (digit_count(v.w) > digits) {
        r.size();
        keep_low(v, digits);
    }
}

// Stores a work value of at most p digits as a packed value of precision p, signs 0xC and 0xD.
void store_packed(void* data, int p, int part, Work w) {
    const int n = p / 2 + 1;
    uint8_t* out = static_cast<uint8_t*>(data) + part * n;
    const bool neg = negative_sign(w.p[w.len - 1]);
    const int len = w.len < n ? w.len : n;
    std::memset(out, 0, n);
    std::memcpy(out + (n - len), w.p + (w.len - len), len);
    out[n - 1] = uint8_t((out[n - 1] & 0xF0) | (neg ? 0x0D : 0x0C));
    if (!(p & 1))
        out[0] &= 0x0F;
}

struct DecOperand {
    const void* data;
    int p, q;
    int part;
};
struct DecResult {
    void* data;
    int p, q;
};

void fit_and_store(Packed& v, long long scale, const DecResult& res, int part, const Report& r) {
    fit(v, scale, res.p, res.q, r);
    store_packed(res.data, res.p, part, v.w);
}

// The working precision of a product or quotient: 3, 7, 11, ... 31; 0 above.
int working_precision(int p) {
    const int w = ((p + 4) / 4) * 4 - 1;
    return w > 31 ? 0 : w;
}

// x + y (op 1) or x - y (any other code), at the common scale in 62 digits.
void real_add(const DecOperand& x, const DecOperand& y, int32_t op, const DecResult& res, int part, const Report& r) {
    Packed a, b, sum;
    load_packed(a, x.data, x.p, x.part);
    load_packed(b, y.data, y.p, y.part);
    const int s = x.q > y.q ? x.q : y.q;
    fit(a, x.q, 62, s, r);
    fit(b, y.q, 62, s, r);
    sum.w = op == kAdd ? plrt::decimal::PACKED_ADD(a.w, b.w, sum.buf) : plrt::decimal::PACKED_SUB(a.w, b.w, sum.buf);
    fit_and_store(sum, s, res, part, r);
}

void real_mpy(const DecOperand& x, const DecOperand& y, const DecResult& res, int part, const Report& r) {
    if (!working_precision(x.p > y.p ? x.p : y.p)) {
        raise_error();
        return;
    }
    Packed a, b, product;
    load_packed(a, x.data, x.p, x.part);
    load_packed(b, y.data, y.p, y.part);
    product.w = plrt::decimal::PACKED_MUL(a.w, b.w, product.buf);
    fit_and_store(product, x.q + y.q, res, part, r);
}

void real_div(const DecOperand& x, const DecOperand& y, const DecResult& res, int part, const Report& r) {
    if (!working_precision(y.p)) {
        raise_error();
        return;
    }
    Packed a, b, quotient, rem, divisor;
    load_packed(a, x.data, x.p, x.part);
    load_packed(b, y.data, y.p, y.part);
    fit(a, 0, 62, 0, r);
    const int e = res.q + y.q - x.q;
    if (e > 0)
        shift(a, e);
    plrt::decimal::DivisionRecord record{};
    record.rem_buf = rem.buf;
    record.divisor_buf = divisor.buf;
    quotient.w = plrt::decimal::PACKED_DIV(a.w, b.w, quotient.buf, record);
    const int qs = res.q > x.q - y.q ? res.q : x.q - y.q;
    fit_and_store(quotient, qs, res, part, r);
}

// x ** n in a 31-digit accumulator whose digits above the 31st are lost without a condition.
// The low 31 digits of a product depend only on the low 31 digits of its factors, so squaring
// gives what n single multiplications give.
void real_exp(const DecOperand& x, int32_t n, const DecResult& res, const Report& r) {
    Packed acc, base, t;
    load_zero(acc);
    acc.buf[0] = 0x1C;
    if (n > 0) {
        load_packed(base, x.data, x.p, x.part);
        keep_low(base, 31);
        for (uint32_t k = uint32_t(n); k; k >>= 1) {
            if (k & 1) {
                t.w = plrt::decimal::PACKED_MUL(acc.w, base.w, t.buf);
                copy_work(acc, t.w);
                keep_low(acc, 31);
            }
            if (k > 1) {
                t.w = plrt::decimal::PACKED_MUL(base.w, base.w, t.buf);
                copy_work(base, t.w);
                keep_low(base, 31);
            }
        }
    }
    fit_and_store(acc, n > 0 ? (long long)n * x.q : 0, res, 0, r);
}

// (a + bi)(c + di): re = ac - bd, im = ad + bc.
void cplx_mpy(const DecOperand& x, const DecOperand& y, const DecResult& res, const Report& r) {
    if (!working_precision(x.p > y.p ? x.p : y.p)) {
        raise_error();
        return;
    }
    Packed a, b, c, d, p1, p2, out;
    load_packed(a, x.data, x.p, 0);
    load_packed(b, x.data, x.p, 1);
    load_packed(c, y.data, y.p, 0);
    load_packed(d, y.data, y.p, 1);
    p1.w = plrt::decimal::PACKED_MUL(a.w, c.w, p1.buf);
    p2.w = plrt::decimal::PACKED_MUL(b.w, d.w, p2.buf);
    out.w = plrt::decimal::PACKED_SUB(p1.w, p2.w, out.buf);
    fit_and_store(out, x.q + y.q, res, 0, r);
    p1.w = plrt::decimal::PACKED_MUL(a.w, d.w, p1.buf);
    p2.w = plrt::decimal::PACKED_MUL(b.w, c.w, p2.buf);
    out.w = plrt::decimal::PACKED_ADD(p1.w, p2.w, out.buf);
    fit_and_store(out, x.q + y.q, res, 1, r);
}

// An imaginary part moved into the result's, its sign inverted when asked (a zero keeps its).
void move_imaginary(const DecOperand& v, bool invert, const DecResult& res, const Report& r) {
    Packed a;
    load_packed(a, v.data, v.p, 1);
    uint8_t& sign = a.w.p[a.w.len - 1];
    if (invert && digit_count(a.w) != 0)
        sign = uint8_t((sign & 0xF0) | (negative_sign(sign) ? 0x0C : 0x0D));
    fit_and_store(a, v.q, res, 1, r);
}

bool valid_decimal(const ArithDescriptor* d) { return d->precision >= 1 && d->precision <= 63; }

void decimal_infix(void* result, const ArithDescriptor* rd, const void* x, const ArithDescriptor* xd, int32_t op,
                   const void* y, const ArithDescriptor* yd, const Report& r) {
    if (!valid_decimal(rd) || !valid_decimal(xd) || !valid_decimal(yd)) {
        raise_error();
        return;
    }
    const bool xc = xd->flags & kArithComplex, yc = yd->flags & kArithComplex;
    const DecResult res{result, rd->precision, rd->scale()};
    const DecOperand xr{x, xd->precision, xd->scale(), 0}, yr{y, yd->precision, yd->scale(), 0};
    const DecOperand xi{x, xd->precision, xd->scale(), 1}, yi{y, yd->precision, yd->scale(), 1};
    const bool rc = rd->flags & kArithComplex;
    auto zero_imaginary = [&] {
        uint8_t zero = 0x0C;
        if (rc)
            store_packed(result, res.p, 1, Work{&zero, 1});
    };
    if (!xc && !yc) {
        switch (op) {
        case kMultiply: real_mpy(xr, yr, res, 0, r); break;
        case kDivide: real_div(xr, yr, res, 0, r); break;
        case kPower: {
            int32_t n;
            std::memcpy(&n, y, 4);
            real_exp(xr, n, res, r);
            break;
        }
        default: real_add(xr, yr, op, res, 0, r); break;
        }
        zero_imaginary();
    } else if (xc && !yc) {
        switch (op) {
        case kMultiply: real_mpy(xr, yr, res, 0, r); real_mpy(xi, yr, res, 1, r); break;
        case kDivide: real_div(xr, yr, res, 0, r); real_div(xi, yr, res, 1, r); break;
        case kPower: {
            int32_t n;
            std::memcpy(&n, y, 4);
            _KVAPMVVD(x, xd, n, result, rd);
            break;
        }
        default: real_add(xr, yr, op, res, 0, r); move_imaginary(xi, false, res, r); break;
        }
    } else if (!xc && yc) {
        switch (op) {
        case kMultiply: real_mpy(xr, yr, res, 0, r); real_mpy(xr, yi, res, 1, r); break;
        case kDivide: _KVAPMVVC(x, xd, y, yd, result, rd); break;
        case kPower: raise_error(); break;   // a complex exponent has no FIXED power
        default: real_add(xr, yr, op, res, 0, r); move_imaginary(yi, op != kAdd, res, r); break;
        }
    } else {
        switch (op) {
        case kMultiply: cplx_mpy(xr, yr, res, r); break;
        case kDivide: _KVAPMVVB(x, xd, y, yd, result, rd); break;
        case kPower: raise_error(); break;   // a complex exponent has no FIXED power
        default: real_add(xr, yr, op, res, 0, r); real_add(xi, yi, op, res, 1, r); break;
        }
    }
}

}  // namespace

namespace {

// COMPARE_REAL: the values' digit positions aligned by their scales (the one with fewer fraction
// digits moved left), then signs and magnitudes compared. The work buffers hold any alignment
// two scales of -128..127 ask for, so extreme scales compare right.
int compare_real(const DecOperand& x, const DecOperand& y) {
    Packed a, b;
    load_packed(a, x.data, x.p, x.part);
    load_packed(b, y.data, y.p, y.part);
    const int da = digit_count(a.w), db = digit_count(b.w);
    if (da == 0 && db == 0)
        return 0;
    const bool na = da && negative_sign(a.w.p[a.w.len - 1]), nb = db && negative_sign(b.w.p[b.w.len - 1]);
    if (na != nb)
        return na ? -1 : 1;
    const int d = x.q - y.q;
    if (d > 0 && db)
        shift(b, d);
    else if (d < 0 && da)
        shift(a, -d);
    const int c = plrt::decimal::KVAPDDC(plrt::decimal::strip(a.w), plrt::decimal::strip(b.w));
    return na ? -c : c;
}

int sign_of(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

extern "C" {

void _KVAPZDDI(const uint8_t* limits) { std::memcpy(g_limits, limits, 4); }

void _KVAPZDDC(ArithDescriptor* out1, ArithDescriptor* out2, const ArithDescriptor* d1, const ArithDescriptor* d2) {
    ArithDescriptor a = is_string_type(d1->type) ? string_as_arithmetic(d1->type) : *d1;
    ArithDescriptor b = is_string_type(d2->type) ? string_as_arithmetic(d2->type) : *d2;
    if (a.type <= b.type)
        common_ordered(out1, out2, a, b);
    else
        common_ordered(out2, out1, b, a);
}

void _KVAPZDDF(ArithDescriptor* out, const ArithDescriptor* d) {
    if (is_bit_type(d->type)) {
        set_float(out, kArithLong, 31);
    } else if (is_string_type(d->type)) {
        const int p = n_fd() < n_ld() ? n_fd() : n_ld();
        set_float(out, uint8_t(kArithDecimal | decimal_form(p)), p);
    } else {
        const int p = d->precision;
        const uint8_t complex = d->flags & kArithComplex;
        if (is_decimal(*d))
            set_float(out, uint8_t(complex | kArithDecimal | decimal_form(p)), p);
        else
            set_float(out, uint8_t(complex | binary_form(p)), p);
    }
}

void _KVAPZDDR(ArithDescriptor* out, const ArithDescriptor* d1, int32_t op, const ArithDescriptor* d2) {
    const uint8_t complex = (d1->flags | d2->flags) & kArithComplex;
    if (d1->type == kFloat || d2->type == kFloat) {
        const ArithDescriptor& larger = d1->precision > d2->precision ? *d1 : *d2;
        *out = host_cleared(larger);
        out->flags |= complex;
        return;
    }
    const int p1 = d1->precision, q1 = d1->scale(), p2 = d2->precision, q2 = d2->scale();
    const bool decimal = is_decimal(*d1) && is_decimal(*d2);
    int p, q;
    if (op == kMultiply) {
        p = p1 + p2 + 1;
        q = q1 + q2;
    } else if (op == kDivide) {
        p = decimal ? n_fd() : p1;
        q = decimal ? n_fd() - p1 + q1 - q2 : 0;
    } else {
        q = q1 > q2 ? q1 : q2;
        p = q + (p1 - q1 > p2 - q2 ? p1 - q1 : p2 - q2) + 1;
    }
    const int limit = decimal ? n_fd() : n_fb();
    if (p > limit)
        p = limit;
    if (p < 1)
        p = 1;
    uint8_t flags = complex;
    if (decimal)
        flags |= kArithDecimal;
    else if (p > 15)
        flags |= kArithLong;
    *out = {d1->type, flags, uint8_t(p), scale_byte(q)};
}

int32_t _KVAPZXBC(const void* x, const ArithDescriptor* xd, const void* y, const ArithDescriptor* yd) {
    const bool xc = xd->flags & kArithComplex, yc = yd->flags & kArithComplex;
    const int32_t xr = load_binary_part(x, xd, 0), yr = load_binary_part(y, yd, 0);
    if (!xc && !yc)
        return xr < yr ? -1 : (xr > yr ? 1 : 0);
    const int32_t xi = xc ? load_binary_part(x, xd, 1) : 0, yi = yc ? load_binary_part(y, yd, 1) : 0;
    return xr == yr && xi == yi ? 0 : 1;
}

int32_t _KVAPZFPC(const void* x, const ArithDescriptor* xd, const void* y, const ArithDescriptor* yd) {
    const bool xc = xd->flags & kArithComplex, yc = yd->flags & kArithComplex;
    const long double xr = load_float_part(x, xd, 0), yr = load_float_part(y, yd, 0);
    if (!xc && !yc) {
        if (__builtin_isunordered(xr, yr))
            return -1;
        return xr < yr ? -1 : (xr > yr ? 1 : 0);
    }
    const long double xi = xc ? load_float_part(x, xd, 1) : 0.0L, yi = yc ? load_float_part(y, yd, 1) : 0.0L;
    if (__builtin_isunordered(xr, yr) || __builtin_isunordered(xi, yi))
        return 1;
    return xr == yr && xi == yi ? 0 : 1;
}

int32_t _KVAPZXDC(const void* x, const ArithDescriptor* xd, const void* y, const ArithDescriptor* yd) {
    if (!valid_decimal(xd) || !valid_decimal(yd)) {
        raise_error();
        return 0;
    }
    const DecOperand xr{x, xd->precision, xd->scale(), 0}, yr{y, yd->precision, yd->scale(), 0};
    const int c = compare_real(xr, yr);
    const bool xc = xd->flags & kArithComplex, yc = yd->flags & kArithComplex;
    if (c != 0 || (!xc && !yc))
        return sign_of(c);
    static const uint8_t zero = 0x0C;
    const DecOperand xi = xc ? DecOperand{x, xd->precision, xd->scale(), 1} : DecOperand{&zero, 1, 0, 0};
    const DecOperand yi = yc ? DecOperand{y, yd->precision, yd->scale(), 1} : DecOperand{&zero, 1, 0, 0};
    return sign_of(compare_real(xi, yi));
}

void _KVAPZXBP(void* result, const ArithDescriptor* d, const void* x) {
    const Report r{false, 0};
    const int parts = (d->flags & kArithComplex) ? 2 : 1;
    int32_t v[2];
    for (int i = 0; i < parts; ++i)
        v[i] = load_binary_part(x, d, i);
    for (int i = 0; i < parts; ++i)
        store_binary_part(result, d, i, checked_sub(0, v[i], r), r);
}

void _KVAPZFPP(void* result, const ArithDescriptor* d, const void* x) {
    const int parts = (d->flags & kArithComplex) ? 2 : 1;
    long double v[2];
    for (int i = 0; i < parts; ++i)
        v[i] = load_float_part(x, d, i);
    for (int i = 0; i < parts; ++i)
        store_float_part(result, d, i, -v[i]);
}

void _KVAPZXDP(void* result, const ArithDescriptor* d, const void* x) {
    static const uint8_t zero = 0x0C;
    static const ArithDescriptor zero_descriptor{kFixedDec, kArithDecimal, 1, 128};
    _KVAPZXDI(result, d, &zero, &zero_descriptor, kSubtract, x, d, 0);
}

void _KVAPZXBI(void* result, const ArithDescriptor* rd, const void* x, const ArithDescriptor* xd, int32_t op,
               const void* y, const ArithDescriptor* yd, int16_t mode) {
    // The operands may share storage with the result: work on copies (a complex part is at most
    // 4 bytes; an exponent is read as 4 bytes).
    uint8_t xs[8] = {}, ys[8] = {};
    copy_binary(xs, x, binary_part_size(xd), (xd->flags & kArithComplex) ? 2 : 1);
    if (op == kPower)
        copy_binary(ys, y, 4, 1);
    else
        copy_binary(ys, y, binary_part_size(yd), (yd->flags & kArithComplex) ? 2 : 1);
    binary_infix(result, rd, xs, xd, op, ys, yd, Report{true, mode});
}

void _KVAPZXDI(void* result, const ArithDescriptor* rd, const void* x, const ArithDescriptor* xd, int32_t op,
               const void* y, const ArithDescriptor* yd, int16_t mode) {
    // The operands may share storage with the result: work on copies.
    uint8_t xs[64] = {}, ys[64] = {};
    const int xn = ((xd->precision / 2) + 1) * ((xd->flags & kArithComplex) ? 2 : 1);
    const int yn = ((yd->precision / 2) + 1) * ((yd->flags & kArithComplex) ? 2 : 1);
    if (!valid_decimal(xd) || !valid_decimal(yd) || !valid_decimal(rd)) {
        raise_error();
        return;
    }
    std::memcpy(xs, x, xn);
    // An exponent is the first 32 bits of its operand's storage.
    std::memcpy(ys, y, op == kPower && yn < 4 ? 4 : yn);
    decimal_infix(result, rd, xs, xd, op, ys, yd, Report{true, mode});
}

void _KVAPZFPI(void* result, const ArithDescriptor* rd, const void* x, const ArithDescriptor* xd, int32_t op,
               const void* y, const ArithDescriptor* yd) {
    const bool xc = xd->flags & kArithComplex, yc = yd->flags & kArithComplex;
    if (op == kPower) {
        float_power(result, rd, x, xd, y, yd);
        return;
    }
    const long double xr = load_float_part(x, xd, 0), yr = load_float_part(y, yd, 0);
    const long double xi = xc ? load_float_part(x, xd, 1) : 0.0L, yi = yc ? load_float_part(y, yd, 1) : 0.0L;
    long double re, im = 0.0L;
    if ((xc || yc) && (op != kAdd && op != kSubtract)) {
        complex_product_or_quotient(result, rd, op == kMultiply, xr, xi, yr, yi);
        return;
    }
    switch (op) {
    case kAdd: re = xr + yr; im = xi + yi; break;
    case kSubtract: re = xr - yr; im = xi - yi; break;
    case kMultiply: re = xr * yr; break;
    default: re = xr / yr; break;
    }
    store_float_part(result, rd, 0, re);
    if (rd->flags & kArithComplex)
        store_float_part(result, rd, 1, im);
}

}  // extern "C"
