// The Velmar services the run time is written against, provided here over POSIX. Each service
// family has its own header beside this one; this one holds what they share.
#pragma once

#include <cstdint>

namespace velmar {

// Return codes of the platform services, as the Velmar kernel gives them.
enum ApiRet : uint32_t {
    kNoError = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorInvalidParameter = 87,
    kErrorNotFrozen = 90,  // resume of a running thread
    kErrorBrokenPipe = 109,
    kErrorInvalidName = 123,
    kErrorMaxThreadsReached = 164,  // creation refused
    kErrorBadPipe = 230,
    kErrorPipeBusy = 231,
    kErrorPipeNotConnected = 233,
    kErrorNotOwner = 288,
    kErrorThreadNotTerminated = 294,  // wait without waiting
    kErrorAlreadyPosted = 299,
    kErrorAlreadyReset = 300,
    kErrorSemBusy = 301,
    kErrorInvalidThreadId = 309,
    kErrorSubAllocNoRoom = 310,       // sub-allocation: no free block large enough
    kErrorSubAllocOverlap = 311,     // sub-allocation: the block to free overlaps a free block
    kErrorSubAllocBadSize = 312,     // sub-allocation: size 0 or beyond the pool or the 64 KB limit
    kErrorMessageTooLong = 316,  // text longer than the buffer: the first part is delivered
    kErrorMessageNotFound = 317,  // message number not in the message file
    kErrorMessageFileUnreadable = 318,
    kErrorMessageFileFormat = 319,
    kErrorInsertCount = 320,  // more than nine inserts
    kErrorInvalidAddress = 487,
    kErrorTimeout = 640,
};

}  // namespace velmar
