// The pre-initialised run-time interface inside the core.
#pragma once

#include "internal.h"

// Deactivates the calling thread; frame is the frame whose return-address slot gets the saved
// activation return address back (the activated routine's, or the trampoline's placeholder).
extern "C" __attribute__((visibility("hidden"))) void zar2_deactivate(uint8_t* frame);
extern "C" void za2dacta();

// Private mark in flags 2 of a block that _ZAR2ACTV made (and _ZAR2DACT frees).
inline constexpr uint8_t kThreadMadeByActivation = 0x40;
// Private mark in flags 2 of a block whose main-thread flag _ZAR2ACTV cleared.
inline constexpr uint8_t kThreadMainCleared = 0x20;
