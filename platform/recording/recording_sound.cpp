// The recording sound device: one looping ring, played by the frame clock rather than a sound
// card. The pump's position query moves the device on to the time of the pump's pass, and each
// frame's end moves it on to the end of the frame, so every sample is played exactly once, from
// whatever the ring held at its time.
#include "platform/recording/recording_sound.h"

#include <cstring>

#include "platform/recording/lock_step.h"
#include "platform/recording/recording.h"
#include "platform/win32/win32_api.h"

namespace recording {
namespace {

constexpr DWORD kMaxRingBytes = 65536;
constexpr DWORD kMinRingBytes = 4;
constexpr DWORD kBytesPerSample = 2;
constexpr int64_t kMsPerSecond = 1000;
constexpr int kMaxFrameSamples = kSampleRate + 1;  // one frame at 1 fps

constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x88780032u);     // DSERR_INVALIDCALL
constexpr HRESULT kPriorityNeeded = static_cast<HRESULT>(0x88780046u);  // DSERR_PRIOLEVELNEEDED
constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x88780064u);       // DSERR_BADFORMAT
constexpr HRESULT kAllocated = static_cast<HRESULT>(0x8878000Au);       // DSERR_ALLOCATED
constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110u);   // CLASS_E_NOAGGREGATION

// The one format the device plays: 16-bit mono PCM at kSampleRate.
constexpr WAVEFORMATEX kDeviceFormat{
    .wFormatTag = WAVE_FORMAT_PCM,
    .nChannels = 1,
    .nSamplesPerSec = kSampleRate,
    .nAvgBytesPerSec = kSampleRate * kBytesPerSample,
    .nBlockAlign = kBytesPerSample,
    .wBitsPerSample = 16,
    .cbSize = 0,
};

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

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}

int64_t NowMs() { return IsMainThread() ? FrameClockMs() : PumpPassMs(); }

// Bytes into the ring of the next sample to play.
DWORD PlayPosition() {
    if (gPlayStart < 0 || gRingBytes == 0) return 0;
    return static_cast<DWORD>((gPlayed - gPlayStart) * kBytesPerSample % gRingBytes);
}

class RecordingPrimaryBuffer final : public IDirectSoundBuffer {
public:
    HRESULT GetCurrentPosition(LPDWORD, LPDWORD) override { return kInvalidCall; }

    HRESULT SetFormat(LPCWAVEFORMATEX format) override {
        if (format == nullptr) return DSERR_INVALIDPARAM;
        if (gLevel < DSSCL_PRIORITY) return kPriorityNeeded;
        return SameFormat(*format, kDeviceFormat) ? DS_OK : kBadFormat;
    }

    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        return reserved == 0 && (flags & DSBPLAY_LOOPING) != 0 ? DS_OK : DSERR_INVALIDPARAM;
    }
    HRESULT Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override { return kInvalidCall; }
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return kInvalidCall; }
    HRESULT Restore() override { return DS_OK; }
    HRESULT Stop() override { return DS_OK; }  // it plays whenever the ring does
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
        if (reserved != 0 || (flags & DSBPLAY_LOOPING) == 0) return DSERR_INVALIDPARAM;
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
        if (audio1 == nullptr || audioBytes1 == nullptr) return DSERR_INVALIDPARAM;
        *audio1 = nullptr;
        *audioBytes1 = 0;
        if (audio2) *audio2 = nullptr;
        if (audioBytes2) *audioBytes2 = 0;
        // Whole samples only: the ring is handed out as 16-bit samples.
        if (offset >= gRingBytes || bytes == 0 || bytes > gRingBytes || flags != 0 || offset % kBytesPerSample != 0 ||
            bytes % kBytesPerSample != 0)
            return DSERR_INVALIDPARAM;
        const DWORD firstBytes = bytes < gRingBytes - offset ? bytes : gRingBytes - offset;
        if (firstBytes < bytes && (audio2 == nullptr || audioBytes2 == nullptr)) return DSERR_INVALIDPARAM;
        uint8_t* ring = reinterpret_cast<uint8_t*>(gRing);
        *audio1 = ring + offset;
        *audioBytes1 = firstBytes;
        if (firstBytes < bytes) {
            *audio2 = ring;
            *audioBytes2 = bytes - firstBytes;
        }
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
        if (buffer) *buffer = nullptr;
        if (description == nullptr || buffer == nullptr) return DSERR_INVALIDPARAM;
        if (outer != nullptr) return kNoAggregation;
        if (description->dwSize != sizeof(DSBUFFERDESC1) && description->dwSize != sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        if (gLevel == 0) return kInvalidCall;
        if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (description->dwBufferBytes != 0 || description->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
            *buffer = &gPrimary;
            return DS_OK;
        }
        const DWORD bytes = description->dwBufferBytes;
        if (description->lpwfxFormat == nullptr || bytes < kMinRingBytes || bytes > kMaxRingBytes ||
            bytes % kBytesPerSample != 0)
            return DSERR_INVALIDPARAM;
        if (!SameFormat(*description->lpwfxFormat, kDeviceFormat)) return kBadFormat;
        if (gRingBytes != 0) return kAllocated;
        gRingBytes = bytes;
        *buffer = &gRingBuffer;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) return DSERR_INVALIDPARAM;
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
    if (directSound == nullptr) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer != nullptr) return kNoAggregation;
    if (device != nullptr) return DSERR_NODRIVER;  // only the default device is offered
    *directSound = &gDevice;
    return DS_OK;
}
