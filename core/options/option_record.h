// One option as the processing hands it to its handler: built per option from the token
// string, in the user heap, freed after use.
#pragma once

#include <cstdint>

struct OptionRecord {
    const char* name;
    int32_t number;            // option number, or -1 when the name is not in the table
    uint32_t count;            // sub-options
    const char* sub[];         // count pointers into the token string
};

// Checks the record's sub-options and stores them; false when they are not valid for the option.
bool zar2_option_handle(const OptionRecord& record);
