// The built-in name table (read back from its transcription in debug/data/builtin_names.txt) and
// the hexadecimal and bit literal converters.
#include "lang_support.h"

#include <map>
#include <regex>
#include <set>

#include "debug/builtin_names.h"
#include "debug/literal_converters.h"

using namespace langtest;

namespace {

struct Builtin {
    int number, family, index, least, greatest;
    bool aggregate;
    std::string name;
};

// Each family line is split into its entries, and the index counts from 1 again for each family.
// The order of the entries in a line therefore matters, since it is compared with
// dbn_family_index.
std::vector<Builtin> read_builtins() {
    std::ifstream in(source_path("debug/data/builtin_names.txt"));
    EXPECT_TRUE(in.good());
    std::vector<Builtin> out;
    std::string line;
    std::regex family_line(R"(family (\d+): (.*))");
    // An entry is number, name, least and greatest argument count, with an optional asterisk for
    // the aggregate flag. By this pattern "3 ADD 3-4" gives number 3, least 3, greatest 4 and no
    // flag.
    std::regex item(R"((\d+) ([A-Z0-9_]+) (\d+)-(\d+)(\*?))");
    while (std::getline(in, line)) {
        std::smatch m;
        // regex_match must cover the whole line, so headings and notes in the text file are passed
        // over.
        if (!std::regex_match(line, m, family_line)) continue;
        int family = std::stoi(m[1]);
        // The iterator and its matches point into this string, so it has to be a named copy that
        // lives through the loop.
        std::string rest = m[2];
        int index = 0;
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), item); it != std::sregex_iterator(); ++it) {
            auto& mm = *it;
            out.push_back({std::stoi(mm[1]), family, ++index, std::stoi(mm[3]), std::stoi(mm[4]),
                           mm[5] == "*", mm[2]});
        }
    }
    return out;
}

// Builds the varying string that DBN_FIND takes: a two-byte length in the machine's byte order,
// then the text with no terminator. An empty name still gives a valid buffer of two zero bytes.
int find(const std::string& name) {
    std::vector<char> v(2 + name.size());
    uint16_t length = uint16_t(name.size());
    std::memcpy(v.data(), &length, 2);
    std::memcpy(v.data() + 2, name.data(), name.size());
    return DBN_FIND(v.data());
}

TEST(BuiltinNames, EveryNameResolvesAndItsNeighboursDoNot) {
    std::vector<Builtin> all = read_builtins();
    ASSERT_EQ(all.size(), 243u);
    // The full set is needed before the main loop, because a neighbour made from one name may be
    // another real name anywhere in the table.
    std::set<std::string> names;
    for (auto& b : all) names.insert(b.name);

    for (auto& b : all) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(find(b.name), b.number);
        EXPECT_EQ(dbn_family(b.number), b.family);
        EXPECT_EQ(dbn_family_index(b.number), b.index);
        EXPECT_EQ(varying(dbn_name(b.number)), b.name);
        EXPECT_EQ(KVAQBIFM(int16_t(b.number)), b.least);
        EXPECT_EQ(KVAQBIFX(int16_t(b.number)), b.greatest);
        EXPECT_EQ(KVAQBIFA(int16_t(b.number)), b.aggregate ? 1 : 0);

        // A letter more or less, and lower case (look-ups take the upper-case text as it is).
        std::vector<std::string> neighbours = {b.name + "X", b.name + "A", "X" + b.name,
                                               b.name.substr(0, b.name.size() - 1), b.name.substr(1)};
        std::string lower = b.name;
        for (char& c : lower) c = char(std::tolower(c));
        // A name without letters would equal its lower-case form and wrongly be expected to fail.
        if (lower != b.name) neighbours.push_back(lower);
        std::string changed = b.name;
        // Only the last character changes, so the length stays the same and the look-up has to
        // compare the text to its end. ABS becomes ABT, and a final Z steps back to Y.
        changed.back() = changed.back() == 'Z' ? 'Y' : char(changed.back() + 1);
        neighbours.push_back(changed);
        for (auto& n : neighbours) {
            if (names.count(n)) continue;      // e.g. CHAR is a prefix of CHARG
            EXPECT_EQ(find(n), 0) << n;
        }
    }
}

