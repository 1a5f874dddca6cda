// Look-ups by routine name and trailer that the math condition handlers use, and the constants
// of the math frame that the condition fix-ups compare operands against.
#include <cstring>

#include "math_internal.h"

// The registry of procedure ranges: one absolute (start, end) pair per routine that has a
// trailer of its own, laid by each assembly routine; the trailer begins at end.
extern "C" const uint32_t __start_zar_ranges[] __attribute__((visibility("hidden")));
extern "C" const uint32_t __stop_zar_ranges[] __attribute__((visibility("hidden")));

char zar2math_type_letter(const char* name) {
    size_t at = name[0] == '_' ? 5 : 4;
    return std::strlen(name) > at ? name[at] : 0;
}

int zar2math_operand_size(const char* name) {
    switch (zar2math_type_letter(name)) {
    case 'S': case 'T': case 'I': return 4;
    case 'D': case 'E': return 8;
    case 'Q': case 'R': return 16;
    default: return -1;
    }
}

uint32_t zar2math_trailer_code(const ProcedureTrailer* trailer) {
    const char* name = trailer->name;
    uint32_t code;
    std::memcpy(&code, name + std::strlen(name) + 1, sizeof code);   // unaligned
    return code;
}

const ProcedureTrailer* zar2math_find_trailer(const void* pc) {
    uint32_t a = reinterpret_cast<uint32_t>(pc);
    for (const uint32_t* p = __start_zar_ranges; p + 1 < __stop_zar_ranges; p += 2)
        if (p[0] <= a && a < p[1])
            return reinterpret_cast<const ProcedureTrailer*>(p[1]);
    return nullptr;
}

const uint32_t zar2math_inf_single[2] = {0x7F800000u, 0xFF800000u};
const uint64_t zar2math_inf_double[2] = {0x7FF0000000000000ull, 0xFFF0000000000000ull};
const uint8_t zar2math_inf_extended[2][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F},
    {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF},
};
const char* const zar2math_single_result_functions[2] = {"ABS", "IMG"};
