// Process end with the full return code.
#include "platform/velmar/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmar {

void record_return_code(int32_t return_code) {
    const char* path = std::getenv("VELMAR_RC_FILE");
    if (!path || !*path)
        return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char text[16];
    int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(return_code));
    ssize_t written = ::write(fd, text, n);
    (void)written;
    ::close(fd);
}

void exit_process(int32_t return_code) {
    record_return_code(return_code);
    std::fflush(nullptr);
    ::_exit(return_code & 0xFF);
}

uint32_t process_id() { return static_cast<uint32_t>(::getpid()); }

namespace {

pthread_once_t g_command_line_once = PTHREAD_ONCE_INIT;
std::string* g_command_line = nullptr;

// The program's arguments as the C library hands them to the initialisation functions of each
// module it loads (the program's own and those loaded later alike), copied at once (a program
// may reorder or drop its arguments in place later, as option parsers do), so that the command
// line is had without reading the process file.
std::string* g_arguments = nullptr;   // argv[0] NUL argv[1] NUL ...
[[gnu::constructor]] void keep_arguments(int argc, char** argv, char**) {
    if (argc < 1 || !argv || !argv[0])
        return;
    auto* raw = new std::string;
    for (int i = 0; i < argc && argv[i]; ++i) {
        raw->append(argv[i]);
        raw->push_back('\0');
    }
    g_arguments = raw;
}

void build_command_line() {
    std::string raw;
    if (g_arguments) {
        raw = *g_arguments;
    } else if (int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            raw.append(buf, static_cast<size_t>(n));
        ::close(fd);
    }
    // raw: argv[0] NUL argv[1] NUL ... ; the name stays, the arguments are joined by blanks.
    auto* text = new std::string;
    size_t end = raw.find('\0');
    *text = raw.substr(0, end);
    text->push_back('\0');
    bool first = true;
    for (size_t pos = end == std::string::npos ? raw.size() : end + 1; pos < raw.size();) {
        size_t stop = raw.find('\0', pos);
        if (stop == std::string::npos)
            stop = raw.size();
        if (!first)
            text->push_back(' ');
        text->append(raw, pos, stop - pos);
        first = false;
        pos = stop + 1;
    }
    text->push_back('\0');
    text->push_back('\0');
    g_command_line = text;
}

}  // namespace

const char* command_line() {
    pthread_once(&g_command_line_once, build_command_line);
    return g_command_line->c_str();
}

}  // namespace velmar
