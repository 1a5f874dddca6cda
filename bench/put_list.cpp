// PUT LIST against C stdio: 10 million short lines written by PUT SKIP LIST('...') to a stream
// file through the file operation vector, as compiled code does it, and the same lines written
// with fprintf to a FILE, in the same run and to the same folder. Prints both times and the
// ratio (PUT LIST time / fprintf time).
//
//   bench_put_list [lines] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plrt/io/io.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 10000000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string pli_path = folder + "/bench_put_list.txt";
    const std::string c_path = folder + "/bench_fprintf.txt";
    plrt::io::set_storage_services([](uint32_t n) { return std::calloc(1, n); }, [](void* p) { std::free(p); });

    // DCL OUTF FILE STREAM OUTPUT; the definition from DD:OUTF.
    static const uint8_t name[2 + 4] = {4, 0, 'O', 'U', 'T', 'F'};
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{&current_block_word, {{0x02, 0x40, 0x04, 0x00}}, {{0x01, 0xA0, 0x00, 0x00}},
                    reinterpret_cast<const FileName*>(name), nullptr, 0};
    setenv("DD:OUTF", (pli_path + ",RECSIZE(40)").c_str(), 1);
    std::remove(pli_path.c_str());

    static const char text[] = "a short line of text";
    const StringDescriptor d{2, kStrCharacter, 0, 0, sizeof text - 1};
    static const uint8_t character_type[2] = {kTypeCharacter, 0};
    StreamStatementBlock s{};
    FileRequest r{nullptr, &fc, &s, 0};

    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < lines; ++i) {
        s.statement_flags = kStmtList;
        s.option_flags = kOptSkip;
        s.count = 1;
        current_block(&fc)->slots[kSlotStreamStart](&r);
        s.source = text;
        s.source_type = character_type;
        s.source_descriptor = &d;
        s.fcb->head.slots[kSlotPutItem](&r);
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotPutItem](&r);
    }
    FileRequest close{nullptr, &fc, nullptr, 0};
    current_block(&fc)->slots[kSlotCloseFile](&close);
    const double pli = seconds_since(start);

    start = std::chrono::steady_clock::now();
    FILE* out = std::fopen(c_path.c_str(), "wb");
    for (long i = 0; i < lines; ++i)
        std::fprintf(out, "'%s' \r\n", text);
    std::fclose(out);
    const double c = seconds_since(start);

    std::printf("%ld lines: PUT LIST %.3f s, fprintf %.3f s, ratio %.2f\n", lines, pli, c, pli / c);
    std::remove(pli_path.c_str());
    std::remove(c_path.c_str());
    return 0;
}
