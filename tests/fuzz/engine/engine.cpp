// The in-process fuzz engine linked into every fuzz driver (GCC has no libFuzzer). It runs the
// driver's target on the seed corpus and then on inputs mutated from it by a deterministic
// mutator (one fixed seed: the same run finds the same inputs), and stops at the first fault:
//   - a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT caught by the engine's handlers),
//   - a sanitizer report (the sanitizer's death callback, called before it ends the process),
//   - a hang (an input that runs longer than the time-out: SIGALRM),
// writing the input that caused it to a file (crash-, report- or hang-, the driver's name and a
// hash of the input) in the artifact folder, and exiting non-zero. A clean run ends with
//   fuzz NAME: N iterations, 0 crashes, 0 reports, 0 hangs
//
//   driver [--corpus DIR] [--iterations N] [--seed S] [--timeout SECONDS] [--max-length BYTES]
//          [--artifacts DIR] [--verbose] [FILE...]
//
// FILE... runs those inputs once each (a reproduction) instead of fuzzing. FUZZ_ITERATIONS in
// the environment overrides --iterations. The target's own output (standard output and
// standard error) goes to /dev/null unless --verbose; the engine's lines go to the original
// standard error, and so do the sanitizers' reports (kept also in sanitizer-NAME.PID in the
// artifact folder).
//
// Mutations, one to eight stacked: bit flips, byte sets (random and boundary values), small
// additions, inserts of random bytes or of a run of one byte, deletes, copies inside the input,
// splices with another input, dictionary tokens (collected from the corpus and given by the
// driver) inserted or written over, and 16- and 32-bit boundary integers.
#include "fuzz_target.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---- State the signal handlers read ----

int g_report_fd = 2;
const uint8_t* volatile g_current = nullptr;
volatile size_t g_current_size = 0;
char g_artifact_prefix[1024] = "./";
char g_name[128] = "fuzz";
volatile uint64_t g_iteration = 0;

void say(const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = ::write(g_report_fd, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= size_t(w);
    }
}

// Decimal and hexadecimal digits without stdio (safe in a signal handler).
void put_unsigned(char* out, uint64_t v, int base, int min_digits) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = "0123456789abcdef"[v % unsigned(base)];
        v /= unsigned(base);
    } while (v || n < min_digits);
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    out[n] = 0;
}

uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Writes the current input to KIND-NAME-HASH in the artifact folder and says so.
void save_current(const char* kind) {
    const uint8_t* data = g_current;
    const size_t size = g_current_size;
    char path[1400];
    char hash[24];
    put_unsigned(hash, data ? fnv1a(data, size) : 0, 16, 16);
    path[0] = 0;
    std::strcat(path, g_artifact_prefix);
    std::strcat(path, kind);
    std::strcat(path, "-");
    std::strcat(path, g_name);
    std::strcat(path, "-");
    std::strcat(path, hash);
    char line[1600] = "\nfuzz ";
    char count[24];
    put_unsigned(count, g_iteration, 10, 1);
    std::strcat(line, g_name);
    std::strcat(line, ": ");
    std::strcat(line, kind);
    std::strcat(line, " at iteration ");
    std::strcat(line, count);
    if (!data) {
        std::strcat(line, " outside any input\n");
        say(line);
        return;
    }
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (done < size) {
            ssize_t w = ::write(fd, data + done, size - done);
            if (w <= 0)
                break;
            done += size_t(w);
        }
        ::close(fd);
        std::strcat(line, "; input written to ");
        std::strcat(line, path);
    } else {
        std::strcat(line, "; the input could not be written to ");
        std::strcat(line, path);
    }
    std::strcat(line, "\n");
    say(line);
}

void on_crash(int sig) {
    char line[64] = "\nfuzz: signal ";
    char n[24];
    put_unsigned(n, unsigned(sig), 10, 1);
    std::strcat(line, n);
    say(line);
    save_current("crash");
    say("fuzz: 1 crashes, 0 reports, 0 hangs\n");
    ::_exit(71);
}

void on_alarm(int) {
    save_current("hang");
    say("fuzz: 0 crashes, 0 reports, 1 hangs\n");
    ::_exit(72);
}

// The sanitizers write their reports to LOG.PID (the target's standard error goes to
// /dev/null); at their death callback the report is copied to the engine's standard error.
char g_sanitizer_log[1200] = "";

