// Line numbers for code addresses, from the debug information of the module (section
// zar_debug, handed over by the module's start-up routine).
#pragma once

#include "internal.h"
#include "rbcore/services.h"


// How many times a module's debug information was read (once per module for the process).
uint32_t zar2_line_info_reads();
