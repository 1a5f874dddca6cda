// The double-byte character environment of the current country and code page: the lead-byte
// ranges by which the option tokenizer and the message services step over double-byte characters.
#include <cstring>

#include "options/options.h"
#include "velmar/environment.h"

namespace {

// Up to five (first, last) pairs and the closing (0, 0) pair.
uint8_t g_lead_ranges[12];
uint32_t g_lead_bytes_used = 2;

}  // namespace

void zar2_dbcs_environment_read() {
    uint8_t pairs[12] = {};
    uint32_t used = 0;
    if (velmar::query_dbcs_environment(pairs, sizeof pairs, &used) != 0 || used < 2 || used > sizeof pairs)
        used = 2, std::memset(pairs, 0, sizeof pairs);
    std::memcpy(g_lead_ranges, pairs, sizeof g_lead_ranges);
    g_lead_bytes_used = used;
}

void zar2_dbcs_environment_set(const uint8_t* pairs, int pair_count) {
    std::memset(g_lead_ranges, 0, sizeof g_lead_ranges);
    if (pair_count < 0)
        pair_count = 0;
    if (pair_count > 5)
        pair_count = 5;
    for (int i = 0; i < pair_count; ++i) {
        g_lead_ranges[2 * i] = pairs[2 * i];
        g_lead_ranges[2 * i + 1] = pairs[2 * i + 1];
    }
    g_lead_bytes_used = 2 * pair_count + 2;
}

int zar2_is_dbcs_lead(uint8_t byte) {
    for (uint32_t i = 0; i + 1 < g_lead_bytes_used; i += 2) {
        uint8_t first = g_lead_ranges[i], last = g_lead_ranges[i + 1];
        if (first == 0 && last == 0)
            break;
        if (byte >= first && byte <= last)
            return 1;
    }
    return 0;
}
