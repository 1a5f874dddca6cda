// Storage of the file and stream routines: the core's user heap, zeroed; a shortage raises
// ERROR. One of the library's service objects, so that a test that runs without an enclave may
// link storage of its own in its place.
#include <cstring>

#include "io/io.h"
#include "rbcore/services.h"

namespace plrt::io {

void* get_storage(uint32_t size) {
    void* p = nullptr;
    ConditionToken feedback{};
    _ZAR2GTST(0, int32_t(size), &p, 0, &feedback);
    if (!p || !feedback.is_success()) {
        raise_error(kErrorNoStorage);
        return nullptr;
    }
    std::memset(p, 0, size);
    return p;
}

void free_storage(void* address) {
    if (!address)
        return;
    ConditionToken feedback{};
    ZARFRST(&address, &feedback);
}

}  // namespace plrt::io
