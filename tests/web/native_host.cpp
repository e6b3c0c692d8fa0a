// What the browser gives the backend, for running it natively: the wall clock, sleeping, and
// waiting on a field of the bridge (by polling, which is all a test needs).
#include <chrono>
#include <thread>

#include "platform/web/web_backend.h"
#include "tests/web/native_host.h"

namespace {

using FileTimeUnits = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;  // 100 ns
constexpr uint64_t kUnixEpochInFileTime = 116'444'736'000'000'000;

}  // namespace

void (*gSleepHook)(DWORD milliseconds);

uint64_t BackendFileTimeNow() {
    const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochInFileTime +
           static_cast<uint64_t>(std::chrono::duration_cast<FileTimeUnits>(sinceUnixEpoch).count());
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

uint64_t WebMonotonicMicros() {
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(sinceStart).count());
}
