// What the browser gives the backend, for running it natively: the monotonic clock, sleeping, and
// waiting on a field of the bridge (by polling, which is all a test needs).
#include <chrono>
#include <thread>

#include "platform/web/web_backend.h"
#include "tests/web/native_host.h"

namespace {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;  // 100 ns

}  // namespace

void (*gSleepHook)(DWORD milliseconds);

uint64_t BackendMonotonicNow() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<Ticks>(sinceStart).count());
}

void BackendSleep(DWORD milliseconds) {
    if (gSleepHook != nullptr) {
        gSleepHook(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void WebWaitWhileEqual(std::atomic<int32_t>& value, int32_t expected, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (value.load() == expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void WebNotify(std::atomic<int32_t>&) {}

