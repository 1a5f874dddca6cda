// Process end with the full return code.
#include "velmar/process.h"

#include <sys/syscall.h>

#include <fcntl.h>
#include <sys/single_threaded.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "velmar/futex.h"
#include "velmar/ids.h"

namespace velmar {

namespace {

// A failure of the return-code file is told on standard error (the file is where a test or a
// job step looks for the code, so a silent failure would pass for a lost run).
void report_return_code_file(const char* path, const char* what, int error) {
    char text[512];
    int n = std::snprintf(text, sizeof text, "VELMAR_RC_FILE %s cannot be %s: %s\n", path, what, std::strerror(error));
    if (n > int(sizeof text) - 1)
        n = int(sizeof text) - 1;
    if (n > 0) {
        ssize_t written = ::write(2, text, size_t(n));
        (void)written;
    }
}

const char* return_code_file() {
    const char* path = std::getenv("VELMAR_RC_FILE");
    return path && *path ? path : nullptr;
}

// Opens the return-code file emptied; -1 (told as `what` failed) when it cannot be opened.
int open_return_code_file(const char* path, const char* what) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        report_return_code_file(path, what, errno);
    return fd;
}

// The return-code file is emptied when the process starts, so that a process that ends without
// writing it (a signal, a crash) never leaves the code of an earlier run there.
[[gnu::constructor]] void empty_return_code_file() {
    const char* path = return_code_file();
    int fd = path ? open_return_code_file(path, "emptied") : -1;
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

int exit_status_of(int32_t return_code) {
    return return_code >= 0 && return_code <= 255 ? return_code : 255;
}

void record_return_code(int32_t return_code) {
    const char* path = return_code_file();
    if (!path)
        return;
    int fd = open_return_code_file(path, "opened");
    if (fd < 0)
        return;
    char text[16];
    int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(return_code));
    ssize_t written;
    do {
        written = ::write(fd, text, size_t(n));
    } while (written < 0 && errno == EINTR);
    if (written != n)
        report_return_code_file(path, "written", written < 0 ? errno : ENOSPC);
    if (::close(fd) != 0 && written == n)
        report_return_code_file(path, "written", errno);
}

void exit_process(int32_t return_code) {
    record_return_code(return_code);
    std::fflush(nullptr);
    ::_exit(exit_status_of(return_code));
}

namespace {

// The process's id and the calling thread's kernel id, asked of the kernel once and kept; the
// child of a fork forgets both (its own thread is the only one it has, with new ids).
std::atomic<pid_t> g_process_id{0};
thread_local pid_t t_kernel_thread_id __attribute__((tls_model("initial-exec"))) = 0;

void forget_ids_in_child() {
    g_process_id.store(0, std::memory_order_relaxed);
    t_kernel_thread_id = 0;
}

[[gnu::constructor]] void forget_ids_at_fork() { pthread_atfork(nullptr, nullptr, forget_ids_in_child); }

}  // namespace

namespace detail {

pid_t kept_process_id() {
    pid_t id = g_process_id.load(std::memory_order_relaxed);
    if (id == 0) {
        id = ::getpid();
        g_process_id.store(id, std::memory_order_relaxed);
    }
    return id;
}

// While the C library has never made a second thread, the process runs on its first thread,
// whose kernel id is the process id (in a fork's child as well), so the kept process id
// serves and a start asks the kernel for one id, not two.
pid_t kernel_thread_id() {
    if (t_kernel_thread_id == 0)
        t_kernel_thread_id = __libc_single_threaded ? kept_process_id() : static_cast<pid_t>(::syscall(SYS_gettid));
    return t_kernel_thread_id;
}

bool on_main_thread() { return kernel_thread_id() == kept_process_id(); }

}  // namespace detail

uint32_t process_id() { return static_cast<uint32_t>(detail::kept_process_id()); }

namespace {

detail::Once g_command_line_once;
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
    g_command_line_once.run(build_command_line);
    return g_command_line->c_str();
}

}  // namespace velmar
