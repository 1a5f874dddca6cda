// PUT EDIT and GET EDIT against C stdio. Lines of two items, written by PUT SKIP EDIT(I, X)
// (F(10), E(15,6)) to a stream file through the file operation vector, as compiled code does it,
// one statement a line, against fprintf("%10d%15.6E") of the same values to a FILE with the same
// buffer size (64 KiB); then read back by GET EDIT(I, X) (F(10), E(15,6)) into FIXED BINARY(31)
// and FLOAT DECIMAL(16), against fscanf("%d %lf") of the C side's file. The values come from a
// fixed seed: integers of every magnitude that F(10) holds and both signs, floating-point values with full
// 53-bit mantissas over the exponent range -300 to 300.
//
// Before timing, the two files are compared byte for byte once the one difference of the two
// forms is taken out (an E item writes four exponent digits, stdio at least two, so the PL/I
// line's exponent is narrowed and the field padded on the left), and the values both readers
// got are compared with each other and with the values written (MISMATCH and exit status 1
// when anything differs, and nothing is timed). Then each pair of sides takes turns, `rounds`
// times, and each keeps its best time. Prints the times and two RESULT lines: PUT EDIT time /
// fprintf time and GET EDIT time / fscanf time.
//
//   bench_edit_io [lines] [folder] [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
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

// The format list (F(10), E(15,6)) as compiled code lays it: two constant data entries and the
// end of the list.
struct Entry {
    int16_t length;
    uint8_t kind, flags;
    uint8_t item[8];
};
const Entry kF10{10, 1, 0x80, {0x50, 0x00, 10, 0, 0, 128}};
const Entry kE15{10, 1, 0x80, {0x50, 0x08, 15, 0, 6, 7}};
const Entry kEnd{4, 5, 0x80, {}};
void* kFormat[] = {const_cast<Entry*>(&kF10), const_cast<Entry*>(&kE15), const_cast<Entry*>(&kEnd)};

struct Values {
    std::vector<int32_t> ints;
    std::vector<double> doubles;
};

Values make_values(size_t lines) {
    std::mt19937_64 rng(20261227);
    Values v;
    v.ints.resize(lines);
    v.doubles.resize(lines);
    for (size_t i = 0; i < lines; ++i) {
        v.ints[i] = int32_t(uint32_t(rng())) >> (rng() % 32);
        if (v.ints[i] < -999999999)
            v.ints[i] /= 10;  // F(10) holds the sign and nine digits
        const double mantissa = double(rng() >> 11) / double(1ULL << 53);  // [0, 1), 53 bits
        const int exponent = int(rng() % 601) - 300;
        const double x = (0.1 + 0.9 * mantissa) * std::pow(10.0, exponent);
        v.doubles[i] = (rng() & 1) ? -x : x;
    }
    return v;
}

FileConstant file_constant(FileBlockHead** current_block_word, const uint8_t* name, bool input) {
    *current_block_word = &KVABOFC1;
    return FileConstant{current_block_word, {{0x02, uint8_t(input ? 0x80 : 0x40), 0x04, 0x00}},
                        {{0x01, uint8_t(input ? 0x60 : 0xA0), 0x00, 0x00}}, reinterpret_cast<const FileName*>(name),
                        nullptr, 0};
}

// DCL OUTF FILE STREAM OUTPUT, from DD:OUTF; opened by the first PUT, closed at the end.
double put_edit_run(const Values& v) {
    static const uint8_t name[] = {4, 0, 'O', 'U', 'T', 'F'};
    FileBlockHead* cbw;
    FileConstant fc = file_constant(&cbw, name, false);
    StreamStatementBlock s{};
    FileRequest r{nullptr, &fc, &s, 0};
    const auto start = std::chrono::steady_clock::now();
    for (size_t k = 0; k < v.ints.size(); ++k) {
        s.statement_flags = kStmtEdit;
        s.option_flags = kOptSkip;
        s.count = 1;
        s.format_list = kFormat;
        current_block(&fc)->slots[kSlotStreamStart](&r);
        s.source = &v.ints[k];
        s.source_type = &kFixedBinary31;
        s.fcb->head.slots[kSlotPutItem](&r);
        s.source = &v.doubles[k];
        s.source_type = &kFloatDecimal16;
        s.fcb->head.slots[kSlotPutItem](&r);
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotPutItem](&r);
    }
    FileRequest close{nullptr, &fc, nullptr, 0};
    current_block(&fc)->slots[kSlotCloseFile](&close);
    return seconds_since(start);
}

double fprintf_run(const Values& v, const std::string& path) {
    static char buffer[plrt::io::kOutputBufferSize];
    const auto start = std::chrono::steady_clock::now();
    FILE* out = std::fopen(path.c_str(), "wb");
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    for (size_t k = 0; k < v.ints.size(); ++k)
        std::fprintf(out, "%10" PRId32 "%15.6E\r\n", v.ints[k], v.doubles[k]);
    std::fclose(out);
    return seconds_since(start);
}

// DCL INF FILE STREAM INPUT, from DD:INF: GET EDIT(I, X) (F(10), E(15,6)) until ENDFILE.
double get_edit_run(Values& got, size_t expected) {
    static const uint8_t name[] = {3, 0, 'I', 'N', 'F'};
    FileBlockHead* cbw;
    FileConstant fc = file_constant(&cbw, name, true);
    StreamStatementBlock s{};
    FileRequest r{nullptr, &fc, &s, 0};
    int32_t i = 0;
    double x = 0;
    size_t k = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        s.statement_flags = kStmtGet | kStmtEdit;
        s.format_list = kFormat;
        current_block(&fc)->slots[kSlotStreamStart](&r);
        s.target = &i;
        s.target_type = &kFixedBinary31;
        s.fcb->head.slots[kSlotGetItem](&r);
        if (!s.active)
            break;
        s.target = &x;
        s.target_type = &kFloatDecimal16;
        s.fcb->head.slots[kSlotGetItem](&r);
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotGetItem](&r);
        if (k < got.ints.size()) {
            got.ints[k] = i;
            got.doubles[k] = x;
        }
        ++k;
    }
    FileRequest close{nullptr, &fc, nullptr, 0};
    current_block(&fc)->slots[kSlotCloseFile](&close);
    const double t = seconds_since(start);
    if (k != expected) {
        std::fprintf(stderr, "MISMATCH get_edit: %zu lines read of %zu\n", k, expected);
        std::exit(1);
    }
    return t;
}

