// ZARTRN against a Python model of the transpose (every element type, shapes of one to five
// dimensions), the boundary cases of the overlap check, and every refusal: its token, and a
// target left exactly as it was.
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "datetime/datetime_support.h"
#include "rbmath/services.h"

extern "C" void transpose_marked_call(const void* source, void* target, ConditionToken* fc,
                                      const void* const* descriptors);
extern "C" void transpose_unmarked_call(const void* source, void* target, ConditionToken* fc,
                                        const void* const* descriptors);

namespace {

using namespace dttest;

// An array descriptor as compiled code lays it: kind, element type, bit offset, element length,
// dimension count, then lower bound, extent and multiplier of each dimension and, for element
// types 2 to 5, the element descriptor.
struct Descriptor {
    std::vector<unsigned char> b;
    Descriptor(uint8_t type, uint32_t length, const std::vector<int32_t>& lowers, const std::vector<int32_t>& extents,
               int32_t element_multiplier) {
        const uint32_t n = uint32_t(extents.size());
        b.assign(16 + 12 * n + 8, 0);
        b[0] = 3;
        b[1] = type;
        put(4, length);
        put(8, n);
        int32_t m = element_multiplier;
        for (int k = int(n) - 1; k >= 0; --k) {
            put(16 + 12 * k, uint32_t(lowers[k]));
            put(20 + 12 * k, uint32_t(extents[k]));
            put(24 + 12 * k, uint32_t(m));
            m = int32_t(uint32_t(m) * uint32_t(extents[k]));
        }
        b[16 + 12 * n] = 2;
        b[17 + 12 * n] = type;
        put(20 + 12 * n, length);
    }
    void put(size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
    int32_t get(size_t at) const {
        int32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    }
    int32_t& dim_field(uint32_t k, int f) { return *reinterpret_cast<int32_t*>(&b[16 + 12 * k + 4 * f]); }
    const void* data() const { return b.data(); }
};

// The descriptor of the transposed shape.
Descriptor reversed(uint8_t type, uint32_t length, std::vector<int32_t> lowers, std::vector<int32_t> extents,
                    int32_t element_multiplier) {
    return Descriptor(type, length, {lowers.rbegin(), lowers.rend()}, {extents.rbegin(), extents.rend()},
                      element_multiplier);
}

std::vector<unsigned char> from_hex(const std::string& h) {
    std::vector<unsigned char> v;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        v.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return v;
}

// One call with a feedback code; the answer's message number (0 success).
int transpose(const void* source, void* target, const Descriptor& s, const Descriptor& t, bool marked = true) {
    const void* list[2] = {s.data(), t.data()};
    ConditionToken fc = _ZARCTVAL[ctv::ZAR2524];
    (marked ? transpose_marked_call : transpose_unmarked_call)(source, target, &fc, list);
    if (fc.value2 != 0) {
        EXPECT_EQ(fc.severity(), 3);
    }
    return msg(fc);
}

class Transpose : public DateTest {};

// Every element type in shapes of one to five dimensions, the element sizes of each kind (bit
// elements of 1 to 32 bits, whole bytes apart), against the model's target bytes; the bytes
// right before and after the target stay as they were.
TEST_F(Transpose, MatchesThePythonModel) {
    std::istringstream in(run("python3 " + source_dir() + "/tests/math/transpose/transpose_model.py 400"));
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        int type, length, size, n;
        f >> type >> length >> size >> n;
        std::vector<int32_t> lowers(n), extents(n);
        for (auto& v : lowers)
            f >> v;
        for (auto& v : extents)
            f >> v;
        std::string src_hex, want_hex;
        f >> src_hex >> want_hex;
        const std::vector<unsigned char> source = from_hex(src_hex), want = from_hex(want_hex);
        const int32_t multiplier = type >= 6 ? size * 8 : size;
        Descriptor s(uint8_t(type), uint32_t(length), lowers, extents, multiplier);
        Descriptor t = reversed(uint8_t(type), uint32_t(length), lowers, extents, multiplier);
        std::vector<unsigned char> target(want.size() + 32, 0xA5);
        ASSERT_EQ(transpose(source.data(), target.data() + 16, s, t), 0) << line;
        ASSERT_TRUE(std::equal(want.begin(), want.end(), target.begin() + 16)) << line;
        for (size_t i = 0; i < 16; ++i) {
            ASSERT_EQ(target[i], 0xA5) << line;
            ASSERT_EQ(target[target.size() - 1 - i], 0xA5) << line;
        }
        ++cases;
    }
    EXPECT_EQ(cases, 400);
}

// The 2 x 3 array of 4-byte elements read back element by element, and areas that touch.
TEST_F(Transpose, TwoByThreeAndTouchingAreas) {
    int32_t area[12];
    for (int i = 0; i < 6; ++i)
        area[i] = 10 * (i / 3) + i % 3;   // source (j, i) holds 10 j + i
    Descriptor s(1, 4, {1, 1}, {2, 3}, 4), t(1, 4, {1, 1}, {3, 2}, 4);
    ASSERT_EQ(transpose(area, area + 6, s, t), 0);   // the source ends where the target starts
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(area[6 + 2 * i + j], 10 * j + i);
    ASSERT_EQ(transpose(area + 6, area, t, s), 0);   // and the other way round
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(area[i], 10 * (i / 3) + i % 3);
    // BIT(10) elements, 16 bits apart, move as 2 bytes each.
    const uint16_t bits[3] = {0x0155, 0x02AA, 0x03FF};
    uint16_t out[3] = {};
    Descriptor b(6, 10, {1}, {3}, 16);
    ASSERT_EQ(transpose(bits, out, b, b), 0);
    EXPECT_EQ(std::memcmp(bits, out, sizeof bits), 0);
}

// Every refusal: its message, the target untouched, and without a feedback code one signal.
TEST_F(Transpose, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        int message;
        std::function<void(Descriptor&, Descriptor&)> spoil;
        int source_at = 0;   // source offset into the shared area (overlap cases)
    };
    const std::vector<Case> cases = {
        {"wrong kind of source", 501, [](Descriptor& s, Descriptor&) { s.b[0] = 2; }},
        {"wrong kind of target", 501, [](Descriptor&, Descriptor& t) { t.b[0] = 1; }},
        {"dimension counts differ", 2504, [](Descriptor&, Descriptor& t) { t.put(8, 1); }},
        {"element lengths differ", 2504, [](Descriptor&, Descriptor& t) { t.put(4, 5); }},
        {"element types differ", 2501, [](Descriptor&, Descriptor& t) { t.b[1] = 3; }},
        {"invalid type 0", 104, [](Descriptor& s, Descriptor& t) { s.b[1] = t.b[1] = 0; }},
        {"invalid type 9", 104, [](Descriptor& s, Descriptor& t) { s.b[1] = t.b[1] = 9; }},
        {"bit array off bit 0", 2528, [](Descriptor& s, Descriptor& t) { s.b[1] = t.b[1] = 7; s.b[2] = 3; }},
        {"bit target off bit 0", 2528, [](Descriptor& s, Descriptor& t) { s.b[1] = t.b[1] = 8; t.b[2] = 1; }},
        {"bit elements 12 bits apart", 2528,
         [](Descriptor& s, Descriptor& t) {
             s = Descriptor(6, 12, {1, 1}, {2, 3}, 12);
             t = Descriptor(6, 12, {1, 1}, {3, 2}, 12);
         }},
        {"no dimensions", 501, [](Descriptor& s, Descriptor& t) { s.put(8, 0); t.put(8, 0); }},
        {"dimension count beyond the address space", 501,
         [](Descriptor& s, Descriptor& t) { s.put(8, 0x20000000); t.put(8, 0x20000000); }},
        {"lower bounds differ", 2504, [](Descriptor&, Descriptor& t) { t.dim_field(1, 0) = 0; }},
        {"extents not reversed", 2504,
         [](Descriptor&, Descriptor& t) { t = Descriptor(2, 4, {1, 1}, {2, 3}, 4); }},
        {"negative extent", 2504,
         [](Descriptor& s, Descriptor& t) { s.dim_field(0, 1) = -2; t.dim_field(1, 1) = -2; }},
        {"element sizes differ", 2504, [](Descriptor& s, Descriptor&) { s.dim_field(1, 2) = 8; }},
        {"source not contiguous", 2504, [](Descriptor& s, Descriptor&) { s.dim_field(0, 2) = 16; }},
        {"target not contiguous", 2504, [](Descriptor&, Descriptor& t) { t.dim_field(0, 2) = 4000; }},
        {"element count beyond 32 bits", 2504,
         [](Descriptor& s, Descriptor& t) {
             s = Descriptor(1, 1, {1, 1}, {0x10000, 0x10001}, 1);
             t = Descriptor(1, 1, {1, 1}, {0x10001, 0x10000}, 1);
         }},
        {"size beyond 32 bits", 2504,
         [](Descriptor& s, Descriptor& t) {
             s = Descriptor(1, 0x10000, {1, 1}, {0x100, 0x101}, 0x10000);
             t = Descriptor(1, 0x10000, {1, 1}, {0x101, 0x100}, 0x10000);
         }},
        {"element descriptor of wrong kind", 501, [](Descriptor& s, Descriptor&) { s.b[16 + 24] = 1; }},
        {"element descriptor of wrong type", 501, [](Descriptor&, Descriptor& t) { t.b[17 + 24] = 4; }},
        {"element descriptor lengths differ", 501, [](Descriptor&, Descriptor& t) { t.put(20 + 24, 9); }},
        {"areas overlap by one byte", 2529, [](Descriptor&, Descriptor&) {}, 64 - 23},
        {"target inside the source", 2529, [](Descriptor&, Descriptor&) {}, 64 - 8},
        {"same area", 2529, [](Descriptor&, Descriptor&) {}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Descriptor s(2, 4, {1, 1}, {2, 3}, 4), t(2, 4, {1, 1}, {3, 2}, 4);
        c.spoil(s, t);
        unsigned char area[256];
        for (int i = 0; i < 256; ++i)
            area[i] = uint8_t(i * 7 + 1);
        unsigned char before[256];
        std::memcpy(before, area, sizeof area);
        const void* source = c.source_at ? area + c.source_at : static_cast<const void*>(before);
        EXPECT_EQ(transpose(source, area + 64, s, t), c.message);
        EXPECT_EQ(std::memcmp(area, before, sizeof area), 0);
        signalled().clear();
        const void* list[2] = {s.data(), t.data()};
        transpose_marked_call(source, area + 64, nullptr, list);
        ASSERT_EQ(signalled().size(), 1u);
        EXPECT_EQ(msg(signalled()[0]), c.message);
        EXPECT_EQ(std::memcmp(area, before, sizeof area), 0);
    }
}

// A call site without the marker is refused even with valid descriptors; missing descriptors and
// a missing list are no array's descriptors.
TEST_F(Transpose, MarkerAndMissingDescriptors) {
    const int32_t source[6] = {1, 2, 3, 4, 5, 6};
    int32_t target[6] = {};
    Descriptor s(1, 4, {1, 1}, {2, 3}, 4), t(1, 4, {1, 1}, {3, 2}, 4);
    EXPECT_EQ(transpose(source, target, s, t, false), 502);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(target[i], 0);
    for (int which = 0; which < 3; ++which) {
        const void* list[2] = {which == 0 ? nullptr : s.data(), which == 1 ? nullptr : t.data()};
        ConditionToken fc;
        transpose_marked_call(source, target, &fc, which == 2 ? nullptr : list);
        EXPECT_EQ(msg(fc), 501) << which;
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(target[i], 0);
    // And the valid call succeeds, with the success token over whatever the code held.
    EXPECT_EQ(transpose(source, target, s, t), 0);
    EXPECT_EQ(target[1], 4);
}

}  // namespace
