// A sort program for the tests of the sort interface's return-code protocol, built as
// libvrk9.so into a folder of its own beside a copy of the sort test program, where the module
// path finds it before the real one. Each call is printed; its return code is the next of the
// comma-separated codes in VRK9_SCRIPT (0 when they are used up). A call that asks for a
// record and answers 0 gets the record "scripted".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int g_call = 0;

int32_t scripted(int n) {
    const char* s = std::getenv("VRK9_SCRIPT");
    for (int i = 0; s && *s; ++i) {
        if (i == n)
            return int32_t(std::atoi(s));
        s = std::strchr(s, ',');
        if (s)
            ++s;
    }
    return 0;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void _KVAPXASM(const char* program, const int32_t* program_length,
                                                                 const int32_t* four, const int32_t* function,
                                                                 void* text, int32_t* length, int32_t* rc) {
    std::printf("sort program: %.6s %d %d, function %d, length %d, return code %d", program, *program_length, *four,
                *function, *length, *rc);
    if (*function == 1)
        std::printf(", \"%.*s\"", *length < 0 ? -*length : *length, static_cast<const char*>(text));
    *rc = scripted(g_call++);
    std::printf(" -> %d\n", *rc);
    bool asks = (*function == 3) || (*function == 2 && *length == 32768);
    if (asks && *rc == 0 && *length >= 8) {
        std::memcpy(text, "scripted", 8);
        *length = 8;
    }
    std::fflush(stdout);
}
