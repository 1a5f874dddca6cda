// PUT LIST against C stdio. Lines of list-directed items written by PUT SKIP LIST to a stream
// file through the file operation vector, as compiled code does it, against the same bytes
// written with one fprintf per item to a FILE that has the same buffer size as the stream file
// (64 KiB). Five mixes, from a fixed seed: CHARACTER strings of 1 to 20 characters (one in
// eight with a quote, which goes out doubled), FIXED BINARY(31) values of every magnitude and
// both signs, FIXED DECIMAL(9,2) values of every magnitude, FLOAT BINARY(53) values over the
// whole exponent range, and lines that mix the four.
//
// Each mix first writes its lines through both sides and compares the two files byte for byte
// (MISMATCH, and exit status 1 at the end, when they differ; such a mix is not timed); then the
// two sides take turns, `rounds` times, each writing all its lines to its file, and each keeps
// its best time. Prints the times and, per mix, a RESULT line with the ratio PUT LIST time /
// fprintf time.
//
//   bench_put_list [lines] [folder] [rounds]
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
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

enum class Kind { character, fixed_binary, fixed_decimal, floating };

const uint8_t kCharacterType[2] = {kTypeCharacter, 0};
const ArithDescriptor kFixedBinary31{kTypeFixedBinary, kArithLong, 31, 128};
const ArithDescriptor kFixedDecimal92{kTypeFixedDecimal, kArithDecimal, 9, 128 + 2};
const ArithDescriptor kFloatBinary53{kTypeFloat, kArithLong, 53, 128};

// One item of a line: its value as PUT LIST gets it, and the same value for fprintf.
struct Item {
    Kind kind;
    uint8_t storage[24];          // the item's storage (text, binary, packed decimal or float)
    StringDescriptor descriptor;  // of a CHARACTER item
    char text[48];                // CHARACTER: the string with its quotes doubled, NUL-ended
    int32_t binary;
    double decimal;               // FIXED DECIMAL(9,2) as a double of its cents / 100
    double floating;
    char tie_text[28];            // FLOAT: the text of a value halfway between two texts, else empty
};

// A value of `digits` decimal digits (1 to `most`), of either sign.
int64_t value_of_digits(std::mt19937_64& rng, int most) {
    const int digits = int(rng() % uint64_t(most)) + 1;
    int64_t limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    int64_t v = int64_t(rng() % uint64_t(limit));
    return (rng() & 1) ? -v : v;
}

void note_float_tie(Item* item);

Item make_item(Kind kind, std::mt19937_64& rng) {
    Item item{};
    item.kind = kind;
    switch (kind) {
    case Kind::character: {
        const int n = int(rng() % 20) + 1;
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-";
        for (int i = 0; i < n; ++i)
            item.storage[i] = uint8_t(kLetters[rng() % (sizeof kLetters - 1)]);
        if (rng() % 8 == 0)
            item.storage[rng() % uint64_t(n)] = '\'';   // as in O'Brien: doubled on output
        item.descriptor = StringDescriptor{kDescriptorString, kStrCharacter, 0, 0, uint32_t(n)};
        // The text as it goes out between its quotes, for fprintf.
        int k = 0;
        for (int i = 0; i < n; ++i) {
            item.text[k++] = char(item.storage[i]);
            if (item.storage[i] == '\'')
                item.text[k++] = '\'';
        }
        item.text[k] = 0;
        break;
    }
    case Kind::fixed_binary: {
        int64_t v = value_of_digits(rng, 10);
        if (v > INT32_MAX || v < -INT32_MAX)
            v = v % INT32_MAX;
        item.binary = int32_t(v);
        std::memcpy(item.storage, &item.binary, 4);
        break;
    }
    case Kind::fixed_decimal: {
        const int64_t cents = value_of_digits(rng, 9);
        item.decimal = double(cents) / 100;
        // Packed decimal, 5 bytes: nine digits and the sign in the last half byte.
        uint64_t a = uint64_t(cents < 0 ? -cents : cents);
        uint8_t nibbles[10];
        nibbles[9] = cents < 0 ? 0xD : 0xC;
        for (int i = 8; i >= 0; --i, a /= 10)
            nibbles[i] = uint8_t(a % 10);
        for (int i = 0; i < 5; ++i)
            item.storage[i] = uint8_t(nibbles[2 * i] << 4 | nibbles[2 * i + 1]);
        break;
    }
    case Kind::floating: {
        // A mantissa of 53 random bits at any exponent of the double range, either sign.
        const double m = 1.0 + double(rng() >> 12) * 0x1p-52;
        const int e = int(rng() % 2040) - 1020;
        item.floating = std::ldexp((rng() & 1) ? -m : m, e);
        std::memcpy(item.storage, &item.floating, 8);
        note_float_tie(&item);
        break;
    }
    }
    return item;
}

