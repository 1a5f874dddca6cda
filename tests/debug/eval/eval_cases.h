// What the two parts of the evaluator's process test share: the diagnostics printer and the
// table of operations (eval_operations.cpp).
#pragma once

#include <cstdint>

#define LOCAL extern "C" __attribute__((visibility("hidden")))

// Prints a diagnostic with its inserts ("  diagnostic 1040 [ZERODIVIDE] [320]").
int32_t print_diagnostic(int32_t code, const char* const* inserts, uint32_t count);
int32_t drop_listing(const char*, uint32_t);

// The operations: fixed cases printed, random ones held to the Python oracle.
void eval_operations();
