// Every function code of the master list, one row each: a valid call through the register-form
// entry and through the callable service, with its result, and a call that raises a condition
// through both (the service with a feedback token, the register form resuming in its caller).
// After every call the caller's control word is back and the x87 stack holds exactly the
// results the calling form hands over: nothing left behind, nothing popped too many.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../math_test.h"

namespace {

using namespace mathtest;

using Parts = std::vector<long double>;

const long double kNaN = std::numeric_limits<long double>::quiet_NaN();
const long double kInf = std::numeric_limits<long double>::infinity();
const long double kPi = 3.14159265358979323846264338327950288L;

// One function code. ops are the operand parts in order (a complex operand real part first);
// for an integer argument (XPI, LXP) its value comes last. want are the result parts; ulps 0
// asks for the exact value, else the distance allowed in units of the type's precision.
struct Row {
    int code;
    Parts ops;
    Parts want;
    int ulps;
    Parts bad;     // operands that raise a condition
    int message;   // its message number
};

// The types of the master list: part width in memory, parts per value, precision.
struct Type {
    int width;    // bytes of one part in an argument slot or a service operand
    int parts;    // 2 for complex
    int digits;   // significand bits of a part
    bool integer;
};

Type type_of(char letter) {
    switch (letter) {
    case 'S': return {4, 1, 24, false};
    case 'D': return {8, 1, 53, false};
    case 'Q': return {16, 1, 64, false};
    case 'T': return {4, 2, 24, false};
    case 'E': return {8, 2, 53, false};
    case 'R': return {16, 2, 64, false};
    default: return {4, 1, 0, true};
    }
}

// What the tables and the entry name say of a code's calling forms.
struct Form {
    std::string name;   // the register-form entry, e.g. "_ZARTDLOG"
    Type type;
    int operands;       // operands of the type
    bool int_arg;       // a 32-bit integer argument follows (XPI, LXP)
    bool address_arg;   // an address follows (FXP, MDF)
    int results;        // x87 values handed over (0: an integer in EAX)
};

Form form_of(int code) {
    Form f;
    f.name = zar2math_entry_names[code];
    f.type = type_of(zar2math_type_letter(f.name.c_str()));
    const std::string fn = f.name.substr(6);
    f.int_arg = (fn == "XPI" && !f.type.integer) || fn == "LXP";
    f.address_arg = fn == "FXP" || fn == "MDF";
    const bool two_args = zar2math_feedback_offsets[code] == 16u;
    f.operands = two_args && !f.int_arg ? 2 : 1;
    if (f.address_arg)
        f.operands = 1;
    f.results = zar2math_result_counts[code];
    return f;
}

// The operand parts laid out in memory as the service reads them (and as the slots hold them).
void store_part(unsigned char* at, int width, long double v) {
    if (width == 4) {
        const float x = static_cast<float>(v);
        std::memcpy(at, &x, 4);
    } else if (width == 8) {
        const double x = static_cast<double>(v);
        std::memcpy(at, &x, 8);
    } else {
        std::memcpy(at, &v, 10);
    }
}

long double load_part(const unsigned char* at, int width) {
    if (width == 4) {
        float x;
        std::memcpy(&x, at, 4);
        return x;
    }
    if (width == 8) {
        double x;
        std::memcpy(&x, at, 8);
        return x;
    }
    long double x = 0;
    std::memcpy(&x, at, 10);
    return x;
}

// 0xFFFF when every x87 register is empty.
uint16_t tag_word() {
    uint32_t env[7];
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(env));
    return static_cast<uint16_t>(env[2]);
}

bool close_enough(long double got, long double want, int ulps, int digits) {
    if (std::isnan(want))
        return std::isnan(got);
    if (ulps == 0)
        return got == want && std::signbit(got) == std::signbit(want);
    const long double scale = std::fmax(std::fabs(want), 1.0L);
    return std::fabs(got - want) <= ulps * std::ldexp(scale, 1 - digits);
}

