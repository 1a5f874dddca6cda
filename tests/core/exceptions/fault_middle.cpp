// A C++ routine between two compiled frames of the goto demonstration, compiled as library code
// is (-O2 -fPIC, see CMakeLists.txt): it uses EBX, ESI and EDI for its own purposes and saves
// them in g++'s own order, which no trailer describes. Its code lies in a section of its own,
// which fault_cxx_tail.S ends with the trailer that describes its frame.
#include <cstdint>

extern "C" int FTGMID();

extern "C" __attribute__((section("ft_cxx_code"), noinline)) int ft_middle_cxx() {
    uint32_t a = 0x0C0C0C01, b = 0x0C0C0C02, c = 0x0C0C0C03;
    asm volatile("movl %0, %%ebx\n\tmovl %1, %%esi\n\tmovl %2, %%edi" : : "r"(a), "r"(b), "r"(c)
                 : "ebx", "esi", "edi");
    int r = FTGMID();
    asm volatile("" : : : "ebx", "esi", "edi");
    return r + 1;
}
