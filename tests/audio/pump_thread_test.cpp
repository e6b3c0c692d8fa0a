// The real pump thread feeding the song into the scripted device while the main thread moves
// the play position, reads the history and writes the volume, as the show's frame loop does.
// Run under ThreadSanitizer, this is where a data race between the two would show.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/scripted/scripted.h"
#include "platform/scripted/scripted_sound.h"
#include "audio/load_song.h"
#include "audio/song_playback.h"
#include "audio/sound_server.h"
#include "state/shared_state.h"
#include "tests/audio/song_pattern.h"

namespace {

using scripted::SoundCall;
using scripted::SoundOp;

constexpr int kSongSamplesUsed = 1 << 16;
constexpr DWORD kBytesPerStep = 882;  // 10 ms of the stream, in whole samples as a device moves
constexpr int kSteps = 40;            // of 10 ms each

HWND__ gWindow;

TEST(PumpThread, StreamsTheSongInRingOrderWhileTheMainThreadReadsTheHistory) {
    scripted::SoundScript script;
    script.autoAdvanceBytes = 0;
    scripted::StartSound(script);
    for (int i = 0; i < kSongSamplesUsed; ++i) SongBuffer[i] = PatternSample(i);
    PlayPosition = 0;
    Volume.store(1.0);
    StartupHoldCount = kStartupHoldCalls;

    static SoundServer server(&gWindow);  // outlives its thread
    ASSERT_TRUE(server.Start(FillSong));

    DWORD play = 0;
    long observed = 0;
    for (int step = 0; step < kSteps; ++step) {
        play = (play + kBytesPerStep) % kRingBytes;
        scripted::SetSoundPlayPosition(play);
        // The renderer's reads, for the race detector to see against the pump's writes.
        const uint32_t counter = SampleHistory.writeCounter.load();
        for (uint32_t back = 1; back <= 64 && back <= counter; ++back)
            observed += SampleHistory.samples[(counter - back) % kHistoryLength].load();
        Volume.store(1.0);  // the frame loop's write, of the value the song is checked against
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.RequestStop();
    for (int wait = 0; wait < 5000 && server.IsRunning(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(server.IsRunning()) << "the pump thread did not stop";
    (void)observed;

    // The pump thread has ended: its record and the history are settled.
    const scripted::SoundRecord& record = scripted::CurrentSoundRecord();
    ASSERT_LT(record.callCount, scripted::kMaxSoundCalls);
    std::vector<SoundCall> locks;
    for (int i = 0; i < record.callCount; ++i) {
        const SoundCall& call = record.calls[i];
        if (call.op == SoundOp::Lock) locks.push_back(call);
        if (call.op == SoundOp::Unlock) {
            ASSERT_FALSE(locks.empty());
            EXPECT_EQ(call.region1, locks.back().region1);
            EXPECT_EQ(call.region2, locks.back().region2);
        }
    }
    ASSERT_GE(locks.size(), 10u) << "too few passes to see the song begin";

    // Each pass starts where the one before ended, and the regions go in ring order.
    DWORD cursor = 0;
    int regions = 0;
    DWORD songBytes = 0;
    for (const SoundCall& lock : locks) {
        EXPECT_EQ(lock.offset, cursor);
        EXPECT_EQ(lock.result, DS_OK);
        cursor = (cursor + lock.bytes) % kRingBytes;
        for (DWORD bytes : {lock.bytes1, lock.bytes2})
            if (bytes > 0 && ++regions >= kStartupHoldCalls) songBytes += bytes;
    }

    // The song went out from its first sample, once the hold was over.
    const uint32_t written = SampleHistory.writeCounter.load();
    EXPECT_EQ(written, songBytes / 2);
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, static_cast<uint32_t>(kSongSamplesUsed));
    const uint32_t kept = written < kHistoryLength ? written : kHistoryLength;
    for (uint32_t i = written - kept; i < written; ++i)
        ASSERT_EQ(SampleHistory.samples[i % kHistoryLength].load(), PatternSample(i)) << i;
    EXPECT_EQ(PlayPosition, static_cast<int>(written));
}

void FillNothing(int16_t*, DWORD) {}

TEST(PumpThread, SleepsTwentyMillisecondsBetweenPasses) {
    scripted::Start(scripted::Script{});  // a fresh record of the sleeps
    scripted::StartSound(scripted::SoundScript{});
    static SoundServer server(&gWindow);  // outlives its thread
    ASSERT_TRUE(server.Start(FillNothing));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server.RequestStop();
    for (int wait = 0; wait < 5000 && server.IsRunning(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(server.IsRunning()) << "the pump thread did not stop";

    // One sleep after each pass but the last: as many as the passes' position queries, less one.
    const scripted::Record& record = scripted::CurrentRecord();
    int passes = 0;
    const scripted::SoundRecord& sound = scripted::CurrentSoundRecord();
    for (int i = 0; i < sound.callCount && i < scripted::kMaxSoundCalls; ++i)
        passes += sound.calls[i].op == SoundOp::GetCurrentPosition;
    EXPECT_GE(record.sleeps, 5);
    EXPECT_EQ(record.sleeps, passes - 1);
    EXPECT_EQ(record.shortestSleepMs, 20u);
    EXPECT_EQ(record.longestSleepMs, 20u);
}

}  // namespace
