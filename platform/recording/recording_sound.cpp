// The recording backend's ring player (sound_backend.h): the frame clock plays the ring rather
// than a sound card. The pump's position query moves the player on to the time of the pump's
// pass, and each frame's end moves it on to the end of the frame, so every sample is played
// exactly once, from whatever the ring held at its time.
#include "platform/recording/recording_sound.h"

#include <cstring>

#include "platform/recording/lock_step.h"
#include "platform/recording/recording.h"
#include "platform/stream_format.h"
#include "platform/win32/sound_backend.h"

namespace recording {
namespace {

constexpr DWORD kBytesPerSample = 2;
constexpr int64_t kMsPerSecond = 1000;

// The player plays kStreamFormat at the frame clock's rate.
static_assert(kStreamFormat.nSamplesPerSec == static_cast<DWORD>(kSampleRate));
static_assert(kStreamFormat.nBlockAlign == kBytesPerSample);

// Under the lock-step mutex: the pump publishes and asks for the position, the main thread
// plays to each frame's end while the pump waits. A new one holds a silent ring.
struct Player {
    int16_t ring[kMaxRingBytes / kBytesPerSample];
    DWORD ringBytes = 0;     // 0 while there is no ring
    int64_t playStart = -1;  // the sample at which the ring began to play; -1: not playing
    int64_t played = 0;      // samples played so far
    bool keeping = true;
    int16_t kept[kMaxFrameSamples];
    int keptCount = 0;
};
Player gPlayer;

int64_t NowMs() { return IsMainThread() ? FrameClockMs() : PumpPassMs(); }

// Bytes into the ring of the next sample to play.
DWORD PlayPosition() {
    if (gPlayer.playStart < 0 || gPlayer.ringBytes == 0) return 0;
    return static_cast<DWORD>((gPlayer.played - gPlayer.playStart) * kBytesPerSample % gPlayer.ringBytes);
}

}  // namespace

void ResetSound() {
    std::lock_guard<std::mutex> hold(LockStepMutex());
    gPlayer = Player{};
    OwnForgetSound();
}

int64_t SamplesBy(int64_t ms) { return ms * kSampleRate / kMsPerSecond; }

void PlayUntil(int64_t sample) {
    for (; gPlayer.played < sample; ++gPlayer.played) {
        int16_t played = 0;
        if (gPlayer.playStart >= 0 && gPlayer.ringBytes != 0) played = gPlayer.ring[PlayPosition() / kBytesPerSample];
        if (gPlayer.keeping && gPlayer.keptCount < kMaxFrameSamples) gPlayer.kept[gPlayer.keptCount++] = played;
    }
}

int TakePlayedSamples(const int16_t** samples) {
    *samples = gPlayer.kept;
    const int count = gPlayer.keptCount;
    gPlayer.keptCount = 0;
    return count;
}

void StopKeepingSamples() {
    gPlayer.keeping = false;
    gPlayer.keptCount = 0;
}

}  // namespace recording

using namespace recording;

bool BackendSoundOpen() { return true; }
void BackendSoundClose() {}
bool BackendSoundLost() { return false; }

void BackendRingBegin(DWORD bytes) {
    std::lock_guard<std::mutex> hold(LockStepMutex());
    gPlayer.ringBytes = bytes;
}

void BackendRingEnd() {
    std::lock_guard<std::mutex> hold(LockStepMutex());
    gPlayer.playStart = -1;
    gPlayer.ringBytes = 0;
}

// The ring plays from the caller's time on, and the pump's first pass is due at once.
void BackendRingPlay() {
    std::lock_guard<std::mutex> hold(LockStepMutex());
    if (gPlayer.playStart < 0) {
        PlayUntil(SamplesBy(NowMs()));
        gPlayer.playStart = gPlayer.played;
    }
    ExpectPumpPass();
}

// Stopped, later frames play nothing more of the ring.
void BackendRingStop() {
    std::lock_guard<std::mutex> hold(LockStepMutex());
    gPlayer.playStart = -1;
}

// NOTE: runs on the pump thread.
void BackendRingPublish(const uint8_t* memory, DWORD offset1, DWORD bytes1, DWORD offset2, DWORD bytes2) {
    std::lock_guard<std::mutex> hold(LockStepMutex());
    uint8_t* ring = reinterpret_cast<uint8_t*>(gPlayer.ring);
    std::memcpy(ring + offset1, memory + offset1, bytes1);
    std::memcpy(ring + offset2, memory + offset2, bytes2);
}

// The player has played up to the caller's time: the pump's pass, or the frame.
DWORD BackendRingPlayCursor() {
    std::lock_guard<std::mutex> hold(LockStepMutex());
    PlayUntil(SamplesBy(NowMs()));
    return PlayPosition();
}

// It reads each sample as it plays it: no lead.
DWORD BackendRingWriteLead() { return 0; }