void on_sanitizer_death() {
    char path[1300];
    char pid[24];
    put_unsigned(pid, uint64_t(::getpid()), 10, 1);
    path[0] = 0;
    std::strcat(path, g_sanitizer_log);
    std::strcat(path, ".");
    std::strcat(path, pid);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            if (::write(g_report_fd, buf, size_t(n)) != n)
                break;
        ::close(fd);
    }
    save_current("report");
    say("fuzz: 0 crashes, 1 reports, 0 hangs\n");
}

// ASan and UBSan are separate shared objects, each with its own report file and death
// callbacks, so each one found is told.
void hook_sanitizers(bool verbose) {
    const char* libraries[] = {"libasan.so.8", "libubsan.so.1"};
    for (const char* library : libraries) {
        void* handle = ::dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            continue;
        auto set_path = reinterpret_cast<void (*)(const char*)>(::dlsym(handle, "__sanitizer_set_report_path"));
        if (set_path && !verbose)
            set_path(g_sanitizer_log);
        if (auto set_death = reinterpret_cast<void (*)(void (*)())>(::dlsym(handle, "__sanitizer_set_death_callback")))
            set_death(on_sanitizer_death);
    }
}

void install_handlers() {
    static char alternate[1 << 16];
    stack_t ss{};
    ss.ss_sp = alternate;
    ss.ss_size = sizeof alternate;
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = on_crash;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(sig, &sa, nullptr);
    struct sigaction alarm_action{};
    alarm_action.sa_handler = on_alarm;
    alarm_action.sa_flags = SA_ONSTACK;
    sigemptyset(&alarm_action.sa_mask);
    ::sigaction(SIGALRM, &alarm_action, nullptr);
}

// ---- The deterministic mutator ----

struct Random {
    uint64_t state;
    uint64_t next() {   // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
    bool one_in(size_t n) { return below(n) == 0; }
};

const uint8_t kBoundaryBytes[] = {0, 1, 0x7F, 0x80, 0xFF, ' ', '0', '9', '(', ')', ',', '\'', '"',
                                  '%', '.', '-', '+', 'E', ':', ';', 0x0D, 0x0A, 0x40, 0xF0};
const uint32_t kBoundaryWords[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
                                   0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 31, 32, 33};

struct Mutator {
    Random rng;
    size_t max_length;
    const std::vector<Bytes>* corpus;
    std::vector<std::string> dictionary;

    void mutate(Bytes& b) {
        const int steps = rng.one_in(8) ? 1 + int(rng.below(8)) : 1 + int(rng.below(3));
        for (int i = 0; i < steps; ++i)
            step(b);
        if (b.size() > max_length)
            b.resize(max_length);
    }

