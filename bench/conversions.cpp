// CHARACTER to FLOAT (_KVAPCCAA into FLOAT short, long and extended) against strtof, strtod and
// strtold, and FLOAT to list-form text (_KVAPCFC: 7, 16 and 20 significant digits) against
// snprintf("%.*E") of the same digits. The inputs come from a fixed seed: values of every
// exponent of each form (random bit patterns, subnormals too on output), the value's own
// round-trip digits and random digit strings over the whole range, and short texts and values
// (a few digits, small exponents). Before any timing both sides convert every input and must
// agree to the bit (values) or to the digit and exponent (texts); a difference is reported as
// MISMATCH and ends the program. Then the sides run alternately, best of several rounds each.
// Ours run under the run time's thread control word (0x0362, exceptions unmasked), glibc under
// its own (0x037F); a CHARACTER input whose value is subnormal in the target would raise
// UNDERFLOW here and is left out of that direction's mix.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "plrtlib/services.h"
#include "rt/descriptors.h"


namespace {

constexpr uint16_t kThreadWord = 0x0362, kLibraryWord = 0x037F;
void load_cw(uint16_t cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }

struct Form {
    const char* name;
    const char* strto;
    ArithDescriptor d;
    int size;    // bytes of the value
    int digits;  // significant digits of the list form
};
const Form kForms[] = {
    {"short", "strtof", {2, 0x00, 21, 128}, 4, 7},
    {"long", "strtod", {2, 0x02, 53, 128}, 8, 16},
    {"extended", "strtold", {2, 0x12, 64, 128}, 10, 20},
};

// A value in 16 bytes (the extended one in its first 10).
struct Value {
    uint8_t b[16];
};

// The C side of one value, under the library word: its text and its conversion.
void c_text(const Form& f, const Value& v, char* out, size_t size) {
    if (f.size == 4) {
        float x;
        std::memcpy(&x, v.b, 4);
        std::snprintf(out, size, "%.*E", f.digits - 1, double(x));
    } else if (f.size == 8) {
        double x;
        std::memcpy(&x, v.b, 8);
        std::snprintf(out, size, "%.*E", f.digits - 1, x);
    } else {
        long double x = 0;
        std::memcpy(&x, v.b, 10);
        std::snprintf(out, size, "%.*LE", f.digits - 1, x);
    }
}
// Every digit of a finite value's exact decimal expansion (glibc prints the exact expansion when
// asked for enough digits), with its sign and decimal exponent: value = 0.d1d2... x 10^(exponent+1).
struct Expansion {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};
Expansion exact_expansion(const Form& f, const Value& v) {
    static char exact[12100];
    if (f.size == 4) {
        float x;
        std::memcpy(&x, v.b, 4);
        std::snprintf(exact, sizeof exact, "%.*E", 800, double(x));
    } else if (f.size == 8) {
        double x;
        std::memcpy(&x, v.b, 8);
        std::snprintf(exact, sizeof exact, "%.*E", 800, x);
    } else {
        long double x = 0;
        std::memcpy(&x, v.b, 10);
        std::snprintf(exact, sizeof exact, "%.*LE", 12000, x);
    }
    Expansion out;
    const char* t = exact;
    if (*t == '-')
        out.negative = true, ++t;
    for (; *t && *t != 'E'; ++t)
        if (*t != '.')
            out.digits += *t;
    out.exponent = *t ? std::atoi(t + 1) : 0;
    return out;
}

// The check's reference text: the exact value rounded half up on the magnitude at the form's
// digits, as F and E output rounds. It differs from snprintf of the same digits only on an exact
// tie, where glibc rounds to the even digit.
std::string reference_text(const Form& f, const Value& v) {
    Expansion x = exact_expansion(f, v);
    const size_t n = size_t(f.digits);
    std::string kept = x.digits.substr(0, n);
    if (x.digits.size() > n && x.digits[n] >= '5') {
        size_t i = n;
        while (i > 0 && kept[i - 1] == '9')
            kept[--i] = '0';
        if (i > 0) {
            ++kept[i - 1];
        } else {
            kept = "1" + kept.substr(0, n - 1);
            ++x.exponent;
        }
    }
    return (x.negative ? "-" : "") + kept + "e" + std::to_string(x.exponent);
}

// Whether the value lies exactly halfway between two texts of the form's digits.
bool exact_tie(const Form& f, const Value& v) {
    const Expansion x = exact_expansion(f, v);
    const size_t n = size_t(f.digits);
    return x.digits.size() > n && x.digits[n] == '5' && x.digits.find_first_not_of('0', n + 1) == std::string::npos;
}

void c_value(const Form& f, const char* text, Value* v) {
    std::memset(v->b, 0, sizeof v->b);
    if (f.size == 4) {
        const float x = std::strtof(text, nullptr);
        std::memcpy(v->b, &x, 4);
    } else if (f.size == 8) {
        const double x = std::strtod(text, nullptr);
        std::memcpy(v->b, &x, 8);
    } else {
        const long double x = std::strtold(text, nullptr);
        std::memcpy(v->b, &x, 10);
    }
}

// Sign, significant digits and exponent of an E-format text ("-1.25E+0003" or "-1.25E+03").
std::string canonical(const char* t, size_t n) {
    std::string s, digits;
    size_t i = 0;
    while (i < n && t[i] == ' ')
        ++i;
    if (i < n && t[i] == '-')
        s += '-', ++i;
    for (; i < n && t[i] != 'E'; ++i)
        if (t[i] != '.')
            digits += t[i];
    const int exponent = i < n ? std::atoi(std::string(t + i + 1, n - i - 1).c_str()) : 0;
    return s + digits + "e" + std::to_string(exponent);
}

bool finite(const Form& f, const Value& v) {
    if (f.size == 4)
        return ((v.b[3] & 0x7F) << 1 | v.b[2] >> 7) != 0xFF;
    if (f.size == 8)
        return ((v.b[7] & 0x7F) << 4 | v.b[6] >> 4) != 0x7FF;
    return ((v.b[9] & 0x7F) << 8 | v.b[8]) != 0x7FFF;
}
bool normal_or_zero(const Form& f, const Value& v) {
    int field;
    if (f.size == 4)
        field = (v.b[3] & 0x7F) << 1 | v.b[2] >> 7;
    else if (f.size == 8)
        field = (v.b[7] & 0x7F) << 4 | v.b[6] >> 4;
    else
        field = (v.b[9] & 0x7F) << 8 | v.b[8];
    bool zero = true;
    for (int i = 0; i < f.size && zero; ++i)
        zero = (v.b[i] & (i == f.size - 1 ? 0x7F : 0xFF)) == 0;
    return field != 0 || zero;
}

Value random_value(const Form& f, std::mt19937_64& g) {
    Value v{};
    for (;;) {
        const uint64_t a = g(), b = g();
        std::memcpy(v.b, &a, 8);
        std::memcpy(v.b + 8, &b, 8);
        if (f.size == 10) {
            const bool normal = ((v.b[9] & 0x7F) << 8 | v.b[8]) != 0;
            v.b[7] = uint8_t(normal ? v.b[7] | 0x80 : v.b[7] & 0x7F);
        }
        std::memset(v.b + f.size, 0, 16 - f.size);
        if (finite(f, v))
            return v;
    }
}

// A short value: a few digits over a small power of ten, exact in the form where it can be.
Value short_value(const Form& f, std::mt19937_64& g) {
    char t[32];
    const int digits = 1 + int(g() % 5);
    long long m = 1 + (long long)(g() % 100000) % (digits == 1 ? 9 : 99999);
    std::snprintf(t, sizeof t, "%s%lldE%d", g() % 4 == 0 ? "-" : "", m, int(g() % 9) - 4);
    Value v;
    c_value(f, t, &v);
    return v;
}

std::string random_text(const Form& f, std::mt19937_64& g) {
    char t[64];
    const unsigned kind = unsigned(g() % 4);
    if (kind < 2) {  // a value's round-trip digits
        const Value v = random_value(f, g);
        const int digits = f.size == 4 ? 9 : f.size == 8 ? 17 : 21;
        if (f.size == 4) {
            float x;
            std::memcpy(&x, v.b, 4);
            std::snprintf(t, sizeof t, "%.*E", digits - 1, double(x));
        } else if (f.size == 8) {
            double x;
            std::memcpy(&x, v.b, 8);
            std::snprintf(t, sizeof t, "%.*E", digits - 1, x);
        } else {
            long double x = 0;
            std::memcpy(&x, v.b, 10);
            std::snprintf(t, sizeof t, "%.*LE", digits - 1, x);
        }
        return t;
    }
    if (kind == 2) {  // a short text
        static const char* const kShapes[] = {"%lld", "%lld.5", "0.%lld", "%lldE%d", "-%lld.25", "%lldE-%d"};
        const long long m = (long long)(g() % 100000);
        std::snprintf(t, sizeof t, kShapes[g() % 6], m, int(g() % 12));
        return t;
    }
    // up to 19 random digits at any exponent of the form
    const int limit = f.size == 4 ? 38 : f.size == 8 ? 307 : 4931;
    const int n = 1 + int(g() % 19);
    std::string s = std::to_string(1 + g() % 9) + ".";
    for (int i = 1; i < n; ++i)
        s += char('0' + g() % 10);
    s += "E" + std::to_string(int(g() % (2 * limit)) - limit);
    return s;
}

double now_ns() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int kInputs = 4096, kRounds = 15;

struct Pair {
    double ours = 1e300, peer = 1e300;
};

// Each side converts the inputs `repeat` times per round.
template <class Ours, class Peer>
Pair race(int repeat, Ours ours, Peer peer) {
    Pair best;
    for (int r = 0; r < kRounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            const bool run_ours = (side == 0) == (r % 2 == 0);
            load_cw(run_ours ? kThreadWord : kLibraryWord);
            const double t0 = now_ns();
            for (int k = 0; k < repeat; ++k)
                run_ours ? ours() : peer();
            const double t = (now_ns() - t0) / (double(repeat) * kInputs);
            double& b = run_ours ? best.ours : best.peer;
            b = t < b ? t : b;
        }
    }
    load_cw(kLibraryWord);
    return best;
}

}  // namespace

