// The wall clock and sleeping.
#include <chrono>
#include <thread>

#include "platform/sdl/sdl_backend.h"

namespace {

using FileTimeUnits = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;  // 100 ns
constexpr uint64_t kUnixEpochInFileTime = 116'444'736'000'000'000;  // 1970-01-01 counted from 1601-01-01

}  // namespace

uint64_t BackendFileTimeNow() {
    const auto sinceUnixEpoch = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochInFileTime +
           static_cast<uint64_t>(std::chrono::duration_cast<FileTimeUnits>(sinceUnixEpoch).count());
}

void BackendSleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
