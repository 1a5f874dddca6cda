// Process end with the full return code.
#include "platform/velmar/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace velmar
