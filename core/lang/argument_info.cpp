// ZARGSI, ZARDOD and ZARTSTA: a routine asks about its own arguments. The routine's caller
// passed argument descriptors and marked the call (see zar2_marked_descriptor); the services
// find the routine's frame from their own and look for the marker after the call into it.
#include <cstring>

#include "lang/lang.h"
#include "rbcore/services.h"

namespace {

// The frame of the routine that called the service whose frame is own.
const uint8_t* asking_frame(const void* own) { return *static_cast<uint8_t* const*>(own); }

// Argument n is read from the 4-byte slot at frame + 8 + 4 * (n - 1), above the saved frame
// pointer and the return address: number 1 gives offset 8, number 3 offset 16. Callers rule out
// numbers below 1 first.
void* argument_address(const uint8_t* frame, int number) {
    void* a;
    std::memcpy(&a, frame + 8 + 4 * (number - 1), sizeof a);
    return a;
}

}  // namespace

// Must stay out of line: frame address 0 has to be this service's own frame, whose first word
// leads to the asking routine's. A null argument_number counts as 0 and ends in ZAR0503.
extern "C" __attribute__((noinline)) void ZARGSI(uint16_t* argument_number, int32_t* kind, int32_t* current,
                                                 int32_t* maximum, ConditionToken* feedback) {
    const uint8_t* frame = asking_frame(__builtin_frame_address(0));
    int number = argument_number ? *argument_number : 0;
    bool marked = false;
    const void* descriptor =
        number >= 1 ? zar2_marked_descriptor(frame, zar2_true_return_address(frame), number, &marked) : nullptr;
    if (number < 1)
        return zar2_result_store(feedback, ctv::ZAR0503);
    // An unmarked call is answered as character data of maximum 80, together with ZAR0502;
    // *current is not written.
    if (!marked) {
        *kind = kKindChar;
        *maximum = 80;
        return zar2_result_store(feedback, ctv::ZAR0502);
    }
    // The call is marked but has no descriptor for this number: only *kind is set.
    if (!descriptor) {
        *kind = kKindNone;
        return zar2_result_store(feedback, ctv::ZAR0502);
    }
    Zar2StringArgument a = zar2_examine_string(descriptor, argument_address(frame, number));
    *kind = a.kind;
    int32_t c = 0, m = 0;
    int result = zar2_string_lengths(a, &c, &m);
    // For a non-string the lengths are withheld, yet the token from zar2_string_lengths is still
    // reported.
    if (a.kind != kKindNotString) {
        *current = c;
        *maximum = m;
    }
    zar2_result_store(feedback, result);
}

extern "C" __attribute__((noinline)) void ZARDOD(uint16_t* argument_number, uint32_t* byte0, uint32_t* byte1,
                                                 uint32_t* byte2, uint32_t* byte3, uint32_t* word,
                                                 ConditionToken* feedback) {
    const uint8_t* frame = asking_frame(__builtin_frame_address(0));
    int number = argument_number ? *argument_number : 0;
    if (number < 1)
        return zar2_result_store(feedback, ctv::ZAR0503);
    bool marked = false;
    const auto* d = static_cast<const uint8_t*>(
        zar2_marked_descriptor(frame, zar2_true_return_address(frame), number, &marked));
    // The descriptor alone decides here, marked is not consulted; on failure no output is written.
    if (!d)
        return zar2_result_store(feedback, ctv::ZAR0502);
    *byte0 = d[0];
    *byte1 = d[1];
    *byte2 = d[2];
    *byte3 = d[3];
    std::memcpy(word, d + 4, 4);
    zar2_result_store(feedback, ctv::kSuccess);
}

// Needs neither marker nor descriptor: *result is 1 when the argument's slot holds a non-null
// pointer, else 0.
extern "C" __attribute__((noinline)) void ZARTSTA(int32_t* result, uint16_t* argument_number,
                                                  ConditionToken* feedback) {
    const uint8_t* frame = asking_frame(__builtin_frame_address(0));
    int number = argument_number ? *argument_number : 0;
    if (number < 1)
        return zar2_result_store(feedback, ctv::ZAR0503);
    *result = argument_address(frame, number) != nullptr;
    zar2_result_store(feedback, ctv::kSuccess);
}
