// The song is a circle: what sounds past its last sample carries on at its first, for a voice
// and for the effects' tails. That is what makes the loop seamless.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "resources/song/effects.h"
#include "resources/song/song_mix.h"
#include "resources/song/tonal_voices.h"

namespace {

constexpr int kCompared = 3 * kSongSampleRate;  // samples of each response compared
constexpr int kBeforeTheSeam = 1000;            // where the clicks go, before the end of the warm-up

// The mix over the positions from `start` on, kCompared of them (across the song's end if need
// be), rendered in spans that end where the song does.
std::vector<double> RenderFrom(int start, void (*play)()) {
    std::vector<double> mix(kCompared);
    std::vector<float> reverb(kCompared);
    std::vector<float> echo(kCompared);
    std::vector<float> duck(kCompared);
    for (int at = 0; at < kCompared;) {
        const int first = (start + at) % kSongSampleCount;
        const int count = std::min(kCompared - at, kSongSampleCount - first);
        SongSpan span{first, first + count, mix.data() + at, reverb.data() + at, echo.data() + at,
                      duck.data() + at, false};
        CurrentSpan = &span;
        ResetTonalVoices();
        play();
        at += count;
    }
    return mix;
}

long long gNoteTick;

void PlayLongBassNote() { PlayBass(gNoteTick, 2 * kTicksPerBar, 45, 1.0, 1.0); }

TEST(SongCircle, NoteCrossingTheEndGoesOnAtTheStart) {
    // A two-bar bass note from the song's last beat, and the same note in mid-song.
    gNoteTick = kSongTicks - kTicksPerBeat;
    const std::vector<double> acrossTheSeam = RenderFrom(TickStartSample(gNoteTick), PlayLongBassNote);
    gNoteTick = kSongTicks / 2;
    const std::vector<double> midSong = RenderFrom(TickStartSample(gNoteTick), PlayLongBassNote);

    const int pastTheSeam = kSongSampleCount - TickStartSample(kSongTicks - kTicksPerBeat) + 100;
    EXPECT_NE(acrossTheSeam[pastTheSeam], 0.0);  // the note reached past the seam
    double largest = 0.0;
    int differences = 0;
    for (int k = 0; k < kCompared; ++k) {
        largest = std::fmax(largest, std::fabs(midSong[k]));
        differences += acrossTheSeam[k] != midSong[k];
    }
    EXPECT_GT(largest, 0.1);
    EXPECT_EQ(differences, 0);
}

// One effect as the generator runs it: a warm-up over the song's end, then the song from its
// first sample; and in mid-song, a stretch at a time.
struct EffectCase {
    const char* name;
    // Runs the effect from silence over `warmUp` (nothing out), then over `send` into `mix`.
    void (*run)(const std::vector<float>& warmUp, const std::vector<float>& send, std::vector<double>& mix);
};

void PrintTo(const EffectCase& effect, std::ostream* out) { *out << effect.name; }

void RunTheEcho(const std::vector<float>& warmUp, const std::vector<float>& send, std::vector<double>& mix) {
    static EchoState echo;
    StartEcho(echo);
    WarmEcho(echo, warmUp.data(), static_cast<int>(warmUp.size()));
    std::vector<float> roomSend(send.size());
    // In two stretches, as two spans would have it.
    const int half = static_cast<int>(send.size()) / 2;
    RunEcho(echo, send.data(), mix.data(), roomSend.data(), half);
    RunEcho(echo, send.data() + half, mix.data() + half, roomSend.data() + half, static_cast<int>(send.size()) - half);
}

void RunTheRoom(const std::vector<float>& warmUp, const std::vector<float>& send, std::vector<double>& mix) {
    static RoomState room;
    StartRoom(room);
    WarmRoom(room, warmUp.data(), static_cast<int>(warmUp.size()));
    const int half = static_cast<int>(send.size()) / 2;
    RunRoom(room, send.data(), mix.data(), half);
    RunRoom(room, send.data() + half, mix.data() + half, static_cast<int>(send.size()) - half);
}

class SongCircleEffects : public ::testing::TestWithParam<EffectCase> {};

TEST_P(SongCircleEffects, TailOfAClickJustBeforeTheEndRingsOnFromTheStart) {
    const EffectCase& effect = GetParam();
    // In mid-song: the click, then its tail, both in the pass.
    std::vector<float> silence(kWarmUpSamples);
    std::vector<float> send(kBeforeTheSeam + kCompared);
    send[0] = 1.0f;
    std::vector<double> midSong(send.size());
    effect.run(silence, send, midSong);

    // Before the seam: the click in the warm-up, its tail heard from the song's first sample.
    std::vector<float> warmUp(kWarmUpSamples);
    warmUp[kWarmUpSamples - kBeforeTheSeam] = 1.0f;
    std::vector<double> fromTheStart(kCompared);
    effect.run(warmUp, std::vector<float>(kCompared), fromTheStart);

    double difference = 0.0;
    double largest = 0.0;
    for (int k = 0; k < kCompared; ++k) {
        difference = std::fmax(difference, std::fabs(fromTheStart[k] - midSong[kBeforeTheSeam + k]));
        largest = std::fmax(largest, std::fabs(midSong[kBeforeTheSeam + k]));
    }
    EXPECT_GT(largest, 0.01) << effect.name;
    EXPECT_LT(difference, 1e-9 * largest) << effect.name;
}

INSTANTIATE_TEST_SUITE_P(EchoAndRoom, SongCircleEffects,
                         ::testing::Values(EffectCase{"Echo", RunTheEcho}, EffectCase{"Room", RunTheRoom}),
                         [](const ::testing::TestParamInfo<EffectCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(SongCircle, DcBlockerCarriesItsStateAcrossTheSeam) {
    // A step of DC that has been on through the song's last seconds: the blocker has long
    // settled, and from the start it sees the step back to 0.
    const std::vector<double> step(kWarmUpSamples, 1.0);
    DcBlockerState blocker;
    StartDcBlocker(blocker);
    WarmDcBlocker(blocker, step.data(), kWarmUpSamples);
    EXPECT_LT(std::fabs(blocker.lastOutput), 1e-6);
    double atTheStart = 0.0;
    RunDcBlocker(blocker, &atTheStart, 1);
    EXPECT_LT(std::fabs(atTheStart + 1.0), 1e-6);
}

TEST(SongCircle, RoomAfterSilenceIsTheWarmUpOfSilence) {
    // The guess the generator starts the room from is exactly what a warm-up over silence leaves.
    for (const int samples : {0, 1, 1116, 1617, 44100, kWarmUpSamples}) {
        static RoomState warmed;
        static RoomState after;
        StartRoom(warmed);
        const std::vector<float> silence(samples);
        WarmRoom(warmed, silence.data(), samples);
        StartRoomAfterSilence(after, samples);
        EXPECT_TRUE(SameRoom(warmed, after)) << samples << " samples";
    }
}

}  // namespace
