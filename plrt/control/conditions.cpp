// The condition tables of the PL/I member: per condition code, per ERROR-group family, and the
// message of each (family, subcode). The message rows are kept as explicit ranges, so a family
// or subcode outside them answers message 0 instead of reading past a table.
#include "control/conditions.h"

namespace plrt::control {
namespace {

constexpr uint8_t E = kAttrEnabled, Q = kAttrQualified, R = kAttrReturnRule, X = kAttrError,
                  M = kAttrMessage;

// Indexed by condition code minus 1, so the order must follow the kCond codes: CONDITION, code 14,
// is entry 13. The columns are name, short name, ONCODE base, ONCONDID, name message and
// attributes. SIZE, STRINGSIZE, STRINGRANGE, SUBSCRIPTRANGE and CHECK are the ones without the
// enabled attribute. An ONCONDID of 0, as for CHECK, reads the same in _KVAPERNI as no condition
// at all.
const ConditionInfo kConditions[26] = {
    {"ZERODIVIDE", "ZDIV", 320, 23, 755, E | X | M},
    {"FIXEDOVERFLOW", "FOFL", 310, 9, 756, E | X | M},
    {"SIZE", "SIZE", 340, 15, 757, X | M},
    {"CONVERSION", "CONV", 600, 4, 758, E | R | X | M},
    {"OVERFLOW", "OFL", 300, 13, 759, E | X | M},
    {"UNDERFLOW", "UFL", 330, 22, 760, E | M},
    {"STRINGSIZE", "STRZ", 150, 18, 761, M},
    {"STRINGRANGE", "STRG", 350, 17, 762, M},
    {"SUBSCRIPTRANGE", "SUBG", 520, 19, 763, R | X | M},
    {"AREA", "AREA", 360, 1, 764, E | X | M},
    {"ERROR", "ERROR", 9, 7, 765, E | R},
    {"FINISH", "FINISH", 4, 8, 766, E | R},
    {"CHECK", "CHECK", 510, 0, 767, Q},
    {"CONDITION", "COND", 500, 3, 767, E | Q | M},
    {"KEY", "KEY", 50, 11, 768, E | Q | X | M},
    {"RECORD", "RECORD", 20, 14, 769, E | Q | X | M},
    {"UNDEFINEDFILE", "UNDF", 80, 21, 770, E | Q | X | M},
    {"ENDFILE", "ENDFILE", 70, 5, 771, E | Q | X | M},
    {"TRANSMIT", "TRANSMIT", 40, 20, 772, E | Q | X | M},
    {"NAME", "NAME", 10, 12, 773, E | Q | M},
    {"ENDPAGE", "ENDPAGE", 90, 6, 774, E | Q},
    {"STORAGE", "STORAGE", 450, 16, 775, E | X | M},
    {"INVALIDOP", "INVALIDOP", 290, 10, 776, E | X | M},
    {"PENDING", "PENDING", 100, 0, 777, E | Q},
    {"ATTENTION", "ATTN", 400, 2, 777, E},
    {"NEWCONDITION", "NEWC", 32, 0, 777, E},
};

// ONCODE bases of the odd families 163-255, indexed by (family - 163) / 2.
const uint16_t kErrorBases[47] = {
    2500, 2450, 2400, 2350, 2300, 2250, 2200, 2150, 1950, 1900, 1850, 1800,  // 163-185
    1750, 1700, 1650, 1600, 2100, 1300, 1100, 1040, 4000, 9250, 1000, 0,     // 187-209
    9200, 3500, 4050, 5050, 9050, 9100, 5000, 9050, 1000, 4000, 0, 0,        // 211-233
    3, 1000, 1550, 1500, 2000, 3768, 3000, 3800, 3900, 9000, 8090,           // 235-255
};

// A row: subcodes lo..hi of a family give messages number, number + 1, ... (step 1) or the
// same number (step 0).
struct Row {
    // Both ends of the range are included, and a single subcode has lo equal to hi.
    uint8_t family, lo, hi;
    uint16_t number;
    uint8_t step, severity;
};
// Severities in rising order, as MessageRef returns them. The error level is Es because E already
// names an attribute in this namespace.
enum : uint8_t { I = 0, W = 1, Es = 2, S = 3 };

// No two rows of a family overlap, so the search result does not depend on row order; a new row
// must keep it so. Gaps are allowed and answer message 0, as for family 5, subcode 1. In family 13
// the subcodes 96, 128, 160 and 192 are the FINISH subcodes for end, STOP, EXIT and error.
const Row kRows[] = {
    {2, 0, 0, 300, 0, S}, {2, 32, 32, 301, 0, S},
    {3, 0, 0, 480, 0, S}, {3, 32, 32, 482, 0, S},
    {4, 0, 1, 340, 1, S}, {4, 32, 32, 342, 0, S},
    {5, 0, 0, 20, 0, Es}, {5, 3, 4, 24, 0, Es}, {5, 5, 5, 25, 0, Es}, {5, 6, 7, 27, 0, Es},
    {5, 8, 8, 28, 0, Es}, {5, 9, 10, 29, 0, Es}, {5, 11, 20, 31, 1, Es}, {5, 21, 22, 42, 0, Es},
    {5, 23, 23, 43, 0, Es}, {5, 24, 25, 45, 0, Es}, {5, 26, 29, 46, 1, Es}, {5, 33, 36, 53, 1, Es},
    {5, 39, 39, 59, 0, Es}, {5, 40, 42, 290, 1, Es}, {5, 43, 44, 24, 0, Es}, {5, 45, 45, 25, 0, Es},
    {5, 46, 47, 27, 0, Es}, {5, 48, 48, 28, 0, Es}, {5, 49, 50, 29, 0, Es}, {5, 51, 60, 31, 1, Es},
    {5, 61, 62, 42, 0, Es}, {5, 63, 63, 43, 0, Es}, {5, 64, 65, 45, 0, Es}, {5, 66, 66, 46, 0, Es},
    {5, 67, 69, 60, 1, I}, {5, 70, 70, 23, 0, Es}, {5, 71, 72, 21, 1, Es},
    {6, 0, 0, 460, 0, S}, {6, 32, 32, 461, 0, S},
    {7, 0, 0, 320, 0, W}, {7, 32, 32, 321, 0, W},
    {8, 0, 0, 440, 0, W}, {8, 32, 33, 441, 1, W},
    {9, 0, 0, 360, 0, W}, {9, 32, 32, 361, 0, W},
    {10, 0, 0, 420, 0, S}, {10, 32, 32, 421, 0, S},
    {11, 0, 2, 380, 1, Es}, {11, 32, 32, 280, 0, Es},
    {12, 0, 0, 280, 0, Es}, {12, 32, 32, 281, 0, I}, {12, 33, 33, 365, 0, I},
    {13, 0, 0, 365, 0, I}, {13, 96, 96, 368, 0, I}, {13, 128, 128, 366, 0, I},
    {13, 160, 160, 367, 0, I}, {13, 192, 192, 369, 0, I},
    {14, 0, 0, 400, 0, W}, {14, 32, 32, 400, 0, W},
    {15, 0, 0, 400, 0, W}, {15, 32, 40, 160, 1, S}, {15, 41, 41, 162, 0, S},
    {16, 0, 8, 160, 1, S}, {16, 9, 9, 162, 0, S}, {16, 32, 36, 120, 1, S},
    {17, 0, 4, 120, 1, S}, {17, 35, 35, 125, 0, S},
    {18, 0, 6, 200, 1, S}, {18, 7, 7, 208, 0, S}, {18, 8, 8, 220, 0, S}, {18, 9, 9, 228, 0, S},
    {18, 12, 12, 229, 0, S}, {18, 13, 13, 235, 0, S}, {18, 14, 15, 241, 1, S},
    {18, 34, 34, 209, 0, S}, {18, 35, 35, 207, 0, S}, {18, 38, 38, 213, 0, S},
    {18, 39, 39, 210, 0, S}, {18, 40, 40, 221, 0, S}, {18, 43, 43, 225, 0, S},
    {18, 44, 44, 230, 0, S}, {18, 45, 45, 236, 0, S}, {18, 51, 51, 265, 0, S},
    {18, 66, 66, 219, 0, S}, {18, 67, 67, 211, 0, S}, {18, 70, 70, 212, 0, S},
    {18, 71, 71, 214, 0, S}, {18, 72, 72, 222, 0, S}, {18, 76, 76, 231, 0, S},
    {18, 98, 98, 234, 0, S}, {18, 102, 102, 215, 0, S}, {18, 104, 104, 223, 0, S},
    {18, 107, 107, 227, 0, S}, {18, 108, 108, 232, 0, S}, {18, 130, 130, 269, 0, S},
    {18, 140, 140, 233, 0, S}, {18, 176, 176, 260, 0, S}, {18, 204, 204, 243, 0, S},
    {19, 0, 0, 180, 0, S}, {19, 32, 32, 181, 0, S}, {19, 64, 64, 182, 0, S},
    {20, 0, 2, 140, 1, S}, {20, 3, 6, 144, 1, S}, {20, 34, 34, 143, 0, S},
    {21, 0, 0, 100, 0, W}, {21, 32, 32, 101, 0, W},
    {22, 0, 0, 190, 0, I}, {22, 32, 32, 191, 0, I},
    {23, 0, 0, 450, 0, S}, {23, 33, 33, 451, 0, S},
    {24, 0, 0, 470, 0, S}, {24, 32, 32, 472, 0, S},
    {25, 0, 0, 330, 0, I}, {25, 32, 32, 330, 0, I},
    {26, 0, 0, 330, 0, I},
    {165, 0, 31, 704, 0, S}, {191, 0, 31, 703, 0, S}, {193, 0, 31, 702, 0, S},
    {199, 2, 2, 913, 0, S}, {199, 4, 6, 915, 1, S},
    {205, 0, 1, 590, 1, S}, {205, 6, 6, 596, 0, I},
    {211, 0, 0, 880, 0, S}, {211, 2, 8, 882, 1, I},
    {213, 0, 3, 950, 1, S},
    {239, 0, 31, 701, 0, S}, {241, 0, 31, 700, 0, S},
    {245, 29, 29, 648, 0, S}, {245, 31, 31, 650, 0, S},
    {249, 0, 2, 850, 1, S}, {249, 4, 4, 854, 0, S}, {249, 9, 10, 855, 1, S},
    {253, 130, 131, 750, 1, S},
    {255, 1, 7, 531, 1, S},
};

}  // namespace

// The bounds check also serves compute_oncode, which passes family - 1: family 0 wraps to 255 and
// family 1 gives 0, and both answer NULL.
const ConditionInfo* condition_info(uint8_t code) {
    return code >= 1 && code <= 26 ? &kConditions[code - 1] : nullptr;
}

MessageRef condition_message(uint8_t family, uint8_t subcode) {
    for (const Row& r : kRows) {
        // Family 5, subcode 15 falls in the row 11 to 20 with step 1 and gives 31 + 4 = 35. With
        // step 0 the offset drops out: family 5, subcodes 9 and 10 both give 29.
        if (r.family == family && subcode >= r.lo && subcode <= r.hi)
            return {static_cast<uint16_t>(r.number + r.step * (subcode - r.lo)), r.severity};
    }
    // Severity 0 is also that of a real informational message, so only the number tells that
    // nothing was found.
    return {0, 0};
}

// The family chooses the base and the condition code chooses how the subcode is added. SIZE with
// family 4 and subcode 1 gives 340 + 1 = 341.
uint16_t compute_oncode(uint8_t code, uint8_t family, uint8_t subcode) {
    // Taken before the table, which would give 1100 + 3 = 1103 for this pair.
    if (family == 199 && subcode == 3)
        return 9999;
    uint32_t base = 0;
    // Families 2 to 27 belong to condition codes 1 to 26, one lower, and share their ONCODE base.
    // Even families above 27 and those from 28 to 162 keep base 0.
    if (family <= 27) {
        if (const ConditionInfo* c = condition_info(static_cast<uint8_t>(family - 1)))
            base = c->oncode_base;
    } else if (family >= 163 && (family & 1)) {
        // Family 199 gives index 18 and base 1100. The highest family, 255, gives index 46, the
        // last entry, so the index stays inside the table.
        base = kErrorBases[(family - 163) / 2];
    }
    // CONVERSION keeps seven bits of the subcode, so 35 gives 600 + 35 = 635. AREA is mapped by
    // hand: subcode 0 gives 362, 2 gives 360 and others 361. The rest keep five bits, so subcodes
    // 0 and 32 share an ONCODE while condition_message can still tell them apart.
    uint32_t added;
    if (code == kCondConversion)
        added = subcode & 0x7F;
    else if (code == kCondArea)
        added = subcode == 0 ? 2 : subcode == 2 ? 0 : 1;
    else
        added = subcode & 0x1F;
    // The cast loses nothing: the largest base is 9250 and at most 127 is added.
    return static_cast<uint16_t>(base + added);
}

}  // namespace plrt::control
