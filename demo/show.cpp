// What the demonstration program's main routine calls to show what it received, its storage
// and its return code.
#include <cstdio>
#include <cstring>

#include "rt/abi.h"
#include "rt/descriptors.h"

// The main routine's two arguments: the argument string as a CHARACTER VARYING value, and the
// address of a word that holds the address of its string descriptor.
extern "C" RT_MODULE_LOCAL void demo_show_main(const uint8_t* varying, const StringDescriptor* const* descriptor_word) {
    uint16_t length;
    std::memcpy(&length, varying, 2);
    const StringDescriptor* d = *descriptor_word;
    std::printf("main routine receives: CHARACTER VARYING of length %u, descriptor kind %u, type %u, length %u\n",
                length, d->kind, d->type, d->length);
    std::fflush(stdout);
}

extern "C" RT_MODULE_LOCAL void demo_show_code(int32_t code) {
    std::printf("return code set with ZARSERC, read back with ZARGERC: %d\n", code);
    std::fflush(stdout);
}

extern "C" RT_MODULE_LOCAL void demo_show(const char* storage, uint32_t length) {
    std::printf("storage from the core holds the argument: \"%s\" (%u characters)\n", storage, length);
    std::fflush(stdout);
}