// The register-form call: operand parts on the x87 stack (the first on top), the integer or
// the address in EAX, the argument slots reserved.
Outcome register_call(int code, const Form& f, const Parts& ops, void* address) {
    Parts parts = ops;
    int32_t eax = 0, edx = 0;
    if (f.type.integer) {
        eax = static_cast<int32_t>(ops.at(0));
        edx = ops.size() > 1 ? static_cast<int32_t>(ops[1]) : 0;
        parts.clear();
    } else if (f.int_arg) {
        eax = static_cast<int32_t>(ops.back());
        parts.pop_back();
    } else if (f.address_arg) {
        eax = static_cast<int32_t>(reinterpret_cast<uintptr_t>(address));
    }
    int slots = f.operands * f.type.parts * f.type.width;
    if (f.int_arg || f.address_arg)
        slots += 4;
    return call_register_form(kThreadCW, zar2math_register_addresses[code], parts, slots, eax, edx);
}

// The service call under the thread's control word: operands by reference, the feedback token
// (or none), the result area. Answers the result parts; tags and cw after the call.
struct ServiceOutcome {
    Parts result;
    uint16_t control_after = 0;
    uint16_t tags = 0;
};

ServiceOutcome service_call(int code, const Form& f, const Parts& ops, ConditionToken* fc) {
    unsigned char operand[2][32] = {};
    int32_t integer[2] = {};
    const int n = f.type.parts;
    for (int k = 0; k < f.operands; ++k)
        for (int p = 0; p < n; ++p) {
            const long double v = ops.at(k * n + p);
            if (f.type.integer)
                integer[k] = static_cast<int32_t>(v);
            else
                store_part(operand[k] + p * f.type.width, f.type.width, v);
        }
    if (f.int_arg)
        integer[1] = static_cast<int32_t>(ops.back());
    unsigned char result[32];
    std::memset(result, 0xAB, sizeof result);
    const void* first = f.type.integer ? static_cast<const void*>(&integer[0]) : operand[0];
    const void* second = f.type.integer || f.int_arg ? static_cast<const void*>(&integer[1]) : operand[1];
    const void* args[4];
    if (f.operands == 2 || f.int_arg)
        args[0] = first, args[1] = second, args[2] = fc, args[3] = result;
    else
        args[0] = first, args[1] = fc, args[2] = result, args[3] = nullptr;
    ServiceOutcome o;
    load_control_word(kThreadCW);
    zar2test_call_service(zar2math_service_addresses[code], args);
    o.control_after = control_word();
    o.tags = tag_word();
    load_control_word(kLibraryCW);
    if (f.results == 0) {
        int32_t r;
        std::memcpy(&r, result, 4);
        o.result.push_back(r);
    } else {
        for (int p = 0; p < f.results; ++p)
            o.result.push_back(load_part(result + p * f.type.width, f.type.width));
    }
    return o;
}

