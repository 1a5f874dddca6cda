// Packed-decimal benchmark: a varied mix of packed-decimal operations through KVAPDBCD
// (decimal_mix.S, one call per operation, as compiled code makes them) against the same
// operations on the same fields in a GnuCOBOL program on COMP-3 fields (decimal_mix.cob, run as
// a child).
//
//   decimal_bench [passes [rounds [rows]]]   (defaults 600 passes over 512 rows, best of 5)
//
// The rows come from a fixed seed. Each row holds one case of every class of the mix: short and
// long adds and subtracts, an add of operands of different scales, short multiplies, factors of
// 10^9 and more (11 digits) and long ones with products of 22 and 28 digits, rounded divides by
// short divisors, by divisors of 2^32 and more (12 and 13 digits) and of long dividends, short
// and long compares; the operands' lengths vary within their fields. Before any timing both
// sides run the mix once and every byte of their rows, results included, must agree (else
// MISMATCH on standard error and exit 1). Then the rounds alternate the sides and each side
// counts its best; the peer's time is that of a run over the passes less that of a run without
// passes (its start, reading and writing of the rows), both best of the rounds. Both run on the
// processor the benchmark starts on (the peer inherits the affinity).
#include <cstring>

#include "cobol_peer.h"

extern "C" void bench_decimal_mix(uint32_t passes, uint8_t* rows, uint32_t count, uint32_t mask);

namespace {

using bench::Clock;
using bench::hex;
using bench::Rng;
using bench::seconds_since;

constexpr int kRowBytes = 257;
constexpr int kClasses = 11;
constexpr uint32_t kAllClasses = (1u << kClasses) - 1;

// A field of a row: its offset, precision, and the range of digits its values take.
struct Field {
    int offset, precision, min_digits, max_digits;
};
// A class of the mix: its operands A and B (the result field is zero before the run).
struct Class {
    const char* name;
    Field a, b;
    int result_offset, result_precision;   // precision 0: a flag byte
    bool equal_now_and_then;               // compares: A and B equal in magnitude at times
};

// The fields of decimal_mix.cob and decimal_mix.S.
constexpr Class kMix[kClasses] = {
    {"short add", {0, 9, 1, 9}, {5, 9, 1, 9}, 10, 10, false},
    {"long subtract", {16, 27, 1, 27}, {30, 27, 1, 27}, 44, 28, false},
    {"short multiply", {59, 7, 1, 7}, {63, 5, 1, 5}, 66, 12, false},
    {"11-digit factors", {73, 11, 10, 11}, {79, 11, 10, 11}, 85, 22, false},
    {"long multiply", {97, 15, 1, 15}, {105, 13, 1, 13}, 112, 28, false},
    {"short divide", {127, 9, 1, 8}, {132, 5, 3, 5}, 135, 9, false},
    {"divisor of 2^32 and more", {140, 19, 1, 19}, {150, 13, 12, 13}, 157, 13, false},
    {"long divide", {164, 23, 1, 22}, {176, 7, 3, 7}, 180, 23, false},
    {"short compare", {192, 13, 1, 13}, {199, 13, 1, 13}, 206, 0, true},
    {"long compare", {207, 27, 1, 27}, {221, 27, 1, 27}, 235, 0, true},
    {"add of different scales", {236, 17, 1, 17}, {245, 3, 1, 3}, 247, 18, false},
};

// Packed bytes of precision p for the digits (most significant first) and the sign.
void put_packed(uint8_t* out, int p, const std::string& digits, bool negative) {
    const int bytes = p / 2 + 1;
    std::memset(out, 0, bytes);
    int nibble = 1;
    for (int i = int(digits.size()) - 1; i >= 0; --i, ++nibble) {
        const int d = digits[i] - '0';
        uint8_t& b = out[bytes - 1 - nibble / 2];
        b = uint8_t((nibble & 1) ? (b | d << 4) : (b | d));
    }
    out[bytes - 1] |= negative ? 0x0D : 0x0C;
}

// A value of the field: half of them as long as the field allows, the others of any length in
// its range; now and then zero where the field may be zero.
std::string digits_of(Rng& rng, const Field& f) {
    int n = rng.range(0, 1) ? rng.range(f.max_digits > 2 ? f.max_digits - 2 : 1, f.max_digits)
                            : rng.range(f.min_digits, f.max_digits);
    if (n < f.min_digits)
        n = f.min_digits;
    if (f.min_digits == 1 && rng.range(0, 49) == 0)
        return "0";
    std::string s(1, char('1' + rng.range(0, 8)));
    for (int k = 1; k < n; ++k)
        s += char('0' + rng.range(0, 9));
    return s;
}

std::vector<uint8_t> make_rows(int count) {
    Rng rng(20261227);
    std::vector<uint8_t> rows(size_t(count) * kRowBytes, 0);
    for (int r = 0; r < count; ++r) {
        uint8_t* row = rows.data() + size_t(r) * kRowBytes;
        for (const Class& c : kMix) {
            const std::string a = digits_of(rng, c.a);
            std::string b = digits_of(rng, c.b);
            if (c.equal_now_and_then && rng.range(0, 4) == 0)
                b = a;
            put_packed(row + c.a.offset, c.a.precision, a, rng.range(0, 1));
            put_packed(row + c.b.offset, c.b.precision, b, rng.range(0, 1));
            if (c.result_precision > 0)
                put_packed(row + c.result_offset, c.result_precision, "0", false);
            else
                row[c.result_offset] = ' ';
        }
    }
    return rows;
}

std::string mask_of(uint32_t mask) { return bench::mask_of(mask, kClasses); }

}  // namespace

