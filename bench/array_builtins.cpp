// SUM and PROD over 10^6-element arrays, walked through their array descriptors as compiled code
// calls them: FIXED BINARY(31) and FLOAT long against plain C loops over the same data, and SUM
// of a FIXED DECIMAL(15,2) array against a GnuCOBOL program summing a COMP-3 table of the same
// values. Both sides' results are compared before any timing; the rounds alternate the sides and
// each side counts its best.
//
//   bench_array_builtins [passes [rounds]]
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cobol_peer.h"
#include "plrtlib/arrays.h"

extern "C" {
// Defined in bench/array_loops.c and compiled as C, so the C linkage here is what lets the names
// resolve. The integer pair accumulates in uint32_t, so overflow wraps, and both product loops
// stop early once the product is zero.
int32_t c_sum_int32(const int32_t* a, int32_t n);
int32_t c_prod_int32(const int32_t* a, int32_t n);
double c_sum_double(const double* a, int32_t n);
double c_prod_double(const double* a, int32_t n);
}

namespace {

using bench::Clock;
using bench::seconds_since;

constexpr int32_t kElements = 1000000;

// A one-dimensional descriptor of kElements elements with the element descriptor after it.
struct OneDimension {
    // Seven words of array descriptor, then word 7, which takes the 4 bytes of the element
    // descriptor: 32 bytes in all. Word 0 stays zero.
    uint32_t words[8] = {};
    // The pointer leads into this object, so the object must outlive every call that is given it.
    ArrayDescriptor* get() { return reinterpret_cast<ArrayDescriptor*>(words); }
    void element(const ArithDescriptor& d) { std::memcpy(&words[7], &d, 4); }
};

// Elements lie next to each other, so the same element length goes into words 1, 3 and 6. Word 7
// stays zero until element() fills it.
OneDimension descriptor(uint32_t element_length) {
    OneDimension d;
    d.words[1] = element_length;
    d.words[2] = 1;
    d.words[3] = element_length;
    d.words[4] = 1;
    d.words[5] = uint32_t(kElements);
    d.words[6] = element_length;
    return d;
}

// The packed bytes of a 15-digit value with two decimals (8 bytes).
void put_packed15(uint8_t* out, int64_t v) {
    // The sign goes into the low half of the last byte, and zero counts as positive. For example,
    // -12345 becomes 00 00 00 00 00 12 34 5D.
    const bool negative = v < 0;
    uint64_t m = uint64_t(negative ? -v : v);
    std::memset(out, 0, 8);
    out[7] = negative ? 0x0D : 0x0C;
    // Digits are taken from the right: digit 14 shares byte 7 with the sign, odd positions fill
    // low halves and even ones high halves. Halves are ORed in, so the bytes must be cleared and
    // the sign set first. Digits beyond the fifteenth would be dropped.
    for (int i = 14; i >= 0; --i) {
        const int d = int(m % 10);
        m /= 10;
        out[i / 2] |= uint8_t((i & 1) ? d : d << 4);
    }
}

struct Timing {
    double ours = 0, peer = 0;
    // Round 0 is stored unconditionally, because no measured time would beat the initial 0. Each
    // side keeps its own minimum, so the two may come from different rounds.
    void keep(int round, double o, double p) {
        if (round == 0 || o < ours)
            ours = o;
        if (round == 0 || p < peer)
            peer = p;
    }
};

template <class Ours, class Peer>
Timing time_pair(int rounds, long passes, Ours&& ours, Peer&& peer) {
    Timing t;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        for (long k = 0; k < passes; ++k)
            ours();
        const double o = seconds_since(t0);
        t0 = Clock::now();
        for (long k = 0; k < passes; ++k)
            peer();
        t.keep(r, o, seconds_since(t0));
    }
    return t;
}

void report(const char* name, const char* peer, const Timing& t, long passes, double target, bool speed_up) {
    // Turns the seconds of a whole round into nanoseconds per element: 20 passes are 2e7 elements,
    // the factor is 50, and 0.01 s prints as 0.50.
    const double ns = 1e9 / (double(passes) * kElements);
    // With speed_up the ratio is peer over ours and larger is better; otherwise it is ours over
    // peer and smaller is better. The target is only printed, and missing it doesn't change the
    // exit status.
    const double ratio = speed_up ? t.peer / t.ours : t.ours / t.peer;
    std::printf("%-22s ours %6.2f ns/element  %s %6.2f ns/element\n", name, t.ours * ns, peer, t.peer * ns);
    std::printf("RESULT %s|%s|%.2f|%s%.1f\n", name, peer, ratio, speed_up ? ">=" : "<=", target);
}