// One row per function code. The conditions are those each function raises for its operands:
// a domain error, an overflow, a zero divisor, or a NaN operand (part) where the function has
// no other. The extended-precision (Q, R) kernels name some of them by their own messages.
// The register forms of the short and long types hand over the kernel's extended result, which
// for the degree functions and the complex integer powers of T and E carries digits beyond the
// type's: those rows allow one unit (the services' rounded results are exact).
// clang-format off
const Row kRows[] = {
    // code valid operands  result               ulps condition operands     message
    {0,   {1},            {0},                  0, {-1},                 2010},  // D LOG
    {1,   {1},            {0},                  0, {-1},                 2010},  // D LG1
    {2,   {1},            {0},                  0, {-1},                 2010},  // D LG2
    {3,   {0},            {1},                  0, {1000},               2039},  // D EXP
    {4,   {2, 10},        {1024},               0, {0, -1},              2004},  // D XPI
    {5,   {2, 3},         {8},                  0, {-1, 0.5},            2068},  // D XPD
    {6,   {0},            {0},                  0, {2},                  2016},  // D ASN
    {7,   {1},            {0},                  0, {2},                  2016},  // D ACS
    {8,   {1},            {kPi / 4},            4, {kNaN},               2069},  // D ATN
    {9,   {1, 1},         {kPi / 4},            4, {0, 0},               2057},  // D AT2
    {10,  {0},            {0},                  0, {kNaN},               2069},  // D SIN
    {11,  {0},            {1},                  0, {kNaN},               2069},  // D COS
    {12,  {0},            {0},                  0, {kNaN},               2069},  // D TAN
    {13,  {1},            {1 / std::tan(1.0L)}, 4, {0},                  2022},  // D CTN
    {14,  {0},            {0},                  0, {1000},               2017},  // D SNH
    {15,  {0},            {1},                  0, {1000},               2017},  // D CSH
    {16,  {0},            {0},                  0, {kNaN},               2069},  // D TNH
    {17,  {0},            {0},                  0, {2},                  2016},  // D ATH
    {18,  {4},            {2},                  0, {-4},                 2010},  // D SQT
    {19,  {0},            {0},                  0, {kNaN},               2069},  // D ERF
    {20,  {0},            {1},                  0, {kNaN},               2069},  // D ERC
    {21,  {5},            {24},                 0, {0},                  2012},  // D GMA
    {22,  {1},            {0},                  0, {0},                  2012},  // D LGM
    {23,  {-3},           {3},                  0, {kNaN},               2069},  // D ABS
    {24,  {7, 3},         {1},                  0, {1, 0},               2053},  // D MOD
    {25,  {2.5},          {3},                  0, {-kInf},              2022},  // D CEL
    {26,  {2.5},          {2},                  0, {-kInf},              2022},  // D FLR
    {27,  {-96},          {-0.75},              0, {kInf},               2022},  // D FXP
    {28,  {3, 4},         {48},                 0, {1, 100000},          2023},  // D LXP
    {29,  {-5.25},        {-0.25},              0, {kInf},               2022},  // D MDF
    {30,  {3, 4},         {5},                  0, {kNaN, 0},            2073},  // E ABS
    {31,  {5, 3},         {2},                  0, {kNaN, 1},            2070},  // D DIM
    {32,  {3, 4},         {2, 1},               0, {kNaN, 0},            2073},  // E SQT
    {33,  {0, 0},         {1, 0},               0, {1000, 0},            2032},  // E EXP
    {34,  {0, 0},         {0, 0},               0, {0, 1000},            2036},  // E SIN
    {35,  {0, 0},         {1, -0.0L},           0, {0, 1000},            2036},  // E COS
    {36,  {0, 0},         {0, 0},               0, {1000, 0},            2033},  // E SNH
    {37,  {0, 0},         {1, 0},               0, {1000, 0},            2033},  // E CSH
    {38,  {0, 0},         {0, 0},               0, {kNaN, 0},            2073},  // E TNH
    {39,  {1, 0},         {0, 0},               0, {0, 0},               2054},  // E LOG
    {40,  {0, 0},         {0, 0},               0, {0, 1},               2018},  // E ATN
    {41,  {0, 0},         {0, 0},               0, {1, 0},               2095},  // E ATH
    {42,  {1, 2, 2},      {-3, 4},              1, {0, 0, -1},           2048},  // E XPI
    {43,  {2, 0, 2, 0},   {4, 0},               4, {0, 0, -1, 0},        2052},  // E XPE
    {44,  {0, 0},         {0, 0},               0, {kNaN, 0},            2073},  // E TAN
    {45,  {1, 2},         {1, -2},              0, {kNaN, 0},            2073},  // E CJG
    {46,  {-5, 10, 3, 4}, {1, 2},               0, {1, 0, 0, 0},         2046},  // E DVD
    {47,  {1, 2},         {2},                  0, {kNaN, 0},            2073},  // E IMG
    {48,  {3, 4},         {2, 1},               0, {kNaN, 0},            2073},  // T SQT
    {49,  {0, 0},         {1, 0},               0, {100, 0},             2032},  // T EXP
    {50,  {0, 0},         {0, 0},               0, {0, 100},             2036},  // T SIN
    {51,  {0, 0},         {1, -0.0L},           0, {0, 100},             2036},  // T COS
    {52,  {0, 0},         {0, 0},               0, {100, 0},             2033},  // T SNH
    {53,  {0, 0},         {1, 0},               0, {100, 0},             2033},  // T CSH
    {54,  {0, 0},         {0, 0},               0, {kNaN, 0},            2073},  // T TNH
    {55,  {1, 0},         {0, 0},               0, {0, 0},               2054},  // T LOG
    {56,  {0, 0},         {0, 0},               0, {0, 1},               2018},  // T ATN
    {57,  {0, 0},         {0, 0},               0, {1, 0},               2095},  // T ATH
    {58,  {1, 2, 2},      {-3, 4},              1, {0, 0, -1},           2048},  // T XPI
    {59,  {2, 0, 2, 0},   {4, 0},               4, {0, 0, -1, 0},        2052},  // T XPT
    {60,  {0, 0},         {0, 0},               0, {kNaN, 0},            2073},  // T TAN
    {61,  {3, 4},         {5},                  0, {kNaN, 0},            2073},  // T ABS
    {62,  {1, 2},         {1, -2},              0, {kNaN, 0},            2073},  // T CJG
    {63,  {-5, 10, 3, 4}, {1, 2},               0, {1, 0, 0, 0},         2046},  // T DVD
    {64,  {1},            {0},                  0, {2},                  2016},  // S ACS
    {65,  {0},            {0},                  0, {2},                  2016},  // S ASN
    {66,  {0},            {0},                  0, {2},                  2016},  // S ATH
    {67,  {1},            {kPi / 4},            4, {kNaN},               2069},  // S ATN
    {68,  {1, 1},         {kPi / 4},            4, {0, 0},               2057},  // S AT2
    {69,  {0},            {1},                  0, {kNaN},               2069},  // S COS
    {70,  {0},            {1},                  0, {100},                2016},  // S CSH
    {71,  {1},            {1 / std::tan(1.0L)}, 4, {0},                  2022},  // S CTN
    {72,  {0},            {1},                  0, {kNaN},               2069},  // S ERC
    {73,  {0},            {0},                  0, {kNaN},               2069},  // S ERF
    {74,  {0},            {1},                  0, {100},                2039},  // S EXP
    {75,  {5},            {24},                 0, {0},                  2012},  // S GMA
    {76,  {1},            {0},                  0, {0},                  2012},  // S LGM
    {77,  {1},            {0},                  0, {-1},                 2010},  // S LG1
    {78,  {1},            {0},                  0, {-1},                 2010},  // S LG2
    {79,  {1},            {0},                  0, {-1},                 2010},  // S LOG
    {80,  {0},            {0},                  0, {kNaN},               2069},  // S SIN
    {81,  {0},            {0},                  0, {100},                2016},  // S SNH
    {82,  {4},            {2},                  0, {-4},                 2010},  // S SQT
    {83,  {0},            {0},                  0, {kNaN},               2069},  // S TAN
    {84,  {0},            {0},                  0, {kNaN},               2069},  // S TNH
    {85,  {2, 10},        {1024},               0, {0, -1},              2004},  // S XPI
    {86,  {2, 3},         {8},                  0, {-1, 0.5},            2068},  // S XPS
    {87,  {-3},           {3},                  0, {kNaN},               2069},  // S ABS
    {88,  {5, 3},         {2},                  0, {kNaN, 1},            2070},  // S DIM
    {89,  {2.5},          {2},                  0, {kNaN},               2069},  // S INT
    {90,  {7, 3},         {1},                  0, {1, 0},               2053},  // S MOD
    {91,  {2.7},          {3},                  0, {kNaN},               2069},  // S NIN
    {92,  {2.7},          {3},                  0, {kNaN},               2069},  // S NWN
    {93,  {3, -2},        {-3},                 0, {kNaN, 1},            2070},  // S SGN
    {96,  {2.5},          {2},                  0, {kNaN},               2069},  // D INT
    {97,  {2.7},          {3},                  0, {kNaN},               2069},  // D NIN
    {98,  {2.7},          {3},                  0, {kNaN},               2069},  // D NWN
    {99,  {3, -2},        {-3},                 0, {kNaN, 1},            2070},  // D SGN
    {100, {1, 2, 3, 4},   {-5, 10},             0, {1, 2, 3, kNaN},      2079},  // E MLT
    {101, {-3},           {3},                  0, {INT32_MIN},          2040},  // I ABS
    {102, {5, 3},         {2},                  0, {INT32_MAX, -1},      2023},  // I DIM
    {103, {7, 3},         {1},                  0, {1, 0},               2038},  // I MOD
    {104, {5, -1},        {-5},                 0, {INT32_MIN, 1},       2023},  // I SGN
    {105, {1, 2},         {2},                  0, {kNaN, 0},            2073},  // T IMG
    {106, {1, 2, 3, 4},   {-5, 10},             0, {1, 2, 3, kNaN},      2079},  // T MLT
    {107, {2, 10},        {1024},               0, {2, 40},              2023},  // I XPI
    {108, {2.5},          {3},                  0, {-kInf},              2022},  // S CEL
    {109, {2.5},          {2},                  0, {-kInf},              2022},  // S FLR
    {110, {-96},          {-0.75},              0, {kInf},               2022},  // S FXP
    {111, {3, 4},         {48},                 0, {1, 100000},          2023},  // S LXP
    {112, {-5.25},        {-0.25},              0, {kInf},               2022},  // S MDF
    {113, {2.5},          {3},                  0, {-kInf},              2022},  // Q CEL
    {114, {2.5},          {2},                  0, {-kInf},              2022},  // Q FLR
    {115, {-96},          {-0.75},              0, {kInf},               2022},  // Q FXP
    {116, {3, 4},         {48},                 0, {1, 100000},          2023},  // Q LXP
    {117, {-5.25},        {-0.25},              0, {kInf},               2022},  // Q MDF
    {118, {-3},           {3},                  0, {kNaN},               2069},  // Q ABS
    {119, {7, 3},         {1},                  0, {1, 0},               2053},  // Q MOD
    {120, {2.5},          {2},                  0, {kNaN},               2069},  // Q INT
    {121, {2.7},          {3},                  0, {kNaN},               2069},  // Q NWN
    {122, {2.7},          {3},                  0, {kNaN},               2069},  // Q NIN
    {123, {5, 12},        {13},                 0, {LDBL_MAX, LDBL_MAX}, 2023},  // Q HPT
    {124, {1},            {0},                  0, {-1},                 2012},  // Q LOG
    {125, {1},            {0},                  0, {-1},                 2012},  // Q LG1
    {126, {1},            {0},                  0, {-1},                 2012},  // Q LG2
    {127, {0},            {0},                  0, {kNaN},               2069},  // Q SIN
    {128, {0},            {1},                  0, {kNaN},               2069},  // Q COS
    {129, {0},            {0},                  0, {kNaN},               2069},  // Q TAN
    {130, {1},            {1 / std::tan(1.0L)}, 4, {0},                  2022},  // Q CTN
    {131, {0},            {0},                  0, {2},                  2016},  // Q ASN
    {132, {1},            {0},                  0, {2},                  2016},  // Q ACS
    {133, {1},            {kPi / 4},            4, {kNaN},               2069},  // Q ATN
    {134, {0},            {0},                  0, {20000},              2017},  // Q SNH
    {135, {0},            {1},                  0, {20000},              2017},  // Q CSH
    {136, {0},            {0},                  0, {kNaN},               2069},  // Q TNH
    {137, {0},            {0},                  0, {2},                  2016},  // Q ATH
    {138, {0},            {1},                  0, {20000},              2039},  // Q EXP
    {139, {1},            {0},                  0, {0},                  2022},  // Q LGM
    {140, {1, 1},         {kPi / 4},            4, {0, 0},               2057},  // Q AT2
    {141, {4},            {2},                  0, {-4},                 2010},  // Q SQT
    {142, {2, 3},         {8},                  0, {-1, 0.5},            2068},  // Q XPQ
    {143, {0},            {0},                  0, {kNaN},               2069},  // Q ERF
    {144, {0},            {1},                  0, {kNaN},               2069},  // Q ERC
    {145, {5},            {24},                 0, {0},                  2040},  // Q GMA
    {146, {2, 10},        {1024},               0, {0, -1},              2004},  // Q XPI
    {147, {5, 3},         {2},                  0, {kNaN, 1},            2070},  // Q DIM
    {148, {3, -2},        {-3},                 0, {kNaN, 1},            2070},  // Q SGN
    {149, {1, 2, 2},      {-3, 4},              0, {0, 0, -1},           2048},  // R XPI
    {150, {2, 0, 2, 0},   {4, 0},               4, {0, 0, -1, 0},        2052},  // R XPR
    {151, {1, 0},         {0, 0},               0, {0, 0},               2054},  // R LOG
    {152, {0, 0},         {1, 0},               0, {20000, 0},           2032},  // R EXP
    {153, {0, 0},         {0, 0},               0, {0, 1},               2018},  // R ATN
    {154, {0, 0},         {0, 0},               0, {0, 20000},           2036},  // R SIN
    {155, {0, 0},         {1, -0.0L},           0, {0, 20000},           2036},  // R COS
    {156, {0, 0},         {0, 0},               0, {kNaN, 0},            2073},  // R TAN
    {157, {0, 0},         {0, 0},               0, {20000, 0},           2033},  // R SNH
    {158, {0, 0},         {1, 0},               0, {20000, 0},           2033},  // R CSH
    {159, {0, 0},         {0, 0},               0, {kNaN, 0},            2073},  // R TNH
    {160, {0, 0},         {0, 0},               0, {1, 0},               2095},  // R ATH
    {161, {3, 4},         {2, 1},               0, {kNaN, 0},            2073},  // R SQT
    {162, {3, 4},         {5},                  0, {kNaN, 0},            2073},  // R ABS
    {163, {1, 2},         {2},                  0, {kNaN, 0},            2073},  // R IMG
    {164, {1, 2},         {1, -2},              0, {kNaN, 0},            2073},  // R CJG
    {165, {1, 2, 3, 4},   {-5, 10},             0, {1, 2, 3, kNaN},      2079},  // R MLT
    {166, {-5, 10, 3, 4}, {1, 2},               0, {1, 0, 0, 0},         2067},  // R DVD
    {167, {1, 1},         {45},                 1, {0, 0},               2057},  // D A2D
    {168, {0},            {90},                 1, {2},                  2016},  // D ACD
    {169, {1},            {90},                 1, {2},                  2016},  // D ASD
    {170, {1},            {45},                 1, {kNaN},               2069},  // D ATD
    {171, {60},           {0.5},                1, {kNaN},               2069},  // D CSD
    {172, {45},           {1},                  1, {180},                2096},  // D CTD
    {173, {30},           {0.5},                1, {kNaN},               2069},  // D SND
    {174, {45},           {1},                  1, {90},                 2097},  // D TND
    {175, {1, 1},         {45},                 0, {0, 0},               2057},  // Q A2D
    {176, {0},            {90},                 0, {2},                  2016},  // Q ACD
    {177, {1},            {90},                 0, {2},                  2016},  // Q ASD
    {178, {1},            {45},                 0, {kNaN},               2069},  // Q ATD
    {179, {60},           {0.5},                0, {kNaN},               2069},  // Q CSD
    {180, {45},           {1},                  0, {180},                2096},  // Q CTD
    {181, {30},           {0.5},                0, {kNaN},               2069},  // Q SND
    {182, {45},           {1},                  0, {90},                 2097},  // Q TND
    {183, {1, 1},         {45},                 1, {0, 0},               2057},  // S A2D
    {184, {0},            {90},                 1, {2},                  2016},  // S ACD
    {185, {1},            {90},                 1, {2},                  2016},  // S ASD
    {186, {1},            {45},                 1, {kNaN},               2069},  // S ATD
    {187, {60},           {0.5},                1, {kNaN},               2069},  // S CSD
    {188, {45},           {1},                  1, {180},                2096},  // S CTD
    {189, {30},           {0.5},                1, {kNaN},               2069},  // S SND
    {190, {45},           {1},                  1, {90},                 2097},  // S TND
};
// clang-format on