    void step(Bytes& b) {
        switch (rng.below(13)) {
        case 0:   // flip a bit
            if (!b.empty())
                b[rng.below(b.size())] ^= uint8_t(1u << rng.below(8));
            break;
        case 1:   // set a byte to a random value
            if (!b.empty())
                b[rng.below(b.size())] = uint8_t(rng.next());
            break;
        case 2:   // set a byte to a boundary value
            if (!b.empty())
                b[rng.below(b.size())] = kBoundaryBytes[rng.below(sizeof kBoundaryBytes)];
            break;
        case 3: {   // insert random bytes
            const size_t n = 1 + rng.below(8);
            const size_t at = rng.below(b.size() + 1);
            Bytes r(n);
            for (uint8_t& c : r)
                c = rng.one_in(2) ? uint8_t(rng.next()) : kBoundaryBytes[rng.below(sizeof kBoundaryBytes)];
            b.insert(b.begin() + long(at), r.begin(), r.end());
            break;
        }
        case 4:   // insert a run of one byte
            if (!b.empty()) {
                const size_t n = 1 + rng.below(rng.one_in(4) ? 600 : 40);
                const size_t at = rng.below(b.size() + 1);
                const uint8_t c = rng.one_in(2) ? b[rng.below(b.size())] : kBoundaryBytes[rng.below(sizeof kBoundaryBytes)];
                b.insert(b.begin() + long(at), n, c);
            }
            break;
        case 5:   // delete a range
            if (!b.empty()) {
                const size_t at = rng.below(b.size());
                const size_t n = 1 + rng.below(std::min<size_t>(b.size() - at, 16));
                b.erase(b.begin() + long(at), b.begin() + long(at + n));
            }
            break;
        case 6:   // copy a range of the input elsewhere in it
            if (b.size() > 1) {
                const size_t from = rng.below(b.size());
                const size_t n = 1 + rng.below(std::min<size_t>(b.size() - from, 32));
                const Bytes piece(b.begin() + long(from), b.begin() + long(from + n));
                const size_t to = rng.below(b.size() + 1);
                if (rng.one_in(2))
                    b.insert(b.begin() + long(to), piece.begin(), piece.end());
                else
                    for (size_t i = 0; i < n && to + i < b.size(); ++i)
                        b[to + i] = piece[i];
            }
            break;
        case 7: {   // splice with another input
            const Bytes& other = (*corpus)[rng.below(corpus->size())];
            if (other.empty())
                break;
            const size_t cut = rng.below(b.size() + 1);
            const size_t from = rng.below(other.size());
            const size_t n = 1 + rng.below(other.size() - from);
            b.resize(cut);
            b.insert(b.end(), other.begin() + long(from), other.begin() + long(from + n));
            break;
        }
        case 8:   // insert a dictionary token
        case 9:   // write a dictionary token over the input
            if (!dictionary.empty()) {
                const std::string& t = dictionary[rng.below(dictionary.size())];
                const size_t at = rng.below(b.size() + 1);
                if (rng.one_in(2) || at + t.size() > b.size())
                    b.insert(b.begin() + long(at), t.begin(), t.end());
                else
                    std::copy(t.begin(), t.end(), b.begin() + long(at));
            }
            break;
        case 10:   // a boundary integer, 16 or 32 bits, little- or big-endian
            if (b.size() >= 4) {
                uint32_t v = kBoundaryWords[rng.below(sizeof kBoundaryWords / sizeof kBoundaryWords[0])];
                if (rng.one_in(4))
                    v = uint32_t(b.size() + rng.below(5) - 2);
                const size_t width = rng.one_in(2) ? 2 : 4;
                const size_t at = rng.below(b.size() - width + 1);
                const bool big = rng.one_in(4);
                for (size_t i = 0; i < width; ++i)
                    b[at + i] = uint8_t(v >> (8 * (big ? width - 1 - i : i)));
            }
            break;
        case 11:   // add or subtract a little
            if (!b.empty())
                b[rng.below(b.size())] += uint8_t(int(rng.below(9)) - 4);
            break;
        case 12:   // cut the end off
            if (!b.empty())
                b.resize(rng.below(b.size()));
            break;
        }
    }
};

// Words of letters, digits and a few joiners, and each punctuation character, from the corpus.
std::vector<std::string> collect_tokens(const std::vector<Bytes>& corpus) {
    std::set<std::string> tokens;
    auto joins = [](uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c == '#' || c == '@';
    };
    for (const Bytes& b : corpus) {
        size_t i = 0;
        while (i < b.size()) {
            if (joins(b[i])) {
                size_t j = i;
                while (j < b.size() && joins(b[j]))
                    ++j;
                if (j - i >= 2 && j - i <= 24)
                    tokens.insert(std::string(b.begin() + long(i), b.begin() + long(j)));
                i = j;
            } else {
                if (b[i] >= 0x21 && b[i] < 0x7F)
                    tokens.insert(std::string(1, char(b[i])));
                ++i;
            }
        }
    }
    return {tokens.begin(), tokens.end()};
}

bool read_file(const std::string& path, Bytes* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

std::vector<Bytes> read_corpus(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());   // the same order on every machine
    std::vector<Bytes> corpus;
    for (const std::string& n : names) {
        Bytes b;
        if (read_file(folder + "/" + n, &b))
            corpus.push_back(std::move(b));
    }
    return corpus;
}

// Runs the target on an exact-size heap copy, so that a read past the input's end is caught.
unsigned g_timeout = 10;
void run_one(const Bytes& input) {
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(input.size() ? input.size() : 1));
    if (!input.empty())
        std::memcpy(copy, input.data(), input.size());
    g_current_size = input.size();
    g_current = copy;
    ::alarm(g_timeout);
    fuzz_target(copy, input.size());
    ::alarm(0);
    g_current = nullptr;
    std::free(copy);
}

