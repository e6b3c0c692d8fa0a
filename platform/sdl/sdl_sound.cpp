// DirectSound over SDL2 audio: one device opened by DirectSoundCreate, a primary buffer that
// stands for its output format, and one looping ring that SDL's audio callback plays.
//
// The pump writes into a copy of the ring that only it touches; Unlock publishes the written
// span into the ring the callback reads, byte by byte as atomics. The callback moves the play
// position. So the two threads share nothing but atomics.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/sdl_backend.h"

namespace {

// Per callback, about 23 ms: small enough for a short latency, large enough that a sound server
// such as PulseAudio is not starved. The reported play position moves smoothly within a callback's
// span (see GetCurrentPosition), so the pump never sees it stand still between two passes.
constexpr int kDeviceSamples = 1024;
constexpr DWORD kMaxRingBytes = 65536;
constexpr DWORD kMinRingBytes = 4;
constexpr DWORD kWriteLeadBytes = kDeviceSamples * 2;  // what SDL has taken but not yet played
constexpr const char kServerLatencyMs[] = "60";  // what a sound server may hold of the stream

// The device's own output format, the one it is opened in: 16-bit little-endian mono PCM at
// 44,100 Hz. The primary buffer can only be set to it, and the ring must be made in it.
constexpr WAVEFORMATEX kDeviceFormat{
    .wFormatTag = WAVE_FORMAT_PCM,
    .nChannels = 1,
    .nSamplesPerSec = 44100,
    .nAvgBytesPerSec = 88200,
    .nBlockAlign = 2,
    .wBitsPerSample = 16,
    .cbSize = 0,
};

constexpr HRESULT kInvalidCall = static_cast<HRESULT>(0x88780032u);     // DSERR_INVALIDCALL
constexpr HRESULT kPriorityNeeded = static_cast<HRESULT>(0x88780046u);  // DSERR_PRIOLEVELNEEDED
constexpr HRESULT kBadFormat = static_cast<HRESULT>(0x88780064u);       // DSERR_BADFORMAT
constexpr HRESULT kAllocated = static_cast<HRESULT>(0x8878000Au);       // DSERR_ALLOCATED
constexpr HRESULT kNoAggregation = static_cast<HRESULT>(0x80040110u);   // CLASS_E_NOAGGREGATION

// Main and pump thread only (the device is set up before the pump starts, and released after).
SDL_AudioDeviceID gDeviceId;  // 0 until opened
DWORD gLevel;                 // cooperative level; 0 until set
ULONG gDeviceReferences;
ULONG gPrimaryReferences;
uint8_t gWriterCopy[kMaxRingBytes];  // what Lock hands out; always equal to the ring once unlocked

// Shared with the audio callback.
std::atomic<uint8_t> gRing[kMaxRingBytes];
std::atomic<DWORD> gRingBytes;  // 0 until the ring exists; set once
std::atomic<DWORD> gPlay;       // bytes into the ring; written by the callback only
std::atomic<bool> gPlaying;
std::atomic<uint32_t> gUnlocks;  // published spans; orders the pump's writes before the callback's reads
// Bytes the callback has taken from the ring since it opened; written by the callback only.
std::atomic<uint64_t> gConsumedBytes;

// The play position the ring reports, as a count of bytes since it opened (pump thread only).
uint64_t gReportedBytes;
uint64_t gReportedAtMicros;

constexpr uint64_t kMicrosPerSecond = 1000000;
// How far the reported position may trail what the callback has taken. Within this the pump has
// refilled every byte before the callback comes round to it again, even when it takes two spans
// at once.
constexpr uint64_t kMaxTrailBytes = kDeviceSamples * 2;

uint64_t NowMicros() {
    const uint64_t counter = SDL_GetPerformanceCounter();
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    return counter / frequency * kMicrosPerSecond + counter % frequency * kMicrosPerSecond / frequency;
}

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}

// A device SDL has stopped (unplugged, or its server gone) does not come back under its id.
bool DeviceLost() { return SDL_GetAudioDeviceStatus(gDeviceId) == SDL_AUDIO_STOPPED; }

// NOTE: runs on SDL's audio thread.
void SDLCALL PlayRing(void*, Uint8* stream, int length) {
    const DWORD size = gRingBytes.load(std::memory_order_acquire);
    if (size == 0 || !gPlaying.load(std::memory_order_acquire)) {
        std::memset(stream, 0, static_cast<size_t>(length));
        return;
    }
    (void)gUnlocks.load(std::memory_order_acquire);  // sees every span published so far
    DWORD play = gPlay.load(std::memory_order_relaxed);
    for (int i = 0; i < length; ++i) {
        stream[i] = gRing[play].load(std::memory_order_relaxed);
        if (++play == size) play = 0;
    }
    gPlay.store(play, std::memory_order_release);
    gConsumedBytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_release);
}

