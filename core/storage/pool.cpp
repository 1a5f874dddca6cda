// The run-time pool: a ring of sub-allocated pools for short-lived storage (ZAR2GTTL,
// ZAR2FRTL), and objects of their own for requests too large for a pool.
#include "storage/storage.h"
#include "velmar/memory.h"

namespace {

// The pool's own codes, passed through the return-code mapping.
constexpr uint32_t kPoolNoStorage = 3;    // ZAR3804
constexpr uint32_t kPoolBadAddress = 4;   // ZAR0810

constexpr uint32_t kFirstPoolBytes = 4096;
constexpr uint32_t kPoolGrowth = 65536;
constexpr int32_t kOwnObjectThreshold = 65444;   // from here on a request gets its own object
constexpr uint32_t kPrefixBytes = 8;

constexpr uint32_t kPoolFlags = velmar::kMemRead | velmar::kMemWrite | velmar::kMemCommit;
constexpr uint32_t kOwnObjectFlags =
    velmar::kMemRead | velmar::kMemWrite | velmar::kMemExecute | velmar::kMemCommit | velmar::kMemLowRegion;

// After the sub-allocation service's header every pool holds its record.
struct PoolRecord {
    uint8_t* next;       // next pool in the ring (pool addresses are the memory objects' bases)
    uint8_t* first;      // the first pool
    uint32_t size;
    uint32_t in_use;     // bytes in use, the service's header and this record included
};
RT_LAYOUT_SIZE(PoolRecord, 16);

struct FirstPoolRecord {
    PoolRecord pool;
    uint8_t* current;    // where the last allocation succeeded
    uint32_t count;      // pools in the ring
    uint32_t growth;     // 65536
};
RT_LAYOUT_SIZE(FirstPoolRecord, 28);

// The 8 bytes in front of every pool block.
struct PoolPrefix {
    uint8_t* pool;
    uint32_t gross;      // the request plus 8, rounded up to a multiple of 8
};
RT_LAYOUT_SIZE(PoolPrefix, 8);

// Objects of their own (64 KB aligned) are remembered, so that ZAR2FRTL returns to the
// system only what it handed out. The records are pool blocks.
struct OwnObject {
    OwnObject* next;
    uint8_t* address;
};

uint8_t* g_first_pool = nullptr;
OwnObject* g_own_objects = nullptr;

PoolRecord* record_of(uint8_t* pool) {
    return reinterpret_cast<PoolRecord*>(pool + velmar::kSubHeaderBytes);
}
FirstPoolRecord* first_record() { return reinterpret_cast<FirstPoolRecord*>(record_of(g_first_pool)); }

// A pool object of size bytes, prepared for sub-allocation, with its record sub-allocated at
// its start.
uint32_t new_pool(uint32_t size, uint32_t record_bytes, uint8_t** pool) {
    void* memory;
    if (uint32_t rc = velmar::allocate_memory_64k(&memory, size, kPoolFlags))
        return rc;
    void* record;
    uint32_t rc = velmar::sub_set_memory(memory, size);
    if (rc == velmar::kNoError)
        rc = velmar::sub_alloc_memory(memory, &record, record_bytes);
    if (rc != velmar::kNoError) {
        velmar::release_memory(memory);
        return rc;
    }
    *pool = static_cast<uint8_t*>(memory);
    zar2_storage_area().pool_bytes += size;
    return velmar::kNoError;
}

uint32_t create_first_pool() {
    uint8_t* pool;
    if (uint32_t rc = new_pool(kFirstPoolBytes, sizeof(FirstPoolRecord), &pool))
        return rc;
    g_first_pool = pool;
    FirstPoolRecord* r = first_record();
    r->pool = {pool, pool, kFirstPoolBytes, velmar::kSubHeaderBytes + sizeof(FirstPoolRecord)};
    r->current = pool;
    r->count = 1;
    r->growth = kPoolGrowth;
    return velmar::kNoError;
}

// A block of gross bytes (prefix included) from the ring, or from a new pool.
uint32_t pool_block(uint32_t gross, PoolPrefix** block) {
    FirstPoolRecord* first = first_record();
    uint8_t* pool = first->current;
    void* found = nullptr;
    for (uint32_t tries = 0; tries < first->count; ++tries, pool = record_of(pool)->next) {
        if (velmar::sub_alloc_memory(pool, &found, gross) == velmar::kNoError)
            break;
    }
    if (!found) {
        uint32_t size = gross + 80 > first->growth ? gross + 80 : first->growth;
        if (new_pool(size, sizeof(PoolRecord), &pool) != velmar::kNoError)
            return kPoolNoStorage;
        *record_of(pool) = {first->pool.next, g_first_pool, size,
                            velmar::kSubHeaderBytes + static_cast<uint32_t>(sizeof(PoolRecord))};
        first->pool.next = pool;
        ++first->count;
        if (velmar::sub_alloc_memory(pool, &found, gross) != velmar::kNoError) {
            first->current = pool;
            return kPoolNoStorage;
        }
    }
    first->current = pool;
    record_of(pool)->in_use += gross;
    *block = static_cast<PoolPrefix*>(found);
    **block = {pool, gross};
    return velmar::kNoError;
}

// The pool of the ring at address pool, or null.
PoolRecord* ring_pool(uint8_t* pool) {
    if (!g_first_pool)
        return nullptr;
    uint8_t* p = g_first_pool;
    for (uint32_t i = 0; i < first_record()->count; ++i, p = record_of(p)->next) {
        if (p == pool)
            return record_of(p);
    }
    return nullptr;
}

uint32_t pool_free(void* address) {
    auto* prefix = reinterpret_cast<PoolPrefix*>(static_cast<uint8_t*>(address) - kPrefixBytes);
    if (reinterpret_cast<uintptr_t>(address) % 8 ||
        velmar::query_memory(prefix, nullptr, nullptr) != velmar::kNoError)
        return kPoolBadAddress;
    PoolRecord* pool = ring_pool(prefix->pool);
    uint32_t gross = prefix->gross;
    if (!pool || gross % 8 || gross < 16 || gross > pool->size)
        return kPoolBadAddress;
    if (velmar::sub_free_memory(prefix->pool, prefix, gross) != velmar::kNoError)
        return kPoolBadAddress;
    pool->in_use -= gross;
    return velmar::kNoError;
}

uint32_t own_object(int32_t size, void** address) {
    void* memory;
    if (uint32_t rc = velmar::allocate_memory_64k(&memory, static_cast<uint32_t>(size), kOwnObjectFlags))
        return rc;
    PoolPrefix* block;
    if (pool_block((sizeof(OwnObject) + kPrefixBytes + 7) & ~7u, &block) != velmar::kNoError) {
        velmar::release_memory(memory);
        return kPoolNoStorage;
    }
    auto* own = reinterpret_cast<OwnObject*>(block + 1);
    *own = {g_own_objects, static_cast<uint8_t*>(memory)};
    g_own_objects = own;
    zar2_storage_area().pool_bytes += static_cast<uint32_t>(size);
    *address = memory;
    return velmar::kNoError;
}

uint32_t own_object_free(void* address) {
    OwnObject** link = &g_own_objects;
    while (*link && (*link)->address != address)
        link = &(*link)->next;
    if (!*link)
        return kPoolBadAddress;
    if (uint32_t rc = velmar::release_memory(address))
        return rc;
    OwnObject* own = *link;
    *link = own->next;
    pool_free(own);
    return velmar::kNoError;
}

}  // namespace

