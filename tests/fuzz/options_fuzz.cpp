// Fuzz driver of the run-time option strings: the tokenizer on the exact bytes (into a token
// buffer of exactly the documented capacity), then the whole processing of the string as each
// source hands it over (program, ZAR.OPTIONS, ZAR.VOPTIONS), with the first byte choosing the
// source and the double-byte lead ranges. The options are restored to their defaults after each
// input.
#include <cstdlib>
#include <cstring>

#include "core/internal.h"
#include "core/options/options.h"
#include "engine/fuzz_target.h"

extern "C" const char* const fuzz_dictionary[] = {
    "ABPERC", "ABTERMENC", "AIXBLD", "ALL31", "ANYHEAP", "BELOWHEAP", "CBLOPTS", "CHECK", "COUNTRY",
    "DEBUG", "DEPTHCONDLMT", "ENVAR", "ERRCOUNT", "HEAP", "HEAPCHK", "HEAPPOOLS", "INFOMSGFILTER",
    "MSGFILE", "MSGQ", "NATLANG", "NOTEST", "RPTOPTS", "RPTSTG", "STACK", "STORAGE", "TERMTHDACT",
    "TEST", "TRAP", "TRTAB", "UPSI", "VEXIT", "XUFLOW", "ON", "OFF", "ALL", "NONE", "ERROR", "PROMPT",
    "NOPROMPT", "KEEP", "FREE", "CMDFILE", "TRACE", "UADUMP", "UAONLY", "ENU", "JPN", "*", "/",
    "(", ")", ",", "=", "'", "\"", "K", "M", "4294967295", "99999999999", "NO", nullptr};

extern "C" void fuzz_setup() {
    zar2_heap_setup(nullptr, kHeapUser);   // option values are copied to the user heap
    unsetenv("VELMAR_DBCS_LEAD");
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;

    // Double-byte lead ranges or none: the tokenizer keeps a pair's second byte out of the
    // delimiters.
    static const uint8_t kLeads[] = {0x81, 0x9F, 0xE0, 0xFC};
    zar2_dbcs_environment_set(mode & 0x80 ? kLeads : nullptr, mode & 0x80 ? 2 : 0);

    const size_t capacity = zar2_token_capacity(length);
    uint8_t* tokens = static_cast<uint8_t*>(std::malloc(capacity));
    size_t used = 0;
    zar2_options_tokenize(text, length, tokens, capacity, &used);
    std::free(tokens);

    // The processing reads a NUL-ended string, as the sources hand it over.
    char* z = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(z, text, length);
    z[length] = 0;
    switch (mode & 3) {
    case 0: zar2_options_process_string(z, kSourceProgram, kClassGeneral); break;
    case 1: zar2_options_process_string(z, kSourceEnvironment, kClassGeneral); break;
    case 2: zar2_options_process_string(z, kSourceEnvironment, kClassVoptions); break;
    case 3: zar2_options_process_string(z, kSourcePreinit, kClassGeneral); break;
    }
    std::free(z);
    zar2_options_reset();
    return 0;
}
