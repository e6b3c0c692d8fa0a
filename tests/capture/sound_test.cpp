// The sound the recording keeps: silence while the start-up hold lasts, then the song exactly,
// then, after the exit request, the song fading to silence. The passes fall at the same clock
// readings whatever the frame rate, so the song starts at the same sample at any rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/capture/capture_harness.h"

using namespace capturetest;

namespace {

constexpr int64_t kRingSamples = 4096;  // 8,192 bytes
constexpr double kSamplesPerMs = 44.1;
// The first pass fills the whole ring (the first of 15 held fills); each pass after it, 20 ms
// on, fills the 1,764 bytes just played, in two fills where the span wraps. The 15th fill comes
// in the 12th pass, at ring bytes 3,020..4,783, which the device plays next on its fourth round.
constexpr int64_t kSongStart = 3 * kRingSamples + 3020 / 2;
constexpr double kExitMs = 1500;  // on a pass, and on a frame at the rates tried
constexpr double kFadeMs = 500;   // Volume = 1 - 0.005 x 0.4 x ms since the request

// The gain the samples of [from, from + count) were scaled by, as a least-squares fit.
double GainOver(const std::vector<int16_t>& recorded, const std::vector<int16_t>& song, int64_t from, int64_t count) {
    double both = 0, songOnly = 0;
    for (int64_t i = from; i < from + count; ++i) {
        const double s = song[static_cast<size_t>(i - kSongStart)];
        both += recorded[static_cast<size_t>(i)] * s;
        songOnly += s * s;
    }
    return songOnly > 0 ? both / songOnly : 0;
}

class RecordedSound : public ::testing::TestWithParam<int> {};

TEST_P(RecordedSound, IsTheSongAfterTheHoldThenFadesAfterTheExit) {
    const int fps = GetParam();
    ScratchFolder scratch;
    // A tall screen, so that the fall outlasts the fade and the recording reaches silence.
    const RunResult run = RunCapture({"--seconds", "4", "--exit-at", "1.5", "--desktop", "640x2000", "--fps",
                                      std::to_string(fps), "--wav", scratch / "sound.wav"});
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    Wav wav;
    ASSERT_TRUE(ReadWav(scratch / "sound.wav", &wav));
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.bits, 16);
    const std::vector<int16_t> song = ReadSong();
    ASSERT_GT(song.size(), 200000u);

    const std::vector<int16_t>& played = wav.samples;
    const int64_t untouchedEnd = static_cast<int64_t>(kExitMs * kSamplesPerMs) + kRingSamples;
    const int64_t silentFrom =
        static_cast<int64_t>((kExitMs + kFadeMs + 20 + 1000.0 / fps) * kSamplesPerMs) + kRingSamples;
    ASSERT_GT(static_cast<int64_t>(played.size()), silentFrom + 4410);

    for (int64_t i = 0; i < kSongStart; ++i) ASSERT_EQ(played[i], 0) << "at sample " << i;
    // What a pass writes is heard one ring later, so the song plays untouched until then.
    for (int64_t i = kSongStart; i < untouchedEnd; ++i)
        ASSERT_EQ(played[i], song[i - kSongStart]) << "at sample " << i;

    // Then: the song times a gain that only falls, truncated toward zero, down to silence.
    for (int64_t i = untouchedEnd; i < static_cast<int64_t>(played.size()); ++i) {
        const int s = song[i - kSongStart];
        const int p = played[i];
        ASSERT_LE(std::abs(p), std::abs(s)) << "at sample " << i;
        ASSERT_TRUE(p == 0 || (p > 0) == (s > 0)) << "at sample " << i;
        if (i >= silentFrom) {
            ASSERT_EQ(p, 0) << "at sample " << i;
        }
    }
    constexpr int64_t kPassSamples = 882;  // 20 ms
    double previous = 1.0;
    bool sawPartial = false;
    for (int64_t from = untouchedEnd; from + kPassSamples <= silentFrom; from += kPassSamples) {
        const double gain = GainOver(played, song, from, kPassSamples);
        EXPECT_LE(gain, previous + 0.002) << "the fade rose at sample " << from;
        if (gain > 0.1 && gain < 0.9) sawPartial = true;
        previous = gain;
    }
    EXPECT_TRUE(sawPartial) << "the sound went from full to silent without a fade";
}

INSTANTIATE_TEST_SUITE_P(AtFrameRates, RecordedSound, ::testing::Values(60, 24),
                         [](const ::testing::TestParamInfo<int>& tried) { return std::to_string(tried.param) + "fps"; });

}  // namespace
