// Line numbers for code addresses, from the debug information of the module (section
// zar_debug, handed over by the module's start-up routine).
#pragma once

#include "core/internal.h"

extern "C" {
void _ZAR2GLN(void** code, uint32_t* line, uint32_t* word1, uint32_t* word2, ConditionToken* feedback);
uint32_t _ZAR2GEIP(uint32_t line, void* routine, ConditionToken* feedback);
void _ZAR2GSLT(void* routine, uint32_t ignored, uint32_t** array, ConditionToken* feedback);
}

// How many times a module's debug information was read (once per module for the process).
uint32_t zar2_line_info_reads();