TEST(BuiltinNames, EdgeCasesAndTableImage) {
    EXPECT_EQ(find("SUBSTR"), 110);
    EXPECT_EQ(find("SUBST"), 0);
    EXPECT_EQ(find("SUBSTRX"), 0);
    EXPECT_EQ(find("substr"), 0);
    EXPECT_EQ(find("POINTERSUBTRACT"), 164);
    EXPECT_EQ(find("A"), 0);
    EXPECT_EQ(find("AB"), 0);
    EXPECT_EQ(find(""), 0);
    EXPECT_EQ(find(std::string(32, 'A')), 0);
    EXPECT_EQ(find(std::string(31, 'A')), 0);

    const uint8_t* t = DBN_ADDR();
    // Table words are read low byte first, whatever the byte order of the machine.
    auto word = [&](int off) { return t[off] | t[off + 1] << 8; };
    EXPECT_EQ(word(0), 1110);
    EXPECT_EQ(word(2), 0);
    EXPECT_EQ(word(4), 76);               // bucket of length 1
    EXPECT_EQ(word(66), 1596);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 68), 8), "bif_dcl ");
    // Names in the table have the same form that find builds, so the length 3 at 2082 is followed
    // by its text at 2084.
    EXPECT_EQ(word(2082), 3);             // the first name, that of number 1 (ABS)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 2084), 3), "ABS");
    EXPECT_EQ(kDbnTableSize, 4116);

    // Family sizes.
    std::map<int, int> family_size;
    for (int n = 1; n <= 243; ++n) ++family_size[dbn_family(n)];
    // Entry 0 only pads the array so that the index is the family number. The other sixteen add up
    // to 243, the number of names.
    const int expected[17] = {0, 14, 15, 18, 8, 25, 22, 9, 12, 52, 6, 22, 14, 11, 9, 1, 5};
    for (int f = 1; f <= 16; ++f) EXPECT_EQ(family_size[f], expected[f]) << f;

    // The attribute tables' unused entries.
    for (int n : {0, 244, 245, 246, 247})
        EXPECT_EQ(KVAQBIFA(int16_t(n)) | KVAQBIFM(int16_t(n)) | KVAQBIFX(int16_t(n)), 0) << n;
    EXPECT_EQ(KVAQBIFM(3), 3);            // ADD 3-4
    EXPECT_EQ(KVAQBIFX(3), 4);
    EXPECT_EQ(KVAQBIFX(60), 64);          // MAX 2-64
    EXPECT_EQ(KVAQBIFX(68), 0);           // ONCODE 0-0
    EXPECT_EQ(KVAQBIFM(84), 6);           // PLISRTD 6-9
    EXPECT_EQ(KVAQBIFX(84), 9);
    EXPECT_EQ(KVAQBIFA(111), 1);          // SUM
    EXPECT_EQ(KVAQBIFA(102), 0);          // SIN
    EXPECT_EQ(dbn_family(0), 0);
    EXPECT_EQ(dbn_name(244), nullptr);
}

std::string hex(const uint8_t* p, int n) {
    std::string s;
    char b[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

TEST(LiteralConverters, HexadecimalAndBitDigits) {
    // The bytes column is the output in hexadecimal, and count is in digits, not bytes. Values
    // fill from the left with zeros after them: the bits 101100111 become 1011 0011 1000 0000, or
    // B380. A wrong character sets the error but is skipped, so G1 still gives the one digit 1,
    // stored as 10. Underscores are skipped without an error.
    const struct { bool bits; const char* text; const char* bytes; int count; int error; } cases[] = {
        {false, "0F", "0F", 2, 0},
        {false, "abc", "ABC0", 3, 0},
        {false, "A_B", "AB", 2, 0},
        {false, "G1", "10", 1, 1},
        {false, "", "", 0, 0},
        {false, "0123456789abcdefABCDEF", "0123456789ABCDEFABCDEF", 22, 0},
        {false, "_ _", "", 0, 1},
        {true, "1011", "B0", 4, 0},
        {true, "101100111", "B380", 9, 0},
        {true, "1_0", "80", 2, 0},
        {true, "102", "80", 2, 1},
        {true, "11111111", "FF", 8, 0},
        {true, "", "", 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t out[32];
        // The fill is neither zero nor a value in the cases, so padding the converter failed to
        // clear, or a byte written too far, shows up.
        std::memset(out, 0xCC, sizeof out);
        // Both results start at -1, which no case expects, so a converter that leaves one unset
        // fails the test.
        int16_t error = -1, count = -1;
        int16_t length = int16_t(std::strlen(c.text));
        if (c.bits) {
            KVAQPBS(&error, &count, out, length, c.text);
        } else {
            KVAQPXS(&error, &count, out, length, c.text);
        }
        // Rounds up to whole bytes: 9 bits give (9 + 7) / 8 = 2, and 3 hexadecimal digits give (3
        // + 1) / 2 = 2.
        int bytes = c.bits ? (count + 7) / 8 : (count + 1) / 2;
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(hex(out, bytes), c.bytes);
        EXPECT_EQ(out[bytes], 0xCC);      // nothing stored past the value
    }
}

}  // namespace
