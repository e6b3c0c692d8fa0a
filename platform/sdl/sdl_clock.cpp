// The monotonic clock and sleeping.
#include <chrono>
#include <thread>

#include "platform/sdl/sdl_backend.h"

namespace {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;  // 100 ns

}  // namespace

// steady_clock is CLOCK_MONOTONIC: setting the time of day leaves it alone.
uint64_t BackendMonotonicNow() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<Ticks>(sinceStart).count());
}

void BackendSleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
