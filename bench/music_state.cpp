// The music state: a synthetic song in the history and 120 frames rendered before it.
#include "bench/music_state.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "visual/surfaces.h"

namespace {

constexpr double kSampleRate = 44100.0;           // samples per second
constexpr int kWarmUpFrames = 120;                // frames rendered before timing, to shape the fields
constexpr double kFrameInterval = 1000.0 / 60.0;  // ms between warm-up frames
constexpr double kTwoPi = 6.283185307179586;

// A bass line, a chord and a beat's decaying noise, as the song would leave in the history.
int16_t MusicSample(uint32_t n, uint32_t& noise) {
    const double seconds = n / kSampleRate;
    const double beat = std::fmod(seconds, 0.5) / 0.5;
    noise = noise * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(noise >> 16) / 32768.0 - 1.0) * std::exp(-8.0 * beat);
    const double tone = 0.45 * std::sin(kTwoPi * 55.0 * seconds) + 0.2 * std::sin(kTwoPi * 220.0 * seconds) +
                        0.15 * std::sin(kTwoPi * 277.2 * seconds) + 0.1 * std::sin(kTwoPi * 329.6 * seconds);
    return static_cast<int16_t>(26000.0 * (0.8 * tone + 0.2 * hiss));
}

uint16_t PreparedGlow[kFieldHeight][kFieldWidth];
int16_t PreparedDepth[kFieldHeight][kFieldWidth];

void RenderWarmUp() {
    uint32_t noise = 1;
    const uint32_t played = static_cast<uint32_t>(kMusicStateTime / 1000.0 * kSampleRate);
    for (uint32_t n = 0; n < played; ++n)
        SampleHistory.samples[n % kHistoryLength].store(MusicSample(n, noise), std::memory_order_relaxed);
    SampleHistory.writeCounter.store(played, std::memory_order_relaxed);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            BackgroundImage[y][x] = static_cast<uint8_t>((x * 7 + y * 3 + (x * y) % 37) % 128);
    ExitDepthOffset = 0.0;
    for (int frame = kWarmUpFrames; frame > 0; --frame) {
        ElapsedTime = kMusicStateTime - frame * kFrameInterval;
        RenderFrame();
    }
    std::memcpy(PreparedGlow, GlowField, sizeof GlowField);
    std::memcpy(PreparedDepth, DepthField, sizeof DepthField);
}

}  // namespace

void RestoreMusicState() {
    static bool warmedUp = false;
    if (!warmedUp) RenderWarmUp();
    warmedUp = true;
    std::memcpy(GlowField, PreparedGlow, sizeof GlowField);
    std::memcpy(DepthField, PreparedDepth, sizeof DepthField);
    ElapsedTime = kMusicStateTime;
    ExitDepthOffset = 0.0;
}
