// The monotonic clock and sleeping.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/sdl/sdl_backend.h"

namespace {

TEST(SdlClock, TheCounterHasMillisecondResolutionAndRunsAtItsFrequency) {
    // The show's clock takes whole ms of the counter: it needs steps finer than a millisecond to
    // move smoothly, and a frequency that says what a tick is.
    LARGE_INTEGER frequency, first, later;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&first));
    later = first;
    for (int i = 0; i < 1'000'000 && later.QuadPart == first.QuadPart; ++i) QueryPerformanceCounter(&later);
    EXPECT_GT(later.QuadPart, first.QuadPart);
    EXPECT_LT(later.QuadPart - first.QuadPart, frequency.QuadPart / 1000);

    constexpr DWORD kPause = 50;  // ms
    QueryPerformanceCounter(&first);
    Sleep(kPause);
    QueryPerformanceCounter(&later);
    EXPECT_GE(later.QuadPart - first.QuadPart, frequency.QuadPart * kPause / 1000);
}

TEST(SdlClock, SleepWaitsAtLeastAsLongAsAsked) {
    constexpr DWORD kPause = 25;  // ms
    const auto start = std::chrono::steady_clock::now();
    Sleep(kPause);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPause));
}

}  // namespace
