// The Velmar services the run time is written against, provided here over POSIX. Each service
// family has its own header beside this one; this one holds what they share.
#pragma once

#include <cstdint>

namespace velmar {

// Return codes of the platform services, as the Velmar kernel gives them.
enum ApiRet : uint32_t {
    kNoError = 0,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidParameter = 87,
    kErrorDossubNoMem = 310,       // sub-allocation: no free block large enough
    kErrorDossubOverlap = 311,     // sub-allocation: the block to free overlaps a free block
    kErrorDossubBadSize = 312,     // sub-allocation: size 0 or beyond the pool or the 64 KB limit
    kErrorInvalidAddress = 487,
};

}  // namespace velmar
