// Sort: 1,000,000 records of 80 bytes sorted on a 10-byte character key, file to file through
// _KVAPSRTA and the sort program vrk9, against LC_ALL=C sort -s -k1.1,1.10 -t'|' on the same key and the same
// file (sort(1) as a user runs it, with its own threads).
//
// The records come from a fixed seed: keys of letters, digits and blanks with runs of equal
// keys (so the stable order counts), the rest of each record varied text. Both sides first sort
// the file once and their outputs are compared byte for byte (MISMATCH and exit status 1 when
// they differ). Then they take turns, `rounds` rounds, each keeping its best time. Prints both
// times and the ratio ours / sort(1).
//
//   bench_sort [records] [rounds]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plrtlib/services.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void generate(const std::string& path, size_t n) {
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    static const char kKey[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    static const char kText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,;:-+*/()";
    std::vector<char> buffer;
    buffer.reserve(n * 81);
    char last_key[10] = {};
    for (size_t i = 0; i < n; ++i) {
        char r[81];
        // One record in eight repeats the previous key.
        if (i && next() % 8 == 0)
            std::memcpy(r, last_key, 10);
        else
            for (int j = 0; j < 10; ++j)
                r[j] = kKey[next() % (sizeof kKey - 1)];
        std::memcpy(last_key, r, 10);
        for (int j = 10; j < 80; ++j)
            r[j] = kText[next() % (sizeof kText - 1)];
        r[80] = '\n';
        buffer.insert(buffer.end(), r, r + 81);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(buffer.data(), 1, buffer.size(), f) != buffer.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::vector<uint8_t> varying(const std::string& s) {
    std::vector<uint8_t> v(2 + s.size());
    uint16_t n = uint16_t(s.size());
    std::memcpy(v.data(), &n, 2);
    std::memcpy(v.data() + 2, s.data(), s.size());
    return v;
}

double ours(const std::string& in, const std::string& out) {
    setenv("DD:SORTIN", in.c_str(), 1);
    setenv("DD:SORTOUT", out.c_str(), 1);
    static const auto statement = varying("SORT KEY=(1,10,CH,A)");
    static const auto none = varying("");
    int32_t rc = -1;
    auto t0 = Clock::now();
    _KVAPSRTA(statement.data(), none.data(), nullptr, &rc);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (rc != 0) {
        std::fprintf(stderr, "MISMATCH sort.file_to_file: _KVAPSRTA gave return code %d\n", int(rc));
        std::exit(1);
    }
    return s;
}

double peer(const std::string& in, const std::string& out) {
    std::string o = "-o" + out;
    // "|" never occurs in the records: the whole record is field 1, and its key characters 1-10.
    char a0[] = "sort", a1[] = "-s", a2[] = "-k1.1,1.10", a3[] = "-t|";
    std::vector<char> ao(o.begin(), o.end()), ai(in.begin(), in.end());
    ao.push_back(0);
    ai.push_back(0);
    char* argv[] = {a0, a1, a2, a3, ao.data(), ai.data(), nullptr};
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG", 4) != 0)
            env_text.emplace_back(*e);
    env_text.emplace_back("LC_ALL=C");
    std::vector<char*> env;
    for (auto& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    auto t0 = Clock::now();
    pid_t pid;
    int status = 0;
    if (posix_spawnp(&pid, "sort", nullptr, nullptr, argv, env.data()) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "MISMATCH sort.file_to_file: sort(1) failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string contents(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void bench_sort(const uint8_t* argument) {
    uint16_t length;
    std::memcpy(&length, argument, 2);
    std::string args(reinterpret_cast<const char*>(argument + 2), length);
    size_t records = 1000000, rounds = 5;
    if (!args.empty())
        std::sscanf(args.c_str(), "%zu %zu", &records, &rounds);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_sort_XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "no folder\n");
        std::exit(1);
    }
    std::string in = folder + "/in", a = folder + "/ours", b = folder + "/peer";
    generate(in, records);

    ours(in, a);
    peer(in, b);
    if (contents(a) != contents(b)) {
        std::fprintf(stderr, "MISMATCH sort.file_to_file: the outputs differ\n");
        std::exit(1);
    }
    double best_ours = 1e9, best_peer = 1e9;
    for (size_t r = 0; r < rounds; ++r) {
        if (r % 2) {
            best_peer = std::min(best_peer, peer(in, b));
            best_ours = std::min(best_ours, ours(in, a));
        } else {
            best_ours = std::min(best_ours, ours(in, a));
            best_peer = std::min(best_peer, peer(in, b));
        }
    }
    for (const std::string& f : {in, a, b})
        std::remove(f.c_str());
    rmdir(folder.c_str());
    std::printf("sort of %zu records of 80 bytes on a 10-byte key, file to file, best of %zu rounds\n", records, rounds);
    std::printf("  _KVAPSRTA (vrk9)  %8.3f s\n", best_ours);
    std::printf("  sort(1) -s -k     %8.3f s\n", best_peer);
    std::printf("RESULT sort.file_to_file|sort(1)|%.2f|<=1.0\n", best_ours / best_peer);
    std::fflush(stdout);
}