int main() {
    load_cw(kLibraryWord);  // the libraries set the thread word when they load
    std::mt19937_64 g(20261227);
    const uint8_t ctype[2] = {8, 0};
    uint32_t sink = 0;
    bool mismatch = false;
    struct Line {
        std::string name, peer;
        Pair p;
    };
    std::vector<Line> lines;
    for (const Form& f : kForms) {
        // CHARACTER to FLOAT.
        std::vector<std::string> texts;
        std::vector<Value> want;
        while (int(texts.size()) < kInputs) {
            std::string t = random_text(f, g);
            Value v;
            c_value(f, t.c_str(), &v);
            if (!finite(f, v) || !normal_or_zero(f, v))
                continue;  // overflow and underflow raise conditions on our side
            texts.push_back(t);
            want.push_back(v);
        }
        std::vector<StringDescriptor> sds;
        for (const std::string& t : texts)
            sds.push_back({2, 2, 0, 0, uint32_t(t.size())});
        load_cw(kThreadWord);
        for (int i = 0; i < kInputs; ++i) {
            Value got{};
            _KVAPCCAA(texts[i].data(), ctype, &sds[i], got.b, &f.d);
            if (std::memcmp(got.b, want[i].b, f.size) != 0) {
                std::fprintf(stderr, "MISMATCH char_to_float.%s: '%s'\n", f.name, texts[i].c_str());
                mismatch = true;
            }
        }
        load_cw(kLibraryWord);
        if (mismatch)
            return 1;
        // About 10 ms of the slower side per round.
        const int repeat = f.size == 10 ? 1 : 12;
        Pair in = race(
            repeat,
            [&] {
                Value v;
                for (int i = 0; i < kInputs; ++i) {
                    _KVAPCCAA(texts[i].data(), ctype, &sds[i], v.b, &f.d);
                    sink += v.b[0];
                }
            },
            [&] {
                Value v;
                for (int i = 0; i < kInputs; ++i) {
                    c_value(f, texts[i].c_str(), &v);
                    sink += v.b[0];
                }
            });
        lines.push_back({std::string("char_to_float.") + f.name, f.strto, in});

        // FLOAT to text: list form of f.digits digits, snprintf of the same digits. Both sides
        // write into buffers of the same size.
        std::vector<Value> values;
        for (int i = 0; i < kInputs; ++i)
            values.push_back(i % 4 == 3 ? short_value(f, g) : random_value(f, g));
        const int width = f.digits + 8;
        const StringDescriptor osd{2, 2, 0, 0, uint32_t(width)};
        char ours[64], theirs[64];
        for (const Value& v : values) {
            load_cw(kThreadWord);
            _KVAPCFC(v.b, &f.d, ours, ctype, &osd);
            load_cw(kLibraryWord);
            c_text(f, v, theirs, size_t(width) + 1);
            // Ours must be the correctly rounded text; snprintf's differs from it only where the
            // value lies exactly on a tie (half up against glibc's even digit).
            const std::string a = canonical(ours, size_t(width)), b = canonical(theirs, std::strlen(theirs));
            const std::string want = finite(f, v) ? reference_text(f, v) : b;
            if (a != want || (b != want && !exact_tie(f, v))) {
                std::fprintf(stderr, "MISMATCH float_to_text.%s: ours '%.*s', snprintf '%s', exact '%s'\n", f.name,
                             width, ours, theirs, want.c_str());
                mismatch = true;
            }
        }
        if (mismatch)
            return 1;
        Pair out = race(
            repeat,
            [&] {
                for (int i = 0; i < kInputs; ++i) {
                    _KVAPCFC(values[i].b, &f.d, ours, ctype, &osd);
                    sink += uint8_t(ours[3]);
                }
            },
            [&] {
                for (int i = 0; i < kInputs; ++i) {
                    c_text(f, values[i], theirs, size_t(width) + 1);
                    sink += uint8_t(theirs[3]);
                }
            });
        lines.push_back({std::string("float_to_text.") + f.name, "snprintf", out});
    }
    for (const Line& l : lines)
        std::printf("%-24s %8.1f ns, %-8s %8.1f ns\n", l.name.c_str(), l.p.ours, l.peer.c_str(), l.p.peer);
    for (const Line& l : lines)
        std::printf("RESULT %s|%s|%.2f|<=1.00\n", l.name.c_str(), l.peer.c_str(), l.p.ours / l.p.peer);
    std::printf("(checksum %u)\n", sink);
    return 0;
}