// The ring gone: silence from the callback, and a new ring may be made. Under the device's
// lock, so no callback is half way through the old one.
void ForgetRing() {
    if (gDeviceId != 0) SDL_LockAudioDevice(gDeviceId);
    gPlaying.store(false, std::memory_order_release);
    gRingBytes.store(0, std::memory_order_release);
    gPlay.store(0, std::memory_order_relaxed);
    gConsumedBytes.store(0, std::memory_order_relaxed);
    if (gDeviceId != 0) SDL_UnlockAudioDevice(gDeviceId);
    gReportedBytes = 0;
    gReportedAtMicros = 0;
}

class SdlPrimaryBuffer final : public IDirectSoundBuffer {
public:
    HRESULT GetCurrentPosition(LPDWORD, LPDWORD) override { return kInvalidCall; }

    HRESULT SetFormat(LPCWAVEFORMATEX format) override {
        if (format == nullptr) return DSERR_INVALIDPARAM;
        if (gLevel < DSSCL_PRIORITY) return kPriorityNeeded;
        return SameFormat(*format, kDeviceFormat) ? DS_OK : kBadFormat;
    }

    // The primary buffer plays whenever the ring does.
    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        return reserved == 0 && (flags & DSBPLAY_LOOPING) != 0 ? DS_OK : DSERR_INVALIDPARAM;
    }
    HRESULT Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override { return kInvalidCall; }
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return kInvalidCall; }
    HRESULT Restore() override { return DeviceLost() ? DSERR_BUFFERLOST : DS_OK; }
    HRESULT Stop() override { return DS_OK; }  // it plays whenever the ring does

    ULONG Release() override {
        if (gPrimaryReferences > 0) --gPrimaryReferences;
        return gPrimaryReferences;
    }
};

class SdlRingBuffer final : public IDirectSoundBuffer {
public:
    // The position a sound card would report: it runs on at the stream's rate, never beyond what
    // the callback has taken and never further behind it than kMaxTrailBytes. So it moves between
    // any two passes of the pump, however the sound server bunches its callbacks.
    // NOTE: runs on the pump thread.
    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
        const DWORD size = gRingBytes.load();
        const uint64_t consumed = gConsumedBytes.load(std::memory_order_acquire);
        const uint64_t now = NowMicros();
        uint64_t position = gReportedBytes + (now - gReportedAtMicros) * kDeviceFormat.nAvgBytesPerSec / kMicrosPerSecond;
        if (gReportedAtMicros == 0 || position > consumed) position = consumed;
        if (position + kMaxTrailBytes < consumed) position = consumed - kMaxTrailBytes;
        position -= position % kDeviceFormat.nBlockAlign;
        gReportedBytes = position;
        gReportedAtMicros = now;
        const DWORD play = size != 0 ? static_cast<DWORD>(position % size) : 0;
        if (playCursor) *playCursor = play;
        if (writeCursor) *writeCursor = size != 0 ? (play + kWriteLeadBytes) % size : 0;
        return DS_OK;
    }

    HRESULT SetFormat(LPCWAVEFORMATEX) override { return kInvalidCall; }  // a ring keeps the format it was made with

    // Only looping play is provided: that is all the ring is for.
    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        if (reserved != 0 || (flags & DSBPLAY_LOOPING) == 0) return DSERR_INVALIDPARAM;
        if (DeviceLost()) return DSERR_BUFFERLOST;
        gPlaying.store(true, std::memory_order_release);
        SDL_PauseAudioDevice(gDeviceId, 0);
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* audio1, LPDWORD audioBytes1, LPVOID* audio2, LPDWORD audioBytes2,
                 DWORD flags) override {
        if (audio1 == nullptr || audioBytes1 == nullptr) return DSERR_INVALIDPARAM;
        *audio1 = nullptr;
        *audioBytes1 = 0;
        if (audio2) *audio2 = nullptr;
        if (audioBytes2) *audioBytes2 = 0;
        const DWORD size = gRingBytes.load();
        if (offset >= size || bytes == 0 || bytes > size || flags != 0) return DSERR_INVALIDPARAM;
        const DWORD firstBytes = bytes < size - offset ? bytes : size - offset;
        if (firstBytes < bytes && (audio2 == nullptr || audioBytes2 == nullptr)) return DSERR_INVALIDPARAM;
        if (DeviceLost()) return DSERR_BUFFERLOST;
        *audio1 = gWriterCopy + offset;
        *audioBytes1 = firstBytes;
        if (firstBytes < bytes) {
            *audio2 = gWriterCopy;
            *audioBytes2 = bytes - firstBytes;
        }
        return DS_OK;
    }

    HRESULT Unlock(LPVOID audio1, DWORD audioBytes1, LPVOID audio2, DWORD audioBytes2) override {
        if (!InWriterCopy(audio1, audioBytes1) || (audio2 != nullptr && !InWriterCopy(audio2, audioBytes2)))
            return DSERR_INVALIDPARAM;
        Publish(audio1, audioBytes1);
        if (audio2 != nullptr) Publish(audio2, audioBytes2);
        gUnlocks.fetch_add(1, std::memory_order_release);
        return DS_OK;
    }

    HRESULT Restore() override { return DeviceLost() ? DSERR_BUFFERLOST : DS_OK; }

    // Paused, the device plays silence and its callback is not under way once this returns.
    HRESULT Stop() override {
        gPlaying.store(false, std::memory_order_release);
        if (gDeviceId != 0) SDL_PauseAudioDevice(gDeviceId, 1);
        return DS_OK;
    }

    ULONG Release() override {
        if (gRingBytes.load() == 0) return 0;
        ForgetRing();
        return 0;
    }

