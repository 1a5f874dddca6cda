// Arithmetic conversion benchmark: FIXED DECIMAL(15,2) to FLOAT long and back, and FIXED
// DECIMAL(9) to FIXED BINARY(31) and back, each move one call of its conversion entry as
// compiled code makes it, against the same moves in a GnuCOBOL program between COMP-3, COMP-2
// and COMP-5 fields (convert_moves.cob, run as a child). COMP-5 is GnuCOBOL's binary field in
// the machine's byte order, the layout of FIXED BINARY(31); its plain BINARY is big-endian.
//
//   bench_convert_moves [passes [rounds [rows]]]   (defaults 2000 passes over 1024 rows, best of 5)
//
// The rows come from a fixed seed: decimal values of every length their fields allow, both
// signs, now and then zero. Before any timing both sides make every move once and every byte of
// their rows must agree (else MISMATCH on standard error and exit 1). Then, for each move alone,
// the rounds alternate the sides and each side counts its best; the peer's time is that of a
// run over the passes less that of a run without passes (its start, reading and writing of the
// rows), both best of the rounds.
#include <cmath>
#include <cstring>

#include "cobol_peer.h"
#include "plrtlib/services.h"

namespace {

using bench::Clock;
using bench::hex;
using bench::Rng;
using bench::seconds_since;

// A row as convert_moves.cob lays it.
constexpr int kRowBytes = 38;
constexpr int kA = 0, kF = 8, kB = 16, kC = 24, kN = 29, kD = 33;
constexpr int kMoves = 4;

const ArithDescriptor kDec15_2{kTypeFixedDecimal, kArithDecimal, 15, 130};
const ArithDescriptor kDec9{kTypeFixedDecimal, kArithDecimal, 9, 128};
const ArithDescriptor kFloatLong{kTypeFloat, kArithLong, 53, 128};
const ArithDescriptor kBin31{kTypeFixedBinary, kArithLong, 31, 128};

struct Move {
    const char* name;
    const char* result;
    void (*entry)(const void*, const ArithDescriptor*, void*, const ArithDescriptor*);
    int from, to;
    const ArithDescriptor *sd, *td;
};
const Move kMovesOf[kMoves] = {
    {"FIXED DECIMAL(15,2) to FLOAT long", "convert.fixed_decimal_to_float", _KVAPCEDF, kA, kF, &kDec15_2, &kFloatLong},
    {"FLOAT long to FIXED DECIMAL(15,2)", "convert.float_to_fixed_decimal", _KVAPCHFD, kF, kB, &kFloatLong, &kDec15_2},
    {"FIXED DECIMAL(9) to FIXED BINARY(31)", "convert.fixed_decimal_to_binary", _KVAPCDN, kC, kN, &kDec9, &kBin31},
    {"FIXED BINARY(31) to FIXED DECIMAL(9)", "convert.fixed_binary_to_decimal", _KVAPCND, kN, kD, &kBin31, &kDec9},
};

// A packed value of precision p with n random digits (the first not zero) and a random sign;
// one in forty is zero.
void put_packed(Rng& rng, uint8_t* out, int p) {
    const int bytes = p / 2 + 1;
    std::memset(out, 0, bytes);
    const int n = rng.range(0, 39) == 0 ? 0 : rng.range(1, p);
    for (int nibble = 1; nibble <= n; ++nibble) {
        const int d = nibble == n ? rng.range(1, 9) : rng.range(0, 9);
        uint8_t& b = out[bytes - 1 - nibble / 2];
        b = uint8_t((nibble & 1) ? (b | d << 4) : (b | d));
    }
    out[bytes - 1] |= (n > 0 && rng.range(0, 1)) ? 0x0D : 0x0C;
}

std::vector<uint8_t> make_rows(int count) {
    Rng rng(20261227);
    std::vector<uint8_t> rows(size_t(count) * kRowBytes, 0);
    for (int r = 0; r < count; ++r) {
        uint8_t* row = rows.data() + size_t(r) * kRowBytes;
        put_packed(rng, row + kA, 15);
        put_packed(rng, row + kC, 9);
        // The second and fourth moves read what the first and third write: those fields start
        // as the moves leave them, so that each move can run alone.
        _KVAPCEDF(row + kA, &kDec15_2, row + kF, &kFloatLong);
        _KVAPCDN(row + kC, &kDec9, row + kN, &kBin31);
        put_packed(rng, row + kB, 15);
        put_packed(rng, row + kD, 9);
    }
    return rows;
}

void run_moves(long passes, uint8_t* rows, int count, unsigned mask) {
    for (long p = 0; p < passes; ++p)
        for (int m = 0; m < kMoves; ++m)
            if (mask >> m & 1) {
                const Move& mv = kMovesOf[m];
                uint8_t* row = rows;
                for (int r = 0; r < count; ++r, row += kRowBytes)
                    mv.entry(row + mv.from, mv.sd, row + mv.to, mv.td);
            }
}

std::string mask_of(uint32_t mask) { return bench::mask_of(mask, kMoves); }

// The text of a FIXED DECIMAL(15,2) value, for strtod.
std::string decimal_text(const uint8_t* p) {
    std::string s = (p[7] & 15) == 0xD ? "-" : "";
    for (int i = 0; i < 15; ++i) {
        if (i == 13)
            s += '.';
        s += char('0' + ((i & 1) ? p[i / 2] & 15 : p[i / 2] >> 4));
    }
    return s;
}

bool within_one_unit(double x, double exact) {
    return x == exact || std::nextafter(exact, x) == x;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Arguments args{2000, 5, 1024};
    if (!args.parse(argc, argv, "bench_convert_moves"))
        return 2;
    const long passes = args.passes;
    const int rounds = args.rounds, count = args.rows;
    bench::pin_to_this_cpu();
    const std::vector<uint8_t> input = make_rows(count);
#ifndef COBOL_MOVES
    std::printf("GnuCOBOL (cobc) was not found at configure time: no peer figure\n");
    return 0;
#else
    const bench::CobolPeer peer(COBOL_MOVES, "bench_convert_moves", count);
    if (!peer.write_input(input)) {
        std::perror("bench_convert_moves: writing the rows");
        return 2;
    }
    // Each move alone from the same rows, on both sides, before any timing. The moves that
    // give decimal and binary fields must agree byte for byte. GnuCOBOL's COMP-3 to COMP-2 is not
    // correctly rounded (it can be one unit in the last place off); there both sides must lie
    // within one unit of the correctly rounded value (strtod of the digits), and the count of
    // rows where they differ is shown.
    int mismatches = 0, float_differences = 0;
    const int widths[kMoves] = {8, 8, 4, 5};
    for (int m = 0; m < kMoves && mismatches == 0; ++m) {
        const Move& mv = kMovesOf[m];
        std::vector<uint8_t> ours(input), theirs(input.size());
        run_moves(1, ours.data(), count, 1u << m);
        if (peer.run(1, mask_of(1u << m)) < 0 || !peer.read_output(theirs)) {
            std::fprintf(stderr, "MISMATCH convert.moves: the GnuCOBOL peer %s did not run\n", COBOL_MOVES);
            return 1;
        }
        for (int r = 0; r < count; ++r) {
            const uint8_t* a = ours.data() + size_t(r) * kRowBytes;
            const uint8_t* b = theirs.data() + size_t(r) * kRowBytes;
            bool agree = std::memcmp(a + mv.to, b + mv.to, widths[m]) == 0;
            if (!agree && m == 0) {
                double x, y, exact;
                std::memcpy(&x, a + mv.to, 8);
                std::memcpy(&y, b + mv.to, 8);
                exact = std::strtod(decimal_text(a + mv.from).c_str(), nullptr);
                agree = within_one_unit(x, exact) && within_one_unit(y, exact);
                float_differences += agree;
            }
            if (agree)
                continue;
            if (mismatches++ < 10)
                std::fprintf(stderr, "MISMATCH %s: row %d, source %s: ours %s, GnuCOBOL %s\n", mv.result, r,
                             hex(a + mv.from, m == 3 ? 4 : m == 2 ? 5 : 8).c_str(), hex(a + mv.to, widths[m]).c_str(),
                             hex(b + mv.to, widths[m]).c_str());
        }
        // Nothing but the move's target changed on either side.
        for (int r = 0; r < count && mismatches == 0; ++r)
            for (int k = 0; k < kRowBytes; ++k) {
                const size_t at = size_t(r) * kRowBytes + k;
                if ((k < mv.to || k >= mv.to + widths[m]) && (ours[at] != input[at] || theirs[at] != input[at])) {
                    std::fprintf(stderr, "MISMATCH %s: row %d, byte %d outside the target changed\n", mv.result, r, k);
                    mismatches = 1;
                    break;
                }
            }
    }
    if (mismatches != 0) {
        return 1;
    }
    std::printf("conversion moves: %d rows, %ld passes, best of %d rounds; results agree (COMP-2 in %d rows one unit apart)\n",
                count, passes, rounds, float_differences);
    const double moves = double(passes) * count;
    for (int m = 0; m < kMoves; ++m) {
        double best_ours = 0, best_base = 0, best_peer = 0;
        for (int r = 0; r < rounds; ++r) {
            std::vector<uint8_t> rows = input;
            const auto t0 = Clock::now();
            run_moves(passes, rows.data(), count, 1u << m);
            const double t = seconds_since(t0);
            const double base = peer.run(0, mask_of(1u << m));
            const double full = peer.run(passes, mask_of(1u << m));
            if (base < 0 || full < 0) {
                std::fprintf(stderr, "bench_convert_moves: the GnuCOBOL peer failed\n");
                    return 1;
            }
            if (r == 0 || t < best_ours)
                best_ours = t;
            if (r == 0 || base < best_base)
                best_base = base;
            if (r == 0 || full < best_peer)
                best_peer = full;
        }
        const double theirs_time = best_peer - best_base;
        std::printf("  %-38s ours %8.2f ns  GnuCOBOL %8.2f ns per move\n", kMovesOf[m].name, best_ours * 1e9 / moves,
                    theirs_time * 1e9 / moves);
        std::printf("RESULT %s|GnuCOBOL MOVE|%.2f|>=5\n", kMovesOf[m].result, theirs_time / best_ours);
    }
    return 0;
#endif
}
