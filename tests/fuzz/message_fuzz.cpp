// Fuzz driver of the binary message files: each input is written as a message file and read
// by velmar::get_message, for the numbers its own index names (as far as the bytes reach) and
// for a few others, into a short or a long buffer, with inserts. Unless the low bit of the
// reserved header word is set, the driver writes the input's real length into the header's
// file-size field first, so that inputs whose length a mutation changed still reach the index
// and the texts.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/fuzz_target.h"
#include "velmar/message.h"

extern "C" const char* const fuzz_dictionary[] = {"VMSG", "%1", "%2", "%9", "%", "\r\n", "KVA", "ZAR", nullptr};

namespace {
std::string g_folder;
std::string g_path;
}

extern "C" void fuzz_setup() {
    // In memory where the machine has it: the file is written once per input.
    char folder[64];
    std::snprintf(folder, sizeof folder, "%s/fuzz_message.XXXXXX", ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (!mkdtemp(folder))
        std::abort();
    g_folder = folder;
    static std::string cleanup;
    cleanup = "rm -rf " + std::string(folder);
    std::atexit([] { std::system(cleanup.c_str()); });
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    if (size >= 32 && !(file[28] & 1)) {
        const uint32_t n = uint32_t(size);
        for (int i = 0; i < 4; ++i)
            file[24 + i] = uint8_t(n >> (8 * i));
    }
    // Each input is a new file: the message service keeps the files it has read mapped for the
    // run (the first few names), and a mapped file cut short in place would fault its reader.
    static unsigned serial = 0;
    if (!g_path.empty())
        ::unlink(g_path.c_str());
    g_path = g_folder + "/FUZZ" + std::to_string(serial++) + ".MSG";
    const int fd = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        std::abort();
    if (!file.empty() && ::write(fd, file.data(), file.size()) != ssize_t(file.size()))
        std::abort();
    ::close(fd);

    std::vector<uint32_t> numbers = {0, 65535, 123456};
    for (size_t at = 32; at + 2 <= size && numbers.size() < 7; at += 12)
        numbers.push_back(uint32_t(data[at] | data[at + 1] << 8));
    const char* inserts[9] = {"one", "", "three", nullptr, "five", "six", "seven", "eight", "nine"};
    for (uint32_t number : numbers) {
        const uint32_t capacity = number & 1 ? 16 : 2048;
        char* out = static_cast<char*>(std::malloc(capacity));
        uint32_t length = 0;
        velmar::get_message(inserts, number % 10, out, capacity, number, g_path.c_str(), &length);
        if (length > capacity)
            std::abort();   // the count stored never exceeds the buffer
        std::free(out);
    }
    return 0;
}