double now_seconds() {
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

[[noreturn]] void usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s [--corpus DIR] [--iterations N] [--seed S] [--timeout SECONDS] "
                 "[--max-length BYTES] [--artifacts DIR] [--verbose] [FILE...]\n", self);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string corpus_folder, artifacts = ".";
    uint64_t iterations = 10000, seed = 1;
    size_t max_length = 4096;
    bool verbose = false;
    std::vector<std::string> files;
    const char* base = std::strrchr(argv[0], '/');
    std::snprintf(g_name, sizeof g_name, "%s", base ? base + 1 : argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage(argv[0]);
            return argv[++i];
        };
        if (a == "--corpus")
            corpus_folder = value();
        else if (a == "--iterations")
            iterations = std::strtoull(value(), nullptr, 10);
        else if (a == "--seed")
            seed = std::strtoull(value(), nullptr, 0);
        else if (a == "--timeout")
            g_timeout = unsigned(std::strtoul(value(), nullptr, 10));
        else if (a == "--max-length")
            max_length = std::strtoul(value(), nullptr, 10);
        else if (a == "--artifacts")
            artifacts = value();
        else if (a == "--verbose")
            verbose = true;
        else if (a.size() > 1 && a[0] == '-')
            usage(argv[0]);
        else
            files.push_back(a);
    }
    if (const char* env = std::getenv("FUZZ_ITERATIONS"); env && *env)
        iterations = std::strtoull(env, nullptr, 10);
    std::snprintf(g_artifact_prefix, sizeof g_artifact_prefix, "%s/", artifacts.c_str());

    // The engine keeps the original standard error; the target's output goes to /dev/null.
    g_report_fd = ::fcntl(2, F_DUPFD_CLOEXEC, 10);
    if (g_report_fd < 0)
        g_report_fd = 2;
    if (!verbose) {
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            ::close(null_fd);
        }
    }
    std::snprintf(g_sanitizer_log, sizeof g_sanitizer_log, "%ssanitizer-%s", g_artifact_prefix, g_name);
    hook_sanitizers(verbose);
    install_handlers();
    fuzz_setup();

    char line[512];
    if (!files.empty()) {
        for (const std::string& f : files) {
            Bytes b;
            if (!read_file(f, &b)) {
                std::snprintf(line, sizeof line, "fuzz %s: cannot read %s\n", g_name, f.c_str());
                say(line);
                return 2;
            }
            run_one(b);
        }
        std::snprintf(line, sizeof line, "fuzz %s: ran %zu inputs, 0 crashes, 0 reports, 0 hangs\n", g_name,
                      files.size());
        say(line);
        return 0;
    }

    std::vector<Bytes> corpus = read_corpus(corpus_folder);
    if (corpus.empty()) {
        std::snprintf(line, sizeof line, "fuzz %s: no seed inputs in '%s'\n", g_name, corpus_folder.c_str());
        say(line);
        return 2;
    }
    Mutator m{Random{seed * 0x2545F4914F6CDD1Dull + 1}, max_length, &corpus, collect_tokens(corpus)};
    for (const char* const* t = fuzz_dictionary; *t; ++t)
        m.dictionary.emplace_back(*t);

    const double start = now_seconds();
    for (const Bytes& b : corpus)
        run_one(b);

    // Mutants come from the seeds or from a ring of recent mutants, so that inputs drift
    // further than one round of mutation from the seeds.
    std::vector<Bytes> recent(64);
    size_t recent_filled = 0;
    double last_status = start;
    Bytes input;
    for (uint64_t i = 1; i <= iterations; ++i) {
        g_iteration = i;
        if (recent_filled && m.rng.one_in(2))
            input = recent[m.rng.below(recent_filled)];
        else
            input = corpus[m.rng.below(corpus.size())];
        m.mutate(input);
        run_one(input);
        if (m.rng.one_in(8)) {
            const size_t slot = recent_filled < recent.size() ? recent_filled++ : m.rng.below(recent.size());
            recent[slot] = input;
        }
        if ((i & 0xFFF) == 0) {
            const double t = now_seconds();
            if (t - last_status >= 30) {
                std::snprintf(line, sizeof line, "fuzz %s: %llu iterations, %.0f s\n", g_name,
                              (unsigned long long)i, t - start);
                say(line);
                last_status = t;
            }
        }
    }
    std::snprintf(line, sizeof line,
                  "fuzz %s: %llu iterations, 0 crashes, 0 reports, 0 hangs (%zu seeds, %zu tokens, seed %llu, %.1f s)\n",
                  g_name, (unsigned long long)iterations, corpus.size(), m.dictionary.size(),
                  (unsigned long long)seed, now_seconds() - start);
    say(line);
    return 0;
}
