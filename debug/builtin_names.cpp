// Look-ups in the built-in name table: the name buckets by length, binary-searched, and the
// number-indexed name index and family table.
#include "builtin_names.h"

#include <cstring>

#include "command_tables.h"

namespace {

// Stored low byte first; joining single bytes works at odd offsets and whatever the host's byte
// order.
uint16_t word_at(int offset) {
    return uint16_t(DBN_TABLE[offset] | DBN_TABLE[offset + 1] << 8);
}

bool valid(int number) { return number >= 1 && number <= kBuiltinCount; }

}  // namespace

int DBN_FIND(const void* varying_name) {
    uint16_t length;
    std::memcpy(&length, varying_name, 2);
    if (length < 1 || length > 31) return 0;
    auto* name = static_cast<const uint8_t*>(varying_name) + 2;
    // The word picked by length is the bucket's offset: length 3 reads it at 8. A bucket is a
    // count, then 4-byte entries of number and name offset; a count of 0 makes high -1, so the
    // loop is skipped.
    int bucket = word_at(2 + 2 * length);
    int low = 0, high = int(word_at(bucket)) - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int entry = bucket + 2 + 4 * middle;
        const uint8_t* entry_name = DBN_TABLE + word_at(entry + 2) + 2;
        // One length per bucket lets memcmp decide alone; entries must ascend by unsigned byte
        // value.
        int order = std::memcmp(name, entry_name, length);
        if (order == 0) return word_at(entry);
        if (order < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return 0;
}

const uint8_t* DBN_ADDR() { return DBN_TABLE; }

// Two bytes per number, family then index: number 3 uses bytes 4 and 5 of the family table.
int dbn_family(int number) { return valid(number) ? DBN_TABLE[kDbnFamilyTable + 2 * (number - 1)] : 0; }
int dbn_family_index(int number) {
    return valid(number) ? DBN_TABLE[kDbnFamilyTable + 2 * (number - 1) + 1] : 0;
}
const uint8_t* dbn_name(int number) {
    return valid(number) ? DBN_TABLE + word_at(kDbnNameIndex + 2 * (number - 1)) : nullptr;
}

// Indexed by the number itself, without the -1 used above, so slot 0 counts.
uint8_t KVAQBIFA(int16_t number) { return number >= 0 && number < 248 ? kBifAggregate[number] : 0; }
uint8_t KVAQBIFM(int16_t number) { return number >= 0 && number < 248 ? kBifLeast[number] : 0; }
uint8_t KVAQBIFX(int16_t number) { return number >= 0 && number < 248 ? kBifGreatest[number] : 0; }