int main(int argc, char** argv) {
    bench::Arguments args{600, 5, 512};
    if (!args.parse(argc, argv, "decimal_bench"))
        return 2;
    const long passes = args.passes;
    const int rounds = args.rounds, count = args.rows;
    bench::pin_to_this_cpu();
    const std::vector<uint8_t> input = make_rows(count);
    std::vector<uint8_t> ours = input;
    bench_decimal_mix(1, ours.data(), uint32_t(count), kAllClasses);
#ifndef COBOL_MIX
    std::printf("GnuCOBOL (cobc) was not found at configure time: no peer figure\n");
    return 0;
#else
    const bench::CobolPeer peer(COBOL_MIX, "decimal_bench", count);
    if (!peer.write_input(input)) {
        std::perror("decimal_bench: writing the rows");
        return 2;
    }
    // The results of both sides, byte for byte, before any timing.
    std::vector<uint8_t> theirs(input.size());
    if (peer.run(1, mask_of(kAllClasses)) < 0 || !peer.read_output(theirs)) {
        std::fprintf(stderr, "MISMATCH decimal.mix: the GnuCOBOL peer %s did not run\n", COBOL_MIX);
        return 1;
    }
    int mismatches = 0;
    for (int r = 0; r < count; ++r) {
        const uint8_t* a = ours.data() + size_t(r) * kRowBytes;
        const uint8_t* b = theirs.data() + size_t(r) * kRowBytes;
        for (const Class& c : kMix) {
            const int bytes = c.result_precision > 0 ? c.result_precision / 2 + 1 : 1;
            if (std::memcmp(a + c.result_offset, b + c.result_offset, bytes) == 0)
                continue;
            if (mismatches++ < 10)
                std::fprintf(stderr, "MISMATCH decimal.mix: row %d, %s: A %s B %s: ours %s, GnuCOBOL %s\n", r, c.name,
                             hex(a + c.a.offset, c.a.precision / 2 + 1).c_str(),
                             hex(a + c.b.offset, c.b.precision / 2 + 1).c_str(), hex(a + c.result_offset, bytes).c_str(),
                             hex(b + c.result_offset, bytes).c_str());
        }
    }
    if (mismatches == 0 && ours != theirs) {
        std::fprintf(stderr, "MISMATCH decimal.mix: an operand field differs after the run\n");
        mismatches = 1;
    }
    if (mismatches != 0) {
        return 1;
    }

    // The rounds alternate the sides; each side counts its best.
    double best_ours = 0, best_base = 0, best_peer = 0;
    for (int r = 0; r < rounds; ++r) {
        std::vector<uint8_t> rows = input;
        const auto t0 = Clock::now();
        bench_decimal_mix(uint32_t(passes), rows.data(), uint32_t(count), kAllClasses);
        const double t = seconds_since(t0);
        const double base = peer.run(0, mask_of(kAllClasses));
        const double full = peer.run(passes, mask_of(kAllClasses));
        if (base < 0 || full < 0) {
            std::fprintf(stderr, "decimal_bench: the GnuCOBOL peer failed\n");
                return 1;
        }
        if (r == 0 || t < best_ours)
            best_ours = t;
        if (r == 0 || base < best_base)
            best_base = base;
        if (r == 0 || full < best_peer)
            best_peer = full;
    }
    // With DECIMAL_BENCH_CLASSES set, each class alone (one round each): where the time goes.
    if (std::getenv("DECIMAL_BENCH_CLASSES")) {
        for (int k = 0; k < kClasses; ++k) {
            std::vector<uint8_t> rows = input;
            const auto t0 = Clock::now();
            bench_decimal_mix(uint32_t(passes), rows.data(), uint32_t(count), 1u << k);
            const double t = seconds_since(t0);
            const double c = peer.run(passes, mask_of(1u << k)) - peer.run(0, mask_of(1u << k));
            const double ops = double(passes) * count;
            std::printf("  %-26s ours %8.2f ns  GnuCOBOL %8.2f ns  ratio %6.2f\n", kMix[k].name, t * 1e9 / ops,
                        c * 1e9 / ops, c / t);
        }
    }
    const double operations = double(passes) * count * kClasses;
    const double theirs_time = best_peer - best_base;
    const double ratio = theirs_time / best_ours;
    std::printf("decimal mix: %d rows of %d classes, %ld passes, best of %d rounds; results agree\n", count,
                kClasses, passes, rounds);
    std::printf("  KVAPDBCD         %8.2f ns per operation\n", best_ours * 1e9 / operations);
    std::printf("  GnuCOBOL COMP-3  %8.2f ns per operation\n", theirs_time * 1e9 / operations);
    std::printf("RESULT decimal.mix|GnuCOBOL COMP-3|%.2f|>=10\n", ratio);
    return 0;
#endif
}
