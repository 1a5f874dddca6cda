// The demonstration batch job (demo/batch.S, laid by the kit as the compiler lays it) against
// the same job written in C (bench/batch_job.c: sscanf, 64-bit cents, SQLite, qsort, printf), over
// 1,000,000 transaction lines made by the demonstration's generator from its fixed seed (about
// one in a hundred bad).
//
// First each side runs twice on a fresh accounts file (the first run creates it, the second
// updates it), the clock fixed for both; the two reports of each run and the return codes must
// agree byte for byte (MISMATCH and exit status 1 when they do not). Then the sides take turns,
// `rounds` rounds of one run each on a fresh accounts file; each side keeps its best round.
// Prints the time per run of each and the ratio PL/I / C.
//
//   bench_batch_job [lines] [rounds]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kClock = "20261227093000";

std::string g_folder;

// Runs the command with the extra environment entries, its output to /dev/null; its exit status.
int run(const std::vector<std::string>& command, const std::vector<std::string>& extra) {
    std::vector<std::string> env_text(extra);
    for (char** e = environ; *e; ++e)
        env_text.push_back(*e);
    std::vector<char*> argv, envp;
    for (const auto& s : command)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    for (const auto& s : env_text)
        envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string path(const char* name) { return g_folder + "/" + name; }

void remove_accounts(const std::string& base) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((base + suffix).c_str());
    // the record-file service's change logs, left by no run that ended normally
    std::string command = "rm -f '" + base + "'-kel.*";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "bench_batch_job: cannot remove the change logs of %s\n", base.c_str());
}

int pli_run(const char* report, bool fresh) {
    const std::string accounts = path("pli.kdb");
    if (fresh)
        remove_accounts(accounts);
    return run({PLI_PROGRAM},
               {"DD:TRANS=" + path("transactions.txt") + ",RECSIZE(80)",
                "DD:ACCOUNTS=" + accounts + ",RECSIZE(20),KEYLENGTH(6),KEYLOC(1)",
                "DD:SYSPRINT=" + path(report) + ",APPEND(N)", std::string("KIT_FIXED_CLOCK=") + kClock,
                std::string("LD_PRELOAD=") + FIXED_CLOCK});
}

int c_run(const char* report, bool fresh) {
    const std::string accounts = path("c.db");
    if (fresh)
        remove_accounts(accounts);
    return run({C_PROGRAM, path("transactions.txt"), accounts, path(report)},
               {std::string("KIT_FIXED_CLOCK=") + kClock});
}

std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// MISMATCH when the two reports differ: the first line where they do.
bool same_reports(const char* run_name, const char* a, const char* b, int rc_a, int rc_b) {
    if (rc_a != rc_b) {
        std::fprintf(stderr, "MISMATCH batch_job: %s run: return code %d, the C program's %d\n", run_name, rc_a, rc_b);
        return false;
    }
    const std::string x = contents(path(a)), y = contents(path(b));
    if (x == y && !x.empty())
        return true;
    size_t at = 0, line = 1;
    while (at < x.size() && at < y.size() && x[at] == y[at])
        line += x[at++] == '\n';
    const size_t start = x.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    std::fprintf(stderr, "MISMATCH batch_job: %s run: the reports differ at line %zu:\n  PL/I: %s\n  C:    %s\n", run_name,
                 line, x.substr(from, x.find('\n', from) - from).c_str(), y.substr(from, y.find('\n', from) - from).c_str());
    return false;
}

double seconds(int (*side)(const char*, bool), const char* report) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = side(report, true);
    const auto end = std::chrono::steady_clock::now();
    if (rc != 4)
        std::fprintf(stderr, "bench_batch_job: a timed run ended with %d\n", rc);
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1000000L;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    char folder[] = "/tmp/benchbatchXXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("bench_batch_job");
        return 1;
    }
    g_folder = folder;
    const std::string generate = std::string("python3 '") + GENERATOR + "' --lines " + std::to_string(lines) + " '" +
                                 path("transactions.txt") + "'";
    if (std::system(generate.c_str()) != 0) {
        std::fprintf(stderr, "bench_batch_job: the generator failed\n");
        return 1;
    }
    int status = 0;
    int a = pli_run("pli1.txt", true), b = c_run("c1.txt", true);
    if (!same_reports("first", "pli1.txt", "c1.txt", a, b))
        status = 1;
    a = pli_run("pli2.txt", false);
    b = c_run("c2.txt", false);
    if (status == 0 && !same_reports("second", "pli2.txt", "c2.txt", a, b))
        status = 1;
    if (status == 0) {
        double best_pli = 1e30, best_c = 1e30;
        for (int r = 0; r < rounds; ++r) {
            best_pli = std::min(best_pli, seconds(pli_run, "pli.txt"));
            best_c = std::min(best_c, seconds(c_run, "c.txt"));
        }
        std::printf("batch job over %ld lines, best of %d runs: PL/I %.3f s, C %.3f s\n", lines, rounds, best_pli, best_c);
        std::printf("RESULT batch_job|C program (sscanf, SQLite, qsort, printf)|%.2f|<=1.5\n", best_pli / best_c);
    }
    const std::string clean = "rm -rf '" + g_folder + "'";
    if (std::system(clean.c_str()) != 0)
        std::fprintf(stderr, "bench_batch_job: cannot remove %s\n", g_folder.c_str());
    return status;
}
