// Fuzz driver of the built-in functions over arrays: SUM and PROD of FIXED BINARY, FIXED DECIMAL,
// float, hexadecimal float, numeric-picture and string arrays, PROD with a float result, ALL and
// ANY, and the subscript stepper, over random array descriptors (0 to 16 dimensions, any lower
// bounds, extents of any sign, multipliers of any sign, connected or not) and random element and
// target descriptors, bad ones included (a null array, a bit offset beyond 7, precisions out of
// range).
//
// Input: byte 0 chooses the routine, byte 1 the dimension count, byte 2 the flags (1 not
// connected, 2 a null array, 4 unaligned bits), bytes 3-6 the element descriptor, bytes 7-10 the
// target's, then 3 bytes a dimension (lower bound, extent, multiplier), then the element data.
// The array is allocated at exactly the bytes its descriptor spans, and the target at exactly its
// size between guard bytes that must keep their values, so that a read outside the array (seen
// by the sanitizer build) or a write outside the target is caught. The complex float products
// are left out: their arithmetic is the math library's, which signals its own conditions.
// Raised conditions are counted and the entries go on, as after a normal return of an ON-unit;
// the x87 exceptions stay masked.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/fuzz_target.h"
#include "plrt/control/condition_block.h"
#include "plrt/convert/convert_internal.h"
#include "plrtlib/arrays.h"
#include "plrtlib/services.h"
#include "raise_counter.h"
#include "rt/x87.h"
#include "service_recorders.h"

extern "C" const char* const fuzz_dictionary[] = {"\x00\x01\x0f\x80", "\x01\x01\x05\x80", "\x02\x02\x35\x80",
                                                   "\x02\x06\x00\x00", "\x02\x07\x03\x00", "\x01\xff\x04",
                                                   "\x00\x00\x00", nullptr};

namespace {

using plrt::convert::fixed_binary_size;
using plrt::convert::fixed_decimal_size;

// The picture descriptors the picture routines take: fixed ones, then float ones.
const char* const kFixedPictures[] = {"99", "S99", "999V99", "S9999"};
const char* const kFloatPictures[] = {"99V9E9", "9V99E99"};

std::vector<uint8_t> picture(const char* text) {
    uint8_t d[64] = {};
    _KVAPBPIC(text, int32_t(std::strlen(text)), d, 31);
    return std::vector<uint8_t>(d, d + 8 + d[4]);
}

// The storage of a target between guard bytes.
class Target {
public:
    explicit Target(size_t n) : n_(n), bytes_(static_cast<uint8_t*>(std::malloc(n + 2 * kGuard))) {
        std::memset(bytes_, 0xA5, n + 2 * kGuard);
    }
    ~Target() {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != 0xA5 || bytes_[kGuard + n_ + i] != 0xA5)
                std::abort();
        std::free(bytes_);
    }
    uint8_t* get() { return bytes_ + kGuard; }

private:
    static constexpr size_t kGuard = 16;
    size_t n_;
    uint8_t* bytes_;
};

enum Routine : uint8_t {
    kFixedProd, kFixedSum, kFixedProdHost, kFixedSumHost,
    kFloatProd, kFloatSum, kHexProd, kHexSum,
    kPictureFloat, kPictureFixed, kProdToFloat, kStrings,
    kAllAny, kStepper, kRoutines
};

using FloatEntry = void (*)(const void*, const ArrayDescriptor*, void*, const uint8_t*);
// The real PRODs and every SUM.
const FloatEntry kFloatProds[] = {_KVAPAPFA, _KVAPAPFC, _KVAPAPFE};
const int kFloatProdSizes[] = {4, 8, 10};
const FloatEntry kFloatSums[] = {_KVAPASFA, _KVAPASFB, _KVAPASFC, _KVAPASFD, _KVAPASFE, _KVAPASFF};
const int kFloatSumSizes[] = {4, 8, 8, 16, 10, 26};
const FloatEntry kHexProds[] = {_KVAPAPHA, _KVAPAPHC, _KVAPAPHE};
const int kHexProdSizes[] = {4, 8, 16};
const FloatEntry kHexSums[] = {_KVAPASHA, _KVAPASHB, _KVAPASHC, _KVAPASHD, _KVAPASHE, _KVAPASHF};
const int kHexSumSizes[] = {4, 8, 8, 16, 16, 32};
const int kProdResultSizes[] = {4, 8, 10};
const int kSumResultSizes[] = {4, 8, 8, 16, 10, 26};

