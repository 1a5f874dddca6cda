// Numbers of option values: decimal digits with an optional K or M, as HEAP, THREADSTACK, MSGQ
// and MAXIOTHD take them.
#include <cstring>

#include "options/options.h"

int zar2_parse_size(const char* text, uint32_t* value, int suffix_allowed) {
    if (!text)
        return 0;
    size_t digits = 0;
    while (text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 10)
        return 0;
    char suffix = text[digits];
    if (suffix) {
        if (!suffix_allowed || text[digits + 1] != '\0')
            return 0;
        if (suffix != 'K' && suffix != 'k' && suffix != 'M' && suffix != 'm')
            return 0;
    }
    // Ten digits must compare below "4294967296" so the value fits 32 bits.
    if (digits == 10 && std::strncmp(text, "4294967296", 10) >= 0)
        return 0;
    uint32_t n = 0;
    for (size_t i = 0; i < digits; ++i)
        n = n * 10 + static_cast<uint32_t>(text[i] - '0');
    if (suffix == 'K' || suffix == 'k') {
        if (n >= 4194304)
            return 0;
        n *= 1024;
    } else if (suffix == 'M' || suffix == 'm') {
        if (n >= 4096)
            return 0;
        n *= 1048576;
    }
    if (value)
        *value = n;
    return 1;
}
