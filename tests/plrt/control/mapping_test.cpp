// Array descriptors and structure mapping: a case table of aligned structures (aligned members,
// overlays, dimensioned members and minor structures, lengths from string and AREA descriptors,
// start shifts) and one of unaligned structures (bit offsets), the overflow error, the
// re-basing of offsets and of bit offsets, and the slash cut of a VARYING value; the shift-free
// aligned structures are checked against Python ctypes' layout (mapping_ctypes.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "plrtlib/services.h"
#include "service_recorders.h"

namespace {

std::vector<std::string> g_raised;
void record(uint8_t code, uint8_t family, uint8_t subcode) {
    g_raised.push_back(std::to_string(code) + "/" + std::to_string(family) + "/" + std::to_string(subcode));
}

// A structure laid as compiled code lays it, from the test's spec (see mapping_ctypes.py): the
// mapping description, and the structure descriptor with the place of each item's offset word,
// array descriptor and 8-byte part.
struct Laid {
    std::vector<uint8_t> items;
    std::vector<uint8_t> descriptor;
    struct Place {
        long offset = -1, array = -1, part = -1;
    };
    std::vector<Place> places;
    std::vector<uint8_t> dims_of;

    explicit Laid(const std::string& spec) {
        std::istringstream in(spec);
        std::string word;
        bool first = true;
        while (in >> word) {
            size_t colon = word.find(':');
            uint8_t level = uint8_t(std::stoi(word.substr(0, colon)));
            std::string rest = word.substr(colon + 1);
            std::vector<std::pair<int, int>> dims;
            size_t x = rest.find('x');
            std::string kind = rest.substr(0, x);
            while (x != std::string::npos) {
                size_t next = rest.find('x', x + 1);
                std::string d = rest.substr(x + 1, next == std::string::npos ? std::string::npos : next - x - 1);
                size_t c = d.find(':');
                if (c == std::string::npos)
                    dims.push_back({1, std::stoi(d)});
                else
                    dims.push_back({std::stoi(d.substr(0, c)), std::stoi(d.substr(c + 1))});
                x = next;
            }
            uint8_t mask = 0, length = 0, flags = 0;
            uint8_t type = 0;
            uint32_t described = 0;
            switch (kind[0]) {
            case 'S': flags = 0x20; break;
            case 'U': flags = 0x20 | 0x10; break;
            case 'c': length = uint8_t(std::stoi(kind.substr(1))); break;
            case 's': mask = 1, length = 2; break;
            case 'i': mask = 3, length = 4; break;
            case 'd': mask = 7, length = 8; break;
            case 'v': mask = 1, flags = 0x08, type = 4, described = uint32_t(std::stoi(kind.substr(1))); break;
            case 'b': flags = 0x08, type = 6, described = uint32_t(std::stoi(kind.substr(1))); break;
            case 'a': mask = 3, flags = 0x08, type = 0, described = uint32_t(std::stoi(kind.substr(1))); break;
            // Members of unaligned structures: BIT(n) at any bit, CHARACTER(n) and CHARACTER(n)
            // VARYING at a byte, each with its descriptor.
            case 'B': flags = 0x08, type = 6, described = uint32_t(std::stoi(kind.substr(1))); break;
            case 'C': mask = 7, flags = 0x08, type = 2, described = uint32_t(std::stoi(kind.substr(1))); break;
            case 'V': mask = 7, flags = 0x08, type = 4, described = uint32_t(std::stoi(kind.substr(1))); break;
            }
            if (!dims.empty())
                flags |= 0x40;
            items.insert(items.end(), {level, mask, length, flags});
            Place p;
            if (!first) {
                p.offset = long(descriptor.size());
                descriptor.resize(descriptor.size() + 4, 0xEE);
            }
            if (!dims.empty()) {
                p.array = long(descriptor.size());
                descriptor.resize(descriptor.size() + 16 + 12 * dims.size(), 0);
                put(p.array + 8, uint32_t(dims.size()));
                for (size_t i = 0; i < dims.size(); ++i) {
                    put(p.array + 16 + 12 * long(i), uint32_t(dims[i].first));
                    put(p.array + 20 + 12 * long(i), uint32_t(dims[i].second - dims[i].first + 1));
                }
            }
            if (flags & 0x38) {
                p.part = long(descriptor.size());
                descriptor.resize(descriptor.size() + 8, 0);
                descriptor[size_t(p.part)] = 2;
                descriptor[size_t(p.part) + 1] = type;
                put(p.part + 4, described);
            }
            places.push_back(p);
            dims_of.push_back(uint8_t(dims.size()));
            first = false;
        }
        items.insert(items.end(), {0, 0, 0, 0x80});
    }
    void put(long at, uint32_t v) { std::memcpy(&descriptor[size_t(at)], &v, 4); }
    int32_t get(long at) const {
        int32_t v;
        std::memcpy(&v, &descriptor[size_t(at)], 4);
        return v;
    }

