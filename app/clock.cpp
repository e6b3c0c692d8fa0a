// The millisecond clock, on the performance counter: no setting of the time of day (a user's,
// a time server's step) moves it, so the show's motion and fade never see time go back.
#include <cstdint>

#include "app/shell.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;

int64_t gTicksPerSecond;  // the counter's frequency, fixed at boot
bool gClockStarted;
int32_t gLastCount;
int64_t gUnwrappedCount;  // ms; equals the 32-bit count until it first wraps

int32_t ReadMillisecondCount() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t ticks = now.QuadPart;
    // In two parts, so that a counter of many days at a high frequency cannot overflow.
    const int64_t ms =
        ticks / gTicksPerSecond * kMsPerSecond + ticks % gTicksPerSecond * kMsPerSecond / gTicksPerSecond;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

}  // namespace

double MillisecondClock() {
    if (!gClockStarted) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        gTicksPerSecond = frequency.QuadPart;
        gClockStarted = true;
        gLastCount = ReadMillisecondCount();
        gUnwrappedCount = gLastCount;
        return static_cast<double>(gUnwrappedCount);
    }
    const int32_t count = ReadMillisecondCount();
    // The step since the last reading, taken across the count's wrap. A step back (a counter
    // that misbehaves) is not followed: the clock stands for that reading and runs on from there.
    const int32_t step = static_cast<int32_t>(static_cast<uint32_t>(count) - static_cast<uint32_t>(gLastCount));
    if (step > 0) gUnwrappedCount += step;
    gLastCount = count;
    return static_cast<double>(gUnwrappedCount);
}