double fscanf_run(const std::string& path, Values& got, size_t expected) {
    const auto start = std::chrono::steady_clock::now();
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t k = 0;
    int i;
    double x;
    while (std::fscanf(f, "%d %lf", &i, &x) == 2) {
        if (k < got.ints.size()) {
            got.ints[k] = i;
            got.doubles[k] = x;
        }
        ++k;
    }
    std::fclose(f);
    const double t = seconds_since(start);
    if (k != expected) {
        std::fprintf(stderr, "MISMATCH get_edit: fscanf read %zu lines of %zu\n", k, expected);
        std::exit(1);
    }
    return t;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The PUT EDIT file in stdio's form: each exponent's leading zeros dropped down to two digits,
// the field padded on the left by as many blanks. False when a line is not of the E form.
bool narrow_exponents(const std::string& ours, std::string* out) {
    out->clear();
    size_t at = 0;
    while (at < ours.size()) {
        const size_t end = ours.find("\r\n", at);
        if (end == std::string::npos || end - at != 25)
            return false;
        const std::string line = ours.substr(at, 25);
        const size_t e = line.find('E', 10);
        if (e == std::string::npos || e + 6 != 25)
            return false;
        size_t zeros = 0;
        while (zeros < 2 && line[e + 2 + zeros] == '0')
            ++zeros;
        *out += line.substr(0, 10) + std::string(zeros, ' ') + line.substr(10, e + 2 - 10) + line.substr(e + 2 + zeros) + "\r\n";
        at = end + 2;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t lines = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string tag = std::to_string(getpid());
    const std::string pli_path = folder + "/bench_put_edit." + tag + ".txt";
    const std::string c_path = folder + "/bench_fprintf_edit." + tag + ".txt";
    setenv("DD:OUTF", (pli_path + ",RECSIZE(80)").c_str(), 1);
    setenv("DD:INF", (pli_path + ",RECSIZE(80)").c_str(), 1);
    const Values values = make_values(lines);
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "MISMATCH %s\n", what.c_str());
        std::remove(pli_path.c_str());
        std::remove(c_path.c_str());
        return 1;
    };

    // The bytes of both sides, the exponent widths aside.
    std::remove(pli_path.c_str());
    put_edit_run(values);
    fprintf_run(values, c_path);
    std::string narrowed;
    const std::string ours = contents(pli_path), theirs = contents(c_path);
    if (!narrow_exponents(ours, &narrowed))
        return fail("put_edit: a line of the PUT EDIT file is not F(10), E(15,6)");
    if (narrowed != theirs) {
        size_t at = 0;
        while (at < narrowed.size() && at < theirs.size() && narrowed[at] == theirs[at])
            ++at;
        const size_t line = at / 27;
        return fail("put_edit: line " + std::to_string(line + 1) + ": PUT EDIT \"" + ours.substr(line * 27, 25) +
                    "\", fprintf \"" + theirs.substr(line * 27, 25) + "\"");
    }
    // The values both readers get back (from the files just written and compared).
    Values got_pli = values, got_c = values;
    get_edit_run(got_pli, lines);
    fscanf_run(c_path, got_c, lines);
    for (size_t k = 0; k < lines; ++k) {
        if (got_pli.ints[k] != values.ints[k] || got_c.ints[k] != values.ints[k] ||
            std::memcmp(&got_pli.doubles[k], &got_c.doubles[k], 8) != 0) {
            char text[160];
            std::snprintf(text, sizeof text, "get_edit: line %zu: GET EDIT %" PRId32 " %.17g, fscanf %" PRId32 " %.17g",
                          k + 1, got_pli.ints[k], got_pli.doubles[k], got_c.ints[k], got_c.doubles[k]);
            return fail(text);
        }
    }

    // The sides take turns, the first of each round alternating; every run writes a new file.
    double put_pli = 1e30, put_c = 1e30, get_pli = 1e30, get_c = 1e30;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool pli_side = (side == 0) == (round % 2 == 0);
            std::remove((pli_side ? pli_path : c_path).c_str());
            if (pli_side)
                put_pli = std::min(put_pli, put_edit_run(values));
            else
                put_c = std::min(put_c, fprintf_run(values, c_path));
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (round % 2 == 0))
                get_pli = std::min(get_pli, get_edit_run(got_pli, lines));
            else
                get_c = std::min(get_c, fscanf_run(c_path, got_c, lines));
        }
    }
    std::remove(pli_path.c_str());
    std::remove(c_path.c_str());
    std::printf("%zu lines of F(10), E(15,6): PUT EDIT %.3f s, fprintf %.3f s; GET EDIT %.3f s, fscanf %.3f s\n", lines,
                put_pli, put_c, get_pli, get_c);
    std::printf("RESULT put_edit.fixed_binary_float|fprintf|%.2f|<=1.00\n", put_pli / put_c);
    std::printf("RESULT get_edit.fixed_binary_float|fscanf|%.2f|<=1.00\n", get_pli / get_c);
    return 0;
}
