// Fuzz driver of the file definition strings (TITLE, DD: variables): KVABOPA2 on the bytes as a
// supplied definition, into an open block whose name buffer has exactly the capacity the first
// byte chooses, so that a name or token written past it is caught.
#include <cstdlib>
#include <cstring>

#include "engine/fuzz_target.h"
#include "rt/file.h"

extern "C" const char* const fuzz_dictionary[] = {
    "NUL:", "PRN", "LPT1:", "CON:", "KBD$", "STDIN:", "STDOUT:", "STDERR:", "SCREEN$", "0:", "1:", "2:",
    "RECSIZE", "LRECL", "TYPE", "CRLF", "LF", "CRLFEOF", "LFEOF", "TEXT", "FIXED", "VARLS", "VARMS", "LLZZ",
    "ASA", "APPEND", "CHARSET", "ASCII", "EBCDIC", "ASIS", "SHARE", "READ", "NONE", "WRITE", "KEYLENGTH",
    "KEYLOC", "PUTPAGE", "CR", "NOCR", "Y", "N", "(", ")", ",", " ", "'", "\"", "2147483647", "4294967296",
    nullptr};

extern "C" void fuzz_setup() {}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const int32_t kCapacities[] = {2, 5, 16, 260};
    const int32_t capacity = kCapacities[data[0] & 3];
    auto* ob = static_cast<OpenBlock*>(std::calloc(1, sizeof(OpenBlock) + size_t(capacity)));
    ob->path_capacity = capacity;
    ob->file_name = ob->file_name_buffer;
    ob->default_index = (data[0] >> 2) & 3;
    ob->definition = reinterpret_cast<const char*>(data + 1);
    ob->definition_length = int32_t(size - 1);
    KVABOPA2("DD:FUZZ_NO_SUCH_VARIABLE", ob);
    std::free(ob);
    return 0;
}
