// The shared effects: a feedback echo, a room and a DC-blocking high-pass, each a state that runs
// over the song in order, a stretch at a time. The song is a circle, so each first runs over the
// song's last seconds (its warm-up) and then from the first sample: the state it carries into the
// first sample is the one the last sample left, and the loop's seam passes through it unbroken.
#pragma once

#include <cstdint>

#include "resources/song/song_format.h"

// Long enough for the echo and the room to have died away from anything older.
constexpr int kWarmUpSamples = 10 * kSongSampleRate;

constexpr int kEchoBufferSamples = 1 << 14;  // above one dotted eighth at this tempo
constexpr int kCombCount = 8;
constexpr int kAllpassCount = 4;
constexpr int kCombBufferSamples = 2048;
constexpr int kAllpassBufferSamples = 1024;

// A dotted-eighth feedback delay.
struct EchoState {
    float line[kEchoBufferSamples];
    int delay;  // samples
    int writeAt;
    double darkened;  // the feedback's low-pass
};

// Eight combs into four allpasses.
struct RoomState {
    float combLines[kCombCount][kCombBufferSamples];
    float allpassLines[kAllpassCount][kAllpassBufferSamples];
    int combAt[kCombCount];
    double combStore[kCombCount];
    int allpassAt[kAllpassCount];
};

struct DcBlockerState {
    double lastInput;
    double lastOutput;
};

// Silent, as each starts its warm-up.
void StartEcho(EchoState& echo);
void StartRoom(RoomState& room);
void StartDcBlocker(DcBlockerState& blocker);

// The state of a silent room after `samples` of silence: what a warm-up over silence leaves.
void StartRoomAfterSilence(RoomState& room, int samples);

// Warm-ups: `count` samples in, nothing out.
void WarmEcho(EchoState& echo, const float* send, int count);
void WarmRoom(RoomState& room, const float* send, int count);
void WarmDcBlocker(DcBlockerState& blocker, const double* mix, int count);

// Feeds `count` samples of the echo's send through it, into the mix and the room's send.
void RunEcho(EchoState& echo, const float* send, double* mix, float* roomSend, int count);

// Feeds `count` samples of the room's send through it, into the mix.
void RunRoom(RoomState& room, const float* send, double* mix, int count);

// Takes any DC out of `count` samples of the mix, in place.
void RunDcBlocker(DcBlockerState& blocker, double* mix, int count);

// Whether two rooms hold the same bits, so that from the same sends on they give the same sums.
bool SameRoom(const RoomState& a, const RoomState& b);
