// Device services: the printer devices "LPT1" to "LPT3" opened as files, and the speaker.
//
// Headless, a printer is the file that the environment variable VELMAR_LPT1 (VELMAR_LPT2,
// VELMAR_LPT3) names: a device whose variable is unset, or whose file does not exist, does not
// exist. Text written to it is appended. The speaker sounds nothing: each tone is recorded, so
// that tests can see which were asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "velmar/velmar.h"

namespace velmar {

// Opens an existing printer device ("LPT1".."LPT3", any case) for shared writing; the handle
// serves put_message and close_device.
ApiRet open_printer(const char* device, int* handle);
ApiRet close_device(int handle);

// Sounds a tone of the frequency in hertz for the duration in milliseconds.
ApiRet sound_tone(uint32_t frequency, uint32_t duration_ms);
struct Tone {
    uint32_t frequency, duration_ms;
};
std::vector<Tone> tones_sounded();

}  // namespace velmar
