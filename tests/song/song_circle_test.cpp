// The song is a circle: what sounds past its last sample carries on at its first, for a voice
// and for the effects' tails. That is what makes the loop seamless.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "resources/song/effects.h"
#include "resources/song/song_mix.h"
#include "resources/song/tonal_voices.h"

namespace {

constexpr int kCompared = 3 * kSongSampleRate;  // samples of each response compared
constexpr int kNearTheEnd = kSongSampleCount - 1000;
constexpr int kMidSong = kSongSampleCount / 2;

double Response[kCompared];

int Wrapped(long long position) {
    return static_cast<int>(position % kSongSampleCount);
}

void KeepResponse(int start) {
    for (int k = 0; k < kCompared; ++k) {
        Response[k] = MixBus[Wrapped(static_cast<long long>(start) + k)];
    }
}

// Largest difference between the kept response and the one in MixBus from `start`, and the
// response's own largest magnitude.
void CompareResponse(int start, double* largestDifference, double* largestValue) {
    *largestDifference = 0.0;
    *largestValue = 0.0;
    for (int k = 0; k < kCompared; ++k) {
        const double value = MixBus[Wrapped(static_cast<long long>(start) + k)];
        *largestDifference = std::fmax(*largestDifference, std::fabs(value - Response[k]));
        *largestValue = std::fmax(*largestValue, std::fabs(Response[k]));
    }
}

TEST(SongCircle, NoteCrossingTheEndGoesOnAtTheStart) {
    // A two-bar bass note from the song's last beat, and the same note in mid-song.
    const long long lastBeat = kSongTicks - kTicksPerBeat;
    const long long midBeat = kSongTicks / 2;
    ClearMix();
    ResetTonalVoices();
    PlayBass(lastBeat, 2 * kTicksPerBar, 45, 1.0, 1.0);
    KeepResponse(TickStartSample(lastBeat));
    EXPECT_NE(MixBus[100], 0.0);  // the note reached past the seam

    ClearMix();
    ResetTonalVoices();
    PlayBass(midBeat, 2 * kTicksPerBar, 45, 1.0, 1.0);
    double difference = 0.0;
    double largest = 0.0;
    CompareResponse(TickStartSample(midBeat), &difference, &largest);
    EXPECT_GT(largest, 0.1);
    EXPECT_EQ(difference, 0.0);
}

struct EffectCase {
    const char* name;
    float* send;  // where the click goes in
    void (*run)();
};

void PrintTo(const EffectCase& effect, std::ostream* out) {
    *out << effect.name;
}

class SongCircleEffects : public ::testing::TestWithParam<EffectCase> {};

TEST_P(SongCircleEffects, TailOfAClickJustBeforeTheEndRingsOnFromTheStart) {
    const EffectCase& effect = GetParam();
    ClearMix();
    effect.send[kMidSong] = 1.0f;
    effect.run();
    KeepResponse(kMidSong);

    ClearMix();
    effect.send[kNearTheEnd] = 1.0f;
    effect.run();
    double difference = 0.0;
    double largest = 0.0;
    CompareResponse(kNearTheEnd, &difference, &largest);
    EXPECT_GT(largest, 0.01) << effect.name;
    EXPECT_LT(difference, 1e-9 * largest) << effect.name;
}

INSTANTIATE_TEST_SUITE_P(EchoAndRoom, SongCircleEffects,
                         ::testing::Values(EffectCase{"Echo", EchoSend, RunEcho},
                                           EffectCase{"Room", ReverbSend, RunReverb}),
                         [](const ::testing::TestParamInfo<EffectCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(SongCircle, DcBlockerCarriesItsStateAcrossTheSeam) {
    // A step of DC from the middle of the song to its end: its decay, seen from the start, is
    // the same as that of a step in mid-song.
    ClearMix();
    for (int i = kMidSong; i < kSongSampleCount; ++i) {
        MixBus[i] = 1.0;
    }
    RunDcBlocker();
    const double atTheStart = MixBus[0];
    const double lastValue = MixBus[kSongSampleCount - 1];
    EXPECT_LT(std::fabs(lastValue), 1e-6);                       // the blocker has long settled
    EXPECT_LT(std::fabs(atTheStart - (lastValue - 1.0)), 1e-6);  // and sees the step back to 0
}

}  // namespace
