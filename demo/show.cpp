// What the demonstration program's main routine calls to show its storage.
#include <cstdio>

#include "rt/abi.h"

extern "C" RT_MODULE_LOCAL void demo_show(const char* storage, uint32_t length) {
    std::printf("storage from the core holds the argument: \"%s\" (%u characters)\n", storage, length);
    std::fflush(stdout);
}
