// A feedback echo, a comb-and-allpass room, and a DC-blocking high-pass.
#include "resources/song/effects.h"

#include "resources/song/song_mix.h"

namespace {

// Long enough for the echo and the room to have died away from anything older.
constexpr int kWarmUpSamples = 10 * kSongSampleRate;

constexpr int kEchoTicks = 3 * kTicksPerStep;  // a dotted eighth
// A power of two, because StepEcho wraps its write position with a mask.
constexpr int kEchoBufferSamples = 1 << 14;    // above one dotted eighth at this tempo
// Must stay below 1 for the repeats to die away: the fourth is at most about 0.42^3 = 0.07 of the
// first.
constexpr double kEchoFeedback = 0.42;
constexpr double kEchoDarkening =
    0.35;  // share of the new value per sample in the feedback's low-pass
constexpr double kEchoReturn = 0.55;
constexpr double kEchoToReverb = 0.35;

constexpr int kCombCount = 8;
constexpr int kAllpassCount = 4;
// Line lengths in samples. They have to fit their buffers: up to 2048 for a comb, up to 1024 for
// an allpass.
constexpr int kCombSamples[kCombCount] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassSamples[kAllpassCount] = {556, 441, 341, 225};
constexpr int kCombBufferSamples = 2048;
constexpr int kAllpassBufferSamples = 1024;
constexpr double kCombFeedback = 0.83;
constexpr double kCombDamping = 0.3;
constexpr double kAllpassFeedback = 0.5;
constexpr double kReverbInputGain = 0.1;
constexpr double kReverbReturn = 1.0;

constexpr double kDcBlockerPole = 0.9995;  // about 3.5 Hz

float EchoLine[kEchoBufferSamples];
float CombLines[kCombCount][kCombBufferSamples];
float AllpassLines[kAllpassCount][kAllpassBufferSamples];

struct EchoState {
    int delay;
    int writeAt;
    double darkened;
};

// Returns only the delayed signal, so the caller adds repeats and no dry sound. The first repeat
// comes back undarkened; later ones have been through the low-pass.
double StepEcho(EchoState& echo, double input) {
    int readAt = echo.writeAt - echo.delay;
    // One wrap is enough while the delay is no longer than the buffer: writing at 100 with a delay
    // of 15000 gives -14900, which becomes 1484.
    if (readAt < 0) {
        readAt += kEchoBufferSamples;
    }
    const double delayed = EchoLine[readAt];
    echo.darkened += kEchoDarkening * (delayed - echo.darkened);
    EchoLine[echo.writeAt] = static_cast<float>(input + kEchoFeedback * echo.darkened);
    echo.writeAt = (echo.writeAt + 1) & (kEchoBufferSamples - 1);
    return delayed;
}

struct RoomState {
    int combAt[kCombCount];
    double combStore[kCombCount];
    int allpassAt[kAllpassCount];
};

// Eight damped combs run side by side on the same input; their sum then passes through four
// allpasses in turn.
double StepRoom(RoomState& room, double input) {
    const double fed = input * kReverbInputGain;
    double sum = 0.0;
    for (int c = 0; c < kCombCount; ++c) {
        float& cell = CombLines[c][room.combAt[c]];
        // Copied before the write below, since `cell` refers into the line itself.
        const double delayed = cell;
        room.combStore[c] = delayed * (1.0 - kCombDamping) + room.combStore[c] * kCombDamping;
        cell = static_cast<float>(fed + room.combStore[c] * kCombFeedback);
        room.combAt[c] = room.combAt[c] + 1 == kCombSamples[c] ? 0 : room.combAt[c] + 1;
        sum += delayed;
    }
    for (int a = 0; a < kAllpassCount; ++a) {
        float& cell = AllpassLines[a][room.allpassAt[a]];
        const double delayed = cell;
        cell = static_cast<float>(sum + delayed * kAllpassFeedback);
        // The cell's new value above needs the incoming sum, so this replacement must come after
        // it.
        sum = delayed - sum;
        room.allpassAt[a] = room.allpassAt[a] + 1 == kAllpassSamples[a] ? 0 : room.allpassAt[a] + 1;
    }
    return sum;
}

}  // namespace

// Has to run before RunReverb, which reads the ReverbSend that this adds to.
void RunEcho() {
    for (float& cell : EchoLine) {
        cell = 0.0f;
    }
    EchoState echo{TickSpanSamples(0, kEchoTicks), 0, 0.0};
    // The output is dropped and only the state kept. The song must last at least the warm-up, or
    // the index would start below zero.
    for (int i = kSongSampleCount - kWarmUpSamples; i < kSongSampleCount; ++i) {
        StepEcho(echo, EchoSend[i]);
    }
    for (int i = 0; i < kSongSampleCount; ++i) {
        const double wet = StepEcho(echo, EchoSend[i]);
        MixBus[i] += kEchoReturn * wet;
        ReverbSend[i] += static_cast<float>(kEchoToReverb * wet);
    }
}

void RunReverb() {
    for (auto& line : CombLines) {
        for (float& cell : line) {
            cell = 0.0f;
        }
    }
    for (auto& line : AllpassLines) {
        for (float& cell : line) {
            cell = 0.0f;
        }
    }
    RoomState room{};
    for (int i = kSongSampleCount - kWarmUpSamples; i < kSongSampleCount; ++i) {
        StepRoom(room, ReverbSend[i]);
    }
    for (int i = 0; i < kSongSampleCount; ++i) {
        MixBus[i] += kReverbReturn * StepRoom(room, ReverbSend[i]);
    }
}

void RunDcBlocker() {
    double lastInput = 0.0;
    double lastOutput = 0.0;
    // This reads the tail before the loop below overwrites it, so both passes see the unfiltered
    // mix.
    for (int i = kSongSampleCount - kWarmUpSamples; i < kSongSampleCount; ++i) {
        lastOutput = MixBus[i] - lastInput + kDcBlockerPole * lastOutput;
        lastInput = MixBus[i];
    }
    for (int i = 0; i < kSongSampleCount; ++i) {
        const double input = MixBus[i];
        lastOutput = input - lastInput + kDcBlockerPole * lastOutput;
        lastInput = input;
        MixBus[i] = lastOutput;
    }
}
