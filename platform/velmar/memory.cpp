// Memory services over mmap/munmap. Every object handed out is recorded in a table of objects
// (sorted by base), so that release and query act only on objects of this service, as the
// Velmar kernel's do, and never unmap memory that belongs to anyone else.
#include "velmar/memory.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmar {

namespace {

struct MemoryObject {
    uintptr_t base;
    uint32_t size;
    uint32_t flags;
};

// The object table lives in memory of its own (not the C heap): first in the layer's own data,
// room enough for the objects a run usually has (the heaps' first segments among them), so that
// a start maps nothing for it; beyond that mapped, grown by doubling.
constexpr uint32_t kFirstCapacity = 64;
alignas(1024) MemoryObject g_first_items[kFirstCapacity];   // on one page
struct ObjectTable {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    MemoryObject* items = g_first_items;
    uint32_t count = 0;
    uint32_t capacity = kFirstCapacity;
};
ObjectTable g_objects;

class TableLock {
public:
    TableLock() { pthread_mutex_lock(&g_objects.lock); }
    ~TableLock() { pthread_mutex_unlock(&g_objects.lock); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

// Index of the first object whose base is above address.
uint32_t upper_bound(uintptr_t address) {
    uint32_t lo = 0, hi = g_objects.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (g_objects.items[mid].base <= address)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The object containing address, or null. Caller holds the table lock.
MemoryObject* find_containing(uintptr_t address) {
    uint32_t i = upper_bound(address);
    if (i == 0)
        return nullptr;
    MemoryObject* o = &g_objects.items[i - 1];
    return address - o->base < o->size ? o : nullptr;
}

bool table_insert(uintptr_t base, uint32_t size, uint32_t flags) {
    if (g_objects.count == g_objects.capacity) {
        uint32_t capacity = g_objects.capacity < 512 ? 512 : g_objects.capacity * 2;
        void* p = ::mmap(nullptr, capacity * sizeof(MemoryObject), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        std::memcpy(p, g_objects.items, g_objects.count * sizeof(MemoryObject));
        if (g_objects.items != g_first_items)
            ::munmap(g_objects.items, g_objects.capacity * sizeof(MemoryObject));
        g_objects.items = static_cast<MemoryObject*>(p);
        g_objects.capacity = capacity;
    }
    uint32_t i = upper_bound(base);
    std::memmove(&g_objects.items[i + 1], &g_objects.items[i],
                 (g_objects.count - i) * sizeof(MemoryObject));
    g_objects.items[i] = {base, size, flags};
    ++g_objects.count;
    return true;
}

constexpr uint32_t kKnownFlags = kMemRead | kMemWrite | kMemExecute | kMemCommit | kMemLowRegion;

ApiRet check_request(void** address, uint32_t size, uint32_t flags) {
    if (!address || size == 0)
        return kErrorInvalidParameter;
    if ((flags & ~kKnownFlags) || !(flags & kMemCommit) || !(flags & (kMemRead | kMemWrite)))
        return kErrorInvalidParameter;
    return kNoError;
}

int protection(uint32_t flags) {
    int prot = 0;
    if (flags & (kMemRead | kMemWrite))
        prot |= PROT_READ;
    if (flags & kMemWrite)
        prot |= PROT_WRITE;
    if (flags & kMemExecute)
        prot |= PROT_EXEC;
    return prot;
}

// Maps bytes (whole pages) with the given alignment (a power of two, at least a page).
ApiRet map_object(void** address, uint32_t size, uint32_t flags, uint32_t alignment) {
    if (ApiRet rc = check_request(address, size, flags))
        return rc;
    *address = nullptr;
    if (size > 0x80000000u)
        return kErrorNotEnoughMemory;
    uint32_t bytes = (size + kPageBytes - 1) & ~(kPageBytes - 1);
    uint32_t extra = alignment > kPageBytes ? alignment - kPageBytes : 0;
    if (bytes > 0xFFFFFFFFu - extra)
        return kErrorNotEnoughMemory;
    void* p = ::mmap(nullptr, bytes + extra, protection(flags), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return errno == ENOMEM ? kErrorNotEnoughMemory : kErrorInvalidParameter;
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    uintptr_t base = (start + alignment - 1) & ~uintptr_t{alignment - 1};
    if (base > start)
        ::munmap(p, base - start);                       // trim the head
    uintptr_t tail = start + bytes + extra - (base + bytes);
    if (tail)
        ::munmap(reinterpret_cast<void*>(base + bytes), tail);  // and the tail
    TableLock lock;
    if (!table_insert(base, bytes, flags)) {
        ::munmap(reinterpret_cast<void*>(base), bytes);
        return kErrorNotEnoughMemory;
    }
    *address = reinterpret_cast<void*>(base);
    return kNoError;
}

}  // namespace

ApiRet allocate_memory(void** address, uint32_t size, uint32_t flags) {
    return map_object(address, size, flags, kPageBytes);
}

ApiRet allocate_memory_64k(void** address, uint32_t size, uint32_t flags) {
    return map_object(address, size, flags, 0x10000);
}

ApiRet allocate_memory_objects(void** addresses, const uint32_t* sizes, int count, uint32_t flags) {
    if (!addresses || !sizes || count <= 0)
        return kErrorInvalidParameter;
    for (int i = 0; i < count; ++i)
        addresses[i] = nullptr;
    uint32_t total = 0;
    for (int i = 0; i < count; ++i) {
        if (ApiRet rc = check_request(&addresses[i], sizes[i], flags))
            return rc;
        if (sizes[i] > 0x80000000u)
            return kErrorNotEnoughMemory;
        const uint32_t bytes = (sizes[i] + kPageBytes - 1) & ~(kPageBytes - 1);
        if (bytes > 0x80000000u - total)
            return kErrorNotEnoughMemory;
        total += bytes;
    }
    void* p = ::mmap(nullptr, total, protection(flags), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return errno == ENOMEM ? kErrorNotEnoughMemory : kErrorInvalidParameter;
    TableLock lock;
    uintptr_t base = reinterpret_cast<uintptr_t>(p);
    for (int i = 0; i < count; ++i) {
        const uint32_t bytes = (sizes[i] + kPageBytes - 1) & ~(kPageBytes - 1);
        if (!table_insert(base, bytes, flags)) {
            // Take back the objects already entered; the mapping goes whole.
            for (int j = 0; j < i; ++j) {
                const uint32_t at = upper_bound(reinterpret_cast<uintptr_t>(addresses[j])) - 1;
                std::memmove(&g_objects.items[at], &g_objects.items[at + 1],
                             (g_objects.count - at - 1) * sizeof(MemoryObject));
                --g_objects.count;
                addresses[j] = nullptr;
            }
            ::munmap(p, total);
            return kErrorNotEnoughMemory;
        }
        addresses[i] = reinterpret_cast<void*>(base);
        base += bytes;
    }
    return kNoError;
}

ApiRet release_memory(void* base) {
    uintptr_t b = reinterpret_cast<uintptr_t>(base);
    TableLock lock;
    MemoryObject* o = b ? find_containing(b) : nullptr;
    if (!o || o->base != b)
        return kErrorInvalidAddress;
    if (::munmap(base, o->size) != 0)
        return kErrorInvalidAddress;
    uint32_t i = static_cast<uint32_t>(o - g_objects.items);
    std::memmove(&g_objects.items[i], &g_objects.items[i + 1],
                 (g_objects.count - i - 1) * sizeof(MemoryObject));
    --g_objects.count;
    return kNoError;
}

ApiRet query_memory(const void* address, void** base, uint32_t* size, uint32_t* flags) {
    TableLock lock;
    MemoryObject* o = find_containing(reinterpret_cast<uintptr_t>(address));
    if (!o)
        return kErrorInvalidAddress;
    if (base)
        *base = reinterpret_cast<void*>(o->base);
    if (size)
        *size = o->size;
    if (flags)
        *flags = o->flags;
    return kNoError;
}

// ---- Sub-allocation ----------------------------------------------------------------------

namespace {

constexpr uint32_t kSubSignature = 0x41425553;  // "SUBA"

// The service's 64-byte header at the start of every pool.
struct SubHeader {
    uint32_t signature;
    uint32_t size;          // pool bytes, header included
    uint32_t first_free;    // offset of the first free block, 0 = none
    uint32_t free_bytes;
    uint32_t reserved[12];
};
static_assert(sizeof(SubHeader) == kSubHeaderBytes);

// A free block starts with its link (offset of the next free block, 0 = none; ascending) and
// its size.
struct SubFree {
    uint32_t next;
    uint32_t size;
};

SubFree* at(SubHeader* h, uint32_t offset) {
    return reinterpret_cast<SubFree*>(reinterpret_cast<uint8_t*>(h) + offset);
}

// The range [p, p + bytes) lies inside one allocated, writable object.
bool writable_range(const void* p, uint32_t bytes) {
    void* base;
    uint32_t size, flags;
    if (query_memory(p, &base, &size, &flags) != kNoError || !(flags & kMemWrite))
        return false;
    uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base);
    return bytes <= size && offset <= size - bytes;
}

// The prepared pool at address pool, or an error code.
ApiRet prepared_pool(void* pool, SubHeader** header) {
    if (!pool || !writable_range(pool, kSubHeaderBytes))
        return kErrorInvalidAddress;
    SubHeader* h = static_cast<SubHeader*>(pool);
    if (h->signature != kSubSignature || h->size < kSubHeaderBytes + kSubGranule ||
        h->size > kSubMaxPoolBytes || !writable_range(pool, h->size))
        return kErrorInvalidParameter;
    *header = h;
    return kNoError;
}

uint32_t round_granule(uint32_t size) {
    return size > 0xFFFFFFFFu - (kSubGranule - 1) ? 0 : (size + kSubGranule - 1) & ~(kSubGranule - 1);
}

}  // namespace

ApiRet sub_set_memory(void* pool, uint32_t size) {
    if (!pool || (reinterpret_cast<uintptr_t>(pool) & (kSubGranule - 1)))
        return kErrorInvalidAddress;
    if (size % kSubGranule || size < kSubHeaderBytes + kSubGranule || size > kSubMaxPoolBytes)
        return kErrorSubAllocBadSize;
    if (!writable_range(pool, size))
        return kErrorInvalidAddress;
    SubHeader* h = static_cast<SubHeader*>(pool);
    std::memset(h, 0, sizeof *h);
    h->signature = kSubSignature;
    h->size = size;
    h->first_free = kSubHeaderBytes;
    h->free_bytes = size - kSubHeaderBytes;
    *at(h, kSubHeaderBytes) = {0, size - kSubHeaderBytes};
    return kNoError;
}

ApiRet sub_alloc_memory(void* pool, void** block, uint32_t size) {
    SubHeader* h;
    if (ApiRet rc = prepared_pool(pool, &h))
        return rc;
    if (!block)
        return kErrorInvalidParameter;
    uint32_t bytes = round_granule(size);
    if (bytes == 0 || bytes > h->size - kSubHeaderBytes)
        return kErrorSubAllocBadSize;
    uint32_t* link = &h->first_free;
    while (*link) {
        SubFree* f = at(h, *link);
        if (f->size >= bytes) {
            uint32_t offset = *link;
            if (f->size == bytes) {
                *link = f->next;
            } else {
                SubFree rest = {f->next, f->size - bytes};
                *link = offset + bytes;
                *at(h, offset + bytes) = rest;
            }
            h->free_bytes -= bytes;
            *block = at(h, offset);
            return kNoError;
        }
        link = &f->next;
    }
    return kErrorSubAllocNoRoom;
}

ApiRet sub_free_memory(void* pool, void* block, uint32_t size) {
    SubHeader* h;
    if (ApiRet rc = prepared_pool(pool, &h))
        return rc;
    uint32_t bytes = round_granule(size);
    uintptr_t diff = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(pool);
    if (!block || bytes == 0 || diff % kSubGranule || diff < kSubHeaderBytes || diff >= h->size ||
        bytes > h->size - diff)
        return kErrorInvalidParameter;
    uint32_t offset = static_cast<uint32_t>(diff);
    // Find the free neighbours: prev ends at or before offset, next starts at or after the end.
    uint32_t prev = 0;
    uint32_t next = h->first_free;
    while (next && next < offset) {
        prev = next;
        next = at(h, next)->next;
    }
    if (prev && prev + at(h, prev)->size > offset)
        return kErrorSubAllocOverlap;
    if (next && next < offset + bytes)
        return kErrorSubAllocOverlap;
    h->free_bytes += bytes;
    SubFree piece = {next, bytes};
    if (next && offset + bytes == next) {        // merge with the following free block
        piece.size += at(h, next)->size;
        piece.next = at(h, next)->next;
    }
    if (prev && prev + at(h, prev)->size == offset) {  // merge into the preceding one
        at(h, prev)->size += piece.size;
        at(h, prev)->next = piece.next;
        return kNoError;
    }
    *at(h, offset) = piece;
    if (prev)
        at(h, prev)->next = offset;
    else
        h->first_free = offset;
    return kNoError;
}

// The kernel reads the storage on the process's behalf (process_vm_readv of its own id) and
// reports an unreadable page as a short count, where a plain load would fault. Where that call is
// refused (a sandbox without it), each piece goes through a pipe of the layer's own: a write
// from an unreadable address fails with EFAULT, and the readable bytes are read back.
namespace {

uint32_t copy_through_pipe(uint8_t* target, const uint8_t* source, uint32_t length) {
    static int ends[2] = {-1, -1};
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&lock);
    if (ends[0] < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        ends[0] = ends[1] = -1;
    uint32_t done = 0;
    while (ends[0] >= 0 && done < length) {
        const uint32_t piece = std::min<uint32_t>(length - done, 4096 - (uintptr_t(source + done) & 4095));
        const ssize_t put = write(ends[1], source + done, piece);
        if (put <= 0)
            break;
        const ssize_t got = read(ends[0], target + done, size_t(put));
        if (got != put)
            break;
        done += uint32_t(put);
    }
    pthread_mutex_unlock(&lock);
    return done;
}

}  // namespace

uint32_t copy_readable(void* target, const void* source, uint32_t length) {
    if (length == 0)
        return 0;
    iovec local{target, length};
    iovec remote{const_cast<void*>(source), length};
    const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n >= 0)
        return uint32_t(n);
    if (errno == EFAULT)
        return 0;
    return copy_through_pipe(static_cast<uint8_t*>(target), static_cast<const uint8_t*>(source), length);
}

}  // namespace velmar
