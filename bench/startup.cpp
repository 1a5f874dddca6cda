// Start-up and termination: the demonstration program (a compiled PL/I program that prints one
// line through SYSPRINT) against a C program that prints the same line, each started many times
// in turn in one run with its output to /dev/null; prints the time per run of each and the ratio
// (PL/I / C).
//
//   bench_startup [runs]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {

// Starts the program once, waits for it, answers the time taken in microseconds (negative when
// it could not be started).
double run_once(const char* path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char arg0[] = "program";
    char* argv[] = {arg0, nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int rc = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    const char* programs[2] = {PLI_PROGRAM, C_PROGRAM};
    double total[2] = {0, 0};
    for (int warm = 0; warm < 5; ++warm)
        for (const char* p : programs)
            run_once(p);
    // In turn, so that a change in the machine's load falls on both alike.
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            double us = run_once(programs[k]);
            if (us < 0) {
                std::fprintf(stderr, "bench_startup: cannot start %s\n", programs[k]);
                return 1;
            }
            total[k] += us;
        }
    }
    std::printf("start-up and end, %d runs each\n", runs);
    std::printf("  PL/I program: %8.1f us per run\n", total[0] / runs);
    std::printf("  C program:    %8.1f us per run\n", total[1] / runs);
    std::printf("  ratio (PL/I / C): %.2f\n", total[0] / total[1]);
    return 0;
}
