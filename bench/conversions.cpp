// CHARACTER to FLOAT (_KVAPCCAA into FLOAT long) against strtod, and FLOAT long to list-form text
// (_KVAPCFC) against snprintf("%.*E"), in one run; prints the best times per call of several
// rounds and the ratios.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plrtlib/services.h"
#include "rt/descriptors.h"


int main() {
    const int n = 200000;
    std::vector<std::string> texts;
    std::vector<double> values;
    srand(1);
    for (int i = 0; i < 1000; ++i) {
        double v = (rand() / double(RAND_MAX) - 0.5) * std::pow(10.0, rand() % 40 - 20);
        char b[64];
        std::snprintf(b, sizeof b, "%.15E", v);
        texts.push_back(b);
        values.push_back(v);
    }
    const uint8_t ctype[2] = {8, 0};
    const ArithDescriptor dl{2, 0x02, 53, 128};
    auto now = [] { return std::chrono::steady_clock::now(); };
    auto ns = [&](auto a, auto b) { return std::chrono::duration<double, std::nano>(b - a).count() / n; };
    // Each round times the four loops one after the other; the figure of each loop is its best
    // round, so that a busy machine slows both sides of a ratio alike.
    const int rounds = 9;
    double best[4] = {1e30, 1e30, 1e30, 1e30};
    double sink = 0;
    char out[32];
    const StringDescriptor osd{2, 2, 0, 0, 24};
    for (int r = 0; r < rounds; ++r) {
        auto t0 = now();
        for (int i = 0; i < n; ++i) {
            const std::string& t = texts[i % 1000];
            const StringDescriptor sd{2, 2, 0, 0, uint32_t(t.size())};
            double v;
            _KVAPCCAA(t.data(), ctype, &sd, &v, &dl);
            sink += v;
        }
        auto t1 = now();
        for (int i = 0; i < n; ++i)
            sink += std::strtod(texts[i % 1000].c_str(), nullptr);
        auto t2 = now();
        for (int i = 0; i < n; ++i)
            _KVAPCFC(&values[i % 1000], &dl, out, ctype, &osd);
        auto t3 = now();
        for (int i = 0; i < n; ++i)
            std::snprintf(out, sizeof out, "%.*E", 15, values[i % 1000]);
        auto t4 = now();
        const double t[4] = {ns(t0, t1), ns(t1, t2), ns(t2, t3), ns(t3, t4)};
        for (int k = 0; k < 4; ++k)
            best[k] = t[k] < best[k] ? t[k] : best[k];
    }
    std::printf("CHARACTER to FLOAT: %.1f ns, strtod %.1f ns, ratio %.2f\n", best[0], best[1], best[0] / best[1]);
    std::printf("FLOAT to list text: %.1f ns, snprintf %.1f ns, ratio %.2f\n", best[2], best[3], best[2] / best[3]);
    return sink == 12345.678 ? 1 : 0;
}
