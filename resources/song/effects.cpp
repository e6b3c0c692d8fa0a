// A feedback echo, a comb-and-allpass room, and a DC-blocking high-pass.
#include "resources/song/effects.h"

#include <cstring>

#include "resources/song/song_mix.h"

namespace {

// Runs the echo, the room and the DC blocker one sample at a time over state that the caller owns,
// so successive stretches join up as if they were one. The warm-ups and the runs share the same
// step functions, and a warm-up merely drops the output, so both leave the same state for the same
// input. Over any stretch the echo must run before the room, because it adds to the room's send.
constexpr int kEchoTicks = 3 * kTicksPerStep;  // a dotted eighth
constexpr double kEchoFeedback = 0.42;
constexpr double kEchoDarkening =
    0.35;  // share of the new value per sample in the feedback's low-pass
constexpr double kEchoReturn = 0.55;
constexpr double kEchoToReverb = 0.35;

constexpr int kCombSamples[kCombCount] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassSamples[kAllpassCount] = {556, 441, 341, 225};
constexpr double kCombFeedback = 0.83;
constexpr double kCombDamping = 0.3;
constexpr double kAllpassFeedback = 0.5;
constexpr double kReverbInputGain = 0.1;
constexpr double kReverbReturn = 1.0;

constexpr double kDcBlockerPole = 0.9995;  // about 3.5 Hz

double StepEcho(EchoState& echo, double input) {
    // The delay must not exceed the buffer, as one wrap is all it gets: writeAt 100 and delay 5000
    // give -4900, then 11484.
    int readAt = echo.writeAt - echo.delay;
    if (readAt < 0) {
        readAt += kEchoBufferSamples;
    }
    const double delayed = echo.line[readAt];
    echo.darkened += kEchoDarkening * (delayed - echo.darkened);
    // Only the feedback is low-passed, so the first repeat comes out unfiltered and each later one
    // is darker and 0.42 times as loud.
    echo.line[echo.writeAt] = static_cast<float>(input + kEchoFeedback * echo.darkened);
    // The mask wraps correctly only while the buffer's size is a power of two.
    echo.writeAt = (echo.writeAt + 1) & (kEchoBufferSamples - 1);
    return delayed;
}

double StepRoom(RoomState& room, double input) {
    const double fed = input * kReverbInputGain;
    double sum = 0.0;
    for (int c = 0; c < kCombCount; ++c) {
        float& cell = room.combLines[c][room.combAt[c]];
        // Copied before the cell is overwritten: one cell serves as the line's oldest value and
        // then its newest, so the delay equals the line's length.
        const double delayed = cell;
        room.combStore[c] = delayed * (1.0 - kCombDamping) + room.combStore[c] * kCombDamping;
        // A feedback below 1 makes the room die away. A steady input of 1 settles at 0.1 / (1 -
        // 0.83), about 0.59, in each comb.
        cell = static_cast<float>(fed + room.combStore[c] * kCombFeedback);
        room.combAt[c] = room.combAt[c] + 1 == kCombSamples[c] ? 0 : room.combAt[c] + 1;
        sum += delayed;
    }
    for (int a = 0; a < kAllpassCount; ++a) {
        float& cell = room.allpassLines[a][room.allpassAt[a]];
        const double delayed = cell;
        cell = static_cast<float>(sum + delayed * kAllpassFeedback);
        // Must follow the write above, which still needs the stage's input; the result feeds the
        // next allpass.
        sum = delayed - sum;
        room.allpassAt[a] = room.allpassAt[a] + 1 == kAllpassSamples[a] ? 0 : room.allpassAt[a] + 1;
    }
    return sum;
}

double StepDcBlocker(DcBlockerState& blocker, double input) {
    // A constant input cancels in the difference, and what is left of the output halves about
    // every 1390 samples.
    blocker.lastOutput = input - blocker.lastInput + kDcBlockerPole * blocker.lastOutput;
    blocker.lastInput = input;
    return blocker.lastOutput;
}

}  // namespace

void StartEcho(EchoState& echo) {
    std::memset(echo.line, 0, sizeof echo.line);
    echo.delay = TickSpanSamples(0, kEchoTicks);
    echo.writeAt = 0;
    echo.darkened = 0.0;
}

void StartRoom(RoomState& room) {
    std::memset(&room, 0, sizeof room);
}

void StartRoomAfterSilence(RoomState& room, int samples) {
    // Silence in leaves every line and store at zero: only the places move on.
    std::memset(&room, 0, sizeof room);
    for (int c = 0; c < kCombCount; ++c) {
        // SameRoom compares the places too, so they must stand where WarmRoom would leave them:
        // after 5000 samples the first comb is at 5000 % 1116 = 536.
        room.combAt[c] = samples % kCombSamples[c];
    }
    for (int a = 0; a < kAllpassCount; ++a) {
        room.allpassAt[a] = samples % kAllpassSamples[a];
    }
}

void StartDcBlocker(DcBlockerState& blocker) {
    blocker.lastInput = 0.0;
    blocker.lastOutput = 0.0;
}

void WarmEcho(EchoState& echo, const float* send, int count) {
    for (int i = 0; i < count; ++i) {
        StepEcho(echo, send[i]);
    }
}

void WarmRoom(RoomState& room, const float* send, int count) {
    for (int i = 0; i < count; ++i) {
        StepRoom(room, send[i]);
    }
}

// Reads the mix without changing it, so it has to run before RunDcBlocker overwrites those same
// samples.
void WarmDcBlocker(DcBlockerState& blocker, const double* mix, int count) {
    for (int i = 0; i < count; ++i) {
        StepDcBlocker(blocker, mix[i]);
    }
}

void RunEcho(EchoState& echo, const float* send, double* mix, float* roomSend, int count) {
    for (int i = 0; i < count; ++i) {
        const double wet = StepEcho(echo, send[i]);
        mix[i] += kEchoReturn * wet;
        roomSend[i] += static_cast<float>(kEchoToReverb * wet);
    }
}

void RunRoom(RoomState& room, const float* send, double* mix, int count) {
    for (int i = 0; i < count; ++i) {
        mix[i] += kReverbReturn * StepRoom(room, send[i]);
    }
}

void RunDcBlocker(DcBlockerState& blocker, double* mix, int count) {
    for (int i = 0; i < count; ++i) {
        mix[i] = StepDcBlocker(blocker, mix[i]);
    }
}

bool SameRoom(const RoomState& a, const RoomState& b) {
    // Compares bits, so 0.0 and -0.0 count as different: that can miss a match but not invent one.
    // The unused ends of the lines stay zero from the start and do not disturb it.
    return std::memcmp(a.combLines, b.combLines, sizeof a.combLines) == 0 &&
           std::memcmp(a.allpassLines, b.allpassLines, sizeof a.allpassLines) == 0 &&
           std::memcmp(a.combAt, b.combAt, sizeof a.combAt) == 0 &&
           std::memcmp(a.combStore, b.combStore, sizeof a.combStore) == 0 &&
           std::memcmp(a.allpassAt, b.allpassAt, sizeof a.allpassAt) == 0;
}