using Line = std::vector<Item>;

// `count` lines of 1 to 5 items of the kind, or of any kind for a mixed line.
std::vector<Line> make_lines(long count, bool mixed, Kind kind, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Line> lines{size_t(count)};
    for (Line& line : lines) {
        const int n = int(rng() % 5) + 1;
        for (int i = 0; i < n; ++i)
            line.push_back(make_item(mixed ? Kind(rng() % 4) : kind, rng));
    }
    return lines;
}

// DCL OUTF FILE STREAM OUTPUT; the definition from DD:OUTF. Opened implicitly by the first PUT
// and closed at the end of each run.
double put_list_run(const std::vector<Line>& lines) {
    static const uint8_t name[2 + 4] = {4, 0, 'O', 'U', 'T', 'F'};
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{&current_block_word, {{0x02, 0x40, 0x04, 0x00}}, {{0x01, 0xA0, 0x00, 0x00}},
                    reinterpret_cast<const FileName*>(name), nullptr, 0};
    StreamStatementBlock s{};
    FileRequest r{nullptr, &fc, &s, 0};

    const auto start = std::chrono::steady_clock::now();
    for (const Line& line : lines) {
        s.statement_flags = kStmtList;
        s.option_flags = kOptSkip;
        s.count = 1;
        current_block(&fc)->slots[kSlotStreamStart](&r);
        for (const Item& item : line) {
            s.source = item.storage;
            switch (item.kind) {
            case Kind::character:
                s.source_type = kCharacterType;
                s.source_descriptor = &item.descriptor;
                break;
            case Kind::fixed_binary: s.source_type = &kFixedBinary31; break;
            case Kind::fixed_decimal: s.source_type = &kFixedDecimal92; break;
            case Kind::floating: s.source_type = &kFloatBinary53; break;
            }
            s.fcb->head.slots[kSlotPutItem](&r);
        }
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotPutItem](&r);
    }
    FileRequest close{nullptr, &fc, nullptr, 0};
    current_block(&fc)->slots[kSlotCloseFile](&close);
    return seconds_since(start);
}

// A FLOAT BINARY(53) item as list-directed output lays it, from the text of "%.15E": 16 digits
// in E form, an exponent of four digits, right-justified in 24 characters, and the blank after
// the item. stdio prints at least two exponent digits, so the exponent is widened here.
int lay_float(const char* text, int n, char* line) {
    const char* e = std::strchr(text, 'E');
    const int mantissa = int(e - text);
    const int exponent_digits = n - mantissa - 2;
    int k = 0;
    for (int i = mantissa + 6; i < 24; ++i)
        line[k++] = ' ';
    std::memcpy(line + k, text, size_t(mantissa + 2));
    k += mantissa + 2;
    for (int i = exponent_digits; i < 4; ++i)
        line[k++] = '0';
    std::memcpy(line + k, e + 2, size_t(exponent_digits));
    k += exponent_digits;
    line[k++] = ' ';
    return k;
}

void put_float(FILE* out, const Item& item) {
    if (item.tie_text[0]) {
        std::fputs(item.tie_text, out);
        return;
    }
    char text[40], line[40];
    const int n = std::snprintf(text, sizeof text, "%.15E", item.floating);
    std::fwrite(line, 1, size_t(lay_float(text, n, line)), out);
}

