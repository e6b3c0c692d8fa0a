// The millisecond clock.
#include <cstdint>

#include "app/shell.h"

namespace {

constexpr uint64_t kFileTimeUnitsPerMs = 10000;  // 100 ns units

int32_t ReadMillisecondCount() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t units = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<int32_t>(static_cast<uint32_t>(units / kFileTimeUnitsPerMs));
}

bool gClockStarted;
int32_t gLastCount;
int64_t gUnwrappedCount;  // ms; equals the 32-bit count until it first wraps

}  // namespace

double MillisecondClock() {
    const int32_t count = ReadMillisecondCount();
    if (!gClockStarted) {
        gClockStarted = true;
        gUnwrappedCount = count;
    } else {
        // A signed step, so a wall clock set back a little moves time back instead of 49 days on.
        gUnwrappedCount += static_cast<int32_t>(static_cast<uint32_t>(count) - static_cast<uint32_t>(gLastCount));
    }
    gLastCount = count;
    return static_cast<double>(gUnwrappedCount);
}
