// ZARTRN: copies an array into one whose dimensions are the same in reverse order, so that target
// element (i1, ..., in) receives source element (in, ..., i1). Every check comes before the
// first byte moves: a refused call leaves the target as it was.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "rbcore/ctval.h"
#include "rbcore/services.h"
#include "rbmath/services.h"
#include "rt/token.h"

namespace {

// Compiled code marks every call of the service with this instruction (testl $20, %ecx) right
// after the call.
constexpr unsigned char kCallMarker[6] = {0xF7, 0xC1, 0x14, 0x00, 0x00, 0x00};

constexpr uint8_t kArrayKind = 3;
constexpr uint8_t kElementKind = 2;
constexpr uint32_t kMaxDimensions = (0xFFFFFFFFu - 16) / 12 + 1;   // 16 + 12 (n - 1) in 32 bits

uint32_t u32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int32_t i32(const unsigned char* p) { return int32_t(u32(p)); }

struct Dimension {
    int32_t lower, extent, multiplier;
};
Dimension dimension(const unsigned char* d, uint32_t k) {
    const unsigned char* p = d + 16 + 12 * k;
    return {i32(p), i32(p + 4), i32(p + 8)};
}

bool is_bit_type(uint8_t t) { return t >= 6 && t <= 8; }

// The checks, in the order the refusals take precedence; success leaves the element count,
// element size (bytes) and the target's multipliers (bytes) in the plan.
struct Plan {
    uint64_t count = 1;
    uint32_t size = 0;
};

int check(const void* source, const void* target, const void* const* descriptors, const void* return_address,
          Plan* plan) {
    if (std::memcmp(return_address, kCallMarker, sizeof kCallMarker) != 0)
        return ctv::ZAR0502;
    // A missing descriptor is no descriptor of an array.
    if (!descriptors || !descriptors[0] || !descriptors[1])
        return ctv::ZAR0501;
    const auto* s = static_cast<const unsigned char*>(descriptors[0]);
    const auto* t = static_cast<const unsigned char*>(descriptors[1]);
    if (s[0] != kArrayKind || t[0] != kArrayKind)
        return ctv::ZAR0501;
    const uint32_t n = u32(s + 8);
    if (n != u32(t + 8) || u32(s + 4) != u32(t + 4))
        return ctv::ZAR2504;
    const uint8_t type = s[1];
    if (type != t[1])
        return ctv::ZAR2501;
    if (is_bit_type(type)) {
        if (s[2] != 0 || t[2] != 0)
            return ctv::ZAR2528;
    } else if (type == 0 || type >= 9) {
        return ctv::ZAR0104;
    }
    if (n == 0 || n > kMaxDimensions)
        return ctv::ZAR0501;
    for (uint32_t k = 0; k < n; ++k) {
        const Dimension a = dimension(s, k), b = dimension(t, n - 1 - k);
        if (a.lower != b.lower || a.extent != b.extent || a.extent < 0)
            return ctv::ZAR2504;
        plan->count *= uint32_t(a.extent);
        if (plan->count > 0xFFFFFFFFu)
            return ctv::ZAR2504;
    }
    const int32_t element = dimension(t, n - 1).multiplier;
    if (dimension(s, n - 1).multiplier != element || element <= 0)
        return ctv::ZAR2504;
    if (plan->count != 0) {
        // The copy walks both arrays as contiguous ones: a multiplier that is not the next
        // dimension's multiplier times its extent would put elements outside the area that the
        // overlap check covers.
        for (const unsigned char* d : {s, t})
            for (uint32_t k = 1; k < n; ++k)
                if (int64_t(dimension(d, k - 1).multiplier) !=
                    int64_t(dimension(d, k).multiplier) * dimension(d, k).extent)
                    return ctv::ZAR2504;
        // Bit elements are moved as whole bytes: a bit distance that is no multiple of 8 (an
        // unaligned bit array) cannot be, and would be copied wrong.
        if (is_bit_type(type) && element % 8 != 0)
            return ctv::ZAR2528;
    }
    if (type >= 2 && type <= 5) {
        const unsigned char* es = s + 16 + 12 * n;
        const unsigned char* et = t + 16 + 12 * n;
        if (es[0] != kElementKind || et[0] != kElementKind || es[1] != type || et[1] != type ||
            u32(es + 4) != u32(et + 4))
            return ctv::ZAR0501;
    }
    plan->size = is_bit_type(type) ? (uint32_t(element) + 7) / 8 : uint32_t(element);
    const uint64_t total = plan->count * plan->size;
    if (total > 0xFFFFFFFFu)
        return ctv::ZAR2504;
    const uintptr_t a = reinterpret_cast<uintptr_t>(source), b = reinterpret_cast<uintptr_t>(target);
    const uintptr_t low = a < b ? a : b, high = a < b ? b : a;
    if (total != 0 && uint64_t(low) + total > high)
        return ctv::ZAR2529;
    return ctv::kSuccess;
}

// Source elements in storage order; the target position steps by the target's dimension 0 (the
// source's fastest dimension is the target's slowest) and carries into the next dimension when
// one has run through its extent.
void copy(const unsigned char* from, unsigned char* to, const unsigned char* t, const Plan& plan) {
    const uint32_t n = u32(t + 8);
    const bool bits = is_bit_type(t[1]);
    uint32_t counter[64];
    uint32_t* counters = n <= 64 ? counter : new uint32_t[n];
    std::memset(counters, 0, sizeof(uint32_t) * (n <= 64 ? 64 : n));
    auto step = [&](uint32_t k) {
        const int32_t m = dimension(t, k).multiplier;
        return bits ? m / 8 : m;
    };
    unsigned char* at = to;
    for (uint64_t i = 0; i < plan.count; ++i) {
        std::memcpy(at, from, plan.size);
        from += plan.size;
        for (uint32_t k = 0; k < n; ++k) {
            at += step(k);
            if (++counters[k] < uint32_t(dimension(t, k).extent))
                break;
            at -= int64_t(counters[k]) * step(k);
            counters[k] = 0;
        }
    }
    if (counters != counter)
        delete[] counters;
}

}  // namespace

extern "C" void ZARTRN(const void* source, void* target, ConditionToken* feedback, const void* const* descriptors) {
    Plan plan;
    const int token = check(source, target, descriptors, __builtin_return_address(0), &plan);
    if (token == ctv::kSuccess && plan.count != 0)
        copy(static_cast<const unsigned char*>(source), static_cast<unsigned char*>(target),
             static_cast<const unsigned char*>(descriptors[1]), plan);
    // With a feedback code the token goes there, success included; without one a refusal is
    // signalled.
    if (feedback || token != ctv::kSuccess)
        _ZAR2RESULT(feedback, &_ZARCTVAL[token]);
}
