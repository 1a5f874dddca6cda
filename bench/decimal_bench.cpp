// Packed-decimal benchmark: the same mix of 15-digit additions, multiplications and rounded
// divisions through KVAPDBCD (decimal_mix.S, one call per operation) and in a GnuCOBOL program
// on COMP-3 fields (decimal_mix.cob, run as a child), in one run. Prints the time per operation
// of each, the ratio, and whether both computed the same results.
//
//   decimal_bench [iterations [repetitions]]   (default 2,000,000 iterations of three
//                                               operations; 5 repetitions)
//
// Both sides run the same number of repetitions, alternately, and count their best one, so that
// a moment of load on a shared machine does not decide the ratio; and both run on the processor
// the benchmark starts on (the peer inherits the affinity), not on two differently loaded ones.
#include <sched.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" void bench_decimal_mix(uint32_t n, uint8_t* fields);

namespace {

using Clock = std::chrono::steady_clock;

// Packed bytes of precision p for the digits of text (no sign: positive).
void put_packed(uint8_t* out, int p, const char* digits) {
    int bytes = p / 2 + 1;
    std::memset(out, 0, bytes);
    int nibble = 1;
    for (int i = int(std::strlen(digits)) - 1; i >= 0; --i, ++nibble) {
        int d = digits[i] - '0';
        uint8_t& b = out[bytes - 1 - nibble / 2];
        b = uint8_t((nibble & 1) ? (b | d << 4) : (b | d));
    }
    out[bytes - 1] |= 0x0C;
}

// The value as GnuCOBOL displays a signed field: sign, every integer digit, point, fraction.
std::string display(const uint8_t* v, int p, int scale) {
    std::string digits;
    int bytes = p / 2 + 1;
    for (int i = 0; i < bytes; ++i) {
        digits += char('0' + (v[i] >> 4));
        if (i < bytes - 1)
            digits += char('0' + (v[i] & 15));
    }
    digits = digits.substr(digits.size() - p);
    uint8_t sign = v[bytes - 1] & 15;
    std::string s = (sign == 0xB || sign == 0xD) ? "-" : "+";
    return s + digits.substr(0, p - scale) + "." + digits.substr(p - scale);
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs the COBOL peer with n iterations; returns its wall time and its displayed lines.
double run_cobol(const char* program, long n, std::string* output) {
    std::string command = std::string(program) + " " + std::to_string(n);
    auto t0 = Clock::now();
    FILE* f = popen(command.c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    std::string text;
    while (std::fgets(line, sizeof line, f))
        text += line;
    int rc = pclose(f);
    double t = seconds_since(t0);
    if (output)
        *output = text;
    return rc == 0 ? t : -1;
}

}  // namespace

int main(int argc, char** argv) {
    long n = argc > 1 ? std::atol(argv[1]) : 2000000;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    if (repetitions < 1)
        repetitions = 1;
    int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    uint8_t fields[44];
    std::memset(fields, 0, sizeof fields);
    put_packed(fields + 0, 15, "123456789012345");   // A = 1234567890123.45
    put_packed(fields + 8, 15, "307");               // C = 3.07
    put_packed(fields + 16, 15, "0");
    put_packed(fields + 24, 21, "0");
    put_packed(fields + 36, 15, "0");

    bench_decimal_mix(n / 10 + 1, fields);            // warm up
    // The repetitions of the two sides alternate, so that both meet the same spells of load.
    double ours = 0;
#ifdef COBOL_MIX
    std::string cobol_lines;
    double base = 0, cobol = 0;
    bool peer_ran = true;
#endif
    for (int r = 0; r < repetitions; ++r) {
        auto t0 = Clock::now();
        bench_decimal_mix(uint32_t(n), fields);
        double t = seconds_since(t0);
        if (r == 0 || t < ours)
            ours = t;
#ifdef COBOL_MIX
        double b = run_cobol(COBOL_MIX, 0, nullptr);
        double c = run_cobol(COBOL_MIX, n, &cobol_lines);
        peer_ran = peer_ran && b >= 0 && c >= 0;
        if (r == 0 || b < base)
            base = b;
        if (r == 0 || c < cobol)
            cobol = c;
#endif
    }
    std::string our_lines = display(fields + 16, 15, 2) + "\n" + display(fields + 24, 21, 4) + "\n" +
                            display(fields + 36, 15, 2) + "\n";
    double ops = 3.0 * double(n);
    std::printf("KVAPDBCD:      %8.2f ns per operation (%ld iterations of add, multiply, rounded divide;"
                " best of %d)\n",
                ours * 1e9 / ops, n, repetitions);

#ifdef COBOL_MIX
    if (!peer_ran) {
        std::printf("GnuCOBOL peer %s did not run\n", COBOL_MIX);
        return 0;
    }
    double peer = cobol - base;   // less the start-up and end of the process
    std::printf("GnuCOBOL COMP-3: %6.2f ns per operation\n", peer * 1e9 / ops);
    std::printf("ratio (GnuCOBOL / KVAPDBCD): %.1f\n", peer / ours);
    std::printf("results %s\n", cobol_lines == our_lines ? "agree" : "DIFFER");
    if (cobol_lines != our_lines)
        std::printf("ours:\n%sGnuCOBOL:\n%s", our_lines.c_str(), cobol_lines.c_str());
#else
    std::printf("GnuCOBOL (cobc) was not found at configure time: no peer figure\n");
#endif
    return 0;
}
