// The small built-ins compiled code calls: ALLOCATION of a controlled variable, the binary
// search of an ascending integer table, a data size from a descriptor, PLIRETV and PLIRETC, and
// SUBSTR with its range checks and the building of the substring's address and descriptor.
#include <cstring>

#include "builtins/strings.h"
#include "plrtlib/services.h"

namespace plrt::builtins {
namespace {

// Each generation of a controlled variable follows a 16-byte header whose word at 8 holds the
// data address of the previous generation (0 for the first).
constexpr uint32_t kGenerationHeader = 16;
constexpr uint32_t kPreviousGeneration = 8;

// The substring from i for j of the string x: its address and descriptor.
void compute(const void* x, const StringDescriptor* d, int64_t i, int64_t j, const void** address,
             StringDescriptor* result) {
    auto* p = static_cast<const uint8_t*>(x);
    uint8_t type = d ? d->type : uint8_t(kStrCharacter);
    uint8_t offset = d ? d->bit_offset : 0;
    *result = {kDescriptorString, kStrCharacter, 0, 0, uint32_t(j)};
    switch (type) {
    case kStrCharacter:
    case kStrCharNul:
        *address = p + i - 1;
        result->flags = d ? uint8_t(d->flags & kStrHost) : 0;
        break;
    case kStrCharVarying:
        *address = p + 2 + i - 1;
        result->flags = uint8_t(d->flags & kStrHost);
        break;
    case kStrBitVarying:
        *address = p + 2 + (i - 1) / 8;
        result->type = kStrBit;
        result->bit_offset = uint8_t((i - 1) % 8);
        break;
    case kStrGraphic:
    case kStrGraphicNul:
        *address = p + 2 * (i - 1);
        result->type = kStrGraphic;
        break;
    case kStrGraphicVarying:
        *address = p + 2 + 2 * (i - 1);
        result->type = kStrGraphic;
        break;
    default:
        *address = p + (i + offset - 1) / 8;
        result->type = kStrBit;
        result->bit_offset = uint8_t((i + offset - 1) % 8);
        break;
    }
}

}  // namespace
}  // namespace plrt::builtins

using namespace plrt::builtins;

extern "C" {

int32_t _KVAPBALC(const void* current) {
    int32_t count = 0;
    for (auto* data = static_cast<const uint8_t*>(current); data; ++count) {
        uint32_t previous;
        std::memcpy(&previous, data - kGenerationHeader + kPreviousGeneration, 4);
        data = reinterpret_cast<const uint8_t*>(uintptr_t(previous));
    }
    return count;
}

// The index of value in the ascending table, else the last index probed (0 for an empty table).
int32_t _KVAPBOIX(int32_t value, const int32_t* table, int32_t count) {
    int32_t lo = 0, hi = count - 1, mid = 0;
    while (hi >= lo) {
        mid = (lo + hi) >> 1;
        if (table[mid] > value)
            hi = mid - 1;
        else if (table[mid] < value)
            lo = mid + 1;
        else
            return mid;
    }
    return mid;
}

int32_t _KVAPBPSZ(const void* descriptor) {
    auto* d = static_cast<const uint8_t*>(descriptor);
    if (d[0] == 12) {
        int16_t size;
        std::memcpy(&size, d + 2, 2);
        return size;
    }
    return d[5];
}

int32_t _KVAPBRCG() {
    int32_t rc = 0;
    ZARGERC(&rc, nullptr);
    return rc;
}

void _KVAPBRCS(int32_t rc) { ZARSERC(&rc, nullptr); }

// SUBSTR(x, i): a start outside 1 to LENGTH(x) + 1 raises STRINGRANGE; when that returns, a
// start past the end gives the empty string and one before the start the whole string.
void _KVAPBSUI(const void* x, const StringDescriptor* d, int32_t i, const void** address, StringDescriptor* result) {
    int64_t len = string_length(x, d);
    if (i < 1 || i > len + 1) {
        string_range();
        len = string_length(x, d);
        if (i > len) {
            compute(x, d, 1, 0, address, result);
            return;
        }
        i = 1;
    }
    compute(x, d, i, len + 1 - i, address, result);
}

// SUBSTR(x, i, j): a range not inside the string raises STRINGRANGE; when that returns, the part
// of the range inside the string is taken.
void _KVAPBSUJ(const void* x, const StringDescriptor* d, int32_t i, int32_t j, const void** address,
               StringDescriptor* result) {
    int64_t len = string_length(x, d);
    int64_t start = i, count = j;
    if (start < 1 || start > len + 1 || count < 0 || count > len - start + 1) {
        string_range();
        len = string_length(x, d);
        if (start > len) {
            compute(x, d, 1, 0, address, result);
            return;
        }
        int64_t from = start > 1 ? start : 1;
        count = count + (start < 1 ? start : 1) - 1;
        if (count > len - from + 1)
            count = len - from + 1;
        if (count < 0)
            count = 0;
        start = from;
    }
    compute(x, d, start, count, address, result);
}

}  // extern "C"
