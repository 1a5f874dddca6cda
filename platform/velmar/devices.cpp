// Printer devices as files named by environment variables, and a speaker that records tones.
#include "velmar/devices.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace velmar {
namespace {

// Printer names, in either case, lead to the path their environment variable holds when
// open_printer runs; the caller owns the descriptor until close_device. Tones make no sound: they
// gather in one process-wide list that g_tones_lock guards.
std::mutex g_tones_lock;
std::vector<Tone>& tones() {
    // Never deleted, so the list outlives static destruction and can still be used while the
    // process exits.
    static std::vector<Tone>* t = new std::vector<Tone>;
    return *t;
}

}  // namespace

ApiRet open_printer(const char* device, int* handle) {
    if (!device || !handle)
        return kErrorInvalidParameter;
    const char* variable = nullptr;
    if (strcasecmp(device, "LPT1") == 0)
        variable = "VELMAR_LPT1";
    else if (strcasecmp(device, "LPT2") == 0)
        variable = "VELMAR_LPT2";
    else if (strcasecmp(device, "LPT3") == 0)
        variable = "VELMAR_LPT3";
    else
        return kErrorFileNotFound;
    const char* path = std::getenv(variable);
    if (!path || !*path)
        return kErrorFileNotFound;
    // Without O_CREAT the path must already exist, and O_APPEND puts each write after what it
    // holds.
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return kErrorFileNotFound;
    *handle = fd;
    return kNoError;
}

ApiRet close_device(int handle) { return ::close(handle) == 0 ? kNoError : kErrorInvalidHandle; }

ApiRet sound_tone(uint32_t frequency, uint32_t duration_ms) {
    std::lock_guard<std::mutex> g(g_tones_lock);
    tones().push_back({frequency, duration_ms});
    return kNoError;
}

std::vector<Tone> tones_sounded() {
    std::lock_guard<std::mutex> g(g_tones_lock);
    // The copy is made before the guard lets go of the lock.
    return tones();
}

}  // namespace velmar
