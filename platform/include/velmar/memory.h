// Memory services: memory objects (allocate, release, query) and the sub-allocation service
// that manages a memory object as a pool of small blocks. Over mmap/munmap.
#pragma once

#include <cstdint>

#include "velmar/velmar.h"

namespace velmar {

// Attribute flags of a memory object, with Velmar's values.
enum MemoryFlags : uint32_t {
    kMemRead = 0x0001,
    kMemWrite = 0x0002,
    kMemExecute = 0x0004,
    kMemCommit = 0x0010,
    // "In the region that 16-bit code can address": accepted and without effect, since the
    // flat 32-bit address space has no such region here.
    kMemLowRegion = 0x0040,
};

inline constexpr uint32_t kPageBytes = 4096;

// Allocates a memory object of size bytes (rounded up to whole pages), page aligned. Flags must
// hold kMemCommit and at least one of read and write; other bits than the ones above are refused.
// The memory is zero-filled. Codes: kErrorInvalidParameter (null address argument, size 0, bad
// flags), kErrorNotEnoughMemory.
ApiRet allocate_memory(void** address, uint32_t size, uint32_t flags);

// As allocate_memory, with the object's base on a 64 KB boundary (its low 16 bits are 0).
ApiRet allocate_memory_64k(void** address, uint32_t size, uint32_t flags);

// As allocate_memory for count objects at once (sizes[i] bytes each, all with the same flags),
// with one request to the system: each is an object of its own, released and queried apart
// from the others. On a failure no object is made (every address is null).
ApiRet allocate_memory_objects(void** addresses, const uint32_t* sizes, int count, uint32_t flags);

// Returns a memory object to the system. base must be the base of an object that one of the
// allocate services handed out and that is not released yet, else kErrorInvalidAddress
// (nothing is unmapped then).
ApiRet release_memory(void* base);

// Finds the memory object that contains address: its base, size (whole pages) and attribute
// flags, each optional. kErrorInvalidAddress when no allocated object contains the address.
ApiRet query_memory(const void* address, void** base, uint32_t* size, uint32_t* flags = nullptr);

// Copies up to length bytes from source to target, stopping at the first byte that cannot be
// read (unmapped or not readable), without a signal: the debugger reads the program's storage
// through it. Returns the number of bytes copied (length when all were readable).
uint32_t copy_readable(void* target, const void* source, uint32_t length);

// Sub-allocation. A pool lies in committed, writable memory of one object; the service keeps its
// own header in the pool's first 64 bytes and hands out blocks in multiples of 8 bytes from the
// rest. A pool is at most 64 KB. The service does not serialise: callers hold their own lock.
inline constexpr uint32_t kSubHeaderBytes = 64;
inline constexpr uint32_t kSubMaxPoolBytes = 65536;
inline constexpr uint32_t kSubGranule = 8;

// Prepares size bytes at pool (a multiple of 8, header included, at most 64 KB) for
// sub-allocation. Codes: kErrorInvalidAddress (pool null or the range not inside one allocated
// object), kErrorSubAllocBadSize.
ApiRet sub_set_memory(void* pool, uint32_t size);

// Sub-allocates size bytes (rounded up to a multiple of 8), first fit in address order.
// Codes: kErrorInvalidAddress (no allocated object at pool), kErrorInvalidParameter (block
// argument null, or pool not prepared), kErrorSubAllocBadSize (0, or more than the pool can hold),
// kErrorSubAllocNoRoom (no free block large enough).
ApiRet sub_alloc_memory(void* pool, void** block, uint32_t size);

// Returns size bytes (rounded up to a multiple of 8) at block to the pool; neighbouring free
// blocks merge. Codes: kErrorInvalidAddress, kErrorInvalidParameter (pool not prepared, block
// outside the pool's blocks or not 8-aligned, size 0), kErrorSubAllocOverlap (part of the range is
// free already: nothing changes).
ApiRet sub_free_memory(void* pool, void* block, uint32_t size);

}  // namespace velmar
