// The test binary's copies of the debugger library's service objects, linked in place of
// debug/pool_memory.cpp and debug/protocol_display.cpp.
#include "service_recorders.h"

#include "debug/pipe_protocol.h"
#include "debug/work_pools.h"
#include "velmar/memory.h"
#include "velmar/message.h"

namespace {
// Empty members select the platform's memory objects.
PoolMemorySource g_memory{};
ProtocolDisplay g_display = nullptr;
}  // namespace

PoolMemorySource redirect_pool_memory(PoolMemorySource source) {
    PoolMemorySource old = g_memory;
    g_memory = source;
    return old;
}

ProtocolDisplay redirect_protocol_display(ProtocolDisplay display) {
    ProtocolDisplay old = g_display;
    g_display = display;
    return old;
}

void* dbg_pool_obtain(uint32_t size) {
    // The source is looked up at each call, here and in dbg_pool_release, so a segment must be
    // released under the source it came from. Each member is tested alone: a source with only one
    // of them set shares the work with the platform.
    if (g_memory.obtain)
        return g_memory.obtain(size);
    void* object = nullptr;
    // Failure is reported to the pools as a null pointer.
    if (velmar::allocate_memory(&object, size, velmar::kMemCommit | velmar::kMemRead | velmar::kMemWrite) !=
        velmar::kNoError)
        return nullptr;
    return object;
}

void dbg_pool_release(void* object, uint32_t size) {
    if (g_memory.release)
        g_memory.release(object, size);
    else
        velmar::release_memory(object);
}

void protocol_display(const char* text, uint32_t length) {
    // A sink gets the bare text; the line end is added only on standard error.
    if (g_display) {
        g_display(text, length);
        return;
    }
    velmar::put_message(2, text, length);
    velmar::put_message(2, "\n", 1);
}