    int32_t start = -1, mask = -1;
    void map() { _KVAPADMA(&start, &mask, descriptor.data(), items.data()); }
    void map_unaligned() { _KVAPADMU(&start, &mask, descriptor.data(), items.data()); }
    // The bit offset of an item: byte 2 of its array descriptor, or of its string descriptor;
    // -1 when it has neither. The two must agree when it has both.
    int bit_offset(size_t i) const {
        const Place& p = places[i];
        const int in_array = p.array >= 0 ? descriptor[size_t(p.array) + 2] : -1;
        const bool structure = items[4 * i + 3] & 0x20;
        const int in_part = p.part >= 0 && !structure ? descriptor[size_t(p.part) + 2] : -1;
        if (in_array >= 0 && in_part >= 0 && in_array != in_part)
            return 99;
        return in_array >= 0 ? in_array : in_part;
    }
    // Offsets as byte.bit (the byte offset alone for an item with no place for its bits).
    std::string bit_offsets() const {
        std::string s;
        for (size_t i = 1; i < places.size(); ++i) {
            s += (s.empty() ? "" : " ") + std::to_string(get(places[i].offset));
            if (bit_offset(i) >= 0)
                s += "." + std::to_string(bit_offset(i));
        }
        return s;
    }
    std::string offsets() const {
        std::string s;
        for (size_t i = 1; i < places.size(); ++i)
            s += (s.empty() ? "" : " ") + std::to_string(get(places[i].offset));
        return s;
    }
    int32_t length() const { return get(4); }
    std::string multipliers() const {
        std::string s;
        for (size_t i = 0; i < places.size(); ++i)
            for (int d = 0; d < dims_of[i]; ++d)
                s += (s.empty() ? "" : " ") + std::to_string(get(places[i].array + 24 + 12 * d));
        return s;
    }
};

class Mapping : public testing::Test {
protected:
    void SetUp() override {
        g_raised.clear();
        old_ = redirect_raises(record);
    }
    void TearDown() override { redirect_raises(old_); }
    RaiseSink old_ = nullptr;
};

TEST_F(Mapping, ArrayDescriptorPaddingMultipliersAndVirtualOrigin) {
    struct {
        uint32_t length;
        int32_t mask;
        std::vector<std::pair<int32_t, int32_t>> dims;   // lower bound, extent
        uint8_t padding;
        std::vector<int32_t> multipliers;
        int32_t origin;
    } cases[] = {
        {3, 3, {{1, 7}}, 1, {4}, 4},
        {4, 3, {{1, 10}, {0, 5}}, 0, {20, 4}, 20},
        {5, 7, {{-2, 3}, {1, 4}}, 3, {32, 8}, -64 + 8},
        {1, 0, {{1, 2}, {1, 3}, {1, 4}}, 0, {12, 4, 1}, 12 + 4 + 1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(16 + 12 * c.dims.size() + 8, 0);
        auto* a = reinterpret_cast<ArrayDescriptor*>(bytes.data());
        a->element_length = c.length;
        a->dimensions = uint32_t(c.dims.size());
        for (size_t i = 0; i < c.dims.size(); ++i)
            a->dim[i] = {c.dims[i].first, c.dims[i].second, 0};
        _KVAPADSA(a, c.mask);
        EXPECT_EQ(a->padding, c.padding) << c.length;
        EXPECT_EQ(a->element_length, c.length);
        for (size_t i = 0; i < c.dims.size(); ++i)
            EXPECT_EQ(a->dim[i].multiplier, c.multipliers[i]) << c.length << " dimension " << i;
        EXPECT_EQ(a->virtual_origin, c.origin) << c.length;
    }
    EXPECT_TRUE(g_raised.empty());
}

// Offsets of the items after the major structure, the major structure's length, start offset
// and mask, and the multipliers of its dimensioned items.
struct Case {
    const char* spec;
    const char* offsets;
    int32_t length, start, mask;
    const char* multipliers;
};

const Case kCases[] = {
    // Aligned members, largest alignment first: no shift.
    {"1:S 2:i4 2:c1", "0 4", 5, 0, 3, ""},
    {"1:S 2:d8 2:c1 2:s2 2:i4 2:c3", "0 8 10 12 16", 19, 0, 7, ""},
    // A member that the structure's alignment so far does not constrain shifts its start.
    {"1:S 2:c1 2:i4", "0 1", 5, 3, 3, ""},
    {"1:S 2:c1 2:s2 2:i4", "0 1 3", 7, 1, 3, ""},
    {"1:S 2:i4 2:c1 2:s2 2:c1 2:d8", "0 4 6 8 12", 20, 4, 7, ""},
    // Overlays: every member at the start, the length the longest member's end.
    {"1:S 2:i4 2:U 3:c7 3:i4 3:d8 2:c1", "0 4 4 4 4 12", 13, 4, 7, ""},
    {"1:S 2:d8 2:U 3:c7 3:i4 3:d8 2:c1", "0 8 8 8 8 16", 17, 0, 7, ""},
    {"1:U 2:c3 2:c10 2:i4", "0 0 0", 10, 0, 3, ""},
    // Dimensioned members and minor structures.
    {"1:S 2:i4 2:c3x5 2:s2x2x3", "0 4 20", 32, 0, 3, "3 6 2"},
    {"1:S 2:i4 2:S 3:i4 3:c1 2:c1", "0 4 4 8 9", 10, 0, 3, ""},
    {"1:S 2:i4 2:Sx3 3:i4 3:c1 2:c1", "0 4 4 8 25", 26, 0, 3, "8"},
    // A minor structure whose start is shifted: its elements are 16 bytes apart, the last one
    // without its padding.
    {"1:S 2:d8 2:Sx0:1x2 3:s2 3:d8 3:c1 2:i4", "0 14 14 16 24 76", 80, 0, 7, "32 16"},
    {"1:S 2:d8 2:Sx0:1x2 3:d8 3:s2 3:c1 2:i4", "0 8 8 16 18 68", 72, 0, 7, "32 16"},
    {"1:S 2:i4x2:4 2:c2", "0 12", 14, 0, 3, "4"},
    // Lengths from the members' descriptors: VARYING, BIT and AREA.
    {"1:S 2:i4 2:v10 2:c1", "0 4 16", 17, 0, 3, ""},
    {"1:S 2:i4 2:b13 2:c1", "0 4 6", 7, 0, 3, ""},
    {"1:S 2:i4 2:a100 2:c1", "0 4 120", 121, 0, 3, ""},
    {"1:S 2:i4 2:v6x4 2:s2", "0 4 36", 38, 0, 3, "8"},
};

// Maps each case, aligned or unaligned, and compares its results.
template <size_t N>
void check_cases(const Case (&cases)[N], bool unaligned) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Laid s(c.spec);
        if (unaligned)
            s.map_unaligned();
        else
            s.map();
        EXPECT_EQ(unaligned ? s.bit_offsets() : s.offsets(), c.offsets);
        EXPECT_EQ(s.length(), c.length);
        EXPECT_EQ(s.start, c.start);
        EXPECT_EQ(s.mask, c.mask);
        EXPECT_EQ(s.multipliers(), c.multipliers);
    }
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(Mapping, CaseTableOfAlignedStructures) { check_cases(kCases, false); }

// Unaligned structures, in bits: offsets as byte.bit, the length, start offset and mask in bits,
// the multipliers (bits for arrays of bit-aligned elements, bytes for the others).
const Case kUnalignedCases[] = {
    // BIT strings packed; a CHARACTER starts at the next byte.
    {"1:S 2:B3 2:B5 2:C1", "0.0 0.3 1.0", 16, 0, 7, ""},
    // A CHARACTER after 3 bits: the structure starts 5 bits into its byte instead of padding.
    {"1:S 2:B3 2:C2", "0.0 0.3", 19, 5, 7, ""},
    {"1:S 2:B2 2:V3", "0.0 0.2", 42, 6, 7, ""},
    // An array of bit-aligned elements keeps its multipliers in bits; one of CHARACTER elements
    // has them in bytes.
    {"1:S 2:C1 2:B3x4 2:B2", "0.0 1.0 2.4", 22, 0, 7, "3"},
    {"1:S 2:B1 2:C2x3 2:B1", "0.0 0.1 6.1", 50, 7, 7, "2"},
    {"1:S 2:C1x2x3 2:B7", "0.0 6.0", 55, 0, 7, "3 1"},
    // Minor structures, a dimensioned one of bits, and an overlay.
    {"1:S 2:B4 2:S 3:B2 3:B6 2:B3", "0.0 0 0.4 0.6 1.4", 15, 0, 0, ""},
    {"1:S 2:Sx3 3:B1 3:B2 2:C1", "0.0 0.0 0.1 1.1", 17, 7, 7, "3"},
    {"1:U 2:B12 2:C1 2:B3", "0.0 0.0 0.0", 12, 0, 7, ""},
    {"1:S 2:B5 2:U 3:B9 3:B2 2:B1", "0.0 0 0.5 0.5 1.6", 15, 0, 0, ""},
};

TEST_F(Mapping, CaseTableOfUnalignedStructures) {
    check_cases(kUnalignedCases, true);
    // Bits overflow where bytes do not: 200 x 2,000,000 bytes are 3.2 * 10**9 bits.
    Laid big("1:S 2:C200x2000000");
    big.map_unaligned();
    EXPECT_EQ(g_raised, std::vector<std::string>{"11/249/9"});
    g_raised.clear();
    Laid bytes("1:S 2:c200x2000000");
    bytes.map();
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(Mapping, UnalignedRebasingMovesTheBitOffsetsWithTheFirstMembers) {
    Laid s("1:S 2:B3 2:B5x2 2:B4 2:S 3:B2");
    s.map_unaligned();
    ASSERT_EQ(s.bit_offsets(), "0.0 0.3 1.5 2 2.1");
    _KVAPADRU(1, s.descriptor.data(), s.items.data(), 6);
    EXPECT_EQ(s.bit_offsets(), "-1.6 -1.1 0.3 1 1.7");
    // Once more, from a first member that is not at bit 0.
    _KVAPADRU(0, s.descriptor.data(), s.items.data(), 2);
    EXPECT_EQ(s.bit_offsets(), "-1.2 -1.5 0.7 1 1.3");
}

TEST_F(Mapping, ShiftFreeStructuresAgreeWithCtypes) {
    std::string path = testing::TempDir() + "mapping_cases.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    int listed = 0;
    const char* more[] = {
        "1:S 2:d8 2:Sx4 3:c1 3:i4 2:s2x3x2 2:U 3:c5 3:s2 2:c1",
        "1:S 2:i4 2:Ux2 3:c3 3:s2 2:Sx2x2 3:d8 3:c1 3:S 4:s2 4:c1",
        "1:S 2:s2 2:s2x7 2:c1x9 2:i4",
        "1:S 2:d8 2:i4 2:s2 2:c1 2:c1",
        "1:S 2:i4x3 2:s2x2 2:c1x4",
        "1:S 2:d8 2:Sx3 3:d8 3:i4 3:i4 2:c5",
        "1:S 2:i4 2:U 3:i4 3:c4 3:s2x2 2:i4",
        "1:U 2:d8 2:Sx2 3:i4 3:s2 3:s2",
        "1:S 2:s2 2:Sx2:5 3:s2 3:c2 2:c3",
        "1:S 2:d8x2x2 2:S 3:d8 3:c8 2:i4 2:Ux-1:1 3:i4 3:c4",
    };
    std::vector<const char*> specs;
    for (const Case& c : kCases)
        specs.push_back(c.spec);
    specs.insert(specs.end(), std::begin(more), std::end(more));
    for (const char* spec : specs) {
        if (std::strchr(spec, 'b') || std::strchr(spec, 'a') || std::strstr(spec, ":v"))
            continue;   // no ctypes twin
        Laid s(spec);
        s.map();
        std::fprintf(f, "%s | %s | %d | %s\n", spec, s.offsets().c_str(), s.length(), s.multipliers().c_str());
        ++listed;
    }
    std::fclose(f);
    EXPECT_GE(listed, 20);
    // At least 12 of them are compared.
    std::string command = "python3 " RT_SOURCE_DIR "/tests/plrt/control/mapping_ctypes.py " + path + " 12";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(Mapping, AnOverflowingProductOrSumRaisesErrorAndStops) {
    const char* specs[] = {
        "1:S 2:i4x70000x70000",          // a multiplier past 2**31
        "1:S 2:c200x20000000 2:d8x0:1",  // the structure's length past 2**31
        "1:S 2:i4x-700000000:1 2:c1",    // the virtual origin's sum
    };
    for (const char* spec : specs) {
        SCOPED_TRACE(spec);
        g_raised.clear();
        Laid s(spec);
        s.map();
        ASSERT_EQ(g_raised.size(), 1u);
        EXPECT_EQ(g_raised[0], "11/249/9");   // ONCODE 3809
        EXPECT_EQ(s.start, -1);
    }
    std::vector<uint8_t> bytes(16 + 24, 0);
    auto* a = reinterpret_cast<ArrayDescriptor*>(bytes.data());
    a->element_length = 4096;
    a->dimensions = 2;
    a->dim[0] = {1, 1 << 12, 0};
    a->dim[1] = {1, 1 << 12, 0};
    g_raised.clear();
    _KVAPADSA(a, 3);
    EXPECT_EQ(g_raised, std::vector<std::string>{"11/249/9"});
}

TEST_F(Mapping, RebasingTakesTheDeltaFromEveryMemberBelowTheFirstLevel) {
    Laid s("1:S 2:i4 2:Sx3 3:i4 3:c1 2:v10");
    s.map();
    ASSERT_EQ(s.offsets(), "0 4 4 8 26");
    _KVAPADRA(4, s.descriptor.data(), s.items.data());
    EXPECT_EQ(s.offsets(), "-4 0 0 4 22");
    EXPECT_EQ(s.multipliers(), "8");
}

TEST_F(Mapping, SlashCutOfAVaryingValue) {
    struct {
        const char* text;
        bool native, ascii;
        const char* after;
    } cases[] = {
        {"ABC/DEF", true, true, "DEF"},
        {"ABC", true, true, ""},
        {"/", true, true, ""},
        {"A/B/C", false, true, "B/C"},
        {"AB\x61" "CD/E", true, false, "CD/E"},   // the code page 037 slash
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t v[40] = {};
        uint16_t n = uint16_t(std::strlen(c.text));
        uint16_t stored = c.native ? n : uint16_t((n >> 8) | (n << 8));
        std::memcpy(v, &stored, 2);
        std::memcpy(v + 2, c.text, n);
        _KVAPADRX(v, c.native, c.ascii);
        std::memcpy(&stored, v, 2);
        uint16_t m = c.native ? stored : uint16_t((stored >> 8) | (stored << 8));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(v + 2), m), c.after);
    }
}

}  // namespace
