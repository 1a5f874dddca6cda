// The terminate handler of a library that carries its own pieces of the C++ run time: an
// exception that leaves a routine that must not throw ends the process with SIGABRT, after
// standard error has named the thrown type (as the compiler writes it) and, for a standard
// exception, its what(); a pure virtual call ends it the same way, after standard error says so.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" void st_terminate_through(int kind) noexcept;

namespace {

struct Case {
    int kind;
    const char* told;
};
const Case kCases[] = {
    {0, "terminate called after throwing an instance of 'St13runtime_error'\n"
        "  what():  thrown out of a routine that must not throw\n"},
    {1, "terminate called after throwing an instance of 'i'\n"},
    {2, "pure virtual method called\n"
        "terminate called without an active exception\n"},
};

}  // namespace

int main() {
    int failures = 0;
    for (const Case& c : kCases) {
        int fds[2];
        if (pipe(fds) != 0)
            return 2;
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            dup2(fds[1], 2);
            st_terminate_through(c.kind);
            _exit(0);
        }
        close(fds[1]);
        std::string told;
        char buffer[256];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            told.append(buffer, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT) {
            std::printf("case %d: ended with status %#x, not by SIGABRT\n", c.kind, status);
            ++failures;
        }
        if (told != c.told) {
            std::printf("case %d: standard error\n%s\ninstead of\n%s\n", c.kind, told.c_str(), c.told);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
