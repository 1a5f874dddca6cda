// What a fuzz driver gives the engine (tests/fuzz/engine/engine.cpp): the target, called once
// per input, and optionally a set-up run once before the first input and extra dictionary
// tokens. Inputs are at most the engine's maximum length; the data are not NUL-ended.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Runs the parser on one input. The return value is ignored.
int fuzz_target(const uint8_t* data, size_t size);
// Set-up before the first input (a heap, a thread control block, a scratch folder).
void fuzz_setup();
// Tokens the mutator inserts besides those it collects from the corpus: a null-ended list.
extern const char* const fuzz_dictionary[];
}
