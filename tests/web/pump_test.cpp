// The real pump thread against a player on the test's thread. The pump's sleep between passes
// waits for the test, which plays 10 ms of the stream meanwhile (and lets 10 ms pass, as a device
// would): what the player takes is then the fill function's stream, unbroken, whatever the
// scheduling. Run under ThreadSanitizer, this is where a race between the two would show.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audio/sound_server.h"
#include "platform/backend_shared/play_clock.h"
#include "tests/web/native_host.h"
#include "tests/web/ring_player_stand_in.h"

namespace {

HWND__ gWindow;
std::atomic<int> gFilled;  // samples written by the fill function
std::atomic<int> gSleeps;  // sleeps the pump has begun, one after each pass
std::atomic<int> gWakes;   // sleeps the test has let end

// NOTE: runs on the pump thread.
void FillCounting(int16_t* samples, DWORD bytes) {
    for (DWORD i = 0; i < bytes / 2; ++i) samples[i] = static_cast<int16_t>(gFilled.fetch_add(1) + 1);
}

// NOTE: runs on the pump thread.
void SleepUntilWoken(DWORD) {
    const int sleep = gSleeps.fetch_add(1) + 1;
    while (gWakes.load() < sleep) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// Until the pump has made `passes` passes and sleeps after the last.
void WaitForPasses(int passes) {
    while (gSleeps.load() < passes) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

TEST(WebSoundServer, ThePumpFillsWhatThePlayerHasPlayed) {
    qz_web_set_sound(1);
    gSleepHook = SleepUntilWoken;
    static SoundServer server(&gWindow);  // outlives its thread
    ASSERT_TRUE(server.Start(FillCounting));

    constexpr int kSamplesPerStep = 441;
    constexpr int kSteps = 60;
    std::vector<int16_t> played;
    for (int step = 1; step <= kSteps; ++step) {
        WaitForPasses(step);
        const std::vector<int16_t> taken = PlayRing(kSamplesPerStep);
        played.insert(played.end(), taken.begin(), taken.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        gWakes.store(step);
    }
    WaitForPasses(kSteps + 1);
    const int filled = gFilled.load();
    server.RequestStop();
    gWakes.store(kSteps + 1);
    for (int wait = 0; wait < 5000 && server.IsRunning(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(server.IsRunning()) << "the pump thread did not stop";
    gSleepHook = nullptr;

    int broken = 0;
    for (size_t i = 0; i < played.size(); ++i) broken += played[i] != static_cast<int16_t>(i + 1);
    EXPECT_EQ(broken, 0) << "of " << played.size() << " samples played, the stream from its first sample on";
    // Each pass filled just what had been played, but for the reserve the position keeps behind
    // the player while its next quantum is due.
    const int handedOut = static_cast<int>(kRingBytes / 2 + played.size());
    EXPECT_LE(filled, handedOut);
    EXPECT_GE(filled, handedOut - static_cast<int>(kDueReserveBytes / 2));
}

}  // namespace
