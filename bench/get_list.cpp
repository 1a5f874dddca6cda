// GET LIST against C stdio. A text file of lines with two numbers each, an integer and a
// floating-point number, read with GET FILE(INF) LIST(I, D) into FIXED BINARY(31) and FLOAT
// DECIMAL(16) through the file operation vector, as compiled code does it, one statement a
// line, against fscanf("%d %lf") of the same file. The numbers come from a fixed seed: integers
// of every magnitude and both signs, floating-point values of 1 to 17 significant digits over
// the whole exponent range of a double, in plain and exponent forms.
//
// Both sides first read the whole file and their values are compared (MISMATCH and exit
// status 1 when they differ, and nothing is timed); then the two sides take turns, `rounds`
// times, and each keeps its best time. Prints the times and a RESULT line with the ratio
// GET LIST time / fscanf time.
//
//   bench_get_list [lines] [folder] [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plrt/io/io.h"

// The file routines' storage (the library's plrt/io/storage.cpp takes it from the core's user
// heap, which needs an enclave): zeroed blocks of the C heap.
void* plrt::io::get_storage(uint32_t size) { return std::calloc(1, size ? size : 1); }
void plrt::io::free_storage(void* address) { std::free(address); }

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const ArithDescriptor kFixedBinary31{kTypeFixedBinary, kArithLong, 31, 128};
const ArithDescriptor kFloatDecimal16{kTypeFloat, kArithDecimal | kArithLong, 16, 128};

void write_input(const std::string& path, size_t lines) {
    std::mt19937_64 rng(20261227);
    FILE* f = std::fopen(path.c_str(), "wb");
    for (size_t i = 0; i < lines; ++i) {
        const int32_t n = int32_t(uint32_t(rng())) >> (rng() % 32);
        const int digits = 1 + int(rng() % 17);
        const int exponent = int(rng() % 600) - 300;
        uint64_t mantissa = rng() % 100000000000000000ULL;
        double d = double(mantissa) * 1e-17;
        char number[64];
        switch (rng() % 3) {
        case 0:  // plain, a few decimals
            std::snprintf(number, sizeof number, "%.*f", int(rng() % 6), d * double(rng() % 1000000));
            break;
        case 1:
            std::snprintf(number, sizeof number, "%.*E", digits - 1, d * std::pow(10.0, exponent));
            break;
        default:
            std::snprintf(number, sizeof number, "%.*g", digits, (rng() & 1 ? -d : d) * std::pow(10.0, exponent / 10));
            break;
        }
        std::fprintf(f, "%" PRId32 " %s\r\n", n, number);
    }
    std::fclose(f);
}

double read_get_list(std::vector<int32_t>& ints, std::vector<double>& doubles) {
    static const uint8_t name[] = {3, 0, 'I', 'N', 'F'};
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{&current_block_word, {{0x02, 0x80, 0x04, 0x00}}, {{0, 0, 0, 0}},
                    reinterpret_cast<const FileName*>(name), nullptr, 0};
    StreamStatementBlock s{};
    FileRequest r{nullptr, &fc, &s, 0};
    int32_t i = 0;
    double d = 0;
    const auto start = std::chrono::steady_clock::now();
    size_t k = 0;
    for (;;) {
        s.statement_flags = kStmtGet | kStmtList;
        current_block(&fc)->slots[kSlotStreamStart](&r);
        if (!s.active)
            break;
        s.target = &i;
        s.target_type = &kFixedBinary31;
        s.fcb->head.slots[kSlotGetItem](&r);
        if (!s.active)
            break;
        s.target = &d;
        s.target_type = &kFloatDecimal16;
        s.fcb->head.slots[kSlotGetItem](&r);
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotGetItem](&r);
        if (k < ints.size()) {
            ints[k] = i;
            doubles[k] = d;
        }
        ++k;
    }
    FileRequest close{nullptr, &fc, nullptr, 0};
    current_block(&fc)->slots[kSlotCloseFile](&close);
    const double t = seconds_since(start);
    if (k != ints.size()) {
        std::fprintf(stderr, "MISMATCH get_list: %zu lines read of %zu\n", k, ints.size());
        std::exit(1);
    }
    return t;
}

double read_fscanf(const std::string& path, std::vector<int32_t>& ints, std::vector<double>& doubles) {
    const auto start = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t k = 0;
    int i;
    double d;
    while (std::fscanf(f, "%d %lf", &i, &d) == 2) {
        if (k < ints.size()) {
            ints[k] = i;
            doubles[k] = d;
        }
        ++k;
    }
    std::fclose(f);
    const double t = seconds_since(start);
    if (k != ints.size()) {
        std::fprintf(stderr, "MISMATCH get_list: fscanf read %zu lines of %zu\n", k, ints.size());
        std::exit(1);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t lines = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 9;
    const std::string path = folder + "/bench_get_list." + std::to_string(getpid()) + ".txt";
    write_input(path, lines);
    setenv("DD:INF", (path + ",RECSIZE(80)").c_str(), 1);
    std::vector<int32_t> ints_pli(lines), ints_c(lines);
    std::vector<double> doubles_pli(lines), doubles_c(lines);
    read_get_list(ints_pli, doubles_pli);
    read_fscanf(path, ints_c, doubles_c);
    for (size_t k = 0; k < lines; ++k) {
        if (ints_pli[k] != ints_c[k] || std::memcmp(&doubles_pli[k], &doubles_c[k], 8) != 0) {
            std::fprintf(stderr, "MISMATCH get_list: line %zu: %" PRId32 " %.17g against %" PRId32 " %.17g\n", k + 1,
                         ints_pli[k], doubles_pli[k], ints_c[k], doubles_c[k]);
            std::remove(path.c_str());
            return 1;
        }
    }
    double best_pli = 1e30, best_c = 1e30;
    for (int round = 0; round < rounds; ++round) {
        best_pli = std::min(best_pli, read_get_list(ints_pli, doubles_pli));
        best_c = std::min(best_c, read_fscanf(path, ints_c, doubles_c));
    }
    std::remove(path.c_str());
    std::printf("%zu lines of FIXED BINARY(31) and FLOAT DECIMAL(16): GET LIST %.3f s, fscanf %.3f s\n", lines, best_pli,
                best_c);
    std::printf("RESULT get_list.fixed_binary_float|fscanf|%.2f|<=1.00\n", best_pli / best_c);
    return 0;
}