extern "C" {

void ZAR2GTTL(int32_t* size, void** address, ConditionToken* feedback) {
    StorageLock lock;
    uint32_t rc = velmar::kNoError;
    int invalid = ctv::kSuccess;
    if (!size || *size < 1)
        invalid = ctv::ZAR0808;
    else if (!address)
        invalid = ctv::ZAR0810;   // no place for the address
    else {
        *address = nullptr;
        ++zar2_storage_area().pool_gets;
        if (!g_first_pool)
            rc = create_first_pool();
        if (rc != velmar::kNoError) {
        } else if (*size >= kOwnObjectThreshold) {
            rc = own_object(*size, address);
        } else {
            uint32_t gross = (static_cast<uint32_t>(*size) + kPrefixBytes + 7) & ~7u;
            PoolPrefix* block;
            rc = pool_block(gross, &block);
            if (rc == velmar::kNoError)
                *address = block + 1;
        }
    }
    lock.release();
    zar2_result_store(feedback, invalid != ctv::kSuccess ? zar2_ctval(invalid) : zar2_storage_token(rc));
}

void ZAR2FRTL(void** address, ConditionToken* feedback) {
    StorageLock lock;
    uint32_t rc = kPoolBadAddress;
    if (address) {
        ++zar2_storage_area().pool_frees;
        if (*address && g_first_pool) {
            if ((reinterpret_cast<uintptr_t>(*address) & 0xFFFF) == 0)
                rc = own_object_free(*address);
            else
                rc = pool_free(*address);
        }
    }
    lock.release();
    zar2_result_store(feedback, zar2_storage_token(rc));
}

}  // extern "C"
