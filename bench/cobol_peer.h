// What the benchmarks against a GnuCOBOL program share: a seeded generator of the rows, the hex
// of a field, the wall clock, pinning to the processor the benchmark starts on (the peer
// inherits it), and the peer itself: a program run as a child over a file of fixed-size rows,
// with the number of passes, the rows, the input and output files and a mask of the parts to
// run as its arguments.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint32_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return uint32_t((z ^ (z >> 31)) >> 16);
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }

private:
    uint64_t state_;
};

inline std::string hex(const uint8_t* p, int n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline void pin_to_this_cpu() {
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
}

// The command line [passes [rounds [rows]]]: false (with a message) for rows outside 1..4096,
// the peer programs' table size.
struct Arguments {
    long passes;
    int rounds, rows;
    bool parse(int argc, char** argv, const char* name) {
        if (argc > 1)
            passes = std::atol(argv[1]);
        if (argc > 2)
            rounds = std::atoi(argv[2]);
        if (argc > 3)
            rows = std::atoi(argv[3]);
        if (rounds < 1)
            rounds = 1;
        if (rows < 1 || rows > 4096) {
            std::fprintf(stderr, "%s: rows must be 1 to 4096\n", name);
            return false;
        }
        return true;
    }
};

// The peer's mask argument: one character a part, "1" where the part runs.
inline std::string mask_of(uint32_t mask, int parts) {
    std::string m;
    for (int k = 0; k < parts; ++k)
        m += (mask >> k & 1) ? '1' : '0';
    return m;
}

// The peer program and its two files in a folder of their own, removed with the object.
class CobolPeer {
public:
    CobolPeer(const char* program, const char* name, int rows) : program_(program), rows_(rows) {
        folder_ = std::string("/tmp/") + name + ".XXXXXX";
        if (!mkdtemp(folder_.data()))
            folder_.clear();
        input_ = folder_ + "/rows.in";
        output_ = folder_ + "/rows.out";
    }
    ~CobolPeer() {
        std::remove(input_.c_str());
        std::remove(output_.c_str());
        if (!folder_.empty())
            rmdir(folder_.c_str());
    }
    CobolPeer(const CobolPeer&) = delete;
    CobolPeer& operator=(const CobolPeer&) = delete;

    bool write_input(const std::vector<uint8_t>& rows) const {
        FILE* f = folder_.empty() ? nullptr : std::fopen(input_.c_str(), "wb");
        return f && std::fwrite(rows.data(), 1, rows.size(), f) == rows.size() && std::fclose(f) == 0;
    }
    // Runs the peer over the passes; its wall time, or -1 when it failed.
    double run(long passes, const std::string& mask) const {
        const std::string command = program_ + " " + std::to_string(passes) + " " + std::to_string(rows_) + " " +
                                    input_ + " " + output_ + " " + mask + " >/dev/null";
        const auto t0 = Clock::now();
        const int rc = std::system(command.c_str());
        const double t = seconds_since(t0);
        return rc == 0 ? t : -1;
    }
    bool read_output(std::vector<uint8_t>& rows) const {
        FILE* f = std::fopen(output_.c_str(), "rb");
        if (!f)
            return false;
        const size_t n = std::fread(rows.data(), 1, rows.size(), f);
        std::fclose(f);
        return n == rows.size();
    }

private:
    std::string program_, folder_, input_, output_;
    int rows_;
};

}  // namespace bench
