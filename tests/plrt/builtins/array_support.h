// Helpers of the array built-in tests: array descriptors laid in writable storage, and storage
// whose next page cannot be read, to show that a walk stops where it must.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "rt/descriptors.h"

namespace arraytest {

struct Dim {
    int32_t lower, extent, multiplier;
};

// An array descriptor of the dimensions, followed by the element descriptor's bytes.
class Descriptor {
public:
    Descriptor(uint32_t element_length, const std::vector<Dim>& dims, const void* element = nullptr,
               size_t element_bytes = 0)
        : words_(4 + 3 * dims.size() + (element_bytes + 3) / 4 + 1, 0) {
        auto* d = get();
        d->element_length = element_length;
        d->dimensions = uint32_t(dims.size());
        int32_t origin = 0;
        for (size_t i = 0; i < dims.size(); ++i) {
            d->dim[i] = {dims[i].lower, dims[i].extent, dims[i].multiplier};
            origin += dims[i].lower * dims[i].multiplier;
        }
        d->virtual_origin = origin;
        if (element_bytes)
            std::memcpy(const_cast<void*>(d->element_descriptor()), element, element_bytes);
    }
    ArrayDescriptor* get() { return reinterpret_cast<ArrayDescriptor*>(words_.data()); }

private:
    std::vector<uint32_t> words_;
};

// Two pages, the second unreadable: data placed to end at the boundary is followed by storage
// that faults when read.
class GuardedPage {
public:
    GuardedPage() {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        base_ = static_cast<uint8_t*>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~GuardedPage() { munmap(base_, 2 * page_); }
    // The address n bytes before the unreadable page.
    uint8_t* before_guard(size_t n) { return base_ + page_ - n; }

private:
    size_t page_;
    uint8_t* base_;
};

}  // namespace arraytest
