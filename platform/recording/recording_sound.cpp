// The recording sound device: one looping ring, played by the frame clock rather than a sound
// card. The pump's position query moves the device on to the time of the pump's pass, and each
// frame's end moves it on to the end of the frame, so every sample is played exactly once, from
// whatever the ring held at its time.
#include "platform/recording/recording_sound.h"

#include <cstring>

#include "platform/recording/lock_step.h"
#include "platform/recording/recording.h"
#include "platform/win32/sound_rules.h"
#include "platform/win32/win32_api.h"

namespace recording {
namespace {

using namespace sound_rules;

constexpr DWORD kBytesPerSample = 2;
constexpr int64_t kMsPerSecond = 1000;
constexpr int kMaxFrameSamples = kSampleRate + 1;  // one frame at 1 fps

// The device plays kDeviceFormat at the frame clock's rate.
static_assert(kDeviceFormat.nSamplesPerSec == static_cast<DWORD>(kSampleRate));
static_assert(kDeviceFormat.nBlockAlign == kBytesPerSample);

// Written by the pump through Lock; read by the device while the pump waits (lock-step).
int16_t gRing[kMaxRingBytes / kBytesPerSample];
DWORD gRingBytes;  // 0 until the ring exists
DWORD gLevel;      // cooperative level; 0 until set

// Under the lock-step mutex.
int64_t gPlayStart = -1;  // the sample at which the ring began to play; -1: not playing
int64_t gPlayed;          // samples played so far
bool gKeeping = true;
int16_t gKept[kMaxFrameSamples];
int gKeptCount;

int64_t NowMs() { return IsMainThread() ? FrameClockMs() : PumpPassMs(); }

// Bytes into the ring of the next sample to play.
DWORD PlayPosition() {
    if (gPlayStart < 0 || gRingBytes == 0) return 0;
    return static_cast<DWORD>((gPlayed - gPlayStart) * kBytesPerSample % gRingBytes);
}

class RecordingPrimaryBuffer final : public PrimaryBuffer {
public:
    RecordingPrimaryBuffer() : PrimaryBuffer(gLevel) {}

    HRESULT Restore() override { return DS_OK; }
    ULONG Release() override { return 0; }
};

class RecordingRingBuffer final : public IDirectSoundBuffer {
public:
    // The device has played up to the caller's time: the pump's pass, or the frame.
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
        std::lock_guard<std::mutex> hold(LockStepMutex());
        PlayUntil(SamplesBy(NowMs()));
        const DWORD play = PlayPosition();
        if (playCursor) *playCursor = play;
        if (writeCursor) *writeCursor = play;  // it reads each sample as it plays it: no lead
        return DS_OK;
    }

    HRESULT SetFormat(LPCWAVEFORMATEX) override { return kInvalidCall; }

    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        if (const HRESULT result = CheckLoopingPlay(reserved, flags); result != DS_OK) return result;
        std::lock_guard<std::mutex> hold(LockStepMutex());
        if (gPlayStart < 0) {
            PlayUntil(SamplesBy(NowMs()));
            gPlayStart = gPlayed;
        }
        ExpectPumpPass();
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD audioBytes1, LPVOID* audio2, LPDWORD audioBytes2,
                 DWORD flags) override {
        DWORD firstBytes;
        if (const HRESULT result = CheckRingLock(gRingBytes, offset, bytes, audio1, audioBytes1, audio2, audioBytes2,
                                                 flags, &firstBytes);
            result != DS_OK)
            return result;
        // Whole samples only: the ring is handed out as 16-bit samples.
        if (offset % kBytesPerSample != 0 || bytes % kBytesPerSample != 0) return DSERR_INVALIDPARAM;
        HandOutRingLock(reinterpret_cast<uint8_t*>(gRing), offset, bytes, firstBytes, audio1, audioBytes1, audio2,
                        audioBytes2);
        return DS_OK;
    }

    HRESULT Unlock(LPVOID audio1, DWORD audioBytes1, LPVOID audio2, DWORD audioBytes2) override {
        if (!InRing(audio1, audioBytes1) || (audio2 != nullptr && !InRing(audio2, audioBytes2)))
            return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT Restore() override { return DS_OK; }

    // Stopped, later frames play nothing more of the ring.
    HRESULT Stop() override {
        std::lock_guard<std::mutex> hold(LockStepMutex());
        gPlayStart = -1;
        return DS_OK;
    }

    // The one ring goes; another may be made.
    ULONG Release() override {
        std::lock_guard<std::mutex> hold(LockStepMutex());
        gPlayStart = -1;
        gRingBytes = 0;
        return 0;
    }

private:
    static bool InRing(LPVOID address, DWORD bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(address);
        const uint8_t* ring = reinterpret_cast<const uint8_t*>(gRing);
        return p >= ring && bytes <= gRingBytes && p - ring <= static_cast<ptrdiff_t>(gRingBytes - bytes);
    }
};

RecordingPrimaryBuffer gPrimary;
RecordingRingBuffer gRingBuffer;

class RecordingDevice final : public IDirectSound {
public:
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override {
        if (const HRESULT result = CheckBufferArguments(description, buffer, outer); result != DS_OK) return result;
        if (gLevel == 0) return kInvalidCall;
        if (const HRESULT result = CheckBufferDescription(description); result != DS_OK) return result;
        if (IsPrimary(description)) {
            *buffer = &gPrimary;
            return DS_OK;
        }
        if (gRingBytes != 0) return kAllocated;
        gRingBytes = description->dwBufferBytes;
        *buffer = &gRingBuffer;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (const HRESULT result = CheckCooperativeLevel(window, level); result != DS_OK) return result;
        gLevel = level;
        return DS_OK;
    }

    ULONG Release() override {
        gLevel = 0;
        return 0;
    }
};

RecordingDevice gDevice;

}  // namespace

void ResetSound() {
    std::lock_guard<std::mutex> hold(LockStepMutex());
    std::memset(gRing, 0, sizeof gRing);
    gRingBytes = 0;
    gLevel = 0;
    gPlayStart = -1;
    gPlayed = 0;
    gKeeping = true;
    gKeptCount = 0;
}

int64_t SamplesBy(int64_t ms) { return ms * kSampleRate / kMsPerSecond; }

void PlayUntil(int64_t sample) {
    for (; gPlayed < sample; ++gPlayed) {
        int16_t played = 0;
        if (gPlayStart >= 0 && gRingBytes != 0) played = gRing[PlayPosition() / kBytesPerSample];
        if (gKeeping && gKeptCount < kMaxFrameSamples) gKept[gKeptCount++] = played;
    }
}

int TakePlayedSamples(const int16_t** samples) {
    *samples = gKept;
    const int count = gKeptCount;
    gKeptCount = 0;
    return count;
}

void StopKeepingSamples() {
    gKeeping = false;
    gKeptCount = 0;
}

}  // namespace recording

using namespace recording;

HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
    if (const HRESULT result = CheckDeviceArguments(device, directSound, outer); result != DS_OK) return result;
    *directSound = &gDevice;
    return DS_OK;
}
