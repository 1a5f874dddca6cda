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
    kErrorBrokenPipe = 109,
    kErrorInvalidName = 123,
    kErrorBadPipe = 230,
    kErrorPipeBusy = 231,
    kErrorPipeNotConnected = 233,
    kErrorMessageTooLong = 316,        // text longer than the buffer: the first part is delivered
    kErrorMessageNotFound = 317,       // message number not in the message file
    kErrorMessageFileUnreadable = 318,
    kErrorMessageFileFormat = 319,
    kErrorInsertCount = 320,           // more than nine inserts
    kErrorInvalidAddress = 487,
    kErrorTimeout = 640,
};

}  // namespace velmar
