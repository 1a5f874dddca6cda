// A C++ routine between two compiled frames, optimised and position-independent as library code
// is: it uses EBX (the GOT pointer), ESI and EDI for its own purposes and saves them in g++'s
// own order, which no trailer describes.
#pragma GCC optimize("O2")

#include <cstdint>

extern "C" int goto_mid(void* label);

extern "C" int goto_middle_cxx(void* label) {
    uint32_t a = 0x0C0C0C01, b = 0x0C0C0C02, c = 0x0C0C0C03;
    asm volatile("movl %0, %%ebx\n\tmovl %1, %%esi\n\tmovl %2, %%edi" : : "r"(a), "r"(b), "r"(c)
                 : "ebx", "esi", "edi");
    int r = goto_mid(label);
    asm volatile("" : : : "ebx", "esi", "edi");
    return r + 1;
}