// Writes to a volatile must be carried out, so the compiler can't discard the timed results as
// unused.
volatile int32_t sink_i;
volatile double sink_d;

}  // namespace

int main(int argc, char** argv) {
    const long passes = argc > 1 ? std::atol(argv[1]) : 20;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bench::pin_to_this_cpu();
    // The seed is fixed, so runs see the same data. Adding or moving a draw changes all the values
    // after it.
    bench::Rng rng(0xA77A75);

    // FIXED BINARY(31): sums of values of every size; products of odd factors, mostly 1 and -1
    // with a few 3s and 5s, so that the product stays inside 32 bits and never becomes zero.
    std::vector<int32_t> bin(kElements), factors(kElements);
    for (auto& v : bin) {
        const int shift = rng.range(0, 20);
        v = int32_t(rng.next() >> (12 + shift)) - int32_t(1u << (19 - shift));
    }
    for (auto& v : factors)
        v = rng.range(0, 1) ? 1 : -1;
    // At most twelve elements differ from 1 and -1, since a repeated index only overwrites. The
    // product's magnitude is therefore at most 5^12 = 244140625, well below 2^31.
    for (int k = 0; k < 12; ++k)
        factors[size_t(rng.next() % kElements)] = rng.range(0, 1) ? 3 : -5;
    // FLOAT long: values of many magnitudes to sum; factors close to 1 to multiply.
    std::vector<double> flt(kElements), fprod(kElements);
    for (auto& v : flt)
        v = std::ldexp(double(int32_t(rng.next())) / 2147483648.0, rng.range(-30, 30));
    // Factors run from 0.999 to 1.001, about one in ten negated. Deviations on both sides of 1
    // largely cancel, which keeps the running product away from overflow and underflow.
    for (auto& v : fprod)
        v = (1.0 + (double(rng.next() % 2001) - 1000.0) * 1e-6) * (rng.range(0, 9) == 0 ? -1.0 : 1.0);
    // FIXED DECIMAL(15,2): amounts of up to 15 digits, most of them small.
    std::vector<uint8_t> dec(size_t(kElements) * 8);
    for (int32_t i = 0; i < kElements; ++i) {
        int64_t v = int64_t(rng.next() % 100000);
        // About one amount in ten is large, at most 4294967295 * 100000 + 99999 = 429496729599999,
        // which still fits 15 digits.
        if (rng.range(0, 9) == 0)
            v = int64_t(rng.next()) * 100000 + int64_t(rng.next() % 100000);
        put_packed15(&dec[size_t(i) * 8], rng.range(0, 3) == 0 ? -v : v);
    }

    const ArithDescriptor b31{0, kArithLong, 31, 128};
    // The decimal sum needs a wider result than its elements: a million 15-digit values can reach
    // 21 digits. 31 digits and a sign pack into the 16 bytes of ours_dec.
    const ArithDescriptor d15{1, 0, 15, 130}, d31{1, 0, 31, 130};
    // fd gets no element descriptor, and the FLOAT calls below pass none either.
    OneDimension bd = descriptor(4), fd = descriptor(8), dd = descriptor(8);
    bd.element(b31);
    dd.element(d15);
    const uint8_t connected = 0;

    // Both sides' results, before any timing.
    int32_t r = 0;
    double f = 0;
    bool ok = true;
    _KVAPASCA(bin.data(), bd.get(), &b31, &r, &b31, &connected);
    if (r != c_sum_int32(bin.data(), kElements)) {
        std::fprintf(stderr, "MISMATCH array.sum.fixed_binary: ours %" PRId32 ", C %" PRId32 "\n", r,
                     c_sum_int32(bin.data(), kElements));
        ok = false;
    }
    _KVAPAPCA(factors.data(), bd.get(), &b31, &r, &b31, &connected);
    if (r != c_prod_int32(factors.data(), kElements)) {
        std::fprintf(stderr, "MISMATCH array.prod.fixed_binary: ours %" PRId32 ", C %" PRId32 "\n", r,
                     c_prod_int32(factors.data(), kElements));
        ok = false;
    }
    _KVAPASFC(flt.data(), fd.get(), &f, &connected);
    // Compares bit for bit, so both sides must add in the same order with the same rounding. The
    // cast binds the returned double to a temporary that lives until the end of the full
    // expression, which gives memcmp an address.
    if (std::memcmp(&f, &(const double&)c_sum_double(flt.data(), kElements), 8) != 0) {
        std::fprintf(stderr, "MISMATCH array.sum.float_long: ours %.17g, C %.17g\n", f, c_sum_double(flt.data(), kElements));
        ok = false;
    }
    _KVAPAPFC(fprod.data(), fd.get(), &f, &connected);
    if (std::memcmp(&f, &(const double&)c_prod_double(fprod.data(), kElements), 8) != 0) {
        std::fprintf(stderr, "MISMATCH array.prod.float_long: ours %.17g, C %.17g\n", f,
                     c_prod_double(fprod.data(), kElements));
        ok = false;
    }
    uint8_t ours_dec[16];
    // No C loop checks this sum; it is kept for the comparison with the GnuCOBOL output further
    // down.
    _KVAPASCA(dec.data(), dd.get(), &d15, ours_dec, &d31, &connected);
    // Checked only here, so one run reports every mismatch among the four C comparisons.
    if (!ok)
        return 1;

    const Timing sum_bin = time_pair(rounds, passes,
        [&] { _KVAPASCA(bin.data(), bd.get(), &b31, &r, &b31, &connected); sink_i = r; },
        [&] { sink_i = c_sum_int32(bin.data(), kElements); });
    const Timing prod_bin = time_pair(rounds, passes,
        [&] { _KVAPAPCA(factors.data(), bd.get(), &b31, &r, &b31, &connected); sink_i = r; },
        [&] { sink_i = c_prod_int32(factors.data(), kElements); });
    const Timing sum_flt = time_pair(rounds, passes,
        [&] { _KVAPASFC(flt.data(), fd.get(), &f, &connected); sink_d = f; },
        [&] { sink_d = c_sum_double(flt.data(), kElements); });
    const Timing prod_flt = time_pair(rounds, passes,
        [&] { _KVAPAPFC(fprod.data(), fd.get(), &f, &connected); sink_d = f; },
        [&] { sink_d = c_prod_double(fprod.data(), kElements); });
    std::printf("array built-ins: %d elements, %ld passes, best of %d rounds; results agree\n", kElements, passes, rounds);
    report("array.sum.fixed_binary", "C loop", sum_bin, passes, 1.2, false);
    report("array.prod.fixed_binary", "C loop", prod_bin, passes, 1.2, false);
    report("array.sum.float_long", "C loop", sum_flt, passes, 1.2, false);
    report("array.prod.float_long", "C loop", prod_flt, passes, 1.2, false);

#ifndef COBOL_ARRAY_SUM
    std::printf("GnuCOBOL (cobc) was not found at configure time: no peer figure for the decimal sum\n");
    return 0;
#else
    const bench::CobolPeer peer(COBOL_ARRAY_SUM, "bench_array_builtins", kElements);
    std::vector<uint8_t> theirs(16);
    // The order matters: the child needs the input file and leaves the output file. The read
    // succeeds only if it fills all 16 bytes of theirs.
    if (!peer.write_input(dec) || peer.run(1, "0") < 0 || !peer.read_output(theirs)) {
        std::fprintf(stderr, "MISMATCH array.sum.fixed_decimal: the GnuCOBOL peer %s did not run\n", COBOL_ARRAY_SUM);
        return 1;
    }
    if (std::memcmp(theirs.data(), ours_dec, 16) != 0) {
        std::fprintf(stderr, "MISMATCH array.sum.fixed_decimal: ours %s, GnuCOBOL %s\n", bench::hex(ours_dec, 16).c_str(),
                     bench::hex(theirs.data(), 16).c_str());
        return 1;
    }
    Timing sum_dec;
    for (int k = 0; k < rounds; ++k) {
        const auto t0 = Clock::now();
        for (long p = 0; p < passes; ++p)
            _KVAPASCA(dec.data(), dd.get(), &d15, ours_dec, &d31, &connected);
        const double o = seconds_since(t0);
        // The peer's time is that of a whole child process, so a run with zero passes is
        // subtracted to leave the passes alone: 1.30 s less 0.30 s counts as 1.00 s.
        const double base = peer.run(0, "0"), full = peer.run(passes, "0");
        // A failed run returns -1, which must be caught before the subtraction turns it into a
        // plausible time.
        if (base < 0 || full < 0) {
            std::fprintf(stderr, "bench_array_builtins: the GnuCOBOL peer failed\n");
            return 1;
        }
        sum_dec.keep(k, o, full - base);
    }
    report("array.sum.fixed_decimal", "GnuCOBOL COMP-3", sum_dec, passes, 5.0, true);
    return 0;
#endif
}