struct MathEveryCode : ::testing::Test {
    SignalRecorder recorder;
};

TEST_F(MathEveryCode, ValidCallAndConditionThroughBothForms) {
    std::vector<const Row*> by_code(191, nullptr);
    for (const Row& r : kRows) {
        ASSERT_LT(r.code, 191);
        EXPECT_EQ(by_code[r.code], nullptr) << "two rows for code " << r.code;
        by_code[r.code] = &r;
    }
    for (int code = 0; code <= 190; ++code) {
        if (zar2math_register_addresses[code] == nullptr) {
            EXPECT_TRUE(code == 94 || code == 95) << "code " << code << " has no register-form entry";
            continue;
        }
        const Form f = form_of(code);
        SCOPED_TRACE(::testing::Message() << "code " << code << " " << f.name);
        const Row* row = by_code[code];
        if (row == nullptr) {
            ADD_FAILURE() << "no row";
            continue;
        }
        const int results = f.results == 0 ? 1 : f.results;
        ASSERT_EQ(row->want.size(), static_cast<size_t>(results));
        const size_t nops = f.operands * f.type.parts + (f.int_arg ? 1 : 0);
        ASSERT_EQ(row->ops.size(), nops);
        ASSERT_EQ(row->bad.size(), nops);
        const bool has_service = zar2math_service_addresses[code] != nullptr;
        EXPECT_EQ(has_service, zar2math_service_names[code] != nullptr);

        // The valid call through the register form.
        {
            SCOPED_TRACE("register form");
            SignalRecorder::tokens.clear();
            unsigned char aside[16] = {};
            Outcome o = register_call(code, f, row->ops, aside);
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            EXPECT_EQ(o.control_after, kThreadCW);
            ASSERT_EQ(o.depth, f.results);
            for (int p = 0; p < results; ++p) {
                const long double got = f.results == 0 ? static_cast<int32_t>(o.eax) : o.values[p];
                EXPECT_TRUE(close_enough(got, row->want[p], row->ulps, f.type.digits))
                    << "part " << p << ": " << got << " want " << row->want[p];
            }
            // FXP(-96) stores the exponent 7 at the address, MDF(-5.25) the integral part -5.
            const std::string fn = f.name.substr(6);
            if (fn == "FXP") {
                int32_t e;
                std::memcpy(&e, aside, 4);
                EXPECT_EQ(e, 7);
            } else if (fn == "MDF") {
                EXPECT_EQ(load_part(aside, f.type.width), -5.0L);
            }
        }
        // The register form with the condition operands: the condition reaches the caller, which
        // resumes with the values it pops.
        {
            SCOPED_TRACE("register form, condition");
            SignalRecorder::tokens.clear();
            unsigned char aside[16] = {};
            Outcome o = register_call(code, f, row->bad, aside);
            EXPECT_EQ(SignalRecorder::messages(), std::vector<int>{row->message});
            EXPECT_EQ(o.control_after, kThreadCW);
            EXPECT_EQ(o.depth, f.results);
        }
        if (!has_service)
            continue;
        {
            SCOPED_TRACE("service");
            SignalRecorder::tokens.clear();
            ConditionToken fc;
            std::memset(&fc, 0xEE, sizeof fc);
            ServiceOutcome o = service_call(code, f, row->ops, &fc);
            EXPECT_TRUE(fc.is_success());
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            EXPECT_EQ(o.control_after, kThreadCW);
            EXPECT_EQ(o.tags, 0xFFFF);
            for (int p = 0; p < results; ++p)
                EXPECT_TRUE(close_enough(o.result[p], row->want[p], row->ulps, f.type.digits))
                    << "part " << p << ": " << o.result[p] << " want " << row->want[p];
        }
        {
            SCOPED_TRACE("service, condition");
            SignalRecorder::tokens.clear();
            ConditionToken fc;
            std::memset(&fc, 0xEE, sizeof fc);
            ServiceOutcome o = service_call(code, f, row->bad, &fc);
            EXPECT_EQ(fc.value2, row->message);
            EXPECT_TRUE(SignalRecorder::tokens.empty());
            EXPECT_EQ(o.control_after, kThreadCW);
            EXPECT_EQ(o.tags, 0xFFFF);
        }
    }
}

}  // namespace
