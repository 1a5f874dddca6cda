// The AREA built-ins of compiled code: allocation of based variables in an area (best fit in the
// free chain, else the never-used tail), their freeing with the merging of free neighbours,
// AREA assignment and the size of the largest block that could be allocated.
//
// The free chain lies inside the area: each free element holds its size and the offset of the
// next one, ordered by size, largest first. A block is freed only when it lies inside the used
// part of the area and overlaps no free element, so that no FREE can write over the header or
// outside the area, nor hand out the same storage twice.
#include <cstring>

#include "control/condition_block.h"
#include "control/conditions.h"
#include "control/raise.h"
#include "plrtlib/services.h"
#include "rt/pli_storage.h"

namespace plrt::control {
namespace {

constexpr uint8_t kFamilyArea = 11;
constexpr uint8_t kSubcodeAssignment = 1;   // ONCODE 361
constexpr uint8_t kSubcodeFull = 2;         // ONCODE 360

// Raises AREA; answers KVABERRI's result (2: a null ON-unit asks for the allocation again).
uint32_t raise_area(uint8_t subcode) {
    PliConditionBlock* b = plrt::convert::current_condition_block();
    b->qualifier = nullptr;
    b->code = kCondArea;
    b->family = kFamilyArea;
    b->subcode = subcode;
    b->valid_strings = 0;
    b->valid_values = 0;
    return signal_condition_block(b);
}

struct Area {
    uint8_t* base;
    PliAreaHeader* header() const { return reinterpret_cast<PliAreaHeader*>(base); }
    PliAreaFreeElement* at(uint32_t offset) const { return reinterpret_cast<PliAreaFreeElement*>(base + offset); }
    bool chained() const { return header()->flags & kAreaChained; }

    void set_only_element(uint32_t offset, uint32_t size) {
        *at(offset) = {size, 0};
        header()->flags |= kAreaChained;
        header()->first = header()->last = offset;
    }

    // Inserts a free element before the first element not larger than it.
    void insert(uint32_t offset, uint32_t size) {
        if (!chained()) {
            set_only_element(offset, size);
            return;
        }
        uint32_t previous = 0;
        uint32_t e = header()->first;
        while (e && at(e)->size > size) {
            previous = e;
            e = at(e)->next;
        }
        *at(offset) = {size, e};
        if (previous)
            at(previous)->next = offset;
        else
            header()->first = offset;
        if (!e)
            header()->last = offset;
    }

    void unlink(uint32_t previous, uint32_t e) {
        uint32_t next = at(e)->next;
        if (previous)
            at(previous)->next = next;
        else
            header()->first = next;
        if (header()->last == e)
            header()->last = previous;
        if (!header()->first) {
            header()->flags &= static_cast<uint8_t>(~kAreaChained);
            header()->first = header()->last = 0;
        }
    }

    // The smallest free element of at least size bytes (the last that fits in chain order), or 0.
    bool take_from_chain(uint32_t size, uint32_t* offset) {
        if (!chained())
            return false;
        uint32_t fit = 0, fit_previous = 0, previous = 0;
        for (uint32_t e = header()->first; e; previous = e, e = at(e)->next)
            if (at(e)->size >= size) {
                fit = e;
                fit_previous = previous;
            }
        if (!fit)
            return false;
        uint32_t fit_size = at(fit)->size;
        unlink(fit_previous, fit);
        if (fit_size > size)
            insert(fit + size, fit_size - size);
        *offset = fit;
        return true;
    }

    bool take_from_tail(uint32_t size, uint32_t area_size, uint32_t* offset) {
        int64_t tail = int64_t(area_size) + kAreaHeaderBytes - header()->extent;
        if (tail < int64_t(size))
            return false;
        *offset = header()->extent;
        header()->extent += size;
        return true;
    }

    bool allocate(uint32_t size, uint32_t area_size, uint32_t* offset) {
        return take_from_chain(size, offset) || take_from_tail(size, area_size, offset);
    }

