// debug_hooks: the cost of the debugger's statement hooks. A loop of 10^6 statements (each
// converts one of a set of decimal texts, varied from a fixed seed, to FIXED BINARY(31) through
// the library's conversion and adds it up, as "N = TEXT(I);" does) runs in a kit-laid PL/I
// program (debug_hooks.S) without hooks and with the statement hook compiled in:
//   - without a debugger (no TEST): the hook only notes the statement;
//   - with the debugger attached (TEST with PROMPT; the front end tolvane, by a script, lets the
//     program go at the first stop) and no breakpoint;
//   - attached, with one breakpoint on another statement.
// Each case runs in a child of its own (the program itself, started again with the case in
// BENCH_DEBUG_CASE), which checks that both loops give the same sum (MISMATCH otherwise), then
// alternates them and takes each side's best of several rounds. The parent prints the ratios to
// the loop without hooks.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

extern "C" char** environ;
extern "C" void PLAIN(uint32_t count);
extern "C" void HOOKED(uint32_t count);

namespace {

constexpr uint32_t kStatements = 1000000;
constexpr int kRounds = 7;
constexpr uint32_t kTexts = 1024;

struct Text {
    char bytes[12];
    uint32_t length;
};
std::vector<Text> texts;
int64_t total = 0;

void make_texts() {
    std::mt19937 random(20261227);
    texts.resize(kTexts);
    for (Text& t : texts) {
        // Numbers as a user's data hold them: signs, blanks around, 1 to 9 digits.
        const int digits = 1 + int(random() % 9);
        std::string s = std::string(random() % 3, ' ') + (random() % 4 == 0 ? "-" : random() % 4 == 0 ? "+" : "");
        for (int i = 0; i < digits; ++i)
            s += char('0' + random() % 10);
        s += std::string(random() % 2, ' ');
        t.length = uint32_t(std::min<size_t>(s.size(), sizeof t.bytes));
        std::memcpy(t.bytes, s.data(), t.length);
    }
}

double seconds(void (*loop)(uint32_t)) {
    const auto start = std::chrono::steady_clock::now();
    loop(kStatements);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int64_t sum_of(void (*loop)(uint32_t)) {
    total = 0;
    loop(kStatements);
    return total;
}

// The child: both loops, checked, then timed.
void run_case(const char* name) {
    make_texts();
    const int64_t plain = sum_of(PLAIN), hooked = sum_of(HOOKED);
    if (plain != hooked) {
        std::fprintf(stderr, "MISMATCH debug_hooks.%s: sum %lld without hooks, %lld with\n", name, (long long)plain,
                     (long long)hooked);
        std::exit(1);
    }
    double best_plain = 1e9, best_hooked = 1e9;
    for (int r = 0; r < kRounds; ++r) {
        best_plain = std::min(best_plain, seconds(PLAIN));
        best_hooked = std::min(best_hooked, seconds(HOOKED));
    }
    std::printf("case %s %.6f %.6f\n", name, best_plain, best_hooked);
    std::fflush(stdout);
}

struct Case {
    const char* name;
    const char* script;    // the front end's script, or null: no debugger
    const char* peer;
    const char* target;
};

// Starts this program again for one case and reads its "case" line.
bool measure(const Case& c, const std::string& folder, double* plain, double* hooked) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ZAR.OPTIONS=", 12) != 0 && std::strncmp(*e, "TOLVANE_", 8) != 0)
            env.emplace_back(*e);
    env.push_back(std::string("BENCH_DEBUG_CASE=") + c.name);
    if (c.script) {
        const std::string path = folder + "/" + c.name + ".script";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(c.script, f);
        std::fclose(f);
        env.push_back("ZAR.OPTIONS=TEST(NONE,*,PROMPT)");
        env.push_back("TOLVANE_SCRIPT=" + path);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    const size_t at = text.find("case ");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && at != std::string::npos &&
           std::sscanf(text.c_str() + at, "case %*s %lf %lf", plain, hooked) == 2;
}

int run_parent() {
    char folder[] = "/tmp/bench_debug_hooks.XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const Case cases[] = {
        {"compiled_in", nullptr, "no hooks", "<=1.10"},
        {"attached", "command 01\n", "no hooks", "<=2.00"},
        {"breakpoint_elsewhere", "command 050000099hookbench.pli\ncommand 01\n", "no hooks", nullptr},
    };
    int failed = 0;
    for (const Case& c : cases) {
        double plain = 0, hooked = 0;
        if (!measure(c, folder, &plain, &hooked)) {
            std::fprintf(stderr, "debug_hooks: the case %s did not run\n", c.name);
            failed = 1;
            continue;
        }
        std::printf("%-22s  %u statements: %.2f ms without hooks, %.2f ms with (%.1f ns a statement more)\n", c.name,
                    kStatements, 1e3 * plain, 1e3 * hooked, 1e9 * (hooked - plain) / kStatements);
        if (c.target)
            std::printf("RESULT debug_hooks.%s|%s|%.2f|%s\n", c.name, c.peer, hooked / plain, c.target);
        else
            std::printf("ratio debug_hooks.%s to no hooks: %.2f\n", c.name, hooked / plain);
    }
    std::string command = std::string("rm -rf ") + folder;
    if (std::system(command.c_str()) != 0)
        failed = 1;
    return failed;
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void bench_statement(uint32_t i) {
    const Text& t = texts[i % kTexts];
    const uint8_t type[2] = {kTypeCharacter, 0};
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, t.length};
    const ArithDescriptor target{0, 2, 31, 128};
    int32_t value = 0;
    _KVAPCCAA(t.bytes, type, &sd, &value, &target);
    total += value;
}

extern "C" __attribute__((visibility("hidden"))) void bench_debug_hooks(const uint8_t*) {
    const char* name = std::getenv("BENCH_DEBUG_CASE");
    if (name && *name) {
        run_case(name);
        return;
    }
    std::fflush(stdout);
    std::exit(run_parent());
}