// A value exactly halfway between two 16-digit texts goes out rounded away from zero, as the
// run time rounds every E item; stdio rounds such a tie to the even digit. The text of such an
// item (they are few) is made here, outside the timing.
void note_float_tie(Item* item) {
    static char exact[1200];   // every digit of a double
    std::snprintf(exact, sizeof exact, "%.780E", item->floating);
    const bool negative = exact[0] == '-';
    char* d = exact + negative;   // d.ddd...E+x
    char* e = std::strchr(d, 'E');
    // Significant digits: d[0], then d[2..]; the 17th is d[17].
    if (d[17] != '5')
        return;
    for (char* p = d + 18; p < e; ++p)
        if (*p != '0')
            return;
    char digits[17];
    digits[0] = d[0];
    std::memcpy(digits + 1, d + 2, 15);
    int exponent = std::atoi(e + 1);
    int i = 15;
    while (i >= 0 && digits[i] == '9')
        digits[i--] = '0';
    if (i >= 0) {
        ++digits[i];
    } else {
        digits[0] = '1';
        ++exponent;
    }
    char text[40];
    const int n = std::snprintf(text, sizeof text, "%s%c.%.15sE%c%02d", negative ? "-" : "", digits[0], digits + 1,
                                exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    const int k = lay_float(text, n, item->tie_text);
    item->tie_text[k] = 0;
}

// The same bytes through stdio: each item as list-directed output lays it, followed by a blank;
// a line ends with CR LF.
double fprintf_run(const std::vector<Line>& lines, const std::string& path) {
    static char buffer[plrt::io::kOutputBufferSize];
    const auto start = std::chrono::steady_clock::now();
    FILE* out = std::fopen(path.c_str(), "wb");
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    for (const Line& line : lines) {
        for (const Item& item : line) {
            switch (item.kind) {
            case Kind::character: std::fprintf(out, "'%s' ", item.text); break;
            case Kind::fixed_binary: std::fprintf(out, "%14" PRId32 " ", item.binary); break;
            case Kind::fixed_decimal: std::fprintf(out, "%12.2f ", item.decimal); break;
            case Kind::floating: put_float(out, item); break;
            }
        }
        std::fputs("\r\n", out);
    }
    std::fclose(out);
    return seconds_since(start);
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first line where the two files differ, for the report of a mismatch.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const size_t line_start = at == 0 ? 0 : a.rfind('\n', at - 1) + 1;
    auto line_of = [&](const std::string& s) {
        const size_t end = s.find('\r', line_start);
        return line_start < s.size() ? s.substr(line_start, end == std::string::npos ? std::string::npos : end - line_start) : "";
    };
    return "at byte " + std::to_string(at) + ": PUT LIST \"" + line_of(a) + "\", fprintf \"" + line_of(b) + "\"";
}

struct Mix {
    const char* name;
    bool mixed;
    Kind kind;
};

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 200000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string tag = std::to_string(getpid());
    const std::string pli_path = folder + "/bench_put_list." + tag + ".txt";
    const std::string c_path = folder + "/bench_fprintf." + tag + ".txt";
    setenv("DD:OUTF", (pli_path + ",RECSIZE(200)").c_str(), 1);

    const Mix mixes[] = {
        {"put_list.character", false, Kind::character},
        {"put_list.fixed_binary", false, Kind::fixed_binary},
        {"put_list.fixed_decimal", false, Kind::fixed_decimal},
        {"put_list.float", false, Kind::floating},
        {"put_list.mixed", true, Kind::character},
    };
    std::vector<std::vector<Line>> all;
    for (size_t m = 0; m < std::size(mixes); ++m)
        all.push_back(make_lines(count, mixes[m].mixed, mixes[m].kind, 1000 + m));

    // Both sides' bytes first, for every mix.
    std::vector<bool> differs(std::size(mixes), false);
    for (size_t m = 0; m < std::size(mixes); ++m) {
        std::remove(pli_path.c_str());
        put_list_run(all[m]);
        fprintf_run(all[m], c_path);
        const std::string ours = contents(pli_path), theirs = contents(c_path);
        if (ours != theirs) {
            std::fprintf(stderr, "MISMATCH %s: %s\n", mixes[m].name, first_difference(ours, theirs).c_str());
            differs[m] = true;
        }
    }
    std::remove(pli_path.c_str());
    std::remove(c_path.c_str());

    std::printf("put_list: %ld lines of 1 to 5 items per mix, best of %d rounds\n", count, rounds);
    // A mix whose two sides differ is not timed; the others still are, and the exit status
    // tells of the difference.
    for (size_t m = 0; m < std::size(mixes); ++m) {
        if (differs[m])
            continue;
        double pli = 1e300, c = 1e300;
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                const bool put_list_side = (side == 0) == (round % 2 == 0);
                const std::string& path = put_list_side ? pli_path : c_path;
                std::remove(path.c_str());
                const double t = put_list_side ? put_list_run(all[m]) : fprintf_run(all[m], path);
                std::remove(path.c_str());
                double& best = put_list_side ? pli : c;
                best = std::min(best, t);
            }
        }
        std::printf("  %-24s PUT LIST %7.3f s   fprintf %7.3f s   ratio %.2f\n", mixes[m].name, pli, c, pli / c);
        std::printf("RESULT %s|fprintf|%.2f|<=1.00\n", mixes[m].name, pli / c);
    }
    return std::count(differs.begin(), differs.end(), true) ? 1 : 0;
}
