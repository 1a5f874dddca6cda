// PUT LIST against C stdio: 10 million short lines written by PUT SKIP LIST('...') to a stream
// file through the file operation vector, as compiled code does it, and the same lines written
// with fprintf to a FILE, to the same folder. Each side runs `rounds` times, the two taking
// turns at going first, and each file is removed after its run outside the timing; the best
// time of each side counts. Prints both times and the ratio (PUT LIST time / fprintf time).
//
//   bench_put_list [lines] [folder] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plrt/io/io.h"

// The file routines' storage (the library's plrt/io/storage.cpp takes it from the core's user
// heap, which needs an enclave): zeroed blocks of the C heap.
void* plrt::io::get_storage(uint32_t size) { return std::calloc(1, size ? size : 1); }
void plrt::io::free_storage(void* address) { std::free(address); }

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const char kText[] = "a short line of text";

// DCL OUTF FILE STREAM OUTPUT; the definition from DD:OUTF. Opened implicitly by the first PUT
// and closed at the end of each run.
double put_list_run(long lines) {
    static const uint8_t name[2 + 4] = {4, 0, 'O', 'U', 'T', 'F'};
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{&current_block_word, {{0x02, 0x40, 0x04, 0x00}}, {{0x01, 0xA0, 0x00, 0x00}},
                    reinterpret_cast<const FileName*>(name), nullptr, 0};
    const StringDescriptor d{2, kStrCharacter, 0, 0, sizeof kText - 1};
    static const uint8_t character_type[2] = {kTypeCharacter, 0};
    StreamStatementBlock s{};
    FileRequest r{nullptr, &fc, &s, 0};

    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < lines; ++i) {
        s.statement_flags = kStmtList;
        s.option_flags = kOptSkip;
        s.count = 1;
        current_block(&fc)->slots[kSlotStreamStart](&r);
        s.source = kText;
        s.source_type = character_type;
        s.source_descriptor = &d;
        s.fcb->head.slots[kSlotPutItem](&r);
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotPutItem](&r);
    }
    FileRequest close{nullptr, &fc, nullptr, 0};
    current_block(&fc)->slots[kSlotCloseFile](&close);
    return seconds_since(start);
}

double fprintf_run(long lines, const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    FILE* out = std::fopen(path.c_str(), "wb");
    for (long i = 0; i < lines; ++i)
        std::fprintf(out, "'%s' \r\n", kText);
    std::fclose(out);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 10000000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const std::string pli_path = folder + "/bench_put_list.txt";
    const std::string c_path = folder + "/bench_fprintf.txt";
    setenv("DD:OUTF", (pli_path + ",RECSIZE(40)").c_str(), 1);

    double pli = 0, c = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool put_list_side = (side == 0) == (round % 2 == 0);
            const std::string& path = put_list_side ? pli_path : c_path;
            std::remove(path.c_str());
            const double t = put_list_side ? put_list_run(lines) : fprintf_run(lines, path);
            std::remove(path.c_str());
            double& best = put_list_side ? pli : c;
            if (round == 0 || t < best)
                best = t;
        }
    }
    std::printf("%ld lines, best of %d: PUT LIST %.3f s, fprintf %.3f s, ratio %.2f\n", lines, rounds, pli, c, pli / c);
    return 0;
}
