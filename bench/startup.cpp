// Start-up and termination: a PL/I program that only does PUT LIST('Hello, world') (laid by the
// kit as the compiler lays it) against a C program that writes the same line.
//
// First both programs run once with their output to a pipe, and their output bytes and exit
// status are compared (MISMATCH and exit status 1 when they differ). Then the two take turns,
// `rounds` rounds of `runs` starts each, their output to /dev/null; each side keeps its best
// round. Short rounds, many of them, so that a burst of load on a shared machine spoils a few
// rounds of both sides rather than a long stretch of one. Prints the time per run of each and
// the ratio PL/I / C.
//
//   bench_startup [runs] [rounds] [program other-program]
//
// Given two programs, it times those instead (the first against the second): the same
// hello program built from two versions of the run time, for instance.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

// Starts the program with its standard output to `out`, waits for it; false when it could not
// be started.
bool run_once(const char* path, int out, int* status) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char arg0[] = "program";
    char* argv[] = {arg0, nullptr};
    pid_t pid;
    const int rc = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    return waitpid(pid, status, 0) == pid;
}

// What the program writes on its standard output, and its exit status.
std::string output_of(const char* path, int* status) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const bool started = run_once(path, fds[1], status);
    close(fds[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(fds[0]);
    if (!started)
        *status = -1;
    return text;
}

std::string shown(const std::string& s) {
    std::string out;
    for (char c : s)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 25;
    const char* programs[2] = {PLI_PROGRAM, C_PROGRAM};
    if (argc > 4) {
        programs[0] = argv[3];
        programs[1] = argv[4];
    }

    int pli_status = 0, c_status = 0;
    const std::string pli_out = output_of(programs[0], &pli_status), c_out = output_of(programs[1], &c_status);
    if (pli_out != c_out || pli_status != c_status) {
        std::fprintf(stderr, "MISMATCH startup: PL/I program wrote \"%s\" (status %d), C program \"%s\" (status %d)\n",
                     shown(pli_out).c_str(), pli_status, shown(c_out).c_str(), c_status);
        return 1;
    }

    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    double best[2] = {1e300, 1e300};
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const int k = (side + round) % 2;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < runs; ++i) {
                int status;
                if (!run_once(programs[k], null, &status)) {
                    std::fprintf(stderr, "bench_startup: cannot start %s\n", programs[k]);
                    return 1;
                }
            }
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / runs;
            best[k] = std::min(best[k], us);
        }
    }
    std::printf("start-up and end, best of %d rounds of %d runs each\n", rounds, runs);
    std::printf("  PL/I program: %8.1f us per run\n", best[0]);
    std::printf("  C program:    %8.1f us per run\n", best[1]);
    std::printf("RESULT startup|C hello|%.2f|<=1.50\n", best[0] / best[1]);
    return 0;
}
