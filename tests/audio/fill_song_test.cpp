// FillSong: the start-up hold, the volume's truncation, the song's loop and the history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "audio/load_song.h"
#include "audio/song_playback.h"
#include "state/shared_state.h"
#include "tests/audio/song_pattern.h"

namespace {

constexpr int16_t kUntouched = 0x5A5A;
constexpr int kRegionSamples = 8;

class FillSongTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kPatternSamples; ++i) SongBuffer[i] = PatternSample(i);
        for (int i = kSongLength - kPatternSamples; i < kSongLength; ++i) SongBuffer[i] = PatternSample(i);
        PlayPosition = 0;
        Volume.store(1.0);
        StartupHoldCount = kStartupHoldCalls;
        for (std::atomic<int16_t>& entry : SampleHistory.samples) entry.store(0);
        SampleHistory.writeCounter.store(0);
        std::fill(std::begin(region), std::end(region), kUntouched);
    }

    static void EndHold() { StartupHoldCount = -1; }

    static constexpr int kPatternSamples = 4096;  // at each end of the song
    int16_t region[kRegionSamples];
};

TEST_F(FillSongTest, TheFifteenthCallIsTheFirstThatWritesAndEveryLaterOneWrites) {
    for (int call = 1; call < 15; ++call) {
        SCOPED_TRACE(call);
        FillSong(region, sizeof region);
        for (int16_t sample : region) ASSERT_EQ(sample, kUntouched);
        ASSERT_EQ(PlayPosition, 0);
        ASSERT_EQ(SampleHistory.writeCounter.load(), 0u);
    }
    for (int call = 15; call < 40; ++call) {
        SCOPED_TRACE(call);
        FillSong(region, sizeof region);
        const int first = (call - 15) * kRegionSamples;
        for (int i = 0; i < kRegionSamples; ++i) ASSERT_EQ(region[i], PatternSample(first + i));
        ASSERT_EQ(PlayPosition, first + kRegionSamples);
    }
}

struct VolumeCase {
    double volume;
    int16_t song;
    int16_t out;
};

TEST_F(FillSongTest, TheSongTimesVolumeIsTruncatedTowardZeroIntoRingAndHistory) {
    const VolumeCase cases[] = {
        {1.0, -3, -3},          {1.0, 32767, 32767},   {1.0, -32768, -32768}, {0.5, -3, -1},
        {0.5, 3, 1},            {0.5, -32768, -16384}, {0.999, -1, 0},        {0.75, 32767, 24575},
        {0.25, -32767, -8191},  {0.0, 12345, 0},       {0.0, -1, 0},
        {1.0 - static_cast<double>(0.005f) * 0.4 * 7, -20000, -19720},
        // A volume out of 0..1 (which the frame loop never stores) is taken as its nearest end:
        // 30000 x 1.28 would wrap to -27136.
        {1.28, 30000, 30000},   {1.28, -32768, -32768}, {1e9, -1, -1},         {-0.5, 12345, 0},
    };
    EndHold();
    uint32_t written = 0;
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " x " << c.song);
        SongBuffer[PlayPosition] = c.song;
        Volume.store(c.volume);
        FillSong(region, sizeof region[0]);
        EXPECT_EQ(region[0], c.out);
        EXPECT_EQ(region[1], kUntouched);
        EXPECT_EQ(SampleHistory.samples[written].load(), c.out);
        EXPECT_EQ(SampleHistory.writeCounter.load(), ++written);
    }
}

TEST_F(FillSongTest, AfterTheSongsLastSampleComesItsFirst) {
    EndHold();
    PlayPosition = kSongLength - 2;
    FillSong(region, 4 * sizeof region[0]);
    EXPECT_EQ(region[0], PatternSample(9337335));
    EXPECT_EQ(region[1], PatternSample(9337336));
    EXPECT_EQ(region[2], PatternSample(0));
    EXPECT_EQ(region[3], PatternSample(1));
    EXPECT_EQ(region[4], kUntouched);
    EXPECT_EQ(PlayPosition, 2);
}

TEST_F(FillSongTest, OnlyWholeSamplesAreWrittenAndNoBytesWriteNothing) {
    EndHold();
    FillSong(region, 0);
    EXPECT_EQ(region[0], kUntouched);
    EXPECT_EQ(PlayPosition, 0);
    EXPECT_EQ(SampleHistory.writeCounter.load(), 0u);

    FillSong(region, 5);
    EXPECT_EQ(region[0], PatternSample(0));
    EXPECT_EQ(region[1], PatternSample(1));
    EXPECT_EQ(region[2], kUntouched);
    EXPECT_EQ(PlayPosition, 2);
    EXPECT_EQ(SampleHistory.writeCounter.load(), 2u);
}

TEST_F(FillSongTest, TheHistoryCounterWrapsAt2To32AndTheEntriesStayInOrder) {
    EndHold();
    SampleHistory.writeCounter.store(0xFFFFFFFEu);
    FillSong(region, 4 * sizeof region[0]);
    EXPECT_EQ(SampleHistory.writeCounter.load(), 2u);
    EXPECT_EQ(SampleHistory.samples[16382].load(), PatternSample(0));
    EXPECT_EQ(SampleHistory.samples[16383].load(), PatternSample(1));
    EXPECT_EQ(SampleHistory.samples[0].load(), PatternSample(2));
    EXPECT_EQ(SampleHistory.samples[1].load(), PatternSample(3));
    EXPECT_EQ(SampleHistory.samples[2].load(), 0);
}

}  // namespace
