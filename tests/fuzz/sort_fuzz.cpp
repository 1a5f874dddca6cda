// Fuzz driver of the sort program vrk9 (outside/sort/vrk9.cpp, built into the driver): the
// first byte of an input picks the kind of sort, the rest up to the first newline is the
// control statement, and each further line is a record given to the sorts that take records;
// then the sorted records are drawn out. SORTIN is a small file of the driver's, SORTOUT
// /dev/null; a statement that names files of its own is not run.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fuzz_target.h"

extern "C" void _KVAPXASM(const char* program, const int32_t* program_length, const int32_t* four,
                          const int32_t* function, void* text, int32_t* length, int32_t* rc);

extern "C" const char* const fuzz_dictionary[] = {"SORT ", "KEY=(", ",CH,A)", ",BI,D)", "LENGTH=", "FORM=LINES",
                                                  "FORM=FIXED", "FORM=VARYING", "MEMORY=", nullptr};

namespace {
std::string g_sortin;

int32_t call(int32_t function, void* text, int32_t* length, int32_t rc) {
    static const int32_t six = 6, four = 4;
    _KVAPXASM("zelpak", &six, &four, &function, text, length, &rc);
    return rc;
}
}  // namespace

extern "C" void fuzz_setup() {
    char path[] = "/tmp/fuzz_sort.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        std::abort();
    static const char kRecords[] = "delta 4\nalpha 1\ncharlie 3\n\nbravo 2\nalpha 0";
    if (write(fd, kRecords, sizeof kRecords - 1) < 0)
        std::abort();
    close(fd);
    g_sortin = path;
    setenv("DD:SORTIN", path, 1);
    setenv("DD:SORTOUT", "/dev/null", 1);
    std::atexit([] { std::remove(g_sortin.c_str()); });
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string upper = text;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("SORTIN") != std::string::npos || upper.find("SORTOUT") != std::string::npos ||
        upper.find("MEMORY=") != std::string::npos)
        return 0;
    int32_t kind = 1 + data[0] % 4;
    size_t nl = text.find('\n');
    std::string statement = text.substr(0, nl);
    int32_t length = int32_t(statement.size()) * ((data[0] & 0x10) ? -1 : 1);
    int32_t rc = call(1, statement.data(), &length, kind);
    if (rc != 0)
        return 0;
    std::vector<char> buffer(32768);
    if (kind == 2 || kind == 4) {
        for (size_t at = nl == std::string::npos ? text.size() : nl + 1; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::memcpy(buffer.data(), text.data() + at, end - at);
            int32_t n = int32_t(end - at);
            if (call(2, buffer.data(), &n, 0) != 0)
                return 0;
            at = end + 1;
        }
        int32_t n = int32_t(buffer.size());
        rc = call(3, buffer.data(), &n, 0);
        while (kind == 4 && rc == 0 && n >= 0) {
            n = int32_t(buffer.size());
            rc = call(3, buffer.data(), &n, 0);
        }
    } else if (kind == 3) {
        for (int32_t n = 32768; call(2, buffer.data(), &n, 0) == 0; n = 32768) {
        }
    }
    return 0;
}
