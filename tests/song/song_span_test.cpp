// Rendering a span at a time: where a voice meets a span, the noise skipped over the samples a
// span leaves out, and a voice cut into any spans giving the samples it gives in one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "resources/song/drums.h"
#include "resources/song/song_mix.h"
#include "resources/song/tonal_voices.h"
#include "resources/song/voice_parts.h"

namespace {

constexpr int kEnd = kSongSampleCount;

struct ReachCase {
    const char* name;
    int spanFirst, spanEnd;
    int start, length;
    SpanReach expected;
};

const ReachCase kReachCases[] = {
    {"wholly inside", 1000, 2000, 1200, 300, {0, 300}},
    {"starting inside, ending past", 1000, 2000, 1900, 300, {0, 100}},
    {"starting on the first sample", 1000, 2000, 1000, 5000, {0, 1000}},
    {"starting before, ending inside", 1000, 2000, 800, 300, {200, 300}},
    {"starting before, passing over", 1000, 2000, 500, 3000, {500, 1500}},
    {"ending just before the first sample", 1000, 2000, 700, 300, {0, 0}},
    {"ending on the first sample", 1000, 2000, 700, 301, {300, 301}},
    {"starting on the last sample", 1000, 2000, 1999, 300, {0, 1}},
    {"starting on the end", 1000, 2000, 2000, 300, {0, 0}},
    {"wholly before", 1000, 2000, 100, 300, {0, 0}},
    {"across the song's end into a span at the start", 0, 1000, kEnd - 100, 300, {100, 300}},
    {"across the song's end, short of the span", 500, 1000, kEnd - 100, 300, {0, 0}},
    {"in the last span, past the song's end", kEnd - 1000, kEnd, kEnd - 100, 300, {0, 100}},
    {"from the song's last sample over a span at the start", 0, 50, kEnd - 1, 300, {1, 51}},
};

void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.name; }

class ReachInSpanCases : public ::testing::TestWithParam<ReachCase> {};

TEST_P(ReachInSpanCases, FindsTheVoicesSamplesThatFallInTheSpan) {
    const ReachCase& c = GetParam();
    SongSpan span{c.spanFirst, c.spanEnd, nullptr, nullptr, nullptr, nullptr, false};
    CurrentSpan = &span;
    const SpanReach reach = ReachInSpan(c.start, c.length);
    EXPECT_EQ(reach.first, c.expected.first);
    EXPECT_EQ(reach.end, c.expected.end);
    const VoiceOutput out{c.start, 1.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(SamplesToRender(out, c.length), c.expected.end);
}

INSTANTIATE_TEST_SUITE_P(Voices, ReachInSpanCases, ::testing::ValuesIn(kReachCases));

TEST(ReachInSpan, OnlyEchoVoicesRenderForTheEchosWarmUp) {
    SongSpan span{1000, 2000, nullptr, nullptr, nullptr, nullptr, true};
    CurrentSpan = &span;
    EXPECT_EQ(SamplesToRender(VoiceOutput{1200, 1.0, 0.3, 0.0, 0.0}, 300), 0);
    EXPECT_EQ(SamplesToRender(VoiceOutput{1200, 1.0, 0.3, 0.2, 0.0}, 300), 300);
}

TEST(SkipNoise, MovesOnAsThatManyDraws) {
    for (const uint32_t draws : {0u, 1u, 2u, 3u, 255u, 5292u, 13230u, 333476u, 1u << 20, (1u << 21) + 12345u}) {
        for (const uint32_t seed : {0x1F2E3D4Cu, 0x6A09E667u, 1u, 0x80000000u}) {
            NoiseSource stepped{seed};
            for (uint32_t i = 0; i < draws; ++i) NextRandomBits(stepped);
            NoiseSource skipped{seed};
            SkipNoise(skipped, draws);
            EXPECT_EQ(skipped.state, stepped.state) << draws << " draws from " << seed;
        }
    }
}

// Buses for the positions [first, first + count), rendered in spans of `spanSamples`.
struct Rendered {
    std::vector<double> mix;
    std::vector<float> reverb;
    std::vector<float> echo;
};

Rendered RenderInSpans(const std::function<void()>& play, int first, int count, int spanSamples) {
    Rendered all{std::vector<double>(count), std::vector<float>(count), std::vector<float>(count)};
    std::vector<float> duck(count);
    for (int at = 0; at < count; at += spanSamples) {
        const int end = std::min(count, at + spanSamples);
        SongSpan span{first + at, first + end, all.mix.data() + at, all.reverb.data() + at,
                      all.echo.data() + at, duck.data() + at, false};
        CurrentSpan = &span;
        ResetDrums();
        ResetTonalVoices();
        play();
    }
    return all;
}

struct VoiceCase {
    const char* name;
    std::function<void()> play;
};

void PrintTo(const VoiceCase& c, std::ostream* out) { *out << c.name; }

constexpr long long kStartTick = 4 * kTicksPerBar;
constexpr int kFirst = 4 * (kSongSampleCount / kBarCount) - 1000;  // a little before the bar
constexpr int kCount = 8 * kSongSampleRate;

const VoiceCase kVoiceCases[] = {
    {"bass under a kick", [] { PlayKick(kStartTick, 1.0); PlayBass(kStartTick, kTicksPerBeat, 33, 1.0, 1.0); }},
    {"a pad's chord", [] {
         const int notes[] = {57, 60, 64};
         PlayPad(kStartTick, kTicksPerBar, notes, 3, 1.0, 2.0, 4.0);
     }},
    // Noise voices one after another: the second's noise is what the first left.
    {"hats, a snare and a crash", [] {
         PlayCrash(kStartTick, 1.0);
         PlayOpenHat(kStartTick + kTicksPerStep, 0.8);
         PlaySnare(kStartTick + kTicksPerBeat, 0.9);
         PlayClosedHat(kStartTick + 2 * kTicksPerBeat, 0.7);
     }},
    {"a riser", [] { PlayRiser(kStartTick, 2 * kTicksPerBar, 1.0); }},
    {"plucks and a bell into the echo", [] {
         PlayPluck(kStartTick, 69, 1.0, 1.0);
         PlayPluck(kStartTick + kTicksPerStep, 72, 0.8, 0.5);
         PlayBell(kStartTick + kTicksPerBeat, 76, 1.0);
     }},
};

class VoicesInSpans : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(VoicesInSpans, GiveTheSamplesTheyGiveInOneSpan) {
    const VoiceCase& c = GetParam();
    const Rendered whole = RenderInSpans(c.play, kFirst, kCount, kCount);
    double loudest = 0.0;
    for (const double value : whole.mix) loudest = std::max(loudest, value < 0 ? -value : value);
    ASSERT_GT(loudest, 0.01) << "the voices sound in the window";
    // Spans that cut the voices anywhere, and ones that start on the bar.
    for (const int spanSamples : {1000, 12345, 1000 + kSongSampleCount / kBarCount}) {
        const Rendered cut = RenderInSpans(c.play, kFirst, kCount, spanSamples);
        int differences = 0;
        for (int i = 0; i < kCount; ++i)
            differences +=
                cut.mix[i] != whole.mix[i] || cut.reverb[i] != whole.reverb[i] || cut.echo[i] != whole.echo[i];
        EXPECT_EQ(differences, 0) << "in spans of " << spanSamples;
    }
}

INSTANTIATE_TEST_SUITE_P(Score, VoicesInSpans, ::testing::ValuesIn(kVoiceCases),
                         [](const ::testing::TestParamInfo<VoiceCase>& tested) {
                             std::string name;
                             for (const char* c = tested.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
