// The system time and sleeping.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/sdl/sdl_backend.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10'000'000;         // 100 ns
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;

TEST(SdlClock, FileTimeCountsFrom1601) {
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    const uint64_t units = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const int64_t unixSeconds = static_cast<int64_t>(units / kUnitsPerSecond) - kSecondsFrom1601To1970;
    EXPECT_GE(unixSeconds, before - 1);
    EXPECT_LE(unixSeconds, after + 1);
}

TEST(SdlClock, FileTimeHasMillisecondResolution) {
    // The show's clock divides by 10,000: it needs steps finer than a millisecond to move smoothly.
    const uint64_t first = BackendFileTimeNow();
    uint64_t later = first;
    for (int i = 0; i < 1'000'000 && later == first; ++i) later = BackendFileTimeNow();
    EXPECT_GT(later, first);
    EXPECT_LT(later - first, kUnitsPerSecond / 1000);
}

TEST(SdlClock, SleepWaitsAtLeastAsLongAsAsked) {
    constexpr DWORD kPause = 25;  // ms
    const auto start = std::chrono::steady_clock::now();
    Sleep(kPause);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPause));
}

}  // namespace
