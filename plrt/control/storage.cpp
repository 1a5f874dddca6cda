// Storage for compiled code and the library: the five primitives over the common layer's
// run-time pool and heaps, whose failures become PL/I conditions, and the ALLOCATE and FREE of
// the generations of controlled variables on top of them.
#include <cstring>

#include "control/conditions.h"
#include "control/condition_block.h"
#include "control/raise.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "rt/pli_storage.h"

namespace plrt::control {
namespace {

constexpr int32_t kLibraryHeap = -1;
constexpr int32_t kUserHeap = 0;
constexpr uint8_t kFamilyStorage = 23;
constexpr uint8_t kSubcodeStorage = 0x21;
constexpr uint8_t kFamilyStorageError = 199;
constexpr uint8_t kSubcodeGetFailed = 1;
constexpr uint8_t kSubcodeFreeFailed = 2;

// A STORAGE ON-unit that returns normally asks for the request again. When STORAGE is disabled
// the raise returns at once too, so the repetition is bounded: after this many shortages in a
// row the request fails as one that no ON-unit can cure.
constexpr int kStorageRetries = 1000;

enum class Source { Pool, LibraryHeap };

void* get_once(Source source, int32_t size) {
    void* address = nullptr;
    ConditionToken feedback{};
    if (source == Source::Pool) {
        int32_t request = size;
        ZAR2GTTL(&request, &address, &feedback);
    } else {
        _ZAR2GTST(kLibraryHeap, size, &address, 0, &feedback);
    }
    return feedback.is_success() ? address : nullptr;
}

// A request that cannot be met: STORAGE, repeated after each normal return of its ON-unit.
void* get_with_retry(Source source, int32_t size) {
    if (size < 0) {
        raise_condition(kCondError, kFamilyStorageError, kSubcodeGetFailed);
        return nullptr;
    }
    int32_t request = size ? size : 1;
    for (int shortages = 0;; ++shortages) {
        if (void* p = get_once(source, request))
            return p;
        if (shortages == kStorageRetries) {
            raise_condition(kCondError, kFamilyStorageError, kSubcodeGetFailed);
            return nullptr;
        }
        raise_condition(kCondStorage, kFamilyStorage, kSubcodeStorage);
    }
}

// A failed free: the service's feedback token becomes the condition token of the current
// block (length 12, the token, four blanks), valid for the condition-token built-in, and ERROR
// 199/2 is raised.
void free_failed(const ConditionToken& feedback) {
    PliConditionBlock* b = plrt::convert::current_condition_block();
    b->qualifier = nullptr;
    b->code = kCondError;
    b->family = kFamilyStorageError;
    b->subcode = kSubcodeFreeFailed;
    b->valid_strings = 0;
    b->valid_values = kValidToken;
    b->token_length = sizeof(ConditionToken);
    b->token = feedback;
    std::memset(b->blanks, ' ', sizeof b->blanks);
    signal_condition_block(b);
}

using Getter = void* (*)(int32_t);
using Freer = void (*)(int32_t, void**);

void* allocate_generation(void** anchor, int32_t size, Getter get) {
    if (size < 0 || size > INT32_MAX - int32_t(sizeof(PliGenerationHeader))) {
        raise_condition(kCondError, kFamilyStorageError, kSubcodeGetFailed);
        return nullptr;
    }
    int32_t total = size + int32_t(sizeof(PliGenerationHeader));
    auto* header = static_cast<PliGenerationHeader*>(get(total));
    if (!header)
        return nullptr;
    header->zero0 = 0;
    header->total = uint32_t(total);
    header->previous = *anchor;
    header->zero3 = 0;
    *anchor = header + 1;
    return header + 1;
}

// FREE of a variable without a generation does nothing.
void free_generation(void** anchor, Freer release) {
    if (!*anchor)
        return;
    auto* header = static_cast<PliGenerationHeader*>(*anchor) - 1;
    *anchor = header->previous;
    void* block = header;
    release(int32_t(header->total), &block);
}

}  // namespace
}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

__attribute__((regparm(2))) void* _KVAPPGDT(int32_t size) { return get_with_retry(Source::Pool, size); }

__attribute__((regparm(2))) void* _KVAPPGDC(int32_t size) { return get_with_retry(Source::LibraryHeap, size); }

__attribute__((regparm(2))) void* _KVAPPGDA(int32_t size) {
    void* address = nullptr;
    ConditionToken feedback{};
    if (size >= 0)
        _ZAR2GTST(kUserHeap, size ? size : 1, &address, 0, &feedback);
    if (size < 0 || !feedback.is_success() || !address) {
        plrt::raise_condition(kCondError, kFamilyStorageError, kSubcodeGetFailed);
        return nullptr;
    }
    return address;
}

__attribute__((regparm(2))) void _KVAPPGDU(int32_t, void** pointer) {
    ConditionToken feedback{};
    ZAR2FRTL(pointer, &feedback);
    if (!feedback.is_success())
        free_failed(feedback);
}

__attribute__((regparm(2))) void _KVAPPGDB(int32_t, void** pointer) {
    ConditionToken feedback{};
    ZARFRST(pointer, &feedback);
    if (!feedback.is_success())
        free_failed(feedback);
}

__attribute__((regparm(2))) void* _KVAPPAFT(void** anchor, int32_t size) {
    return allocate_generation(anchor, size, [](int32_t n) { return _KVAPPGDT(n); });
}
__attribute__((regparm(2))) void* _KVAPPAFC(void** anchor, int32_t size) {
    return allocate_generation(anchor, size, [](int32_t n) { return _KVAPPGDC(n); });
}
__attribute__((regparm(2))) void* _KVAPPAFA(void** anchor, int32_t size) {
    return allocate_generation(anchor, size, [](int32_t n) { return _KVAPPGDA(n); });
}
__attribute__((regparm(2))) void _KVAPPAFU(void** anchor) {
    free_generation(anchor, [](int32_t n, void** p) { _KVAPPGDU(n, p); });
}
__attribute__((regparm(2))) void _KVAPPAFB(void** anchor) {
    free_generation(anchor, [](int32_t n, void** p) { _KVAPPGDB(n, p); });
}

}  // extern "C"