    void free(uint32_t r, uint32_t c) {
        uint32_t extent = header()->extent;
        if (r < kAreaHeaderBytes || r % kAreaGranule || c > extent)
            return;   // not a block of the used part
        if (!chained()) {
            if (c == extent)
                header()->extent = r;
            else
                set_only_element(r, c - r);
            return;
        }
        for (uint32_t e = header()->first; e; e = at(e)->next) {
            uint32_t end = e + at(e)->size;
            if (e < c && end > r)
                return;   // overlaps free space: nothing is freed
        }
        uint32_t previous = 0;
        for (uint32_t e = header()->first; e;) {
            uint32_t next = at(e)->next;
            uint32_t end = e + at(e)->size;
            if (e == c || end == r) {
                if (e == c)
                    c = end;
                else
                    r = e;
                unlink(previous, e);
            } else {
                previous = e;
            }
            e = next;
        }
        if (c == extent)
            header()->extent = r;
        else
            insert(r, c - r);
    }
};

uint32_t granules(int32_t size) {
    uint32_t s = size > 0 ? uint32_t(size) : 1;
    return (s + kAreaGranule - 1) & ~(kAreaGranule - 1);
}

}  // namespace
}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

void _KVAPPAMA(void* area, const PliAreaDescriptor* descriptor, int32_t* offset, int32_t size, int32_t* flag) {
    *flag = 0;
    bool fits = area && descriptor && size >= 0 && uint32_t(size) <= descriptor->size;
    if (fits) {
        Area a{static_cast<uint8_t*>(area)};
        uint32_t request = granules(size);
        uint32_t at = 0;
        if (a.allocate(request, descriptor->size, &at)) {
            *offset = int32_t(at);
            return;
        }
        // A null AREA ON-unit asks for the allocation again; it cannot have freed anything, so
        // a second failure is the answer.
        if (raise_area(kSubcodeFull) == 2 && a.allocate(request, descriptor->size, &at)) {
            *offset = int32_t(at);
            return;
        }
        *flag = 1;
        return;
    }
    raise_area(kSubcodeFull);
    *flag = 1;
}

void _KVAPPAMB(void* area, const void*, void* const* element, int32_t size) {
    if (!area || !element || !*element || size < 0)
        return;
    auto* base = static_cast<uint8_t*>(area);
    auto* p = static_cast<uint8_t*>(*element);
    if (p < base || uint64_t(p - base) > UINT32_MAX)
        return;
    uint64_t r = uint64_t(p - base);
    uint64_t c = r + granules(size);
    if (c > UINT32_MAX)
        return;
    Area{base}.free(uint32_t(r), uint32_t(c));
}

void _KVAPPAMC(const void* source, const void* source_extent, void* target, const PliAreaDescriptor* target_descriptor) {
    const auto* h = static_cast<const PliAreaHeader*>(source_extent);
    uint32_t extent = h->extent;
    if (extent < kAreaHeaderBytes)
        extent = kAreaHeaderBytes;
    if (extent - kAreaHeaderBytes > target_descriptor->size) {
        raise_area(kSubcodeAssignment);
        return;
    }
    std::memmove(target, source, extent);
    if (h->extent < kAreaHeaderBytes)
        *static_cast<PliAreaHeader*>(target) = {0, {}, kAreaHeaderBytes, 0, 0};
}

int32_t _KVAPPAMF(const void* area, const PliAreaDescriptor* descriptor) {
    if (!area || !descriptor)
        return 0;
    const auto* h = static_cast<const PliAreaHeader*>(area);
    int64_t largest = int64_t(descriptor->size) + kAreaHeaderBytes - h->extent;
    if (h->flags & kAreaChained) {
        int64_t first = reinterpret_cast<const PliAreaFreeElement*>(static_cast<const uint8_t*>(area) + h->first)->size;
        if (first > largest)
            largest = first;
    }
    if (largest < 0)
        largest = 0;
    return int32_t(largest & ~int64_t(kAreaGranule - 1));
}

}  // extern "C"
