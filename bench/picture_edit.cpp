// bench_picture_edit: FIXED DECIMAL(9,2) values edited into the numeric pictures
// '$$$,$$9V.99CR' and '-----9V.99' through the FIXED DECIMAL to numeric PICTURE entry
// (_KVAPCODP), against a GnuCOBOL program that MOVEs the same COMP-3 values to the same
// numeric-edited pictures ($$$,$$9.99CR and -----9.99, picture_edit.cob, run as its own
// process). Both sides edit the same rows; their edited fields are compared byte for byte
// before anything is timed. The peer's time is its run over the passes less its run over no
// pass (start-up, reading and writing the rows).
//
//   bench_picture_edit [passes [rounds [rows]]]
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plrtlib/services.h"
#include "rt/descriptors.h"

namespace {

using Clock = std::chrono::steady_clock;

// One row: the value (5 bytes of packed decimal), the two edited fields.
constexpr int kValue = 0, kCurrency = 5, kMinus = 17, kRowBytes = 26;
// Each length is the picture's character count less the V, which marks the decimal point and takes
// no position: '$$$,$$9V.99CR' is 13 characters and edits to 12, '-----9V.99' is 10 and edits to
// 9. The offsets build on them: 5 + 12 = 17, 17 + 9 = 26.
constexpr int kCurrencyLength = 12, kMinusLength = 9;

// One picture and where its edited field lies in a row. The descriptor starts zeroed and is filled
// by main, which must happen before edit_rows uses it.
struct Target {
    const char* benchmark;
    const char* pl1;
    int offset, length;
    uint8_t descriptor[64];
};
Target kTargets[2] = {
    {"picture_edit.currency_cr", "$$$,$$9V.99CR", kCurrency, kCurrencyLength, {}},
    {"picture_edit.drifting_minus", "-----9V.99", kMinus, kMinusLength, {}},
};
// The last number is the scale biased by 128, so 130 stands for two decimal places.
const ArithDescriptor kDec92{kTypeFixedDecimal, kArithDecimal, 9, 130};

// Values a user meets: every magnitude from cents to 99,999.99 (the largest both pictures
// hold), both signs, zero now and then.
std::vector<uint8_t> make_rows(int count) {
    // The seed is fixed, so every run with the same row count edits the same values.
    std::mt19937 rng(20261227);
    std::vector<uint8_t> rows(size_t(count) * kRowBytes, ' ');
    for (int r = 0; r < count; ++r) {
        uint8_t* row = rows.data() + size_t(r) * kRowBytes;
        // The first digit drawn is never 0, so the value has exactly this many digits; seven of
        // them reach at most 9999999 cents, or 99,999.99.
        const int digits = 1 + int(rng() % 7);
        uint64_t v = 0;
        for (int k = 0; k < digits; ++k)
            v = v * 10 + (k == 0 ? 1 + rng() % 9 : rng() % 10);
        if (rng() % 40 == 0)
            v = 0;
        // Zero always gets the plus sign, so no row holds a negative zero.
        const bool negative = v != 0 && rng() % 2;
        // Nine digits, then the sign in the last half byte. For -123.45, v is 12345, the nibbles
        // are 0 0 0 0 1 2 3 4 5 D and the bytes 00 00 12 34 5D.
        uint8_t nibbles[10];
        for (int k = 8; k >= 0; --k, v /= 10)
            nibbles[k] = uint8_t(v % 10);
        nibbles[9] = negative ? 0xD : 0xC;
        for (int b = 0; b < 5; ++b)
            row[kValue + b] = uint8_t(nibbles[2 * b] << 4 | nibbles[2 * b + 1]);
    }
    return rows;
}

// Bit t of the mask selects kTargets[t], so 1 is the currency picture, 2 the drifting minus and 3
// both. Results go to their own fields beside the value, so each further pass repeats the same
// edits.
void edit_rows(long passes, uint8_t* rows, int count, unsigned mask) {
    for (long p = 0; p < passes; ++p)
        for (int t = 0; t < 2; ++t) {
            if (!(mask >> t & 1))
                continue;
            const auto* pic = reinterpret_cast<const ArithDescriptor*>(kTargets[t].descriptor);
            const int offset = kTargets[t].offset;
            for (int r = 0; r < count; ++r) {
                uint8_t* row = rows + size_t(r) * kRowBytes;
                _KVAPCODP(row + kValue, &kDec92, row + offset, pic);
            }
        }
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Peer {
    std::string program, input, output;
    int rows;
    // Gives the wall time of the whole command, shell and process start included, or -1 when the
    // exit status is not zero. Callers must test for a negative result before using it as a time.
    double run(long passes, unsigned mask) const {
        // The mask as two characters, currency first: 1 becomes "10", 2 becomes "01", 3 becomes
        // "11".
        const std::string m = std::string(1, (mask & 1) ? '1' : '0') + ((mask & 2) ? '1' : '0');
        const std::string command = program + " " + std::to_string(passes) + " " + std::to_string(rows) + " " + input +
                                    " " + output + " " + m + " >/dev/null";
        const auto t0 = Clock::now();
        const int rc = std::system(command.c_str());
        const double t = seconds_since(t0);
        return rc == 0 ? t : -1;
    }
    // The caller sizes the vector to the bytes it expects; a shorter file counts as failure.
    bool read_output(std::vector<uint8_t>& out) const {
        FILE* f = std::fopen(output.c_str(), "rb");
        if (!f)
            return false;
        const size_t n = std::fread(out.data(), 1, out.size(), f);
        std::fclose(f);
        return n == out.size();
    }
};

}  // namespace

// Exit status 0 also covers a build with no peer; 1 means the sides differ or the peer failed, 2 a
// bad row count or a failed set-up of the exchange files.
int main(int argc, char** argv) {
    const long passes = argc > 1 ? std::atol(argv[1]) : 400;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int count = argc > 3 ? std::atoi(argv[3]) : 4096;
    // At least one round must run, since round 0 is what sets the best times.
    if (rounds < 1)
        rounds = 1;
    if (count < 1 || count > 8192) {
        std::fprintf(stderr, "bench_picture_edit: rows must be 1 to 8192\n");
        return 2;
    }
    // Stay on the current CPU. The peer's process inherits the affinity, so both sides are timed
    // on the same one.
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    for (Target& t : kTargets)
        _KVAPBPIC(t.pl1, int32_t(std::strlen(t.pl1)), t.descriptor, 31);
    const std::vector<uint8_t> input = make_rows(count);
    std::vector<uint8_t> ours = input;
    edit_rows(1, ours.data(), count, 3);
#ifndef COBOL_PICTURE_EDIT
    std::printf("GnuCOBOL (cobc) was not found at configure time: no peer figure\n");
    return 0;
#else
    // mkdtemp overwrites the X's in place, so this must be a writable array, and the paths below
    // can be built only after the call.
    char folder[] = "/tmp/picture_bench.XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("bench_picture_edit: mkdtemp");
        return 2;
    }
    Peer peer{COBOL_PICTURE_EDIT, std::string(folder) + "/rows.in", std::string(folder) + "/rows.out", count};
    // The files go first because rmdir removes only an empty folder.
    auto clean = [&] {
        std::remove(peer.input.c_str());
        std::remove(peer.output.c_str());
        rmdir(folder);
    };
    FILE* f = std::fopen(peer.input.c_str(), "wb");
    // Buffered bytes may reach the file only at the close, so its result counts as part of the
    // write.
    if (!f || std::fwrite(input.data(), 1, input.size(), f) != input.size() || std::fclose(f) != 0) {
        std::perror("bench_picture_edit: writing the rows");
        clean();
        return 2;
    }
    // Both sides' edited fields, byte for byte, before any timing.
    std::vector<uint8_t> theirs(input.size());
    if (peer.run(1, 3) < 0 || !peer.read_output(theirs)) {
        std::fprintf(stderr, "MISMATCH picture_edit: the GnuCOBOL peer %s did not run\n", COBOL_PICTURE_EDIT);
        clean();
        return 1;
    }
    int mismatches = 0;
    for (int r = 0; r < count; ++r) {
        const uint8_t* a = ours.data() + size_t(r) * kRowBytes;
        const uint8_t* b = theirs.data() + size_t(r) * kRowBytes;
        for (const Target& t : kTargets)
            if (std::memcmp(a + t.offset, b + t.offset, t.length) != 0 && mismatches++ < 10)
                std::fprintf(stderr, "MISMATCH %s: row %d: ours '%.*s', GnuCOBOL '%.*s'\n", t.benchmark, r, t.length,
                             reinterpret_cast<const char*>(a + t.offset), t.length,
                             reinterpret_cast<const char*>(b + t.offset));
    }
    // The edited fields agree here and the rest of a row is the value, so a difference can only
    // lie in those five bytes.
    if (mismatches == 0 && ours != theirs) {
        std::fprintf(stderr, "MISMATCH picture_edit: a value field differs after the run\n");
        mismatches = 1;
    }
    if (mismatches != 0) {
        clean();
        return 1;
    }
    std::printf("picture edit: %d FIXED DECIMAL(9,2) values, %ld passes, best of %d rounds; images agree\n", count,
                passes, rounds);
    // Each picture alone; the rounds alternate the sides and each side counts its best.
    for (int t = 0; t < 2; ++t) {
        const unsigned mask = 1u << t;
        double best_ours = 0, best_base = 0, best_peer = 0;
        for (int r = 0; r < rounds; ++r) {
            // The copy is made before the clock starts, so it is not timed.
            std::vector<uint8_t> rows = input;
            const auto t0 = Clock::now();
            edit_rows(passes, rows.data(), count, mask);
            const double mine = seconds_since(t0);
            const double base = peer.run(0, mask);
            const double full = peer.run(passes, mask);
            if (base < 0 || full < 0) {
                std::fprintf(stderr, "bench_picture_edit: the GnuCOBOL peer failed\n");
                clean();
                return 1;
            }
            if (r == 0 || mine < best_ours)
                best_ours = mine;
            if (r == 0 || base < best_base)
                best_base = base;
            if (r == 0 || full < best_peer)
                best_peer = full;
        }
        const double edits = double(passes) * count;
        // The two minima may come from different rounds. With the defaults there are 400 * 4096 =
        // 1638400 edits, so a best time of 0.032768 s prints as 20 ns per value.
        const double theirs_time = best_peer - best_base;
        std::printf("  %-14s _KVAPCODP %7.2f ns per value  GnuCOBOL MOVE %7.2f ns\n", kTargets[t].pl1,
                    best_ours * 1e9 / edits, theirs_time * 1e9 / edits);
        // The ratio is peer time over ours, so larger is better: 0.06 s against 0.02 s gives 3.00.
        std::printf("RESULT %s|GnuCOBOL MOVE|%.2f|>=3\n", kTargets[t].benchmark, theirs_time / best_ours);
    }
    clean();
    return 0;
#endif
}