ArithDescriptor arith(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

// A FLOAT result descriptor of short, long or extended form, complex when allowed and chosen.
ArithDescriptor float_result(uint8_t choice, bool complex, size_t* size) {
    static const uint8_t kFlags[] = {0, kArithLong, kArithLong | kArithExtended};
    static const uint8_t kPrecision[] = {21, 53, 64};
    static const size_t kReal[] = {4, 8, 10}, kComplex[] = {8, 16, 26};
    const int k = choice % 3;
    const bool c = complex && (choice & 8);
    *size = c ? kComplex[k] : kReal[k];
    return {kTypeFloat, uint8_t(kFlags[k] | (c ? kArithComplex : 0)), kPrecision[k], 128};
}

ArithDescriptor decimal_target(uint8_t precision, uint8_t scale, bool complex, size_t* size) {
    const uint8_t p = uint8_t(1 + precision % 31);
    *size = size_t(fixed_decimal_size(p)) * (complex ? 2 : 1);
    return {kTypeFixedDecimal, uint8_t(complex ? kArithComplex : 0), p, uint8_t(128 + int8_t(scale) % 8)};
}

}  // namespace

extern "C" void fuzz_setup() {
    redirect_raises(fuzz::count_raise);
    redirect_condition_block(fuzz::condition_block);
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 11)
        return 0;
    const Routine routine = Routine(data[0] % kRoutines);
    const uint32_t n = data[1] % 17;
    const uint8_t flags = data[2];
    const uint8_t not_connected = flags & 1, unaligned = (flags & 4) ? 1 : 0;
    const uint8_t* e = data + 3;
    const uint8_t* t = data + 7;
    size_t at = 11;

    // The element descriptor and the size of one element (in bits for unaligned bit strings).
    ArithDescriptor ed = arith(e);
    StringDescriptor sd{kDescriptorString, kStrBit, uint8_t(e[2] % 9), 0, uint32_t(e[3] % 48)};
    std::vector<uint8_t> pic;
    int64_t element = 1;
    bool bit_multipliers = false;
    switch (routine) {
    case kFixedProd: case kFixedSum: case kFixedProdHost: case kFixedSumHost:
        ed.type %= 2;
        element = (ed.type == kTypeFixedBinary ? fixed_binary_size(&ed) : fixed_decimal_size(ed.precision)) *
                  ((ed.flags & kArithComplex) ? 2 : 1);
        break;
    case kFloatProd: element = kFloatProdSizes[e[0] % 3]; break;
    case kFloatSum: element = kFloatSumSizes[e[0] % 6]; break;
    case kHexProd: element = kHexProdSizes[e[0] % 3]; break;
    case kHexSum: element = kHexSumSizes[e[0] % 6]; break;
    case kPictureFloat: case kPictureFixed: {
        const bool fixed = routine == kPictureFixed;
        pic = picture(fixed ? kFixedPictures[e[0] % 4] : kFloatPictures[e[0] % 2]);
        // Complex elements: a fixed PROD's from its target, a fixed SUM's from the (real)
        // picture, a float SUM's from its result.
        const bool prod = e[1] & 1;
        const bool complex = fixed ? prod && (t[1] & 1) : !prod && (t[0] & 8);
        element = int64_t(pic[4]) * (complex ? 2 : 1);
        break;
    }
    case kProdToFloat:
        ed.type %= 3;
        ed.flags &= uint8_t(~kArithComplex);
        if (ed.type == kTypeFixedDecimal)
            ed.precision = uint8_t(1 + ed.precision % 31);
        if (ed.type == 2) {
            pic = picture(kFixedPictures[e[0] % 4]);
            element = pic[4];
        } else {
            element = ed.type == kTypeFixedBinary ? fixed_binary_size(&ed) : fixed_decimal_size(ed.precision);
        }
        break;
    case kStrings: {
        static const uint8_t kTypes[] = {kStrCharacter, kStrCharVarying, kStrBit, kStrBitVarying};
        sd.type = kTypes[e[0] % 4];
        sd.bit_offset = 0;
        sd.flags = e[1] & kStrHost;
        sd.length = e[3] % 40;
        const bool bits = sd.type == kStrBit || sd.type == kStrBitVarying;
        element = (bits ? (sd.length + 7) / 8 : sd.length) + (sd.type == kStrCharVarying || sd.type == kStrBitVarying ? 2 : 0);
        break;
    }
    case kAllAny:
        sd.type = (e[0] & 1) ? kStrBitVarying : kStrBit;
        bit_multipliers = unaligned && !(t[0] & 4);
        if (bit_multipliers)
            element = int64_t(sd.bit_offset) + sd.length;  // bits from the element's byte
        else
            element = (sd.bit_offset + sd.length + 7) / 8 + (sd.type == kStrBitVarying ? 2 : 0);
        break;
    default:
        break;
    }
    if (element < 1)
        element = 1;

    // The dimensions: extents cut so that a walk stays short, multipliers of any sign.
    std::vector<uint32_t> words(4 + 3 * n + 4, 0);
    auto* d = reinterpret_cast<ArrayDescriptor*>(words.data());
    d->dimensions = n;
    d->element_length = uint32_t(element);
    int64_t count = 1, low = 0, high = 0;
    bool empty = false;
    for (uint32_t i = 0; i < n; ++i) {
        int8_t lower = 0, extent = 1, multiplier = int8_t(element);
        if (at + 3 <= size) {
            lower = int8_t(data[at]);
            extent = int8_t(data[at + 1]);
            multiplier = int8_t(data[at + 2]);
            at += 3;
        }
        int32_t x = extent;
        if (x > 0) {
            const int64_t room = count < 2048 ? 2048 / count : 1;
            x = int32_t(1 + (x - 1) % (room < 1 ? 1 : room));
            count *= x;
        } else {
            empty = true;
        }
        const int32_t m = bit_multipliers ? multiplier : multiplier * (1 + (flags >> 4));
        d->dim[i] = {lower, x, m};
    }
    // A connected array's elements follow each other: each multiplier spans the next dimension.
    if (!not_connected && !empty && n >= 1 && n <= 15)
        for (uint32_t i = n - 1; i > 0; --i)
            d->dim[i - 1].multiplier = d->dim[i].extent * d->dim[i].multiplier;
    for (uint32_t i = 0; i < n && !empty; ++i) {
        const int64_t reach = int64_t(d->dim[i].extent - 1) * d->dim[i].multiplier;
        (reach < 0 ? low : high) += reach;
    }
    std::memcpy(const_cast<void*>(d->element_descriptor()), routine == kFixedProd || routine == kFixedSum ||
                                                                  routine == kFixedProdHost || routine == kFixedSumHost
                                                              ? static_cast<const void*>(&ed)
                                                              : &sd,
                routine <= kFixedSumHost ? 4 : sizeof sd);

    // The array: exactly the bytes from the lowest element to the end of the highest.
    int64_t first = 0, bytes = 0;
    if (bit_multipliers) {
        const int64_t from = (low + sd.bit_offset) >> 3, to = (high + sd.bit_offset + sd.length + 7) >> 3;
        first = -from;
        bytes = to - from;
    } else {
        first = -low;
        bytes = high - low + element;
    }
    if (n == 0 || n > 15 || empty)
        bytes = 1;
    if (bytes < 1)
        bytes = 1;
    auto* storage = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    for (int64_t i = 0; i < bytes; ++i)
        storage[i] = at < size ? data[at++] : uint8_t(i * 37);
    const uint8_t* array = (flags & 2) ? nullptr : storage + ((n == 0 || n > 15 || empty) ? 0 : first);

    __asm__ volatile("fnclex");
    x87::set_control_word(0x037F);
    switch (routine) {
    case kFixedProd: case kFixedSum: case kFixedProdHost: case kFixedSumHost: {
        const bool complex = ed.flags & kArithComplex;
        size_t tsize = 4 * (complex ? 2 : 1);
        ArithDescriptor td{kTypeFixedBinary, uint8_t(kArithLong | (complex ? kArithComplex : 0)), 31, 128};
        if (ed.type == kTypeFixedDecimal)
            td = decimal_target(t[2], t[3], complex, &tsize);
        static decltype(&_KVAPAPCA) const kEntries[] = {_KVAPAPCA, _KVAPASCA, _KVAPAPCB, _KVAPASCB};
        Target target(tsize);
        kEntries[routine - kFixedProd](array, d, &ed, target.get(), &td, &not_connected);
        break;
    }
    case kFloatProd: case kFloatSum: case kHexProd: case kHexSum: {
        const int k = routine == kFloatProd || routine == kHexProd ? e[0] % 3 : e[0] % 6;
        const FloatEntry entry = routine == kFloatProd ? kFloatProds[k] : routine == kFloatSum ? kFloatSums[k]
                                 : routine == kHexProd ? kHexProds[k] : kHexSums[k];
        const int result = routine == kFloatProd || routine == kHexProd ? kProdResultSizes[k] : kSumResultSizes[k];
        Target target{size_t(result)};
        entry(array, d, target.get(), &not_connected);
        break;
    }
    case kPictureFloat: {
        const bool prod = e[1] & 1;
        size_t tsize = 0;
        const ArithDescriptor rd = float_result(t[0], !prod, &tsize);
        Target target(tsize);
        const bool host = e[1] & 2;
        (prod ? (host ? _KVAPAPPG : _KVAPAPPF) : (host ? _KVAPASPG : _KVAPASPF))(array, d, pic.data(), target.get(), &rd,
                                                                                 &not_connected);
        break;
    }
    case kPictureFixed: {
        const bool prod = e[1] & 1, host = e[1] & 2;
        size_t tsize = 0;
        const ArithDescriptor td = decimal_target(t[2], prod ? 0 : t[3], prod && (t[1] & 1), &tsize);
        Target target(tsize);
        (prod ? (host ? _KVAPAPPY : _KVAPAPPX) : (host ? _KVAPASPY : _KVAPASPX))(array, d, pic.data(), target.get(), &td,
                                                                                 &not_connected);
        break;
    }
    case kProdToFloat: {
        size_t tsize = 0;
        const ArithDescriptor rd = float_result(t[0], false, &tsize);
        Target target(tsize);
        const auto* described = ed.type == 2 ? reinterpret_cast<const ArithDescriptor*>(pic.data()) : &ed;
        ((e[1] & 2) ? _KVAPAPQB : _KVAPAPQA)(array, d, described, target.get(), &rd, &not_connected);
        break;
    }
    case kStrings: {
        const bool bits = sd.type == kStrBit || sd.type == kStrBitVarying;
        size_t tsize = 4;
        ArithDescriptor td{kTypeFixedBinary, kArithLong, 31, 128};
        if (!bits)
            td = decimal_target(t[2], t[3], false, &tsize);
        Target target(tsize);
        const bool prod = t[1] & 1, host = t[1] & 2;
        (prod ? (host ? _KVAPAPSB : _KVAPAPSA) : (host ? _KVAPASSB : _KVAPASSA))(array, d, nullptr, target.get(), &td,
                                                                                 &not_connected);
        break;
    }
    case kAllAny: {
        StringDescriptor td{kDescriptorString, (t[0] & 1) ? kStrBitVarying : kStrBit, uint8_t(t[1] % 9), 0,
                            uint32_t(t[2] % 48)};
        const bool varying = td.type == kStrBitVarying;
        Target target(size_t((td.bit_offset + td.length + 7) / 8 + (varying ? 2 : 0)));
        if (varying)
            target.get()[0] = t[3], target.get()[1] = 0;
        static const uint8_t kAnd[] = {0x10}, kOr[] = {0x70};
        const uint8_t* z = (t[0] & 2) ? kAnd : kOr;
        if (t[0] & 4)
            _KVAPAAHA(array, d, z, target.get(), &td, &not_connected);
        else
            _KVAPAAHB(array, d, z, &unaligned, target.get(), &td, &not_connected);
        break;
    }
    case kStepper: {
        // Subscripts from 1: count - 1 steps stay inside the array, and one more answers 0.
        if (n >= 1 && n <= 15 && !empty) {
            std::vector<int32_t> subscripts(n + 2, 0x5A5A5A5A);
            for (uint32_t i = 1; i <= n; ++i)
                subscripts[i] = 1;
            int64_t offset = 0;
            for (int64_t k = 0; k < count; ++k) {
                int32_t increment = 0;
                _KVAPAIDA(d, subscripts.data() + 1, &increment);
                offset += increment;
                if (offset < low || offset > high)
                    std::abort();
            }
            if (subscripts[0] != 0x5A5A5A5A || subscripts[n + 1] != 0x5A5A5A5A)
                std::abort();
        }
        break;
    }
    default:
        break;
    }
    if (x87::control_word() != 0x037F)
        std::abort();
    std::free(storage);
    fuzz::condition_block()->conversion_context = 0;
    fuzz::condition_block()->pending_conversion = 0xFF;
    return 0;
}