private:
    static bool InWriterCopy(LPVOID address, DWORD bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(address);
        const DWORD size = gRingBytes.load();
        return p >= gWriterCopy && bytes <= size && p - gWriterCopy <= static_cast<ptrdiff_t>(size - bytes);
    }

    static void Publish(LPVOID address, DWORD bytes) {
        const uint8_t* from = static_cast<const uint8_t*>(address);
        const DWORD offset = static_cast<DWORD>(from - gWriterCopy);
        for (DWORD i = 0; i < bytes; ++i) gRing[offset + i].store(from[i], std::memory_order_relaxed);
    }
};

SdlPrimaryBuffer gPrimary;
SdlRingBuffer gRingBuffer;

class SdlDevice final : public IDirectSound {
public:
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override {
        if (buffer) *buffer = nullptr;
        if (description == nullptr || buffer == nullptr) return DSERR_INVALIDPARAM;
        if (outer != nullptr) return kNoAggregation;
        if (description->dwSize != sizeof(DSBUFFERDESC1) && description->dwSize != sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (description->dwBufferBytes != 0 || description->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
            ++gPrimaryReferences;
            *buffer = &gPrimary;
            return DS_OK;
        }
        const DWORD bytes = description->dwBufferBytes;
        if (description->lpwfxFormat == nullptr || bytes < kMinRingBytes || bytes > kMaxRingBytes ||
            bytes % kDeviceFormat.nBlockAlign != 0)
            return DSERR_INVALIDPARAM;
        // No mixing and no conversion here: one ring, in the format the device plays.
        if (!SameFormat(*description->lpwfxFormat, kDeviceFormat)) return kBadFormat;
        if (gRingBytes.load() != 0) return kAllocated;
        gRingBytes.store(bytes, std::memory_order_release);
        *buffer = &gRingBuffer;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_EXCLUSIVE) return DSERR_INVALIDPARAM;
        gLevel = level;
        return DS_OK;
    }

    ULONG Release() override {
        if (gDeviceReferences > 0 && --gDeviceReferences == 0) SdlCloseSound();
        return gDeviceReferences;
    }
};

SdlDevice gDevice;

bool OpenDevice() {
    // SDL asks PulseAudio to hold no more than one callback's span (23 ms): on a busy machine
    // the server then runs dry now and then and the stream loses its place. libpulse lets the
    // program ask for more; a value the user set stays.
    setenv("PULSE_LATENCY_MSEC", kServerLatencyMs, 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "sdl: no audio: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kDeviceFormat.nSamplesPerSec);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(kDeviceFormat.nChannels);
    wanted.samples = kDeviceSamples;
    wanted.callback = PlayRing;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, and the callback always
    // sees this format and this many samples.
    gDeviceId = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (gDeviceId == 0) {
        std::fprintf(stderr, "sdl: no sound device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

}  // namespace

HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
    if (directSound == nullptr) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer != nullptr) return kNoAggregation;
    if (device != nullptr) return DSERR_NODRIVER;  // only the default device is offered
    if (gDeviceId == 0 && !OpenDevice()) return DSERR_NODRIVER;
    ++gDeviceReferences;
    *directSound = &gDevice;
    return DS_OK;
}

void SdlCloseSound() {
    if (gDeviceId == 0) return;
    ForgetRing();
    SDL_CloseAudioDevice(gDeviceId);  // waits for the callback to finish
    gDeviceId = 0;
    gLevel = 0;
    gDeviceReferences = 0;
    gPrimaryReferences = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
