// The debugger library's service objects as the unit tests link them: the work pools' segment
// memory (debug/pool_memory.cpp) and the display of session-start failures
// (debug/protocol_display.cpp). Without a replacement set, each does what the library's does.
#pragma once

#include <cstdint>

// Where the pools get and give back their segments while a source is set; answers the previous
// one (members NULL: the platform's memory objects).
struct PoolMemorySource {
    void* (*obtain)(uint32_t size);
    void (*release)(void* object, uint32_t size);
};
PoolMemorySource redirect_pool_memory(PoolMemorySource source);

// Where protocol_display hands its texts while a sink is set (NULL: standard error).
using ProtocolDisplay = void (*)(const char* text, uint32_t length);
ProtocolDisplay redirect_protocol_display(ProtocolDisplay display);
